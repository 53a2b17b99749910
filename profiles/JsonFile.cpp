/*
 * Reads and writes the program's JSON files and gives the rest of the code lenient access to
 * parsed values. Reading goes through ReadRegularFile and ParseJsonText, which insists on valid
 * UTF-8 and a single value. Writing turns the value into styled text and hands it to
 * WriteFileAtomically. ReadJsonForRewrite decides whether an existing file may be overwritten,
 * setting aside anything unusable under a timestamped name. Getters never throw on a wrong type
 * and return a shared null or a fallback instead. Slot functions replace a wrong-typed value with
 * an empty object or array before writing into it.
 */
#include "profiles/JsonFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>

#include "platform/DebugSink.h"

namespace quorix {

namespace {

// One static null that getters return by reference when nothing is found, so they never hand back
// a reference to a temporary.
const Json::Value& NullValue() {
    static const Json::Value null;
    return null;
}

// Decodes one code point at text[i]; returns its length, 0 when the sequence is invalid
// (overlong, surrogate, beyond U+10FFFF, or cut short).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& cp) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // Requires i < text.size(). For example, bytes C3 A9 give len 2 and cp 0x03 from the lead
    // byte, then (0x03 << 6) | 0x29 = 0xE9, which is at least min 0x80 and is accepted. C0 80
    // decodes to 0, below 0x80, and is refused as overlong.
    unsigned char b0 = byte(i);
    std::size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A lead byte promising more bytes than remain is refused before any continuation byte is
    // read, so the loop never reads past the end.
    if (i + len > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

// Invalid code points are written as U+FFFD. For example, U+20AC becomes E2 82 AC (0xE0|0x2,
// 0x80|0x02, 0x80|0x2C).
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        cp = 0xFFFD;
    }
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Only ASCII letters change; bytes of multibyte UTF-8 sequences pass through unchanged, and no
// locale is consulted.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// lstat does not follow links, so a dangling symbolic link still counts as taken and is never
// chosen as a rename target.
bool PathExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

// ---- files ------------------------------------------------------------------------------

std::string readjsonFile(const std::string& path) {
    std::string bytes;
    FileReadStatus status = ReadRegularFile(path, bytes);
    if (status != FileReadStatus::Ok) {
        // The logged code is ENOENT for a missing file, otherwise errno if it is set, else EIO;
        // either way the bytes are returned as ReadRegularFile left them.
        int code = status == FileReadStatus::Missing ? ENOENT : (errno != 0 ? errno : EIO);
        char line[64];
        std::snprintf(line, sizeof line, "readjsonFile 错误吗：：%d", code);
        DebugOutput(line);
    }
    return bytes;
}

Json::Value ReadJsonValue(const std::string& path) {
    std::string bytes = readjsonFile(path);
    // A missing, unreadable or empty file comes back as a null value, with the path in the debug
    // output. Text that fails to parse also gives null, because ParseJsonText clears its output
    // first.
    if (bytes.empty()) {
        DebugOutput(path);
        return Json::Value();
    }
    Json::Value value;
    ParseJsonText(bytes, value);
    return value;
}

bool WriteJsonFile(const std::string& path, const Json::Value& value) {
    std::string error;
    if (WriteFileAtomically(path, StyledJsonText(value), &error)) {
        return true;
    }
    DebugOutput("WriteJsonValue failed, old file kept: " + path + " (" + error + ")");
    return false;
}

// Returns 0 whether or not the write succeeded; only WriteJsonFile reports the outcome.
int WriteJsonValue(const std::string& path, const Json::Value& value) {
    (void)WriteJsonFile(path, value);
    return 0;
}

JsonFileState ReadJsonFileState(const std::string& path, Json::Value& value) {
    value = Json::Value();
    std::string bytes;
    switch (ReadRegularFile(path, bytes)) {
        case FileReadStatus::Missing:
            return JsonFileState::Missing;
        case FileReadStatus::Ok:
            // An empty file counts as missing rather than damaged, so it is overwritten without
            // being set aside; any read status other than Ok and Missing counts as damaged.
            if (bytes.empty()) {
                return JsonFileState::Missing;
            }
            return ParseJsonText(bytes, value) ? JsonFileState::Parsed : JsonFileState::Damaged;
        default:
            return JsonFileState::Damaged;
    }
}

Json::Value ReadJsonForRewrite(const std::string& path, bool* ok) {
    if (ok) {
        *ok = true;
    }
    Json::Value value;
    JsonFileState state = ReadJsonFileState(path, value);
    // Nothing needs keeping, so the caller may write a fresh document, and ok stays true.
    if (state == JsonFileState::Missing) {
        return Json::Value();
    }
    // With strictRoot off, a file holding only an array or a number still parses, but it is not an
    // object and is set aside like damaged text.
    if (state == JsonFileState::Parsed && value.isObject()) {
        return value;
    }
    // Damaged, or JSON that is no document of ours: keep it beside the new one.
    if (!SetAsideDamagedFile(path) && ok) {
        *ok = false;
    }
    return Json::Value();
}

bool SetAsideDamagedFile(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file passes and the link itself is what gets
    // renamed; directories and other kinds are left in place.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        DebugOutput("not a file, left alone: " + path);
        return false;
    }
    std::string aside = path + ".damaged-" + MakeTimestampId();
    // Up to 999 further names are tried, each with a fresh timestamp and a suffix "-1", "-2" and
    // so on; if all are taken, the file stays where it is.
    for (int n = 1; PathExists(aside) && n < 1000; ++n) {
        aside = path + ".damaged-" + MakeTimestampId() + "-" + std::to_string(n);
    }
    if (PathExists(aside) || std::rename(path.c_str(), aside.c_str()) != 0) {
        DebugOutput("damaged file could not be kept, left alone: " + path);
        return false;
    }
    DebugOutput("damaged file kept as " + aside);
    return true;
}

// ---- text -------------------------------------------------------------------------------

bool ParseJsonText(std::string_view text, Json::Value& out) {
    out = Json::Value();
    // A leading UTF-8 byte order mark is dropped, so it is neither checked nor parsed.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
        text.remove_prefix(3);
    }
    // Empty text and invalid UTF-8 are refused here, before jsoncpp sees them.
    if (text.empty() || !IsValidUtf8(text)) {
        return false;
    }
    Json::CharReaderBuilder builder;
    // Comments are accepted and kept with the values, so StyledWriter can write them back out.
    // failIfExtra refuses anything after the first complete value, and strictRoot off lets any
    // value be the root.
    builder["collectComments"] = true;
    builder["allowComments"] = true;
    builder["strictRoot"] = false;
    builder["failIfExtra"] = true;
    builder["stackLimit"] = 500;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors)) {
            return false;
        }
    } catch (const std::exception&) {
        return false;  // nesting beyond the limit
    }
    // out is set only on success; every failing path leaves it as the null assigned at the top.
    out = std::move(value);
    return true;
}

