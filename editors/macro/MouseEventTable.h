#pragma once
// The mouse events a macro can hold: ten button rows (looked up by the window message of
// the press or release, the two extra buttons also by their number) and four movement rows.
// A row's code has the event's Type in its low seven bits and bit 7 set for "down".

#include <cstdint>
#include <span>
#include <string_view>

namespace quorix {

struct MouseEventRow {
    unsigned message = 0;  // window message of a button row; 0 for movements
    int extraButton = 0;   // 1 back, 2 forward (messages 0x020B/0x020C); 0 otherwise
    uint8_t button = 0;    // button bit (the event's Button)
    uint8_t code = 0;      // Type | 0x80 for "down"
    std::string_view labelId;
};

inline constexpr int kMouseButtonRows = 10;  // rows 0-9
inline constexpr int kMouseMoveRows = 4;     // rows 10-13

// 14 rows: left, right, middle, forward, back (press, release each), then move left, right,
// up, down.
std::span<const MouseEventRow> MouseEventTable();

// The button row of a mouse message (extra buttons by their number); -1 when none.
int MouseRowOfMessage(unsigned message, int extraButton);
// The button row of an event (Type 1) by its button bit and direction; -1 when none.
int MouseRowOfButton(int buttonBit, bool down);
// The movement row of an event (Type 4 or 5) by its direction; -1 when none.
int MouseRowOfMove(int type, bool down);

}  // namespace quorix
