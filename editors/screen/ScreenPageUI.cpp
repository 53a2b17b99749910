/*
 * The screen page of a keyboard device. It attaches to the nearest keyboard among its ancestors,
 * reads the screen geometry from that keyboard's info block, and keeps a frame list for that
 * geometry together with a CScreenEditor for the current frame. A timer rereads the geometry; it
 * stops while the keyboard's page is hidden and restarts on "pageshown", and a changed geometry
 * rebuilds the list, the frame strip and the canvas size. Notify turns clicks, combo choices and
 * the interval edit into operations that change the list, record undo steps, tell the main window
 * whether unsaved changes exist, and then refresh the controls through ShowFrames, ShowCurrent and
 * ShowState. An upload copies the frame bytes into a job on the keyboard's work queue and saves
 * the frames locally when it ends.
 */
#include "editors/screen/ScreenPageUI.h"

#include "devices/ZentraKeyboardDevice.h"
#include "editors/screen/ScreenCanvasUI.h"
#include "platform/DebugSink.h"
#include "ui/ControlFactory.h"
#include "ui/Controls.h"
#include "ui/DialogBuilder.h"
#include "ui/List.h"
#include "ui/OnScreen.h"
#include "ui/ResourceManager.h"
#include "ui/WindowMessages.h"

#include <algorithm>

namespace quorix {

namespace {

// The geometry is reread every 500 ms while the keyboard's page is on screen.
constexpr unsigned kGeometryPollMs = 500;
constexpr int kPageHeight = 380;  // at 100 %: the editor, its functions and the frame strip
constexpr int kThumbHeight = 40;   // frame strip pictures, at 100 %
constexpr int kThumbMaxWidth = 96;
constexpr const char* kFrameViewPrefix = "frame_option_";
constexpr const char* kFrameGroup = "screen_frame_views";
constexpr const char* kScreenTab = "screen_Op_tab";

constexpr const char* kPictureFilter = "Pictures (*.jpg *.bmp *.png);;All files (*)";
constexpr const char* kVideoFilter = "Videos (*.gif *.avi *.mp4);;All files (*)";
constexpr const char* kAviFilter = "AVI video (*.avi)";

// The page tabs of the profile bar: the screen page needs more room than the others.
bool IsPageTab(const std::string& name) {
    // A page tab is any name longer than 7 characters that ends in "_Op_tab", such as
    // "screen_Op_tab".
    return name.size() > 7 && name.compare(name.size() - 7, 7, "_Op_tab") == 0;
}

// The decimal number after `prefix`, or -1 when the name does not start with it, has nothing after
// it or has a non-digit; the limit check stops the value before it can overflow. "frame_option_12"
// gives 12.
int IndexAfter(const std::string& name, const char* prefix) {
    const std::string p(prefix);
    if (name.rfind(p, 0) != 0 || name.size() == p.size()) return -1;
    int v = 0;
    for (size_t i = p.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || v > 100000) return -1;
        v = v * 10 + (name[i] - '0');
    }
    return v;
}

// Opaque ARGB from a frame colour; unlike the canvas, black stays black here.
UiColor UiOf(FrameColour c) { return 0xFF000000u | uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue; }

}  // namespace

CScreenPageUI::CScreenPageUI() { SetFixedHeight(kPageHeight); }

CScreenPageUI::~CScreenPageUI() {
    // Timers are stopped and an upload in progress is told to cancel before the page detaches from
    // its keyboard.
    if (manager_) manager_->KillTimers(this);
    if (cancel_) cancel_->store(true);
    Detach();
}

bool CScreenPageUI::BuildFromSkin() {
    if (built_) return true;
    // The page's own controls, also where the page is made without its registration (tests).
    if (!CControlFactory::GetInstance().IsRegistered("ScreenCanvas")) RegisterScreenCanvasControls();
    CDialogBuilder builder;
    CControlUI* root = builder.Create(kScreenPageSkin);
    if (!root) {
        DebugOutput("ScreenPage skin: " + builder.error());
        return false;
    }
    Add(root);
    built_ = true;
    // The lookup cache is emptied so that it only holds controls of the tree just added.
    controls_.clear();
    if (auto* canvas = dynamic_cast<CScreenCanvasUI*>(Find("screen_editor")))
        canvas->SetStrokeHandler([this](int phase, ScreenCell cell) { OnStroke(phase, cell); });
    // Pen, a one-cell brush, animation mode (budget 80), as the frame list starts.
    for (const auto& [name, entry] : {std::pair{"Screen_tool_combo_Select", 0}, std::pair{"Pixel_size_combo_Select", 0},
                                      std::pair{"screen_mode_combo_Select", 1}})
        if (auto* combo = dynamic_cast<CComboUI*>(Find(name))) combo->SelectItem(entry, false, false);
    return true;
}

