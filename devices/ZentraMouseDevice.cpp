#include "devices/ZentraMouseDevice.h"

namespace quorix {

void CZentraMouseDevice::TakeProfileValues() {
    CZentraBasicDevice::TakeProfileValues();
    if (auto* profile = ProfileAs<CMouseProfiledata>()) {
        dpiStages_ = profile->GetDpiStages();
        systemStages_ = profile->GetMouseSystemStages();
    }
}

}  // namespace quorix
