// Profile list operations: naming, add, copy, rename, delete, reset, import, export, select,
// and what a failed write leaves behind.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ProfileListTestSupport.h"
#include "TestFolder.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileList.h"

namespace quorix {
namespace {

using test::CountFilesStartingWith;
using test::DefaultProfile;
using test::Exists;
using test::ModelFolder;
using test::NoFileWrites;
using test::ReadText;
using test::TestFolder;
using test::WriteText;

// Builds in-memory entries for the naming functions; each id is id_ followed by the name, and
// nothing is written to disk.
std::vector<ProfileListEntry> Named(std::initializer_list<const char*> names) {
    std::vector<ProfileListEntry> entries;
    for (const char* n : names) {
        ProfileListEntry e;
        e.name = n;
        e.uuid = std::string("id_") + n;
        entries.push_back(e);
    }
    return entries;
}

// Entry names in list order, for comparing a whole list at once.
std::vector<std::string> Names(const CProfileList& list) {
    std::vector<std::string> names;
    for (const auto& e : list.Entries()) names.push_back(e.name);
    return names;
}

// What the folder holds: the list's text and every file's bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    // Keyed by file name, so comparing two snapshots catches added, removed and changed files
    // alike; only the top level of the folder is read.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = ReadText(entry.path().string());
    }
    return files;
}

// Fixture holding one list in a per-test folder; Make must run before StoredList or Profile, which
// use folder_ and list_.
class ProfileListOps : public ::testing::Test {
protected:
    // A list of the given kind with `count` profiles (profile1, profile2 ...), first selected.
    CProfileList& Make(int kind, const char* defaultFile, int count) {
        // Load seeds profile1, then Add runs count-1 times; EXPECT is used because ASSERT cannot
        // appear in a function returning a reference.
        folder_ = ModelFolder(root_, "model");
        list_ = std::make_unique<CProfileList>(folder_, DefaultProfile(defaultFile), kind);
        EXPECT_TRUE(list_->Load());
        for (int i = 1; i < count; ++i) {
            EXPECT_EQ(list_->Add(), ProfileListStatus::Ok);
        }
        return *list_;
    }
    Json::Value StoredList() const { return ReadJsonValue(folder_ + "ProfileList.ini"); }
    // Reads the profile file of the entry at index through ProfilePath; the index is not
    // range-checked here.
    Json::Value Profile(int index) const { return ReadJsonValue(list_->ProfilePath(list_->Entries()[index].uuid)); }

    TestFolder root_;
    std::string folder_;
    // Heap-held so Make can build the list after the fixture exists, with kind and default chosen
    // per test.
    std::unique_ptr<CProfileList> list_;
};

TEST(ProfileListNaming, Table) {
    EXPECT_EQ(NewProfileName(Named({})), "profile1");
    // NewProfileName takes the lowest free profileN, comparing names without case: PROFILE2 blocks
    // 2 so profile3 follows, while with only profile2 taken profile1 is still free.
    EXPECT_EQ(NewProfileName(Named({"profile1", "PROFILE2"})), "profile3");
    EXPECT_EQ(NewProfileName(Named({"profile2"})), "profile1");
    EXPECT_EQ(CopyProfileName(Named({"a"}), "a"), "a copy");
    // CopyProfileName appends " copy" until the result is unused ignoring case, so both "a copy"
    // and "A COPY" push the name to "a copy copy".
    EXPECT_EQ(CopyProfileName(Named({"a", "a copy"}), "a"), "a copy copy");
    EXPECT_EQ(CopyProfileName(Named({"a", "A COPY"}), "a"), "a copy copy");
    EXPECT_EQ(ImportProfileName(Named({}), "x"), "x");
    EXPECT_EQ(ImportProfileName(Named({"x"}), "x"), "x(1)");
    // ImportProfileName keeps adding (n) with a rising n: X clashes with x and becomes X(1), which
    // clashes with x(1) and becomes X(1)(2).
    EXPECT_EQ(ImportProfileName(Named({"x", "x(1)"}), "X"), "X(1)(2)");
    // Valid multibyte text passes unchanged; an invalid byte is replaced by the three-byte
    // sequence shown rather than dropped.
    EXPECT_EQ(ValidUtf8Name("caf\xc3\xa9"), "caf\xc3\xa9");
    EXPECT_EQ(ValidUtf8Name("a\xff" "b"), "a\xef\xbf\xbd" "b");
}