// ---- device ----

void CScreenPageUI::SetManager(CPaintManagerUI* manager, CContainerUI* parent) {
    // Timers live in the old manager; they are stopped there before the page moves to another one.
    if (manager_ && manager != manager_) manager_->KillTimers(this);
    CVerticalLayoutUI::SetManager(manager, parent);
    // Only the first keyboard found among the ancestors is taken; a page already attached keeps
    // its keyboard.
    if (!keyboard_ && parent)
        for (CControlUI* up = parent; up; up = up->GetParent())
            if (auto* keyboard = dynamic_cast<CZentraKeyboardDevice*>(up)) {
                Attach(keyboard);
                break;
            }
    if (manager_ && keyboard_) manager_->SetTimer(this, kTimerGeometry, kGeometryPollMs);
}

void CScreenPageUI::DoEvent(TEventUI& event) {
    if (event.type == UiEventType::Timer && event.wParam == kTimerGeometry) {
        // Nobody sees the keyboard's page: rest until it says the page is shown again.
        if (manager_ && keyboard_ && IsHiddenOnScreen(keyboard_)) {
            manager_->KillTimer(this, kTimerGeometry);
            return;
        }
        Refresh();
        return;
    }
    CVerticalLayoutUI::DoEvent(event);
}

void CScreenPageUI::Attach(CZentraKeyboardDevice* keyboard) {
    if (keyboard_ == keyboard) return;
    // Moving to another keyboard first removes the page handler and forgets work queued for the
    // old one.
    if (keyboard_) Detach();
    keyboard_ = keyboard;
    if (!keyboard_) return;
    keyboard_->AddPageHandler(this);
    registered_ = true;
    Refresh();
}

void CScreenPageUI::Detach() {
    // Work this page queued on the keyboard is forgotten before the handler is removed, so a later
    // `done` does not call into the page.
    if (keyboard_) keyboard_->WorkQueue().ForgetOwner(this);
    if (keyboard_ && registered_) keyboard_->RemovePageHandler(this);
    registered_ = false;
    keyboard_ = nullptr;
}

bool CScreenPageUI::Refresh() {
    if (!keyboard_) return false;
    const ScreenGeometry g = ScreenGeometry::FromInfoBlock(keyboard_->InfoBlock());
    const bool same = g.width == geometry_.width && g.height == geometry_.height && g.rotated == geometry_.rotated &&
                      g.frameLimit == geometry_.frameLimit;
    // Unchanged geometry rebuilds nothing, whether a list exists or the screen is unusable; the
    // result says whether a list exists.
    if (same && (list_ || !g.IsUsable())) return list_ != nullptr;
    // During an upload a new geometry is not taken; geometry_ stays old, so the next poll tries
    // again.
    if (uploading_) return list_ != nullptr;  // the frames stay while they are sent
    geometry_ = g;
    // The undo steps belong to frames about to be replaced.
    editor_.ClearUndo();
    if (!g.IsUsable()) {
        list_.reset();
        // A keyboard without a usable screen hides the screen tab and the strip is emptied.
        if (CControlUI* tab = keyboard_->FindControl(kScreenTab)) tab->SetVisible(false);
        ShowFrames();
        return false;
    }
    // The mode carries over a rebuild; the first list starts in mode 1, the entry BuildFromSkin
    // selects in the mode combo.
    const int mode = list_ ? list_->Mode() : 1;
    list_ = std::make_unique<CScreenFrameList>(g, keyboard_->GetUserDataFolder(), keyboard_->GetDefaultDataFolder());
    list_->SetMode(mode);
    const ScreenLoadReport report = list_->Load();
    // Load problems are only logged; the page still shows what the list holds.
    if (report.setAside || report.writeFailed || report.refusedPaths)
        DebugOutput("screen frames: " + list_->LastError());
    if (auto* canvas = dynamic_cast<CScreenCanvasUI*>(Find("screen_editor"))) {
        // The canvas is sized to a whole multiple of the screen, so each cell covers exactly zoom
        // by zoom pixels.
        const unsigned zoom = ScreenZoom(g.width, g.height);
        canvas->SetFixedWidth(int(g.width * zoom));
        canvas->SetFixedHeight(int(g.height * zoom));
    }
    if (CControlUI* tab = keyboard_->FindControl(kScreenTab)) tab->SetVisible(true);
    if (auto* edit = Find("frame_interval_time_edit")) {
        const int interval = keyboard_->FrameIntervalTime();
        // The keyboard's interval is shown, or the default when it is below kMinFrameInterval.
        edit->SetText(std::to_string(interval >= kMinFrameInterval ? interval : kDefaultFrameInterval));
    }
    // A list just loaded from its files has nothing unsaved.
    pending_ = false;
    ShowFrames();
    return true;
}

