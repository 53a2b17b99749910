#pragma once
// The light record of the mouse pad and the headset: one per on-board profile at profile × 64,
// written as 21 bytes (0x06), read as 49 (0x05). On the device byte 1 holds the mode's code
// (the "value" of the mode list) and byte 3 holds 5 − speed; the image the program keeps holds
// the mode's entry number and the speed. Bytes 4 and 9–20 belong to the device: they go back
// as they were read.

#include "profiles/ProfileRecords.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quorix {

inline constexpr int kPadRecordBytes = 21;   // written
inline constexpr int kPadReadBytes = 49;     // read
inline constexpr int kPadImageBytes = 24;    // kept
inline constexpr int kPadRecordStride = 64;
inline constexpr int kPadMaxProfile = 15;
inline constexpr int kPadMaxLevel = 5;       // brightness and speed

namespace pad_record {
inline constexpr int kActive = 0, kMode = 1, kBrightness = 2, kSpeed = 3, kDirection = 4, kMultiColor = 5,
                     kRed = 6, kGreen = 7, kBlue = 8;
}

using PadImage = std::array<uint8_t, kPadImageBytes>;

// The image of bytes read from the device (at least kPadImageBytes of them) for active
// profile `active`: a profile above 15 reads as 0, the mode code becomes the number of the
// first list entry with that code (kept when none has it), brightness is clamped to 0–5 and
// byte 3 is clamped to 0–5 before it becomes 5 − byte 3.
PadImage PadImageFromDevice(uint8_t active, const uint8_t* read, const std::vector<int>& modeValues);

// The 21 bytes the device gets for an image: the mode's code (entry 0's for a mode past the
// list; the byte as it is when the list is empty), brightness and speed clamped to 0–5, the
// speed as 5 − speed. The image is not changed.
std::vector<uint8_t> PadDeviceBytes(const PadImage& image, const std::vector<int>& modeValues);

// The light record's fields into the image (bytes 1, 2, 3, 5, 6, 7, 8; the direction byte
// stays the device's).
void PutLightIntoImage(PadImage& image, const LightSetting& light);

}  // namespace quorix
