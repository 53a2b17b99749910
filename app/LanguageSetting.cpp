/*
 * Reads the language list from a JSON config and the chosen id from the settings store, then maps
 * a stored id or the user's locale to a list position and stores new ids. It also rebuilds a paint
 * manager's fonts in a language's face.
 */
#include "app/LanguageSetting.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <json/json.h>
#include <sstream>

#include "app/AppName.h"
#include "app/Folders.h"
#include "platform/DebugSink.h"
#include "platform/SettingsStore.h"
#include "ui/PaintManager.h"

#include <limits>
#include <map>

namespace quorix {

namespace {

constexpr const char* kLanguageKey = "LANGUAGE";

std::string StringMember(const Json::Value& object, const char* name) {
    const Json::Value& v = object[name];
    return v.isString() ? v.asString() : std::string();
}

}  // namespace

std::string SettingsPath() { return SettingsStore::DefaultPath(std::string(kApplicationName)); }

std::vector<LanguageEntry> ReadLanguageConfig(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    Json::Value root;
    Json::Reader reader;
    // The whole file is parsed without comments; anything but an object root with a "Language"
    // array gives an empty list.
    if (!reader.parse(text.str(), root, false) || !root.isObject()) return {};
    const Json::Value& list = root["Language"];
    if (!list.isArray()) return {};
    std::vector<LanguageEntry> entries;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        LanguageEntry e;
        const Json::Value& item = list[i];
        // Items that are not objects still take a slot, so list positions match the indexes
        // ReadLanguageIndex returns.
        if (item.isObject()) {
            const Json::Value& id = item["Language_ID"];
            // A non-integer id leaves hasId false, so the entry never matches a stored id.
            if (id.isInt()) {
                e.id = id.asInt();
                e.hasId = true;
            }
            e.name = StringMember(item, "Language_name");
            e.file = StringMember(item, "Language_file");
            e.text = StringMember(item, "Language_text");
        }
        entries.push_back(std::move(e));
    }
    return entries;
}

int32_t LocaleLanguageId(const std::string& locale) {
    // This is a prefix test: "zh_TW" gives 2052, while "en_US" or "C" gives 1033.
    return locale.rfind("zh", 0) == 0 ? kChineseLanguageId : kEnglishLanguageId;
}

std::string UserMessageLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return {};
}

int32_t ReadLanguageIndex(const std::string& settingsPath, const std::string& languageConfigPath,
                          const std::string& locale) {
    SettingsStore settings(settingsPath);
    std::optional<int32_t> stored;
    if (settings.Load()) stored = settings.GetInt32(kLanguageKey);
    // Nothing stored yet (a first start): the user's own language.
    const int32_t id = stored.value_or(LocaleLanguageId(locale));
    const std::vector<LanguageEntry> entries = ReadLanguageConfig(languageConfigPath);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].hasId && entries[i].id == id) return static_cast<int32_t>(i);
    return 0;
}

int32_t ReadLanguageIndex() {
    return ReadLanguageIndex(SettingsPath(), GetDefaultDataFolder() + "Language.config", UserMessageLocale());
}

bool StoreLanguageId(const std::string& settingsPath, int32_t id) {
    SettingsStore settings(settingsPath);
    // A failed load is ignored, so a missing file ends up holding only this key.
    settings.Load();  // keep the other values
    if (!settings.Set(kLanguageKey, std::to_string(id)) || !settings.Save()) return false;
    DebugOutput("写成功！");
    return true;
}

bool StoreLanguageId(int32_t id) { return StoreLanguageId(SettingsPath(), id); }

const std::array<UiFontSpec, 13>& SharedUiFontTable() {
    static const std::array<UiFontSpec, 13> table = {{
        {0, 15, false, false},
        {1, 14, false, true},
        {2, 18, false, false},
        {3, 30, false, false},
        {4, 16, false, false},
        {5, 20, false, false},
        {6, 22, false, false},
        {7, 14, false, false},
        {8, 12, false, false},
        {9, 11, false, false},
        {10, 10, false, false},
        {11, 28, false, false},
        {50, 18, true, false},
    }};
    return table;
}

std::string UiFontFaceFor(const LanguageEntry& entry) {
    // Either the Chinese id or the name "cn" picks the Chinese face.
    const bool chinese = (entry.hasId && entry.id == kChineseLanguageId) || entry.name == "cn";
    return chinese ? kChineseUiFace : kLatinUiFace;
}

void RebuildUiFonts(CPaintManagerUI& pm, const std::string& face) {
    // The manager hands out its default for an id it does not have: what differs is its own.
    constexpr int kHighestOwnId = 255;
    // An id no window defines yields the manager's fallback, so any id from 0 to 255 that returns
    // a different font is one the window defined itself.
    const TFontInfo* fallback = pm.GetFont(std::numeric_limits<int>::max());
    std::map<int, TFontInfo> own;
    for (int id = 0; id <= kHighestOwnId; ++id)
        if (const TFontInfo* f = pm.GetFont(id); f && f != fallback) own[id] = *f;
    // A fallback with a face counts as the window's own default and keeps its size and style;
    // otherwise the default gets kDefaultUiFontSize.
    const bool ownDefault = fallback && !fallback->face.empty();
    const TFontInfo defaultFont = ownDefault ? *fallback : TFontInfo{};
    pm.RemoveAllFonts();
    for (const UiFontSpec& f : SharedUiFontTable())
        if (!own.count(f.id)) pm.AddFont(f.id, face, f.size, f.bold, f.underline, false, true);
    for (const auto& [id, f] : own) pm.AddFont(id, face, f.size, f.bold, f.underline, f.italic);
    if (ownDefault)
        pm.SetDefaultFont(face, defaultFont.size, defaultFont.bold, defaultFont.underline, defaultFont.italic);
    else
        pm.SetDefaultFont(face, kDefaultUiFontSize, false, false, false, true);
}

}  // namespace quorix
