#pragma once
// What the headset object needs of its two audio panels (the page's "Voice6533ControlItem"
// and "MagicControlItem"). The panels live in editors/ and implement these; the headset finds
// them by name and talks to them only through this, so it runs (and is tested) without them.
// Every call changes what the panel shows without raising a notification.

#include <string>

namespace quorix {

class IVoicePanel {
public:
    virtual ~IVoicePanel() = default;
    virtual void SetDeviceKind(int kind) = 0;
    // 1–13 selects that option (13 = custom), anything else none.
    virtual void ShowEqPreset(int n) = 0;
    virtual int ShownEqPreset() const = 0;
    virtual void SetCustomEqEnabled(bool on) = 0;
    virtual bool IsCustomEqEnabled() const = 0;
    virtual void SetEqSliderValue(int band, int value) = 0;
    virtual int GetEqSliderValue(int band) const = 0;  // −1 when missing
    virtual void SetMicInOption(bool on) = 0;
    virtual bool GetMicInOption() const = 0;
    virtual void SetMicMoniterOption(bool on) = 0;
    virtual bool GetMicMoniterOption() const = 0;
    virtual void SetMicInLevel(int v) = 0;
    virtual int GetMicInLevel() const = 0;  // −1 when missing
    virtual void SetMicMoniterLevel(int v) = 0;
    virtual int GetMicMoniterLevel() const = 0;
    virtual void SetCustomEqNameText(const std::string& text) = 0;
    virtual std::string GetCustomEqNameText() const = 0;
    virtual void AddCustomEqName(const std::string& name) = 0;
    virtual int GetCustomEqSelection() const = 0;  // −1 when none
    virtual int GetCustomEqCount() const = 0;
    virtual std::string GetCustomEqName(int i) const = 0;
    // −1: no selection. Empties the name edit.
    virtual void SelectCustomEq(int i) = 0;
    virtual void RemoveCustomEq(int i) = 0;
    virtual void ClearCustomEqNames() = 0;
    // The panel's status line: a language key, or "" to clear it.
    virtual void ShowStatus(const std::string& key) = 0;
    virtual std::string ShownStatus() const = 0;
};

class IMagicPanel {
public:
    virtual ~IMagicPanel() = default;
    virtual void SetDeviceKind(int kind) = 0;
    virtual void SetMagicLayoutEnabled(bool on) = 0;
    virtual bool IsMagicLayoutEnabled() const = 0;
    virtual void ShowMagicEnable(bool on) = 0;  // also enables the effects
    virtual bool IsMagicEnabled() const = 0;
    virtual void ShowMagicType(int n) = 0;  // 1–4, anything else none
    virtual int ShownMagicType() const = 0;
};

}  // namespace quorix
