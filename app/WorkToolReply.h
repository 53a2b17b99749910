#pragma once
// The answer to the WorkTool query: one 1024-byte copy-data block (dwData 5) sent to the
// window titled "WorkTool", if there is one.

#include <array>
#include <cstdint>
#include <string>

#include "platform/MessageBus.h"

namespace quorix {

inline constexpr uint64_t kWorkToolCopyDataId = 5;
inline constexpr const char* kWorkToolTitle = "WorkTool";

// 256 little-endian 32-bit words: 2, 3, 0, 2; the number of selector rows; then vendor id,
// product id and selector kind per row; zero elsewhere.
std::array<uint8_t, 1024> BuildWorkToolBlock();

// Sends the block from `senderTitle` and waits for the tool to take it. False when no
// WorkTool window is there (nothing is sent) or it did not take the block.
bool SendWorkToolReply(const MessageBus& bus, const std::string& senderTitle);

}  // namespace quorix
