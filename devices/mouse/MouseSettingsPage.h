#pragma once
// The settings controls of the mouse page: five DPI stages (enable, select, slider, edit,
// colour swatch), the report rate, the pointer settings, the settings sub-pages and the key
// summary. The page shows a MousePageValues; a change by the user becomes a new one that goes
// to the change handler, with whether the settings record must go to the mouse too (the
// pointer settings live in the profile only). Showing never calls the handler, and neither
// do the unselect notifications an option group sends: one user action, one change.

#include "devices/DeviceInfoBlock.h"
#include "devices/mouse/MouseDpi.h"
#include "profiles/ProfileRecords.h"
#include "ui/PaintManager.h"
#include "ui/UiTypes.h"

#include <functional>
#include <string>
#include <vector>

namespace quorix {

class CControlUI;

namespace ms_controls {
inline constexpr int kStageCount = 5;
inline constexpr int kReportRateCount = 5;
inline constexpr const char* kDpiLayout = "DPI_layout_";
inline constexpr const char* kDpiEnable = "DPI_enable_check_";
inline constexpr const char* kDpiSelect = "DPI_select_check_";
inline constexpr const char* kDpiSlider = "DPI_slider_";
inline constexpr const char* kDpiEdit = "DPI_edit_";
inline constexpr const char* kDpiColour = "DPI_color_option_";
inline constexpr const char* kRawDpiSlider = "vanto_DPI_slider_";
inline constexpr const char* kRawDpiEdit = "vanto_DPI_edit_";
inline constexpr const char* kReportRate = "polling_rate_option_";
inline constexpr const char* kPointerSpeed = "pointer_speed_slider";
inline constexpr const char* kPointerPrecision = "pointer_precision_check";
inline constexpr const char* kScrollPage = "scrolls_page_check";
inline constexpr const char* kScrollSpeed = "scroll_speed_slider";
inline constexpr const char* kDoubleClick = "double_click_slider";
inline constexpr const char* kSettingPages = "mouse_device_seting_layout";
inline constexpr const char* kSettingOptions = "mouse_option_layout";
inline constexpr const char* kSettingOption = "mouse_device_seting_option_";
inline constexpr const char* kKeySummary = "device_setkeyinfo_list";
inline constexpr const char* kKeyButton = "key_";
inline constexpr const char* kActiveThumb = "Control/SliderBar1_Thumb.png";
inline constexpr const char* kOtherThumb = "Control/SliderBar2_Thumb.png";
inline constexpr const char* kClosedText = "close_text";
}  // namespace ms_controls

// What the page shows and changes: the profile's DPI stages ("StageDPIX" in slider steps),
// the active stage and the mouse system settings (report rate and pointer settings).
struct MousePageValues {
    std::vector<DpiStage> stages;
    int activeStage = 0;
    MouseSystemStages system;

    bool operator==(const MousePageValues&) const = default;
};

// The name of an assignment on a mouse key: a label id (label gives the key editor's ids), the
// labels of a key with modifiers joined with "+" (already translated), or the name of the mouse
// button whose factory function it is (M8, GM, the fire key, ...); empty when nothing names it.
std::string MouseAssignmentName(const KeyAssignment& a, const std::function<std::string(const KeyAssignment&)>& label);

class CMouseSettingsPage : public INotifyUI {
public:
    // write: true when the settings record goes to the mouse as well as the profile to disk;
    // false when only the profile is saved (pointer settings).
    using ChangeHandler = std::function<void(const MousePageValues& values, bool write)>;
    // Opens the colour picker modally with `current`; true with *chosen when the user picked one.
    // The application supplies it (the picker is an editor window above this layer).
    using ColourPicker = std::function<bool(UiColor current, UiColor* chosen)>;
    // The label id of the key editor's table row that matches an assignment; empty when none.
    using AssignmentLabeller = std::function<std::string(const KeyAssignment&)>;

    // root: the device page (controls are found by name; missing ones are skipped).
    explicit CMouseSettingsPage(CControlUI* root) : root_(root) {}
    void SetChangeHandler(ChangeHandler handler) { onChange_ = std::move(handler); }
    void SetColourPicker(ColourPicker picker) { pickColour_ = std::move(picker); }
    void SetAssignmentLabeller(AssignmentLabeller labeller) { label_ = std::move(labeller); }

    // Everything the page shows after a connection, a profile load or a device change: the DPI
    // ranges from the information block, the values, and the key summary of logical keys 0-10.
    void Show(const MousePageValues& values, const DeviceInfoBlock& info, const std::vector<KeyListEntry>& keys);
    // The pieces of it.
    void SetInfo(const DeviceInfoBlock& info);
    void Show(const MousePageValues& values);
    void ShowKeySummary(const std::vector<KeyListEntry>& keys);
    // Sub-page n of the settings (0 when out of range) with its option selected.
    void SelectSettingPage(int n);

    const MousePageValues& Shown() const { return shown_; }
    const DpiScaleInfo& Scale() const { return scale_; }
    // The summary text of an assignment (a label id, or labels joined with "+").
    std::string AssignmentText(const KeyAssignment& a) const;

    void Notify(TNotifyUI& msg) override;

private:
    CControlUI* Find(const std::string& name) const;
    CControlUI* Find(const char* prefix, int n) const;
    void ShowStage(int n);
    void ShowDpiRanges();
    void Change(MousePageValues values, bool write);
    bool PickColour(int n, MousePageValues& values);

    CControlUI* root_;
    ChangeHandler onChange_;
    ColourPicker pickColour_;
    AssignmentLabeller label_;
    DpiScaleInfo scale_;
    MousePageValues shown_;
    bool showing_ = false;
    bool picking_ = false;
};

}  // namespace quorix
