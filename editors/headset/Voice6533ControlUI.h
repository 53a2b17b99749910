#pragma once
// The headset's equaliser and microphone panel ("Voice6533ControlItem"): a view. It finds its
// controls by name (looked up on first use and kept) and shows or reads values; every change
// the user makes reaches the headset object through the page's notifications. Each operation
// does nothing (or returns its "missing" value) when its control is not there.

#include "devices/headset/HeadsetPanels.h"
#include "ui/Container.h"

#include <map>
#include <string>

namespace quorix {

class CComboUI;
class COptionUI;
class CSliderUI;

inline constexpr const char* kVoicePanelSkin = "XML/CustomControlXML/Voice6533Control.xml";
inline constexpr int kEqPresetOptions = 13;
inline constexpr int kEqBandSliders = 10;

class CVoice6533ControlUI : public CHorizontalLayoutUI, public IVoicePanel {
public:
    std::string GetClass() const override { return "Voice6533Control"; }
    // The children from the skin description (once). False when it cannot be read.
    bool BuildFromSkin();

    void SetDeviceKind(int kind) override { kind_ = kind; }
    int GetDeviceKind() const { return kind_; }
    void ShowEqPreset(int n) override;
    int ShownEqPreset() const override { return shownPreset_; }
    void SetCustomEqEnabled(bool on) override;
    bool IsCustomEqEnabled() const override;
    void SetEqSliderValue(int band, int value) override;
    int GetEqSliderValue(int band) const override;
    void SetMicInOption(bool on) override;
    bool GetMicInOption() const override;
    void SetMicMoniterOption(bool on) override;
    bool GetMicMoniterOption() const override;
    void SetMicInLevel(int v) override;
    int GetMicInLevel() const override;
    void SetMicMoniterLevel(int v) override;
    int GetMicMoniterLevel() const override;
    void SetCustomEqNameText(const std::string& text) override;
    std::string GetCustomEqNameText() const override;
    void AddCustomEqName(const std::string& name) override;
    int GetCustomEqSelection() const override;
    int GetCustomEqCount() const override;
    std::string GetCustomEqName(int i) const override;
    void SelectCustomEq(int i) override;
    void RemoveCustomEq(int i) override;
    void ClearCustomEqNames() override;
    void ShowStatus(const std::string& key) override;
    std::string ShownStatus() const override;

private:
    CControlUI* Find(const std::string& name) const;
    COptionUI* Option(const std::string& name) const;
    CSliderUI* Slider(const std::string& name) const;
    CComboUI* Combo() const;

    int kind_ = 0;
    int shownPreset_ = 0;
    bool built_ = false;
    mutable std::map<std::string, CControlUI*> controls_;
};

void RegisterHeadsetControls();

}  // namespace quorix
