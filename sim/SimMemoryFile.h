#pragma once
// The simulated devices' memory across runs: one text file per device in a state folder,
// one named line of spaced hex per kept area (docs/simulator.md, "Memory across runs").

#include "sim/SimBackend.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorix::simfw {

// "keyboard.txt", "mouse.txt", "mouse-3325.txt", "mousepad.txt", "headset.txt",
// "keyboard-noscreen.txt": the name of the device's wired product. Its receiver product
// reaches the same memory, so it has no file of its own.
std::string MemoryFileName(SimModel model);

// The file text for the kept areas of a device (kKeptAreas order).
std::string EncodeMemoryFile(SimModel model, const std::vector<std::vector<uint8_t>>& areas);
// Reads a file text strictly: the header lines, every kept area once, nothing else. The
// sizes are the firmware's to judge (Firmware::LoadKept). False, with the reason, otherwise.
bool DecodeMemoryFile(std::string_view text, SimModel model, std::vector<std::vector<uint8_t>>& areas,
                      std::string* why);

// Replaces the file at `path` without ever leaving a half-written one: temporary file in the
// same folder, flushed, renamed over, then the folder flushed. Makes missing folders.
bool WriteFileAtomic(const std::string& path, const std::string& bytes, std::string* why);

// Renames a damaged file to "<path>.damaged-<time>" (a number added when that exists).
// The new name, or empty when it could not be moved.
std::string SetAsideDamaged(const std::string& path);

}  // namespace quorix::simfw
