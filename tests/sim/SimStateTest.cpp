// The simulated devices keep their memory across runs in a state folder: what the host wrote
// comes back in the next backend on that folder, light frames are never written, a damaged
// file is set aside and the factory memory used.

#include "sim/SimBackend.h"
#include "tests/platform/TempFolder.h"
#include "tests/sim/SimTestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace quorix;
using namespace simtest;
using quorix::testing::ScopedEnv;
using quorix::testing::TempFolder;

namespace {

const SimArea kKept[] = {SimArea::Settings, SimArea::KeyTable, SimArea::Colours,
                         SimArea::Macros,   SimArea::Recoil,   SimArea::Screen};

// A file that does not exist yet reads as an empty string, so the mouse pad test can poll before
// the file appears.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode keeps the text exact, and the temporary stream closes at the end of the statement,
// so the file is complete before anything reads it.
void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Sorted because directory iteration order is not specified.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Host writes on the keyboard's command collection, bracketed as the program does.
void WriteThroughCommands(SimBackend& sim) {
    // A failed ASSERT here returns only from this helper, not from the calling test; each reply's
    // status is at byte 7.
    auto h = sim.Open(SimBackend::CommandPath(SimProduct::KeyboardWired), HidOpenFlags{true, true, true, false});
    ASSERT_TRUE(h);
    ASSERT_EQ(Exchange(*h, Request(kSimBegin)).r[7], kSimStatusOk);
    ASSERT_EQ(Exchange(*h, Request(kSimWriteSettings, 3, 1, {9, 3, 4})).r[7], kSimStatusOk);   // mode, brightness, speed
    ASSERT_EQ(Exchange(*h, Request(kSimWriteKeys, 3, 6, {0x20, 0x04, 0x00})).r[7], kSimStatusOk);  // position 2
    ASSERT_EQ(Exchange(*h, Request(kSimWriteMacros, 4, 16, {1, 2, 3, 4})).r[7], kSimStatusOk);
    ASSERT_EQ(Exchange(*h, Request(kSimWriteColours, 3, 30, {7, 8, 9})).r[7], kSimStatusOk);
    // Writing two bytes at 0x010010 is why the next run expects a screen area of 0x010010 + 2 =
    // 0x010012 bytes.
    ASSERT_EQ(Exchange(*h, Request(kSimPrepareScreen)).r[7], kSimStatusOk);
    ASSERT_EQ(Exchange(*h, Request(kSimWriteScreen, 2, 0x010010, {0xAB, 0xCD})).r[7], kSimStatusOk);
    ASSERT_EQ(Exchange(*h, Request(kSimEnd)).r[7], kSimStatusOk);
}

}  // namespace

TEST(SimState, WhatTheHostWroteComesBackInTheNextRun) {
    TempFolder state;
    std::vector<std::vector<uint8_t>> written;
    {
        // Scoped so that the destructor, which saves what is still pending, runs before the file
        // is checked and reloaded.
        SimBackend first(state.Path());
        first.Plug(SimProduct::KeyboardWired);
        WriteThroughCommands(first);
        ASSERT_TRUE(first.SwitchProfile(SimModel::Keyboard, 2));  // a change made on the device
        for (SimArea a : kKept) written.push_back(first.ReadArea(SimModel::Keyboard, a));
        // A temporary file left by a crash mid-write is not the memory.
        WriteText(state.Path() + "keyboard.txt.tmp.1.1", "settings: 00");
    }  // the run ends: what is not saved yet is saved now
    ASSERT_TRUE(std::filesystem::exists(state.Path() + "keyboard.txt"));
    // Only the device that changed has a file.
    EXPECT_FALSE(std::filesystem::exists(state.Path() + "mouse.txt"));

    SimBackend second(state.Path());
    // An empty list shows that the stray temporary file was not taken for a damaged state file.
    EXPECT_TRUE(second.DamagedStateFiles().empty());
    for (size_t i = 0; i < std::size(kKept); ++i)
        EXPECT_EQ(second.ReadArea(SimModel::Keyboard, kKept[i]), written[i]) << "area " << i;
    EXPECT_EQ(second.ActiveProfile(SimModel::Keyboard), 2u);
    // Byte 1 of profile 0's record is the 9 written at settings address 1.
    EXPECT_EQ(second.SettingsRecord(SimModel::Keyboard, 0)[1], 9);
    EXPECT_EQ(second.ReadArea(SimModel::Keyboard, SimArea::Screen).size(), 0x010012u);

    // The receiver product reaches the same memory, so the same file.
    SimBackend third(state.Path());
    // The receiver product reaches the same keyboard model, so it reads what the wired product
    // wrote in the first run.
    third.Plug(SimProduct::KeyboardReceiver);
    auto h = third.Open(SimBackend::CommandPath(SimProduct::KeyboardReceiver), HidOpenFlags{true, true, true, false});
    ASSERT_TRUE(h);
    const Reply r = Exchange(*h, Request(kSimReadSettings, 3, 1));
    // Reply data starts at byte 8, so bytes 8 to 10 are the three settings read from address 1.
    EXPECT_EQ(std::vector<uint8_t>(r.r.begin() + 8, r.r.begin() + 11), (std::vector<uint8_t>{9, 3, 4}));
}

