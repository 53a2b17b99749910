/*
 * Edits the recoil pattern of each gun, one bullet at a time, and sends the patterns to the mouse.
 * Each gun's pattern is a file in the user data folder, with a copy in the default folder used for
 * reset. SetManager finds the enclosing device page, or registers with the paint manager when
 * there is none. BindToDevice then takes the device's folders once they exist, ensures every gun's
 * file and shows gun 0, bullet 0. ShowBullet fills the controls and keeps a snapshot of what it
 * showed; before any selection change, folder change, export or send, SaveIfChanged compares the
 * controls with that snapshot and writes the file only when they differ.
 */
#include "editors/recoil/ShootControlUI.h"

#include "devices/ZentraMouseDevice.h"
#include "devices/ZentraUSBDevice.h"
#include "platform/DebugSink.h"
#include "profiles/JsonFile.h"
#include "ui/ControlFactory.h"
#include "ui/Controls.h"
#include "ui/DialogBuilder.h"
#include "ui/FileDialog.h"
#include "ui/ResourceManager.h"

#include <algorithm>
#include <charconv>

namespace quorix {

namespace {

// Gun and bullet options are named by these prefixes plus a zero-based number, so IndexAfter turns
// "shoot_gun_op_3" into 3.
constexpr const char* kGunOption = "shoot_gun_op_";
constexpr const char* kBulletOption = "bullet_op_";
constexpr const char* kGunPictures = "shoot_image_display_switch";
constexpr const char* kBulletIndex = "bullet_select_index";
constexpr const char* kXCheck = "bullet_x_check";
constexpr const char* kYCheck = "bullet_y_check";
constexpr const char* kXEdit = "bullet_x_eidt";
constexpr const char* kYEdit = "bullet_y_eidt";
constexpr const char* kDelayEdit = "bullet_delay_eidt";
constexpr const char* kSaveButton = "shootdate_save_btn";

// Language keys for the check captions: a selected x check reads as left and an unselected one as
// right; the y check reads as up or down the same way.
constexpr const char* kLeftText = "mouse_move_to_left_text";
constexpr const char* kRightText = "mouse_move_to_right_text";
constexpr const char* kUpText = "mouse_move_to_up_text";
constexpr const char* kDownText = "mouse_move_to_down_text";

// The number after `prefix` in a control name; -1 when the name is not prefix + digits.
int IndexAfter(std::string_view name, std::string_view prefix) {
    // The name must be longer than the prefix, and from_chars must consume every remaining
    // character, so "bullet_op_" and "bullet_op_2a" both give -1.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
    int index = -1;
    const char* first = name.data() + prefix.size();
    const char* last = name.data() + name.size();
    auto [p, ec] = std::from_chars(first, last, index);
    return ec == std::errc() && p == last ? index : -1;
}

std::string Text(std::string_view key) { return CResourceManager::GetInstance().GetText(key); }

}  // namespace

// alive_ is shared with every pending writer callback; the destructor nulls the pointer it holds,
// so a completion that arrives later does nothing.
CShootControlUI::CShootControlUI() : alive_(std::make_shared<CShootControlUI*>(this)) {}

CShootControlUI::~CShootControlUI() {
    *alive_ = nullptr;
    // Only a page that registered itself with a manager, which happens only when no device was
    // found, is unregistered here.
    if (notifierManager_) notifierManager_->RemoveNotifier(this);
    // A device page that holds the page is going itself; any other device is told.
    bool inside = false;
    for (const CControlUI* c = GetParent(); c && !inside; c = c->GetParent()) inside = c == device_;
    if (device_ && !inside) device_->RemovePageHandler(this);
}

bool CShootControlUI::BuildFromSkin() {
    // built_ makes a repeated call a no-op, so the skin's children are added only once; after a
    // failure it stays false and a later call tries again.
    if (built_) return true;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(kShootControlSkin);
    if (!root) {
        DebugOutput("ShootControl skin: " + builder.error());
        return false;
    }
    Add(root);
    built_ = true;
    return true;
}

void CShootControlUI::SetManager(CPaintManagerUI* manager, CContainerUI* parent) {
    // A page moving to another manager stops getting notifications from the old one; a new one is
    // registered below only when no device routes them, so each notification has one source.
    if (notifierManager_ && manager != notifierManager_) {
        notifierManager_->RemoveNotifier(this);
        notifierManager_ = nullptr;
    }
    CVerticalLayoutUI::SetManager(manager, parent);
    // The nearest CZentraUSBDevice ancestor becomes device_; once it is set, the search is not
    // repeated.
    if (!device_ && parent)
        for (CControlUI* c = parent; c; c = c->GetParent())
            if (auto* device = dynamic_cast<CZentraUSBDevice*>(c)) {
                // In a device page the main window routes the page's notifications to the
                // device, which passes them here.
                device_ = device;
                device_->AddPageHandler(this);
                break;
            }
    if (!manager) return;
    if (!device_ && !notifierManager_) {
        notifierManager_ = manager;
        notifierManager_->AddNotifier(this);
    }
    // The page is complete once it belongs to a window: its controls can be found now.
    BindToDevice();
}

void CShootControlUI::BindToDevice() {
    // bound_ makes binding happen once, although it is tried from SetManager and again on every
    // notification.
    if (!device_ || bound_) return;
    const std::string folder = device_->GetUserDataFolder();
    if (folder.empty()) return;  // the device gets its folders later; the next notification retries
    SetDataFolders(folder, device_->GetDefaultDataFolder());
    Bind();
    // Gun first, then bullet; each call shows a bullet, the second one for the final pair.
    SelectGun(0);
    SelectBullet(0);
}

CControlUI* CShootControlUI::Find(const std::string& name) { return CPaintManagerUI::FindSubControlByName(this, name); }

WindowHandle CShootControlUI::Window() const { return GetManager() ? GetManager()->GetWindow() : kNoWindow; }

void CShootControlUI::Message(const std::string& text) {
    // Without a message box, the text, translated through Text, goes to the debug output instead.
    if (messageBox_) messageBox_(Window(), text);
    else DebugOutput("recoil page: " + Text(text));
}

// ---- set-up ------------------------------------------------------------------------------------

void CShootControlUI::SetDataFolders(const std::string& userFolder, const std::string& defaultFolder) {
    // Saving before the folders change writes a pending edit into the file of the folder it was
    // made in.
    SaveIfChanged();  // an edit belongs to the folder it was made in
    userFolder_ = userFolder;
    defaultFolder_ = defaultFolder;
}

void CShootControlUI::Bind() {
    if (userFolder_.empty()) return;
    SaveIfChanged();
    for (int g = 0; g < kRecoilGunCount; ++g) EnsureRecoilFile(userFolder_, defaultFolder_, g);
    bound_ = true;
    // -1 means no bullet is shown, so ControlsChanged and SaveShown do nothing until the next
    // ShowBullet.
    shownGun_ = shownBullet_ = -1;
}

void CShootControlUI::SelectGun(int gun) {
    // The pending edit belongs to the gun and bullet still shown, so it is saved before gun_
    // changes.
    SaveIfChanged();
    gun = std::clamp(gun, 0, kRecoilGunCount - 1);
    for (int g = 0; g < kRecoilGunCount; ++g)
        if (auto* option = FindAs<COptionUI>(kGunOption + std::to_string(g))) option->Selected(g == gun, false);
    if (auto* pictures = FindAs<CTabLayoutUI>(kGunPictures)) pictures->SelectItem(gun);
    gun_ = gun;
    ShowBullet(gun_, bullet_);
}

void CShootControlUI::SelectBullet(int bullet) {
    SaveIfChanged();
    // Clamping keeps prev and next in range: with bullet_ 0, "prev" asks for -1 and shows 0 again.
    bullet = std::clamp(bullet, 0, kRecoilBulletCount - 1);
    for (int b = 0; b < kRecoilBulletCount; ++b)
        if (auto* option = FindAs<COptionUI>(kBulletOption + std::to_string(b))) option->Selected(b == bullet, false);
    // The label counts from one, so bullet 0 reads "1".
    if (CControlUI* label = Find(kBulletIndex)) label->SetText(std::to_string(bullet + 1));
    bullet_ = bullet;
    ShowBullet(gun_, bullet_);
}

// ---- show and save -----------------------------------------------------------------------------

void CShootControlUI::SetCaption(COptionUI* check, bool on, const char* onKey, const char* offKey) {
    if (check) check->SetText(on ? onKey : offKey);
}

void CShootControlUI::ShowBullet(int gun, int bullet) {
    // For an invalid pair, or before there is a folder, nothing is shown and the snapshot stays as
    // it was.
    if (bullet < 0 || bullet >= kRecoilBulletCount || gun < 0 || gun >= kRecoilGunCount || userFolder_.empty()) return;
    Json::Value document;
    ReadRecoilFile(RecoilFilePath(userFolder_, gun), document);  // a file that cannot be read shows zeros
    const RecoilBullet shown = RecoilBulletAt(document, bullet);
    // While showing_ is set, the notifications raised by setting the checks are ignored and
    // SaveIfChanged does nothing, so controls that are only half filled are never saved.
    showing_ = true;
    auto* x = FindAs<COptionUI>(kXCheck);
    auto* y = FindAs<COptionUI>(kYCheck);
    if (x) x->Selected(shown.left, false);
    if (y) y->Selected(shown.up, false);
    SetCaption(x, shown.left, kLeftText, kRightText);
    SetCaption(y, shown.up, kUpText, kDownText);
    // The snapshot keeps the file's numbers as text, the form in which ControlsChanged compares
    // them with the edits.
    shownX_ = std::to_string(shown.x);
    shownY_ = std::to_string(shown.y);
    shownDelay_ = std::to_string(shown.delay);
    if (CControlUI* e = Find(kXEdit)) e->SetText(shownX_);
    if (CControlUI* e = Find(kYEdit)) e->SetText(shownY_);
    if (CControlUI* e = Find(kDelayEdit)) e->SetText(shownDelay_);
    shownLeft_ = shown.left;
    shownUp_ = shown.up;
    shownGun_ = gun;
    shownBullet_ = bullet;
    showing_ = false;
}

RecoilBullet CShootControlUI::ReadControls() {
    RecoilBullet b;
    auto* x = FindAs<COptionUI>(kXCheck);
    auto* y = FindAs<COptionUI>(kYCheck);
    // Where a control is missing, the shown value is used, so a missing control never differs from
    // the file.
    b.left = x ? x->IsSelected() : shownLeft_;
    b.up = y ? y->IsSelected() : shownUp_;
    CControlUI* xe = Find(kXEdit);
    CControlUI* ye = Find(kYEdit);
    CControlUI* de = Find(kDelayEdit);
    // ClampRecoilText limits each value; SaveShown then shows the bullet again, so a clamped entry
    // appears as stored.
    b.x = ClampRecoilText(xe ? xe->GetTextKey() : shownX_, kRecoilMaxDistance);
    b.y = ClampRecoilText(ye ? ye->GetTextKey() : shownY_, kRecoilMaxDistance);
    b.delay = ClampRecoilText(de ? de->GetTextKey() : shownDelay_, kRecoilMaxDelay);
    return b;
}

bool CShootControlUI::ControlsChanged() {
    if (shownBullet_ < 0) return false;
    auto* x = FindAs<COptionUI>(kXCheck);
    auto* y = FindAs<COptionUI>(kYCheck);
    // Any difference from the snapshot counts, and the text is compared as written: "05" against
    // "5" is a change, which is saved and then shown as "5".
    if (x && x->IsSelected() != shownLeft_) return true;
    if (y && y->IsSelected() != shownUp_) return true;
    CControlUI* xe = Find(kXEdit);
    CControlUI* ye = Find(kYEdit);
    CControlUI* de = Find(kDelayEdit);
    return (xe && xe->GetTextKey() != shownX_) || (ye && ye->GetTextKey() != shownY_) ||
           (de && de->GetTextKey() != shownDelay_);
}

bool CShootControlUI::SaveIfChanged() {
    // True means nothing needed saving or the save succeeded; Export and SaveToMouse stop on
    // false.
    if (showing_ || !ControlsChanged()) return true;
    return SaveShown();
}

bool CShootControlUI::SaveShown() {
    if (shownBullet_ < 0 || shownGun_ < 0 || userFolder_.empty()) return true;
    // The pair is copied first because ShowBullet rewrites the snapshot.
    const int gun = shownGun_, bullet = shownBullet_;
    const std::string path = RecoilFilePath(userFolder_, gun);
    const RecoilBullet value = ReadControls();
    Json::Value document;
    const RecoilStatus read = ReadRecoilFile(path, document);
    // Ok, NotPattern and Missing files are written over; a NotJson file is written only after
    // SetAsideDamagedFile succeeds; any other status is not written.
    bool writable = read == RecoilStatus::Ok || read == RecoilStatus::NotPattern || read == RecoilStatus::Missing;
    // A file that holds no JSON is kept beside, never overwritten blindly.
    if (read == RecoilStatus::NotJson) writable = SetAsideDamagedFile(path);
    if (!writable || !SetRecoilBullet(document, bullet, value) || !WriteRecoilFile(path, document)) {
        Message(RecoilStatusMessage(RecoilStatus::WriteFailed));
        // Showing the file again replaces the unsaved edits on screen with what the file holds.
        ShowBullet(gun, bullet);  // what the file holds, so nothing looks saved that was not
        return false;
    }
    // The stored (clamped) values are what the page shows.
    ShowBullet(gun, bullet);
    return true;
}

// ---- files -------------------------------------------------------------------------------------

void CShootControlUI::ResetGun() {
    if (userFolder_.empty()) return;
    // The default file is copied over the user's file for the current gun only.
    if (CopyRecoilFile(RecoilFilePath(defaultFolder_, gun_), RecoilFilePath(userFolder_, gun_))) {
        // Without this, the SaveIfChanged inside SelectBullet would write the old edits over the
        // fresh copy.
        shownBullet_ = -1;  // the edits no longer belong to the file
        SelectBullet(bullet_);
    }
}

void CShootControlUI::Import(const std::string& path) {
    if (path.empty() || userFolder_.empty()) return;
    // The imported file replaces only the current gun's file; on failure the status's own message
    // is shown.
    const RecoilStatus status = ImportRecoilFile(path, RecoilFilePath(userFolder_, gun_));
    if (status != RecoilStatus::Ok) {
        Message(RecoilStatusMessage(status));
        return;
    }
    shownBullet_ = -1;
    SelectBullet(bullet_);
}

void CShootControlUI::Export(const std::string& path) {
    if (path.empty() || userFolder_.empty()) return;
    // A pending edit is saved first, so the exported file includes it; a failed save has already
    // shown its message.
    if (!SaveIfChanged()) return;
    if (!CopyRecoilFile(RecoilFilePath(userFolder_, gun_), path)) Message(RecoilStatusMessage(RecoilStatus::WriteFailed));
}

// ---- the mouse ---------------------------------------------------------------------------------

void CShootControlUI::EnableSave(bool on) {
    if (CControlUI* button = Find(kSaveButton)) button->SetEnabled(on);
}

void CShootControlUI::SaveToMouse() {
    // writing_ and the disabled save button allow only one send at a time.
    if (writing_ || userFolder_.empty()) return;
    if (!SaveIfChanged()) return;
    // What would be sent is checked here too, so the user hears which gun is at fault
    // whatever the writer says; a file never saved yet (or damaged) is the factory's.
    for (int g = 0; g < kRecoilGunCount; ++g)
        if (EnsureRecoilFile(userFolder_, defaultFolder_, g) && g == shownGun_) ShowBullet(shownGun_, shownBullet_);
    const RecoilUpload check = ReadRecoilUpload(userFolder_);
    if (!check.ok()) {
        std::string text = Text(kRecoilInvalidPatternText);
        // badGun counts from zero, so the first "%d" is replaced by badGun + 1: a bad third gun
        // (index 2) reads "3".
        if (const auto at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(check.badGun + 1));
        Message(text);
        return;
    }
    // A writer supplied by the owner wins; otherwise a mouse device's own work queue is used.
    RecoilMouseWriter writer = writer_;
    if (!writer)
        if (auto* mouse = dynamic_cast<CZentraMouseDevice*>(device_)) {
            // In a mouse's own page without a writer from its owner: the mouse's work queue.
            writer = [mouse](RecoilWriteDone done) {
                // When SubmitRecoilWrite returns 0, the callback runs at once with result 0, which
                // is reported as a failure.
                if (mouse->SubmitRecoilWrite([done](const WorkResult& r) { done(r.result, ""); }) == 0) done(0, "");
            };
        }
    if (!writer) {
        Message(kRecoilWriteFailedText);
        return;
    }
    writing_ = true;
    EnableSave(false);
    // The callback holds only a weak reference; it returns when the page is gone or its pointer
    // was nulled in the destructor.
    std::weak_ptr<CShootControlUI*> alive = alive_;
    writer([alive](int result, const std::string& message) {
        const auto page = alive.lock();
        if (!page || !*page) return;
        CShootControlUI& self = **page;
        self.writing_ = false;
        self.EnableSave(true);
        // Only result 1 counts as success; an empty message falls back to kRecoilWriteFailedText.
        if (result != 1) self.Message(message.empty() ? std::string(kRecoilWriteFailedText) : message);
    });
}

// ---- notifications -----------------------------------------------------------------------------

void CShootControlUI::OnClick(const std::string& name) {
    // Prev and next rely on the clamping in SelectBullet at the ends.
    if (name == "bullet_selected_prev") {
        SelectBullet(bullet_ - 1);
    } else if (name == "bullet_selected_next") {
        SelectBullet(bullet_ + 1);
    } else if (name == kSaveButton) {
        SaveToMouse();
    } else if (name == "shootdate_reset_btn") {
        ResetGun();
    } else if (name == "shootdate_import_btn") {
        // A file dialog supplied through openFile_ takes precedence over the desktop dialog; a
        // cancelled or empty path imports nothing.
        const auto path = openFile_ ? openFile_(Window(), Text("shoot_import_title"), kShootFileFilter)
                                    : ShowOpenFileDialog(Window(), Text("shoot_import_title"), kShootFileFilter);
        if (path && !path->empty()) Import(*path);
    } else if (name == "shootdate_export_btn") {
        // The edit is saved before the dialog opens; the suggested name uses the zero-based gun,
        // so gun 0 gives "ShootData_0.shoot".
        if (!SaveIfChanged()) return;
        const std::string fileName = "ShootData_" + std::to_string(gun_) + ".shoot";
        const auto path = saveFile_ ? saveFile_(Window(), Text("shoot_export_title"), kShootFileFilter, fileName)
                                    : ShowSaveFileDialog(Window(), Text("shoot_export_title"), kShootFileFilter, fileName);
        if (path && !path->empty()) Export(*path);
    }
}

void CShootControlUI::Notify(TNotifyUI& msg) {
    // Notifications raised while ShowBullet fills the controls are ignored here as well.
    if (!msg.pSender || showing_) return;
    // Every notification retries binding, for a device that got its folder after the page was
    // attached.
    BindToDevice();
    // Only this page's own controls (the device passes every page notification).
    bool mine = false;
    // The device passes on notifications from the whole page, so only senders inside this control
    // are handled.
    for (const CControlUI* c = msg.pSender; c && !mine; c = c->GetParent()) mine = c == this;
    if (!mine) return;
    const std::string& name = msg.pSender->GetName();
    if (msg.sType == "click") {
        OnClick(name);
    } else if (msg.sType == "selectchanged") {
        // The gun prefix is tested first; a name matching neither prefix falls through to the
        // direction checks.
        if (const int g = IndexAfter(name, kGunOption); g >= 0) {
            SelectGun(g);
        } else if (const int b = IndexAfter(name, kBulletOption); b >= 0) {
            SelectBullet(b);
        } else if (name == kXCheck || name == kYCheck) {
            // The cast relies on the skin making both direction checks options.
            auto* check = static_cast<COptionUI*>(msg.pSender);
            const bool on = check->IsSelected();
            if (name == kXCheck) SetCaption(check, on, kLeftText, kRightText);
            else SetCaption(check, on, kUpText, kDownText);
            // A direction the user toggles is stored at once, with the bullet it shows.
            SaveIfChanged();
        }
    } else if (msg.sType == "killfocus") {
        // Leaving an edit commits its text to the file.
        if (name == kXEdit || name == kYEdit || name == kDelayEdit) SaveIfChanged();
    }
}

// ---- registration ------------------------------------------------------------------------------

void RegisterShootControl(CShootControlUI::MessageBoxFn messageBox) {
    // Every page the factory creates is built from its skin and gets the message box captured at
    // registration.
    CControlFactory::GetInstance().RegistControl("CShootControlUI", [messageBox] {
        auto* page = new CShootControlUI;
        page->BuildFromSkin();
        page->SetMessageBox(messageBox);
        return page;
    });
}

CShootControlUI* FindShootControl(CControlUI* page) {
    // A null page gives null; a control with that name that is not a CShootControlUI also gives
    // null.
    return page ? dynamic_cast<CShootControlUI*>(CPaintManagerUI::FindSubControlByName(page, kRecoilItemName))
                : nullptr;
}

}  // namespace quorix
