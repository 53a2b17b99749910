#pragma once
// The stand-alone colour picker ("PalletDialog"): a palette, a preview, R/G/B edits, twenty
// fixed swatches and twenty collected ones that remember colours the user picked. Modal;
// only one is open at a time (OpenColorSelect ignores a request while one is open).

#include "editors/light/ColorOptionFile.h"
#include "ui/WindowImplBase.h"

#include <string>

namespace quorix {

inline constexpr const char* kColorSelectSkin = "PalletDialog.xml";
inline constexpr unsigned kLanguageChangedMsg = 0x0C11;

// dpi when it is 48, 72, 96, 120, 144, 168 or 192; otherwise "SET_WND DPI SET ERROR" goes
// to the debug output and the answer is 96.
int ColorSelectDpi(int dpi);

class CColorSelectWnd : public WindowImplBase {
public:
    // Folders end with '/': where the palette file lives, and the program's default data.
    CColorSelectWnd(std::string userFolder, std::string defaultFolder);

    std::string GetSkinFile() override { return kColorSelectSkin; }
    std::string GetWindowClassName() const override { return "ColorSelectWnd"; }

    void SetInitialColor(UiColor color);
    void SetDPI(int dpi);
    // The colour chosen (valid after ShowModal returned 1).
    UiColor GetColor() const { return result_; }
    UiColor CurrentColor() const { return current_; }
    const ColorOptionInfo& Options() const { return info_; }

    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LResult HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) override;

private:
    void ShowCurrent(bool palette, bool edits);
    void SelectFixed(int n);
    void SelectCollected(int n);
    // save: false while the palette is being dragged (the file is written when it ends).
    void UpdateCollected(bool save);
    void OnEdit(int component);
    void ShowSevenColor(bool on);

    CColorOptionFile file_;
    ColorOptionInfo info_;
    UiColor current_ = 0xFFFF0000;
    UiColor result_ = 0xFFFF0000;
    int fixedSelected_ = -1;
    int collectedSelected_ = -1;
    bool sevenColor_ = false;
    bool unsaved_ = false;
    int dpi_ = 96;
};

// Opens the picker modally over owner, centred, at the owner's DPI. Returns 1 and the colour
// in *color when the user chose one; 0 when cancelled, closed, or another picker is open.
int OpenColorSelect(WindowHandle owner, int dpi, const std::string& userFolder, const std::string& defaultFolder,
                    UiColor* color);
// True while a picker opened by OpenColorSelect is open.
bool IsColorSelectOpen();

}  // namespace quorix
