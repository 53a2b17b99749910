/*
 * Decides from product id and firmware version whether an update is due and names its package; for
 * example 0x110 on the cable keyboard is due, while 0x111 is not.
 */
#include "app/commands/UpgradePrompt.h"

namespace quorix {

UpgradeDue UpgradeDueFor(unsigned firmwareVersion, unsigned productId) {
    if (productId == kCableKeyboardProduct && firmwareVersion < 0x111) return UpgradeDue::Cable;
    if (productId == kReceiverKeyboardProduct && firmwareVersion < 0x103) return UpgradeDue::Receiver;
    return UpgradeDue::No;
}

std::string UpgradePackageName(UpgradeDue due) {
    switch (due) {
    case UpgradeDue::Cable: return "kbd_update_package";
    case UpgradeDue::Receiver: return "dongle_update_package";
    case UpgradeDue::No: break;
    }
    return {};
}

}  // namespace quorix
