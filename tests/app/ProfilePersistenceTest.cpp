// What the program keeps on disk: one data folder per device model, the profiles of a
// keyboard and a mouse connected together kept apart, and "AudioFile.json" seeded from the
// shipped copy.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <memory>

#include "app/AudioFile.h"
#include "app/DeviceManager.h"
#include "app/DeviceSelectorTable.h"
#include "app/KeyEditorConnection.h"
#include "app/MainWnd.h"
#include "devices/ZentraUSBDevice.h"
#include "link/Discovery.h"
#include "profiles/JsonFile.h"
#include "sim/SimBackend.h"
#include "tests/app/ProgramControlsSetup.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/platform/TempFolder.h"
#include "ui/program/DeviceOptionUI.h"

using namespace quorix;
using quorix::testing::ScopedEnv;
using quorix::testing::TempFolder;

namespace {

// The per-user data folder of every in-process window of this program is a temporary one:
// connecting a device writes its profile files there, never into the user's own folder.
class PrivateDataHome : public ::testing::Environment {
public:
    // Runs once before any test: every window in this process then keeps its files under the
    // temporary folder, and setenv's 1 overwrites a value already set.
    void SetUp() override {
        folder_ = std::make_unique<TempFolder>();
        ::setenv("XDG_DATA_HOME", (folder_->Path() + "data").c_str(), 1);
    }
    // Removing the folder after the last test deletes every profile file the tests wrote.
    void TearDown() override { folder_.reset(); }

private:
    std::unique_ptr<TempFolder> folder_;
};
// Registering during static initialisation lets the framework own the environment and run it
// before the first test; the pointer is kept only so the call happens.
const auto* const kPrivateDataHome = ::testing::AddGlobalTestEnvironment(new PrivateDataHome);

// The shipped copies in the source tree, which every seeded or reset file is compared with.
std::string DefaultDataFolder() { return std::string(QUORIX_SOURCE_DIR) + "/DefaultData/"; }

// The first element of the "Device" array, where each profile keeps its model's members.
Json::Value DeviceDocument(const std::string& file) { return JsonElement(JsonMember(ReadJsonValue(file), "Device"), 0); }

// The profile list is read as JSON: profileselect indexes profilelist, and that entry's UUID plus
// ".Json" names the file; with profileselect 0 it is the first entry's file.
std::string SelectedProfileFile(const std::string& folder) {
    const Json::Value list = ReadJsonValue(folder + "ProfileList.ini");
    const int selected = int(JsonInt(JsonMember(list, "profileselect")));
    return folder + JsonString(JsonMember(JsonElement(JsonMember(list, "profilelist"), selected), "profileUUID")) +
           ".Json";
}

}  // namespace

