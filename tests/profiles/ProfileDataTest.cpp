/*
 * Tests profile document classes. Each holds one device document taken from the first element of a
 * JSON file's "Device" array, exposes typed getters and setters over its members, and SaveDocument
 * writes it back into that same place. Loading a missing, damaged or Device-less file seeds the
 * document from a fallback file and writes the file at once, while setters change only memory
 * until a save. Getters treat members of the wrong JSON type as missing and cut numbers down to
 * their field widths or to flags, and some getters write default entries into the document when a
 * slot is absent. Light effect frames are found through a separate light configuration that maps
 * the selected mode to a .light file.
 */
#include <gtest/gtest.h>

#include "profiles/JsonFile.h"
#include "profiles/ProfileData.h"
#include "tests/profiles/TestFolder.h"

namespace quorix {
namespace {

using test::CountFilesStartingWith;
using test::Exists;
using test::ReadText;
using test::TestFolder;
using test::WriteText;

// Records a test failure showing the text whenever the text does not parse.
Json::Value Parse(const std::string& text) {
    Json::Value v;
    EXPECT_TRUE(ParseJsonText(text, v)) << text;
    return v;
}

// A profile file holding `device` as its only device document.
void WriteProfile(const std::string& path, const std::string& device) {
    // Also writes profilename and profileUUID, so tests can check that saves keep them.
    WriteText(path, "{\"Device\": [" + device + "], \"profilename\": \"p\", \"profileUUID\": \"u\"}");
}

// Each fixture test gets a fresh folder holding a Default.Json fallback whose device document has
// SelectItem 3 and Light 5. Tests look for these values to tell seeded content apart from their
// own.
class ProfileDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        fallback_ = dir_ / "Default.Json";
        WriteText(fallback_, R"({"Device": [{"LightInfo": {"SelectItem": 3, "Light": 5}}],
                                  "profilename": "factory", "profileUUID": "Default"})");
    }
    TestFolder dir_;
    std::string fallback_;
};

// For a path with no file, LoadDocument returns the fallback's device document. It also creates
// the file holding only a Device member, without the fallback's profilename or profileUUID.
TEST_F(ProfileDataTest, LoadingAMissingFileCreatesItWithOnlyDevice) {
    CBasicProfiledata profile;
    profile.SetFallbackPath(fallback_);
    const std::string path = dir_ / "new.Json";
    Json::Value doc = profile.LoadDocument(path);
    EXPECT_EQ(doc["LightInfo"]["SelectItem"].asInt(), 3);
    Json::Value root = ReadJsonValue(path);
    ASSERT_TRUE(root.isObject());
    EXPECT_EQ(root.getMemberNames(), std::vector<std::string>{"Device"});
    EXPECT_EQ(root["Device"][0]["LightInfo"]["Light"].asInt(), 5);
}

// An existing file that lacks Device keeps its other members; only Device is added, holding the
// fallback document.
TEST_F(ProfileDataTest, AFileWithoutTheDeviceElementGainsIt) {
    CBasicProfiledata profile;
    profile.SetFallbackPath(fallback_);
    const std::string path = dir_ / "p.Json";
    WriteText(path, R"({"profilename": "mine", "profileUUID": "p"})");
    profile.LoadDocument(path);
    Json::Value root = ReadJsonValue(path);
    EXPECT_EQ(root["profilename"].asString(), "mine");
    EXPECT_EQ(root["Device"][0]["LightInfo"]["SelectItem"].asInt(), 3);
}

// A file that fails to parse is kept aside, with its exact bytes, under the prefix
// "p.Json.damaged-". The original path is then rewritten with the fallback document, so SelectItem
// reads 3 rather than the damaged 7.
TEST_F(ProfileDataTest, ADamagedFileIsKeptAsideThenSeeded) {
    CBasicProfiledata profile;
    profile.SetFallbackPath(fallback_);
    const std::string path = dir_ / "p.Json";
    const std::string damaged = "{\"Device\": [{\"LightInfo\": {\"SelectItem\": 7";
    WriteText(path, damaged);
    profile.LoadDocument(path);
    EXPECT_EQ(ReadJsonValue(path)["Device"][0]["LightInfo"]["SelectItem"].asInt(), 3);
    ASSERT_EQ(CountFilesStartingWith(dir_.Path(), "p.Json.damaged-"), 1);
    // rfind with position 0 tests for the prefix, and every file kept aside must hold the original
    // damaged text.
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path())) {
        if (e.path().filename().string().rfind("p.Json.damaged-", 0) == 0) {
            EXPECT_EQ(ReadText(e.path().string()), damaged);
        }
    }
}

