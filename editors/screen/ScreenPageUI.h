#pragma once
// The keyboard's screen page ("ScreenPage", the page type 9 sub-page of the keyboard page):
// the frames of the keyboard's screen, drawn in the editor inside the page, imported from
// pictures and videos, saved, exported and sent to the keyboard.
//
// The page owns the frame list (CScreenFrameList, files in the keyboard model's data folder)
// once the keyboard's information block names a usable screen; without one the screen tab
// stays hidden and nothing is sent. The page is a page handler of its keyboard: the main
// window's command table routes the page's controls to it.
//
// The upload is one job on the keyboard's work queue: the frames are turned into device
// bytes on the UI thread when it starts, the job sends them (UploadScreenFrames) and its
// result comes back through the queue's delivery; the UI thread never waits for it. One
// upload at a time per keyboard; Cancel stops it before the next packet.
//
// Unsaved changes are told to the main window with 0x03F3 (wParam 1: changes pending,
// 0: saved), which keeps the question asked when the page is left.

#include "devices/keyboard/screen/ScreenFrameList.h"
#include "devices/keyboard/screen/ScreenUpload.h"
#include "editors/screen/ScreenEditor.h"
#include "ui/Container.h"
#include "ui/PaintManager.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quorix {

class CZentraKeyboardDevice;
class CScreenCanvasUI;

inline constexpr const char* kScreenPageSkin = "XML/CustomControlXML/ScreenPage.xml";
inline constexpr const char* kScreenPageName = "screen_page";
// To the main window: a stroke ended or the frames changed (wParam 1), or they were saved (0).
inline constexpr unsigned kMsgScreenStrokeEnded = 0x03F3;
// To the main window from the uploading thread: (bytes sent, total), each time the percent
// changes; the main window hands it to the upload dialog as kMsgScreenUploadPercent.
inline constexpr unsigned kMsgScreenUploadStatus = 0x0C17;
inline constexpr unsigned kMsgScreenUploadPercent = 0x0C18;

// What the page shows outside itself; the program gives the real windows, tests record.
struct ScreenPageDialogs {
    // A notice (buttons 0) or a question (1: confirm and cancel); 1 when confirmed. The text
    // is a language key or text as it stands.
    std::function<int(WindowHandle owner, int dpi, const std::string& text, int buttons)> message;
    std::function<std::optional<std::string>(WindowHandle owner, const std::string& title, const std::string& filter)>
        openFile;
    std::function<std::optional<std::string>(WindowHandle owner, const std::string& title, const std::string& filter,
                                             const std::string& defaultName)>
        saveFile;
    // The palette window (its file in userFolder, defaults in defaultFolder): 1 and the
    // colour (0xAARRGGBB) when one was chosen.
    std::function<int(WindowHandle owner, int dpi, const std::string& userFolder, const std::string& defaultFolder,
                      UiColor* colour)>
        colour;
    // The upload dialog, shown until it closes (it may return at once); `cancel` stops the
    // upload.
    std::function<void(WindowHandle owner, int dpi, std::function<void()> cancel)> showUpload;
    // The upload ended: the dialog finishes (ok: at 100 %) or closes.
    std::function<void(bool ok)> endUpload;
    // On the uploading thread, when the percent changes (must not wait for the UI thread).
    std::function<void(WindowHandle mainWindow, size_t sent, size_t total)> progress;
};

// How StartUpload ended.
enum class ScreenUploadStart {
    Started,
    NoScreen,           // no frames (no usable screen)
    Busy,               // an upload of this keyboard runs
    Receiver,           // uploads go over the cable only
    OverDeviceLimit,    // more frames than the keyboard takes
    NotConfirmed,       // more than 50 frames and the user said no
    NotReady,           // the keyboard's settings record was never read, or the link is closed
};

class CScreenPageUI : public CVerticalLayoutUI, public INotifyUI {
public:
    CScreenPageUI();
    ~CScreenPageUI() override;
    std::string GetClass() const override { return "ScreenPage"; }

    bool BuildFromSkin();
    void SetDialogs(ScreenPageDialogs dialogs) { dialogs_ = std::move(dialogs); }

