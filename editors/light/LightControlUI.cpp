#include "editors/light/LightControlUI.h"

#include "devices/ZentraKeyboardDevice.h"
#include "devices/ZentraUSBDevice.h"
#include "devices/keyboard/KeyboardLayout.h"
#include "platform/DebugSink.h"
#include "profiles/JsonFile.h"
#include "ui/Application.h"
#include "ui/ControlFactory.h"
#include "ui/ControlName.h"
#include "ui/Controls.h"
#include "ui/DialogBuilder.h"
#include "ui/List.h"
#include "ui/OnScreen.h"
#include "ui/program/DeviceKeyButtonUI.h"

#include <charconv>
#include <cstring>
#include <type_traits>

namespace quorix {

namespace {

constexpr const char* kAudioShowError = " SetAudioLightInfo control is NULL";
constexpr const char* kAudioReadError = "GetAudioLightInfo control is NULL";
constexpr const char* kAudioEditError = "GetLightAudioColor control is NULL";
constexpr unsigned kTimerPeriodMs = 200;  // follows changes made elsewhere; a person sees no lag

constexpr const char* kColorEdits[3] = {"deng_edit_R", "deng_edit_G", "deng_edit_B"};
constexpr const char* kAudioEdits[3] = {"deng_audioedit_R", "deng_audioedit_G", "deng_audioedit_B"};



// Saves the device's profile; true when it is on disk (a kind whose save reports nothing
// counts as saved).
bool SaveDeviceProfile(CZentraUSBDevice* device) {
    if constexpr (std::is_same_v<decltype(device->SaveProfile()), bool>) {
        return device->SaveProfile();
    } else {
        device->SaveProfile();
        return true;
    }
}

uint8_t Red(UiColor c) { return uint8_t(c >> 16); }
uint8_t Green(UiColor c) { return uint8_t(c >> 8); }
uint8_t Blue(UiColor c) { return uint8_t(c); }

// Flags as the records store them: 0 or 1.
LightSetting Normalised(LightSetting s) {
    s.multiColor = s.multiColor ? 1 : 0;
    return s;
}

}  // namespace

// ---- free functions ----

uint8_t ClampColorText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    text.remove_prefix(i);
    if (text.empty()) return 0;
    const bool negative = text[0] == '-';
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec == std::errc::result_out_of_range) return negative ? 0 : 255;
    if (ec != std::errc() || end == text.data()) return 0;
    if (value < 0) return 0;
    if (value > 255) return 255;
    return uint8_t(value);
}

int LightModeListRow(int kind) {
    switch (kind) {
        case light_kind::kKeyboard: return 0;
        case light_kind::kMouse: return 1;
        case light_kind::kMousePad: return 2;
        case light_kind::kHeadset:
        case light_kind::kHeadsetDevice: return 3;
        default: return -1;
    }
}

LightModeList LoadLightModeList(const std::string& path, int row) {
    LightModeList out;
    if (row < 0) return out;
    const Json::Value doc = ReadJsonValue(path);
    const Json::Value& list = JsonElement(JsonMember(doc, "DefaultLightName"), row);
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i) {
        const Json::Value& entry = list[i];
        out.names.push_back(JsonString(JsonMember(entry, "LightName")));
        const Json::Value& visible = JsonMember(entry, "visible");
        out.visible.push_back(visible.isNull() ? true : JsonFlag(visible));
    }
    return out;
}

// ---- construction ----

CLightControlUI::CLightControlUI() = default;

CLightControlUI::~CLightControlUI() {
    // The panel dies with the device's page after the device stopped its work queue (or was
    // detached before), so only our results are forgotten here.
    if (manager_) manager_->KillTimers(this);
    if (device_) device_->WorkQueue().ForgetOwner(this);
}

