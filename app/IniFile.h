#pragma once
// Small Windows-style profile files ("[SECTION]" and "KEY=value" lines), as "main.ini" uses.

#include <string>
#include <utility>
#include <vector>

namespace quorix {

// Sets keys of one section, keeping every other line of the file; makes the file or the
// section when missing. The file is replaced whole (temporary file + rename), so a reader
// never sees half of it. False when it cannot be written.
bool WriteIniValues(const std::string& path, const std::string& section,
                    const std::vector<std::pair<std::string, std::string>>& values);

// The value of a key, or empty (used by tests and tools; the program writes only).
std::string ReadIniValue(const std::string& path, const std::string& section, const std::string& key);

}  // namespace quorix