    // ---- device ----
    // Done on its own when the page joins a keyboard's page.
    void Attach(CZentraKeyboardDevice* keyboard);
    void Detach();
    CZentraKeyboardDevice* Keyboard() const { return keyboard_; }
    // Reads the screen geometry from the keyboard's information block; when it changed the
    // frames are loaded again (or dropped) and the screen tab shown (or hidden). True while
    // there is a usable screen. A control timer calls it.
    bool Refresh();
    const ScreenGeometry& Geometry() const { return geometry_; }
    CScreenFrameList* Frames() { return list_.get(); }
    CScreenEditor& Editor() { return editor_; }

    // ---- operations (the buttons) ----
    int AddFrame();
    int DeleteFrame();
    void SelectFrame(unsigned index);
    void ClearFrame();
    void ClearAllFrames();
    bool Undo();
    ScreenFileStatus ImportPicture(const std::string& path);
    ScreenFileStatus ImportVideo(const std::string& path);
    bool SaveFrame();
    bool SaveAllFrames();
    ScreenFileStatus ExportPicture(const std::string& path);
    ScreenFileStatus ExportVideo(const std::string& path);
    bool ExportHex();
    void SetMode(int mode);
    // The interval edit's text: bounded, shown, stored in the profile and the settings record.
    void SetIntervalText(const std::string& text);
    void SetPenColour(uint32_t rgb);
    void SetBackgroundColour(uint32_t rgb);
    // The editor's strokes (phase 0 down, 1 move, 2 up).
    void OnStroke(int phase, ScreenCell cell);
    // Shows the frames page with the editor (0x0D04).
    void ShowEditor();

    // ---- upload ----
    // `all`: every frame as an animation, else the current frame as a picture.
    ScreenUploadStart StartUpload(bool all);
    bool Uploading() const { return uploading_; }
    void CancelUpload();
    // The last upload's outcome (valid once it was delivered).
    const ScreenUploadResult& LastUpload() const { return *lastUpload_; }

    bool ChangesPending() const { return pending_; }

    // ---- toolkit ----
    void Notify(TNotifyUI& msg) override;
    void SetManager(CPaintManagerUI* manager, CContainerUI* parent) override;
    void DoEvent(TEventUI& event) override;

    static constexpr unsigned kTimerGeometry = 0x5301;

private:
    CControlUI* Find(const std::string& name);
    WindowHandle Owner() const;
    int Dpi() const;
    int Message(const std::string& text, int buttons = 0);
    void MarkChanged();
    void MarkSaved();
    // Views, editor, labels and buttons after the frames changed.
    void ShowFrames();
    void ShowCurrent();
    void ShowState();
    void ShowColours();
    void FitFunctionPage(bool screenPage);
    void ShowImportFailure(ScreenFileStatus status);
    void ShowExportFailure(ScreenFileStatus status);
    void FinishUpload(bool all, const std::shared_ptr<ScreenUploadResult>& outcome, int result);
    void ChooseColour(bool pen);
    void ImportPictureDialog();
    void ImportVideoDialog();
    void ExportPictureDialog();
    void ExportVideoDialog();

    CZentraKeyboardDevice* keyboard_ = nullptr;
    bool registered_ = false;
    bool built_ = false;
    ScreenGeometry geometry_;
    std::unique_ptr<CScreenFrameList> list_;
    CScreenEditor editor_;
    ScreenPageDialogs dialogs_;
    bool pending_ = false;
    bool uploading_ = false;
    std::shared_ptr<std::atomic<bool>> cancel_;
    std::shared_ptr<ScreenUploadResult> lastUpload_ = std::make_shared<ScreenUploadResult>();
    int savedFunctionHeight_ = -1;
    std::map<std::string, CControlUI*, std::less<>> controls_;
};

// Registers "ScreenPage" (built from its skin, showing through `dialogs`) and the frame
// controls with the control factory.
void RegisterScreenPage(ScreenPageDialogs dialogs = {});

// The screen page of a keyboard page; null when it has none.
CScreenPageUI* FindScreenPage(CControlUI* page);

}  // namespace quorix
