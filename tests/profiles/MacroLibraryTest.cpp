/*
 * Exercises a macro library made of an index file (macro.config unless another name is given) that
 * lists each macro's name and key, plus one .mac event file per macro, named after its key, in the
 * same folder. Tests drive a CMacroLibrary through Add, Rename, Save, Load, Delete, Import and
 * Export, then check both the returned MacroStatus and the files left on disk, read back with the
 * JSON helpers. Conversion of events to the four-byte device form and the key check that keeps
 * event paths inside the folder are also tested directly. Tests that touch files each make their
 * own TestFolder.
 */
#include <gtest/gtest.h>

#include "profiles/JsonFile.h"
#include "profiles/MacroLibrary.h"
#include "tests/profiles/TestFolder.h"

namespace quorix {
namespace {

using test::Exists;
using test::ReadText;
using test::TestFolder;
using test::WriteText;

// Collects only the display names, in List order, so a whole library can be checked with one
// vector comparison.
std::vector<std::string> Names(const CMacroLibrary& library) {
    std::vector<std::string> names;
    for (const MacroEntry& e : library.List()) {
        names.push_back(e.name);
    }
    return names;
}

// A missing index and an index that is not JSON both read as zero macros, and Load on an empty
// library returns no events rather than failing.
TEST(MacroLibraryTest, MissingIndexIsAnEmptyLibrary) {
    TestFolder dir;
    CMacroLibrary library(dir.Path());
    EXPECT_TRUE(library.List().empty());
    EXPECT_TRUE(library.Load(0).empty());
    WriteText(dir / "macro.config", "garbage");
    EXPECT_TRUE(library.List().empty());
}

// The index already holds macro_1 and Macro_3. Names are compared without regard to case, so the
// free numbers are 2 and then 4. The returned index is the new entry's position: 2, after the two
// entries read from the file.
TEST(MacroLibraryTest, AddNamesTheSmallestFreeNumberIgnoringCase) {
    TestFolder dir;
    WriteText(dir / "macro.config", R"({"MacroInfo": [{"MacroName": "macro_1", "Guid": "a"},
                                                       {"MacroName": "Macro_3", "Guid": "b"}]})");
    CMacroLibrary library(dir.Path());
    std::string name;
    int index = -1;
    ASSERT_EQ(library.Add(&name, &index), MacroStatus::Ok);
    EXPECT_EQ(name, "macro_2");
    EXPECT_EQ(index, 2);
    // Add can be called with only the name out-parameter.
    ASSERT_EQ(library.Add(&name), MacroStatus::Ok);
    EXPECT_EQ(name, "macro_4");
    // Entries 2 and 3 are the two just added, placed after the two entries from the file.
    std::vector<MacroEntry> entries = library.List();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_NE(entries[2].key, entries[3].key);  // two adds in the same millisecond still differ
    EXPECT_FALSE(Exists(dir / (entries[2].key + ".mac")));  // no event file until the first save
}

// kMaxMacros adds succeed and the next one returns TooMany. The count stays at kMaxMacros, so the
// refused add appends nothing.
TEST(MacroLibraryTest, AddRefusesTheFiftyFirst) {
    TestFolder dir;
    CMacroLibrary library(dir.Path());
    for (int i = 0; i < kMaxMacros; ++i) {
        ASSERT_EQ(library.Add(), MacroStatus::Ok);
    }
    EXPECT_EQ(library.Add(), MacroStatus::TooMany);
    EXPECT_STREQ(MacroStatusMessage(MacroStatus::TooMany), "message_text_32");
    EXPECT_EQ(library.Count(), kMaxMacros);
}

