/*
 * Keeps the last-update date in a small JSON file and gives it back, writing today's date when the
 * file has none. TodayUpdateDate turns the local calendar date into the text form through
 * FormatUpdateDate. ReadOrCreateUpdateDate first reads the file's state, then returns the stored
 * value, moves a damaged file aside, or writes today into a fresh or existing object.
 */
#include "app/UpdateTimeFile.h"

#include <cstdio>
#include <ctime>

#include "platform/DebugSink.h"
#include "profiles/JsonFile.h"

namespace quorix {

std::string FormatUpdateDate(int year, int month, int day) {
    // 40 bytes is enough for any input. Three ints of at most 11 characters, two dashes and the
    // terminator need 36.
    char text[40];
    std::snprintf(text, sizeof(text), "%d-%d-%d", year, month, day);
    return text;
}

std::string TodayUpdateDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts years from 1900 and tm_mon counts months from 0, hence the +1900 and +1.
    // tm_mday is already 1-based.
    return FormatUpdateDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string ReadOrCreateUpdateDate(const std::string& path, const std::string& today) {
    Json::Value root;
    const JsonFileState state = ReadJsonFileState(path, root);
    if (state == JsonFileState::Parsed) {
        const Json::Value& value = JsonMember(JsonMember(root, "updatelasttime"), "value");
        // An empty or non-string value falls through and is replaced by today.
        if (value.isString() && !value.asString().empty()) return value.asString();
    }
    // Keep a damaged file (or a document that is no object) for whoever wants to look at it.
    if (state == JsonFileState::Damaged || (state == JsonFileState::Parsed && !root.isObject())) {
        if (!SetAsideDamagedFile(path)) {
            DebugOutput("updatetime.config: a damaged file could not be set aside");
            // The damaged file is left in place rather than overwritten; today is given for this
            // call only.
            return today;
        }
        root = Json::Value(Json::objectValue);
    }
    // Reached with a null root when the file was not parsed at all. An existing object keeps its
    // other members when written back.
    if (!root.isObject()) root = Json::Value(Json::objectValue);
    JsonObjectSlot(JsonObjectSlot(root, "updatelasttime"), "value") = today;
    if (!WriteJsonFile(path, root)) DebugOutput("updatetime.config could not be written");
    return today;
}

}  // namespace quorix
