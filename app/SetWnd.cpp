/*
 * Builds the update list from a fixed table plus the connected devices, then runs the settings
 * window with the language choice and the firmware and program update list. InitWindow posts
 * kSetWndRunCheckMsg to the window itself, and the handler fills the list once. The updater
 * reports through UWM_UPDATE_STATUS_MSG, which moves the item in progress through its states and
 * updates the status line with it. A button close is refused while an item is being checked or
 * updated, and the system's close ends the program.
 */
#include "app/SetWnd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "app/LanguageSetting.h"
#include "app/ProgramVersion.h"
#include "app/RegisteredMessages.h"
#include "app/ShellWindowCommon.h"
#include "app/UpdateTimeFile.h"
#include "app/WindowDpi.h"
#include "app/commands/UpgradePrompt.h"
#include "link/DeviceSlot.h"
#include "ui/Application.h"
#include "ui/Controls.h"
#include "ui/List.h"

namespace quorix {

namespace {

bool IsMouseKind(int kind) { return kind == int(DeviceKind::MouseWired) || kind == int(DeviceKind::MouseReceiver); }
bool IsKeyboardKind(int kind) {
    return kind == int(DeviceKind::KeyboardWired) || kind == int(DeviceKind::KeyboardReceiver);
}

// Row positions in FirmwareUpdateTable are mouse, keyboard and program; row 2 keeps what the table
// gives it.
constexpr size_t kMouseRow = 0;
constexpr size_t kKeyboardRow = 1;
constexpr size_t kProgramRow = 3;

constexpr const char* kUpdaterMissingText = "updater_missing_text";

}  // namespace

// Built once on first use and returned by reference; BuildUpdateEntries works on a copy of it.
const std::array<UpdateEntry, 4>& FirmwareUpdateTable() {
    static const std::array<UpdateEntry, 4> table = {{
        {1, 1, 0, "VANTO", "RT42P58C", "MS", "MS", "", 0},
        {1, 1, 0, "VANTO", "RT42P57C", "KB", "KB", "", 0},
        {2, 1, 0, "VANTO", "RT42P03C_1", "TD305 SCREEN Device", "TD305 SCREEN Device", "", 0},
        {0, 1, 0, "VANTO", "ALL", "L38_BW2_BW7", "AP", std::string(kProgramVersionText), 0},
    }};
    return table;
}

// Joins every digit of the version text, so "V0100" gives 0, 1, 0, 0 and thus 100.
int ProgramVersionNumber() {
    int number = 0;
    for (char c : kProgramVersionText)
        if (std::isdigit(static_cast<unsigned char>(c))) number = number * 10 + (c - '0');
    return number;
}

std::vector<UpdateEntry> BuildUpdateEntries(const std::vector<ConnectedFirmware>& devices, int programVersion) {
    std::array<UpdateEntry, 4> rows = FirmwareUpdateTable();
    bool mouseSeen = false, keyboardSeen = false;
    // Only the first mouse and the first keyboard fill their rows, and later devices of the same
    // kind are ignored; a device of any other kind changes nothing.
    for (const ConnectedFirmware& d : devices) {
        if (IsMouseKind(d.kind) && !mouseSeen) {
            mouseSeen = true;
            rows[kMouseRow].version = int(d.version);
            rows[kMouseRow].productId = d.productId;
        } else if (IsKeyboardKind(d.kind) && !keyboardSeen) {
            keyboardSeen = true;
            rows[kKeyboardRow].version = int(d.version);
            rows[kKeyboardRow].productId = d.productId;
        }
    }
    // The program row always gets the given version, whatever devices are connected.
    rows[kProgramRow].version = programVersion;
    std::vector<UpdateEntry> listed;
    // Rows whose version is 0 are dropped, so a row is listed only if it got a non-zero version
    // here or already had one in the table.
    for (const UpdateEntry& e : rows)
        if (e.version != 0) listed.push_back(e);
    return listed;
}

CSetWnd::CSetWnd(SetWndParams params) : params_(std::move(params)) {
    // A DPI that is not accepted logs the text and falls back to 96.
    dpi_ = AcceptedWindowDpi(params_.dpi, "SET_WND DPI SET ERROR");
    languageIndex_ = params_.languageIndex;
}

void CSetWnd::InitWindow() {
    m_pm.SetDPI(dpi_);
    // An empty font face keeps the skin's own fonts.
    if (!params_.fontFace.empty()) RebuildUiFonts(m_pm, params_.fontFace);
    // lastUpdateDate_ is appended to the latest-status text in ShowStatusText.
    lastUpdateDate_ = ReadOrCreateUpdateDate(params_.updateTimePath, TodayUpdateDate());
    FillLanguageCombo();
    // Until the check has run, the update button is hidden and disabled and the status shows
    // checking.
    SetUpdateButton(false, false);
    SetUpdateStatus(update_status::kChecking);
    // The check runs on this thread once the window is up (it only formats a few entries).
    PostMessage(GetHWND(), kSetWndRunCheckMsg);
}

void CSetWnd::FillLanguageCombo() {
    auto* combo = dynamic_cast<CComboUI*>(FindControl("Language_combox_info"));
    if (!combo) return;
    combo->RemoveAll();
    for (const LanguageEntry& entry : ReadLanguageConfig(params_.languageConfigPath)) {
        auto* item = new CListLabelElementUI();
        item->SetText(entry.text);
        item->SetFixedHeight(30);
        combo->Add(item);
    }
    // Items are rebuilt from the language config each time, and the index is applied only if it
    // exists in the rebuilt list, so a short or missing config leaves no item selected.
    if (languageIndex_ >= 0 && languageIndex_ < combo->GetCount()) combo->SelectItem(languageIndex_, false, false);
}

std::vector<CUpdateInfoListItemUI*> CSetWnd::Items() const {
    std::vector<CUpdateInfoListItemUI*> items;
    auto* list = dynamic_cast<CListUI*>(FindControl("device_update_list_info"));
    if (!list) return items;
    // Rows of any other type in the list are skipped.
    for (int i = 0; i < list->GetCount(); ++i)
        if (auto* item = dynamic_cast<CUpdateInfoListItemUI*>(list->GetItemAt(i))) items.push_back(item);
    return items;
}

CUpdateInfoListItemUI* CSetWnd::CurrentItem() const {
    for (CUpdateInfoListItemUI* item : Items())
        if (item->State() >= update_item::kDownloadWait && item->State() <= update_item::kUpdating) return item;
    return nullptr;
}

void CSetWnd::SetUpdateButton(bool enabled, bool visible) {
    if (CControlUI* button = FindControl("update_fw_and_ap")) {
        button->SetEnabled(enabled);
        button->SetVisible(visible);
    }
}

void CSetWnd::RunUpdateCheck() {
    auto* list = dynamic_cast<CListUI*>(FindControl("device_update_list_info"));
    // Runs once, so a repeated kSetWndRunCheckMsg does nothing.
    if (!list || checked_) return;
    checked_ = true;
    // Without an updaterPresent callback, the updater counts as absent.
    updaterPresent_ = params_.updaterPresent && params_.updaterPresent();
    SetUpdateStatus(update_status::kChecking);
    for (const UpdateEntry& entry : params_.entries) {
        // The program row, with project code "ALL", is named "AP" whatever its type name is.
        const std::string name = entry.projectCode == "ALL" ? std::string("AP") : entry.typeName;
        std::string revision = entry.versionText;
        if (entry.type != 0) {
            char text[16];
            // Device revisions show the low 16 bits as four hex digits, so version 0x0105 gives
            // "V0105" and 258 gives "V0102".
            std::snprintf(text, sizeof(text), "V%04x", unsigned(entry.version) & 0xFFFF);
            revision = text;
        }
        auto* item = new CUpdateInfoListItemUI();
        // The item is added before Build and taken out again if Build fails, so a failed row never
        // stays in the list.
        list->Add(item);
        if (!item->Build()) {
            list->Remove(item);
            continue;
        }
        item->SetEntryName(name);
        item->SetNewRevision(revision);
        item->SetOldRevision("");
        item->Record().version = entry.version;
        // The name is appended without a separator, so updateDataFolder must end with one.
        item->Record().localPath = params_.updateDataFolder + name;
        // A keyboard below the upgrade threshold of its product needs the update.
        const bool due = name == "KB" && UpgradeDueFor(unsigned(entry.version), entry.productId) != UpgradeDue::No;
        // Only keyboard rows can be due; every other row starts as current.
        item->SetState(due ? update_item::kNeedUpdate : update_item::kCurrent);
    }
    bool available = false;
    for (CUpdateInfoListItemUI* item : Items()) {
        COptionUI* option = item->Option();
        // Every row that is neither current nor checking is enabled and ticked, and the rest are
        // greyed out.
        if (item->State() != update_item::kCurrent && item->State() != update_item::kChecking) {
            if (option) {
                option->SetEnabled(true);
                option->Selected(true, false);
            }
            available = true;
        } else if (option) {
            option->SetEnabled(false);
        }
    }
    // Without the updater nothing can be brought up to date from here: the line says why.
    if (available && updaterPresent_) SetUpdateButton(true, true);
    // The missing-updater line shows whenever the updater is absent, whether or not anything is
    // due.
    if (CControlUI* missing = FindControl("updater_missing_label")) missing->SetVisible(!updaterPresent_);
    // kNoEntries is chosen only when no entries were passed in; otherwise kLatest is chosen when
    // nothing is due.
    if (available) SetUpdateStatus(update_status::kHaveUpdate);
    else if (params_.entries.empty()) SetUpdateStatus(update_status::kNoEntries);
    else SetUpdateStatus(update_status::kLatest);
}

void CSetWnd::SetUpdateStatus(int status) {
    status_ = status;
    // The ring shows only while checking, and the image takes its place for every other status.
    if (CControlUI* ring = FindControl("update_status_ring")) ring->SetVisible(status == update_status::kChecking);
    if (CControlUI* image = FindControl("update_status_image")) {
        image->SetVisible(status != update_status::kChecking);
        // A tick when nothing needs doing, the notice sign when something does.
        image->SetBkImage(status == update_status::kLatest || status == update_status::kNoEntries ? "setwnd/done.svg"
                                                                                                  : "setwnd/status.svg");
    }
    ShowStatusText();
    // On reaching latest, posts kSetWndBadgeOffMsg to the main window if one was given.
    if (status == update_status::kLatest && params_.mainWindow != kNoWindow)
        PostMessage(params_.mainWindow, kSetWndBadgeOffMsg);
}

void CSetWnd::ShowStatusText() {
    CControlUI* label = FindControl("Update_Status_text");
    if (!label) return;
    // Any status not listed here leaves the label as it was.
    switch (status_) {
    case update_status::kChecking: label->SetText("GetUpdateInfoText"); break;
    case update_status::kHaveUpdate: label->SetText("HaveUpdateInfoText"); break;
    case update_status::kNoEntries: label->SetText("NoUpdateInfoText"); break;
    case update_status::kUpdating: label->SetText("ISUpdateINGText"); break;
    case update_status::kLatest:
        // Plain text: the date follows the language only when the window shows it again.
        label->SetText(CResourceManager::GetInstance().GetText("UpdateIsLastText") + lastUpdateDate_);
        break;
    default: break;
    }
}

void CSetWnd::OnUpdateOk() {
    // The updater may have gone since the window opened: without it nothing waits for it.
    updaterPresent_ = params_.updaterPresent && params_.updaterPresent();
    if (updaterPresent_) {
        for (CUpdateInfoListItemUI* item : Items()) {
            // Only rows that still need an update change: ticked rows wait for download and
            // unticked rows are locked.
            if (item->State() != update_item::kNeedUpdate && item->State() != update_item::kNeedUpdate2) continue;
            COptionUI* option = item->Option();
            if (option && option->IsSelected()) item->SetState(update_item::kDownloadWait);
            else if (option) option->SetEnabled(false);
        }
        // The button stays disabled while the queue runs, so OK cannot start it twice.
        if (CControlUI* button = FindControl("update_fw_and_ap")) button->SetEnabled(false);
    } else if (CControlUI* missing = FindControl("updater_missing_label")) {
        missing->SetVisible(true);
        SetUpdateButton(false, false);
    }
    // Either way, the view returns to the first tab.
    if (auto* tabs = dynamic_cast<CTabLayoutUI*>(FindControl("get_update_tab_layout"))) tabs->SelectItem(0);
}

void CSetWnd::OnOptionChanged() {
    bool any = false;
    for (CUpdateInfoListItemUI* item : Items())
        if (COptionUI* option = item->Option(); option && option->IsSelected()) any = true;
    // The button shows only while at least one row is ticked and the updater is present.
    SetUpdateButton(any && updaterPresent_, any && updaterPresent_);
}

void CSetWnd::OnUpdaterStatus(WParam wParam, LParam lParam) {
    CUpdateInfoListItemUI* current = CurrentItem();
    // A report that arrives with no item in progress is ignored.
    if (!current) return;
    switch (wParam) {
    // Status 1 means the current item finished: its new revision becomes the old one and the item
    // is unticked.
    case 1: {
        current->SetOldRevision(current->NewRevision());
        current->SetNewRevision("");
        current->SetState(update_item::kCurrent);
        if (COptionUI* option = current->Option()) option->Selected(false, false);
        bool pending = false;
        for (CUpdateInfoListItemUI* item : Items()) {
            COptionUI* option = item->Option();
            // Another ticked row still needs updating, so the status stays as it is while the
            // updater goes on.
            if (option && option->IsSelected() && item->State() != update_item::kCurrent) return;
            if (item->State() != update_item::kCurrent) {
                pending = true;
                if (option) option->SetEnabled(true);
            }
        }
        // Otherwise, rows that are not current are re-enabled for another round, and the status
        // becomes have-update if any such row remains or latest if none does.
        SetUpdateStatus(pending ? update_status::kHaveUpdate : update_status::kLatest);
        break;
    }
    case 2:
    // Statuses 2 and 3 both mark the current item as failed.
    case 3: current->SetState(update_item::kFailed); break;
    case 4:
        // The progress shows while the item is being updated.
        if (current->State() == update_item::kDownloadWait) current->SetState(update_item::kUpdating);
        // Progress is clamped, so 150 shows as 100 and -5 as 0.
        current->SetProgress(static_cast<int>(std::clamp<LParam>(lParam, 0, 100)));
        break;
    default: break;
    }
}

bool CSetWnd::CloseRefused() const {
    for (CUpdateInfoListItemUI* item : Items()) {
        const int s = item->State();
        // Checking, or any state from download-wait to updating, refuses a button close.
        if (s == update_item::kChecking || (s >= update_item::kDownloadWait && s <= update_item::kUpdating)) return true;
    }
    return false;
}

void CSetWnd::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (msg.sType == "click") {
        // Marked so that the kClose handler treats this as a button close and not as the system's
        // close.
        if (name == "closebtn" || name == "laterbtn") {
            closingByButton_ = true;
            Close(0);
        } else if (name == "set_in_update_wnd_btn") {
            if (CControlUI* tip = FindControl("update_tishi_layout")) tip->SetVisible(false);
            // Hiding the tip strip shrinks the window to its scaled base size.
            ResizeClient(m_pm.Scale(kSetWndWidth), m_pm.Scale(kSetWndHeight));
        } else if (name == "update_fw_and_ap") {
            if (auto* tabs = dynamic_cast<CTabLayoutUI*>(FindControl("get_update_tab_layout"))) tabs->SelectItem(1);
        } else if (name == "update_back_btn") {
            if (auto* tabs = dynamic_cast<CTabLayoutUI*>(FindControl("get_update_tab_layout"))) tabs->SelectItem(0);
        } else if (name == "update_OK_btn") {
            OnUpdateOk();
        } else {
            HandleWindowButton(*this, name);
        }
    } else if (msg.sType == "selectchanged" && name == "check_name_select") {
        OnOptionChanged();
    } else if (msg.sType == "itemselect" && name == "Language_combox_info") {
        const int index = static_cast<int>(msg.wParam);
        // A negative index, or the language already chosen, sends nothing.
        if (index < 0 || index == languageIndex_) return;
        languageIndex_ = index;
        // The new index is posted to the main window in wParam.
        if (params_.mainWindow != kNoWindow) PostMessage(params_.mainWindow, kSetWndLanguageMsg, WParam(index));
    }
}

