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
    if (!reader.parse(text.str(), root, false) || !root.isObject()) return {};
    const Json::Value& list = root["Language"];
    if (!list.isArray()) return {};
    std::vector<LanguageEntry> entries;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        LanguageEntry e;
        const Json::Value& item = list[i];
        if (item.isObject()) {
            const Json::Value& id = item["Language_ID"];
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
    settings.Load();  // keep the other values
    if (!settings.Set(kLanguageKey, std::to_string(id)) || !settings.Save()) return false;
    DebugOutput("写成功！");
    return true;
}

bool StoreLanguageId(int32_t id) { return StoreLanguageId(SettingsPath(), id); }

}  // namespace quorix
