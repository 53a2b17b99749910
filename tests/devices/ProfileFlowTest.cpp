// The profile flow of every device kind on simulated devices: each model keeps its own files
// in its own folder, a first start seeds "profile1" from the model's default profile, a change
// is saved and read again after a reconnect, factory settings go into the selected file, and
// deleting a macro keeps every profile's key assignments right.

#include "devices/DevicePageItems.h"
#include "devices/ZentraDO6533Device.h"
#include "devices/ZentraMouseDevice.h"
#include "devices/ZentraMousePadDevice.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileList.h"
#include "tests/devices/DeviceTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

using namespace quorix;
using devtest::OpenCommandLink;

namespace {

// Page rows handed to ApplyPageRow, one per device kind.
constexpr int kRowMouse = 0, kRowKeyboard = 1, kRowPad = 2, kRowHeadset = 3;

std::string DefaultDataFolder() { return std::string(QUORIX_SOURCE_DIR) + "/DefaultData/"; }

// A fresh per-user data root per test.
class DataRoot {
public:
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the new folder's path; the trailing
    // slash lets callers append file names directly.
    DataRoot() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorix-profileflow-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path_ = pattern + "/";
    }
    ~DataRoot() {
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// A device of a kind as the device manager sets it up (folder, slot, page row, model index).
template <typename Device>
std::unique_ptr<Device> Make(const std::shared_ptr<SimBackend>& sim, int row, DeviceKind kind,
                             const std::string& root, const std::string& folder, int modelIndex) {
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    auto d = std::make_unique<Device>(sim);
    EXPECT_TRUE(d->ApplyPageRow(row));
    d->SetDeviceFolderName(folder);
    d->SetFolders(DefaultDataFolder(), root);
    d->BindSlot(devtest::SlotOfKind(kind));
    d->SetModelIndex(modelIndex);
    return d;
}

// The keyboard as the base kind: the keyboard's own class adds its device reads on top.
class KeyboardBase : public CZentraBasicDevice {
public:
    explicit KeyboardBase(std::shared_ptr<HidBackend> backend)
        : CZentraBasicDevice(true, "keyboard_device_key_light", std::move(backend)) {}
    // Threads are stopped in the most derived destructor, while the whole object still exists and
    // before any base destructor runs; the three classes below do the same.
    ~KeyboardBase() override { StopAllThreads(); }
};

class MouseDevice : public CZentraMouseDevice {
public:
    using CZentraMouseDevice::CZentraMouseDevice;
    ~MouseDevice() override { StopAllThreads(); }
};

class PadDevice : public CZentraMousePadDevice {
public:
    using CZentraMousePadDevice::CZentraMousePadDevice;
    ~PadDevice() override { StopAllThreads(); }
};

class HeadsetDevice : public CZentraDO6533Device {
public:
    using CZentraDO6533Device::CZentraDO6533Device;
    ~HeadsetDevice() override { StopAllThreads(); }
};

Json::Value DeviceDocument(const std::string& profileFile) {
    // Device is an array; its first element is the document that these tests compare.
    return JsonElement(JsonMember(ReadJsonValue(profileFile), "Device"), 0);
}

std::string SelectedProfileFile(const std::string& folder) {
    const Json::Value list = ReadJsonValue(folder + "ProfileList.ini");
    // profileselect indexes profilelist: with 1, the second entry's profileUUID plus .Json names
    // the selected file.
    const int selected = int(JsonInt(JsonMember(list, "profileselect")));
    return folder + JsonString(JsonMember(JsonElement(JsonMember(list, "profilelist"), selected), "profileUUID")) +
           ".Json";
}

class ProfileFlow : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = std::make_shared<SimBackend>();
        // The headset is left unplugged; its test only loads a profile and never opens a link.
        for (SimProduct p : {SimProduct::KeyboardWired, SimProduct::MouseWired, SimProduct::MousePad}) sim_->Plug(p);
    }
    std::shared_ptr<SimBackend> sim_;
    DataRoot root_;
};

}  // namespace