// ---- controls ----

CControlUI* CScreenPageUI::Find(const std::string& name) {
    // Only found controls are cached, so a control added later is still found.
    auto it = controls_.find(name);
    if (it != controls_.end()) return it->second;
    CControlUI* control = FindControl(name);
    if (control) controls_.emplace(name, control);
    return control;
}

WindowHandle CScreenPageUI::Owner() const { return manager_ ? manager_->GetWindow() : kNoWindow; }
int CScreenPageUI::Dpi() const { return manager_ ? manager_->GetDPI() : 96; }

// Without a message function the answer is 0, which StartUpload takes as not confirmed.
int CScreenPageUI::Message(const std::string& text, int buttons) {
    return dialogs_.message ? dialogs_.message(Owner(), Dpi(), text, buttons) : 0;
}

// Tells the main window there are unsaved changes (wParam 1); MarkSaved sends 0.
void CScreenPageUI::MarkChanged() {
    pending_ = true;
    if (keyboard_ && keyboard_->GetMainWindow() != kNoWindow)
        PostMessage(keyboard_->GetMainWindow(), kMsgScreenStrokeEnded, 1, 0);
}

void CScreenPageUI::MarkSaved() {
    pending_ = false;
    if (keyboard_ && keyboard_->GetMainWindow() != kNoWindow)
        PostMessage(keyboard_->GetMainWindow(), kMsgScreenStrokeEnded, 0, 0);
}