bool CLightControlUI::BuildFromSkin() {
    if (built_) return true;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(kLightControlSkin);
    if (!root) {
        DebugOutput("LightControl skin: " + builder.error());
        return false;
    }
    Add(root);
    built_ = true;
    controls_.clear();
    return true;
}

void CLightControlUI::SetManager(CPaintManagerUI* manager, CContainerUI* parent) {
    if (manager_ && manager != manager_) {
        manager_->KillTimers(this);
        timerOn_ = false;
    }
    CVerticalLayoutUI::SetManager(manager, parent);
    if (!device_ && parent)
        for (CControlUI* up = parent; up; up = up->GetParent())
            if (auto* device = dynamic_cast<CZentraUSBDevice*>(up)) {
                Attach(device);
                break;
            }
    if (device_) StartTimer();
}

void CLightControlUI::Attach(CZentraUSBDevice* device) {
    if (device_ == device) return;
    if (device_) Detach();
    device_ = device;
    if (!device_) return;
    device_->SetLightControl(this);
    device_->AddPageHandler(this);
    registered_ = true;
    modesFilled_ = false;
    FillModesFromDevice();
    ShowLightSetting(LightSettingFromWords(device_->GetLightRecord()));
    ShowDeviceAudio();
    StartTimer();
}

void CLightControlUI::ShowDeviceAudio() {
    audioProfile_ = device_->WorkProfile();
    ShowAudio(AudioLightFromWords(device_->GetAudioLightInfo()));
}

void CLightControlUI::FillModesFromDevice() {
    if (!device_ || modesFilled_) return;
    const int kind = LightKindOfDevice(device_->GetKind());
    if (!kind) return;  // not bound yet; the timer tries again
    SetDeviceKind(kind);
    modesFilled_ = true;
    const LightModeList modes = LoadLightModeList(device_->LightNamesPath(), LightModeListRow(kind_));
    if (!modes.names.empty()) FillModes(modes.names, modes.visible, LightBrightnessMax(kind_), LightSpeedMax(kind_));
}

void CLightControlUI::Detach() {
    if (device_) device_->WorkQueue().ForgetOwner(this);
    if (device_ && registered_) {
        device_->RemovePageHandler(this);
        if (device_->GetLightControl() == this) device_->SetLightControl(nullptr);
    }
    registered_ = false;
    device_ = nullptr;
}

// ---- controls ----

CControlUI* CLightControlUI::Find(const std::string& name) {
    auto it = controls_.find(name);
    if (it != controls_.end()) return it->second;
    CControlUI* control = FindControl(name);
    if (control) controls_.emplace(name, control);  // only what exists is remembered
    return control;
}

void CLightControlUI::EnableControl(const std::string& name, bool on) {
    if (CControlUI* c = Find(name)) c->SetEnabled(on);
}

void CLightControlUI::ShowControl(const std::string& name, bool on) {
    if (CControlUI* c = Find(name)) c->SetVisible(on);
}

// ---- operations ----

void CLightControlUI::SetDeviceKind(int kind) { kind_ = kind; }

void CLightControlUI::FillModes(const std::vector<std::string>& names, const std::vector<bool>& visible,
                                int brightnessMax, int speedMax) {
    if (auto* combo = FindAs<CComboUI>("light_combo_modeSelect")) {
        combo->RemoveAll();
        for (size_t i = 0; i < names.size(); ++i) {
            auto* item = new CListLabelElementUI;
            item->SetFixedHeight(30);
            item->SetText(names[i]);
            item->SetUserData(names[i]);
            item->SetVisible(i < visible.size() ? bool(visible[i]) : true);
            combo->Add(item);
        }
    }
    if (auto* s = FindAs<CSliderUI>("deng_light_slider")) s->SetMaxValue(brightnessMax);
    if (auto* s = FindAs<CSliderUI>("deng_speed_slider")) s->SetMaxValue(speedMax);
}