TEST_F(ProfileFlow, KeyboardAndMouseKeepTheirOwnFilesSeededFromTheirOwnDefaults) {
    auto keyboard = Make<KeyboardBase>(sim_, kRowKeyboard, DeviceKind::KeyboardWired, root_.Path(), "keyboard-511B", 0);
    auto mouse = Make<MouseDevice>(sim_, kRowMouse, DeviceKind::MouseWired, root_.Path(), "mouse-221C", 1);
    ASSERT_TRUE(OpenCommandLink(*keyboard, SimProduct::KeyboardWired));
    ASSERT_TRUE(OpenCommandLink(*mouse, SimProduct::MouseWired));
    keyboard->OnConnected();
    mouse->OnConnected();
    // OnConnected has loaded each device's profile, which creates the files checked below.
    ASSERT_TRUE(keyboard->IsProfileLoaded());
    ASSERT_TRUE(mouse->IsProfileLoaded());

    struct Case {
        CZentraUSBDevice* device;
        std::string folder;
        const char* defaultFile;
    } cases[] = {{keyboard.get(), root_.Path() + "keyboard-511B/", "DefaultKeyboard.Json"},
                 {mouse.get(), root_.Path() + "mouse-221C/", "DefaultMouse.Json"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const Json::Value list = ReadJsonValue(c.folder + "ProfileList.ini");
        // A first start leaves exactly one list entry, named profile1.
        ASSERT_EQ(JsonSize(JsonMember(list, "profilelist")), 1u);
        EXPECT_EQ(JsonString(JsonMember(list["profilelist"][0], "profilename")), "profile1");
        const std::string file = SelectedProfileFile(c.folder);
        EXPECT_EQ(c.device->GetProfileName(), file);
        // The seeded file's Device document equals that of the model's own shipped default.
        EXPECT_EQ(DeviceDocument(file), DeviceDocument(DefaultDataFolder() + c.defaultFile));
        EXPECT_TRUE(std::filesystem::exists(c.folder + "vanto_light.config"));
    }
    EXPECT_EQ(keyboard->KeyList().size(), JsonSize(DeviceDocument(DefaultDataFolder() + "DefaultKeyboard.Json")["KeyList"]));
    EXPECT_EQ(mouse->KeyList().size(), JsonSize(DeviceDocument(DefaultDataFolder() + "DefaultMouse.Json")["KeyList"]));
    EXPECT_FALSE(mouse->DpiStages().empty());
    // Nothing of either device lands in the shared root.
    EXPECT_FALSE(std::filesystem::exists(root_.Path() + "ProfileList.ini"));

    // A change on the keyboard reaches only the keyboard's file.
    const std::string mouseFileBefore = ReadJsonValue(SelectedProfileFile(cases[1].folder)).toStyledString();
    LightSetting changed = keyboard->GetLightSetting();
    changed.mode = 3;
    changed.brightness = 2;
    changed.red = 200;
    uint32_t words[4] = {};
    // The setting is passed as the four 32-bit words SetLightRecord takes, copied byte for byte.
    std::memcpy(words, &changed, sizeof changed);
    keyboard->SetLightRecord(words[0], words[1], words[2], words[3]);
    ASSERT_TRUE(keyboard->SaveProfile());
    const Json::Value info = DeviceDocument(SelectedProfileFile(cases[0].folder))["LightInfo"];
    // mode is stored as SelectItem and brightness as Light.
    EXPECT_EQ(JsonInt(info["SelectItem"]), 3);
    EXPECT_EQ(JsonInt(info["Light"]), 2);
    EXPECT_EQ(JsonInt(info["Red"]), 200);
    // The mouse's file is compared as text and must be unchanged.
    EXPECT_EQ(ReadJsonValue(SelectedProfileFile(cases[1].folder)).toStyledString(), mouseFileBefore);

    // A new device object (the next start) reads the change back.
    keyboard.reset();
    // The old keyboard object was destroyed first; this new one reads the saved file again when it
    // connects.
    auto again = Make<KeyboardBase>(sim_, kRowKeyboard, DeviceKind::KeyboardWired, root_.Path(), "keyboard-511B", 0);
    ASSERT_TRUE(OpenCommandLink(*again, SimProduct::KeyboardWired));
    again->OnConnected();
    EXPECT_EQ(again->GetLightSetting().mode, 3);
    EXPECT_EQ(again->GetLightSetting().red, 200);
}

TEST_F(ProfileFlow, ProfileKindsTakeTheirOwnValues) {
    auto headset = Make<HeadsetDevice>(sim_, kRowHeadset, DeviceKind::Headset, root_.Path(), "headset-0000", 3);
    // The headset is never linked; loading its profile alone fills its settings.
    headset->LoadProfile();
    ASSERT_TRUE(headset->IsProfileLoaded());
    auto* profile = headset->ProfileAs<CDo6533Profiledata>();
    ASSERT_NE(profile, nullptr);
    // Settings and EQ bands come from the headset profile type, and the headset has no keys.
    EXPECT_EQ(headset->HeadsetSettings(), profile->GetSystemSetStages());
    EXPECT_EQ(headset->EqValues().size(), size_t(kEqBandCount));
    EXPECT_TRUE(headset->KeyList().empty());

    auto mouse = Make<MouseDevice>(sim_, kRowMouse, DeviceKind::MouseWired, root_.Path(), "mouse-221C", 1);
    mouse->LoadProfile();
    ASSERT_NE(mouse->ProfileAs<CMouseProfiledata>(), nullptr);
    EXPECT_EQ(mouse->SystemStages(), mouse->ProfileAs<CMouseProfiledata>()->GetMouseSystemStages());
    // ProfileAs gives null for a type the profile does not have, here the keyboard profile.
    EXPECT_EQ(mouse->ProfileAs<CKeyboardProfiledata>(), nullptr);
}

TEST_F(ProfileFlow, StoredLightModeZeroIsKeptOnConnection) {
    // Mode 0 must survive as well as mode 2; each mode gets its own root, so the two cases share
    // no files.
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        DataRoot root;
        auto pad = Make<PadDevice>(sim_, kRowPad, DeviceKind::MousePad, root.Path(), "mousepad-1004", 2);
        pad->LoadProfile();
        ASSERT_TRUE(pad->IsProfileLoaded());
        LightSetting stored = pad->GetLightSetting();
        stored.mode = uint8_t(mode);
        stored.brightness = 4;
        pad->Profile()->SetLightInfo(stored);
        ASSERT_TRUE(pad->SaveProfile());

        // A second object on the same folder connects and must show what the first one saved.
        auto next = Make<PadDevice>(sim_, kRowPad, DeviceKind::MousePad, root.Path(), "mousepad-1004", 2);
        ASSERT_TRUE(OpenCommandLink(*next, SimProduct::MousePad));
        next->OnConnected();
        EXPECT_EQ(next->GetLightSetting().mode, mode);
        EXPECT_EQ(next->GetLightSetting().brightness, 4);
    }
}

