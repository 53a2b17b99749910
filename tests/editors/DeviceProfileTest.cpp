// The profile bar on a device page: set-up, tabs by kind, the actions with their questions and
// messages, and the device following a switch, a delete and a reset (simulated devices).

#include "DeviceProfileTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace quorix {
namespace {

using profiletest::NoFileWrites;
using profiletest::ProfilePage;
using profiletest::Snapshot;

// A missing control counts as hidden, so a misspelled name fails the expectation rather than
// crashing the test.
bool Visible(CDeviceProfileUI& bar, const char* name) {
    CControlUI* c = bar.FindControl(name);
    return c && c->IsVisible();
}

// The dynamic_cast yields null both for a missing control and for one that is not an option, and
// both read as not selected.
bool Selected(CDeviceProfileUI& bar, const char* name) {
    auto* o = dynamic_cast<COptionUI*>(bar.FindControl(name));
    return o && o->IsSelected();
}

// Writes a lighting mode into a profile file, as the lighting page would have saved it.
void SetLightMode(const std::string& file, int mode) {
    // Only the first device entry's LightInfo.SelectItem changes; every other field stays as
    // written. A failed ASSERT here returns from this helper only, and the calling test carries
    // on.
    Json::Value profile = ReadJsonValue(file);
    profile["Device"][0]["LightInfo"]["SelectItem"] = mode;
    ASSERT_TRUE(WriteJsonFile(file, profile));
}

// Set-up alone must leave one profile, select it in the combo, the name edit and its tooltip, and
// hand its UUID to the device, all without showing any message.
TEST(DeviceProfileBar, SetUpShowsProfile1AndTheDeviceTakesIt) {
    ProfilePage page(1);
    CDeviceProfileUI& bar = page.SetUp();
    EXPECT_EQ(page.ComboTexts(), (std::vector<std::string>{"profile1"}));
    EXPECT_EQ(bar.GetSelectedIndex(), 0);
    EXPECT_EQ(bar.GetNameEditText(), "profile1");
    EXPECT_EQ(bar.FindControl("device_profile_name_edit")->GetToolTip(), "profile1");
    EXPECT_EQ(page.device->GetProfileId(), bar.GetCurrentProfileUUID());
    EXPECT_TRUE(std::filesystem::exists(page.ProfileFile(0)));
    EXPECT_EQ(page.Combo()->GetItemAt(0)->GetFixedHeight(), 30);
    EXPECT_EQ(page.Combo()->GetItemAt(0)->GetUserData(), "profile1");
    // SetUp calls SelectTab(1), and this expects that call to leave the deng tab checked.
    EXPECT_TRUE(Selected(bar, "deng_Op_tab"));
    EXPECT_TRUE(page.log.messages.empty());
}

// The two pages get different folder names, so each builds its own list and profile1 from its own
// default. The keyboard file carries AudioLightInfo and no DPIStages, and the mouse file carries
// DPIStages.
TEST(DeviceProfileBar, KeyboardAndMouseEachStartWithTheirOwnProfile1) {
    ProfilePage keyboard(1, true, "keyboard-model");
    ProfilePage mouse(2, true, "mouse-model");
    keyboard.SetUp();
    mouse.SetUp();
    for (ProfilePage* page : {&keyboard, &mouse}) {
        EXPECT_EQ(page->ComboTexts(), (std::vector<std::string>{"profile1"}));
        // Snapshot maps file names to their bytes, so the count only checks that the list file
        // exists in this page's folder.
        EXPECT_EQ(Snapshot(page->Folder()).count("ProfileList.ini"), 1u);
    }
    const Json::Value kb = ReadJsonValue(keyboard.ProfileFile(0));
    const Json::Value ms = ReadJsonValue(mouse.ProfileFile(0));
    EXPECT_TRUE(kb["Device"][0].isMember("AudioLightInfo"));
    EXPECT_FALSE(kb["Device"][0].isMember("DPIStages"));
    EXPECT_TRUE(ms["Device"][0].isMember("DPIStages"));
    EXPECT_NE(keyboard.Folder(), mouse.Folder());
}

TEST(DeviceProfileBar, CountingRereadsTheListAndTheComboFollows) {
    ProfilePage page(3);
    CDeviceProfileUI& bar = page.SetUp();
    // Another page of the same model adds a profile.
    CProfileList other(page.Folder(), page.device->DefaultProfilePath(), 3);
    ASSERT_TRUE(other.Load());
    ASSERT_EQ(other.Add(), ProfileListStatus::Ok);
    EXPECT_EQ(bar.ReadProfileCount(), 2);
    EXPECT_EQ(page.ComboTexts(), (std::vector<std::string>{"profile1", "profile2"}));
    // A profile's path is the folder plus its UUID plus ".Json". Index 2 lies past the two entries
    // and yields an empty string.
    EXPECT_EQ(bar.GetProfileFilePath(1), page.Folder() + other.Entries()[1].uuid + ".Json");
    EXPECT_EQ(bar.GetProfileFilePath(2), "");
}

// Each case gives a device kind and the visibility expected for the cursor, macro, system and key
// tabs and the three headset tabs. For example, kind 4 shows only the system tab of those four,
// and kind 7 shows only the headset tabs. The deng tab must show for every kind.
TEST(DeviceProfileBar, TabsByDeviceKind) {
    struct Case {
        int kind;
        bool cursor, macro, system, key, headset;
    };
    // As the skin has them: the first five shown, the headset's three hidden.
    const Case cases[] = {
        {1, false, true, true, true, false},  {9, false, true, true, true, false},
        {2, true, true, true, true, false},   {6, true, true, true, true, false},
        {3, false, false, false, false, false}, {4, false, false, true, false, false},
        {5, false, false, false, false, false}, {7, false, false, false, false, true},
    };
    // The UI and the resource path must be set before BuildFromSkin, since the bar is read from
    // the skin under the source tree.
    profiletest::EnsureUi();
    CResourceManager::GetInstance().SetResourcePath(profiletest::SourcePath("skin/"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // A fresh bar for each case, so no visibility carries over from the previous kind.
        CDeviceProfileUI bar;
        ASSERT_TRUE(bar.BuildFromSkin());
        bar.SetDeviceKind(c.kind);
        bar.LoadProfileList();  // no folder: tabs only
        EXPECT_EQ(Visible(bar, "cursor_Op_tab"), c.cursor);
        EXPECT_EQ(Visible(bar, "macro_Op_tab"), c.macro);
        EXPECT_EQ(Visible(bar, "system_Op_tab"), c.system);
        EXPECT_EQ(Visible(bar, "key_Op_tab"), c.key);
        EXPECT_TRUE(Visible(bar, "deng_Op_tab"));
        for (const char* name : {"6533_voice_Op_tab", "magic_Op_tab", "Virtual7.1_Op_tab"})
            EXPECT_EQ(Visible(bar, name), c.headset) << name;
    }
}

// Tabs are numbered from 1: SelectTab(9) must check kProfileTabNames[8] and nothing else. After 8
// and then 0, the result must equal that of 8 alone, with only index 7 checked.
TEST(DeviceProfileBar, SelectTab) {
    profiletest::EnsureUi();
    CResourceManager::GetInstance().SetResourcePath(profiletest::SourcePath("skin/"));
    CDeviceProfileUI bar;
    ASSERT_TRUE(bar.BuildFromSkin());
    bar.SelectTab(9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Selected(bar, kProfileTabNames[i]), i == 8) << i;
    bar.SelectTab(8);
    bar.SelectTab(0);  // out of range: the first seven cleared, 8 and 9 kept
    for (int i = 0; i < 9; ++i) EXPECT_EQ(Selected(bar, kProfileTabNames[i]), i == 7) << i;
}

// Two profiles get the light modes 3 and 8, and the page switches 1, 0, 1, 0. After each switch
// the bar, the device id, the stored selection, the name edit and the light mode must all agree,
// and both kinds of record must have been sent.
TEST(DeviceProfileBar, SwitchingProfilesMakesTheKeyboardFollow) {
    ProfilePage page(1);
    CDeviceProfileUI& bar = page.SetUp();
    page.Click("device_add_btn");
    ASSERT_EQ(page.ComboTexts(), (std::vector<std::string>{"profile1", "profile2"}));
    // Adding shows one message, and the four switches must add none to it.
    EXPECT_EQ(page.log.messages, (std::vector<std::string>{"message_text_27"}));
    EXPECT_EQ(bar.GetSelectedIndex(), 0);  // adding does not switch
    SetLightMode(page.ProfileFile(0), 3);
    SetLightMode(page.ProfileFile(1), 8);

    for (int round = 0; round < 2; ++round) {
        for (int index : {1, 0}) {
            SCOPED_TRACE(index);
            // Traffic is cleared before each switch, so the counts below see only what this switch
            // sent.
            page.sim->ClearTraffic();
            page.Choose(index);
            EXPECT_EQ(bar.GetCurrentProfileUUID(), page.bar->List()->Entries()[size_t(index)].uuid);
            EXPECT_EQ(page.device->GetProfileId(), bar.GetCurrentProfileUUID());
            EXPECT_EQ(page.StoredList()["profileselect"].asInt(), index);
            EXPECT_EQ(bar.GetNameEditText(), index == 1 ? "profile2" : "profile1");
            EXPECT_EQ(page.device->GetLightSetting().mode, index == 1 ? 8 : 3);
            // The settings record and the key table went to the keyboard.
            unsigned settings = 0, keys = 0;
            for (const SimTraffic& t : page.sim->Traffic(page.product)) {
                // Only In packets of at least four bytes whose first byte is 4 are inspected, so
                // byte 3 is always in range. That byte is then matched against 0x06 and 0x09.
                if (t.direction != SimTraffic::Direction::In || t.bytes.size() < 4 || t.bytes[0] != 4) continue;
                // The comparison is a bool that adds as 0 or 1.
                settings += t.bytes[3] == 0x06;
                keys += t.bytes[3] == 0x09;
            }
            EXPECT_GT(settings, 0u);
            EXPECT_GT(keys, 0u);
        }
    }
    EXPECT_EQ(page.log.messages.size(), 1u);
}

// The hand-written list mixes one plain id with a parent-relative path, an absolute path and an
// empty id. Only the plain one must survive loading, so the combo and the device show only it.
TEST(DeviceProfileBar, BadSelectionOrUnsafeIdTouchesNothing) {
    ProfilePage page(2);
    const std::string folder = page.Folder();
    Json::Value good = ReadJsonValue(profiletest::SourcePath("DefaultData/DefaultMouse.Json"));
    good["profilename"] = "good";
    good["profileUUID"] = "2024_01_01_00_00_00_001";
    // The file name equals the kept UUID, so that entry finds its profile file.
    ASSERT_TRUE(WriteJsonFile(folder + "2024_01_01_00_00_00_001.Json", good));
    Json::Value list;
    for (const char* uuid : {"../escape", "2024_01_01_00_00_00_001", "/tmp/abs", ""}) {
        Json::Value e;
        e["profilename"] = uuid;
        e["profileUUID"] = uuid;
        list["profilelist"].append(e);
    }
    list["profileselect"] = 0;
    ASSERT_TRUE(WriteJsonFile(folder + "ProfileList.ini", list));

    CDeviceProfileUI& bar = page.SetUp();
    EXPECT_EQ(page.ComboTexts(), (std::vector<std::string>{"2024_01_01_00_00_00_001"}));
    EXPECT_EQ(page.device->GetProfileId(), "2024_01_01_00_00_00_001");

    // Equality of the folder before and after the bad selections shows that no file was created,
    // changed or removed.
    const auto before = Snapshot(folder);
    // The bar kept one entry, so index 3 lies past it, and -2 is negative. Both calls must return
    // false.
    page.Choose(-1);                          // nothing selected
    EXPECT_FALSE(bar.SelectProfile(3, false));  // beyond the list
    EXPECT_FALSE(bar.SelectProfile(-2, true));
    EXPECT_EQ(Snapshot(folder), before);
    EXPECT_EQ(page.device->GetProfileId(), "2024_01_01_00_00_00_001");
    // The parent-relative id must not have produced a file one level above the device folder.
    EXPECT_FALSE(std::filesystem::exists(page.user.Path() + "escape.Json"));
    EXPECT_TRUE(page.log.messages.empty());
}

// Each case adds two profiles, picks one, and deletes it with the default answer of 1. Deleting
// index 2 of three leaves profile1 and profile2 with selection 1. Deleting index 0 leaves profile2
// and profile3 with selection 0.
TEST(DeviceProfileBar, DeleteSwitchesTheDeviceAndTheFileStaysDeleted) {
    struct Case {
        int chosen;
        std::vector<std::string> left;
        int selection;
    };
    const Case cases[] = {
        {2, {"profile1", "profile2"}, 1},  // the last
        {0, {"profile2", "profile3"}, 0},  // the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        ProfilePage page(1);
        CDeviceProfileUI& bar = page.SetUp();
        page.Click("device_add_btn");
        page.Click("device_add_btn");
        page.Choose(c.chosen);
        const std::string deleted = page.ProfileFile(c.chosen);
        // The device's profile name is the file path, so the device is working on the file about
        // to be deleted.
        ASSERT_EQ(page.device->GetProfileName(), deleted);
        // Cleared so that only the delete's messages are compared.
        page.log.messages.clear();

        page.Click("device_sub_btn");
        EXPECT_EQ(page.log.messages, (std::vector<std::string>{"message_text_30"}));
        EXPECT_EQ(page.ComboTexts(), c.left);
        EXPECT_EQ(bar.GetSelectedIndex(), c.selection);
        EXPECT_EQ(page.StoredList()["profileselect"].asInt(), c.selection);
        EXPECT_FALSE(std::filesystem::exists(deleted));
        // The device already works on the new selection: its saves go there.
        EXPECT_EQ(page.device->GetProfileId(), bar.GetCurrentProfileUUID());
        EXPECT_EQ(page.device->GetProfileName(), page.ProfileFile(c.selection));
        // A save after the delete must go to the new selection. The second existence check shows
        // that the deleted file was not written back.
        EXPECT_TRUE(page.device->SaveProfile());
        EXPECT_FALSE(std::filesystem::exists(deleted));
    }
}

// With a single profile, delete only shows profile_last_text. Then answer 0 refuses every
// question, so add, copy and reset each stop at their question, and the folder, combo and
// selection stay unchanged.
TEST(DeviceProfileBar, TheOnlyProfileIsNotDeletedAndACancelChangesNothing) {
    ProfilePage page(3);
    CDeviceProfileUI& bar = page.SetUp();
    const auto before = Snapshot(page.Folder());
    page.Click("device_sub_btn");
    EXPECT_EQ(page.log.messages, (std::vector<std::string>{"profile_last_text"}));
    // Recording returns the answer only for messages with buttons; plain messages always get 1.
    page.log.answer = 0;
    page.Click("device_add_btn");
    page.Click("device_copy_btn");
    page.Click("device_reset_btn");
    EXPECT_EQ(Snapshot(page.Folder()), before);
    EXPECT_EQ(page.ComboTexts(), (std::vector<std::string>{"profile1"}));
    EXPECT_EQ(bar.GetSelectedIndex(), 0);
}

// While the NoFileWrites object lives, the expected messages show add and copy asking first and
// then failing to write, and the switch to index 1 failing to write. Afterwards the combo, the
// selection, the name and the folder must all be as before.
TEST(DeviceProfileBar, ReadOnlyFolderShowsAMessageAndKeepsTheCombo) {
    ProfilePage page(1);
    CDeviceProfileUI& bar = page.SetUp();
    page.Click("device_add_btn");
    const auto before = Snapshot(page.Folder());
    const std::vector<std::string> texts = page.ComboTexts();
    page.log.messages.clear();
    {
        NoFileWrites full;
        page.Click("device_add_btn");
        page.Click("device_copy_btn");
        page.Choose(1);
    }
    EXPECT_EQ(page.log.messages,
              (std::vector<std::string>{"message_text_27", "profile_write_failed_text", "message_text_28",
                                        "profile_write_failed_text", "profile_write_failed_text"}));
    EXPECT_EQ(page.ComboTexts(), texts);
    EXPECT_EQ(bar.GetSelectedIndex(), 0);  // the failed switch went back
    EXPECT_EQ(bar.GetNameEditText(), "profile1");
    EXPECT_EQ(Snapshot(page.Folder()), before);
}

// The cases build on one another and rename profile 0. "Work" is accepted. "WORK" differs only in
// capitals from its own name and is accepted. "Profile2" matches profile2 regardless of case and
// gives message_text_5. Spaces alone give message_text_25. Empty text changes nothing and shows
// nothing. The file's profilename must follow the combo's first text every time.
TEST(DeviceProfileBar, RenameFromTheNameEdit) {
    ProfilePage page(2);
    CDeviceProfileUI& bar = page.SetUp();
    page.Click("device_add_btn");
    page.log.messages.clear();

    struct Case {
        const char* typed;
        std::vector<std::string> combo;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"Work", {"Work", "profile2"}, {}},
        {"WORK", {"WORK", "profile2"}, {}},                        // itself in other capitals
        {"Profile2", {"WORK", "profile2"}, {"message_text_5"}},     // another's name
        {"   ", {"WORK", "profile2"}, {"message_text_25"}},         // blank
        {"", {"WORK", "profile2"}, {}},                             // empty: nothing happens
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        page.log.messages.clear();
        bar.SetNameEditText(c.typed);
        page.Click("device_profile_edit_save_btn");
        EXPECT_EQ(page.ComboTexts(), c.combo);
        EXPECT_EQ(page.log.messages, c.messages);
        EXPECT_EQ(ReadJsonValue(page.ProfileFile(0))["profilename"].asString(), c.combo[0]);
    }
    // RenameProfile's return codes, as observed: 0 for a name another profile holds, 2 for a blank
    // name, 1 for a rename that went through.
    EXPECT_EQ(bar.RenameProfile("Profile2"), 0);
    EXPECT_EQ(bar.RenameProfile(" "), 2);
    EXPECT_EQ(bar.RenameProfile("Fine"), 1);
}

// Export copies profile1's file byte for byte to the save path and offers "profile1.json" as the
// default name. A keyboard profile imported on this mouse page is refused with
// profile_import_wrong_kind_text. Importing the exported file twice adds "exported" and then
// "exported(1)", taking the file's name rather than its profilename, and the selection stays at 0.
TEST(DeviceProfileBar, ImportChecksTheKindAndExportCopiesTheFile) {
    ProfilePage page(2);
    CDeviceProfileUI& bar = page.SetUp();
    const std::string outside = page.user.Path() + "exported.json";

    page.log.savePath = outside;
    page.Click("device_export_btn");
    EXPECT_EQ(page.log.offeredName, "profile1.json");
    std::string exported, original;
    ASSERT_EQ(ReadRegularFile(outside, exported), FileReadStatus::Ok);
    ASSERT_EQ(ReadRegularFile(page.ProfileFile(0), original), FileReadStatus::Ok);
    EXPECT_EQ(exported, original);

    // A keyboard's profile is refused on a mouse page.
    const std::string keyboard = page.user.Path() + "kb.json";
    ASSERT_TRUE(WriteJsonFile(keyboard, ReadJsonValue(profiletest::SourcePath("DefaultData/DefaultKeyboard.Json"))));
    page.log.openPath = keyboard;
    page.log.messages.clear();
    page.Click("device_import_btn");
    EXPECT_EQ(page.log.messages, (std::vector<std::string>{"profile_import_wrong_kind_text"}));
    EXPECT_EQ(page.ComboTexts(), (std::vector<std::string>{"profile1"}));

    page.log.openPath = outside;
    page.log.messages.clear();
    page.Click("device_import_btn");
    page.Click("device_import_btn");
    EXPECT_TRUE(page.log.messages.empty());
    EXPECT_EQ(page.ComboTexts(), (std::vector<std::string>{"profile1", "exported", "exported(1)"}));
    EXPECT_EQ(bar.GetSelectedIndex(), 0);

    // Cancelled dialogs do nothing.
    page.log.openPath.reset();
    page.log.savePath.reset();
    const auto before = Snapshot(page.Folder());
    page.Click("device_import_btn");
    page.Click("device_export_btn");
    EXPECT_EQ(Snapshot(page.Folder()), before);
}

// profile1 gets light mode 8, which the device loads. A reset answered with 1 must then replace
// the Device section with the default keyboard's, keep the name profile1, and move the device to
// the default light mode.
TEST(DeviceProfileBar, ResetTakesTheDefaultAndTheDeviceFollows) {
    ProfilePage page(1);
    page.SetUp();
    SetLightMode(page.ProfileFile(0), 8);
    // Choosing the index that is already selected still reloads the file, as the following ASSERT
    // requires.
    page.Choose(0);
    ASSERT_EQ(page.device->GetLightSetting().mode, 8);
    page.log.messages.clear();

    page.Click("device_reset_btn");
    EXPECT_EQ(page.log.messages, (std::vector<std::string>{"message_text_22"}));
    Json::Value defaults = ReadJsonValue(profiletest::SourcePath("DefaultData/DefaultKeyboard.Json"));
    Json::Value reset = ReadJsonValue(page.ProfileFile(0));
    EXPECT_EQ(reset["Device"], defaults["Device"]);
    EXPECT_EQ(reset["profilename"].asString(), "profile1");
    EXPECT_EQ(page.device->GetLightSetting().mode, defaults["Device"][0]["LightInfo"]["SelectItem"].asInt());
}

// Two 700-event macros are saved in the folder's library, and two keys are given the assignments
// 0x700001 and 0x700101. The switch must show one message containing message_text_16 and leave no
// key-table entry whose first byte is 0x70 or 0x71, while the file keeps its assignments.
TEST(DeviceProfileBar, MacrosThatDoNotFitLeaveNoMacroKeyOnTheDevice) {
    ProfilePage page(1);
    page.SetUp();
    // Two macros far larger than the keyboard's macro area, played by two keys.
    CMacroLibrary library(page.Folder());
    for (int m = 0; m < 2; ++m) {
        int index = -1;
        ASSERT_EQ(library.Add(nullptr, &index), MacroStatus::Ok);
        std::vector<MacroEvent> events;
        for (int e = 0; e < 700; ++e) events.push_back({kMacroKey, e % 2 == 0, 4 + m, 10});
        // Written (a long macro may come with a warning).
        const MacroStatus saved = library.Save(index, "m" + std::to_string(m), events);
        // Ok and any other status pass; only these three stop the test.
        ASSERT_TRUE(saved != MacroStatus::IoError && saved != MacroStatus::NoSuchMacro && saved != MacroStatus::UnsafeKey);
    }
    Json::Value profile = ReadJsonValue(page.ProfileFile(0));
    profile["Device"][0]["KeyList"][1]["Assignment"] = 0x700001;
    profile["Device"][0]["KeyList"][2]["Assignment"] = 0x700101;
    ASSERT_TRUE(WriteJsonFile(page.ProfileFile(0), profile));

    page.log.messages.clear();
    page.Choose(0);
    ASSERT_EQ(page.log.messages.size(), 1u);
    EXPECT_NE(page.log.messages[0].find("message_text_16"), std::string::npos) << page.log.messages[0];
    const std::vector<uint8_t> table = page.sim->ReadArea(page.model, SimArea::KeyTable);
    // The table is read in three-byte entries. Stopping while p + 2 < size skips any partial
    // trailing entry, and p / 3 names the entry in a failure.
    for (size_t p = 0; p + 2 < table.size(); p += 3) {
        EXPECT_NE(table[p], 0x70) << p / 3;
        EXPECT_NE(table[p], 0x71) << p / 3;
    }
    // The profile itself keeps its macro keys for when the macros are made to fit.
    EXPECT_EQ(ReadJsonValue(page.ProfileFile(0))["Device"][0]["KeyList"][1]["Assignment"].asInt(), 0x700001);
}

// Command 0x06 is faulted with StatusFF and a count of -1 before the switch. The switch must show
// only profile_device_write_failed_text and send no report with byte 3 equal to 0x09 afterwards.
TEST(DeviceProfileBar, ARefusedSwitchIsShownAndStopsThere) {
    ProfilePage page(1);
    page.SetUp();
    page.log.messages.clear();
    page.sim->ClearTraffic();
    SimFault refuse;
    refuse.kind = SimFaultKind::StatusFF;
    refuse.command = 0x06;
    refuse.count = -1;
    page.sim->InjectFault(page.product, refuse);
    page.Choose(0);
    EXPECT_EQ(page.log.messages, (std::vector<std::string>{"profile_device_write_failed_text"}));
    for (const SimTraffic& t : page.sim->Traffic(page.product)) {
        if (t.direction == SimTraffic::Direction::In && t.bytes.size() > 3 && t.bytes[0] == 4) {
            EXPECT_NE(t.bytes[3], 0x09) << "no key table after a refused settings write";
        }
    }
}

// Entry 0's current value begins with 0x70 and is replaced by its default; the expected 0x200400
// matches the default's 0x20, 4 and 0 laid out byte by byte, and the key stays 0. Entry 1's
// default also begins with 0x70, so it packs to 0 but keeps key 1. Entry 2 uses neither value and
// comes out unchanged.
TEST(DeviceProfileBar, KeyListWithoutMacros) {
    std::vector<KeyListEntry> keys(3);
    keys[0].current = {0, 0x70, 1, 1};
    keys[0].defaults = {0, 0x20, 4, 0};
    keys[1].current = {1, 0x71, 0, 3};
    keys[1].defaults = {1, 0x70, 0, 0};  // a macro by default: nothing at all
    keys[2].current = {2, 0x20, 5, 0};
    keys[2].defaults = {2, 0x20, 6, 0};
    const std::vector<KeyListEntry> out = KeyListWithoutMacros(keys);
    EXPECT_EQ(out[0].current.Packed(), 0x200400u);
    EXPECT_EQ(out[0].current.key, 0);
    EXPECT_EQ(out[1].current.Packed(), 0u);
    EXPECT_EQ(out[1].current.key, 1);
    EXPECT_EQ(out[2].current, keys[2].current);
}

// The bar is as high as the rows it shows: no empty band under the page tabs while the
// actions are hidden, room for them while they show.
TEST(DeviceProfileBar, MenuButtonShowsAndHidesTheActions) {
    // The bar, its first child container and that container's content height must all be equal, in
    // both menu states and again after toggling back.
    ProfilePage page(3);
    CDeviceProfileUI& bar = page.SetUp();
    CContainerUI* rows = bar.GetItemAt(0)->AsContainer();
    ASSERT_NE(rows, nullptr);
    const auto fitsItsRows = [&] {
        return bar.GetFixedHeight() == rows->GetFixedHeight() && rows->GetFixedHeight() == rows->ContentSize({}).cy;
    };
    EXPECT_FALSE(bar.IsProfileMenuVisible());
    EXPECT_TRUE(fitsItsRows()) << bar.GetFixedHeight();
    page.Click("profile_fun_spread_btn");
    EXPECT_TRUE(bar.IsProfileMenuVisible());
    EXPECT_TRUE(fitsItsRows()) << bar.GetFixedHeight();
    page.Click("profile_fun_spread_btn");
    EXPECT_FALSE(bar.IsProfileMenuVisible());
    EXPECT_TRUE(fitsItsRows()) << bar.GetFixedHeight();
}

TEST(DeviceProfileBar, PageIsDestroyedWithTheBarRegistered) {
    ProfilePage page(3);
    page.SetUp();
    // Resetting the pointer destroys the page and the bar it owns. The destructor then skips
    // StopAllThreads because device is null.
    page.device.reset();  // the bar dies with the page; nothing is touched twice
    SUCCEED();
}

TEST(DeviceProfileBar, BarRemovedFromALivePageLeavesItsHandlers) {
    ProfilePage page(3);
    CDeviceProfileUI& bar = page.SetUp();
    // After Remove, a new button with the same name is added, and its click sent to the page must
    // show no message.
    ASSERT_TRUE(page.device->Remove(&bar));
    // A click of the same name elsewhere on the page reaches no removed bar.
    auto* button = new CButtonUI;
    button->SetName("device_add_btn");
    page.device->Add(button);
    TNotifyUI msg{"click", button, 0, 0};
    page.device->Notify(msg);
    EXPECT_TRUE(page.log.messages.empty());
}

// Every value of `attribute="..."` in a text.
std::vector<std::string> AttributeValues(const std::string& text, const std::string& attribute) {
    std::vector<std::string> values;
    // The leading space keeps "key" from matching inside a longer attribute name such as "hotkey".
    // With text ` text="a" tooltip="b"` and the attribute "text", the result is {"a"}.
    const std::string start = " " + attribute + "=\"";
    // The search resumes one past each match, and a value with no closing quote ends the scan.
    for (size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
        const size_t from = at + start.size();
        const size_t to = text.find('"', from);
        if (to == std::string::npos) break;
        values.push_back(text.substr(from, to - from));
    }
    return values;
}

// The keys of a language fragment.
std::set<std::string> LanguageKeys(const std::string& file) {
    std::string text;
    // EXPECT rather than ASSERT because the function returns a value. On a failed read the text is
    // empty, and so is the set.
    EXPECT_EQ(ReadRegularFile(file, text), FileReadStatus::Ok) << file;
    const std::vector<std::string> keys = AttributeValues(text, "key");
    return {keys.begin(), keys.end()};
}

// en and cn must hold the same keys. Every key the bar shows must exist in en, whether it is
// listed by hand, a list status message or a skin text or tooltip beginning with "profile_".
// message_text_22 is looked up in main.xml.
TEST(DeviceProfileBar, EveryTextItShowsIsInBothLanguages) {
    const std::set<std::string> en = LanguageKeys(profiletest::SourcePath("skin/lang/en/profilelist.xml"));
    const std::set<std::string> cn = LanguageKeys(profiletest::SourcePath("skin/lang/cn/profilelist.xml"));
    EXPECT_EQ(en, cn);
    std::vector<std::string> used = {"message_text_7", "message_text_16", "message_text_27", "message_text_28",
                                     "message_text_30", "profile_import_title", "profile_export_title",
                                     "profile_device_write_failed_text"};
    // Every status from TooMany through Unreadable, taken by integer value, contributes its
    // message key.
    for (int s = int(ProfileListStatus::TooMany); s <= int(ProfileListStatus::Unreadable); ++s)
        used.push_back(ProfileListStatusMessage(ProfileListStatus(s)));
    // The texts of the skin that are keys.
    std::string skin;
    ASSERT_EQ(ReadRegularFile(profiletest::SourcePath("skin/XML/CustomControlXML/DeviceProfile.xml"), skin), FileReadStatus::Ok);
    for (const char* attribute : {"text", "tooltip"}) {
        for (const std::string& value : AttributeValues(skin, attribute))
            if (value.rfind("profile_", 0) == 0) used.push_back(value);
    }
    for (const std::string& key : used) EXPECT_TRUE(en.count(key)) << key;
    // Shared with the main window's restore question.
    EXPECT_TRUE(LanguageKeys(profiletest::SourcePath("skin/lang/en/main.xml")).count("message_text_22"));
}

}  // namespace
}  // namespace quorix