// Rejected names are those that are empty or only spaces, those containing '&', and those matching
// any entry regardless of case, including the entry being renamed. A rejected rename leaves every
// name as it was.
TEST(MacroLibraryTest, RenameRejections) {
    TestFolder dir;
    CMacroLibrary library(dir.Path());
    library.Add();
    library.Add();
    EXPECT_EQ(library.Rename(0, "   "), MacroStatus::Blank);
    EXPECT_EQ(library.Rename(0, ""), MacroStatus::Blank);
    EXPECT_EQ(library.Rename(0, "a&b"), MacroStatus::HasAmpersand);
    EXPECT_STREQ(MacroStatusMessage(MacroStatus::HasAmpersand), "message_text_5_3");
    EXPECT_EQ(library.Rename(0, "MACRO_1"), MacroStatus::NameTaken);  // matches itself
    EXPECT_EQ(library.Rename(0, "Macro_2"), MacroStatus::NameTaken);
    EXPECT_STREQ(MacroStatusMessage(MacroStatus::NameTaken), "message_text_5");
    EXPECT_EQ(Names(library), (std::vector<std::string>{"macro_1", "macro_2"}));
    EXPECT_EQ(library.Rename(0, " Combo "), MacroStatus::Ok);  // taken as typed
    EXPECT_EQ(Names(library), (std::vector<std::string>{" Combo ", "macro_2"}));
    // An index past the end (the library has two entries here) reports NoSuchMacro.
    EXPECT_EQ(library.Rename(5, "x"), MacroStatus::NoSuchMacro);
}

// Save writes the event file with the given name, the entry's key as Guid and Version 64. Delays
// are stored as strings and a release as Action "up", and this kMacroKey event appears in the file
// with Type 10.
TEST(MacroLibraryTest, SaveLoadAndFileLayout) {
    TestFolder dir;
    CMacroLibrary library(dir.Path());
    library.Add();
    std::vector<MacroEvent> events = {{kMacroKey, true, 4, 300}, {kMacroKey, false, 4, 20},
                                      {kMacroMouseButton, true, 1, 65535}};
    ASSERT_EQ(library.Save(0, "Combo", events), MacroStatus::Ok);
    EXPECT_EQ(library.Load(0), events);
    Json::Value file = ReadJsonValue(library.EventFilePath(0));
    EXPECT_EQ(file["MacroName"].asString(), "Combo");
    EXPECT_EQ(file["Guid"].asString(), library.List()[0].key);
    EXPECT_EQ(file["Version"].asInt(), 64);
    EXPECT_EQ(file["Events"][0]["Delay"], Json::Value("300"));
    EXPECT_EQ(file["Events"][1]["Action"].asString(), "up");
    EXPECT_EQ(file["Events"][0]["Type"].asInt(), 10);

    // Saving an empty event list leaves out the Events member entirely, and loading that file
    // gives no events.
    ASSERT_EQ(library.Save(0, "Combo", {}), MacroStatus::Ok);
    file = ReadJsonValue(library.EventFilePath(0));
    EXPECT_FALSE(file.isMember("Events"));
    EXPECT_TRUE(library.Load(0).empty());
}

// Action is matched with case, so "Down" is not taken as a press and the event loads as a release.
// A delay with trailing text still yields its leading number: "12ms" gives 12.
TEST(MacroLibraryTest, AnyOtherActionIsARelease) {
    Json::Value e;
    ASSERT_TRUE(ParseJsonText(R"({"Type": 1, "Action": "Down", "Button": 2, "Delay": "12ms"})", e));
    MacroEvent event = MacroEventFromJson(e);
    EXPECT_FALSE(event.down);
    EXPECT_EQ(event.delay, 12);
}

