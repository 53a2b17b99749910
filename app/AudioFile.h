#pragma once
// "AudioFile.json": the music styles of the music-rhythm lighting. The program's default data
// folder holds the factory copy, the per-user data folder the working copy; the member used is
// "Device"."AudioLightInfo". Every other member of the document survives a write.

#include <json/json.h>

#include <array>
#include <cstdint>
#include <string>

namespace quorix {

inline constexpr const char* kAudioFileName = "AudioFile.json";
inline constexpr int kMusicStyleCount = 4;
inline constexpr int kMusicStyleMaxValue = 9;

// Four named styles with an R, G, B value (0–9) each, and the selected one.
struct MusicStyleSet {
    uint8_t selected = 0;                                           // "nAudioStyle", 0–3
    std::array<std::string, kMusicStyleCount> names;                // "nStyleName1" … "nStyleName4"
    std::array<std::array<uint8_t, 3>, kMusicStyleCount> values{};  // "nStyleR0", "nStyleG0", "nStyleB0" …

    bool operator==(const MusicStyleSet&) const = default;
};

// The set of an "AudioLightInfo" object (empty when it is missing). Values beyond the sliders'
// range are clamped, a selected style outside 0–3 reads as 0.
MusicStyleSet MusicStylesFromJson(const Json::Value& audioLightInfo);
// All seventeen members.
Json::Value MusicStylesToJson(const MusicStyleSet& styles);

// The working copy as the main window holds it.
struct AudioFileState {
    std::string path;     // per-user data folder + "AudioFile.json"
    Json::Value device;   // its "Device" object
    MusicStyleSet styles;
};

// Start-up: reads the working copy; when it or its "Device" member is missing (or it does not
// parse), the factory copy is written whole over it first (a damaged working copy is kept
// aside). Without a factory copy the set stays empty.
AudioFileState LoadAudioFile(const std::string& defaultDataFolder, const std::string& userDataFolder);

// Keeps `styles`, puts them into "Device"."AudioLightInfo" and writes the working copy (read
// again first, so that its other members survive). True when it is on disk.
bool SaveMusicStyles(AudioFileState& state, const MusicStyleSet& styles);

// Device reset: the factory copy is written whole over the working copy and loaded again.
bool ResetAudioFile(AudioFileState& state, const std::string& defaultDataFolder);

}  // namespace quorix
