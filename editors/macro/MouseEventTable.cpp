/*
 * Lookups over one fixed table of fourteen rows, each giving a row index or -1. Button lookups
 * scan only rows 0-9 and the movement lookup only rows 10-13. Each returns the first row that
 * matches.
 */
#include "editors/macro/MouseEventTable.h"

#include <array>

namespace quorix {

namespace {

constexpr std::array<MouseEventRow, kMouseButtonRows + kMouseMoveRows> kRows = {{
    {0x0201, 0, 0x01, 0x81, "mouse_key_left"},
    {0x0202, 0, 0x01, 0x01, "mouse_key_left"},
    {0x0204, 0, 0x02, 0x81, "mouse_key_right"},
    {0x0205, 0, 0x02, 0x01, "mouse_key_right"},
    {0x0207, 0, 0x04, 0x81, "mouse_key_middle"},
    {0x0208, 0, 0x04, 0x01, "mouse_key_middle"},
    {0x020B, 2, 0x10, 0x81, "mouse_key_forward"},
    {0x020C, 2, 0x10, 0x01, "mouse_key_forward"},
    {0x020B, 1, 0x08, 0x81, "mouse_key_back"},
    {0x020C, 1, 0x08, 0x01, "mouse_key_back"},
    {0, 0, 0, 0x84, "mouse_move_to_left_text"},
    {0, 0, 0, 0x04, "mouse_move_to_right_text"},
    {0, 0, 0, 0x85, "mouse_move_to_up_text"},
    {0, 0, 0, 0x05, "mouse_move_to_down_text"},
}};

constexpr bool IsExtra(unsigned message) { return message == 0x020B || message == 0x020C; }

}  // namespace

std::span<const MouseEventRow> MouseEventTable() { return kRows; }

// The two extra-button messages each appear twice, for forward and back, so extraButton tells them
// apart; for other messages it is ignored. Example: message 0x020B with extraButton 1 skips row 6
// (extraButton 2) and returns row 8.
int MouseRowOfMessage(unsigned message, int extraButton) {
    for (int i = 0; i < kMouseButtonRows; ++i)
        if (kRows[size_t(i)].message == message && (!IsExtra(message) || kRows[size_t(i)].extraButton == extraButton))
            return i;
    return -1;
}

// Direction is bit 7 of the row's code. Example: buttonBit 0x02 with down false skips row 2 (code
// 0x81) and returns row 3 (code 0x01).
int MouseRowOfButton(int buttonBit, bool down) {
    for (int i = 0; i < kMouseButtonRows; ++i)
        if (kRows[size_t(i)].button == buttonBit && ((kRows[size_t(i)].code & 0x80) != 0) == down) return i;
    return -1;
}

// Example: type 5 with down true gives code 0x85, which is row 12. Type 1 with down true gives
// 0x81, which no movement row holds, so the result is -1.
int MouseRowOfMove(int type, bool down) {
    const int code = type | (down ? 0x80 : 0);
    for (int i = kMouseButtonRows; i < int(kRows.size()); ++i)
        if (kRows[size_t(i)].code == code) return i;
    return -1;
}

}  // namespace quorix
