/*
 * Reads, checks, edits and writes recoil pattern files ("ShootData_<gun>.Shoot"): JSON objects
 * whose "Events" array holds objects with "Action", "Button", "Delay" and "Type". Checking is
 * strict (IsValidRecoilPattern), but reading for display and for the device is lenient, clamping
 * whatever is stored. One bullet is a run of events that RecoilBulletEvents builds: a click pair,
 * a horizontal and a vertical move, then two zero moves. RecoilBulletAt reads only the two moves;
 * SetRecoilBullet rewrites the whole run. File reads and imports go through ParsePattern, so they
 * accept only valid patterns, and ReadRecoilUpload turns every gun's file into four-byte device
 * events.
 */
#include "profiles/RecoilPattern.h"

#include "platform/AtomicFile.h"
#include "platform/DebugSink.h"
#include "profiles/JsonFile.h"

#include <algorithm>

namespace quorix {

namespace {

// Event types used inside a bullet: 1 for the click pair, 4 and 5 for the horizontal and vertical
// moves.
constexpr int kTypeButton = 1;
constexpr int kTypeHorizontal = 4;
constexpr int kTypeVertical = 5;

// Only integer JSON values, not reals or digit text; a uintValue above the int64 range also
// passes, so callers check isInt or isInt64 as well.
bool IsJsonInteger(const Json::Value& v) {
    return v.type() == Json::intValue || v.type() == Json::uintValue;
}

// Leading decimal digits as a number; saturates at `cap` (+1 beyond it would already be
// clamped by the caller). `digits` receives how many were read.
int64_t LeadingDigits(std::string_view text, int64_t cap, std::size_t* digits = nullptr) {
    // Digits after the value passes `cap` are still counted but no longer added, so the value
    // cannot overflow. Example: "12345" with cap 100 reads 1, 12, 123, then stops adding: 123 with
    // digits = 5.
    int64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value <= cap) value = value * 10 + (text[i] - '0');
    }
    if (digits) *digits = i;
    return value;
}

// A stored "Delay": an integer, or text of decimal digits only. False for anything else.
bool StrictDelay(const Json::Value& v, int64_t& out) {
    if (IsJsonInteger(v)) {
        // An unsigned value beyond int64 becomes the limit + 1, so the caller's range check
        // rejects it instead of wrapping.
        out = v.isInt64() ? v.asInt64() : static_cast<int64_t>(kRecoilMaxDelay) + 1;
        return true;
    }
    if (v.isString()) {
        const std::string text = v.asString();
        std::size_t digits = 0;
        out = LeadingDigits(text, kRecoilMaxDelay, &digits);
        // Only plain digits pass: "", "-5" and "12ms" are refused. Long digit strings saturate
        // above the limit and fail the caller's range check.
        return digits > 0 && digits == text.size();
    }
    return false;
}

// A member as a number for showing and for the device bytes: integers and numeric reals,
// text by its leading digits; clamped to 0..limit.
int LenientValue(const Json::Value& v, int limit) {
    if (v.isString()) return ClampRecoilText(v.asString(), limit);
    if (v.isNumeric()) {
        if (v.isInt64()) return ClampRecoilValue(v.asInt64(), limit);
        // Numeric but not int64 means above the int64 range, so the result is the limit.
        if (v.isUInt64()) return limit;
        const double d = v.asDouble();
        // Reals are truncated (3.7 gives 3) and negatives give 0.
        return d >= limit ? limit : (d > 0 ? static_cast<int>(d) : 0);
    }
    return 0;
}

bool IsDown(const Json::Value& element) {
    const Json::Value& action = JsonMember(element, "Action");
    // Anything but exactly "down", including a missing member, counts as up.
    return action.isString() && action.asString() == "down";
}

Json::Value Event(int type, bool down, int button, int delay) {
    Json::Value e(Json::objectValue);
    e["Action"] = down ? "down" : "up";
    e["Button"] = button;
    e["Delay"] = delay;
    e["Type"] = type;
    return e;
}

}  // namespace

