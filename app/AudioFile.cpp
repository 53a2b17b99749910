/*
 * Keeps the music-style block of the audio JSON document in step between the per-user working copy
 * and the factory copy in the default data folder. LoadAudioFile and ResetAudioFile write the
 * factory document over the working copy when needed, then read "Device" and its "AudioLightInfo"
 * into an AudioFileState. SaveMusicStyles updates that state first and then rewrites the file from
 * a fresh read, so other members are kept. MusicStylesFromJson and MusicStylesToJson convert
 * between the JSON object and MusicStyleSet, using keys built per style and per channel.
 */
#include "app/AudioFile.h"

#include <algorithm>

#include "platform/DebugSink.h"
#include "profiles/JsonFile.h"

namespace quorix {

namespace {

constexpr const char* kChannels = "RGB";

// Value keys count styles from 0 (channel 'G', style 2 gives "nStyleG2"), but name keys count from
// 1 (style 0 gives "nStyleName1").
std::string ValueKey(char channel, int style) { return std::string("nStyle") + channel + std::to_string(style); }
std::string NameKey(int style) { return "nStyleName" + std::to_string(style + 1); }

// The factory document, or null.
Json::Value FactoryDocument(const std::string& defaultDataFolder) {
    Json::Value factory = ReadJsonValue(defaultDataFolder + kAudioFileName);
    // Anything but an object counts as no factory copy, so callers only need to test isNull.
    return factory.isObject() ? factory : Json::Value();
}

// Writes the factory document over the working copy; false when there is none or it failed.
bool WriteFactoryCopy(const Json::Value& factory, const std::string& path) {
    if (factory.isNull()) return false;
    bool ok = true;
    // Only the success flag of this read matters; a failed read stops the copy before anything is
    // written.
    ReadJsonForRewrite(path, &ok);  // sets a damaged working copy aside
    if (!ok) return false;
    if (WriteJsonFile(path, factory)) return true;
    DebugOutput("music styles not written: " + path);
    return false;
}

}  // namespace

MusicStyleSet MusicStylesFromJson(const Json::Value& info) {
    MusicStyleSet set;
    if (!info.isObject()) return set;
    const int64_t selected = JsonInt(JsonMember(info, "nAudioStyle"));
    // A selection outside 0 to kMusicStyleCount-1, such as 7 or -1, becomes 0.
    set.selected = selected >= 0 && selected < kMusicStyleCount ? uint8_t(selected) : 0;
    for (int style = 0; style < kMusicStyleCount; ++style) {
        set.names[size_t(style)] = JsonString(JsonMember(info, NameKey(style).c_str()));
        for (int c = 0; c < 3; ++c) {
            const int64_t v = JsonInt(JsonMember(info, ValueKey(kChannels[c], style).c_str()));
            // Values are clamped before narrowing, so 12 becomes 9 and -3 becomes 0 instead of
            // wrapping inside uint8_t.
            set.values[size_t(style)][size_t(c)] = uint8_t(std::clamp<int64_t>(v, 0, kMusicStyleMaxValue));
        }
    }
    return set;
}

Json::Value MusicStylesToJson(const MusicStyleSet& set) {
    Json::Value info(Json::objectValue);
    info["nAudioStyle"] = int(set.selected);
    for (int style = 0; style < kMusicStyleCount; ++style) {
        info[NameKey(style)] = set.names[size_t(style)];
        for (int c = 0; c < 3; ++c) info[ValueKey(kChannels[c], style)] = int(set.values[size_t(style)][size_t(c)]);
    }
    return info;
}

AudioFileState LoadAudioFile(const std::string& defaultDataFolder, const std::string& userDataFolder) {
    AudioFileState state;
    state.path = userDataFolder + kAudioFileName;
    Json::Value root = ReadJsonValue(state.path);
    // A missing file, one that does not parse, or one whose "Device" is not an object all lead to
    // the factory document. That document is used in memory even when copying it to disk fails.
    if (!JsonMember(root, "Device").isObject()) {
        root = FactoryDocument(defaultDataFolder);
        WriteFactoryCopy(root, state.path);
    }
    state.device = JsonMember(root, "Device");
    state.styles = MusicStylesFromJson(JsonMember(state.device, "AudioLightInfo"));
    return state;
}

bool SaveMusicStyles(AudioFileState& state, const MusicStyleSet& styles) {
    state.styles = styles;
    // A state with no device object (no working copy and no factory copy) gets a fresh object, so
    // the styles can still be stored.
    if (!state.device.isObject()) state.device = Json::Value(Json::objectValue);
    state.device["AudioLightInfo"] = MusicStylesToJson(styles);
    // The in-memory state is already updated here; the return value reports only whether the file
    // was written.
    if (state.path.empty()) return false;
    bool ok = true;
    // A fresh read keeps members changed on disk since loading. A failed read aborts instead of
    // replacing the file with only "Device".
    Json::Value root = ReadJsonForRewrite(state.path, &ok);
    if (!ok) return false;
    if (!root.isObject()) root = Json::Value(Json::objectValue);
    root["Device"] = state.device;
    return WriteJsonFile(state.path, root);
}

bool ResetAudioFile(AudioFileState& state, const std::string& defaultDataFolder) {
    const Json::Value factory = FactoryDocument(defaultDataFolder);
    const bool written = WriteFactoryCopy(factory, state.path);
    // The state is reloaded from the factory document even when writing it failed; without a
    // factory copy, device becomes null and the styles are empty.
    state.device = JsonMember(factory, "Device");
    state.styles = MusicStylesFromJson(JsonMember(state.device, "AudioLightInfo"));
    return written;
}

}  // namespace quorix
