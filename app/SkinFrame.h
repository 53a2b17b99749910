#pragma once
// The skin window: a small pop-up under the main window's skin button where the user picks
// the background (a picture, a colour, the default, or a picture file of their own). The
// choice goes out as the skin-changed broadcast; picked pictures are remembered in "main.ini".

#include "ui/WindowImplBase.h"

#include <functional>
#include <optional>
#include <string>

namespace quorix {

class CSkinFrame : public WindowImplBase {
public:
    // Opens the window below anchor (a control of parent), its right edge on the anchor's.
    // iniPath: where the choice is remembered; empty means the user data folder's "main.ini".
    // The window deletes itself when it closes; null when it cannot be built.
    // A skin window still open is closed first: there is at most one.
    static CSkinFrame* Open(WindowImplBase& parent, CControlUI* anchor, std::string iniPath = {});
    // Closes the open skin window, if any. The main window calls this before it goes, since a
    // pop-up left open would otherwise outlive its owner.
    static void CloseOpen();

    std::string GetSkinFile() override { return "skin.xml"; }
    std::string GetWindowClassName() const override { return "UISkinFrame"; }
    void Notify(TNotifyUI& msg) override;
    LResult HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) override;
    void OnFinalMessage() override { delete this; }

    const std::string& IniPath() const { return iniPath_; }

private:
    explicit CSkinFrame(std::string iniPath) : iniPath_(std::move(iniPath)) {}
    void WriteChoice(const char* flags, const std::string& image);

    std::string iniPath_;
    WindowHandle owner_ = kNoWindow;  // the window the skin window was opened from
};

// The open-file dialog behind "skin_Custom", owned by the window the skin window was opened
// from: the chosen picture's path, or nothing when the user cancelled. Tests put their own in; an empty function restores the default.
using SkinFileDialog = std::function<std::optional<std::string>(WindowHandle owner)>;
void SetSkinFileDialog(SkinFileDialog dialog);

// The window loses the keyboard focus (as the platform reports it): the skin window closes.
inline constexpr unsigned kKillFocusMsg = 0x0008;

// The default picture, chosen by "skin_reset".
inline constexpr const char* kDefaultBackground = "common/background.png";

}  // namespace quorix