LResult CSetWnd::HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) {
    if (msg == kSetWndRunCheckMsg) {
        RunUpdateCheck();
        handled = true;
        return 0;
    }
    if (msg == kSetWndLanguageMsg) {
        // The main window applied a language: texts follow, and the date line with them.
        if (status_ == update_status::kLatest) ShowStatusText();
        m_pm.Relayout();
        if (CControlUI* root = m_pm.GetRoot()) root->Invalidate();
        handled = true;
        return 0;
    }
    if (msg == UWM_UPDATE_STATUS_MSG) {
        OnUpdaterStatus(wParam, lParam);
        handled = true;
        // Answers 1, where the other custom messages here answer 0.
        return 1;
    }
    if (msg == kDpiChangedMsg) {
        // The DPI is checked here as it is in the constructor, then applied through
        // ApplyDpiChange.
        dpi_ = AcceptedWindowDpi(static_cast<int>(wParam & 0xFFFF), "SET_WND DPI SET ERROR");
        ApplyDpiChange(*this, WParam(dpi_), lParam, 0, false);
        handled = true;
        return 0;
    }
    if (msg == ui_msg::kClose) {
        // The flag is read and cleared at once, so after a refused button close the button must be
        // pressed again.
        const bool byButton = closingByButton_;
        closingByButton_ = false;
        if (wParam == kCloseFromOwner) {
            wParam = 0;  // the owner goes (hidden to the tray, or the program ends): always
        } else if (!byButton) {
            // The system's close command ends the program, as the main window's does.
            CUiApplication::PostQuitMessage(0);
        } else if (CloseRefused()) {
            // An item being checked or updated keeps the window open.
            handled = true;
            // Handled with 1, so the base handler never sees this close.
            return 1;
        }
    }
    // A system close still reaches the base handler after the quit is posted.
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

UiRect SetWndPlaceAtEdge(const UiRect& owner, int width, int height, int scalePercent) {
    // Offsets scale by an integer percent, so at 150 a 10-pixel inset becomes 15; the window hangs
    // leftward from the inset point below the owner's top edge.
    const int right = owner.right - kSetWndRightInset * scalePercent / 100;
    const int top = owner.top + kSetWndTopOffset * scalePercent / 100;
    return {right - width, top, right, top + height};
}

int ShowSetWindow(SetWndParams params, bool centred, WindowHandle& openWindow) {
    if (openWindow != kNoWindow && IsWindow(openWindow)) return -1;
    // Copied before params is moved into the window, because both are still needed afterwards.
    const WindowHandle main = params.mainWindow;
    const UiRect ownerRect = params.ownerRect;
    auto window = std::make_unique<CSetWnd>(std::move(params));
    if (!window->Create(main, "SetWnd", ui_style::kToolWindow, 0, 0, kSetWndWidth, kSetWndHeight)) return -1;
    // Create used the unscaled size, and ResizeToScale applies the window's scale to it.
    ResizeToScale(*window);
    if (centred) {
        window->CenterWindow();
    } else {
        const UiRect own = window->GetWindowRect();
        const UiRect place =
            SetWndPlaceAtEdge(ownerRect, own.Width(), own.Height(), window->GetPaintManager().GetScale());
        window->MoveWindow(place.left, place.top);
    }
    openWindow = window->GetHWND();
    const int result = window->ShowModal();
    // Cleared after the modal loop, so the next call can open the window again.
    openWindow = kNoWindow;
    return result;
}

}  // namespace quorix