// With no fallback file, the loaded document is null. The written file still has a Device array
// whose first element is null, and getters on that null document return defaults.
TEST_F(ProfileDataTest, MissingFallbackWritesANullElement) {
    CBasicProfiledata profile;
    profile.SetFallbackPath(dir_ / "none.Json");
    const std::string path = dir_ / "p.Json";
    EXPECT_TRUE(profile.LoadDocument(path).isNull());
    Json::Value root = ReadJsonValue(path);
    ASSERT_TRUE(root["Device"].isArray());
    EXPECT_TRUE(root["Device"][0].isNull());
    EXPECT_EQ(profile.GetLightInfo(), LightSetting{});
}

// Loading a file that already parses and has a Device element leaves its bytes unchanged, even
// when that file is the fallback itself.
TEST_F(ProfileDataTest, LoadingAnExistingDocumentDoesNotWrite) {
    CBasicProfiledata profile;
    profile.SetFallbackPath(fallback_);
    const std::string before = ReadText(fallback_);
    profile.LoadDocument(fallback_);  // restoring factory settings reads the default file
    EXPECT_EQ(ReadText(fallback_), before);
}

// The file is removed after loading. SaveDocument then recreates it holding only Device with the
// in-memory document, since there are no other members left to keep.
TEST_F(ProfileDataTest, SavingIntoADeletedFileWritesOnlyDevice) {
    CBasicProfiledata profile;
    profile.SetFallbackPath(fallback_);
    const std::string path = dir_ / "p.Json";
    WriteProfile(path, R"({"LightInfo": {"SelectItem": 1}})");
    profile.SetProfilePath(path);
    profile.LoadDocument(path);
    std::filesystem::remove(path);
    ASSERT_TRUE(profile.SaveDocument());
    Json::Value root = ReadJsonValue(path);
    EXPECT_EQ(root.getMemberNames(), std::vector<std::string>{"Device"});
    EXPECT_EQ(root["Device"][0]["LightInfo"]["SelectItem"].asInt(), 1);
}

// A save replaces only Device[0]. Other root members and further Device elements survive, and the
// new mode 4 appears as LightInfo.SelectItem.
TEST_F(ProfileDataTest, SavingKeepsOtherMembers) {
    CBasicProfiledata profile;
    const std::string path = dir_ / "p.Json";
    WriteText(path, R"({"Device": [{"LightInfo": {}}, {"Other": 1}], "profilename": "n", "profileUUID": "u"})");
    profile.SetProfilePath(path);
    profile.LoadDocument(path);
    LightSetting s;
    s.mode = 4;
    profile.SetLightInfo(s);
    ASSERT_TRUE(profile.SaveDocument());
    Json::Value root = ReadJsonValue(path);
    EXPECT_EQ(root["profilename"].asString(), "n");
    EXPECT_EQ(root["profileUUID"].asString(), "u");
    EXPECT_EQ(root["Device"][1]["Other"].asInt(), 1);
    EXPECT_EQ(root["Device"][0]["LightInfo"]["SelectItem"].asInt(), 4);
}

// After loading, SetLightInfo leaves the file's bytes as they were; only a save writes the file.
TEST_F(ProfileDataTest, SettersChangeOnlyMemory) {
    CBasicProfiledata profile;
    const std::string path = dir_ / "p.Json";
    WriteProfile(path, R"({"LightInfo": {"SelectItem": 1}})");
    const std::string before = ReadText(path);
    profile.SetProfilePath(path);
    profile.LoadDocument(path);
    profile.SetLightInfo(LightSetting{9});
    EXPECT_EQ(ReadText(path), before);
}

// Setting an empty path keeps the previous one, and this holds for the profile, fallback and light
// config paths alike.
TEST_F(ProfileDataTest, EmptyPathsAreIgnored) {
    CBasicProfiledata profile;
    profile.SetProfilePath("/a.Json");
    profile.SetProfilePath("");
    profile.SetFallbackPath("/b.Json");
    profile.SetFallbackPath("");
    profile.SetLightConfigPath("/c.config");
    profile.SetLightConfigPath("");
    EXPECT_EQ(profile.GetProfilePath(), "/a.Json");
    EXPECT_EQ(profile.GetFallbackPath(), "/b.Json");
    EXPECT_EQ(profile.GetLightConfigPath(), "/c.config");
}

