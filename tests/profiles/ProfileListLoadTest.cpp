// Reading the profile list: first start, recovery of a damaged list, unusable ids and selections.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ProfileListTestSupport.h"
#include "TestFolder.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileList.h"

namespace quorix {
namespace {

using test::CountFilesStartingWith;
using test::Exists;
using test::ReadText;
using test::TestFolder;
using test::WriteText;

std::string DefaultProfile(const char* name) {
    return test::DefaultProfile(name);
}

std::string Folder(const TestFolder& root, const std::string& model) {
    return test::ModelFolder(root, model);
}

Json::Value ListDocument(std::initializer_list<std::pair<const char*, const char*>> entries, int select) {
    return test::ProfileListDocument(entries, select);
}

// Creates <uuid>.Json in folder from the mouse default, overriding only profilename and
// profileUUID; an ASSERT failure inside this void helper returns from the helper only, not from
// the calling test.
void WriteProfile(const std::string& folder, const std::string& uuid, const std::string& name) {
    Json::Value profile = ReadJsonValue(DefaultProfile("DefaultMouse.Json"));
    profile["profilename"] = name;
    profile["profileUUID"] = uuid;
    ASSERT_TRUE(WriteJsonFile(folder + uuid + ".Json", profile));
}

TEST(ProfileListLoad, FirstStartGivesEachModelItsOwnProfile1FromItsOwnDefault) {
    TestFolder root;
    // kind is the number handed to CProfileList; member is a key under Device[0] that tells which
    // default the seeded profile was copied from.
    struct Model {
        const char* folder;
        const char* defaultFile;
        int kind;
        const char* member;  // a member only this kind's default has
    };
    const Model models[] = {{"keyboard", "DefaultKeyboard.Json", 1, "AudioLightInfo"},
                            {"mouse", "DefaultMouse.Json", 2, "DPIStages"}};
    for (const Model& model : models) {
        SCOPED_TRACE(model.folder);
        const std::string folder = Folder(root, model.folder);
        // With no list in the folder, Load is expected to seed one entry, profile1, select it, and
        // write both the list file and the profile file.
        CProfileList list(folder, DefaultProfile(model.defaultFile), model.kind);
        ASSERT_TRUE(list.Load());
        ASSERT_EQ(list.Entries().size(), 1u);
        EXPECT_EQ(list.Entries()[0].name, "profile1");
        EXPECT_EQ(list.CurrentIndex(), 0);
        const std::string uuid = list.CurrentProfileUUID();
        EXPECT_EQ(uuid, list.Entries()[0].uuid);
        EXPECT_TRUE(IsSafeProfileUuid(uuid));
        EXPECT_EQ(list.ProfilePath(uuid), folder + uuid + ".Json");

        // The stored document uses profilelist and profileselect, and each entry also carries
        // profileislink and profilelinkmame (the key as stored), set to 0 and empty for a new
        // profile.
        Json::Value stored = ReadJsonValue(folder + "ProfileList.ini");
        ASSERT_EQ(stored["profilelist"].size(), 1u);
        EXPECT_EQ(stored["profilelist"][0]["profilename"].asString(), "profile1");
        EXPECT_EQ(stored["profilelist"][0]["profileUUID"].asString(), uuid);
        EXPECT_EQ(stored["profilelist"][0]["profileislink"].asInt(), 0);
        EXPECT_EQ(stored["profilelist"][0]["profilelinkmame"].asString(), "");
        EXPECT_EQ(stored["profileselect"].asInt(), 0);

        // The seeded profile must equal its default exactly apart from profilename and
        // profileUUID, so Load adds or drops no other member.
        Json::Value profile = ReadJsonValue(list.ProfilePath(uuid));
        Json::Value expected = ReadJsonValue(DefaultProfile(model.defaultFile));
        expected["profilename"] = "profile1";
        expected["profileUUID"] = uuid;
        EXPECT_EQ(profile, expected);
        EXPECT_TRUE(profile["Device"][0].isMember(model.member));
    }
    // Each model's files stay in its own folder.
    EXPECT_EQ(CountFilesStartingWith(root / "keyboard", ""), 2);
    // Two files in each model folder, the list and its one profile, show that neither model wrote
    // into the other's folder.
    EXPECT_EQ(CountFilesStartingWith(root / "mouse", ""), 2);
}

// Loading an existing list must not rewrite it: the text is compared byte for byte, no profile is
// added, and the same current id comes back.
TEST(ProfileListLoad, SecondLoadReadsTheSameListWithoutWriting) {
    TestFolder root;
    const std::string folder = Folder(root, "m");
    CProfileList first(folder, DefaultProfile("DefaultMouse.Json"), 2);
    ASSERT_TRUE(first.Load());
    const std::string before = ReadText(folder + "ProfileList.ini");
    CProfileList second(folder, DefaultProfile("DefaultMouse.Json"), 2);
    ASSERT_TRUE(second.Load());
    EXPECT_EQ(second.CurrentProfileUUID(), first.CurrentProfileUUID());
    EXPECT_EQ(ReadText(folder + "ProfileList.ini"), before);
    EXPECT_EQ(CountFilesStartingWith(folder, ""), 2);
}

// With a default path that does not exist, Load still succeeds; the profile holds just the two
// name members, listed in sorted key order because getMemberNames returns them that way.
TEST(ProfileListLoad, MissingDefaultLeavesAProfileWithOnlyTheNames) {
    TestFolder root;
    const std::string folder = Folder(root, "m");
    CProfileList list(folder, folder + "no-such-default.Json", 2);
    ASSERT_TRUE(list.Load());
    Json::Value profile = ReadJsonValue(list.ProfilePath(list.CurrentProfileUUID()));
    EXPECT_EQ(profile.getMemberNames(), (std::vector<std::string>{"profileUUID", "profilename"}));
}

// Each damaged text runs in a fresh TestFolder, so the count of set-aside files and profile files
// is per case.
TEST(ProfileListLoad, DamagedListIsSetAsideAndRebuiltFromTheProfileFiles) {
    const char* damaged[] = {
        "{\"profilelist\": [",                               // truncated
        "\xff\xfe{\"profilelist\": []}",                     // not UTF-8
        "{\"profilelist\": [{\"profilename\": \"a\xe9\"}]}",  // not UTF-8 inside a name
        "[1, 2, 3]",                                         // JSON, but no list document
        "{\"profilelist\": 7}",                              // a list that is no list
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        TestFolder root;
        const std::string folder = Folder(root, "m");
        // Files are created out of id order; the rebuilt list is expected in id order: 2023 play,
        // 2024 work, 2025 WORK.
        WriteProfile(folder, "2024_01_02_03_04_05_006", "work");
        WriteProfile(folder, "2023_01_02_03_04_05_006", "play");
        WriteProfile(folder, "2025_01_01_00_00_00_000", "WORK");  // a name clash to resolve
        WriteText(folder + "2025_02_01_00_00_00_000.Json", "not json");  // unreadable: not listed
        WriteText(folder + "ProfileList.ini", text);

        CProfileList list(folder, DefaultProfile("DefaultMouse.Json"), 2);
        ASSERT_TRUE(list.Load());
        // Three entries: the unparsable file is skipped, and the 2025 entry becomes WORK(1)
        // because it clashes with work when case is ignored.
        ASSERT_EQ(list.Entries().size(), 3u);
        EXPECT_EQ(list.Entries()[0].name, "play");
        EXPECT_EQ(list.Entries()[1].name, "work");
        EXPECT_EQ(list.Entries()[2].name, "WORK(1)");
        // The selection lands on index 0, the entry with the lowest id.
        EXPECT_EQ(list.CurrentProfileUUID(), "2023_01_02_03_04_05_006");

        // The damaged text is kept as exactly one ProfileList.ini.damaged-* file, and a new list
        // is written in its place.
        EXPECT_EQ(CountFilesStartingWith(folder, "ProfileList.ini.damaged-"), 1);
        Json::Value stored = ReadJsonValue(folder + "ProfileList.ini");
        ASSERT_EQ(stored["profilelist"].size(), 3u);
        // The renamed entry keeps the id of its own file rather than getting a new one.
        EXPECT_EQ(stored["profilelist"][2]["profileUUID"].asString(), "2025_01_01_00_00_00_000");
        // No profile file was touched or added.
        EXPECT_EQ(CountFilesStartingWith(folder, "20"), 4);
    }
}

// Damage plus no profile files to rebuild from falls back to the first-start path: profile1 is
// seeded from the default, and the damaged list is still set aside.
TEST(ProfileListLoad, DamagedListWithNoProfilesLeftSeedsProfile1) {
    TestFolder root;
    const std::string folder = Folder(root, "m");
    WriteText(folder + "ProfileList.ini", "garbage");
    CProfileList list(folder, DefaultProfile("DefaultMouse.Json"), 2);
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.Entries().size(), 1u);
    EXPECT_EQ(list.Entries()[0].name, "profile1");
    EXPECT_TRUE(Exists(list.ProfilePath(list.CurrentProfileUUID())));
    EXPECT_EQ(CountFilesStartingWith(folder, "ProfileList.ini.damaged-"), 1);
}

// Entries whose ids fail IsSafeProfileUuid are dropped, and so is the second entry reusing b's id,
// leaving a and b.
TEST(ProfileListLoad, UnusableIdsAreDroppedAndTheSelectionClamped) {
    struct Case {
        int select;
        int expectedIndex;
    };
    // The expected index is the stored select clamped to the two kept entries: 7 becomes 1, -3
    // becomes 0, and 0 and 1 pass through.
    const Case cases[] = {{0, 0}, {1, 1}, {7, 1}, {-3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.select);
        TestFolder root;
        const std::string folder = Folder(root, "m");
        ASSERT_TRUE(WriteJsonFile(folder + "ProfileList.ini",
                                  ListDocument({{"up", "../outside"},
                                                {"a", "2024_01_01_00_00_00_001"},
                                                {"empty", ""},
                                                {"abs", "/etc/passwd"},
                                                {"win", "..\\x"},
                                                {"b", "2024_01_01_00_00_00_002"},
                                                {"again", "2024_01_01_00_00_00_002"}},
                                               c.select)));
        // Dropping entries and clamping happen only in memory; the list text is compared
        // afterwards to show it was not rewritten.
        const std::string before = ReadText(folder + "ProfileList.ini");
        CProfileList list(folder, DefaultProfile("DefaultMouse.Json"), 2);
        ASSERT_TRUE(list.Load());
        ASSERT_EQ(list.Entries().size(), 2u);
        EXPECT_EQ(list.Entries()[0].name, "a");
        EXPECT_EQ(list.Entries()[1].name, "b");
        EXPECT_EQ(list.CurrentIndex(), c.expectedIndex);
        // Reading alone changes nothing on disk and creates nothing outside the folder.
        EXPECT_EQ(ReadText(folder + "ProfileList.ini"), before);
        // root/outside.Json is where the ../outside id would point from the model folder if it
        // were used as a path.
        EXPECT_FALSE(Exists(root / "outside.Json"));
    }
}

// When filtering leaves no entry, the list is rebuilt from the profile files in the folder, so the
// existing kept profile appears instead of a new profile1.
TEST(ProfileListLoad, ListWithOnlyUnusableEntriesIsRebuilt) {
    TestFolder root;
    const std::string folder = Folder(root, "m");
    WriteProfile(folder, "2024_01_01_00_00_00_001", "kept");
    ASSERT_TRUE(WriteJsonFile(folder + "ProfileList.ini", ListDocument({{"up", "../x"}}, 0)));
    CProfileList list(folder, DefaultProfile("DefaultMouse.Json"), 2);
    ASSERT_TRUE(list.Load());
    ASSERT_EQ(list.Entries().size(), 1u);
    EXPECT_EQ(list.Entries()[0].name, "kept");
}

// Accepted ids need not look like generated ones; rejected are empty ids, any separator, a colon,
// and any id containing .. anywhere.
TEST(ProfileListLoad, IdCheck) {
    for (const char* good : {"2024_01_01_00_00_00_001", "a.b", "x"}) {
        EXPECT_TRUE(IsSafeProfileUuid(good)) << good;
    }
    for (const char* bad : {"", "..", "a/b", "a\\b", "c:x", "../a", "a..b"}) {
        EXPECT_FALSE(IsSafeProfileUuid(bad)) << bad;
    }
}

// A directory named ProfileList.ini can be neither read nor renamed aside, so Load reports false
// and must leave it in place, empty, with no damaged-* copy beside it.
TEST(ProfileListLoad, ListThatCannotBeSetAsideIsNeverWritten) {
    TestFolder root;
    const std::string folder = Folder(root, "m");
    WriteProfile(folder, "2024_01_01_00_00_00_001", "kept");
    // Something that is not a file where the list belongs: it can be neither read nor moved.
    std::filesystem::create_directory(folder + "ProfileList.ini");
    CProfileList list(folder, DefaultProfile("DefaultMouse.Json"), 2);
    EXPECT_FALSE(list.Load());
    EXPECT_TRUE(std::filesystem::is_directory(folder + "ProfileList.ini"));
    EXPECT_TRUE(std::filesystem::is_empty(folder + "ProfileList.ini"));
    // The single match is the directory itself.
    EXPECT_EQ(CountFilesStartingWith(folder, "ProfileList.ini"), 1);
    // The profiles are still offered for this session.
    ASSERT_EQ(list.Entries().size(), 1u);
    // Load still offers the profiles found in the folder for this session, even though no list
    // could be stored.
    EXPECT_EQ(list.CurrentProfileUUID(), "2024_01_01_00_00_00_001");
}

}  // namespace
}  // namespace quorix
