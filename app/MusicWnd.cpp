/*
 * Edits a copy of the music styles in the window and hands it back only on OK. InitWindow sets the
 * slider ranges, the name edits and the saved choice from styles_. Notify routes option, slider
 * and edit events into styles_, and ShowMusicWindow runs the window modally and copies styles_ to
 * the caller only when it returns 1. The three sliders always show the selected style's R, G and
 * B, and a slider move writes into whichever option is selected. Names are taken on focus loss and
 * again on OK or close, so a name still being typed is kept.
 */
#include "app/MusicWnd.h"

#include "app/AboutWnd.h"
#include "app/ShellWindowCommon.h"
#include "app/WindowDpi.h"
#include "platform/DebugSink.h"
#include "ui/Application.h"
#include "ui/Controls.h"

#include <memory>

namespace quorix {

namespace {

// Channel order is index 0 for R, 1 for G and 2 for B; OnSlider and ShowStyle index a style's
// values by this position.
constexpr const char* kSliders[3] = {"audio_r_slider", "audio_g_slider", "audio_b_slider"};
constexpr const char* kControlMissingText = "GetAudioLightInfo control is NULL";

// Controls are numbered from 1 and styles from 0, so style 0 is "audio_select_tab1".
std::string OptionName(int style) { return "audio_select_tab" + std::to_string(style + 1); }
std::string EditName(int style) { return "audio_edit_name" + std::to_string(style + 1); }

// Name edit n ("audio_edit_name1" …) → 0–3; -1 for anything else.
int IndexOf(const std::string& name, const std::string& prefix) {
    // Exactly one character may follow the prefix: "audio_edit_name3" gives '3' - '1' = 2,
    // "audio_edit_name12" fails the size check and "audio_edit_name0" gives -1.
    if (name.size() != prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0) return -1;
    const int n = name.back() - '1';
    return n >= 0 && n < kMusicStyleCount ? n : -1;
}

}  // namespace

// Stores the accepted value so that Dpi() and the paint manager agree.
void CMusicWnd::SetDPI(int dpi) {
    dpi_ = AcceptedWindowDpi(dpi, "SET_WND DPI SET ERROR");
    m_pm.SetDPI(dpi_);
}

void CMusicWnd::InitWindow() {
    for (const char* name : kSliders) {
        auto* slider = dynamic_cast<CSliderUI*>(FindControl(name));
        if (!slider) continue;
        slider->SetMinValue(0);
        slider->SetMaxValue(kMusicStyleMaxValue);
    }
    for (int s = 0; s < kMusicStyleCount; ++s)
        if (CControlUI* edit = FindControl(EditName(s))) edit->SetText(styles_.names[size_t(s)]);
    // The saved choice is selected first so that ShowStyle fills the sliders with that style's
    // values.
    if (auto* option = dynamic_cast<COptionUI*>(FindControl(OptionName(styles_.selected)))) option->Selected(true, false);
    ShowStyle(styles_.selected);
}

int CMusicWnd::SelectedOption() const {
    for (int s = 0; s < kMusicStyleCount; ++s)
        if (auto* option = dynamic_cast<COptionUI*>(const_cast<CMusicWnd*>(this)->FindControl(OptionName(s))); option && option->IsSelected())
            return s;
    return -1;
}

void CMusicWnd::ShowStyle(int style) {
    // An out-of-range style, such as -1 when no option is selected, leaves the sliders as they
    // are.
    if (style < 0 || style >= kMusicStyleCount) return;
    for (int c = 0; c < 3; ++c) {
        auto* slider = dynamic_cast<CSliderUI*>(FindControl(kSliders[c]));
        // Stops at the first missing slider; any sliders before it already show the new style.
        if (!slider) {
            DebugOutput(kControlMissingText);
            return;
        }
        slider->SetValue(styles_.values[size_t(style)][size_t(c)]);
    }
}

void CMusicWnd::OnSlider(int channel, int value) {
    // The style of the selected option; style 0 while none is.
    const int style = std::max(SelectedOption(), 0);
    // Clamps before narrowing to a byte, so 12 becomes kMusicStyleMaxValue and -3 becomes 0, and
    // the stored value never wraps.
    styles_.values[size_t(style)][size_t(channel)] = uint8_t(std::clamp(value, 0, kMusicStyleMaxValue));
}

void CMusicWnd::OnNameEdited(int index) {
    // An emptied edit is given the style's default key, so a stored name is never empty.
    CControlUI* edit = FindControl(EditName(index));
    if (!edit) return;
    // The text as typed (or the key put there), not its translation.
    if (edit->GetTextKey().empty()) edit->SetText(kMusicStyleDefaultNames[index]);
    styles_.names[size_t(index)] = edit->GetTextKey();
}

void CMusicWnd::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    if (msg.sType == "click") {
        if (name == "okbtn" || name == "closebtn") {
            // A name still being edited counts as left.
            for (int s = 0; s < kMusicStyleCount; ++s) OnNameEdited(s);
            // Marks the close as the window's own, so HandleCustomMessage does not end the
            // program.
            closingByButton_ = true;
            // Returns 1 for OK and 0 for close; ShowMusicWindow copies styles_ back only on 1.
            Close(name == "okbtn" ? 1 : 0);
        } else {
            HandleWindowButton(*this, name);  // maximise and restore
        }
        return;
    }
    if (msg.sType == "selectchanged") {
        const int style = IndexOf(name, "audio_select_tab");
        auto* option = dynamic_cast<COptionUI*>(msg.pSender);
        // The option that lost its selection is ignored; only the newly selected option changes
        // the style.
        if (style >= 0 && option && option->IsSelected()) {
            styles_.selected = uint8_t(style);
            ShowStyle(style);
        }
        return;
    }
    // Values from both notification types are stored, so styles_ follows the slider while it
    // moves.
    if (msg.sType == "valuechanged" || msg.sType == "movevaluechanged") {
        for (int c = 0; c < 3; ++c)
            if (name == kSliders[c])
                if (auto* slider = dynamic_cast<CSliderUI*>(msg.pSender)) OnSlider(c, slider->GetValue());
        return;
    }
    if (msg.sType == "killfocus") {
        if (const int index = IndexOf(name, "audio_edit_name"); index >= 0) OnNameEdited(index);
    }
}