// MultiColor is read as a flag, so 5 gives 1. Colours keep only their low byte: Red 300 gives 300
// - 256 = 44. SelectItem feeds mode, OldLedmode feeds oldMode, and present stays 0 for LightInfo.
TEST_F(ProfileDataTest, LightInfoFlagsAndLowBytes) {
    CBasicProfiledata profile;
    const std::string path = dir_ / "p.Json";
    WriteProfile(path, R"({"LightInfo": {"SelectItem": 2, "Light": 5, "Speed": 1, "Fx": 1, "MultiColor": 5,
                           "Red": 300, "Green": 7, "Blue": 8, "ZZCCLedMode": 2, "CustomGroup": 3,
                           "OldLedmode": 4}})");
    profile.LoadDocument(path);
    LightSetting s = profile.GetLightInfo();
    EXPECT_EQ(s.multiColor, 1);
    EXPECT_EQ(s.red, 44);
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(s.customGroup, 3);
    EXPECT_EQ(s.oldMode, 4);
    EXPECT_EQ(s.present, 0);
}

// SetLightInfo replaces the whole LightInfo object with eleven members, dropping unknown ones such
// as Extra. Reading back then matches every field written, once present is cleared.
TEST_F(ProfileDataTest, SetLightInfoWritesExactlyElevenMembers) {
    CBasicProfiledata profile;
    profile.Document() = Parse(R"({"LightInfo": {"Extra": 1, "SelectItem": 9}})");
    LightSetting s{1, 2, 3, 4, 1, 6, 7, 8, {0, 0}, 1, 11, 12, 13};
    profile.SetLightInfo(s);
    const Json::Value& info = profile.Document()["LightInfo"];
    EXPECT_EQ(info.size(), 11u);
    EXPECT_FALSE(info.isMember("Extra"));
    LightSetting back = profile.GetLightInfo();
    s.present = 0;  // not stored
    EXPECT_EQ(back, s);
}

// A string or an array where a number is expected reads as 0, while the valid Blue 3 still loads.
// An object where an array is expected gives empty lists, and a string StageActive reads as stage
// 0.
TEST_F(ProfileDataTest, WrongTypesReadAsMissing) {
    CMouseProfiledata profile;
    profile.Document() = Parse(R"({"LightInfo": {"Red": "12", "Green": [1], "Blue": 3},
                                   "KeyList": {"0": 1}, "LightList": 5,
                                   "DPIStages": {"StageActive": "2", "StageDPIs": {"a": 1}},
                                   "SystemStages": [1, 2]})");
    LightSetting s = profile.GetLightInfo();
    EXPECT_EQ(s.red, 0);
    EXPECT_EQ(s.green, 0);
    EXPECT_EQ(s.blue, 3);
    EXPECT_TRUE(profile.GetKeyList().empty());
    EXPECT_TRUE(profile.GetLightList().empty());
    EXPECT_TRUE(profile.GetDpiStages().empty());
    EXPECT_EQ(profile.GetActiveDpiStage(), 0);
    EXPECT_EQ(profile.GetMouseSystemStages(), MouseSystemStages{});

    // A document that is not even an object reads as all defaults and can be written.
    profile.Document() = Json::Value(42);
    EXPECT_EQ(profile.GetLightInfo(), LightSetting{});
    // Setting on a non-object document still stores the member, so the mode reads back as 1.
    profile.SetLightInfo(LightSetting{1});
    EXPECT_EQ(profile.GetLightInfo().mode, 1);
}