TEST_F(ProfileFlow, WithoutADataFolderTheLedsShowASpectrum) {
    // Built without folders or a model index, the pad has no profile to load.
    auto pad = std::make_unique<PadDevice>(sim_);
    ASSERT_TRUE(pad->ApplyPageRow(kRowPad));
    ASSERT_TRUE(OpenCommandLink(*pad, SimProduct::MousePad));
    pad->OnConnected();
    EXPECT_FALSE(pad->IsProfileLoaded());
    // Without a profile the light falls back to mode 1, and saving fails.
    EXPECT_EQ(pad->GetLightSetting().mode, 1);
    EXPECT_FALSE(pad->SaveProfile());
}

TEST_F(ProfileFlow, FactorySettingsGoIntoTheSelectedProfile) {
    auto pad = Make<PadDevice>(sim_, kRowPad, DeviceKind::MousePad, root_.Path(), "mousepad-1004", 2);
    pad->LoadProfile();
    const std::string file = pad->GetProfileName();
    LightSetting changed = pad->GetLightSetting();
    changed.red = 7;
    changed.mode = 5;
    pad->Profile()->SetLightInfo(changed);
    ASSERT_TRUE(pad->SaveProfile());
    // This guard makes sure the saved change really differs from the default before the reload is
    // tested.
    ASSERT_NE(DeviceDocument(file), DeviceDocument(DefaultDataFolder() + "DefaultMousePad.Json"));

    // ReloadProfile writes the model's default Device document back into the selected file and
    // takes it into memory.
    ASSERT_TRUE(pad->ReloadProfile());
    EXPECT_EQ(DeviceDocument(file), DeviceDocument(DefaultDataFolder() + "DefaultMousePad.Json"));
    EXPECT_EQ(pad->GetLightSetting(), pad->Profile()->GetLightInfo());
    // The file keeps its names.
    EXPECT_FALSE(JsonString(JsonMember(ReadJsonValue(file), "profileUUID")).empty());
}

