// Feeds random bytes to the profile readers. The input is used as a profile file (whose device
// document every profile object reads and then writes back), as a light configuration and its
// effect file, and as macro index and event files.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/DebugSink.h"
#include "profiles/JsonFile.h"
#include "profiles/MacroLibrary.h"
#include "profiles/ProfileData.h"

namespace {

using namespace quorix;

// A private folder on a memory file system when there is one (saves flush to disk).
const std::string& Folder() {
    static const std::string folder = [] {
        std::string base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = base + "/quorix-fuzz-XXXXXX";
        return ::mkdtemp(pattern.data()) ? pattern : std::string("/tmp");
    }();
    return folder;
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <typename Profile>
void ReadAll(Profile& profile) {
    profile.SetLightInfo(profile.GetLightInfo());
    profile.SetAudioLightInfo(profile.GetAudioLightInfo());
    profile.GetLightList();
    profile.SetKeyList(profile.GetKeyList());
    profile.GetLightEffectFrames();
}

void Exercise(const std::string& folder, std::string_view bytes) {
    const std::string input = folder + "/input.Json";
    WriteBytes(input, bytes);

    Json::Value parsed;
    ParseJsonText(bytes, parsed);
    (void)StyledJsonText(parsed);

    CKeyboardProfiledata keyboard;
    keyboard.SetFallbackPath(input);
    keyboard.SetLightEffectFolder(folder);
    keyboard.LoadDocument(folder + "/profile.Json");  // seeded from the input, then written
    keyboard.LoadDocument(input);
    keyboard.LoadLightConfig(input);
    ReadAll(keyboard);
    keyboard.SetSystemStages(keyboard.GetSystemStages());
    keyboard.SetFrameIntervalTime(keyboard.GetFrameIntervalTime());
    const int group = keyboard.GetCustomLightGroupIndex();
    keyboard.SetCustomLightColors(group, keyboard.GetCustomLightColors(group, 170));
    keyboard.SetCustomLightGroupIndex(group);
    keyboard.LoadScratchDocument(input);
    keyboard.SetScratchKeyList(keyboard.GetScratchKeyList());
    keyboard.SetProfilePath(folder + "/profile.Json");
    keyboard.SaveDocument();

    CMouseProfiledata mouse;
    mouse.Document() = parsed;
    ReadAll(mouse);
    mouse.SetDpiStages(mouse.GetDpiStages());
    mouse.SetActiveDpiStage(mouse.GetActiveDpiStage());
    mouse.SetMouseSystemStages(mouse.GetMouseSystemStages());
    mouse.GetCorrectInfo();
    mouse.Document() = JsonElement(JsonMember(parsed, "Device"), 0);
    mouse.GetDpiStages();
    mouse.GetCorrectInfo();

    CDo6533Profiledata headset;
    headset.Document() = JsonElement(JsonMember(parsed, "Device"), 0);
    ReadAll(headset);
    HeadsetSystemSetStages stages = headset.GetSystemSetStages();
    headset.SetSystemSetStages(stages);
    headset.SetEqValues(stages.eqType, headset.GetEqValues(stages.eqType));
    headset.SetCustomEqNames(headset.GetCustomEqNames());
    headset.SetCustomEqValues(stages.customEqSelectIndex, headset.GetCustomEqValues(stages.customEqSelectIndex));

    // The input as an effect file: an empty "Guid" names ".light".
    WriteBytes(folder + "/.light", bytes);
    CBasicProfiledata pad;
    pad.SetLightEffectFolder(folder);
    pad.LoadLightConfig(input);
    pad.GetLightEffectFrames();
    pad.Document() = parsed;
    ReadAll(pad);

    // The input as a macro index and as an event file.
    WriteBytes(folder + "/macro.config", bytes);
    CMacroLibrary library(folder);
    const std::vector<MacroEntry> entries = library.List();
    for (int i = 0; i < static_cast<int>(entries.size()) && i < 8; ++i) {
        for (const MacroEvent& event : library.Load(i)) {
            (void)MacroEventDeviceBytes(event);
        }
    }
    for (const MacroEvent& event : MacroEventsFromDocument(parsed)) {
        (void)MacroEventDeviceBytes(event);
    }
    const Json::Value& events = JsonMember(parsed, "Events");
    for (Json::ArrayIndex i = 0; i < JsonSize(events); ++i) {
        (void)MacroEventDeviceBytes(events[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = Folder();
    Exercise(folder, std::string_view(reinterpret_cast<const char*>(data), size));
    // Start every input from an empty folder (damaged files are kept aside, profiles written).
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    return 0;
}
