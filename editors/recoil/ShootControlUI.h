#pragma once
// The recoil page of a mouse ("ShootControlItem", class "ShootControl"): four guns of thirty
// bullets, each bullet a horizontal and a vertical pull with a delay, kept in the gun's
// ".Shoot" file (profiles/RecoilPattern.h) and written to the mouse by the save button.
//
// Rules the page keeps:
// - no edit is lost: the edits and the two direction options belong to the gun and bullet
//   they show. Before another bullet or gun is shown, before an export and before the save
//   button writes, the shown bullet is saved when the user changed it; a direction the user
//   toggles is saved at once. What the page sets while showing saves nothing (it compares
//   the controls with what it showed, so a repeated notification saves nothing twice);
// - values are clamped, never wrapped, and the stored value is shown;
// - show and save do nothing while no bullet is selected;
// - the save button stays disabled while the mouse is written; a failure or an invalid
//   pattern is shown in a message window;
// - only valid patterns are imported; an export copies the file's bytes unchanged.
//
// The file dialogs and the message window are the program's (ui/FileDialog.h, the message
// box given at registration); tests give their own. The mouse write is the owner's
// (SetMouseWriter); in a mouse's own page without one it is that mouse's work queue
// (SubmitRecoilWrite). In a device page the page takes the device's folders and binds itself.

#include "profiles/RecoilPattern.h"
#include "ui/Container.h"
#include "ui/PaintManager.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quorix {

class CEditUI;
class COptionUI;
class CTabLayoutUI;
class CZentraUSBDevice;

inline constexpr const char* kShootControlSkin = "XML/CustomControlXML/ShootControl.xml";
inline constexpr const char* kShootFileFilter = "Shoot Files(*.shoot)";

class CShootControlUI : public CVerticalLayoutUI, public INotifyUI, public IRecoilPageItem {
public:
    CShootControlUI();
    ~CShootControlUI() override;
    std::string GetClass() const override { return "ShootControl"; }
    // Builds the children from kShootControlSkin (once). False when the file is missing.
    bool BuildFromSkin();
    void SetManager(CPaintManagerUI* manager, CContainerUI* parent) override;

    // ---- how the page talks to the user ----
    // Shows `text` (a language key, or text as it stands) in a message window over `parent`.
    using MessageBoxFn = std::function<void(WindowHandle parent, const std::string& text)>;
    void SetMessageBox(MessageBoxFn fn) { messageBox_ = std::move(fn); }
    using OpenFileFn = std::function<std::optional<std::string>(WindowHandle owner, const std::string& title,
                                                                const std::string& filter)>;
    using SaveFileFn = std::function<std::optional<std::string>(
        WindowHandle owner, const std::string& title, const std::string& filter, const std::string& defaultName)>;
    // Missing functions: the desktop's dialogs.
    void SetFileDialogs(OpenFileFn open, SaveFileFn save) {
        openFile_ = std::move(open);
        saveFile_ = std::move(save);
    }

    // ---- IRecoilPageItem ----
    void SetDataFolders(const std::string& userFolder, const std::string& defaultFolder) override;
    void Bind() override;
    void SelectGun(int gun) override;
    void SelectBullet(int bullet) override;
    void SetMouseWriter(RecoilMouseWriter writer) override { writer_ = std::move(writer); }

    // ---- operations ----
    int CurrentGun() const { return gun_; }
    int CurrentBullet() const { return bullet_; }
    const std::string& UserFolder() const { return userFolder_; }
    // Shows the bullet of the gun's file in the edits and options (nothing for bullet -1).
    void ShowBullet(int gun, int bullet);
    // Saves the shown bullet when the user changed it. False when a save was due and failed
    // (the user was told).
    bool SaveIfChanged();
    // The factory copy over the current gun's file, then the bullet shown again.
    void ResetGun();
    // A valid pattern file over the current gun's file; anything else is refused with a message.
    void Import(const std::string& path);
    // The current gun's file, byte for byte.
    void Export(const std::string& path);
    // The shown bullet saved, then the four files written to the mouse by the owner's writer.
    void SaveToMouse();
    bool IsWriting() const { return writing_; }

    // ---- page notifications (a page handler of its device, or its window's notifier) ----
    void Notify(TNotifyUI& msg) override;

private:
    CControlUI* Find(const std::string& name);
    // In a device page: that device's folders, bind, gun 0, bullet 0 (once).
    void BindToDevice();
    template <typename T> T* FindAs(const std::string& name) { return dynamic_cast<T*>(Find(name)); }
    // What the controls hold now, clamped as it would be stored.
    RecoilBullet ReadControls();
    bool ControlsChanged();
    bool SaveShown();
    void SetCaption(COptionUI* check, bool on, const char* onKey, const char* offKey);
    void Message(const std::string& text);
    WindowHandle Window() const;
    void EnableSave(bool on);
    void OnClick(const std::string& name);

    CZentraUSBDevice* device_ = nullptr;
    bool built_ = false;
    bool bound_ = false;
    std::string userFolder_, defaultFolder_;
    int gun_ = 0;
    int bullet_ = -1;
    // What the controls show: the gun and bullet they belong to and the texts and states set.
    int shownGun_ = -1;
    int shownBullet_ = -1;
    std::string shownX_, shownY_, shownDelay_;
    bool shownLeft_ = false, shownUp_ = false;
    bool showing_ = false;  // the page is setting the controls
    bool writing_ = false;
    RecoilMouseWriter writer_;
    MessageBoxFn messageBox_;
    OpenFileFn openFile_;
    SaveFileFn saveFile_;
    // Notifications of a page that is not in a device page come from the window.
    CPaintManagerUI* notifierManager_ = nullptr;
    // A write's `done` that comes after the page is gone does nothing.
    std::shared_ptr<CShootControlUI*> alive_;
};

// Registers "CShootControlUI" with the control factory (children built from its skin); the
// message box is given to every page made.
void RegisterShootControl(CShootControlUI::MessageBoxFn messageBox = {});
// The recoil page inside a device page (null when there is none).
CShootControlUI* FindShootControl(CControlUI* page);

}  // namespace quorix