// When the AudioLightInfo object exists, ColorTypeFlags 0 loads as 1 and 7ColorFlags 2 reads as
// the flag 1. Without the object, every field takes its default.
TEST_F(ProfileDataTest, AudioLightInfo) {
    CBasicProfiledata profile;
    profile.Document() = Parse(R"({"AudioLightInfo": {"AudioMode": 3, "FgColorG": 200, "7ColorFlags": 2,
                                   "ColorTypeFlags": 0}})");
    AudioLightSetting a = profile.GetAudioLightInfo();
    EXPECT_EQ(a.colorType, 1);  // stored as 0, loads as 1 when the object exists
    EXPECT_EQ(a.sevenColor, 1);
    EXPECT_EQ(a.audioMode, 3);
    EXPECT_EQ(a.fgGreen, 200);

    profile.Document() = Parse(R"({"LightInfo": {}})");
    EXPECT_EQ(profile.GetAudioLightInfo(), AudioLightSetting{});

    // The setter writes all nine members as given, including colorType 0, so the 0-to-1 rule is
    // applied only on reading.
    AudioLightSetting w{1, 2, 3, 4, 5, 6, 7, 1, 0};
    profile.SetAudioLightInfo(w);
    EXPECT_EQ(profile.Document()["AudioLightInfo"].size(), 9u);
    EXPECT_EQ(profile.Document()["AudioLightInfo"]["ColorTypeFlags"].asInt(), 0);  // stored as written
    AudioLightSetting r = profile.GetAudioLightInfo();
    w.colorType = 1;
    EXPECT_EQ(r, w);
}

// An element that is an object sets present to 1, while null and non-object elements give default
// settings with present 0. LEDDirection 4 and LEDMultiColor 9 read as flag 1, and red 256 keeps
// its low byte, 0.
TEST_F(ProfileDataTest, LightListPresentFlag) {
    CBasicProfiledata profile;
    profile.Document() = Parse(R"({"LightList": [{"LEDREGMode": 2, "LEDDirection": 4, "LEDMultiColor": 9,
                                   "red": 256, "green": 1, "blue": 2, "LEDBrightness": 5, "LEDSpeed": 3},
                                   null, "text"]})");
    std::vector<LightSetting> list = profile.GetLightList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].present, 1);
    EXPECT_EQ(list[0].mode, 2);
    EXPECT_EQ(list[0].direction, 1);
    EXPECT_EQ(list[0].multiColor, 1);
    EXPECT_EQ(list[0].red, 0);
    EXPECT_EQ(list[0].green, 1);
    EXPECT_EQ(list[1], LightSetting{});
    EXPECT_EQ(list[2], LightSetting{});
}

// Assignment holds three bytes, high to low. 2097193 = 0x200029 gives 0x20, 0x00, 0x29, and
// 7340288 = 0x700100 gives 0x70, 0x01, 0x00. The key field is the list position, and a missing
// DefaultAssignment gives zeros at that position.
TEST_F(ProfileDataTest, KeyListReadAndWrite) {
    CKeyboardProfiledata profile;
    profile.Document() = Parse(R"({"KeyList": [{"Assignment": 2097193, "DefaultAssignment": 2097193},
                                   {"Assignment": 7340288}]})");
    std::vector<KeyListEntry> keys = profile.GetKeyList();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].current, (KeyAssignment{0, 0x20, 0x00, 0x29}));
    EXPECT_EQ(keys[1].current, (KeyAssignment{1, 0x70, 0x01, 0x00}));
    EXPECT_EQ(keys[1].defaults, (KeyAssignment{1, 0, 0, 0}));  // missing "DefaultAssignment"

    keys[0].current = {55, 0x30, 0x01, 0x02};  // the key field is not what places it
    keys.push_back({{2, 0x10, 0x01, 0x00}, {2, 0x10, 0x01, 0x00}});
    // Element i is written from keys[i] by position, overwriting only Assignment: 0x300102 for the
    // bytes 0x30, 0x01, 0x02. An existing DefaultAssignment stays, and an appended element gets
    // Assignment alone.
    profile.SetKeyList(keys);
    const Json::Value& list = profile.Document()["KeyList"];
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["Assignment"].asInt(), 0x300102);
    EXPECT_EQ(list[0]["DefaultAssignment"].asInt(), 2097193);  // untouched
    EXPECT_FALSE(list[2].isMember("DefaultAssignment"));       // only "Assignment" is written
}

