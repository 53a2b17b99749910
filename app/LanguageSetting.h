#pragma once
// The language setting: the chosen language id in the settings file ("LANGUAGE") and the
// list of languages in DefaultData/Language.config.

#include <cstdint>
#include <string>
#include <vector>

namespace quorix {

struct LanguageEntry {
    int32_t id = 0;      // "Language_ID", the value stored in the settings
    bool hasId = false;  // false when the element carries no integer id
    std::string name;    // "Language_name", given to the resource manager
    std::string file;    // "Language_file", the language file under skin/
    std::string text;    // "Language_text", the text key shown in the language list
};

// The id used when the settings exist but hold no language.
inline constexpr int32_t kDefaultLanguageId = 520;

// The entries of a Language.config, in order; empty when it is missing or unparsable.
// Elements that are not objects keep their position with empty fields.
std::vector<LanguageEntry> ReadLanguageConfig(const std::string& path);

// Position of the first entry whose id is the stored one; 0 when the settings file is
// missing, the config is missing or broken, or nothing matches. A settings file without a
// valid "LANGUAGE" looks for id 520.
int32_t ReadLanguageIndex(const std::string& settingsPath, const std::string& languageConfigPath);
int32_t ReadLanguageIndex();

// Stores the id; prints "写成功！" when written. Creates the settings file when missing.
bool StoreLanguageId(const std::string& settingsPath, int32_t id);
bool StoreLanguageId(int32_t id);

// The settings file of this program.
std::string SettingsPath();

}  // namespace quorix