// The first two bytes are the delay, low byte first: 300 = 0x012C gives 0x2C, 0x01. Next comes a
// byte the test expects to be 0x8A for this kMacroKey release, then button 4. The same event
// parsed from its JSON form gives identical bytes.
TEST(MacroLibraryTest, DeviceForm) {
    MacroEvent event{kMacroKey, false, 4, 300};
    EXPECT_EQ(MacroEventDeviceBytes(event), (std::array<uint8_t, 4>{0x2C, 0x01, 0x8A, 0x04}));
    Json::Value e;
    ASSERT_TRUE(ParseJsonText(R"({"Type": 10, "Action": "up", "Button": 4, "Delay": "300"})", e));
    EXPECT_EQ(MacroEventDeviceBytes(e), (std::array<uint8_t, 4>{0x2C, 0x01, 0x8A, 0x04}));
    // Recoil files store the delay as a number; values beyond the device's fields are clamped.
    ASSERT_TRUE(ParseJsonText(R"({"Type": 5, "Action": "down", "Button": 300, "Delay": 90})", e));
    // A numeric delay of 90 gives bytes 90, 0. Button 300 does not fit in a byte and is clamped to
    // 255. File Type 5 pressed gives 0x05 as the third byte.
    EXPECT_EQ(MacroEventDeviceBytes(e), (std::array<uint8_t, 4>{90, 0, 0x05, 255}));
    // The delay is clamped to 0..65535 and the button to 0..255. So 70000 gives 0xFF 0xFF, -5
    // gives 0 0, button -1 gives 0, and the top values 65535 and 255 pass through unchanged.
    const struct {
        int delay, button;
        std::array<uint8_t, 4> bytes;
    } clamps[] = {
        {70000, 4, {0xFF, 0xFF, 0x8A, 4}}, {-5, 4, {0, 0, 0x8A, 4}}, {10, -1, {10, 0, 0x8A, 0}}, {65535, 255, {0xFF, 0xFF, 0x8A, 255}},
    };
    for (const auto& c : clamps)
        EXPECT_EQ(MacroEventDeviceBytes(MacroEvent{kMacroKey, false, c.button, c.delay}), c.bytes) << c.delay << " " << c.button;
}

// Delete removes the entry's event file and the entry itself, and later entries shift down one
// place: macro_3 keeps its own key at index 1. Deleting an entry that never had an event file
// still succeeds. An index equal to the count reports NoSuchMacro.
TEST(MacroLibraryTest, DeleteRemovesFileAndEntry) {
    TestFolder dir;
    CMacroLibrary library(dir.Path());
    library.Add();
    library.Add();
    library.Add();
    library.Save(1, "macro_2", {{kMacroKey, true, 5, 10}});
    const std::string file = library.EventFilePath(1);
    ASSERT_TRUE(Exists(file));
    const std::string thirdKey = library.List()[2].key;
    ASSERT_EQ(library.Delete(1), MacroStatus::Ok);
    EXPECT_FALSE(Exists(file));
    EXPECT_EQ(Names(library), (std::vector<std::string>{"macro_1", "macro_3"}));
    EXPECT_EQ(library.List()[1].key, thirdKey);  // later macros move up
    EXPECT_EQ(library.Delete(0), MacroStatus::Ok);  // no event file: ignored
    EXPECT_EQ(library.Delete(3), MacroStatus::NoSuchMacro);
}

// Import copies the source byte for byte under a new entry whose name is the next generated one,
// even though the file calls itself Combo and carries another Guid. The file's own MacroName and
// Guid remain until a Save rewrites them.
TEST(MacroLibraryTest, ImportKeepsBytesAndTheGeneratedName) {
    TestFolder dir;
    CMacroLibrary library(dir.Path());
    const std::string source = dir / "combo.mac";
    const std::string bytes =
        R"({"MacroName": "Combo", "Guid": "elsewhere", "Events": [{"Type": 10, "Action": "down", "Button": 4, "Delay": "5"}], "Version": 64})";
    WriteText(source, bytes);
    std::string name;
    int index = -1;
    ASSERT_EQ(library.Import(source, &name, &index), MacroStatus::Ok);
    EXPECT_EQ(name, "macro_1");
    EXPECT_EQ(Names(library), std::vector<std::string>{"macro_1"});
    EXPECT_EQ(ReadText(library.EventFilePath(index)), bytes);
    EXPECT_EQ(library.Load(index).size(), 1u);
    // The next save rewrites the stored name and key.
    library.Save(index, name, library.Load(index));
    Json::Value file = ReadJsonValue(library.EventFilePath(index));
    EXPECT_EQ(file["MacroName"].asString(), "macro_1");
    EXPECT_EQ(file["Guid"].asString(), library.List()[0].key);

    // A source that cannot be read reports IoError and adds no entry.
    EXPECT_EQ(library.Import(dir / "missing.mac"), MacroStatus::IoError);
    EXPECT_EQ(library.Count(), 1);  // nothing added
}

