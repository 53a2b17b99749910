#include "editors/light/ColorOptionFile.h"

#include "profiles/JsonFile.h"

#include <cstdio>

namespace quorix {

namespace {

constexpr const char* kRoot = "coloroptioninfo";
constexpr const char* kFixed = "palletDialogcoloroption";
constexpr const char* kFixedSelected = "palletDialogcoloroption_selectitem";
constexpr const char* kCollected = "palletDialogcollectcoloroption";
constexpr const char* kCollectedSelected = "palletDialogcollectcoloroption_selectitem";

int BoundedSelection(const Json::Value& v) {
    const int64_t n = JsonInt(v, -1);
    return n >= 0 && n < kColorOptionCount ? int(n) : -1;
}

// Fills `info` from a parsed document; slots the document lacks keep what `info` holds.
void ReadInto(const Json::Value& doc, ColorOptionInfo& info) {
    const Json::Value& root = JsonMember(doc, kRoot);
    const Json::Value& fixed = JsonMember(root, kFixed);
    for (int i = 0; i < kColorOptionCount && Json::ArrayIndex(i) < JsonSize(fixed); ++i) {
        UiColor c;
        if (ParseColorOptionText(JsonString(JsonMember(JsonElement(fixed, i), "color")), c)) info.fixed[size_t(i)] = c;
    }
    if (!JsonMember(root, kFixedSelected).isNull()) info.fixedSelected = BoundedSelection(JsonMember(root, kFixedSelected));
    const Json::Value& collected = JsonMember(root, kCollected);
    for (int i = 0; i < kColorOptionCount && Json::ArrayIndex(i) < JsonSize(collected); ++i) {
        const Json::Value& slot = JsonElement(collected, i);
        UiColor c;
        const bool parsed = ParseColorOptionText(JsonString(JsonMember(slot, "color")), c);
        info.collected[size_t(i)] = parsed ? c : kEmptySwatchColor;
        info.collectedUsed[size_t(i)] = parsed && JsonString(JsonMember(slot, "UserData")) == "1";
    }
    if (!JsonMember(root, kCollectedSelected).isNull())
        info.collectedSelected = BoundedSelection(JsonMember(root, kCollectedSelected));
}

Json::Value ToDocument(const ColorOptionInfo& info) {
    Json::Value doc(Json::objectValue);
    Json::Value& root = doc[kRoot];
    Json::Value fixed(Json::arrayValue), collected(Json::arrayValue);
    for (int i = 0; i < kColorOptionCount; ++i) {
        Json::Value f(Json::objectValue);
        f["color"] = ColorOptionText(info.fixed[size_t(i)]);
        fixed.append(f);
        Json::Value c(Json::objectValue);
        c["color"] = ColorOptionText(info.collected[size_t(i)]);
        c["UserData"] = info.collectedUsed[size_t(i)] ? "1" : "";
        collected.append(c);
    }
    root[kFixed] = fixed;
    root[kFixedSelected] = info.fixedSelected;
    root[kCollected] = collected;
    root[kCollectedSelected] = info.collectedSelected;
    return doc;
}

bool IsPaletteDocument(const Json::Value& doc) { return JsonMember(doc, kRoot).isObject(); }

}  // namespace

std::string ColorOptionText(UiColor color) { return ToHex8(color); }

bool ParseColorOptionText(const std::string& text, UiColor& out) {
    if (text.empty() || text.size() > 8) return false;
    uint32_t value = 0;
    for (char ch : text) {
        int digit;
        if (ch >= '0' && ch <= '9') digit = ch - '0';
        else if (ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
        else return false;
        value = value << 4 | uint32_t(digit);
    }
    out = value;
    return true;
}

CColorOptionFile::CColorOptionFile(std::string userFolder, std::string defaultFolder)
    : userFolder_(std::move(userFolder)), defaultFolder_(std::move(defaultFolder)) {}

ColorOptionInfo CColorOptionFile::Load() {
    ColorOptionInfo defaults;
    Json::Value defaultDoc = ReadJsonValue(DefaultPath());
    const bool haveDefault = IsPaletteDocument(defaultDoc);
    if (haveDefault) ReadInto(defaultDoc, defaults);
    defaults.collectedSelected = -1;

    Json::Value userDoc;
    const JsonFileState state = ReadJsonFileState(UserPath(), userDoc);
    if (state == JsonFileState::Parsed && IsPaletteDocument(userDoc)) {
        ColorOptionInfo info = defaults;
        info.collected.fill(kEmptySwatchColor);
        info.collectedUsed.fill(false);
        ReadInto(userDoc, info);
        return info;
    }
    // Missing or damaged: keep a damaged file aside, then seed the user's copy.
    if (state != JsonFileState::Missing && !SetAsideDamagedFile(UserPath())) return defaults;
    if (haveDefault) WriteJsonFile(UserPath(), defaultDoc);
    else Save(defaults);
    return defaults;
}

bool CColorOptionFile::Save(const ColorOptionInfo& info) { return WriteJsonFile(UserPath(), ToDocument(info)); }

}  // namespace quorix