TEST(ModelFolders, EachModelHasItsOwnStableFolder) {
    // Expected names in the selector table's order, from the first row to the fourth.
    const char* expected[] = {"mouse-221C", "keyboard-511B", "mousepad-1004", "headset-0000"};
    std::vector<std::string> names;
    for (size_t row = 0; row < kDeviceSelectorTable.size(); ++row) {
        EXPECT_EQ(ModelFolderName(kDeviceSelectorTable[row]), expected[row]);
        names.push_back(ModelFolderName(kDeviceSelectorTable[row]));
    }
    // After sorting, std::unique returns the end only if no two adjacent names match, so no two
    // models share a folder.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

namespace {

class ProfilePersistence : public ::testing::Test {
protected:
    void SetUp() override {
        if (!CUiApplication::IsUiThread()) GTEST_SKIP() << "needs the toolkit application";
        test::PrepareProgramControls();
        sim_ = std::make_shared<SimBackend>();
        SetDefaultHidBackend(sim_);
        window_ = std::make_unique<CMainWnd>(MessageBus(bus_.Path()));
        // Workers are off, so devices arrive only when the test runs pass_.
        window_->SetStartWorkers(false);
        ASSERT_TRUE(window_->Create(kNoWindow, "quorix-profile-persistence-test", ui_style::kVisible, 0, 0,
                                    kMainWindowWidth, kMainWindowHeight));
        // The window must have built its selector items before discovery can fill their slots.
        ASSERT_TRUE(test::ProcessUntil([&] { return Devices().ItemCount() >= 2; }));
        Devices().SetPollSleep([](int) {});
        DiscoveryCallbacks callbacks;
        // Arrival and removal call the device manager directly, not through window messages.
        callbacks.arrival = [this](size_t slot) { Devices().OnArrival(slot); };
        callbacks.removal = [this](size_t slot) { Devices().OnRemoval(slot); };
        pass_ = std::make_unique<DiscoveryPass>(Devices().Slots(), callbacks);
    }
    void TearDown() override {
        pass_.reset();
        if (window_) {
            window_->DestroyWindow();
            window_.reset();
            CUiApplication::ProcessPendingEvents();
        }
        ResetDefaultHidBackend();
    }
    CDeviceManager& Devices() { return window_->Devices(); }
    // Connects the model whose device object is of `kind`.
    CZentraUSBDevice* Connect(const std::vector<CZentraUSBDevice*>& list) {
        // Exactly one device of the kind is expected; an empty list gives null, which the caller
        // checks.
        EXPECT_EQ(list.size(), 1u);
        if (list.empty()) return nullptr;
        CZentraUSBDevice* device = list[0];
        // Firing the connect timer by hand starts the connection without waiting for the timer.
        Devices().OnItemTimer(*Devices().ItemOf(device), option_timer::kConnect);
        EXPECT_TRUE(test::ProcessUntil([&] { return device->HasConnected(); }, 20000));  // on its queue first
        return device;
    }

    TempFolder bus_;
    std::shared_ptr<SimBackend> sim_;
    std::unique_ptr<CMainWnd> window_;
    std::unique_ptr<DiscoveryPass> pass_;
};

}  // namespace

TEST_F(ProfilePersistence, KeyboardAndMouseConnectedTogetherKeepTheirOwnProfiles) {
    sim_->Plug(SimProduct::KeyboardWired);
    sim_->Plug(SimProduct::MouseWired);
    // One pass finds both plugged devices.
    ASSERT_TRUE(pass_->Run());
    CZentraUSBDevice* keyboard = Connect(Devices().Keyboards());
    CZentraUSBDevice* mouse = Connect(Devices().Mice());
    ASSERT_TRUE(keyboard && mouse);
    ASSERT_TRUE(keyboard->IsProfileLoaded());
    ASSERT_TRUE(mouse->IsProfileLoaded());

    // The window's start-up seeded the music styles into the per-user data folder itself.
    EXPECT_EQ(ReadJsonValue(keyboard->GetUserDataRoot() + "AudioFile.json"),
              ReadJsonValue(DefaultDataFolder() + "AudioFile.json"));

    const std::string keyboardFolder = keyboard->GetUserDataFolder();
    const std::string mouseFolder = mouse->GetUserDataFolder();
    EXPECT_NE(keyboardFolder, mouseFolder);
    // Each model has its own folder under the same root, named as the ModelFolders test expects.
    EXPECT_EQ(keyboardFolder, keyboard->GetUserDataRoot() + "keyboard-511B/");
    EXPECT_EQ(mouseFolder, mouse->GetUserDataRoot() + "mouse-221C/");
    const std::string keyboardFile = SelectedProfileFile(keyboardFolder);
    const std::string mouseFile = SelectedProfileFile(mouseFolder);
    EXPECT_EQ(keyboard->GetProfileName(), keyboardFile);
    EXPECT_EQ(mouse->GetProfileName(), mouseFile);

    // Each file holds its own model's document: the keyboard's key table and members, the
    // mouse's DPI stages.
    const Json::Value keyboardDoc = DeviceDocument(keyboardFile);
    const Json::Value mouseDoc = DeviceDocument(mouseFile);
    // Both profiles were seeded from their model's shipped default, so the key lists match those
    // defaults in size.
    EXPECT_EQ(JsonSize(keyboardDoc["KeyList"]), JsonSize(DeviceDocument(DefaultDataFolder() + "DefaultKeyboard.Json")["KeyList"]));
    EXPECT_EQ(JsonSize(mouseDoc["KeyList"]), JsonSize(DeviceDocument(DefaultDataFolder() + "DefaultMouse.Json")["KeyList"]));
    EXPECT_TRUE(keyboardDoc.isMember("CustomLightMode"));
    EXPECT_FALSE(keyboardDoc.isMember("DPIStages"));
    EXPECT_TRUE(mouseDoc.isMember("DPIStages"));
    EXPECT_FALSE(mouseDoc.isMember("CustomLightMode"));

    // A lighting change on the keyboard is saved in the keyboard's file only.
    const std::string mouseBefore = ReadJsonValue(mouseFile).toStyledString();
    LightSetting light = keyboard->GetLightSetting();
    light.red = 77;
    light.green = 66;
    // The setting's bytes are handed over as four 32-bit words; the array starts at zero, so bytes
    // the setting does not fill stay zero.
    uint32_t words[4] = {};
    std::memcpy(words, &light, sizeof light);
    keyboard->SetLightRecord(words[0], words[1], words[2], words[3]);
    ASSERT_TRUE(keyboard->SaveProfile());
    EXPECT_EQ(JsonInt(DeviceDocument(keyboardFile)["LightInfo"]["Red"]), 77);
    EXPECT_EQ(JsonInt(DeviceDocument(keyboardFile)["LightInfo"]["Green"]), 66);
    EXPECT_EQ(ReadJsonValue(mouseFile).toStyledString(), mouseBefore);
}

// ---- "AudioFile.json" ----

TEST(AudioFile, FirstStartSeedsTheWorkingCopyFromTheShippedOne) {
    TempFolder user;
    // The user folder starts empty, so the shipped file is copied into it and read from there.
    const AudioFileState state = LoadAudioFile(DefaultDataFolder(), user.Path());
    EXPECT_EQ(state.path, user.Path() + "AudioFile.json");
    EXPECT_EQ(ReadJsonValue(state.path), ReadJsonValue(DefaultDataFolder() + "AudioFile.json"));
    const Json::Value info = ReadJsonValue(DefaultDataFolder() + "AudioFile.json")["Device"]["AudioLightInfo"];
    EXPECT_EQ(state.styles, MusicStylesFromJson(info));
    EXPECT_EQ(state.styles.names[0], JsonString(info["nStyleName1"]));
    EXPECT_EQ(state.styles.values[0][0], JsonInt(info["nStyleR0"]));
}

TEST(AudioFile, AWorkingCopyIsKeptAndADamagedOneSetAside) {
    TempFolder user;
    const std::string path = user.Path() + "AudioFile.json";
    struct Case {
        const char* text;
        bool kept;
    } cases[] = {
        {R"({"Device": {"AudioLightInfo": {"nAudioStyle": 2, "nStyleName3": "mine", "nStyleB2": 14}}, "x": 1})", true},
        {R"({"Other": 1})", false},  // no "Device": the shipped copy replaces it
        {"{ not json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(path, std::ios::trunc) << c.text;
        const AudioFileState state = LoadAudioFile(DefaultDataFolder(), user.Path());
        if (c.kept) {
            EXPECT_EQ(state.styles.selected, 2);
            EXPECT_EQ(state.styles.names[2], "mine");
            EXPECT_EQ(state.styles.values[2][2], kMusicStyleMaxValue);  // clamped to the slider
            EXPECT_EQ(JsonInt(ReadJsonValue(path)["x"]), 1);
        } else {
            EXPECT_EQ(ReadJsonValue(path), ReadJsonValue(DefaultDataFolder() + "AudioFile.json"));
        }
    }
    // At least one damaged file must have been moved aside under the "AudioFile.json.damaged-"
    // prefix, not deleted.
    bool setAside = false;
    for (const auto& e : std::filesystem::directory_iterator(user.Path()))
        setAside = setAside || e.path().filename().string().rfind("AudioFile.json.damaged-", 0) == 0;
    EXPECT_TRUE(setAside);
}

TEST(AudioFile, SavingKeepsTheOtherMembersAndResetRestoresTheShippedCopy) {
    TempFolder user;
    AudioFileState state = LoadAudioFile(DefaultDataFolder(), user.Path());
    // Members outside the styles are added on disk and the file is reloaded, to show that saving
    // writes them back.
    Json::Value root = ReadJsonValue(state.path);
    root["Extra"] = "kept";
    root["Device"]["Other"] = 5;
    ASSERT_TRUE(WriteJsonFile(state.path, root));
    state = LoadAudioFile(DefaultDataFolder(), user.Path());

    MusicStyleSet styles = state.styles;
    styles.selected = 3;
    styles.names[3] = "late";
    styles.values[3] = {1, 2, 3};
    ASSERT_TRUE(SaveMusicStyles(state, styles));
    const Json::Value saved = ReadJsonValue(state.path);
    EXPECT_EQ(JsonString(saved["Extra"]), "kept");
    EXPECT_EQ(JsonInt(saved["Device"]["Other"]), 5);
    // 17 members: the selection, four names and twelve values (four styles with three values
    // each).
    EXPECT_EQ(saved["Device"]["AudioLightInfo"].size(), 17u);
    EXPECT_EQ(LoadAudioFile(DefaultDataFolder(), user.Path()).styles, styles);

    // Reset copies the shipped file over the working copy and reloads the styles into state.
    ASSERT_TRUE(ResetAudioFile(state, DefaultDataFolder()));
    EXPECT_EQ(ReadJsonValue(state.path), ReadJsonValue(DefaultDataFolder() + "AudioFile.json"));
    EXPECT_EQ(state.styles, LoadAudioFile(DefaultDataFolder(), user.Path()).styles);
}

TEST(AudioFile, WithoutAShippedCopyTheSetStaysEmpty) {
    TempFolder user, shipped;
    // The shipped folder is empty, so nothing is copied and no working file is created.
    const AudioFileState state = LoadAudioFile(shipped.Path(), user.Path());
    EXPECT_EQ(state.styles, MusicStyleSet{});
    EXPECT_FALSE(std::filesystem::exists(state.path));
}