LResult CMusicWnd::HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) {
    if (msg == kLanguageChangedMsg) {
        m_pm.Relayout();
        if (CControlUI* root = m_pm.GetRoot()) root->Invalidate();
        handled = true;
        return 0;
    }
    if (msg == kDpiChangedMsg) {
        // Only the low 16 bits of wParam carry the DPI, and SetDPI falls back to 96 for any value
        // it does not accept.
        SetDPI(int(wParam & 0xFFFF));
        m_pm.Relayout();
        handled = true;
        return 0;
    }
    if (msg == ui_msg::kClose && !closingByButton_) {
        // The system's close command ends the program, as the other shell windows' does.
        CUiApplication::PostQuitMessage(0);
    }
    // Every message, the close included, still reaches the base handler.
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

int ShowMusicWindow(WindowHandle owner, int dpi, MusicStyleSet& styles, WindowHandle& openWindow) {
    // Only one music window may be open: a recorded window that still exists refuses a second one.
    if (openWindow != kNoWindow && IsWindow(openWindow)) return -1;
    // The window works on its own copy, so the caller's styles change only on OK.
    auto window = std::make_unique<CMusicWnd>(styles);
    if (!window->Create(owner, "  ", ui_style::kVisible | ui_style::kToolWindow | ui_style::kPopup, 0, 0,
                        kMusicWindowWidth, kMusicWindowHeight))
        return -1;
    window->SetDPI(dpi);
    // Rescales the size after SetDPI, because Create used the unscaled width and height.
    window->ResizeClient(window->GetPaintManager().Scale(kMusicWindowWidth), window->GetPaintManager().Scale(kMusicWindowHeight));
    window->CenterWindow();
    openWindow = window->GetHWND();
    const int result = window->ShowModal();
    // Cleared once the modal loop returns, so the next call can open the window again.
    openWindow = kNoWindow;
    if (result == 1) styles = window->Styles();
    return result;
}

}  // namespace quorix
