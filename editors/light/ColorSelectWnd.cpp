#include "editors/light/ColorSelectWnd.h"

#include "editors/light/LightControlUI.h"
#include "platform/DebugSink.h"
#include "ui/ControlName.h"
#include "ui/Controls.h"
#include "ui/List.h"


namespace quorix {

namespace {

constexpr const char* kEdits[3] = {"color_edit_r", "color_edit_g", "color_edit_b"};
constexpr unsigned kDpiChanged = 0x02E0;

// A swatch number, or -1.
int SwatchIndex(std::string_view name, std::string_view prefix) {
    const int value = IndexAfter(name, prefix);
    return value < kColorOptionCount ? value : -1;
}

std::string Fixed(int n) { return "color_option_" + std::to_string(n); }
std::string Collected(int n) { return "collect_color_option_" + std::to_string(n); }

void SetSwatchColor(CControlUI* c, UiColor color) {
    c->SetBkColor(color);
    c->SetAttribute("selectedbkcolor", "#" + ColorOptionText(color));
}

bool g_colorSelectOpen = false;

}  // namespace

int ColorSelectDpi(int dpi) {
    switch (dpi) {
        case 48: case 72: case 96: case 120: case 144: case 168: case 192: return dpi;
        default:
            DebugOutput("SET_WND DPI SET ERROR");
            return 96;
    }
}

CColorSelectWnd::CColorSelectWnd(std::string userFolder, std::string defaultFolder)
    : file_(std::move(userFolder), std::move(defaultFolder)) {}

void CColorSelectWnd::SetDPI(int dpi) {
    dpi_ = ColorSelectDpi(dpi);
    m_pm.SetDPI(dpi_);
}

void CColorSelectWnd::SetInitialColor(UiColor color) {
    current_ = color | 0xFF000000u;
    if (CControlUI* preview = FindControl("color_show_btn")) {
        preview->SetBkImage("");
        preview->SetBkColor(current_);
    }
    ShowCurrent(true, true);
}

void CColorSelectWnd::ShowCurrent(bool palette, bool edits) {
    if (palette)
        if (auto* p = dynamic_cast<CColorPaletteUI*>(FindControl("Pallet"))) p->SetSelectColor(current_);
    if (edits) {
        const uint8_t parts[3] = {uint8_t(current_ >> 16), uint8_t(current_ >> 8), uint8_t(current_)};
        for (int i = 0; i < 3; ++i)
            if (CControlUI* e = FindControl(kEdits[i])) e->SetText(std::to_string(parts[i]));
    }
}

void CColorSelectWnd::ShowSevenColor(bool on) {
    sevenColor_ = on;
    if (CControlUI* preview = FindControl("color_show_btn")) preview->SetBkImage(on ? "common/base1.png" : "");
    if (auto* o = dynamic_cast<COptionUI*>(FindControl("7color"))) o->Selected(on, false);
}

void CColorSelectWnd::InitWindow() {
    info_ = file_.Load();
    // The seven-colour cycle is not offered here.
    if (CControlUI* o = FindControl("7color")) o->SetEnabled(false);
    if (CControlUI* l = FindControl("7color_layout")) l->SetVisible(false);
    if (CControlUI* preview = FindControl("color_show_btn")) preview->SetBkColor(current_);
    ShowSevenColor(false);
    ShowCurrent(true, true);
    for (int i = 0; i < kColorOptionCount; ++i)
        if (CControlUI* c = FindControl(Fixed(i))) SetSwatchColor(c, info_.fixed[size_t(i)]);
    fixedSelected_ = info_.fixedSelected;
    if (fixedSelected_ >= 0)
        if (auto* o = dynamic_cast<COptionUI*>(FindControl(Fixed(fixedSelected_)))) o->Selected(true, false);
    for (int i = 0; i < kColorOptionCount; ++i) {
        CControlUI* c = FindControl(Collected(i));
        if (!c) continue;
        const bool used = info_.collectedUsed[size_t(i)];
        c->SetUserData(used ? "1" : "");
        SetSwatchColor(c, used ? info_.collected[size_t(i)] : kEmptySwatchColor);
        if (used) c->SetAttribute("bordersize", "0");
        if (auto* o = dynamic_cast<COptionUI*>(c)) o->Selected(false, false);
    }
    collectedSelected_ = -1;  // the stored selection is not restored
}

void CColorSelectWnd::SelectFixed(int n) {
    CControlUI* c = FindControl(Fixed(n));
    if (!c) return;
    fixedSelected_ = n;
    info_.fixedSelected = n;
    file_.Save(info_);
    current_ = c->GetBkColor() | 0xFF000000u;
    ShowCurrent(true, true);
    UpdateCollected(true);
}

void CColorSelectWnd::SelectCollected(int n) {
    CControlUI* c = FindControl(Collected(n));
    if (!c) return;
    collectedSelected_ = n;
    if (c->GetUserData() == "1") {
        current_ = c->GetBkColor() | 0xFF000000u;
        if (CControlUI* preview = FindControl("color_show_btn")) preview->SetBkColor(current_);
        ShowCurrent(true, true);
        ShowSevenColor(false);
    }
}

void CColorSelectWnd::UpdateCollected(bool save) {
    if (collectedSelected_ >= 0) {
        auto* o = dynamic_cast<COptionUI*>(FindControl(Collected(collectedSelected_)));
        if (o && o->IsSelected()) {
            SetSwatchColor(o, current_);
            o->SetUserData("1");
            o->SetAttribute("bordersize", "0");
            info_.collected[size_t(collectedSelected_)] = current_;
            info_.collectedUsed[size_t(collectedSelected_)] = true;
            info_.collectedSelected = collectedSelected_;
            unsaved_ = true;
        }
    }
    if (save && unsaved_) {
        file_.Save(info_);
        unsaved_ = false;
    }
    if (CControlUI* preview = FindControl("color_show_btn")) preview->SetBkColor(current_);
    ShowSevenColor(false);
}

void CColorSelectWnd::OnEdit(int component) {
    uint8_t parts[3] = {uint8_t(current_ >> 16), uint8_t(current_ >> 8), uint8_t(current_)};
    for (int i = 0; i < 3; ++i) {
        CControlUI* e = FindControl(kEdits[i]);
        if (!e) continue;
        const uint8_t v = ClampColorText(e->GetText());
        if (e->GetText() != std::to_string(v)) e->SetText(std::to_string(v));
        parts[i] = v;
    }
    (void)component;
    current_ = LightUiColor(parts[0], parts[1], parts[2]);
    ShowCurrent(true, false);
    UpdateCollected(true);
}

void CColorSelectWnd::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    const std::string& type = msg.sType;
    if (type == "click" && SwatchIndex(name, "color_option_") >= 0) {
        SelectFixed(SwatchIndex(name, "color_option_"));
    } else if (type == "click" && SwatchIndex(name, "collect_color_option_") >= 0) {
        SelectCollected(SwatchIndex(name, "collect_color_option_"));
    } else if (type == "colorchanged" || type == "colorchangeend") {
        auto* palette = dynamic_cast<CColorPaletteUI*>(msg.pSender);
        if (!palette || name != "Pallet") return;
        current_ = palette->GetSelectColor() | 0xFF000000u;
        const bool dragging = type == "colorchanged" && palette->IsTracking();
        UpdateCollected(!dragging);
        ShowCurrent(false, true);
    } else if (type == "killfocus") {
        for (int i = 0; i < 3; ++i)
            if (name == kEdits[i]) OnEdit(i);
    } else if (type == "click") {
        if (name == "okbtn") {
            if (unsaved_) UpdateCollected(true);
            CControlUI* preview = FindControl("color_show_btn");
            if (FindControl("Pallet") && preview) {
                result_ = preview->GetBkColor() | 0xFF000000u;
                Close(1);
            } else {
                Close(2);
            }
        } else if (name == "closebtn") {
            if (unsaved_) UpdateCollected(true);
            Close(0);
        } else if (name == "minbtn") {
            Minimize();
        } else if (name == "maxbtn" || name == "restorebtn") {
            const bool maximise = name == "maxbtn";
            if (maximise) Maximize();
            else Restore();
            if (CControlUI* b = FindControl("maxbtn")) b->SetVisible(!maximise);
            if (CControlUI* b = FindControl("restorebtn")) b->SetVisible(maximise);
        }
    }
}