void CLightControlUI::LayOut(int mode) {
    layoutMode_ = mode;
    const LightLayout l = LightLayoutFor(kind_, mode);
    EnableControl("lighteffect_layout", l.effect);
    EnableControl("deng_7color_check", l.sevenColor);
    EnableControl("deng_color_layout", l.color);
    EnableControl("colorpallet_layout", l.color);
    EnableControl("deng_light_layout", l.brightness);
    EnableControl("deng_speed_layout", l.speed);
    if (l.direction) EnableControl("deng_fx_layout", *l.direction);
    if (l.sameMode) ShowControl("deng_same_mode", *l.sameMode && sameModeAllowed_);
    if (l.customShown) ShowControl("lightcustom_layout", *l.customShown);
    if (l.speedVisible) ShowControl("deng_speed_layout", *l.speedVisible);
    if (l.zzccShown) ShowControl("light_combo_ZZCCmodeSelectLayout", *l.zzccShown);
    if (l.lightColorEnabled) EnableControl("light_color_layout", *l.lightColorEnabled);
    if (l.audioModeShown) ShowControl("light_combo_AudiomodeSelectLayout", *l.audioModeShown);
    if (l.colorTabPage)
        if (auto* tab = FindAs<CTabLayoutUI>("light_color_tablayout")) tab->SelectItem(*l.colorTabPage);
    if (l.directionTexts) {
        if (CControlUI* c = Find("deng_FXL_check")) c->SetText(l.directionTexts->first);
        if (CControlUI* c = Find("deng_FXR_check")) c->SetText(l.directionTexts->second);
    }
}

void CLightControlUI::SelectMode(int n) {
    if (auto* combo = FindAs<CComboUI>("light_combo_modeSelect"))
        if (combo->GetCurSel() != n) combo->SelectItem(n, false, false);
    LayOut(n);
}

void CLightControlUI::SelectCustomGroup(int n) {
    if (auto* combo = FindAs<CComboUI>("light_combo_custommodeSelect"))
        if (combo->GetCurSel() != n) combo->SelectItem(n, false, false);
}

void CLightControlUI::SetSameModeAllowed(bool on) {
    sameModeAllowed_ = on;
    LayOut(layoutMode_);
}

void CLightControlUI::ShowColor(UiColor color) {
    color |= 0xFF000000u;
    const uint8_t parts[3] = {Red(color), Green(color), Blue(color)};
    for (int i = 0; i < 3; ++i)
        if (CControlUI* e = Find(kColorEdits[i])) e->SetText(std::to_string(parts[i]));
    if (auto* palette = FindAs<CColorPaletteUI>("deng_Color_Pallet"))
        if (palette->GetSelectColor() != color) palette->SetSelectColor(color);
    if (CControlUI* preview = Find("deng_colordp_btn")) preview->SetBkColor(color);
}

void CLightControlUI::ShowLightSetting(const LightSetting& setting) {
    lastShown_ = setting;
    SelectMode(setting.mode);
    if (auto* s = FindAs<CSliderUI>("deng_light_slider")) s->SetValue(setting.brightness);
    if (auto* s = FindAs<CSliderUI>("deng_speed_slider")) s->SetValue(setting.speed);
    ShowColor(LightUiColor(setting.red, setting.green, setting.blue));
    if (auto* o = FindAs<COptionUI>("deng_7color_check")) o->Selected(setting.multiColor != 0, false);
    if (auto* combo = FindAs<CComboUI>("light_combo_ZZCCmodeSelect"))
        if (combo->GetCurSel() != setting.zzccMode) combo->SelectItem(setting.zzccMode, false, false);
    if (kind_ == light_kind::kKeyboard) SelectCustomGroup(setting.customGroup);
    if (auto* o = FindAs<COptionUI>("deng_FXL_check")) o->Selected(setting.direction == 1, false);
    if (auto* o = FindAs<COptionUI>("deng_FXR_check")) o->Selected(setting.direction != 1, false);
    LayOut(setting.mode);
}