std::string RecoilFileName(int gun) { return "ShootData_" + std::to_string(gun) + ".Shoot"; }

std::string RecoilFilePath(const std::string& folder, int gun) {
    std::string path = folder;
    // A '/' is added only to a non-empty folder that lacks one; an empty folder gives a bare,
    // relative file name.
    if (!path.empty() && path.back() != '/') path += '/';
    return path + RecoilFileName(gun);
}

const char* RecoilStatusMessage(RecoilStatus status) {
    switch (status) {
        case RecoilStatus::Ok: return "";
        case RecoilStatus::Missing:
        case RecoilStatus::Unreadable: return "shoot_file_unreadable_text";
        case RecoilStatus::TooLarge: return "shoot_file_too_large_text";
        case RecoilStatus::NotJson: return "shoot_file_not_json_text";
        case RecoilStatus::NotPattern: return "shoot_file_not_pattern_text";
        case RecoilStatus::WriteFailed: return "shoot_file_write_failed_text";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

// ---- values ---------------------------------------------------------------------------------

int ClampRecoilValue(int64_t value, int limit) {
    // The clamp is done in int64 before narrowing, so huge or negative values cannot wrap when
    // cast to int.
    return static_cast<int>(std::clamp<int64_t>(value, 0, limit));
}

int ClampRecoilText(std::string_view text, int limit) {
    // Example: "250" with limit 100 saturates to 250, which the clamp turns into 100.
    return ClampRecoilValue(LeadingDigits(text, limit), limit);
}

// ---- documents ------------------------------------------------------------------------------

bool IsValidRecoilPattern(const Json::Value& document, std::string* why) {
    auto fail = [why](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    if (!document.isObject()) return fail("not an object");
    const Json::Value& events = JsonMember(document, "Events");
    if (!events.isArray()) return fail("no Events list");
    // The event count is checked before any event is walked; an empty "Events" list is valid.
    if (events.size() > static_cast<Json::ArrayIndex>(kRecoilMaxEvents))
        return fail(std::to_string(events.size()) + " events, more than " + std::to_string(kRecoilMaxEvents));
    for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
        const Json::Value& e = events[i];
        const std::string at = "event " + std::to_string(i) + ": ";
        if (!e.isObject()) return fail(at + "not an object");
        const Json::Value& type = JsonMember(e, "Type");
        // Type must fit in 0..127 because RecoilDeviceEventsOf stores the up flag as bit 0x80 of
        // the same byte.
        if (!IsJsonInteger(type) || !type.isInt() || type.asInt() < 0 || type.asInt() > 127)
            return fail(at + "Type");
        const Json::Value& action = JsonMember(e, "Action");
        if (!action.isString() || (action.asString() != "down" && action.asString() != "up"))
            return fail(at + "Action");
        const Json::Value& button = JsonMember(e, "Button");
        if (!IsJsonInteger(button) || !button.isInt() || button.asInt() < 0 || button.asInt() > 255)
            return fail(at + "Button");
        int64_t delay = 0;
        // The delay may be digit text; it must lie in 0..kRecoilMaxDelay because the device gets
        // it as a low and a high byte.
        if (!StrictDelay(JsonMember(e, "Delay"), delay) || delay < 0 || delay > kRecoilMaxDelay)
            return fail(at + "Delay");
    }
    return true;
}

RecoilBullet RecoilBulletAt(const Json::Value& document, int bullet) {
    RecoilBullet b;
    // A bullet outside 0..kRecoilBulletCount-1 gives the default-initialised bullet.
    if (bullet < 0 || bullet >= kRecoilBulletCount) return b;
    const Json::Value& events = JsonMember(document, "Events");
    const Json::Value& horizontal = JsonElement(events, int64_t{bullet} * kRecoilEventsPerBullet + 2);
    const Json::Value& vertical = JsonElement(events, int64_t{bullet} * kRecoilEventsPerBullet + 3);
    b.left = IsDown(horizontal);
    b.x = LenientValue(JsonMember(horizontal, "Button"), kRecoilMaxDistance);
    b.up = IsDown(vertical);
    b.y = LenientValue(JsonMember(vertical, "Button"), kRecoilMaxDistance);
    // The delay is taken from the vertical move only, where RecoilBulletEvents puts it.
    b.delay = LenientValue(JsonMember(vertical, "Delay"), kRecoilMaxDelay);
    return b;
}

Json::Value RecoilBulletEvents(const RecoilBullet& value) {
    // Out-of-range values are clamped, so the events always pass IsValidRecoilPattern's ranges.
    const int x = ClampRecoilValue(value.x, kRecoilMaxDistance);
    const int y = ClampRecoilValue(value.y, kRecoilMaxDistance);
    const int delay = ClampRecoilValue(value.delay, kRecoilMaxDelay);
    Json::Value list(Json::arrayValue);
    list.append(Event(kTypeButton, true, 1, 10));
    list.append(Event(kTypeButton, false, 1, 0));
    // Direction is carried as Action: left or up gives "down". The horizontal move waits 5, and
    // the vertical move carries the bullet's delay.
    list.append(Event(kTypeHorizontal, value.left, x, 5));
    list.append(Event(kTypeVertical, value.up, y, delay));
    list.append(Event(kTypeHorizontal, value.left, 0, 0));
    list.append(Event(kTypeVertical, value.up, 0, 0));
    return list;
}

bool SetRecoilBullet(Json::Value& document, int bullet, const RecoilBullet& value) {
    if (bullet < 0 || bullet >= kRecoilBulletCount) return false;
    // A document that is not an object, or an "Events" that is not an array, is replaced, and its
    // old content is lost.
    if (!document.isObject()) document = Json::Value(Json::objectValue);
    Json::Value& events = document["Events"];
    if (!events.isArray()) events = Json::Value(Json::arrayValue);
    const Json::Value filler = RecoilBulletEvents(RecoilBullet{});
    const auto first = static_cast<Json::ArrayIndex>(bullet * kRecoilEventsPerBullet);
    // Bullets between the end of a shorter list and this one become whole zero bullets.
    while (events.size() < first) events.append(filler[events.size() % kRecoilEventsPerBullet]);
    const Json::Value mine = RecoilBulletEvents(value);
    for (Json::ArrayIndex i = 0; i < static_cast<Json::ArrayIndex>(kRecoilEventsPerBullet); ++i)
        events[first + i] = mine[i];
    return true;
}

// ---- files ----------------------------------------------------------------------------------

namespace {

RecoilStatus ParsePattern(const FileReadStatus read, const std::string& bytes, Json::Value& document) {
    // The document is reset first, so every failure leaves it null.
    document = Json::Value();
    switch (read) {
        case FileReadStatus::Ok: break;
        case FileReadStatus::Missing: return RecoilStatus::Missing;
        case FileReadStatus::TooLarge: return RecoilStatus::TooLarge;
        default: return RecoilStatus::Unreadable;
    }
    // An empty file counts as missing, not as bad JSON.
    if (bytes.empty()) return RecoilStatus::Missing;
    if (!ParseJsonText(bytes, document)) return RecoilStatus::NotJson;
    return IsValidRecoilPattern(document) ? RecoilStatus::Ok : RecoilStatus::NotPattern;
}

}  // namespace

RecoilStatus ReadRecoilFile(const std::string& path, Json::Value& document) {
    std::string bytes;
    const FileReadStatus read = ReadRegularFile(path, bytes, kRecoilMaxFileBytes);
    return ParsePattern(read, bytes, document);
}

bool WriteRecoilFile(const std::string& path, const Json::Value& document) {
    // Digit-text Delays are written as integers in a copy; other Delay values are written
    // unchanged.
    Json::Value copy = document;
    Json::Value& events = copy["Events"];
    if (events.isArray()) {
        for (Json::ArrayIndex i = 0; i < events.size(); ++i) {
            if (!events[i].isObject() || !events[i].isMember("Delay")) continue;
            Json::Value& delay = events[i]["Delay"];
            int64_t value = 0;
            if (delay.isString() && StrictDelay(delay, value)) delay = ClampRecoilValue(value, kRecoilMaxDelay);
        }
    } else if (events.isNull()) {
        // The lookup above adds a null "Events" member when there was none; removing it keeps the
        // written document as it was.
        copy.removeMember("Events");
    }
    return WriteJsonFile(path, copy);
}

RecoilStatus ImportRecoilFile(const std::string& from, const std::string& to) {
    std::string bytes;
    Json::Value document;
    const RecoilStatus status = ParsePattern(ReadRegularFile(from, bytes, kRecoilMaxFileBytes), bytes, document);
    if (status != RecoilStatus::Ok) return status;
    std::string error;
    // The bytes are written as read, not re-serialised, and only after they parse as a valid
    // pattern.
    if (!WriteFileAtomically(to, bytes, &error)) {
        DebugOutput("recoil import not written: " + to + " (" + error + ")");
        return RecoilStatus::WriteFailed;
    }
    return RecoilStatus::Ok;
}

bool CopyRecoilFile(const std::string& from, const std::string& to) {
    std::string error;
    if (CopyFileAtomically(from, to, &error)) return true;
    DebugOutput("recoil file not copied to " + to + " (" + error + ")");
    return false;
}

bool EnsureRecoilFile(const std::string& userFolder, const std::string& factoryFolder, int gun) {
    const std::string user = RecoilFilePath(userFolder, gun);
    Json::Value document;
    const JsonFileState state = ReadJsonFileState(user, document);
    // True only when the factory file was copied. A user file that parses is left alone. A damaged
    // one must be set aside first, and one in any other state is overwritten directly.
    if (state == JsonFileState::Parsed) return false;
    const std::string factory = RecoilFilePath(factoryFolder, gun);
    Json::Value factoryDocument;
    // The factory file is only checked to parse as JSON, not to be a valid pattern.
    if (ReadJsonFileState(factory, factoryDocument) != JsonFileState::Parsed) return false;
    if (state == JsonFileState::Damaged && !SetAsideDamagedFile(user)) return false;
    return CopyRecoilFile(factory, user);
}

// ---- device ---------------------------------------------------------------------------------

RecoilDeviceEvents RecoilDeviceEventsOf(const Json::Value& document) {
    // Each event becomes four bytes: delay low, delay high, type with 0x80 when not "down", and
    // button. A Delay of 300 within the limit gives 0x2C, 0x01, and an up event of type 5 gives
    // 0x85.
    const Json::Value& events = JsonMember(document, "Events");
    RecoilDeviceEvents out;
    out.reserve(JsonSize(events));
    for (Json::ArrayIndex i = 0; i < JsonSize(events); ++i) {
        const Json::Value& e = events[i];
        const auto delay = static_cast<uint16_t>(LenientValue(JsonMember(e, "Delay"), kRecoilMaxDelay));
        const auto type = static_cast<uint8_t>(LenientValue(JsonMember(e, "Type"), 127));
        const auto button = static_cast<uint8_t>(LenientValue(JsonMember(e, "Button"), 255));
        out.push_back({static_cast<uint8_t>(delay & 0xFF), static_cast<uint8_t>(delay >> 8),
                       static_cast<uint8_t>(type | (IsDown(e) ? 0 : 0x80)), button});
    }
    return out;
}

RecoilUpload ReadRecoilUpload(const std::string& folder) {
    RecoilUpload upload;
    for (int gun = 0; gun < kRecoilGunCount; ++gun) {
        Json::Value document;
        const RecoilStatus status = ReadRecoilFile(RecoilFilePath(folder, gun), document);
        // All guns or none: the first gun whose file fails gives the status and badGun, and the
        // guns already read are dropped.
        if (status != RecoilStatus::Ok) {
            upload.status = status;
            upload.badGun = gun;
            upload.guns.clear();
            return upload;
        }
        upload.guns.push_back(RecoilDeviceEventsOf(document));
    }
    return upload;
}

}  // namespace quorix