std::string StyledJsonText(const Json::Value& value) {
    Json::StyledWriter writer;
    return writer.write(value);  // ends with one line end
}

// Empty text counts as valid; callers that need content must check for that themselves.
bool IsValidUtf8(std::string_view text) {
    char32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

std::string MakeTimestampId() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // The milliseconds come from the same instant as the seconds, so the two parts agree.
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local {};
    localtime_r(&seconds, &local);
    char text[64];
    // Month, day and time fields are zero-padded to two digits and milliseconds to three, all
    // joined by underscores, so the text holds only digits and underscores.
    std::snprintf(text, sizeof text, "%d_%02d_%02d_%02d_%02d_%02d_%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, ms);
    return text;
}

std::wstring Utf8ToWide(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp;
        std::size_t len = DecodeUtf8(text, i, cp);
        // Each invalid byte becomes one U+FFFD, and decoding resumes at the next byte. On Linux
        // wchar_t is 32 bits wide, so every code point fits in one element.
        if (len == 0) {
            cp = 0xFFFD;
            len = 1;
        }
        out += static_cast<wchar_t>(cp);
        i += len;
    }
    return out;
}

std::string WideToUtf8(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    // Each element is taken as a whole code point, so lone surrogate values, such as a UTF-16
    // source would hold, become U+FFFD rather than being paired.
    for (wchar_t c : text) {
        AppendUtf8(out, static_cast<char32_t>(c));
    }
    return out;
}