LightControlValues CLightControlUI::ReadControls() {
    LightControlValues v;
    if (auto* combo = FindAs<CComboUI>("light_combo_modeSelect")) v.mode = combo->GetCurSel();
    if (auto* s = FindAs<CSliderUI>("deng_light_slider")) v.brightness = s->GetValue();
    if (auto* s = FindAs<CSliderUI>("deng_speed_slider")) v.speed = s->GetValue();
    if (CControlUI* e = Find(kColorEdits[0])) v.red = e->GetText();
    if (CControlUI* e = Find(kColorEdits[1])) v.green = e->GetText();
    if (CControlUI* e = Find(kColorEdits[2])) v.blue = e->GetText();
    if (auto* p = FindAs<CColorPaletteUI>("deng_Color_Pallet")) v.paletteColor = p->GetSelectColor();
    if (auto* o = FindAs<COptionUI>("deng_7color_check")) v.multiColor = o->IsSelected();
    if (auto* combo = FindAs<CComboUI>("light_combo_ZZCCmodeSelect")) v.zzccMode = combo->GetCurSel();
    return v;
}

UiColor CLightControlUI::SwatchColor(int n) {
    CControlUI* c = Find("color_option_" + std::to_string(n));
    return c ? c->GetBkColor() : 0;
}

bool CLightControlUI::ShowAudio(const AudioLightSetting& audio, std::string* error) {
    auto* combo = FindAs<CComboUI>("light_combo_audiomodeSelect");
    if (!combo) {
        if (error) *error = kAudioShowError;
        return false;
    }
    CControlUI* preview = Find("deng_audiocolordp_btn");
    if (!preview) {
        if (error) *error = kAudioReadError;
        return false;
    }
    audio_ = audio;
    audio_.sevenColor = audio.sevenColor ? 1 : 0;
    audio_.colorType = audio.colorType ? 1 : 0;
    if (combo->GetCurSel() != audio.audioMode) combo->SelectItem(audio.audioMode, false, false);
    const bool foreground = audio_.colorType == 1;
    const UiColor color = foreground ? LightUiColor(audio.fgRed, audio.fgGreen, audio.fgBlue)
                                     : LightUiColor(audio.bkRed, audio.bkGreen, audio.bkBlue);
    const uint8_t parts[3] = {Red(color), Green(color), Blue(color)};
    for (int i = 0; i < 3; ++i)
        if (CControlUI* e = Find(kAudioEdits[i])) e->SetText(std::to_string(parts[i]));
    if (auto* o = FindAs<COptionUI>("audio_BkColor_check")) o->Selected(!foreground, false);
    if (auto* o = FindAs<COptionUI>("audio_FgColor_check")) o->Selected(foreground, false);
    if (auto* o = FindAs<COptionUI>("deng_7audiocolor_check")) {
        o->SetEnabled(foreground);
        if (foreground) o->Selected(audio_.sevenColor != 0, false);
    }
    if (auto* palette = FindAs<CColorPaletteUI>("deng_audioColor_Pallet")) palette->SetSelectColor(color);
    preview->SetBkColor(color);
    const bool colorsOn = audio.audioMode != 3;
    EnableControl("light_audiocolor_layout", colorsOn);
    EnableControl("audiocolorpallet_layout", colorsOn);
    return true;
}

