#pragma once
// The headset's voice changer panel ("MagicControlItem"): a view, like CVoice6533ControlUI.

#include "devices/headset/HeadsetPanels.h"
#include "ui/Container.h"

#include <map>
#include <string>

namespace quorix {

class COptionUI;

inline constexpr const char* kMagicPanelSkin = "XML/CustomControlXML/MagicControl.xml";
inline constexpr int kVoiceEffects = 4;

class CMagicControlUI : public CHorizontalLayoutUI, public IMagicPanel {
public:
    std::string GetClass() const override { return "MagicControl"; }
    bool BuildFromSkin();

    void SetDeviceKind(int kind) override { kind_ = kind; }
    int GetDeviceKind() const { return kind_; }
    void SetMagicLayoutEnabled(bool on) override;
    bool IsMagicLayoutEnabled() const override;
    void ShowMagicEnable(bool on) override;
    bool IsMagicEnabled() const override;
    void ShowMagicType(int n) override;
    int ShownMagicType() const override { return shownType_; }

private:
    CControlUI* Find(const std::string& name) const;
    COptionUI* Option(const std::string& name) const;

    int kind_ = 0;
    int shownType_ = 0;
    bool built_ = false;
    mutable std::map<std::string, CControlUI*> controls_;
};

}  // namespace quorix
