/*
 * Builds the fixed-size reply block for the WorkTool window from the device selector table. It
 * sends the block as copy data over the message bus and waits a bounded time for the tool to take
 * it.
 */
#include "app/WorkToolReply.h"

#include "app/DeviceSelectorIds.h"

namespace quorix {

namespace {

void PutWord(std::array<uint8_t, 1024>& block, size_t index, uint32_t value) {
    // Stores the word little-endian at byte offset index*4. For example, word 4 with value 3 puts
    // the bytes 3, 0, 0, 0 at offsets 16 to 19.
    for (size_t b = 0; b < 4; ++b) block[index * 4 + b] = static_cast<uint8_t>(value >> (8 * b));
}

// How long the sender waits for the tool, as a synchronous send would.
constexpr int kReplyTimeoutMs = 2000;

}  // namespace

std::array<uint8_t, 1024> BuildWorkToolBlock() {
    std::array<uint8_t, 1024> block{};
    const uint32_t head[4] = {2, 3, 0, 2};
    for (size_t i = 0; i < 4; ++i) PutWord(block, i, head[i]);
    PutWord(block, 4, static_cast<uint32_t>(kDeviceSelectorIds.size()));
    // Rows take three words each after the count, so row 0 fills words 5 to 7 and row 1 fills
    // words 8 to 10.
    for (size_t i = 0; i < kDeviceSelectorIds.size(); ++i) {
        PutWord(block, 5 + 3 * i, kDeviceSelectorIds[i].vendorId);
        PutWord(block, 6 + 3 * i, kDeviceSelectorIds[i].productId);
        PutWord(block, 7 + 3 * i, kDeviceSelectorIds[i].selectorKind);
    }
    return block;
}

bool SendWorkToolReply(const MessageBus& bus, const std::string& senderTitle) {
    // Checked first, so nothing is built or sent when no tool window exists.
    if (!bus.FindWindow(kWorkToolTitle)) return false;
    BusMessage copy;
    copy.kind = BusMessage::Kind::CopyData;
    copy.wParam = kWorkToolCopyDataId;
    copy.sender = senderTitle;
    const auto block = BuildWorkToolBlock();
    copy.data.assign(block.begin(), block.end());
    // True only when Send yields a value within kReplyTimeoutMs.
    return bus.Send(kWorkToolTitle, copy, kReplyTimeoutMs).has_value();
}

}  // namespace quorix