void CScreenPageUI::ShowFrames() {
    auto* strip = dynamic_cast<CContainerUI*>(Find("screen_view_tab"));
    if (strip) {
        // The views are remade: their names follow the frame order.
        for (auto it = controls_.begin(); it != controls_.end();)
            it = it->first.rfind(kFrameViewPrefix, 0) == 0 ? controls_.erase(it) : std::next(it);
        strip->RemoveAll();
        const unsigned n = list_ ? list_->Count() : 0;
        int width = kThumbHeight;
        // Thumbnails keep the screen's shape within 8 to 96 pixels: a 128 x 64 screen gives 40 *
        // 128 / 64 = 80, a 240 x 60 one would give 160 and is clamped to 96.
        if (list_ && geometry_.height) width = std::clamp(int(kThumbHeight * geometry_.width / geometry_.height), 8, kThumbMaxWidth);
        for (unsigned i = 0; i < n; ++i) {
            auto* view = new CScreenFrameViewUI;
            view->SetName(kFrameViewPrefix + std::to_string(i));
            view->SetGroup(kFrameGroup);
            view->SetFixedWidth(width);
            view->SetFixedHeight(kThumbHeight);
            view->ApplyAttributeList(R"(bkcolor="#FF23262E" selectedbkcolor="#FF2F5FD0" hotbkcolor="#FF343945" borderround="4")");
            view->SetToolTip(std::to_string(i + 1));
            strip->Add(view);
        }
    }
    ShowCurrent();
}

void CScreenPageUI::ShowCurrent() {
    const unsigned n = list_ ? list_->Count() : 0;
    for (unsigned i = 0; i < n; ++i)
        if (auto* view = dynamic_cast<CScreenFrameViewUI*>(Find(kFrameViewPrefix + std::to_string(i)))) {
            view->SetFrame(&list_->Frame(i));
            view->Selected(i == list_->CurrentIndex(), false);
        }
    if (auto* canvas = dynamic_cast<CScreenCanvasUI*>(Find("screen_editor")))
        canvas->SetFrame(list_ ? &list_->CurrentFrame() : nullptr);
    ShowColours();
    ShowState();
}

void CScreenPageUI::ShowColours() {
    if (!list_) return;
    const ScreenFrame& f = list_->CurrentFrame();
    if (CControlUI* c = Find("Pen_Color_Opation")) c->SetBkColor(UiOf(f.pen));
    if (CControlUI* c = Find("Bkground_Color_Opation")) c->SetBkColor(UiOf(f.background));
}

void CScreenPageUI::ShowState() {
    if (CControlUI* c = Find("frame_count_label"))
        c->SetText(list_ ? std::to_string(list_->Count()) + " / " + std::to_string(list_->Budget()) : "0");
    // Undo is off during an upload, as are the controls below that change or send frames.
    if (CControlUI* c = Find("screen_undo_btn")) c->SetEnabled(editor_.CanUndo() && !uploading_);
    if (CControlUI* c = Find("uploading_tip")) c->SetVisible(uploading_);
    for (const char* name : {"uploading_frame_btn", "uploading_all_frame_btn", "import_gif_btn", "add_frame_btn",
                             "delete_frame_btn", "clear_all_frame_btn", "screen_mode_combo_Select"})
        if (CControlUI* c = Find(name)) c->SetEnabled(!uploading_ && list_);
    if (CControlUI* c = Find("screen_cancel_upload_btn")) c->SetVisible(uploading_);
    if (CControlUI* c = Find("screen_editor")) {
        c->SetEnabled(!uploading_);
        c->Invalidate();
    }
}

// The function page's own height is kept once (a negative savedFunctionHeight_ means none is kept)
// and replaced by this page's height; leaving the screen tab puts the kept height back.
void CScreenPageUI::FitFunctionPage(bool screenPage) {
    if (!keyboard_) return;
    CControlUI* page = keyboard_->FindControl("device_function_switch");
    if (!page) return;
    if (screenPage) {
        if (savedFunctionHeight_ < 0) savedFunctionHeight_ = page->GetFixedHeight();
        if (GetFixedHeight() > 0) page->SetFixedHeight(GetFixedHeight());
    } else if (savedFunctionHeight_ >= 0) {
        page->SetFixedHeight(savedFunctionHeight_);
        savedFunctionHeight_ = -1;
    }
}

// ---- operations ----

int CScreenPageUI::AddFrame() {
    if (!list_ || uploading_) return -1;
    const int r = list_->AddFrame();
    // A nonzero result from the list is reported as over budget and passed on.
    if (r != 0) {
        Message("screen_over_budget_text");
        return r;
    }
    // The new frame becomes current, so the old frame's undo history is dropped.
    list_->SelectFrame(list_->Count() - 1);
    editor_.ClearUndo();
    MarkChanged();
    ShowFrames();
    return 0;
}

int CScreenPageUI::DeleteFrame() {
    if (!list_ || uploading_) return -1;
    const int r = list_->DeleteFrame();
    if (r != 0) return r;
    // A delete can succeed and still leave an error text, which is shown.
    if (!list_->LastError().empty()) Message(list_->LastError());
    editor_.ClearUndo();
    ShowFrames();
    return 0;
}

void CScreenPageUI::SelectFrame(unsigned index) {
    if (!list_ || !list_->SelectFrame(index)) return;
    editor_.ClearUndo();
    ShowCurrent();
}

void CScreenPageUI::ClearFrame() {
    if (!list_) return;
    // Clearing is framed by BeginChange and EndChange so it can be undone; a frame that was
    // already clear changes nothing and marks nothing.
    editor_.BeginChange(list_->CurrentFrame());
    list_->ClearFrame();
    if (editor_.EndChange(list_->CurrentFrame())) MarkChanged();
    ShowCurrent();
}

void CScreenPageUI::ClearAllFrames() {
    if (!list_ || uploading_) return;
    editor_.ClearUndo();
    // Clearing all frames writes them, so success means nothing is unsaved.
    if (list_->ClearAllFrames())
        MarkSaved();
    else
        Message("screen_save_failed_text");
    ShowCurrent();
}

bool CScreenPageUI::Undo() {
    if (!list_ || !editor_.Undo(list_->CurrentFrame())) return false;
    MarkChanged();
    ShowCurrent();
    return true;
}

void CScreenPageUI::OnStroke(int phase, ScreenCell cell) {
    // Strokes are ignored during an upload; ShowState also disables the canvas then.
    if (!list_ || uploading_) return;
    ScreenFrame& frame = list_->CurrentFrame();
    if (phase == 0)
        editor_.BeginStroke(frame, cell);
    else if (phase == 1)
        editor_.MoveStroke(frame, cell);
    else if (editor_.EndStroke(frame))
        MarkChanged();
    // Each phase refreshes the undo button and repaints the canvas; the strip thumbnail is
    // repainted only on release.
    ShowState();
    if (phase == 2)
        if (CControlUI* view = Find(kFrameViewPrefix + std::to_string(list_->CurrentIndex()))) view->Invalidate();
}

ScreenFileStatus CScreenPageUI::ImportPicture(const std::string& path) {
    if (!list_) return ScreenFileStatus::Unreadable;
    // A picture import is framed by BeginChange and EndChange, so it is one undo step.
    editor_.BeginChange(list_->CurrentFrame());
    const ScreenFileStatus status = list_->ImportPicture(path);
    if (status == ScreenFileStatus::Ok) {
        if (editor_.EndChange(list_->CurrentFrame())) MarkChanged();
    } else {
        // Called on failure too, so the copy taken by BeginChange is released.
        editor_.EndChange(list_->CurrentFrame());  // nothing changed: no step
        ShowImportFailure(status);
    }
    ShowCurrent();
    return status;
}

ScreenFileStatus CScreenPageUI::ImportVideo(const std::string& path) {
    if (!list_ || uploading_) return ScreenFileStatus::Unreadable;
    const ScreenVideoRead r = list_->ImportVideo(path);
    if (r.status != ScreenFileStatus::Ok) {
        ShowImportFailure(r.status);
        return r.status;
    }
    // A video import makes another frame current, so the history of the old one goes.
    editor_.ClearUndo();  // another frame is current now
    MarkChanged();
    ShowFrames();
    return r.status;
}

void CScreenPageUI::ShowImportFailure(ScreenFileStatus status) {
    switch (status) {
    case ScreenFileStatus::OverBudget: Message("screen_over_budget_text"); break;
    case ScreenFileStatus::TooLarge: Message("screen_picture_too_large_text"); break;
    case ScreenFileStatus::NoFrames: Message("screen_video_empty_text"); break;
    default: Message("screen_import_failed_text"); break;
    }
}

void CScreenPageUI::ShowExportFailure(ScreenFileStatus status) {
    Message(status == ScreenFileStatus::UnknownExtension ? "screen_export_extension_text" : "screen_export_failed_text");
}

bool CScreenPageUI::SaveFrame() {
    if (!list_) return false;
    if (!list_->SaveFrame()) {
        Message("screen_save_failed_text");
        return false;
    }
    MarkSaved();
    return true;
}

bool CScreenPageUI::SaveAllFrames() {
    if (!list_) return false;
    if (!list_->SaveAllFrames()) {
        Message("screen_save_failed_text");
        return false;
    }
    MarkSaved();
    return true;
}

ScreenFileStatus CScreenPageUI::ExportPicture(const std::string& path) {
    if (!list_) return ScreenFileStatus::WriteFailed;
    const ScreenFileStatus status = list_->ExportPicture(path);
    if (status != ScreenFileStatus::Ok) ShowExportFailure(status);
    return status;
}

ScreenFileStatus CScreenPageUI::ExportVideo(const std::string& path) {
    if (!list_) return ScreenFileStatus::WriteFailed;
    // The video's frame interval comes from the edit, or the default when its text does not parse.
    unsigned interval = kDefaultFrameInterval;
    if (CControlUI* edit = Find("frame_interval_time_edit"))
        if (auto v = ParseFrameInterval(edit->GetText())) interval = *v;
    const ScreenFileStatus status = list_->ExportVideo(path, interval);
    if (status != ScreenFileStatus::Ok) ShowExportFailure(status);
    return status;
}

bool CScreenPageUI::ExportHex() {
    if (!list_) return false;
    if (!list_->ExportHex()) {
        Message("screen_export_failed_text");
        return false;
    }
    return true;
}

void CScreenPageUI::SetMode(int mode) {
    if (!list_) return;
    list_->SetMode(mode);
    ShowState();
}

void CScreenPageUI::SetIntervalText(const std::string& text) {
    CControlUI* edit = Find("frame_interval_time_edit");
    // The interval the keyboard holds, or the default when it holds one below kMinFrameInterval.
    const int current = keyboard_ && keyboard_->FrameIntervalTime() >= kMinFrameInterval ? keyboard_->FrameIntervalTime()
                                                                                         : kDefaultFrameInterval;
    const std::optional<uint16_t> v = ParseFrameInterval(text);
    // Text that does not parse puts the current value back in the edit.
    if (!v) {
        if (edit) edit->SetText(std::to_string(current));
        return;
    }
    // Without a keyboard, or with the same value, only the parsed value is shown; nothing is sent.
    if (!keyboard_ || *v == current) {
        if (edit) edit->SetText(std::to_string(*v));
        return;
    }
    if (uploading_) {
        // The keyboard's queue is busy for minutes: refused now rather than waiting behind it.
        if (edit) edit->SetText(std::to_string(current));
        Message("screen_upload_busy_text");
        return;
    }
    if (edit) edit->SetText(std::to_string(*v));
    // The write is queued with this page as owner; a dropped job is not reported, any other
    // failure is.
    keyboard_->ApplyFrameInterval(
        *v,
        [this](const WorkResult& r) {
            if (!r.dropped && r.result != kResultOk) Message("device_write_failed_text");
        },
        this);
}

void CScreenPageUI::SetPenColour(uint32_t rgb) {
    if (!list_) return;
    // Only the low 24 bits are kept: 0xFF336699 is stored as 0x336699.
    list_->SetPenColour(rgb & 0xFFFFFF);
    MarkChanged();
    ShowColours();
}

void CScreenPageUI::SetBackgroundColour(uint32_t rgb) {
    if (!list_) return;
    list_->SetBackgroundColour(rgb & 0xFFFFFF);
    MarkChanged();
    // A new background repaints the whole frame, so everything current is shown again; a new pen
    // only changes its swatch.
    ShowCurrent();
}

void CScreenPageUI::ShowEditor() {
    if (auto* tab = dynamic_cast<CTabLayoutUI*>(Find("screen_function_switch"))) tab->SelectItem(0);
    if (auto* o = dynamic_cast<COptionUI*>(Find("frame_option"))) o->Selected(true, false);
    ShowCurrent();
}

// ---- upload ----

ScreenUploadStart CScreenPageUI::StartUpload(bool all) {
    if (!list_ || !keyboard_) return ScreenUploadStart::NoScreen;
    if (uploading_) {
        Message("screen_upload_busy_text");
        return ScreenUploadStart::Busy;
    }
    DeviceLink& link = keyboard_->CommandLink();
    // One frame, or every frame of the list.
    const unsigned count = all ? list_->Count() : 1;
    bool confirmed = false;
    switch (CheckScreenUpload(count, link.IsReceiver(), geometry_.frameLimit, false)) {
    case ScreenUploadCheck::Receiver: Message("upload_erro_text"); return ScreenUploadStart::Receiver;
    case ScreenUploadCheck::OverDeviceLimit:
        Message(CResourceManager::GetInstance().GetText("upload_erro_over_text") + " " +
                std::to_string(geometry_.frameLimit));
        return ScreenUploadStart::OverDeviceLimit;
    case ScreenUploadCheck::NeedsConfirmation:
        // Only an answer of 1 continues; the confirmed upload is marked as a long operation.
        if (Message("message_wait_text", 1) != 1) return ScreenUploadStart::NotConfirmed;
        confirmed = true;
        break;
    case ScreenUploadCheck::Ok: break;
    }
    const std::vector<uint8_t> record = keyboard_->BuildSettingsBytes(0);
    // The settings record is copied into the job's fixed-size record, so any other size is
    // refused.
    if (!link.IsOpen() || record.size() != kSettingsRecordBytes) {
        Message("upload_erro_text");
        return ScreenUploadStart::NotReady;
    }

    // Everything the job needs is copied now: the worker never reads the frames.
    auto job = std::make_shared<ScreenUploadJob>();
    job->data = list_->DeviceBytes(all);
    job->frameCount = count;
    std::copy(record.begin(), record.end(), job->record.begin());
    job->profile = 0;
    job->longOperation = confirmed;
    auto outcome = std::make_shared<ScreenUploadResult>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancel_ = cancel;
    // The worker's function captures the keyboard, the job and the flags, never the page.
    CZentraKeyboardDevice* keyboard = keyboard_;
    const WindowHandle mainWindow = keyboard_->GetMainWindow();
    auto progress = dialogs_.progress;

    WorkJob work;
    work.kind = WorkKind::Screen;
    work.owner = this;
    // Runs on the queue's worker; progress reports go to the main window through the progress
    // function.
    work.run = [keyboard, job, outcome, cancel, mainWindow, progress](const std::vector<uint8_t>&) {
        *outcome = UploadScreenFrames(
            keyboard->CommandLink(), *job,
            [&](size_t sent, size_t total) {
                if (progress) progress(mainWindow, sent, total);
            },
            cancel.get());
        return outcome->result;
    };
    // `done` calls back into this page with the outcome the worker filled.
    work.done = [this, all, outcome](const WorkResult& r) { FinishUpload(all, outcome, r.result); };
    if (!keyboard_->WorkQueue().Submit(std::move(work))) {
        // A refused job leaves no cancel flag and no upload state.
        cancel_.reset();
        Message("upload_erro_text");
        return ScreenUploadStart::NotReady;
    }
    // The page counts as uploading only once the queue accepted the job.
    uploading_ = true;
    ShowState();
    // The upload window's cancel button sets the job's own flag, so it still works after cancel_
    // is reset.
    if (dialogs_.showUpload) dialogs_.showUpload(Owner(), Dpi(), [cancel] { cancel->store(true); });
    return ScreenUploadStart::Started;
}

void CScreenPageUI::CancelUpload() {
    if (cancel_) cancel_->store(true);
}

void CScreenPageUI::FinishUpload(bool all, const std::shared_ptr<ScreenUploadResult>& outcome, int result) {
    uploading_ = false;
    cancel_.reset();
    // A dropped job never ran, so its outcome is marked dropped here.
    if (result == kWorkDropped) {
        outcome->result = kWorkDropped;
        outcome->failedCommand = 0;
    }
    lastUpload_ = outcome;
    const bool ok = result == kResultOk && outcome->Ok();
    if (dialogs_.endUpload) dialogs_.endUpload(ok);
    // The frames are kept locally whatever the keyboard did with them.
    if (list_) {
        // The frames are saved, one or all as uploaded, even when the upload failed or was
        // cancelled.
        if (all ? list_->SaveAllFrames() : list_->SaveFrame())
            MarkSaved();
        else
            Message("screen_save_failed_text");
    }
    ShowState();
    if (outcome->cancelled)
        Message("screen_upload_cancelled_text");
    else if (!ok)
        Message("upload_erro_text");
}

// ---- dialogs ----

void CScreenPageUI::ChooseColour(bool pen) {
    if (!list_ || !dialogs_.colour) return;
    UiColor colour = UiOf(pen ? list_->CurrentFrame().pen : list_->CurrentFrame().background);
    // Only an answer of 1 takes the chosen colour.
    if (dialogs_.colour(Owner(), Dpi(), keyboard_ ? keyboard_->GetUserDataRoot() : std::string(),
                        keyboard_ ? keyboard_->GetDefaultDataFolder() : std::string(), &colour) != 1)
        return;
    if (pen)
        SetPenColour(colour);
    else
        SetBackgroundColour(colour);
}

void CScreenPageUI::ImportPictureDialog() {
    if (!list_ || !dialogs_.openFile) return;
    if (auto path = dialogs_.openFile(Owner(), "screen_import_picture_title", kPictureFilter)) ImportPicture(*path);
}

void CScreenPageUI::ImportVideoDialog() {
    if (!list_ || !dialogs_.openFile) return;
    if (auto path = dialogs_.openFile(Owner(), "screen_import_video_title", kVideoFilter)) ImportVideo(*path);
}

void CScreenPageUI::ExportPictureDialog() {
    if (!list_ || !dialogs_.saveFile) return;
    if (auto path = dialogs_.saveFile(Owner(), "screen_export_picture_title", kPictureFilter, "frame.png"))
        ExportPicture(*path);
}

void CScreenPageUI::ExportVideoDialog() {
    if (!list_ || !dialogs_.saveFile) return;
    if (auto path = dialogs_.saveFile(Owner(), "screen_export_video_title", kAviFilter, "frames.avi")) ExportVideo(*path);
}

// ---- notifications ----

void CScreenPageUI::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    // The keyboard's page is on screen again: polling restarts and the geometry is read at once.
    if (msg.sType == "pageshown" && msg.pSender == keyboard_) {
        if (manager_) manager_->SetTimer(this, kTimerGeometry, kGeometryPollMs);
        Refresh();
        return;
    }
    const std::string& name = msg.pSender->GetName();
    const std::string& type = msg.sType;
    // Page tabs belong to the keyboard, so they are handled before the check for the page's own
    // controls; choosing the screen tab shows the editor.
    if (type == "selectchanged" && IsPageTab(name)) {
        FitFunctionPage(name == kScreenTab);
        if (name == kScreenTab) ShowEditor();
        return;
    }
    // Notifications from controls outside this page are ignored, except the upload-all button.
    if (msg.pSender != this && !FindControl(name) && name != "uploading_all_frame_btn") return;  // not ours
    if (type == "selectchanged") {
        // Only the strip's views select a frame; other "selectchanged" notifications do nothing.
        const int index = IndexAfter(name, kFrameViewPrefix);
        if (index >= 0) SelectFrame(unsigned(index));
        return;
    }
    if (type == "itemselect") {
        auto* combo = dynamic_cast<CComboUI*>(msg.pSender);
        const int sel = combo ? combo->GetCurSel() : -1;
        if (sel < 0) return;
        if (name == "Screen_tool_combo_Select")
            editor_.SetTool(sel == 1 ? CScreenEditor::Tool::Eraser : CScreenEditor::Tool::Pen);
        else if (name == "Pixel_size_combo_Select")
            editor_.SetBrush(unsigned(sel + 1));
        else if (name == "screen_mode_combo_Select")
            SetMode(sel);
        return;
    }
    // The interval is applied when the edit loses focus, not on every key.
    if (type == "killfocus" && name == "frame_interval_time_edit") {
        SetIntervalText(msg.pSender->GetText());
        return;
    }
    if (type != "click") return;
    if (name == "frame_option" || name == "uploading_option") {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(Find("screen_function_switch")))
            tab->SelectItem(name == "frame_option" ? 0 : 1);
    } else if (name == "add_frame_btn") {
        AddFrame();
    } else if (name == "delete_frame_btn") {
        DeleteFrame();
    } else if (name == "clear_frame_btn") {
        ClearFrame();
    } else if (name == "clear_all_frame_btn") {
        ClearAllFrames();
    } else if (name == "screen_undo_btn") {
        Undo();
    } else if (name == "import_pictrue_btn") {
        ImportPictureDialog();
    } else if (name == "import_gif_btn") {
        ImportVideoDialog();
    } else if (name == "save_frame_btn") {
        SaveFrame();
    } else if (name == "save_all_frame_btn") {
        SaveAllFrames();
    } else if (name == "save_to_bin") {
        ExportHex();
    } else if (name == "save_pictrue_btn") {
        ExportPictureDialog();
    } else if (name == "save_gif_btn") {
        ExportVideoDialog();
    } else if (name == "uploading_frame_btn") {
        StartUpload(false);
    } else if (name == "uploading_all_frame_btn") {
        StartUpload(true);
    } else if (name == "screen_cancel_upload_btn") {
        CancelUpload();
    } else if (name == "Pen_Color_Opation") {
        ChooseColour(true);
    } else if (name == "Bkground_Color_Opation") {
        ChooseColour(false);
    }
}

// ---- registration ----

void RegisterScreenPage(ScreenPageDialogs dialogs) {
    RegisterScreenCanvasControls();
    // Each page made by the factory gets its own copy of the dialogs and is built from its skin at
    // once.
    CControlFactory::GetInstance().RegistControl("ScreenPage", [dialogs] {
        auto* page = new CScreenPageUI;
        page->SetDialogs(dialogs);
        page->BuildFromSkin();
        return page;
    });
}

CScreenPageUI* FindScreenPage(CControlUI* page) {
    // Null when no page is given or no control of the screen page's name is found under it.
    return page ? dynamic_cast<CScreenPageUI*>(CPaintManagerUI::FindSubControlByName(page, kScreenPageName)) : nullptr;
}

}  // namespace quorix