bool CLightControlUI::ReadAudio(bool takePreviewColor, AudioLightSetting& out, std::string* error) {
    auto* combo = FindAs<CComboUI>("light_combo_audiomodeSelect");
    auto* seven = FindAs<COptionUI>("deng_7audiocolor_check");
    auto* background = FindAs<COptionUI>("audio_BkColor_check");
    CControlUI* preview = Find("deng_audiocolordp_btn");
    if (!combo || !seven || !background || !preview) {
        if (error) *error = kAudioReadError;
        return false;
    }
    out = audio_;
    const int mode = combo->GetCurSel();
    out.audioMode = uint8_t(mode < 0 ? 0 : mode);
    out.sevenColor = seven->IsSelected() ? 1 : 0;
    out.colorType = background->IsSelected() ? 0 : 1;
    if (takePreviewColor) {
        const UiColor c = preview->GetBkColor();
        if (out.colorType == 0) {
            out.bkRed = Red(c), out.bkGreen = Green(c), out.bkBlue = Blue(c);
        } else {
            out.fgRed = Red(c), out.fgGreen = Green(c), out.fgBlue = Blue(c);
        }
    }
    return true;
}

// ---- writes ----

LightSetting CLightControlUI::CurrentRecord() const {
    return device_ ? LightSettingFromWords(device_->GetLightRecord()) : LightSetting{};
}

CDeviceWorkQueue& CLightControlUI::WriteQueue() { return device_ ? device_->WorkQueue() : spare_; }

// The document is changed and saved here, on the UI thread; the job only carries the bytes
// the device gets, built now, and belongs to the profile they were built from.
void CLightControlUI::SubmitLight(const LightSetting& s, bool save) {
    CZentraUSBDevice* device = device_;
    const auto words = LightSettingToWords(s);
    device->SetLightRecord(words[0], words[1], words[2], words[3]);
    const bool saved = !save || SaveDeviceProfile(device);
    device->ApplyLightSettings();
    const UiSize screen = CUiApplication::GetScreenSize();
    auto done = [this, saved](const WorkResult& r) {
        if (!r.dropped) ShowWriteResult(r.result == 1 && !saved ? kLightNotSaved : r.result);
    };
    // Each kind's own argument list (profile first, always profile 0 here).
    uint64_t queued;
    if (kind_ == light_kind::kMouse) queued = device->SubmitSettingsWrite(0, done, this, 0, 1, screen.cx, screen.cy);
    else queued = device->SubmitSettingsWrite(0, done, this);
    // A kind that sends no record: only the save can fail.
    if (!queued) ShowWriteResult(saved ? 1 : kLightNotSaved);
    StartTimer();
}

void CLightControlUI::SubmitAudio(const AudioLightSetting& a, bool save) {
    // The music colours are drawn by the program: nothing goes to the device.
    const auto words = AudioLightToWords(a);
    device_->SetAudioLightInfo(words[0], words[1], words[2]);  // the profile and the engine
    const bool saved = !save || SaveDeviceProfile(device_);
    ShowWriteResult(saved ? 1 : kLightNotSaved);
}

void CLightControlUI::Apply(const std::function<void(LightSetting&)>& change, bool save) {
    if (!device_) return;
    device_->CommandLink().SetLightStreamSuspended(false);  // an edit leaves the synchronised effect
    LightSetting s = CurrentRecord();
    change(s);
    s = Normalised(s);
    lastShown_ = s;
    SubmitLight(s, save);
}

void CLightControlUI::ApplyColor(UiColor color, bool save) {
    Apply(
        [color](LightSetting& s) {
            s.red = Red(color), s.green = Green(color), s.blue = Blue(color);
            s.multiColor = 0;
        },
        save);
    ShowColor(color);
    if (auto* o = FindAs<COptionUI>("deng_7color_check")) o->Selected(false, false);
}

void CLightControlUI::OnColorEdit(int component) {
    CControlUI* edit = Find(kColorEdits[component]);
    if (!edit) return;
    const uint8_t value = ClampColorText(edit->GetText());
    if (edit->GetText() != std::to_string(value)) edit->SetText(std::to_string(value));
    LightSetting s = CurrentRecord();
    uint8_t parts[3] = {s.red, s.green, s.blue};
    parts[component] = value;
    ApplyColor(LightUiColor(parts[0], parts[1], parts[2]), true);
}

