#pragma once
// The language setting: the chosen language id in the settings file ("LANGUAGE") and the
// list of languages in DefaultData/Language.config.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quorix {

class CPaintManagerUI;

struct LanguageEntry {
    int32_t id = 0;      // "Language_ID", the value stored in the settings
    bool hasId = false;  // false when the element carries no integer id
    std::string name;    // "Language_name", given to the resource manager
    std::string file;    // "Language_file", the language file under skin/
    std::string text;    // "Language_text", the text key shown in the language list
};

// The entries of a Language.config, in order; empty when it is missing or unparsable.
// Elements that are not objects keep their position with empty fields.
std::vector<LanguageEntry> ReadLanguageConfig(const std::string& path);

// Language ids of the shipped languages.
inline constexpr int32_t kChineseLanguageId = 2052;
inline constexpr int32_t kEnglishLanguageId = 1033;

// The language id a first start follows: Chinese for a "zh" locale, English for any other.
// locale is the user's message locale (LC_ALL, else LC_MESSAGES, else LANG).
int32_t LocaleLanguageId(const std::string& locale);
std::string UserMessageLocale();

// Position of the first entry whose id is the stored one. When no language is stored (no
// settings file, or no valid "LANGUAGE" in it) the id of the user's locale is looked up
// instead. 0 when the config is missing or broken, or nothing matches.
int32_t ReadLanguageIndex(const std::string& settingsPath, const std::string& languageConfigPath,
                          const std::string& locale);
int32_t ReadLanguageIndex();

// Stores the id; prints "写成功！" when written. Creates the settings file when missing.
bool StoreLanguageId(const std::string& settingsPath, int32_t id);
bool StoreLanguageId(int32_t id);

// The settings file of this program.
std::string SettingsPath();

// The UI font table every window gets when the language's face changes: ids 0–11 and 50,
// sizes in pixels at 100 %, and the default font (kDefaultUiFontSize).
struct UiFontSpec {
    int id;
    int size;
    bool bold;
    bool underline;
};
const std::array<UiFontSpec, 13>& SharedUiFontTable();
inline constexpr int kDefaultUiFontSize = 14;

// The face of a language: Chinese "Noto Sans CJK SC", every other language "Noto Sans".
inline constexpr const char* kChineseUiFace = "Noto Sans CJK SC";
inline constexpr const char* kLatinUiFace = "Noto Sans";
std::string UiFontFaceFor(const LanguageEntry& entry);

// Rebuilds a window's fonts with face: the shared table, then the window's own fonts (from its
// description file) over it with their ids, sizes and styles kept; the window's own default
// keeps its size too.
void RebuildUiFonts(CPaintManagerUI& pm, const std::string& face);

}  // namespace quorix