TEST_F(ProfileFlow, LightNamesComeFromTheModelsLists) {
    auto mouse = Make<MouseDevice>(sim_, kRowMouse, DeviceKind::MouseWired, root_.Path(), "mouse-221C", 1);
    mouse->LoadProfile();
    CMacroLibrary library = mouse->MacroLibrary();
    ASSERT_EQ(library.Add(), MacroStatus::Ok);
    // After one macro is added and the page is refreshed, the macro list holds one name, macro_1.
    mouse->RefreshPage();
    const Json::Value names = ReadJsonValue(DefaultDataFolder() + "default_light.json");
    const Json::Value config = ReadJsonValue(DefaultDataFolder() + "vanto_light.config");
    EXPECT_EQ(mouse->LightNames(LightNameList::Macro), std::vector<std::string>{"macro_1"});
    // The mouse's light lists are element 1 of each list in the shipped files.
    ASSERT_EQ(mouse->LightNames(LightNameList::LightMode).size(), JsonSize(names["DefaultLightName"][1]));
    EXPECT_EQ(mouse->LightNames(LightNameList::LightMode)[0], JsonString(names["DefaultLightName"][1][0]["LightName"]));
    EXPECT_EQ(mouse->LightModeValues().size(), JsonSize(names["DefaultLightName"][1]));
    EXPECT_EQ(mouse->LightNames(LightNameList::Area).size(), JsonSize(names["AreaLightName"][1]));
    ASSERT_EQ(mouse->LightNames(LightNameList::CustomLight).size(), JsonSize(config["LightInfo"][1]));
    // The pad reads its own (empty) macro list file.
    auto pad = Make<PadDevice>(sim_, kRowPad, DeviceKind::MousePad, root_.Path(), "mousepad-1004", 2);
    // The pad and the mouse read different macro list files.
    EXPECT_STREQ(pad->MacroListFileName(), "vanto_macro.config");
    EXPECT_STREQ(mouse->MacroListFileName(), "macro.config");
}

TEST_F(ProfileFlow, EffectFilesAreFoundInTheShippedData) {
    // Every mode of the model's light configuration plays frames from the shipped effect files,
    // although the configuration itself is the copy in the model's folder.
    auto pad = Make<PadDevice>(sim_, kRowPad, DeviceKind::MousePad, root_.Path(), "mousepad-1004", 2);
    pad->LoadProfile();
    LightSetting light = pad->GetLightSetting();
    light.mode = 0;
    pad->Profile()->SetLightInfo(light);
    // Mode 0 has frames taken from the shipped effect files, while the configuration path points
    // into the model's folder.
    EXPECT_FALSE(pad->Profile()->GetLightEffectFrames().empty());
    EXPECT_EQ(pad->Profile()->GetLightConfigPath(), root_.Path() + "mousepad-1004/vanto_light.config");
}

// ---- the page's profile item ----

namespace {

// Records what the device hands to the profile item; LoadProfileList runs a real CProfileList on
// the folder, default file and kind it was given.
class TestProfileItem : public CHorizontalLayoutUI, public IDeviceProfileItem {
public:
    void SetDeviceKind(int kind) override { this->kind = kind; }
    void SetPaths(const std::string& f, const std::string& d) override { folder = f, defaultProfile = d; }
    void LoadProfileList() override {
        CProfileList list(folder, defaultProfile, kind);
        loaded = list.Load();
        uuid = list.CurrentProfileUUID();
    }
    void SelectTab(int n) override { tab = n; }
    std::string GetCurrentProfileUUID() override { return uuid; }
    int kind = 0, tab = 0;
    bool loaded = false;
    std::string folder, defaultProfile, uuid;
};

}  // namespace

