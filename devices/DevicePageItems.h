#pragma once
// What a device page's items do for their device. The item classes live in higher layers
// (the profile list control, the lighting editor); the device makes them through the
// toolkit's control factory by class name and talks to them through these interfaces, so
// this layer needs none of their headers. A page whose item class is not registered still
// builds; the device then works without that item.

#include <string>

namespace quorix {

// Control name and factory class name of the items a device page carries.
inline constexpr const char* kProfileItemName = "DeviceProfileItem";
inline constexpr const char* kProfileItemClass = "DeviceProfile";
inline constexpr const char* kProfileItemHost = "device_profile_layout";
inline constexpr const char* kLightControlItemName = "LightControlItem";
inline constexpr const char* kLightControlItemClass = "LightControl";
inline constexpr const char* kLightControlItemHost = "light_control_layout";
// The macro page: made only in pages that have its host (keyboards, mice).
inline constexpr const char* kMacroControlItemName = "MacroControlItem";
inline constexpr const char* kMacroControlItemClass = "MacroControl";
inline constexpr const char* kMacroControlItemHost = "macro_control_layout";

// The profile list control of a device page: the device sets it up when its page is built.
class IDeviceProfileItem {
public:
    virtual ~IDeviceProfileItem() = default;
    // Device kind: 1 keyboard, 2 mouse, 3 mouse pad, 7 headset (which tabs are shown).
    virtual void SetDeviceKind(int kind) = 0;
    // The device model's data folder ('/'-terminated) and its shipped default profile file.
    virtual void SetPaths(const std::string& folder, const std::string& defaultProfilePath) = 0;
    // Reads (or seeds) the folder's profile list and shows it with its selection.
    virtual void LoadProfileList() = 0;
    virtual void SelectTab(int n) = 0;
    // The selected profile's id; empty when there is none.
    virtual std::string GetCurrentProfileUUID() = 0;
};

}  // namespace quorix