// Export copies the stored event file unchanged to the target. It reports IoError when nothing has
// been saved for the entry yet, because there is then no event file.
TEST(MacroLibraryTest, ExportCopiesTheFile) {
    TestFolder dir;
    CMacroLibrary library(dir.Path());
    library.Add();
    EXPECT_EQ(library.Export(0, dir / "out.mac"), MacroStatus::IoError);  // no event file yet
    library.Save(0, "macro_1", {{kMacroModifier, true, 1, 0}});
    ASSERT_EQ(library.Export(0, dir / "out.mac"), MacroStatus::Ok);
    EXPECT_EQ(ReadText(dir / "out.mac"), ReadText(library.EventFilePath(0)));
}

// Keys containing a forward or backward slash, a colon, or '..' are refused. The
// underscore-and-digit form and the empty key are accepted.
TEST(MacroLibraryTest, KeysThatLeaveTheFolderAreRefused) {
    EXPECT_TRUE(IsSafeMacroKey("2024_11_25_05_43_48_120"));
    EXPECT_TRUE(IsSafeMacroKey(""));
    EXPECT_FALSE(IsSafeMacroKey("../x"));
    EXPECT_FALSE(IsSafeMacroKey(".."));
    EXPECT_FALSE(IsSafeMacroKey("/etc/passwd"));
    EXPECT_FALSE(IsSafeMacroKey("a\\b"));
    EXPECT_FALSE(IsSafeMacroKey("C:x"));

    // The index holds Guids pointing one level up and to an absolute path. For these, Load gives
    // no events, EventFilePath gives an empty path, and Save and Export return UnsafeKey, so no
    // file outside lib is read, written or copied.
    TestFolder root;
    std::filesystem::create_directory(root / "lib");
    WriteText(root / "secret.mac", R"({"Events": [{"Type": 10, "Action": "down", "Button": 4, "Delay": "1"}]})");
    WriteText(root / "lib/macro.config",
              R"({"MacroInfo": [{"MacroName": "evil", "Guid": "../secret"},
                                {"MacroName": "abs", "Guid": ")" + root.Path() + R"(/secret"}]})");
    CMacroLibrary library(root / "lib");
    EXPECT_TRUE(library.Load(0).empty());
    EXPECT_TRUE(library.Load(1).empty());
    EXPECT_EQ(library.EventFilePath(0), "");
    EXPECT_EQ(library.Save(0, "evil", {{kMacroKey, true, 1, 1}}), MacroStatus::UnsafeKey);
    EXPECT_EQ(library.Export(1, root / "copy.mac"), MacroStatus::UnsafeKey);
    EXPECT_FALSE(Exists(root / "copy.mac"));
    // Delete still drops the entry from the index but leaves alone the file its key names; "abs"
    // is the only entry left.
    ASSERT_EQ(library.Delete(0), MacroStatus::Ok);
    EXPECT_TRUE(Exists(root / "secret.mac"));  // never deleted
    EXPECT_EQ(Names(library), std::vector<std::string>{"abs"});
}

// A library built with another index file name reads that file from the same folder instead of
// macro.config.
TEST(MacroLibraryTest, PadAndHeadsetIndexFile) {
    TestFolder dir;
    WriteText(dir / "vanto_macro.config", R"({"MacroInfo": []})");
    CMacroLibrary library(dir.Path(), "vanto_macro.config");
    EXPECT_EQ(library.IndexPath(), dir / "vanto_macro.config");
    EXPECT_TRUE(library.List().empty());
}

// An index that fails to parse is kept aside as one file whose name starts with
// "macro.config.damaged-". The library then starts from zero entries, so after one Add it holds
// one macro.
TEST(MacroLibraryTest, ADamagedIndexIsKeptAside) {
    TestFolder dir;
    WriteText(dir / "macro.config", "{\"MacroInfo\": [{\"MacroName\": ");
    CMacroLibrary library(dir.Path());
    ASSERT_EQ(library.Add(), MacroStatus::Ok);
    EXPECT_EQ(test::CountFilesStartingWith(dir.Path(), "macro.config.damaged-"), 1);
    EXPECT_EQ(library.Count(), 1);
}

}  // namespace
}  // namespace quorix
