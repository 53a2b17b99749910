#pragma once
// The JSON file functions every stored document goes through, the text conversions, and
// type-safe member access.
//
// Paths and names are UTF-8 std::string throughout the program; the wide forms exist for the
// few places that want code points.
//
// Reading: a file that is missing, empty, not a regular file, larger than the limit, not
// UTF-8, not JSON or truncated reads as null. Parsing keeps comments.
// Writing: jsoncpp's styled layout plus one line end, replaced atomically (AtomicFile.h).
//
// Access: a member or element that is missing, null or of the wrong JSON type reads as its
// default; nothing here throws.

#include <json/json.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AtomicFile.h"

namespace quorix {

// ---- files ------------------------------------------------------------------------------

// The raw bytes of a file; empty when it cannot be read whole.
std::string readjsonFile(const std::string& path);

// The parsed file, or null (see above).
Json::Value ReadJsonValue(const std::string& path);

// Writes the styled text of `value`. Always returns 0, as the callers expect; a failure
// leaves the old file untouched and is written once to the debug output. Use WriteJsonFile
// to learn the outcome.
int WriteJsonValue(const std::string& path, const Json::Value& value);

// As WriteJsonValue, but true only when the new content is on disk.
bool WriteJsonFile(const std::string& path, const Json::Value& value);

// What a read found, for callers that must tell a damaged file from a missing one.
enum class JsonFileState {
    Missing,  // no file, or an empty one
    Parsed,   // `value` holds the document
    Damaged,  // the file exists but holds no JSON (or cannot be read)
};
JsonFileState ReadJsonFileState(const std::string& path, Json::Value& value);

// Reads a document that the caller is about to change and write back. Returns the parsed
// object, or null when there is none. A file that exists but does not hold a JSON object is
// not overwritten blindly: it is renamed aside to "<path>.damaged-<timestamp>" (logged once)
// and null is returned. When even that rename fails, `ok` becomes false and the caller must
// not write.
Json::Value ReadJsonForRewrite(const std::string& path, bool* ok = nullptr);

// Renames a damaged regular file to "<path>.damaged-<timestamp>" and logs it once. False when
// there is no regular file at `path` or the rename fails (the caller must not write then).
bool SetAsideDamagedFile(const std::string& path);

// ---- text -------------------------------------------------------------------------------

// Parses JSON text (UTF-8, an optional byte-order mark, comments kept). False, with `out`
// null, on anything else.
bool ParseJsonText(std::string_view text, Json::Value& out);

// The stored layout: jsoncpp's styled writer followed by one line end.
std::string StyledJsonText(const Json::Value& value);

bool IsValidUtf8(std::string_view text);

// Local time as "%d_%02d_%02d_%02d_%02d_%02d_%03d" (year … millisecond): profile and macro ids.
std::string MakeTimestampId();

std::wstring Utf8ToWide(std::string_view text);   // invalid bytes become U+FFFD
std::string WideToUtf8(std::wstring_view text);
std::string WideToAnsi(std::wstring_view text);   // the narrow encoding here is UTF-8

// Eight upper-case hex digits, most significant first.
std::string ToHex8(uint32_t value);

// The file name without folder and extension; '/' and '\' both separate folders.
std::string FileBaseName(std::string_view path);

// Equal when they differ only in the case of ASCII letters (how names are compared).
bool EqualsNoCase(std::string_view a, std::string_view b);

// True when the text is empty or white space only.
bool IsBlank(std::string_view text);

// ---- type-safe access ---------------------------------------------------------------------

// The member, or a null value when `object` is not an object or lacks it.
const Json::Value& JsonMember(const Json::Value& object, const char* key);
// The element, or a null value when `array` is not an array or too short.
const Json::Value& JsonElement(const Json::Value& array, int64_t index);

// A number (integer, or a real within range, truncated); `fallback` for anything else.
int64_t JsonInt(const Json::Value& value, int64_t fallback = 0);
// A flag: any non-zero number, or true. Anything else is false.
bool JsonFlag(const Json::Value& value);
// A string; empty for anything else.
std::string JsonString(const Json::Value& value);
// The elements of an array (none for anything else).
Json::ArrayIndex JsonSize(const Json::Value& array);

// Write access. These turn `value` into an object / array first when it is anything else.
Json::Value& JsonObjectSlot(Json::Value& value, const char* key);
// Largest array index a write may create; a bigger one is refused (nullptr).
inline constexpr int64_t kMaxJsonArrayIndex = 65535;
Json::Value* JsonArraySlot(Json::Value& value, int64_t index);

}  // namespace quorix