void CLightControlUI::AudioApply(const std::function<void(AudioLightSetting&)>& change, bool takePreview,
                                 bool save) {
    AudioLightSetting a;
    std::string error;
    if (!ReadAudio(takePreview, a, &error)) {
        DebugOutput(error);
        return;
    }
    change(a);
    ShowAudio(a);
    if (!device_) return;
    device_->CommandLink().SetLightStreamSuspended(false);
    SubmitAudio(audio_, save);
}

void CLightControlUI::AudioColorChange(UiColor color, bool save) {
    AudioApply(
        [color](AudioLightSetting& a) {
            if (a.colorType == 0) {
                a.bkRed = Red(color), a.bkGreen = Green(color), a.bkBlue = Blue(color);
            } else {
                a.fgRed = Red(color), a.fgGreen = Green(color), a.fgBlue = Blue(color);
                a.sevenColor = 0;
            }
        },
        false, save);
}

void CLightControlUI::OnAudioEdit(int component) {
    CControlUI* edit = Find(kAudioEdits[component]);
    if (!edit) {
        DebugOutput(kAudioEditError);
        return;
    }
    const uint8_t value = ClampColorText(edit->GetText());
    if (edit->GetText() != std::to_string(value)) edit->SetText(std::to_string(value));
    const AudioLightSetting& a = audio_;
    const bool fg = a.colorType == 1;
    uint8_t parts[3] = {fg ? a.fgRed : a.bkRed, fg ? a.fgGreen : a.bkGreen, fg ? a.fgBlue : a.bkBlue};
    parts[component] = value;
    AudioColorChange(LightUiColor(parts[0], parts[1], parts[2]));
}

void CLightControlUI::StartTimer() {
    if (timerOn_ || !manager_) return;
    timerOn_ = manager_->SetTimer(this, kTimerWrites, kTimerPeriodMs);
}

void CLightControlUI::ShowWriteResult(int result) {
    lastResult_ = result;
    if (CControlUI* status = Find("light_write_status")) {
        status->SetText(result == 1                ? ""
                        : result == kLightNotSaved ? "light_save_failed_text"
                                                   : "light_write_failed_text");
        status->SetVisible(result != 1);
    }
    if (result != 1) DebugOutput("light settings write failed: " + std::to_string(result));
}

void CLightControlUI::Tick() {
    if (!device_) return;
    device_->WorkQueue().DeliverResults();
    if (!modesFilled_) FillModesFromDevice();
    // Follow changes made elsewhere (profile switch, same mode, game effects).
    const LightSetting now = LightSettingFromWords(device_->GetLightRecord());
    if (!lastShown_ || !(now == *lastShown_)) ShowLightSetting(now);
    // The music settings change only with the profile: every LoadProfile and ReloadProfile
    // (switch, reset, delete, factory settings) renews the device's work profile.
    if (device_->WorkProfile() != audioProfile_) ShowDeviceAudio();
}

void CLightControlUI::DoEvent(TEventUI& event) {
    if (event.type == UiEventType::Timer && event.wParam == kTimerWrites) {
        Tick();
        // Nothing to collect and nobody watching the device's page: rest until the page is
        // shown again (a tab of a page that is seen does not count: the tab may come back).
        if (manager_ && device_ && IsHiddenOnScreen(device_)) {
            manager_->KillTimer(this, kTimerWrites);
            timerOn_ = false;
        }
        return;
    }
    CVerticalLayoutUI::DoEvent(event);
}

// ---- notifications ----