// The result is UTF-8, the same as WideToUtf8 gives.
std::string WideToAnsi(std::wstring_view text) {
    return WideToUtf8(text);
}

std::string ToHex8(uint32_t value) {
    char text[16];
    // Upper-case hex padded to eight digits: 0xABC gives "00000ABC".
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

std::string FileBaseName(std::string_view path) {
    // Both '/' and '\\' count as separators, and only the last extension is removed:
    // "dir/a.b.json" gives "a.b", and ".hidden" gives an empty name.
    std::size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string_view::npos) {
        name = name.substr(0, dot);
    }
    return std::string(name);
}

// Case folding covers ASCII only, and strings of different byte length are never equal.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

// Empty text counts as blank; the blank characters are the C locale's whitespace, whatever the
// current locale.
bool IsBlank(std::string_view text) {
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\v' && c != '\f') {
            return false;
        }
    }
    return true;
}

// ---- type-safe access ---------------------------------------------------------------------

const Json::Value& JsonMember(const Json::Value& object, const char* key) {
    if (!object.isObject()) {
        return NullValue();
    }
    // find is given the key's length, so keys match only on their exact bytes.
    const Json::Value* member = object.find(key, key + std::char_traits<char>::length(key));
    return member ? *member : NullValue();
}

const Json::Value& JsonElement(const Json::Value& array, int64_t index) {
    // Negative or out-of-range indexes and non-arrays give the shared null; the array is never
    // grown, as its non-const operator[] would grow it.
    if (!array.isArray() || index < 0 || index >= static_cast<int64_t>(array.size())) {
        return NullValue();
    }
    return array[static_cast<Json::ArrayIndex>(index)];
}

int64_t JsonInt(const Json::Value& value, int64_t fallback) {
    switch (value.type()) {
        case Json::intValue:
            return value.asInt64();
        case Json::uintValue:
            // Values above INT64_MAX wrap to negative numbers; for example, 2^64 − 1 becomes −1.
            return static_cast<int64_t>(value.asUInt64());  // keeps the low bits
        case Json::realValue: {
            double d = value.asDouble();
            // Reals truncate toward zero, so 2.9 gives 2 and −2.9 gives −2; NaN, infinities and
            // magnitudes at or beyond about ±9.2e18 give the fallback.
            if (!std::isfinite(d) || d <= -9.2e18 || d >= 9.2e18) {
                return fallback;
            }
            return static_cast<int64_t>(d);
        }
        case Json::booleanValue:
            return value.asBool() ? 1 : 0;
        // Null, strings, arrays and objects give the fallback; a numeric string is not converted.
        default:
            return fallback;
    }
}

bool JsonFlag(const Json::Value& value) {
    if (value.isBool()) {
        return value.asBool();
    }
    // Checked before JsonInt so that a fraction such as 0.5 counts as set, where truncation would
    // give 0; NaN counts as unset.
    if (value.type() == Json::realValue) {
        double d = value.asDouble();
        return d != 0.0 && !std::isnan(d);
    }
    return JsonInt(value) != 0;
}

std::string JsonString(const Json::Value& value) {
    // Numbers and other types give an empty string rather than being converted.
    return value.isString() ? value.asString() : std::string();
}

Json::ArrayIndex JsonSize(const Json::Value& array) {
    return array.isArray() ? array.size() : 0;
}

Json::Value& JsonObjectSlot(Json::Value& value, const char* key) {
    // A value of any other type is discarded and replaced by an empty object; indexing then adds
    // the key as a null member if it is absent.
    if (!value.isObject()) {
        value = Json::Value(Json::objectValue);
    }
    return value[key];
}

Json::Value* JsonArraySlot(Json::Value& value, int64_t index) {
    // Negative indexes and those above kMaxJsonArrayIndex give null, which bounds how far one
    // write can grow the array.
    if (index < 0 || index > kMaxJsonArrayIndex) {
        return nullptr;
    }
    if (!value.isArray()) {
        value = Json::Value(Json::arrayValue);
    }
    // jsoncpp grows a shorter array to index + 1 elements, filling the gap with nulls.
    return &value[static_cast<Json::ArrayIndex>(index)];
}

}  // namespace quorix
