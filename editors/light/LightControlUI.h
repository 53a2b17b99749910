#pragma once
// The lighting editor of a device page ("LightControlItem"): mode, brightness, speed,
// direction, one colour or the seven-colour cycle, the keyboard's custom colour groups and
// ZZCC modes, and the music-rhythm colours.
//
// Every edit is applied at once on the UI thread: the pause flag of the device's light stream
// is cleared, the record is changed in the device and its profile document, the document is
// saved, and the bytes for the device are built; only those bytes go to the device's work
// queue (CDeviceWorkQueue), as a settings job (newest wins) or a colour job, tagged with the
// profile they belong to. The UI thread never waits on the device; a palette drag shows each
// colour at once and saves the profile when the drag ends.
//
// Results come back on the UI thread (the queue's delivery); a failure shows
// "light_write_status". A control timer, resting while the page is unseen, follows record
// changes made elsewhere (profile switch, same mode, game effects).
//
// Controls are found by name on first use and remembered. Missing controls are skipped,
// except the music-rhythm ones, whose absence makes ShowAudio/ReadAudio fail with an error
// text.

#include "editors/light/LightLayout.h"
#include "devices/DeviceWorkQueue.h"
#include "profiles/ProfileRecords.h"
#include "ui/Container.h"
#include "ui/PaintManager.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorix {

class CZentraUSBDevice;
class CZentraKeyboardDevice;
class CComboUI;
class COptionUI;
class CColorPaletteUI;

// A write result: the device took the change but the profile could not be saved.
inline constexpr int kLightNotSaved = -400;

// The skin of the panel's children.
inline constexpr const char* kLightControlSkin = "XML/CustomControlXML/LightControl.xml";

// The control values as read back.
struct LightControlValues {
    int mode = -1;
    int brightness = 0;
    int speed = 0;
    std::string red, green, blue;  // the edits' texts
    UiColor paletteColor = 0xFF000000;
    bool multiColor = false;
    int zzccMode = -1;
};

// One mode list of "default_light.json" (row: 0 keyboard, 1 mouse, 2 mouse pad, 3 headset).
struct LightModeList {
    std::vector<std::string> names;
    std::vector<bool> visible;
};
LightModeList LoadLightModeList(const std::string& path, int row);
int LightModeListRow(int kind);  // -1 for a kind without a list

// A colour edit's text as a component: integers above 255 and overflow give 255, negative
// numbers give 0, empty or non-numeric text 0.
uint8_t ClampColorText(std::string_view text);

inline UiColor LightUiColor(uint8_t r, uint8_t g, uint8_t b) {
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

class CLightControlUI : public CVerticalLayoutUI, public INotifyUI {
public:
    CLightControlUI();
    ~CLightControlUI() override;

    std::string GetClass() const override { return "LightControl"; }
    // Builds the children from kLightControlSkin (once). False when the file is missing.
    bool BuildFromSkin();

    // ---- device ----
    // Binds the device: kind, mode list, its light record and audio record are shown, the
    // panel registers as the device's light control and page handler. Done on its own when
    // the panel joins a tree below a device page.
    void Attach(CZentraUSBDevice* device);
    // Waits for the write in flight, unregisters from the device. Call before the device
    // goes when the panel is not part of the device's own page.
    void Detach();
    CZentraUSBDevice* GetDevice() const { return device_; }

    // ---- operations ----
    void SetDeviceKind(int kind);
    int GetDeviceKind() const { return kind_; }
    void FillModes(const std::vector<std::string>& names, const std::vector<bool>& visible, int brightnessMax,
                   int speedMax);
    void ShowLightSetting(const LightSetting& setting);
    void SelectMode(int n);
    void SelectCustomGroup(int n);
    void SetSameModeAllowed(bool on);
    bool IsSameModeAllowed() const { return sameModeAllowed_; }
    LightControlValues ReadControls();
    UiColor SwatchColor(int n);
    // False (with the error text in *error) when a music-rhythm control is missing.
    bool ShowAudio(const AudioLightSetting& audio, std::string* error = nullptr);
    bool ReadAudio(bool takePreviewColor, AudioLightSetting& out, std::string* error = nullptr);
    const AudioLightSetting& ShownAudio() const { return audio_; }

    // ---- page notifications (a page handler of the device) ----
    void Notify(TNotifyUI& msg) override;

    // ---- writes ----
    // Delivers what the device's queue finished and follows outside record changes (the
    // control timer calls it).
    void Tick();
    // The device's work queue (an idle one without a device).
    CDeviceWorkQueue& WriteQueue();
    // The record the next edit starts from: the device's.
    LightSetting CurrentRecord() const;
    // Result of the last finished write (1 success; 0 none yet or a failure code).
    int LastWriteResult() const { return lastResult_; }

    // ---- toolkit ----
    void SetManager(CPaintManagerUI* manager, CContainerUI* parent) override;
    void DoEvent(TEventUI& event) override;

    static constexpr unsigned kTimerWrites = 0x5201;
    static constexpr int kCustomColourMode = 19;

private:
    CControlUI* Find(const std::string& name);
    template <typename T> T* FindAs(const std::string& name) { return dynamic_cast<T*>(Find(name)); }
    void EnableControl(const std::string& name, bool on);
    void ShowControl(const std::string& name, bool on);
    void LayOut(int mode);

    // Edits.
    void Apply(const std::function<void(LightSetting&)>& change, bool save = true);
    void ApplyColor(UiColor color, bool save);
    void OnColorEdit(int component);
    void AudioApply(const std::function<void(AudioLightSetting&)>& change, bool takePreview, bool save = true);
    void AudioColorChange(UiColor color, bool save = true);
    void OnAudioEdit(int component);
    void ShowColor(UiColor color);
    void SubmitLight(const LightSetting& s, bool save);
    void SubmitAudio(const AudioLightSetting& a, bool save = true);
    void StartTimer();
    void ShowWriteResult(int result);
    void ApplyCustomSelection(CControlUI* panel);
    bool InCustomMode() const;
    // Gives keys (all of them when `all`) a custom colour of the active group: stored, saved,
    // and written to the keyboard in one write.
    void SubmitCustomColours(std::vector<int> keys, bool all, UiColor color);
    // The current group's colours to the keyboard as a colour job (nothing outside mode 19).
    void SubmitColourBytes(CZentraKeyboardDevice& keyboard, bool saved);
    void FillModesFromDevice();
    // The device's music settings, shown, and the profile load they belong to.
    void ShowDeviceAudio();

    CZentraUSBDevice* device_ = nullptr;
    bool registered_ = false;
    int kind_ = 0;
    bool sameModeAllowed_ = false;
    int layoutMode_ = -1;  // the mode the controls are laid out for
    AudioLightSetting audio_{};
    std::string audioProfile_;  // the device's WorkProfile when audio_ was read from it
    std::optional<LightSetting> lastShown_;
    int lastResult_ = 0;
    bool built_ = false;
    bool modesFilled_ = false;
    bool timerOn_ = false;
    std::map<std::string, CControlUI*, std::less<>> controls_;
    CDeviceWorkQueue spare_;  // WriteQueue without a device: never used
};

// Registers "CLightControlUI" with the control factory (children built from its skin).
void RegisterLightControl();

}  // namespace quorix
