#pragma once
// The music-style window: four styles, each a name and an R, G, B value (0–9), and the style
// chosen. Opened modally over the main window from "music_setting_btn"; one at a time. OK
// closes with 1 (the caller keeps and stores the set), the close button with 0.

#include <string>

#include "app/AudioFile.h"
#include "ui/WindowImplBase.h"

namespace quorix {

inline constexpr int kMusicWindowWidth = 369;
inline constexpr int kMusicWindowHeight = 276;
// What a style's emptied name becomes: a language key ("第一组" … "第四组" in Chinese), so the
// name reads right in either language.
inline constexpr const char* kMusicStyleDefaultNames[kMusicStyleCount] = {"music_style_name_1", "music_style_name_2",
                                                                            "music_style_name_3", "music_style_name_4"};

class CMusicWnd : public WindowImplBase {
public:
    explicit CMusicWnd(MusicStyleSet styles) : styles_(std::move(styles)) {}

    std::string GetSkinFile() override { return "music.xml"; }
    std::string GetWindowClassName() const override { return "MusicWnd"; }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LResult HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) override;

    // 48, 72, 96, 120, 144, 168 or 192; any other value gives "SET_WND DPI SET ERROR" and 96.
    void SetDPI(int dpi);
    int Dpi() const { return dpi_; }
    const MusicStyleSet& Styles() const { return styles_; }

private:
    void ShowStyle(int style);
    void OnSlider(int channel, int value);
    void OnNameEdited(int index);
    int SelectedOption() const;  // 0–3, -1 none

    MusicStyleSet styles_;
    int dpi_ = 96;
    bool closingByButton_ = false;
};

// Opens the window modally over owner at its DPI with `styles`, unless the window recorded in
// openWindow is still open (-1, nothing opened). openWindow holds the window while it is shown.
// On 1 (OK) `styles` gets the window's set.
int ShowMusicWindow(WindowHandle owner, int dpi, MusicStyleSet& styles, WindowHandle& openWindow);

}  // namespace quorix