// The scratch document is a second document loaded from another file. Edits and
// SaveScratchDocument go to that file and keep its other members, while the current document still
// holds Assignment 1.
TEST_F(ProfileDataTest, ScratchDocumentEditsAnotherProfile) {
    CKeyboardProfiledata profile;
    profile.SetFallbackPath(fallback_);
    const std::string current = dir_ / "cur.Json";
    const std::string other = dir_ / "other.Json";
    WriteProfile(current, R"({"KeyList": [{"Assignment": 1}]})");
    WriteProfile(other, R"({"KeyList": [{"Assignment": 7340288, "DefaultAssignment": 2097156}]})");
    profile.SetProfilePath(current);
    profile.LoadDocument(current);
    profile.LoadScratchDocument(other);
    std::vector<KeyListEntry> keys = profile.GetScratchKeyList();
    ASSERT_EQ(keys.size(), 1u);
    keys[0].current = keys[0].defaults;
    profile.SetScratchKeyList(keys);
    ASSERT_TRUE(profile.SaveScratchDocument(other));
    EXPECT_EQ(ReadJsonValue(other)["Device"][0]["KeyList"][0]["Assignment"].asInt(), 2097156);
    EXPECT_EQ(ReadJsonValue(other)["profilename"].asString(), "p");
    EXPECT_EQ(profile.GetKeyList()[0].current.value2, 1);  // the current document is untouched
}

// With no SystemStages, both getters return defaults. Repeat 70000 is cut to 16 bits (70000 -
// 65536 = 4464). The setter writes its members into the existing object, so the unrelated Other
// stays.
TEST_F(ProfileDataTest, KeyboardSystemStagesAndFrameInterval) {
    CKeyboardProfiledata profile;
    EXPECT_EQ(profile.GetSystemStages(), KeyboardSystemStages{});
    EXPECT_EQ(profile.GetFrameIntervalTime(), 0);
    profile.Document() = Parse(R"({"SystemStages": {"Other": 5, "Repeat": 70000}})");
    EXPECT_EQ(profile.GetSystemStages().repeat, 70000 & 0xFFFF);
    KeyboardSystemStages s{1, 2, 3, 4, 5, 6, 65535};
    profile.SetSystemStages(s);
    EXPECT_EQ(profile.GetSystemStages(), s);
    EXPECT_EQ(profile.Document()["SystemStages"]["Other"].asInt(), 5);  // other members stay
    EXPECT_EQ(profile.Document()["SystemStages"]["KeyShake"].asUInt(), 65535u);
    profile.SetFrameIntervalTime(120);
    profile.SetDefaultMainPage(1);
    EXPECT_EQ(profile.GetFrameIntervalTime(), 120);
    EXPECT_EQ(profile.Document()["Default_Main_page"].asInt(), 1);
}

// Asking for colours of an absent group writes that many zeroed colours into LightColorInfo[2] and
// returns them. Setting two colours and then asking for five keeps the stored two and fills the
// rest with zeros, in both the result and the document. A negative group gives an empty list.
TEST_F(ProfileDataTest, CustomLightColors) {
    CKeyboardProfiledata profile;
    std::vector<CustomLightColor> colors = profile.GetCustomLightColors(2, 4);
    ASSERT_EQ(colors.size(), 4u);
    EXPECT_EQ(colors[3], CustomLightColor{});
    const Json::Value& group = profile.Document()["CustomLightMode"]["LightColorInfo"][2];
    ASSERT_EQ(group.size(), 4u);
    EXPECT_EQ(group[0]["Alpha"].asInt(), 0);

    profile.SetCustomLightColors(2, {{1, 2, 3, 4}, {5, 6, 7, 8}});
    colors = profile.GetCustomLightColors(2, 5);  // element 4 is missing: written as zeros
    EXPECT_EQ(colors[1], (CustomLightColor{5, 6, 7, 8}));
    EXPECT_EQ(colors[4], CustomLightColor{});
    EXPECT_EQ(profile.Document()["CustomLightMode"]["LightColorInfo"][2].size(), 5u);

    // The selected group index is 0 until it is set.
    EXPECT_EQ(profile.GetCustomLightGroupIndex(), 0);
    profile.SetCustomLightGroupIndex(3);
    EXPECT_EQ(profile.GetCustomLightGroupIndex(), 3);
    EXPECT_TRUE(profile.GetCustomLightColors(-1, 4).empty());
}

// GetDpiStages lays the document's StageDPIs over the list cached by SetDpiStages. Stored stages
// replace the first entries and cached ones beyond them stay, giving five here. A stored stage
// takes nothing from the cache, so members it lacks are 0. DPIX 70000 keeps its low 16 bits and
// colour R 300 keeps its low byte, 44.
TEST_F(ProfileDataTest, DpiStagesMergeIntoTheCachedList) {
    CMouseProfiledata profile;
    std::vector<DpiStage> five(5);
    for (int i = 0; i < 5; ++i) {
        five[i] = {1, 0, static_cast<uint16_t>(10 * i), 0, 1, 2, 3};
    }
    profile.SetDpiStages(five);
    profile.Document() = Parse(R"({"DPIStages": {"StageActive": 1, "StageDPIs": [
                                    {"StageActive": 1, "StageXY": 1, "StageDPIX": 70000, "StageDPIY": 9,
                                     "StageColorR": 300, "StageColorG": 4, "StageColorB": 5},
                                    {"StageDPIX": 44}]}})");
    std::vector<DpiStage> stages = profile.GetDpiStages();
    ASSERT_EQ(stages.size(), 5u);  // the extra cached stages stay
    EXPECT_EQ(stages[0], (DpiStage{1, 1, static_cast<uint16_t>(70000 & 0xFFFF), 9, 44, 4, 5}));
    EXPECT_EQ(stages[1], (DpiStage{0, 0, 44, 0, 0, 0, 0}));
    EXPECT_EQ(stages[4], five[4]);
    EXPECT_EQ(profile.GetActiveDpiStage(), 1);

    // SetActiveDpiStage and SetDpiStages write into the document, and each written stage has
    // exactly seven members.
    profile.SetActiveDpiStage(3);
    EXPECT_EQ(profile.Document()["DPIStages"]["StageActive"].asInt(), 3);
    profile.SetDpiStages({{1, 0, 16, 16, 255, 0, 0}});
    EXPECT_EQ(profile.Document()["DPIStages"]["StageDPIs"][0]["StageDPIX"].asInt(), 16);
    EXPECT_EQ(profile.Document()["DPIStages"]["StageDPIs"][0].size(), 7u);
}

// The report rate comes from ReportStages.StageActive and the other fields from SystemStages. With
// only ReportStages present, every field reads as default. With only SystemStages present, its
// fields load and reportRate is 0.
TEST_F(ProfileDataTest, MouseSystemStages) {
    CMouseProfiledata profile;
    profile.Document() = Parse(R"({"ReportStages": {"StageActive": 3}})");
    EXPECT_EQ(profile.GetMouseSystemStages(), MouseSystemStages{});  // report rate included
    profile.Document() = Parse(R"({"SystemStages": {"MouseSpeed": 4}})");
    EXPECT_EQ(profile.GetMouseSystemStages().reportRate, 0);
    EXPECT_EQ(profile.GetMouseSystemStages().mouseSpeed, 4);
    // The setter writes the member names as spelled, ScorllPage and WheelScorlllinse, and puts the
    // report rate into ReportStages.StageActive.
    MouseSystemStages s{1, 2, 1, 0, 3, 2};
    profile.SetMouseSystemStages(s);
    EXPECT_EQ(profile.GetMouseSystemStages(), s);
    EXPECT_EQ(profile.Document()["SystemStages"]["ScorllPage"].asInt(), 0);
    EXPECT_EQ(profile.Document()["SystemStages"]["WheelScorlllinse"].asInt(), 3);
    EXPECT_EQ(profile.Document()["ReportStages"]["StageActive"].asInt(), 2);
}

// CorrectPixThresh 260 keeps its low byte, 4, and a non-object element reads as a default entry.
TEST_F(ProfileDataTest, CorrectInfo) {
    CMouseProfiledata profile;
    profile.Document() = Parse(R"({"CorrectInfo": [{"CorrectPixThresh": 260, "CorrectMinSq": 2,
                                   "CorrectSelect": 1, "CorrectName": "ms_correct_light"}, 7]})");
    std::vector<CorrectInfoEntry> list = profile.GetCorrectInfo();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (CorrectInfoEntry{4, 2, 1, "ms_correct_light"}));
    EXPECT_EQ(list[1], CorrectInfoEntry{});
}

// 1 and 12 map to themselves; 0, 14 and -3 map to slot 1; 13 maps to 0.
TEST(EqSlotTest, Mapping) {
    EXPECT_EQ(EqSlot(0), 1);
    EXPECT_EQ(EqSlot(14), 1);
    EXPECT_EQ(EqSlot(-3), 1);
    EXPECT_EQ(EqSlot(1), 1);
    EXPECT_EQ(EqSlot(12), 12);
    EXPECT_EQ(EqSlot(13), 0);
}

// Values are kept per slot, so equaliser indexes 0 and 14 share slot 1 and read the same ten
// bands. Each band is stored as an object with a value member.
TEST_F(ProfileDataTest, EqualiserSlots) {
    CDo6533Profiledata profile;
    std::vector<int> ten = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    profile.SetEqValues(0, ten);
    EXPECT_EQ(profile.GetEqValues(14), ten);  // 0 and 14 both use slot 1
    EXPECT_EQ(profile.GetEqValues(1), ten);
    EXPECT_EQ(profile.Document()["EQHzValueInfo"][1][9]["value"].asInt(), 10);

    std::vector<int> twelve(10, -12);
    profile.SetEqValues(12, twelve);
    EXPECT_EQ(profile.GetEqValues(12), twelve);

    // Index 13, whose slot is 0, reads as an empty list, and its setter leaves the document equal
    // to its earlier copy.
    const Json::Value before = profile.Document();
    EXPECT_TRUE(profile.GetEqValues(13).empty());
    profile.SetEqValues(13, ten);
    EXPECT_EQ(profile.Document(), before);  // custom writes nothing
}

// Reading a slot with nothing stored writes ten {"value": 0} bands into that slot only and returns
// ten zeros.
TEST_F(ProfileDataTest, ReadingAnUnstoredSlotWritesTenZeros) {
    CDo6533Profiledata profile;
    EXPECT_EQ(profile.GetEqValues(5), std::vector<int>(10, 0));
    const Json::Value& slot = profile.Document()["EQHzValueInfo"][5];
    ASSERT_EQ(slot.size(), 10u);
    for (const Json::Value& band : slot) {
        EXPECT_EQ(band, Parse(R"({"value": 0})"));
    }
    EXPECT_TRUE(profile.Document()["EQHzValueInfo"][1].isNull());  // other slots untouched
}

// SystemSetStages round-trips all eight fields, stored under member names spelled as
// CustomEqSeletIndex and MicMoniterValue. Setting custom EQ names replaces the whole list, so a
// shorter list shrinks it. Custom EQ values write ten zeros for an absent index, and a negative
// index gives an empty list.
TEST_F(ProfileDataTest, HeadsetSettingsAndCustomEqualisers) {
    CDo6533Profiledata profile;
    EXPECT_EQ(profile.GetSystemSetStages(), HeadsetSystemSetStages{});
    HeadsetSystemSetStages s{1, 2, 13, 1, 1, 80, 0, -5};
    profile.SetSystemSetStages(s);
    EXPECT_EQ(profile.GetSystemSetStages(), s);
    EXPECT_EQ(profile.Document()["SystemSetStages"]["CustomEqSeletIndex"].asInt(), 1);
    EXPECT_EQ(profile.Document()["SystemSetStages"]["MicMoniterValue"].asInt(), -5);

    profile.SetCustomEqNames({"Bass", "\xE7\xAC\xAC"});
    EXPECT_EQ(profile.GetCustomEqNames(), (std::vector<std::string>{"Bass", "\xE7\xAC\xAC"}));
    profile.SetCustomEqNames({"Only"});
    EXPECT_EQ(profile.Document()["CustomEQNameInfo"].size(), 1u);

    EXPECT_EQ(profile.GetCustomEqValues(1), std::vector<int>(10, 0));
    EXPECT_EQ(profile.Document()["CustomEQHzValueInfo"][1].size(), 10u);
    profile.SetCustomEqValues(1, {3, 3, 3, 3, 3, 3, 3, 3, 3, 3});
    EXPECT_EQ(profile.GetCustomEqValues(1), std::vector<int>(10, 3));
    EXPECT_TRUE(profile.GetCustomEqValues(-1).empty());
}

// LightInfo in vanto_light.config holds one list per light config index. List 0 has two entries
// with the given Guids, and list 1 has a single entry keyed "mouse".
class LightEffectTest : public ProfileDataTest {
protected:
    void WriteConfig(const std::string& guid0, const std::string& guid1) {
        WriteText(dir_ / "vanto_light.config",
                  R"({"LightInfo": [[{"LightName": "a", "Guid": ")" + guid0 + R"("},
                                      {"LightName": "b", "Guid": ")" + guid1 + R"("}],
                                     [{"LightName": "m", "Guid": "mouse"}]]})");
    }
};

