/*
 * Turns a device's power status reply into the looks of the power widget. FromBytes copies the
 * reply into a zeroed record and picks the bytes it uses. UpdatePower finds the named child
 * controls once, keeps the status, then sets the level text, the bar, the wireless mark, the
 * charge picture and, for selector kind 3, the phone picture; any child not found is skipped.
 */
#include "ui/program/MpDevicePowerUI.h"

#include "ui/Controls.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace quorix {

namespace {

struct PhoneLook {
    const char* tip;
    const char* image;
};

// By status byte 5; index 0 is "no phone".
constexpr std::array<PhoneLook, 4> kPhoneLooks = {{
    {"Phone_type_no_device", "file='power/Phone_type_no_device.svg'"},
    {"Phone_type_iphone", "file='power/Phone_type_iphone.svg'"},
    {"Phone_type_samsung", "file='power/Phone_type_samsung.svg'"},
    {"Phone_type_other", "file='power/Phone_type_other.svg'"},
}};

// By charge state 0, 1, 2.
constexpr std::array<const char*, 3> kChargeImages = {
    "file='power/powered.svg'", "file='power/powering.svg'", "file='power/power.svg'"};

}  // namespace

PowerStatus PowerStatus::FromBytes(const uint8_t* data, size_t length) {
    uint8_t record[64] = {};
    // Null data or a short reply leaves the rest zero; longer input is cut at 64 bytes, so bytes
    // 0, 1, 3 and 5 are always readable.
    if (data) std::memcpy(record, data, length < sizeof(record) ? length : sizeof(record));
    PowerStatus s;
    s.level = record[0];
    s.chargeState = record[1];
    s.receiver = record[3];
    s.phone = record[5];
    return s;
}

void CMpDevicePowerUI::FindParts() {
    // Runs its lookup only once; found_ is never cleared, so children added after the first update
    // are not picked up.
    if (found_) return;
    found_ = true;
    value_ = dynamic_cast<CLabelUI*>(FindControl("device_power_value"));
    wireless_ = FindControl("device_wuxian_logo");
    progress_ = dynamic_cast<CProgressUI*>(FindControl("device_Power_progress"));
    status_ = FindControl("device_power_status");
    phone_ = FindControl("device_phone_type");
    layout_ = FindControl("device_power_Layout");
}

void CMpDevicePowerUI::UpdatePower(const uint8_t* data, size_t length) { UpdatePower(PowerStatus::FromBytes(data, length)); }

void CMpDevicePowerUI::UpdatePower(const PowerStatus& status) {
    FindParts();
    last_ = status;
    hasStatus_ = true;
    if (layout_) layout_->SetVisible(true);
    // The bar is drawn as the empty part over a full battery picture.
    if (progress_) progress_->SetValue(100 - status.level);
    if (value_) {
        char text[16];
        // Level 75 gives "75%"; the percent sign is passed as an argument, not written into the
        // format.
        std::snprintf(text, sizeof(text), "%d%s", static_cast<int>(status.level), "%");
        value_->SetText(text);
    }
    // Only selector kinds 1 and 2 touch the wireless mark; other kinds leave it as it was.
    if (wireless_ && (selectorKind_ == 1 || selectorKind_ == 2)) wireless_->SetVisible(status.receiver != 0);
    // A charge state of 3 or more changes neither the picture nor the bar's visibility.
    if (status.chargeState < kChargeImages.size()) {
        if (status_) status_->SetBkImage(kChargeImages[status.chargeState]);
        if (progress_) progress_->SetVisible(true);
    }
    if (selectorKind_ == 3 && phone_) {
        // Phone byte 2 picks entry 2; 0 or anything above 3 picks entry 0, the no-phone look.
        const PhoneLook& look = kPhoneLooks[status.phone >= 1 && status.phone <= 3 ? status.phone : 0];
        phone_->SetToolTip(look.tip);
        phone_->SetBkImage(look.image);
    }
}

}  // namespace quorix
