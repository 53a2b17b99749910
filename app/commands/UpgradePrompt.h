#pragma once
// The firmware upgrade prompt (message 0x0D05, wParam = firmware version, lParam = product id).

#include <string>

namespace quorix {

inline constexpr unsigned kMsgUpgradePrompt = 0x0D05;
inline constexpr unsigned kCableKeyboardProduct = 0x511B;
inline constexpr unsigned kReceiverKeyboardProduct = 0x511C;

enum class UpgradeDue { No, Cable, Receiver };

// Cable keyboards below 0x111 and receivers below 0x103 are due; nothing else is.
UpgradeDue UpgradeDueFor(unsigned firmwareVersion, unsigned productId);

// The update package started for a due upgrade, in the program folder's "Update/".
std::string UpgradePackageName(UpgradeDue due);

// The single argument the update package is started with.
inline constexpr const char* kUpgradePackageArgument = "On the upgrade";

}  // namespace quorix
