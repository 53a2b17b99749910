#pragma once
// The power widget of a device: battery level, charge state, the wireless mark and, for the
// mouse pad, the phone lying on its charging pad. Fed with the device's power status record.

#include "ui/Container.h"

#include <cstddef>
#include <cstdint>

namespace quorix {

class CLabelUI;
class CProgressUI;

// The first bytes of the device's status reply; missing bytes count as zero.
struct PowerStatus {
    uint8_t level = 0;        // battery level in percent
    uint8_t chargeState = 0;  // 0 full / powered, 1 charging, 2 on battery
    uint8_t receiver = 0;     // non-zero while connected through the receiver
    uint8_t phone = 0;        // mouse pad: 1 iPhone, 2 Samsung, 3 other, else none

    static PowerStatus FromBytes(const uint8_t* data, size_t length);
};

class CMpDevicePowerUI : public CHorizontalLayoutUI {
public:
    std::string GetClass() const override { return "MpDevicePower"; }

    void SetDeviceKind(int selectorKind, int variant) {
        selectorKind_ = selectorKind;
        variant_ = variant;
    }
    int SelectorKind() const { return selectorKind_; }
    int Variant() const { return variant_; }

    // data: the status reply (64 bytes; shorter input is zero-padded).
    void UpdatePower(const uint8_t* data, size_t length);
    void UpdatePower(const PowerStatus& status);
    bool HasStatus() const { return hasStatus_; }
    const PowerStatus& LastStatus() const { return last_; }

private:
    void FindParts();

    int selectorKind_ = 0;
    int variant_ = 0;
    bool found_ = false;
    bool hasStatus_ = false;
    PowerStatus last_;
    CLabelUI* value_ = nullptr;
    CControlUI* wireless_ = nullptr;
    CProgressUI* progress_ = nullptr;
    CControlUI* status_ = nullptr;
    CControlUI* phone_ = nullptr;
    CControlUI* layout_ = nullptr;
};

}  // namespace quorix
