// Load, change and save a keyboard profile: the shipped default keyboard profile (a 170-key list
// and six custom colour groups of 170 colours), as a device does after each edit.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "profiles/DefaultTables.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileData.h"

namespace quorix {
namespace {

class ProfileFolder {
public:
    ProfileFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "quorix-bench-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
        fallback_ = std::string(QUORIX_SOURCE_DIR) + "/DefaultData/" + kDefaultProfileNames[1] + ".Json";
        profile_ = path_ + "/bench.Json";
        std::filesystem::copy_file(fallback_, profile_);
    }
    ~ProfileFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string path_;
    std::string fallback_;
    std::string profile_;
};

void ChangeKeyboardProfile(CKeyboardProfiledata& profile, int round) {
    std::vector<KeyListEntry> keys = profile.GetKeyList();
    keys[round % keys.size()].current.value2 ^= 1;
    profile.SetKeyList(keys);
    for (int group = 0; group < 6; ++group) {
        std::vector<CustomLightColor> colors = profile.GetCustomLightColors(group, 170);
        colors[round % 170].red = static_cast<uint8_t>(round);
        profile.SetCustomLightColors(group, colors);
    }
    LightSetting light = profile.GetLightInfo();
    light.speed = static_cast<uint8_t>(round % 5);
    profile.SetLightInfo(light);
}

// The whole round trip: read and parse the file, change keys, colours and light, write it back.
void BM_KeyboardProfileRoundTrip(benchmark::State& state) {
    ProfileFolder folder;
    CKeyboardProfiledata profile;
    profile.SetFallbackPath(folder.fallback_);
    profile.SetProfilePath(folder.profile_);
    int round = 0;
    for (auto _ : state) {
        profile.LoadDocument(folder.profile_);
        ChangeKeyboardProfile(profile, ++round);
        if (!profile.SaveDocument()) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(folder.profile_)));
}
BENCHMARK(BM_KeyboardProfileRoundTrip)->Unit(benchmark::kMillisecond);

// The same work without the disk: parse, change, lay out.
void BM_KeyboardProfileInMemory(benchmark::State& state) {
    ProfileFolder folder;
    const std::string text = readjsonFile(folder.profile_);
    CKeyboardProfiledata profile;
    int round = 0;
    for (auto _ : state) {
        Json::Value root;
        ParseJsonText(text, root);
        profile.Document() = root["Device"][0];
        ChangeKeyboardProfile(profile, ++round);
        root["Device"][0] = profile.Document();
        benchmark::DoNotOptimize(StyledJsonText(root));
    }
}
BENCHMARK(BM_KeyboardProfileInMemory)->Unit(benchmark::kMillisecond);

// One atomic write of the profile's bytes (temporary file, two flushes, rename).
void BM_AtomicWrite(benchmark::State& state) {
    ProfileFolder folder;
    const std::string text = readjsonFile(folder.profile_);
    for (auto _ : state) {
        benchmark::DoNotOptimize(WriteFileAtomically(folder.profile_, text));
    }
}
BENCHMARK(BM_AtomicWrite)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorix
