// Every shipped file of DefaultData/ loaded through the readers the program uses, with its shape
// checked. The files are copied to a temporary folder first, so that nothing here can write into
// the source tree. profiles/make_default_data.py writes them.

#include <gtest/gtest.h>

#include <set>

#include "profiles/DefaultTables.h"
#include "profiles/JsonFile.h"
#include "profiles/MacroLibrary.h"
#include "profiles/ProfileData.h"
#include "tests/profiles/TestFolder.h"

namespace quorix {
namespace {

using test::ReadText;
using test::TestFolder;

// Mode counts by device light index: keyboard, mouse, mouse pad, headset.
constexpr std::array<unsigned, 4> kModeCounts = {31, 10, 9, 9};
// LED counts per device, in the same order as kModeCounts. Each profile's light list must have
// exactly this many entries.
constexpr std::array<unsigned, 4> kLedCounts = {170, 15, 15, 13};

// The JSON files this layer ships (Language.config belongs to start-up).
const std::vector<std::string>& ShippedJsonFiles() {
    // A function-local static, so the list is built once on first use. Names starting with light/
    // lie in a subfolder of the copied data.
    static const std::vector<std::string> files = {
        "DefaultKeyboard.Json", "DefaultMouse.Json", "DefaultMousePad.Json", "DefaultHeadset.Json",
        "default_light.json", "vanto_light.config", "macro.config", "vanto_macro.config",
        "AudioFile.json", "color_option_info.config", "ShootData_0.Shoot", "ShootData_1.Shoot",
        "ShootData_2.Shoot", "ShootData_3.Shoot", "ScreenFrame.json", "light/keyboard_effect.light",
        "light/keyboard_effect_2.light", "light/mouse_effect.light", "light/mousepad_effect.light",
        "light/headset_effect.light"};
    return files;
}

// Collects every key by finding each <Text key=" marker and taking the text up to the next quote.
// The next search starts just past that marker. For example, <Text key="Abc"> yields Abc. If no
// closing quote follows, substr takes the rest of the text.
std::set<std::string> LanguageKeys(const std::string& path) {
    std::set<std::string> keys;
    const std::string text = ReadText(path);
    const std::string marker = "<Text key=\"";
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
        at += marker.size();
        keys.insert(text.substr(at, text.find('"', at) - at));
    }
    return keys;
}

class DefaultDataTest : public ::testing::Test {
protected:
    // Runs once for the suite. The source folder and both language key sets are shared by every
    // test, and all three paths are built from the QUORIX_SOURCE_DIR macro.
    static void SetUpTestSuite() {
        source_ = std::string(QUORIX_SOURCE_DIR) + "/DefaultData";
        enKeys_ = LanguageKeys(std::string(QUORIX_SOURCE_DIR) + "/skin/lang/en/profiles.xml");
        cnKeys_ = LanguageKeys(std::string(QUORIX_SOURCE_DIR) + "/skin/lang/cn/profiles.xml");
    }
    void SetUp() override {
        // Each test gets a fresh recursive copy of the data. A test that rewrites or moves a file
        // therefore affects neither other tests nor the source tree.
        std::filesystem::copy(source_, data_.Path(), std::filesystem::copy_options::recursive);
    }
    std::string File(const std::string& name) const { return data_ / name; }
    // Rows 0 to 3 are the mouse, keyboard, mouse pad and headset profiles, as the tests below use
    // them. Each file is named after its entry in kDefaultProfileNames.
    std::string Profile(int row) const { return File(std::string(kDefaultProfileNames[row]) + ".Json"); }

    // Every name shown to the user must have text in both language files. A failure reports the
    // missing key.
    void ExpectLanguageKey(const std::string& key) {
        EXPECT_TRUE(enKeys_.count(key)) << key << " has no English text";
        EXPECT_TRUE(cnKeys_.count(key)) << key << " has no Chinese text";
    }

    static inline std::string source_;
    static inline std::set<std::string> enKeys_;
    static inline std::set<std::string> cnKeys_;
    TestFolder data_;
};

TEST_F(DefaultDataTest, EveryFileParsesAndIsInTheStoredLayout) {
    for (const std::string& name : ShippedJsonFiles()) {
        Json::Value value = ReadJsonValue(File(name));
        ASSERT_TRUE(value.isObject()) << name;
        // Comparing StyledJsonText of the parsed value with the raw bytes requires each shipped
        // file to be in exactly the layout the writer produces.
        EXPECT_EQ(StyledJsonText(value), ReadText(File(name))) << name << " is not in the styled layout";
    }
}

TEST_F(DefaultDataTest, EnglishAndChineseFragmentsHaveTheSameKeys) {
    EXPECT_FALSE(enKeys_.empty());
    // Requiring the English set to be non-empty stops two empty sets from passing as equal.
    EXPECT_EQ(enKeys_, cnKeys_);
}

TEST_F(DefaultDataTest, DefaultProfilesHaveTheirRootMembers) {
    // Each default profile's profileUUID must equal its own name from kDefaultProfileNames.
    for (int row = 0; row < 4; ++row) {
        Json::Value root = ReadJsonValue(Profile(row));
        EXPECT_TRUE(root["Device"].isArray()) << row;
        EXPECT_EQ(root["profileUUID"].asString(), kDefaultProfileNames[row]);
        EXPECT_TRUE(root["profilename"].isString());
    }
}

TEST_F(DefaultDataTest, KeyboardProfile) {
    CKeyboardProfiledata profile;
    // The fallback path is the same file. The before and after texts show that loading a good file
    // leaves it as it was.
    profile.SetFallbackPath(Profile(1));
    const std::string before = ReadText(Profile(1));
    ASSERT_TRUE(profile.LoadDocument(Profile(1)).isObject());
    EXPECT_EQ(ReadText(Profile(1)), before);  // read, not rewritten

    std::vector<KeyListEntry> keys = profile.GetKeyList();
    ASSERT_EQ(keys.size(), 170u);
    // For each of the 170 keys, both the current and the default assignment must equal the
    // built-in code table entry, with the key's index as its number.
    for (int i = 0; i < 170; ++i) {
        const KeyCode& code = KeyboardDefaultCodes()[i];
        const KeyAssignment expected{static_cast<uint16_t>(i), code.type, code.value1, code.value2};
        EXPECT_EQ(keys[i].current, expected) << "key " << i;
        EXPECT_EQ(keys[i].defaults, expected) << "key " << i;
    }
    // Three table entries are pinned to fixed values, so a matching change to both the table and
    // the file is still caught.
    EXPECT_EQ(KeyboardDefaultCodes()[0], (KeyCode{0x20, 0, 0x29}));
    EXPECT_EQ(KeyboardDefaultCodes()[12], (KeyCode{0x20, 0, 0x45}));
    EXPECT_EQ(KeyboardDefaultCodes()[124], (KeyCode{0xD0, 0xA2, 0x05}));

    LightSetting light = profile.GetLightInfo();
    // Ranges the shipped light setting must keep: mode below the keyboard's mode count, brightness
    // at most 5 and speed at most 4.
    EXPECT_LT(light.mode, kModeCounts[0]);
    EXPECT_LE(light.brightness, 5);
    EXPECT_LE(light.speed, 4);
    EXPECT_EQ(profile.GetLightList().size(), kLedCounts[0]);
    EXPECT_EQ(profile.GetAudioLightInfo().colorType, 1);
    EXPECT_LE(profile.GetSystemStages().pollingRate, 3);
    EXPECT_LE(profile.GetSystemStages().repeatDelay, 3);
    EXPECT_GE(profile.GetFrameIntervalTime(), 60);
    EXPECT_EQ(profile.GetCustomLightGroupIndex(), 0);
    // Each of the six custom light groups holds one colour per keyboard LED (170), and its first
    // colour must have alpha 255.
    for (int group = 0; group < 6; ++group) {
        EXPECT_EQ(JsonSize(profile.Document()["CustomLightMode"]["LightColorInfo"][group]), 170u);
        std::vector<CustomLightColor> colors = profile.GetCustomLightColors(group, 170);
        EXPECT_EQ(colors[0].alpha, 255) << group;
    }
}

TEST_F(DefaultDataTest, MouseProfile) {
    CMouseProfiledata profile;
    profile.SetFallbackPath(Profile(0));
    ASSERT_TRUE(profile.LoadDocument(Profile(0)).isObject());
    std::vector<KeyListEntry> keys = profile.GetKeyList();
    // Mouse buttons are compared by their Packed() value rather than field by field.
    ASSERT_EQ(keys.size(), static_cast<std::size_t>(kMouseKeyCount));
    for (int i = 0; i < kMouseKeyCount; ++i) {
        const KeyCode& code = MouseButtonTable()[i];
        EXPECT_EQ(keys[i].current.Packed(), code.Packed()) << i;
        EXPECT_EQ(keys[i].defaults.Packed(), code.Packed()) << i;
    }
    std::vector<DpiStage> stages = profile.GetDpiStages();
    // All five DPI stages must be active with a positive X value, and the active stage index must
    // point inside them.
    ASSERT_EQ(stages.size(), 5u);
    for (const DpiStage& s : stages) {
        EXPECT_EQ(s.active, 1);
        EXPECT_GT(s.dpiX, 0);
    }
    EXPECT_LT(profile.GetActiveDpiStage(), 5);
    EXPECT_LE(profile.GetMouseSystemStages().reportRate, 4);
    std::vector<CorrectInfoEntry> presets = profile.GetCorrectInfo();
    ASSERT_FALSE(presets.empty());
    // Exactly one correction preset may be selected, and each preset's name must be a language
    // key.
    int selected = 0;
    for (const CorrectInfoEntry& p : presets) {
        selected += p.select != 0;
        ExpectLanguageKey(p.name);
    }
    EXPECT_EQ(selected, 1);
    EXPECT_LT(profile.GetLightInfo().mode, kModeCounts[1]);
    EXPECT_EQ(profile.GetLightList().size(), kLedCounts[1]);
}

TEST_F(DefaultDataTest, MousePadProfile) {
    // The mouse pad uses the basic profile reader, so only its light data is checked.
    CBasicProfiledata profile;
    ASSERT_TRUE(profile.LoadDocument(Profile(2)).isObject());
    EXPECT_LT(profile.GetLightInfo().mode, kModeCounts[2]);
    EXPECT_EQ(profile.GetLightList().size(), kLedCounts[2]);
}

TEST_F(DefaultDataTest, HeadsetProfile) {
    CDo6533Profiledata profile;
    ASSERT_TRUE(profile.LoadDocument(Profile(3)).isObject());
    EXPECT_LT(profile.GetLightInfo().mode, kModeCounts[3]);
    EXPECT_EQ(profile.GetLightList().size(), kLedCounts[3]);
    // Presets are numbered from 1, so preset p reads table row p - 1. Preset 11, for example,
    // reads row 10, whose first value is checked as 18 below.
    for (int preset = 1; preset <= kEqPresetCount; ++preset) {
        const auto& row = EqPresetTable()[preset - 1];
        EXPECT_EQ(profile.GetEqValues(preset), std::vector<int>(row.begin(), row.end())) << preset;
    }
    EXPECT_EQ(EqPresetTable()[10][0], 18);
    HeadsetSystemSetStages s = profile.GetSystemSetStages();
    EXPECT_GE(s.eqType, 1);
    EXPECT_LE(s.eqType, 12);
    EXPECT_GE(s.magicType, 1);
    EXPECT_LE(s.magicType, 4);
    EXPECT_TRUE(profile.GetCustomEqNames().empty());
}

TEST_F(DefaultDataTest, DefaultLightList) {
    Json::Value lights = ReadJsonValue(File(kDefaultLightListFile));
    const Json::Value& modes = lights["DefaultLightName"];
    const Json::Value& areas = lights["AreaLightName"];
    // Both lists hold one entry per device. Each mode's value must equal its position; -1 is the
    // fallback for a missing or non-integer value, so such a value can never match an index.
    ASSERT_EQ(JsonSize(modes), 4u);
    ASSERT_EQ(JsonSize(areas), 4u);
    for (Json::ArrayIndex device = 0; device < 4; ++device) {
        ASSERT_EQ(JsonSize(modes[device]), kModeCounts[device]) << device;
        for (Json::ArrayIndex i = 0; i < modes[device].size(); ++i) {
            const Json::Value& mode = modes[device][i];
            ASSERT_TRUE(mode["LightName"].isString());
            ExpectLanguageKey(mode["LightName"].asString());
            EXPECT_TRUE(mode["visible"].isBool());
            EXPECT_EQ(JsonInt(mode["value"], -1), static_cast<int64_t>(i));
        }
        // Every device must have at least one area name, and each area name must be a language
        // key.
        ASSERT_GE(JsonSize(areas[device]), 1u);
        for (const Json::Value& area : areas[device]) {
            ExpectLanguageKey(JsonString(area["LightName"]));
        }
    }
}

TEST_F(DefaultDataTest, LightConfigurationAndEffectFiles) {
    Json::Value config = ReadJsonValue(File(kLightConfigFile));
    ASSERT_EQ(JsonSize(config["LightInfo"]), 4u);
    for (int device = 0; device < 4; ++device) {
        const Json::Value& list = config["LightInfo"][device];
        ASSERT_EQ(JsonSize(list), kModeCounts[device]);
        CBasicProfiledata profile;
        // The profile reads effect files from the test's copy, and the index selects this device's
        // entry in the configuration. Each mode is then chosen by setting it on the light info
        // before its frames are read.
        profile.SetLightEffectFolder(data_.Path());
        profile.SetLightConfigIndex(device);
        profile.LoadLightConfig(File(kLightConfigFile));
        for (unsigned mode = 0; mode < kModeCounts[device]; ++mode) {
            ExpectLanguageKey(JsonString(list[mode]["LightName"]));
            LightSetting light;
            light.mode = static_cast<uint8_t>(mode);
            profile.SetLightInfo(light);
            // Every mode must give at least one frame. Each frame needs a positive time, a
            // brightness of at most 5 and a frame mode of 0, 1, 2, 4 or 5.
            std::vector<LightEffectFrame> frames = profile.GetLightEffectFrames();
            ASSERT_FALSE(frames.empty()) << "device " << device << " mode " << mode;
            for (const LightEffectFrame& f : frames) {
                EXPECT_GT(f.time, 0);
                EXPECT_LE(f.brightness, 5);
                EXPECT_TRUE(f.mode == 0 || f.mode == 1 || f.mode == 2 || f.mode == 4 || f.mode == 5);
            }
        }
    }
}

TEST_F(DefaultDataTest, MacroIndexFilesAreEmptyLibraries) {
    // Both macro index files hold an empty MacroInfo array, so a library opened on the copy lists
    // nothing, whichever index file it uses.
    EXPECT_TRUE(ReadJsonValue(File(kMacroIndexFile))["MacroInfo"].isArray());
    EXPECT_TRUE(ReadJsonValue(File(kPadMacroIndexFile))["MacroInfo"].isArray());
    EXPECT_TRUE(CMacroLibrary(data_.Path()).List().empty());
    EXPECT_TRUE(CMacroLibrary(data_.Path(), kPadMacroIndexFile).List().empty());
}

TEST_F(DefaultDataTest, RecoilPatternsUseTheBulletForm) {
    // Each of the four recoil files holds 30 bullets of six events each, 6 × 30 = 180. Event k of
    // bullet b is at index 6*b + k; bullet 2's event 3, for example, is index 15.
    for (int gun = 0; gun < 4; ++gun) {
        Json::Value pattern = ReadJsonValue(File("ShootData_" + std::to_string(gun) + ".Shoot"));
        const Json::Value& events = pattern["Events"];
        ASSERT_EQ(JsonSize(events), 180u) << gun;
        for (Json::ArrayIndex b = 0; b < 30; ++b) {
            const auto e = [&](Json::ArrayIndex k) -> const Json::Value& { return events[6 * b + k]; };
            // Each bullet starts with the same fixed pair of type-1 events. Then come a type-4
            // event with delay 5 and a type-5 event with a positive delay. Each of those two is
            // then repeated with the same type and direction and with its last two fields zero.
            EXPECT_EQ(MacroEventFromJson(e(0)), (MacroEvent{1, true, 1, 10}));
            EXPECT_EQ(MacroEventFromJson(e(1)), (MacroEvent{1, false, 1, 0}));
            const MacroEvent x = MacroEventFromJson(e(2));
            const MacroEvent y = MacroEventFromJson(e(3));
            EXPECT_EQ(x.type, 4);
            EXPECT_EQ(x.delay, 5);
            EXPECT_EQ(y.type, 5);
            EXPECT_GT(y.delay, 0);
            EXPECT_EQ(MacroEventFromJson(e(4)), (MacroEvent{4, x.down, 0, 0}));
            EXPECT_EQ(MacroEventFromJson(e(5)), (MacroEvent{5, y.down, 0, 0}));
            for (Json::ArrayIndex k = 0; k < 6; ++k) {
                EXPECT_TRUE(e(k)["Delay"].isIntegral());  // a number here, unlike macro files
                const std::string action = e(k)["Action"].asString();
                EXPECT_TRUE(action == "down" || action == "up");
            }
        }
        ExpectLanguageKey(JsonString(pattern["ShootName"]));
    }
}

TEST_F(DefaultDataTest, AudioFile) {
    const Json::Value root = ReadJsonValue(File("AudioFile.json"));
    const Json::Value& info = root["Device"]["AudioLightInfo"];
    ASSERT_TRUE(info.isObject());
    // The audio light block must have exactly 17 members. Style names are numbered 1 to 4, while
    // the colour members are numbered 0 to 3, and each colour value must lie from 0 to 9.
    EXPECT_EQ(info.size(), 17u);
    EXPECT_TRUE(info["nAudioStyle"].isIntegral());
    for (int i = 0; i < 4; ++i) {
        ExpectLanguageKey(JsonString(info["nStyleName" + std::to_string(i + 1)]));
        for (const char* c : {"nStyleR", "nStyleG", "nStyleB"}) {
            const int64_t v = JsonInt(info[c + std::to_string(i)], -1);
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 9);
        }
    }
}

TEST_F(DefaultDataTest, ColourOptions) {
    const Json::Value root = ReadJsonValue(File("color_option_info.config"));
    const Json::Value& info = root["coloroptioninfo"];
    // A colour counts only if it is exactly eight characters, each a digit or an upper-case A to
    // F.
    const auto isColour = [](const Json::Value& v) {
        const std::string text = JsonString(v);
        return text.size() == 8 && text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    };
    ASSERT_EQ(JsonSize(info["palletDialogcoloroption"]), 20u);
    ASSERT_EQ(JsonSize(info["palletDialogcollectcoloroption"]), 20u);
    for (Json::ArrayIndex i = 0; i < 20; ++i) {
        EXPECT_TRUE(isColour(info["palletDialogcoloroption"][i]["color"]));
        EXPECT_TRUE(isColour(info["palletDialogcollectcoloroption"][i]["color"]));
        EXPECT_TRUE(info["palletDialogcollectcoloroption"][i]["UserData"].isString());
    }
    // The two calls use different fallbacks so a missing member cannot pass: the plain list must
    // select item 0 and the collected list -1.
    EXPECT_EQ(JsonInt(info["palletDialogcoloroption_selectitem"], -1), 0);
    EXPECT_EQ(JsonInt(info["palletDialogcollectcoloroption_selectitem"], 0), -1);
}

TEST_F(DefaultDataTest, ScreenFramesAndDefaultPicture) {
    const Json::Value root = ReadJsonValue(File("ScreenFrame.json"));
    const Json::Value& frames = root["Frame"];
    ASSERT_GE(JsonSize(frames), 1u);
    for (const Json::Value& frame : frames) {
        EXPECT_TRUE(frame["PenColor"].isObject());
        EXPECT_TRUE(frame["BkGroundColor"].isObject());
        EXPECT_TRUE(frame["SaveFameDir"].isString());
    }
    std::string bmp;
    ASSERT_EQ(ReadRegularFile(File("midefault.bmp"), bmp), FileReadStatus::Ok);
    ASSERT_GE(bmp.size(), 54u);
    // Reads four bytes at an offset as a little-endian unsigned value. The top byte is widened to
    // 32 bits before its shift, so the shift cannot reach the sign bit of int.
    const auto u32 = [&](std::size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bmp[at]) | static_cast<uint8_t>(bmp[at + 1]) << 8 |
                                     static_cast<uint8_t>(bmp[at + 2]) << 16 |
                                     static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 3])) << 24);
    };
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // The size field at offset 2 must match the bytes read, and pixel data starts at offset 54. A
    // height of -80 stores rows top-down. At 32 bits per pixel the file must be 54 + 160 × 80 × 4
    // = 51254 bytes.
    EXPECT_EQ(u32(2), bmp.size());
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(18), 160u);                          // width
    EXPECT_EQ(static_cast<int32_t>(u32(22)), -80);     // height, rows top-down
    EXPECT_EQ(static_cast<uint8_t>(bmp[28]), 32);      // bits per pixel
    EXPECT_EQ(bmp.size(), 54u + 160u * 80u * 4u);
}

}  // namespace
}  // namespace quorix
