/*
 * Converts the light record between its device form and the image the program keeps. Reading maps
 * the mode code to its list entry and writing maps it back. Both directions clamp brightness and
 * turn the speed byte into 5 − value, so a round trip returns the device's own speed byte.
 */
#include "devices/pad/PadSettingsRecord.h"

#include <algorithm>

namespace quorix {

using namespace pad_record;

PadImage PadImageFromDevice(uint8_t active, const uint8_t* read, const std::vector<int>& modeValues) {
    PadImage image{};
    // Only the first 24 of the bytes read are kept; the rest of the 49-byte read is dropped here.
    std::copy(read, read + kPadImageBytes, image.begin());
    image[kActive] = active <= kPadMaxProfile ? active : 0;
    const auto entry = std::find(modeValues.begin(), modeValues.end(), int(image[kMode]));
    if (entry != modeValues.end()) image[kMode] = uint8_t(entry - modeValues.begin());
    image[kBrightness] = std::min<uint8_t>(image[kBrightness], kPadMaxLevel);
    // Device byte 3 of 2 gives speed 3, and a byte of 9 is clamped to 5 and gives speed 0.
    image[kSpeed] = uint8_t(kPadMaxLevel - std::min<uint8_t>(image[kSpeed], kPadMaxLevel));
    return image;
}

std::vector<uint8_t> PadDeviceBytes(const PadImage& image, const std::vector<int>& modeValues) {
    // The first 21 image bytes go out, so the direction byte and bytes 9–20 go back to the device
    // exactly as the image holds them from the read.
    std::vector<uint8_t> bytes(image.begin(), image.begin() + kPadRecordBytes);
    if (!modeValues.empty()) {
        const size_t entry = image[kMode] < modeValues.size() ? image[kMode] : 0;
        bytes[kMode] = uint8_t(modeValues[entry]);
    }
    bytes[kBrightness] = std::min<uint8_t>(image[kBrightness], kPadMaxLevel);
    bytes[kSpeed] = uint8_t(kPadMaxLevel - std::min<uint8_t>(image[kSpeed], kPadMaxLevel));
    return bytes;
}

void PutLightIntoImage(PadImage& image, const LightSetting& light) {
    image[kMode] = light.mode;
    image[kBrightness] = light.brightness;
    image[kSpeed] = light.speed;
    image[kMultiColor] = light.multiColor;
    image[kRed] = light.red;
    image[kGreen] = light.green;
    image[kBlue] = light.blue;
}

}  // namespace quorix