LResult CColorSelectWnd::HandleCustomMessage(unsigned msg, WParam wParam, LParam lParam, bool& handled) {
    if (msg == kLanguageChangedMsg) {
        m_pm.Relayout();
        handled = true;
        return 0;
    }
    if (msg == kDpiChanged) {
        SetDPI(int(wParam & 0xFFFF));
        m_pm.Relayout();
        handled = true;
        return 0;
    }
    return WindowImplBase::HandleCustomMessage(msg, wParam, lParam, handled);
}

bool IsColorSelectOpen() { return g_colorSelectOpen; }

int OpenColorSelect(WindowHandle owner, int dpi, const std::string& userFolder, const std::string& defaultFolder,
                    UiColor* color) {
    if (g_colorSelectOpen || !color) return 0;
    CColorSelectWnd window(userFolder, defaultFolder);
    window.SetInitialColor(*color);
    if (!window.Create(owner, "PalletDialog", ui_style::kToolWindow, 0, 0, 800, 572)) return 0;
    g_colorSelectOpen = true;
    window.SetDPI(dpi);
    window.SetInitialColor(*color);
    window.CenterWindow();
    const int code = window.ShowModal();
    g_colorSelectOpen = false;
    if (code != 1) return 0;
    *color = window.GetColor();
    return 1;
}

}  // namespace quorix