// Add appends at the end, named through NewProfileName, and leaves the selection alone; after
// renaming profile1 to PROFILE2, the first Add yields profile1 and the second profile3.
TEST_F(ProfileListOps, AddAppendsFromTheDefaultAndKeepsTheSelection) {
    CProfileList& list = Make(2, "DefaultMouse.Json", 1);
    ASSERT_EQ(list.Rename(0, "PROFILE2"), ProfileListStatus::Ok);
    int index = -1;
    // index receives the position of the new entry, 1 here.
    ASSERT_EQ(list.Add(&index), ProfileListStatus::Ok);
    EXPECT_EQ(index, 1);
    ASSERT_EQ(list.Add(&index), ProfileListStatus::Ok);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"PROFILE2", "profile1", "profile3"}));
    EXPECT_EQ(list.CurrentIndex(), 0);
    EXPECT_EQ(StoredList()["profileselect"].asInt(), 0);
    Json::Value expected = ReadJsonValue(DefaultProfile("DefaultMouse.Json"));
    expected["profilename"] = "profile3";
    expected["profileUUID"] = list.Entries()[2].uuid;
    // The new profile is the default with only its name and id filled in.
    EXPECT_EQ(Profile(2), expected);
    // Ids made in one millisecond still differ.
    EXPECT_NE(list.Entries()[1].uuid, list.Entries()[2].uuid);
}

// Make seeds one profile and adds 49 to reach 50; the next Add is refused with TooMany and changes
// no file, while Copy is not held to that limit.
TEST_F(ProfileListOps, AddStopsAtFiftyButCopyAndImportGoBeyond) {
    CProfileList& list = Make(3, "DefaultMousePad.Json", 50);
    ASSERT_EQ(list.Entries().size(), 50u);
    const auto before = Snapshot(folder_);
    EXPECT_EQ(list.Add(), ProfileListStatus::TooMany);
    EXPECT_EQ(Snapshot(folder_), before);
    EXPECT_STREQ(ProfileListStatusMessage(ProfileListStatus::TooMany), "message_text_32");
    EXPECT_EQ(list.Copy(0), ProfileListStatus::Ok);
    EXPECT_EQ(list.Entries().size(), 51u);
}

// Copy duplicates the source profile's file rather than the default, so the edited StageActive
// must reach the copy.
TEST_F(ProfileListOps, CopyTakesTheProfileAndNamesItCopy) {
    CProfileList& list = Make(2, "DefaultMouse.Json", 1);
    ASSERT_EQ(list.Rename(0, "a"), ProfileListStatus::Ok);
    Json::Value changed = Profile(0);
    changed["Device"][0]["DPIStages"]["StageActive"] = 3;
    ASSERT_TRUE(WriteJsonFile(list.ProfilePath(list.Entries()[0].uuid), changed));

    int index = -1;
    // Both copies are made from index 0, so the second is named from "a" again and lands at index
    // 2.
    ASSERT_EQ(list.Copy(0, &index), ProfileListStatus::Ok);
    ASSERT_EQ(list.Copy(0, &index), ProfileListStatus::Ok);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "a copy", "a copy copy"}));
    EXPECT_EQ(index, 2);
    Json::Value copy = Profile(2);
    EXPECT_EQ(copy["Device"], changed["Device"]);
    EXPECT_EQ(copy["profilename"].asString(), "a copy copy");
    EXPECT_EQ(copy["profileUUID"].asString(), list.Entries()[2].uuid);
    // Copying leaves the current selection on index 0.
    EXPECT_EQ(list.CurrentIndex(), 0);
}