void CLightControlUI::Notify(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const std::string& name = msg.pSender->GetName();
    const std::string& type = msg.sType;
    if (type == "pageshown") {
        Tick();
        StartTimer();
        return;
    }

    // The device picture: keys chosen with the rubber band, a key clicked, in custom mode.
    if (type == "click_select_end") {
        ApplyCustomSelection(msg.pSender);
        return;
    }
    // A key of the keyboard picture clicked on the lighting page in custom mode.
    if (type == "click" && IndexAfter(name, "key_") >= 0 && !Find(name)) {
        if (device_ && device_->GetPageType() == 1 && InCustomMode()) {
            const LightSetting s = CurrentRecord();
            SubmitCustomColours({IndexAfter(name, "key_")}, false, LightUiColor(s.red, s.green, s.blue));
        }
        return;
    }
    // Everything else must be one of our own controls.
    if (Find(name) != msg.pSender) return;

    if (type == "itemselect") {
        const int index = int(msg.wParam);
        if (name == "light_combo_modeSelect") {
            SelectMode(index);
            Apply([index](LightSetting& s) { s.mode = uint8_t(index); });
        } else if (name == "light_combo_ZZCCmodeSelect" && kind_ == light_kind::kKeyboard) {
            Apply([index](LightSetting& s) { s.zzccMode = uint8_t(index); });
        } else if (name == "light_combo_custommodeSelect" && kind_ == light_kind::kKeyboard) {
            // The engine takes the group's table with the record; the device gets it too.
            Apply([index](LightSetting& s) { s.customGroup = uint8_t(index); });
            if (auto* keyboard = dynamic_cast<CZentraKeyboardDevice*>(device_)) SubmitColourBytes(*keyboard, true);
        } else if (name == "light_combo_audiomodeSelect") {
            AudioApply([](AudioLightSetting&) {}, true);
        }
    } else if (type == "valuechanged") {
        const int value = int(msg.wParam);
        if (name == "deng_light_slider") Apply([value](LightSetting& s) { s.brightness = uint8_t(value); });
        else if (name == "deng_speed_slider") Apply([value](LightSetting& s) { s.speed = uint8_t(value); });
    } else if (type == "selectchanged") {
        if (name == "deng_FXL_check" || name == "deng_FXR_check") {
            const bool first = name == "deng_FXL_check";
            if (auto* o = FindAs<COptionUI>("deng_FXL_check")) o->Selected(first, false);
            if (auto* o = FindAs<COptionUI>("deng_FXR_check")) o->Selected(!first, false);
            Apply([first](LightSetting& s) { s.direction = first ? 1 : 0; });
        } else if (name == "deng_7color_check") {
            const bool on = static_cast<COptionUI*>(msg.pSender)->IsSelected();
            Apply([on](LightSetting& s) { s.multiColor = on ? 1 : 0; });
        } else if (name == "deng_7audiocolor_check") {
            AudioApply([](AudioLightSetting&) {}, true);
        } else if (name == "audio_BkColor_check" || name == "audio_FgColor_check") {
            AudioApply([](AudioLightSetting&) {}, false);
        }
    } else if (type == "colorchanged" || type == "colorchangeend") {
        auto* palette = dynamic_cast<CColorPaletteUI*>(msg.pSender);
        if (!palette) return;
        const UiColor color = palette->GetSelectColor();
        if (name == "deng_Color_Pallet") {
            // While the user drags, each colour goes out at once (newest wins); the profile
            // is saved once, when the drag ends.
            const bool dragging = type == "colorchanged" && palette->IsTracking();
            ApplyColor(color, !dragging);
        } else if (name == "deng_audioColor_Pallet") {
            AudioColorChange(color, !(type == "colorchanged" && palette->IsTracking()));
        }
    } else if (type == "killfocus") {
        for (int i = 0; i < 3; ++i) {
            if (name == kColorEdits[i]) OnColorEdit(i);
            if (name == kAudioEdits[i]) OnAudioEdit(i);
        }
    } else if (type == "click") {
        if (name == "custom_bright_color_btn" || name == "custom_off_color_btn") {
            if (kind_ != light_kind::kKeyboard) return;
            const LightSetting s = CurrentRecord();
            const UiColor color = name == "custom_off_color_btn" ? 0xFF000000u : LightUiColor(s.red, s.green, s.blue);
            SubmitCustomColours({}, true, color);
        } else if (IndexAfter(name, "color_option_") >= 0) {
            ApplyColor(msg.pSender->GetBkColor(), true);
        } else if (IndexAfter(name, "audiocolor_option_") >= 0) {
            AudioColorChange(msg.pSender->GetBkColor());
        }
    }
}