TEST_F(ProfileFlow, PageBuildSetsUpTheProfileItem) {
    auto mouse = Make<MouseDevice>(sim_, kRowMouse, DeviceKind::MouseWired, root_.Path(), "mouse-221C", 1);
    auto* item = new TestProfileItem;
    item->SetName(kProfileItemName);
    mouse->Add(item);
    // InitPage finds the item by kProfileItemName and passes it the kind, folder and default
    // profile before the list is loaded.
    mouse->InitPage();
    EXPECT_EQ(mouse->GetProfileControl(), item);
    EXPECT_EQ(item->kind, int(DeviceKind::MouseWired));
    EXPECT_EQ(item->folder, root_.Path() + "mouse-221C/");
    EXPECT_EQ(item->defaultProfile, DefaultDataFolder() + "DefaultMouse.Json");
    EXPECT_TRUE(item->loaded);
    // Tab 1 is selected, and the device takes the item's current UUID as its profile id.
    EXPECT_EQ(item->tab, 1);
    EXPECT_EQ(mouse->GetProfileId(), item->uuid);
    EXPECT_FALSE(mouse->LightNames(LightNameList::LightMode).empty());

    // A page without the item (its class not registered) still builds.
    auto pad = Make<PadDevice>(sim_, kRowPad, DeviceKind::MousePad, root_.Path(), "mousepad-1004", 2);
    // Without the item, InitPage still builds and the profile control stays null.
    pad->InitPage();
    EXPECT_EQ(pad->GetProfileControl(), nullptr);
}

// ---- deleting a macro ----

namespace {

// A key list element as stored.
Json::Value Key(int type, int value1, int value2, int defType, int defValue1, int defValue2) {
    Json::Value k(Json::objectValue);
    // Type, value1 and value2 are packed as type << 16 | value1 << 8 | value2, so Key(0x71, 2, 3,
    // ...) stores 0x710203; for types 0x70 and 0x71, value1 is the macro number.
    k["Assignment"] = type << 16 | value1 << 8 | value2;
    k["DefaultAssignment"] = defType << 16 | defValue1 << 8 | defValue2;
    return k;
}

class MacroDelete : public ProfileFlow {
protected:
    void SetUp() override {
        ProfileFlow::SetUp();
        folder_ = root_.Path() + "mouse-221C/";
        std::filesystem::create_directories(folder_);
        // Three profiles, the second selected; each with its own use of the macros.
        Json::Value list(Json::objectValue);
        for (int p = 0; p < 3; ++p) {
            Json::Value entry(Json::objectValue);
            entry["profilename"] = "profile" + std::to_string(p + 1);
            entry["profileUUID"] = uuids_[p];
            entry["profileislink"] = 0;
            entry["profilelinkmame"] = "";
            list["profilelist"].append(entry);
            Json::Value doc(Json::objectValue);
            Json::Value keys(Json::arrayValue);
            keys.append(Key(0x70, 1, 0, 0x10, 0xF0, 1));    // plays macro 1
            keys.append(Key(0x71, 2, 3, 0x10, 0xF0, 2));    // plays macro 2
            keys.append(Key(0x70, 0, 0, 0x10, 0xF0, 4));    // plays macro 0
            keys.append(Key(0x10, 0xF0, 8, 0x10, 0xF0, 8)); // no macro
            if (p == 1) keys[0] = Key(0x10, 0xF0, 1, 0x10, 0xF0, 1);  // the current one: no macro 1
            if (p == 2) keys[1] = Key(0x10, 0xF0, 2, 0x10, 0xF0, 2);
            doc["KeyList"] = keys;
            Json::Value root(Json::objectValue);
            root["Device"].append(doc);
            root["profilename"] = entry["profilename"];
            root["profileUUID"] = uuids_[p];
            ASSERT_TRUE(WriteJsonFile(folder_ + uuids_[p] + ".Json", root));
        }
        // profileselect 1 makes the second profile the current one.
        list["profileselect"] = 1;
        ASSERT_TRUE(WriteJsonFile(folder_ + "ProfileList.ini", list));
        // The device is created only after the files exist, so LoadProfile reads the second
        // profile.
        mouse_ = Make<MouseDevice>(sim_, kRowMouse, DeviceKind::MouseWired, root_.Path(), "mouse-221C", 1);
        mouse_->LoadProfile();
        ASSERT_TRUE(mouse_->IsProfileLoaded());
        CMacroLibrary library = mouse_->MacroLibrary();
        // Three macros, numbered 0 to 2, exist at the start of every test.
        for (int i = 0; i < 3; ++i) ASSERT_EQ(library.Add(), MacroStatus::Ok);
    }

    // The stored assignments of a profile's keys.
    std::vector<int64_t> Assignments(int profile) const {
        std::vector<int64_t> out;
        const Json::Value keys = DeviceDocument(folder_ + uuids_[profile] + ".Json")["KeyList"];
        for (const Json::Value& k : keys) out.push_back(JsonInt(k["Assignment"]));
        return out;
    }

