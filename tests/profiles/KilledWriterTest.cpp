// A writer process is killed at random moments while it saves a profile, many times over; the
// file must always parse afterwards and hold either the old or the new document.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>

#include "profiles/JsonFile.h"
#include "profiles/ProfileData.h"
#include "tests/profiles/TestFolder.h"

namespace quorix {
namespace {

using test::CountFilesStartingWith;
using test::TestFolder;

// A keyboard document (170 keys, one colour group), told apart by `variant`.
Json::Value KeyboardDocument(int variant) {
    CKeyboardProfiledata profile;
    std::vector<KeyListEntry> keys(170);
    for (int i = 0; i < 170; ++i) {
        keys[i].current = {static_cast<uint16_t>(i), 0x20, 0, static_cast<uint8_t>(i + variant)};
    }
    profile.SetKeyList(keys);
    for (int group = 0; group < 1; ++group) {
        std::vector<CustomLightColor> colors(170, CustomLightColor{static_cast<uint8_t>(variant), 1, 2, 255});
        profile.SetCustomLightColors(group, colors);
    }
    LightSetting light;
    light.mode = static_cast<uint8_t>(variant);
    profile.SetLightInfo(light);
    return profile.Document();
}

TEST(KilledWriterTest, ProfileAlwaysParsesAfterAKill) {
    TestFolder dir;
    const std::string path = dir / "kill.Json";
    const Json::Value first = KeyboardDocument(1);
    const Json::Value second = KeyboardDocument(2);
    // Kills land anywhere in a window of a few saves (the time of one depends on the build).
    std::chrono::microseconds saveTime{0};
    {
        CBasicProfiledata profile;
        profile.SetProfilePath(path);
        profile.Document() = first;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(profile.SaveDocument());
        }
        saveTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start) / 3;
    }
    const auto window = static_cast<unsigned>(3 * saveTime.count() + 1000);

    std::mt19937 random(20240611);
    const int rounds = 100;
    int sawFirst = 0;
    int sawSecond = 0;
    for (int round = 0; round < rounds; ++round) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            CBasicProfiledata profile;
            profile.SetProfilePath(path);
            for (unsigned n = 0;; ++n) {
                profile.Document() = (n % 2 == 0) ? second : first;
                profile.SaveDocument();
            }
        }
        ::usleep(static_cast<useconds_t>(random() % window));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        Json::Value root;
        ASSERT_EQ(ReadJsonFileState(path, root), JsonFileState::Parsed) << "round " << round;
        const Json::Value& device = root["Device"][0];
        // Compared as stored text: a read-back integer may differ in signedness, not in value.
        const bool isFirst = StyledJsonText(device) == StyledJsonText(first);
        const bool isSecond = StyledJsonText(device) == StyledJsonText(second);
        ASSERT_TRUE(isFirst || isSecond) << "round " << round;
        sawFirst += isFirst;
        sawSecond += isSecond;
    }
    EXPECT_GT(sawSecond, 0) << "no save ever completed";
    // Temporary files of killed writers go with the next successful write.
    const int leftoversBefore = CountFilesStartingWith(dir.Path(), "kill.Json.tmp");
    CBasicProfiledata profile;
    profile.SetProfilePath(path);
    profile.Document() = first;
    ASSERT_TRUE(profile.SaveDocument());
    const int leftovers = CountFilesStartingWith(dir.Path(), "kill.Json.tmp");
    EXPECT_EQ(leftovers, 0);
    std::printf("%d kills, one save %lld us: old/new content %d/%d times, %d stray temporary files (removed)\n",
                rounds, static_cast<long long>(saveTime.count()), sawFirst, sawSecond, leftoversBefore);
}

}  // namespace
}  // namespace quorix
