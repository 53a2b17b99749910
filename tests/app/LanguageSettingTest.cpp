/*
 * Checks how ReadLanguageIndex picks a position in Language.config's "Language" array. A LANGUAGE=
 * id in the settings file is used first, the locale only when that id is absent or not a number,
 * and 0 when nothing matches or the config cannot be read. StoreLanguageId and the shipped config,
 * whose files must exist in the skin folder, are checked too.
 */
#include "app/LanguageSetting.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "app/Folders.h"
#include "platform/DebugSink.h"
#include "tests/platform/TempFolder.h"

using namespace quorix;
using quorix::testing::TempFolder;

namespace {

// Truncates any earlier file; binary mode writes the text byte for byte.
void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Only Language_ID varies, so a returned index is a position in the id list: Config({2052, 1033})
// puts 2052 at 0 and 1033 at 1.
std::string Config(std::initializer_list<int> ids) {
    std::string text = "{\"Language\":[";
    bool first = true;
    for (int id : ids) {
        if (!first) text += ",";
        first = false;
        text += "{\"Language_ID\":" + std::to_string(id) +
                ",\"Language_name\":\"n\",\"Language_file\":\"f.xml\",\"Language_text\":\"t\"}";
    }
    return text + "]}";
}

}  // namespace

TEST(LanguageSetting, IndexLookupCases) {
    struct Case {
        const char* what;
        const char* settings;  // nullptr: no settings file (a first start)
        std::string config;    // empty: no Language.config
        const char* locale;
        int32_t index;
    };
    // Traced: LANGUAGE=1033 with ids {2052, 1033} gives 1 despite a zh_CN locale; ids {1, 7, 7}
    // with LANGUAGE=7 give 1, the first match. In the last case the number, the string id and the
    // empty object never match but still count, so the numeric 1033 at position 3 wins.
    const Case cases[] = {
        {"first start, English locale", nullptr, Config({2052, 1033}), "en_US.UTF-8", 1},
        {"first start, Chinese locale", nullptr, Config({2052, 1033}), "zh_CN.UTF-8", 0},
        {"first start, Taiwanese locale", nullptr, Config({1033, 2052}), "zh_TW.UTF-8", 1},
        {"first start, other locale: English", nullptr, Config({2052, 1033}), "de_DE.UTF-8", 1},
        {"first start, no locale: English", nullptr, Config({2052, 1033}), "", 1},
        {"first start, C locale: English", nullptr, Config({2052, 1033}), "C", 1},
        {"stored id wins over the locale", "LANGUAGE=2052\n", Config({2052, 1033}), "en_US.UTF-8", 0},
        {"stored id matches the second", "LANGUAGE=1033\n", Config({2052, 1033}), "zh_CN", 1},
        {"no value: the locale", "other=1\n", Config({2052, 1033}), "zh_CN", 0},
        {"value that is not a number: the locale", "LANGUAGE=abc\n", Config({2052, 1033}), "en_GB", 1},
        {"locale language missing from the config", nullptr, Config({7, 8}), "zh_CN", 0},
        {"first of two equal ids wins", "LANGUAGE=7\n", Config({1, 7, 7}), "", 1},
        {"no match", "LANGUAGE=9\n", Config({1, 2}), "", 0},
        {"no Language.config", "LANGUAGE=1033\n", "", "", 0},
        {"broken Language.config", "LANGUAGE=1033\n", "{\"Language\":[", "", 0},
        {"Language is not an array", "LANGUAGE=1033\n", "{\"Language\":{\"Language_ID\":1033}}", "", 0},
        {"elements without ids keep their place", "LANGUAGE=1033\n",
         "{\"Language\":[1,{\"Language_ID\":\"1033\"},{},{\"Language_ID\":1033}]}", "", 3},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string settings = dir.Path() + "settings.conf";
        const std::string config = dir.Path() + "Language.config";
        // A null settings text or an empty config text leaves that file absent, as on a first
        // start.
        if (c.settings) WriteFile(settings, c.settings);
        if (!c.config.empty()) WriteFile(config, c.config);
        EXPECT_EQ(ReadLanguageIndex(settings, config, c.locale), c.index) << c.what;
    }
}

TEST(LanguageSetting, ShippedConfigFollowsTheLocaleOnAFirstStart) {
    TempFolder dir;
    // The shipped config, from DefaultData in the build tree.
    const std::string config = GetDefaultDataFolder() + "Language.config";
    const auto entries = ReadLanguageConfig(config);
    const std::string none = dir.Path() + "none.conf";
    EXPECT_EQ(entries.at(size_t(ReadLanguageIndex(none, config, "en_US.UTF-8"))).file, "lan_en.xml");
    EXPECT_EQ(entries.at(size_t(ReadLanguageIndex(none, config, "zh_CN.UTF-8"))).file, "lan_cn.xml");
}

TEST(LanguageSetting, StoredIdIsReadBackAndReported) {
    TempFolder dir;
    // Neither cfg nor the folder below it exists yet, and the store must still succeed.
    const std::string settings = dir.Path() + "cfg/Quorix Q100-RGB-PRO/settings.conf";
    const std::string config = dir.Path() + "Language.config";
    WriteFile(config, Config({2052, 1033}));
    std::vector<std::string> lines;
    DebugSink::Instance().SetCapture([&](std::string_view t) { lines.emplace_back(t); });
    EXPECT_TRUE(StoreLanguageId(settings, 1033));
    DebugSink::Instance().Silence();
    // The store must report exactly one debug line.
    EXPECT_EQ(lines, std::vector<std::string>{"写成功！"});
    // 1033 is position 1 in the config, and the stored id wins over the zh_CN locale.
    EXPECT_EQ(ReadLanguageIndex(settings, config, "zh_CN"), 1);
    // A path under /proc cannot be written, so the store reports failure.
    EXPECT_FALSE(StoreLanguageId("/proc/no/such/settings.conf", 1));
}

TEST(LanguageSetting, ShippedConfigHasEnglishAndChineseWithTheirFiles) {
    const auto entries = ReadLanguageConfig(GetDefaultDataFolder() + "Language.config");
    ASSERT_GE(entries.size(), 2u);
    bool english = false, chinese = false;
    for (const LanguageEntry& e : entries) {
        EXPECT_TRUE(e.hasId);
        struct stat st {};
        // Each listed language file must exist in the program's skin folder.
        EXPECT_EQ(::stat((GetProgramFolder() + "skin/" + e.file).c_str(), &st), 0) << e.file;
        english |= e.file == "lan_en.xml";
        chinese |= e.file == "lan_cn.xml";
    }
    EXPECT_TRUE(english);
    EXPECT_TRUE(chinese);
}