    std::string folder_;
    const std::string uuids_[3] = {"2026_01_01_00_00_00_001", "2026_01_01_00_00_00_002", "2026_01_01_00_00_00_003"};
    std::unique_ptr<MouseDevice> mouse_;
};

}  // namespace

TEST_F(MacroDelete, KeysGetTheirDefaultsOrMoveDownInEveryProfile) {
    std::vector<std::string> asked;
    const auto yes = [&](const char* key) {
        asked.push_back(key);
        return true;
    };
    // The current profile (the second) does not use macro 1 itself: one question.
    EXPECT_EQ(mouse_->DeleteMacro(1, yes), MacroStatus::Ok);
    EXPECT_EQ(asked, std::vector<std::string>{"message_text_4"});
    // Profile 0's first key played macro 1 (0x700100) and gets its default 0x10F001; the second
    // key played macro 2 (0x710203) and now plays macro 1 (0x710103); profile 2's second key had
    // no macro and stays 0x10F002.
    const int64_t none = 0x10F008, plays0 = 0x700000;
    // Macro 1 -> its default, macro 2 -> macro 1, macro 0 unchanged.
    EXPECT_EQ(Assignments(0), (std::vector<int64_t>{0x10F001, 0x710103, plays0, none}));
    EXPECT_EQ(Assignments(1), (std::vector<int64_t>{0x10F001, 0x710103, plays0, none}));
    EXPECT_EQ(Assignments(2), (std::vector<int64_t>{0x10F001, 0x10F002, plays0, none}));
    // The current profile in memory agrees with its file.
    ASSERT_EQ(mouse_->KeyList().size(), 4u);
    // The in-memory key list follows the same shift: packed 0x710103, key 1.
    EXPECT_EQ(mouse_->KeyList()[1].current.Packed(), 0x710103u);
    EXPECT_EQ(mouse_->KeyList()[1].current.key, 1);
    EXPECT_EQ(mouse_->MacroLibrary().Count(), 2);
    // The remaining macros keep their names; macro_2 is the one that was deleted.
    EXPECT_EQ(mouse_->LightNames(LightNameList::Macro), (std::vector<std::string>{"macro_1", "macro_3"}));
}

TEST_F(MacroDelete, AMacroTheCurrentProfileUsesAsksTwiceAndNoCancelsEverything) {
    struct Case {
        std::vector<bool> answers;
        MacroStatus result;
        size_t questions;
    } cases[] = {
        {{false}, MacroStatus::Cancelled, 1},
        {{true, false}, MacroStatus::Cancelled, 2},
        {{true, true}, MacroStatus::Ok, 2},
    };
    // All cases run on the same fixture: the two cancelled cases must leave every file and the
    // library as they were, so the last case starts from the setup's state.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.questions);
        const auto before = std::vector{Assignments(0), Assignments(1), Assignments(2)};
        std::vector<std::string> asked;
        const auto answer = [&](const char* key) {
            asked.push_back(key);
            // Each question gets the next answer from the case's list.
            return c.answers[asked.size() - 1];
        };
        // Macro 0 is played by a key of the current profile.
        EXPECT_EQ(mouse_->DeleteMacro(0, answer), c.result);
        // A no to the first question ends it there; a macro the current profile uses otherwise
        // asks twice, the second question being message_text_2.
        EXPECT_EQ(asked.size(), c.questions);
        if (c.questions == 2) {
            EXPECT_EQ(asked[1], "message_text_2");
        }
        if (c.result == MacroStatus::Cancelled) {
            EXPECT_EQ(std::vector({Assignments(0), Assignments(1), Assignments(2)}), before);
            EXPECT_EQ(mouse_->MacroLibrary().Count(), 3);
        } else {
            EXPECT_EQ(mouse_->MacroLibrary().Count(), 2);
            // Profile 1's third key played macro 0 and gets its default 0x10F004; profile 0's
            // first key, which played macro 1 (0x700100), now plays macro 0 (0x700000).
            EXPECT_EQ(Assignments(1)[2], 0x10F004);  // its default
            EXPECT_EQ(Assignments(0)[0], 0x700000);  // macro 1 is now macro 0
        }
    }
    // Only two macros remain, so number 7 matches none.
    EXPECT_EQ(mouse_->DeleteMacro(7, [](const char*) { return true; }), MacroStatus::NoSuchMacro);
}