// ---- keyboard custom colours (mode 19) ----

bool CLightControlUI::InCustomMode() const {
    return kind_ == light_kind::kKeyboard && device_ && CurrentRecord().mode == kCustomColourMode;
}

void CLightControlUI::SubmitCustomColours(std::vector<int> keys, bool all, UiColor color) {
    auto* keyboard = dynamic_cast<CZentraKeyboardDevice*>(device_);
    CKeyboardProfiledata* profile = keyboard ? keyboard->KeyboardProfile() : nullptr;
    if (!profile) return;
    keyboard->CommandLink().SetLightStreamSuspended(false);
    const LightSetting record = CurrentRecord();
    const CustomLightColor c{Red(color), Green(color), Blue(color), 255};
    std::vector<CustomLightColor> colours = profile->GetCustomLightColors(record.customGroup, kKeyIndexCount);
    colours.resize(size_t(kKeyIndexCount));
    if (all) {
        std::fill(colours.begin(), colours.end(), c);
    } else {
        for (int k : keys)
            if (k >= 0 && k < kKeyIndexCount) colours[size_t(k)] = c;
    }
    profile->SetCustomLightColors(record.customGroup, colours);
    const bool saved = SaveDeviceProfile(keyboard);
    keyboard->ApplyLightSettings();  // the group's table into the engine
    SubmitColourBytes(*keyboard, saved);
}

void CLightControlUI::SubmitColourBytes(CZentraKeyboardDevice& keyboard, bool saved) {
    WorkJob job;
    job.bytes = keyboard.BuildCustomColourBytes();
    if (job.bytes.empty()) {  // not in custom mode: nothing for the device
        ShowWriteResult(saved ? 1 : kLightNotSaved);
        return;
    }
    // Colour jobs never coalesce: each carries the whole group as it stood.
    job.kind = WorkKind::Colours;
    job.profileId = keyboard.WorkProfile();
    CZentraKeyboardDevice* device = &keyboard;
    job.run = [device](const std::vector<uint8_t>& bytes) { return device->SendCustomColourBytes(bytes); };
    job.done = [this, saved](const WorkResult& r) {
        if (!r.dropped) ShowWriteResult(r.result == 1 && !saved ? kLightNotSaved : r.result);
    };
    job.owner = this;
    keyboard.WorkQueue().Submit(std::move(job));
    StartTimer();
}

void CLightControlUI::ApplyCustomSelection(CControlUI* panel) {
    if (!InCustomMode() || !panel || !panel->AsContainer()) return;
    std::vector<int> keys;
    std::vector<CControlUI*> stack{panel};
    while (!stack.empty()) {
        CControlUI* c = stack.back();
        stack.pop_back();
        if (auto* button = dynamic_cast<CDeviceKeyButtonUI*>(c)) {
            const int k = IndexAfter(button->GetName(), "key_");
            if (k >= 0 && button->IsSelected()) keys.push_back(k);
        }
        if (CContainerUI* box = c->AsContainer())
            for (int i = 0; i < box->GetCount(); ++i) stack.push_back(box->GetItemAt(i));
    }
    if (keys.empty()) return;
    const LightSetting s = CurrentRecord();
    SubmitCustomColours(std::move(keys), false, LightUiColor(s.red, s.green, s.blue));
}

// ---- registration ----

void RegisterLightControl() {
    CControlFactory::GetInstance().RegistControl("CLightControlUI", [] {
        auto* panel = new CLightControlUI;
        panel->BuildFromSkin();
        return panel;
    });
}

}  // namespace quorix