TEST(SimState, TheFileIsNamedHexLinesAndIsWrittenSoonAfterAChange) {
    TempFolder state;
    SimBackend sim(state.Path());
    sim.Plug(SimProduct::MousePad);
    ASSERT_TRUE(sim.WriteArea(SimModel::MousePad, SimArea::Settings, 1, {0x0A, 0xFF}));
    // Written by the backend's own saver, without SaveState or the end of the run.
    const std::string path = state.Path() + "mousepad.txt";
    // Polls every 20 ms for up to 20 s; if the line never shows, the checks below fail and print
    // the file's head.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Lowercase hex bytes separated by spaces: address 0 is still 00, then the written 0a ff.
    while (ReadText(path).find("settings: 00 0a ff") == std::string::npos && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string text = ReadText(path);
    EXPECT_NE(text.find("\nmodel: mousepad\n"), std::string::npos) << text.substr(0, 200);
    EXPECT_NE(text.find("\nsettings: 00 0a ff "), std::string::npos) << text.substr(0, 200);
    // For the mouse pad, recoil and screen have nothing after their colon.
    for (const char* line : {"\nkey_table: ", "\ncolours: ", "\nrecoil:\n", "\nscreen:\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(SimState, LightFramesAndReadsAreNotWritten) {
    TempFolder state;
    SimBackend sim(state.Path());
    sim.Plug(SimProduct::KeyboardWired);
    auto h = sim.Open(SimBackend::CommandPath(SimProduct::KeyboardWired), HidOpenFlags{true, true, true, false});
    ASSERT_TRUE(h);
    // Packets at 0, 56, ... 448, the last one that still ends by 512: 9 per frame, 180 in all.
    for (int f = 0; f < 20; ++f)
        for (unsigned at = 0; at + 56 <= 512; at += 56) ASSERT_EQ(Exchange(*h, Request(kSimLightFrame, 56, at)).r[7], 0);
    ASSERT_EQ(Exchange(*h, Request(kSimReadSettings, 56, 0)).r[7], 0);
    sim.SetPowerStatus(SimModel::Keyboard, 50, 1);
    // Succeeds with nothing to write; light frames, the read and the power status leave no file.
    EXPECT_TRUE(sim.SaveState());
    EXPECT_TRUE(FilesIn(state.Path()).empty());
}

TEST(SimState, ADamagedFileIsSetAsideAndTheFactoryMemoryUsed) {
    // A good file to spoil, and the factory memory to compare with.
    TempFolder good;
    {
        // Saved when the block ends; the text is both the base to spoil and the expected output of
        // a fresh save.
        SimBackend sim(good.Path());
        ASSERT_TRUE(sim.WriteArea(SimModel::Keyboard, SimArea::KeyTable, 0, {0x20, 0x05, 0x00}));
    }
    const std::string valid = ReadText(good.Path() + "keyboard.txt");
    ASSERT_FALSE(valid.empty());
    // No folder means factory memory, which every spoiled case must fall back to.
    SimBackend factory;
    // Swaps the whole line that starts with name and a colon. The name must begin a line after the
    // first, and an empty replacement leaves an empty line.
    auto replaceLine = [&](const std::string& name, const std::string& line) {
        const size_t at = valid.find("\n" + name + ":");
        const size_t end = valid.find('\n', at + 1);
        return valid.substr(0, at + 1) + line + valid.substr(end);
    };
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"not our format", "garbage\n"},
        {"empty", ""},
        {"cut off mid-line", valid.substr(0, valid.size() / 2)},
        {"another model", replaceLine("model", "model: mouse")},
        {"settings too short", replaceLine("settings", "settings: 00 01")},
        {"not hex", replaceLine("key_table", "key_table: zz")},
        {"an area missing", replaceLine("macros", "")},
        {"an unknown area", valid + "extra: 01\n"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder state;
        const std::string path = state.Path() + "keyboard.txt";
        WriteText(path, c.text);
        SimBackend sim(state.Path());
        for (SimArea a : kKept)
            EXPECT_EQ(sim.ReadArea(SimModel::Keyboard, a), factory.ReadArea(SimModel::Keyboard, a));
        ASSERT_EQ(sim.DamagedStateFiles().size(), 1u);
        const std::string aside = sim.DamagedStateFiles()[0];
        // rfind from position 0 checks that the set-aside name starts with the original path plus
        // ".damaged-".
        EXPECT_EQ(aside.rfind(path + ".damaged-", 0), 0u) << aside;
        EXPECT_EQ(ReadText(aside), c.text);  // kept as it was
        // The file is set aside by moving it, so the original name no longer exists.
        EXPECT_FALSE(std::filesystem::exists(path));
        // The next change writes a good file again.
        ASSERT_TRUE(sim.WriteArea(SimModel::Keyboard, SimArea::KeyTable, 0, {0x20, 0x05, 0x00}));
        EXPECT_TRUE(sim.SaveState());
        // The same write as in the good run must reproduce the good file byte for byte.
        EXPECT_EQ(ReadText(path), valid);
    }
}

TEST(SimState, WithoutAFolderNothingIsKept) {
    TempFolder state;
    {
        SimBackend sim(state.Path());
        ASSERT_TRUE(sim.WriteArea(SimModel::Mouse, SimArea::KeyTable, 0, {0x10, 0x02, 0x00}));
    }
    SimBackend fresh;  // the tests' default, and what "none" gives
    EXPECT_TRUE(fresh.StateFolder().empty());
    // The saved key table had 0x02 here; 0x01 shows that the folder's file was not loaded.
    EXPECT_EQ(fresh.ReadArea(SimModel::Mouse, SimArea::KeyTable)[1], 0x01);
    EXPECT_TRUE(fresh.SaveState());
}

TEST(SimState, TheFolderComesFromTheEnvironment) {
    // Rules the table pins down: "none" in any case turns keeping off, and an explicit path gains
    // a trailing slash. Otherwise an absolute XDG_STATE_HOME gives App/simulator under it, and
    // without one HOME/.local/state is used. An empty application name gives no folder.
    struct Case {
        const char* named;      // QUORIX_SIMULATE_STATE (null: unset)
        const char* stateHome;  // XDG_STATE_HOME
        const char* home;       // HOME
        const char* app;
        const char* expected;
    } cases[] = {
        {"none", "/s", "/h", "App", ""},
        {"NONE", nullptr, "/h", "App", ""},
        {"/kept/here", "/s", "/h", "App", "/kept/here/"},
        {nullptr, "/s", "/h", "App", "/s/App/simulator/"},
        {"", "/s/", "/h", "App", "/s/App/simulator/"},
        {nullptr, nullptr, "/h", "App", "/h/.local/state/App/simulator/"},
        {nullptr, "relative", "/h", "App", "/h/.local/state/App/simulator/"},
        {nullptr, "/s", "/h", "", ""},  // no application name: tests get factory memory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.named ? c.named : "(unset)") + " " + (c.stateHome ? c.stateHome : "(unset)"));
        ScopedEnv named("QUORIX_SIMULATE_STATE", c.named);
        ScopedEnv stateHome("XDG_STATE_HOME", c.stateHome);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(SimStateFolderFromEnvironment(c.app), c.expected);
    }
}

TEST(SimState, TheEnvironmentsFolderReachesTheBackend) {
    TempFolder state;
    // With timing unset and a one-product list, the backend is built from the environment alone.
    ScopedEnv list("QUORIX_SIMULATE", "mousepad");
    ScopedEnv timing("QUORIX_SIMULATE_TIMING", nullptr);
    ScopedEnv named("QUORIX_SIMULATE_STATE", (state.Path() + "sim").c_str());
    std::string error;
    auto sim = CreateSimBackendFromEnvironment(&error, "App");
    ASSERT_TRUE(sim) << error;
    // The named folder gains a trailing slash.
    EXPECT_EQ(sim->StateFolder(), state.Path() + "sim/");
    ASSERT_TRUE(sim->WriteArea(SimModel::MousePad, SimArea::Settings, 1, {5}));
    EXPECT_TRUE(sim->SaveState());  // the folder is made when first needed
    EXPECT_TRUE(std::filesystem::exists(state.Path() + "sim/mousepad.txt"));
}