// The selected mode picks an entry of the current list, and the frames come from the LEDEffectList
// of <folder>/<Guid>.light; mode 1 picks effects/two. Red 511 keeps its low byte, 255, members
// that are missing read as 0, and the returned frames are also kept as the cached frames.
TEST_F(LightEffectTest, FramesOfTheSelectedMode) {
    WriteConfig("effects/one", "effects/two");
    std::filesystem::create_directory(dir_ / "effects");
    WriteText(dir_ / "effects/two.light", R"({"LEDEffectList": [
        {"LEDREGMode": 1, "LEDDirection": 1, "LEDBrightness": 5, "LEDSpeed": 2, "LEDMultiColor": 0,
         "red": 511, "green": 2, "blue": 3, "Time": 1500, "Cyle": 2},
        {"LEDREGMode": 4, "Time": 100}]})");
    CBasicProfiledata profile;
    profile.SetLightEffectFolder(dir_.Path());
    EXPECT_TRUE(profile.GetLightEffectFrames().empty());  // no configuration loaded
    EXPECT_FALSE(profile.LoadLightConfig(dir_ / "vanto_light.config").isNull());
    LightSetting s;
    s.mode = 1;
    profile.SetLightInfo(s);
    std::vector<LightEffectFrame> frames = profile.GetLightEffectFrames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (LightEffectFrame{1, 5, 2, 1, 0, 255, 2, 3, 1500, 2}));
    EXPECT_EQ(frames[1].mode, 4);
    EXPECT_EQ(frames[1].time, 100);
    EXPECT_EQ(profile.CachedLightEffectFrames(), frames);

    s.mode = 0;  // "effects/one.light" does not exist
    profile.SetLightInfo(s);
    EXPECT_TRUE(profile.GetLightEffectFrames().empty());
}

// An empty Guid still yields the path <folder>/.light. Frames appear once that file exists, with
// no reload of the configuration.
TEST_F(LightEffectTest, EmptyGuidLooksForDotLight) {
    WriteConfig("", "x");
    CBasicProfiledata profile;
    profile.SetLightEffectFolder(dir_.Path());
    profile.LoadLightConfig(dir_ / "vanto_light.config");
    profile.SetLightInfo(LightSetting{});
    EXPECT_TRUE(profile.GetLightEffectFrames().empty());  // no ".light" yet
    WriteText(dir_ / ".light", R"({"LEDEffectList": [{"LEDREGMode": 5}]})");
    ASSERT_EQ(profile.GetLightEffectFrames().size(), 1u);
    EXPECT_EQ(profile.GetLightEffectFrames()[0].mode, 5);
}

// The Guid here names a path whose ".light" form is a directory, and a path that is not a regular
// file yields no frames.
TEST_F(LightEffectTest, EffectPathMustBeARegularFile) {
    WriteConfig(dir_ / "folder", "x");
    std::filesystem::create_directory(dir_ / "folder.light");
    CBasicProfiledata profile;
    profile.LoadLightConfig(dir_ / "vanto_light.config");
    profile.SetLightInfo(LightSetting{});
    EXPECT_TRUE(profile.GetLightEffectFrames().empty());
}

// A mouse profile also starts at list 0, and that list's k.light does not exist.
// SetLightConfigIndex(1) switches to the list whose entry reads mouse.light.
TEST_F(LightEffectTest, LightConfigIndexSelectsTheList) {
    WriteConfig("k", "k");
    WriteText(dir_ / "mouse.light", R"({"LEDEffectList": [{"LEDREGMode": 7}]})");
    CMouseProfiledata profile;
    profile.SetLightEffectFolder(dir_.Path());
    profile.LoadLightConfig(dir_ / "vanto_light.config");
    profile.SetLightInfo(LightSetting{});
    EXPECT_TRUE(profile.GetLightEffectFrames().empty());  // list 0 (document index): "k.light"
    profile.SetLightConfigIndex(1);
    ASSERT_EQ(profile.GetLightEffectFrames().size(), 1u);
    EXPECT_EQ(profile.GetLightEffectFrames()[0].mode, 7);
}

}  // namespace
}  // namespace quorix