// The cases run in order on one list, so each expected name depends on the cases before it.
TEST_F(ProfileListOps, RenameResults) {
    CProfileList& list = Make(2, "DefaultMouse.Json", 2);  // profile1, profile2
    struct Case {
        int index;
        const char* name;
        ProfileListStatus expected;
        const char* shown;  // the entry's name afterwards
    };
    const Case cases[] = {
        {0, "PROFILE1", ProfileListStatus::Ok, "PROFILE1"},         // itself in other capitals
        {0, "Profile2", ProfileListStatus::NameTaken, "PROFILE1"},  // another's name
        {0, "  \t", ProfileListStatus::BlankName, "PROFILE1"},
        {0, "", ProfileListStatus::BlankName, "PROFILE1"},
        {1, "work \xe2\x9c\x93", ProfileListStatus::Ok, "work \xe2\x9c\x93"},
        {1, "bad\xff", ProfileListStatus::Ok, "bad\xef\xbf\xbd"},
        {5, "x", ProfileListStatus::NoSuchProfile, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = Snapshot(folder_);
        EXPECT_EQ(list.Rename(c.index, c.name), c.expected);
        // A refused rename must leave every file in the folder byte-identical.
        if (c.expected != ProfileListStatus::Ok) {
            EXPECT_EQ(Snapshot(folder_), before);
        }
        // A successful rename shows in three places: the entry in memory, the stored list and the
        // profile file; shown is null for index 5, which has no entry.
        if (c.shown) {
            EXPECT_EQ(list.Entries()[c.index].name, c.shown);
            EXPECT_EQ(StoredList()["profilelist"][c.index]["profilename"].asString(), c.shown);
            EXPECT_EQ(Profile(c.index)["profilename"].asString(), c.shown);
        }
    }
    EXPECT_STREQ(ProfileListStatusMessage(ProfileListStatus::NameTaken), "message_text_5");
    EXPECT_STREQ(ProfileListStatusMessage(ProfileListStatus::BlankName), "message_text_25");
}

// The expected selection is the deleted index minus one, or 0: deleting 2 of 3 gives 1, deleting 1
// or 0 gives 0; the only profile cannot be deleted.
TEST_F(ProfileListOps, DeleteFirstLastAndOnly) {
    struct Case {
        int count;
        int index;
        ProfileListStatus expected;
        int selection;
    };
    const Case cases[] = {
        {3, 0, ProfileListStatus::Ok, 0},
        {3, 2, ProfileListStatus::Ok, 1},
        {3, 1, ProfileListStatus::Ok, 0},
        {1, 0, ProfileListStatus::LastProfile, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " profiles, delete " << c.index);
        TestFolder root;
        const std::string folder = ModelFolder(root, "m");
        CProfileList list(folder, DefaultProfile("DefaultMouse.Json"), 2);
        ASSERT_TRUE(list.Load());
        // Each case builds its own folder and list, so the cases do not share files.
        for (int i = 1; i < c.count; ++i) ASSERT_EQ(list.Add(), ProfileListStatus::Ok);
        // Entries are copied before Delete so the removed id and file path stay available for the
        // checks.
        const std::vector<ProfileListEntry> before = list.Entries();
        const std::string file = list.ProfilePath(before[c.index].uuid);

        int selection = -1;
        EXPECT_EQ(list.Delete(c.index, &selection), c.expected);
        if (c.expected != ProfileListStatus::Ok) {
            EXPECT_TRUE(Exists(file));
            EXPECT_EQ(list.Entries().size(), before.size());
            continue;
        }
        EXPECT_EQ(selection, c.selection);
        EXPECT_FALSE(Exists(file));
        EXPECT_EQ(list.Entries().size(), before.size() - 1);
        // IndexOf reports -1 for the id that is no longer listed.
        EXPECT_EQ(list.IndexOf(before[c.index].uuid), -1);
        Json::Value stored = ReadJsonValue(folder + "ProfileList.ini");
        EXPECT_EQ(stored["profileselect"].asInt(), c.selection);
        EXPECT_EQ(stored["profilelist"].size(), before.size() - 1);
        EXPECT_EQ(list.CurrentIndex(), c.selection);
    }
}

// Reset replaces the profile's contents with the default but keeps its name and id, so the edited
// StageActive is gone.
TEST_F(ProfileListOps, ResetTakesTheDefaultAndKeepsNames) {
    CProfileList& list = Make(2, "DefaultMouse.Json", 2);
    ASSERT_EQ(list.Rename(1, "mine"), ProfileListStatus::Ok);
    Json::Value changed = Profile(1);
    changed["Device"][0]["DPIStages"]["StageActive"] = 4;
    ASSERT_TRUE(WriteJsonFile(list.ProfilePath(list.Entries()[1].uuid), changed));

    ASSERT_EQ(list.Reset(1), ProfileListStatus::Ok);
    Json::Value expected = ReadJsonValue(DefaultProfile("DefaultMouse.Json"));
    expected["profilename"] = "mine";
    expected["profileUUID"] = list.Entries()[1].uuid;
    EXPECT_EQ(Profile(1), expected);
}

// Reset of kind 7 keeps both custom equaliser members from the profile, while SystemSetStages
// returns to the default's value.
TEST_F(ProfileListOps, ResetOfAHeadsetKeepsItsCustomEqualisers) {
    CProfileList& list = Make(7, "DefaultHeadset.Json", 1);
    Json::Value changed = Profile(0);
    Json::Value name;
    name["Name"] = "bass";
    // The name array is replaced outright; the assignment through operator[] below creates the
    // nested members even if the default lacks them.
    changed["Device"][0]["CustomEQNameInfo"] = Json::Value(Json::arrayValue);
    changed["Device"][0]["CustomEQNameInfo"].append(name);
    changed["Device"][0]["CustomEQHzValueInfo"][0][0]["value"] = 9;
    changed["Device"][0]["SystemSetStages"]["EqType"] = 13;
    ASSERT_TRUE(WriteJsonFile(list.ProfilePath(list.Entries()[0].uuid), changed));

    ASSERT_EQ(list.Reset(0), ProfileListStatus::Ok);
    Json::Value reset = Profile(0);
    EXPECT_EQ(reset["Device"][0]["CustomEQNameInfo"], changed["Device"][0]["CustomEQNameInfo"]);
    EXPECT_EQ(reset["Device"][0]["CustomEQHzValueInfo"], changed["Device"][0]["CustomEQHzValueInfo"]);
    Json::Value defaults = ReadJsonValue(DefaultProfile("DefaultHeadset.Json"));
    EXPECT_EQ(reset["Device"][0]["SystemSetStages"], defaults["Device"][0]["SystemSetStages"]);
}

// Import names the entry after the file's base name (x from x.json), not its profilename, and
// gives it a new id that passes IsSafeProfileUuid instead of the file's own ../../evil.
TEST_F(ProfileListOps, ImportNamesByFileAndChecksTheKind) {
    CProfileList& list = Make(2, "DefaultMouse.Json", 1);
    const std::string outside = root_ / "x.json";
    Json::Value mouse = ReadJsonValue(DefaultProfile("DefaultMouse.Json"));
    mouse["profilename"] = "whatever";
    mouse["profileUUID"] = "../../evil";
    ASSERT_TRUE(WriteJsonFile(outside, mouse));

    for (int i = 0; i < 3; ++i) ASSERT_EQ(list.Import(outside), ProfileListStatus::Ok);
    // Three imports of x.json trace ImportProfileName: x, then x(1), then x(1)(2).
    EXPECT_EQ(Names(list), (std::vector<std::string>{"profile1", "x", "x(1)", "x(1)(2)"}));
    for (int i = 1; i < 4; ++i) {
        Json::Value imported = Profile(i);
        EXPECT_EQ(imported["Device"], mouse["Device"]);
        EXPECT_EQ(imported["profileUUID"].asString(), list.Entries()[i].uuid);
        EXPECT_TRUE(IsSafeProfileUuid(list.Entries()[i].uuid));
    }
    EXPECT_FALSE(Exists(root_ / "evil.Json"));

    // Refused, with nothing written.
    Json::Value keyboard = ReadJsonValue(DefaultProfile("DefaultKeyboard.Json"));
    // Every KeyList key with Assignment 0x100100 is switched to 0x100200; a mouse profile without
    // any such key is refused with NoLeftButton.
    Json::Value noLeft = mouse;
    for (auto& key : noLeft["Device"][0]["KeyList"]) {
        if (key["Assignment"].asInt() == 0x100100) key["Assignment"] = 0x100200;
    }
    // Without profileUUID the document is not taken as a profile at all.
    Json::Value noNames = mouse;
    noNames.removeMember("profileUUID");
    struct Case {
        const char* file;
        Json::Value document;
        const char* text;  // raw text instead of the document
        ProfileListStatus expected;
    };
    const Case cases[] = {
        {"kb.json", keyboard, nullptr, ProfileListStatus::WrongKind},
        {"noleft.json", noLeft, nullptr, ProfileListStatus::NoLeftButton},
        {"nonames.json", noNames, nullptr, ProfileListStatus::NotAProfile},
        {"broken.json", Json::Value(), "{\"profilename\": ", ProfileListStatus::NotAProfile},
        {"missing.json", Json::Value(), nullptr, ProfileListStatus::NotAProfile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = root_ / c.file;
        // Raw text takes precedence over the document; with neither, no file is written, which
        // gives the missing-file case.
        if (c.text) {
            WriteText(path, c.text);
        } else if (!c.document.isNull()) {
            ASSERT_TRUE(WriteJsonFile(path, c.document));
        }
        const auto before = Snapshot(folder_);
        EXPECT_EQ(list.Import(path), c.expected);
        // Every refusal leaves the model folder exactly as it was.
        EXPECT_EQ(Snapshot(folder_), before);
    }
}

// The byte in this file name is not valid UTF-8, so the imported name is repaired before it is
// stored and the list stays parseable.
TEST_F(ProfileListOps, ImportedNamesAreValidText) {
    CProfileList& list = Make(2, "DefaultMouse.Json", 1);
    const std::string path = root_ / "caf\xe9.json";  // a Latin-1 file name
    ASSERT_TRUE(WriteJsonFile(path, Profile(0)));
    ASSERT_EQ(list.Import(path), ProfileListStatus::Ok);
    EXPECT_EQ(list.Entries()[1].name, "caf\xef\xbf\xbd");
    // The list stays readable.
    CProfileList again(folder_, DefaultProfile("DefaultMouse.Json"), 2);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.Entries().size(), 2u);
    // The reload sets nothing aside, which shows the stored list was written as valid text.
    EXPECT_EQ(CountFilesStartingWith(folder_, "ProfileList.ini.damaged"), 0);
}

// A stray .Json file, a profile under an empty id, is expected to be gone after a successful
// Import.
TEST_F(ProfileListOps, ImportRemovesAProfileSavedUnderAnEmptyId) {
    CProfileList& list = Make(2, "DefaultMouse.Json", 1);
    WriteText(folder_ + ".Json", "{}");
    const std::string path = root_ / "y.json";
    ASSERT_TRUE(WriteJsonFile(path, Profile(0)));
    ASSERT_EQ(list.Import(path), ProfileListStatus::Ok);
    EXPECT_FALSE(Exists(folder_ + ".Json"));
}

// Export writes the profile file's exact bytes to the target path.
TEST_F(ProfileListOps, ExportedFileEqualsTheProfileFile) {
    CProfileList& list = Make(1, "DefaultKeyboard.Json", 2);
    const std::string path = root_ / "out.json";
    ASSERT_EQ(list.Export(1, path), ProfileListStatus::Ok);
    EXPECT_EQ(ReadText(path), ReadText(list.ProfilePath(list.Entries()[1].uuid)));

    // A profile that cannot be read is not exported.
    WriteText(list.ProfilePath(list.Entries()[0].uuid), "{broken");
    const std::string second = root_ / "second.json";
    EXPECT_EQ(list.Export(0, second), ProfileListStatus::Unreadable);
    EXPECT_FALSE(Exists(second));
}

// Select moves the current index and records it as profileselect in the stored list.
TEST_F(ProfileListOps, SelectRecordsTheSelection) {
    CProfileList& list = Make(2, "DefaultMouse.Json", 3);
    ASSERT_EQ(list.Select(2), ProfileListStatus::Ok);
    EXPECT_EQ(list.CurrentIndex(), 2);
    EXPECT_EQ(list.CurrentProfileUUID(), list.Entries()[2].uuid);
    EXPECT_EQ(StoredList()["profileselect"].asInt(), 2);

    const auto before = Snapshot(folder_);
    // Negative indexes, the entry count and beyond are all rejected, leaving the selection and the
    // folder unchanged.
    for (int bad : {-1, 3, 100}) {
        EXPECT_EQ(list.Select(bad), ProfileListStatus::NoSuchProfile);
        EXPECT_EQ(list.CurrentIndex(), 2);
    }
    EXPECT_EQ(Snapshot(folder_), before);
}

// Rename finds that entry 1 was deleted by another object for the same folder, reports
// NoSuchProfile, and the list shrinks to the stored one entry without recreating the deleted file.
TEST_F(ProfileListOps, AProfileThatLeftTheListMeanwhileIsNotTouched) {
    CProfileList& list = Make(2, "DefaultMouse.Json", 2);
    // Another list object (the other product of the model) deletes profile 2.
    CProfileList other(folder_, DefaultProfile("DefaultMouse.Json"), 2);
    ASSERT_TRUE(other.Load());
    ASSERT_EQ(other.Delete(1), ProfileListStatus::Ok);
    EXPECT_EQ(list.Rename(1, "ghost"), ProfileListStatus::NoSuchProfile);
    EXPECT_EQ(list.Entries().size(), 1u);
    EXPECT_EQ(CountFilesStartingWith(folder_, "20"), 1);
}

// Every operation must report WriteFailed, with no change to the folder, the in-memory entries or
// the selection.
TEST_F(ProfileListOps, FailedWritesLeaveEverythingAsItWas) {
    CProfileList& list = Make(2, "DefaultMouse.Json", 2);
    const std::string outside = root_ / "z.json";
    ASSERT_TRUE(WriteJsonFile(outside, Profile(0)));
    const auto before = Snapshot(folder_);
    const std::vector<ProfileListEntry> entries = list.Entries();
    {
        // Lives only in this block; the snapshot comparison after it runs once it is gone.
        NoFileWrites full;
        EXPECT_EQ(list.Add(), ProfileListStatus::WriteFailed);
        EXPECT_EQ(list.Copy(0), ProfileListStatus::WriteFailed);
        EXPECT_EQ(list.Rename(0, "new"), ProfileListStatus::WriteFailed);
        EXPECT_EQ(list.Delete(1), ProfileListStatus::WriteFailed);
        EXPECT_EQ(list.Reset(1), ProfileListStatus::WriteFailed);
        EXPECT_EQ(list.Import(outside), ProfileListStatus::WriteFailed);
        // Even Select, which only rewrites profileselect, must fail without moving the current
        // index.
        EXPECT_EQ(list.Select(1), ProfileListStatus::WriteFailed);
    }
    EXPECT_EQ(Snapshot(folder_), before);
    ASSERT_EQ(list.Entries().size(), entries.size());
    EXPECT_EQ(list.Entries()[0].name, entries[0].name);
    EXPECT_EQ(list.CurrentIndex(), 0);
}

}  // namespace
}  // namespace quorix
