#include "devices/ZentraDO6533Device.h"

namespace quorix {

namespace {
constexpr int kCustomEqType = 13;
}

void CZentraDO6533Device::TakeProfileValues() {
    CZentraBasicDevice::TakeProfileValues();
    auto* profile = ProfileAs<CDo6533Profiledata>();
    if (!profile) return;
    settings_ = profile->GetSystemSetStages();
    eqValues_ = settings_.eqType == kCustomEqType ? profile->GetCustomEqValues(settings_.customEqSelectIndex)
                                                  : profile->GetEqValues(settings_.eqType);
    customEqNames_ = profile->GetCustomEqNames();
}

}  // namespace quorix
