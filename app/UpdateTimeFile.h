#pragma once
// "updatetime.config" in the per-user data folder: the date shown as the last update
// ({ "updatelasttime": { "value": "2024-9-24" } }). Written once, when it is first needed.

#include <string>

namespace quorix {

inline constexpr const char* kUpdateTimeFileName = "updatetime.config";

// A date as the file stores it: "%d-%d-%d" (year, month, day; no leading zeros).
std::string FormatUpdateDate(int year, int month, int day);
// Today's local date in that form.
std::string TodayUpdateDate();

// The stored date. A missing file, or one without the value, gets `today` written (atomically)
// and gives it; a file that holds no JSON is kept aside as "<path>.damaged-<time>" first.
// When the write fails the date is still given, for this window only.
std::string ReadOrCreateUpdateDate(const std::string& path, const std::string& today);

}  // namespace quorix
