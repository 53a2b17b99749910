#pragma once
// The firmware of one simulated physical device: its memory areas and the command
// interpreter (device side). No locking here; SimBackend calls it under its lock.

#include "sim/SimBackend.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorix::simfw {

using Report = std::array<uint8_t, 64>;

// Static description of a model (factory values).
struct ModelTraits {
    SimModel model;
    uint16_t firmwareVersion;
    uint8_t deviceType;       // info byte 3
    uint8_t profiles;         // info byte 4
    uint8_t keyCount;         // info byte 5
    uint8_t macroUnits;       // info byte 6, x 128 bytes
    uint8_t ledCount;         // info byte 7
    uint8_t colourGroups;     // info byte 8
    uint16_t modelCode;       // info bytes 9-10
    uint8_t dpiStep;          // info byte 11
    uint8_t dpiSteps;         // info byte 12
    uint8_t dpiStages;        // info byte 13
    uint16_t dpiMin;          // info bytes 14-15
    uint8_t reportRates;      // info byte 18
    uint8_t recoilUnits;      // info byte 19, x 128 bytes
    uint8_t screenWidth;      // info byte 31
    uint8_t screenHeight;     // info byte 32
    uint8_t screenFrameLimit; // info byte 35
    uint16_t settingsStride;  // 64, mouse 128
    uint8_t stageByte;        // record byte changed by event 0x11XP (mouse 12, keyboard 17), 0 none
    uint16_t recordLength;    // bytes of a record the host reads and writes (the rest is padding)
    std::vector<uint8_t> keptBytes;  // record bytes the host writes back as read
    std::vector<uint8_t> commands;  // supported command codes (0xAA always)
};

bool IsKeyboardModel(SimModel model);
// Bytes one screen frame occupies: w x h x 2 rounded up to a multiple of 32768.
size_t PaddedFrameSize(unsigned width, unsigned height);

const ModelTraits& TraitsOf(SimModel model);

// The areas the firmware keeps while the power is off, in the order of a memory file. The
// information block and key attributes are fixed by the model; the light frame, the status
// record and the headset's LED colours are streamed or measured, not kept.
constexpr SimArea kKeptAreas[] = {SimArea::Settings, SimArea::KeyTable, SimArea::Colours, SimArea::Macros,
                                  SimArea::Recoil,   SimArea::Screen,   SimArea::Audio};
constexpr int kKeptAreaCount = int(sizeof kKeptAreas / sizeof kKeptAreas[0]);
// "settings", "key_table", "colours", "macros", "recoil", "screen", "audio"; null for other
// areas. The audio line is written only for a device that has an audio chip, and a file
// without one keeps the chip's factory values.
const char* KeptAreaName(SimArea area);

// The keyboard's factory key codes: for each key index of the default code table,
// (type, value1, value2).
struct KeyCode {
    uint8_t type, value1, value2;
};
KeyCode DefaultKeyCode(unsigned keyIndex);  // key index 0..169
// Key index at each position of the simulated keyboard (keys with a code other than none).
const std::vector<uint8_t>& KeyboardPositions();
// LED index at each keyboard position: a fixed shuffle of 0 .. key count - 1 in which no
// position keeps its own number.
uint8_t KeyboardLedOf(unsigned position);
// Factory value of a kept record byte or a padding byte: distinct within a record, never 0.
uint8_t KeptByteValue(unsigned profile, unsigned byte);

class Firmware {
public:
    explicit Firmware(SimModel model);

    void FactoryReset();

    // Executes one request (64 bytes, report id first, checksum already judged by the
    // caller when checksumOk is false). Returns the reply.
    Report Execute(const Report& request, bool checksumOk);
    // Builds a reply frame: id 4, command, n, address echo, status, data, checksum.
    static Report MakeReply(const Report& request, uint8_t command, uint8_t status,
                            const uint8_t* data, size_t n);
    static void Seal(Report& reply);  // checksum into bytes 1-2

    std::vector<uint8_t>* Area(SimArea area);
    const std::vector<uint8_t>* Area(SimArea area) const;

    // Counts every change of a kept area (requests, test writes, a factory reset), so that
    // whoever saves the memory knows when it is out of date.
    void Touch(SimArea area);
    uint64_t keptChanges = 0;
    // Replaces the kept areas with `areas` (kKeptAreas order) when every size fits this
    // model; otherwise changes nothing, says why and returns false.
    bool LoadKept(const std::vector<std::vector<uint8_t>>& areas, std::string* why);
    // The largest screen memory this model takes.
    size_t ScreenCapacity() const;

    const ModelTraits& traits() const { return *traits_; }
    SimCounters counters;
    bool reachable = true;
    bool autoCharge = true;  // status byte 1 follows the cable
    uint16_t firmwareVersion;  // info bytes 1-2, kept over FactoryReset
    std::vector<std::vector<uint8_t>> ledReports;  // the newest kKeptLedReports at least
    static constexpr size_t kKeptLedReports = 1200;
    std::array<uint8_t, 13 * 3> ledColours{};

    void OnLedReport(const uint8_t* data, size_t length);
    void OnCable(bool wiredPlugged);

private:
    bool Supports(uint8_t command) const;
    unsigned ActiveCustomGroup() const;  // byte 25 of the active profile's record
    void CountBracket(uint8_t command);  // after an accepted request

    Report Run(const Report& request);  // Execute after the checksum test

    const ModelTraits* traits_;
    bool screenPrepared_ = false;  // a 0x23 came since the outermost bracket opened
    std::vector<uint8_t> info_, settings_, keys_, attributes_, colours_, frame_, macros_,
        recoil_, status_, screen_, audio_;
};

}  // namespace quorix::simfw
