/*
 * Tests SettingsStore, which keeps key=value settings in memory and in a text file. Set checks
 * each key and value before storing it. Save writes the file, creating any missing folders, and
 * Load reads it back, skipping lines it cannot use. Get and GetInt32 answer from memory.
 * DefaultPath builds the file's location from environment variables.
 */
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TempFolder.h"

using namespace quorix;
using quorix::testing::ScopedEnv;
using quorix::testing::TempFolder;

namespace {
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}
}  // namespace

TEST(SettingsStore, SavesAndLoadsAcrossInstancesCreatingTheFolder) {
    TempFolder dir;
    const std::string path = dir.Path() + "a/b/settings.conf";
    SettingsStore store(path);
    // Load on a file that does not exist yet returns false, and the store stays usable for Set and
    // Save.
    EXPECT_FALSE(store.Load());
    EXPECT_TRUE(store.Set("LANGUAGE", "2052"));
    EXPECT_TRUE(store.Set("skin", "dark blue"));
    ASSERT_TRUE(store.Save());

    SettingsStore again(path);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.GetInt32("LANGUAGE"), 2052);
    EXPECT_EQ(again.Get("skin"), "dark blue");
    EXPECT_EQ(again.Get("missing"), std::nullopt);
    // No temporary file is left next to it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() + "a/b"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(SettingsStore, BrokenLinesAreSkipped) {
    TempFolder dir;
    const std::string path = dir.Path() + "settings.conf";
    // Comment lines, blank lines, lines with no '=' and keys holding a space or '!' are dropped.
    // Spaces around the key and value are trimmed, and so is the CR, leaving LANGUAGE as 1033. An
    // empty value is kept. B splits at its first '=', so its value is x=y.
    WriteFile(path, "# comment\n\nno equals sign\nbad key!=1\n  LANGUAGE = 1033 \r\nA=\nB=x=y\n\xff\xfe=\x01\n");
    SettingsStore store(path);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.GetInt32("LANGUAGE"), 1033);
    EXPECT_EQ(store.Get("A"), "");
    EXPECT_EQ(store.Get("B"), "x=y");
    EXPECT_EQ(store.Get("bad key!"), std::nullopt);
}

TEST(SettingsStore, Int32NeedsACleanDecimalInRange) {
    TempFolder dir;
    const std::string path = dir.Path() + "settings.conf";
    // GetInt32 needs the whole value to be decimal digits, with an optional minus sign, that fit
    // in 32 bits. So 12x, 4294967296 (one past the unsigned 32-bit range) and the empty value all
    // read as missing, while -5 reads as -5.
    WriteFile(path, "a=12x\nb=4294967296\nc=-5\nd=\n");
    SettingsStore store(path);
    ASSERT_TRUE(store.Load());
    EXPECT_EQ(store.GetInt32("a"), std::nullopt);
    EXPECT_EQ(store.GetInt32("b"), std::nullopt);
    EXPECT_EQ(store.GetInt32("c"), -5);
    EXPECT_EQ(store.GetInt32("d"), std::nullopt);
}

TEST(SettingsStore, RefusesKeysAndValuesThatWouldBreakTheFile) {
    SettingsStore store("/unused");
    // An empty key, a key holding '=' or a value holding a newline would not read back as the same
    // entry, so Set refuses them. Dots, dashes and underscores are accepted in keys.
    EXPECT_FALSE(store.Set("", "x"));
    EXPECT_FALSE(store.Set("a=b", "x"));
    EXPECT_FALSE(store.Set("a", "line\nbreak"));
    EXPECT_TRUE(store.Set("a.b-c_1", "x"));
}

TEST(SettingsStore, DefaultPathFollowsXdgConfigHome) {
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(SettingsStore::DefaultPath("App"), "/cfg/App/settings.conf");
    }
    // A relative XDG_CONFIG_HOME is ignored, so the path falls back to HOME/.config.
    ScopedEnv config("XDG_CONFIG_HOME", "relative");  // not absolute: ignored
    ScopedEnv home("HOME", "/home/someone");
    EXPECT_EQ(SettingsStore::DefaultPath("App"), "/home/someone/.config/App/settings.conf");
}
