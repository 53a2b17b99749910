// The headset's audio backends other than the simulated chip: the ALSA card found through a
// fake /proc/asound tree and driven through a fake mixer (the sound system's side), and the
// loader of a vendor library with its refusals.

#include "devices/headset/HeadsetAudio.h"
#include "platform/audio/AlsaAudioLibrary.h"
#include "platform/audio/AudioLibrary.h"
#include "tests/devices/PadTestUtil.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace quorix {
namespace {

using padtest::TempFolder;

// Creates the parent folders first, so a path such as card12/usbid can be written into an empty
// temporary folder.
void WriteFile(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
}

// FindUsbSoundCard returns N for the cardN folder whose usbid matches the ids, and hex case does
// not matter: 0x320f finds "320F". card1, which has no usbid, and the plain "cards" file give no
// match. Two-digit card numbers parse. No match, or a missing root, yields -1.
TEST(HeadsetAudioBackend, OnlyTheCardOfTheHeadsetsIdsIsUsed) {
    TempFolder proc;
    WriteFile(proc.Path() + "card0/usbid", "046d:0a44\n");
    WriteFile(proc.Path() + "card1/id", "PCH\n");
    WriteFile(proc.Path() + "card2/usbid", "320F:1004\n");
    WriteFile(proc.Path() + "card12/usbid", "0000:0000\n");
    WriteFile(proc.Path() + "cards", "not a card\n");
    struct Case {
        uint16_t vendor, product;
        int card;
    } cases[] = {{0x046d, 0x0a44, 0}, {0x320f, 0x1004, 2}, {0, 0, 12}, {0x1234, 0x5678, -1}};
    for (const Case& c : cases) EXPECT_EQ(FindUsbSoundCard(proc.Path(), c.vendor, c.product), c.card) << c.vendor;
    EXPECT_EQ(FindUsbSoundCard(proc.Path() + "nothing", 0, 0), -1);
}

// The sound system's mixer as a card shows it: named controls with capture and playback parts.
class CardMixer : public IAlsaMixer {
public:
    // One direction of a control. Switch and volume can each be absent, and an absent one makes
    // the matching call fail.
    struct Part {
        bool hasSwitch = true, on = true;
        bool hasVolume = true;
        long value = 0, min = 0, max = 31;
    };
    // Keyed by control name and capture flag, so "Mic" has separate capture and playback parts.
    std::map<std::pair<std::string, bool>, Part> parts;
    // Counts successful Set calls only, so it shows whether anything was written to the card.
    int writes = 0;

    bool GetSwitch(const std::string& c, bool capture, bool& on) override {
        auto it = parts.find({c, capture});
        if (it == parts.end() || !it->second.hasSwitch) return false;
        on = it->second.on;
        return true;
    }
    bool SetSwitch(const std::string& c, bool capture, bool on) override {
        auto it = parts.find({c, capture});
        if (it == parts.end() || !it->second.hasSwitch) return false;
        it->second.on = on;
        ++writes;
        return true;
    }
    bool GetVolume(const std::string& c, bool capture, long& v, long& min, long& max) override {
        auto it = parts.find({c, capture});
        if (it == parts.end() || !it->second.hasVolume) return false;
        v = it->second.value, min = it->second.min, max = it->second.max;
        return true;
    }
    bool SetVolume(const std::string& c, bool capture, long v) override {
        auto it = parts.find({c, capture});
        if (it == parts.end() || !it->second.hasVolume) return false;
        it->second.value = v;
        ++writes;
        return true;
    }
    bool HasVolume(const std::string& c, bool capture) override {
        auto it = parts.find({c, capture});
        return it != parts.end() && it->second.hasVolume;
    }
};

// Each pass reads Mic capture 9 of 0-31 as 29. The monitor comes from Sidetone 20 of 0-40 as 50,
// or without Sidetone from Mic playback 3 as 9, switched off and so muted. A volume of 0.5 writes
// 16 of 0-31. MuteControl 1 turns the capture switch off, and AAMuteControl 0 turns the monitor's
// switch on. Every other listed property is refused without a write.
TEST(HeadsetAudioBackend, AlsaAnswersTheMicrophoneAndRefusesTheRest) {
    for (bool sidetone : {true, false}) {
        SCOPED_TRACE(sidetone ? "with a Sidetone control" : "monitor on the Mic playback part");
        auto owned = std::make_unique<CardMixer>();
        CardMixer& mixer = *owned;
        mixer.parts[{"Mic", true}] = {true, true, true, 9, 0, 31};
        mixer.parts[{"Mic", false}] = {true, false, true, 3, 0, 31};
        if (sidetone) mixer.parts[{"Sidetone", false}] = {true, true, true, 20, 0, 40};
        auto library = std::shared_ptr<IAudioLibrary>(MakeAlsaAudioLibrary(std::move(owned)));
        CHeadsetAudio audio;
        audio.SetLibrary(library);
        EXPECT_TRUE(audio.Init().empty());
        EXPECT_EQ(audio.Capture().feature0, 0) << "seven zeros: no voice changer";
        EXPECT_EQ(mixer.writes, 0) << "the defaults never touch the card";

        HeadsetSystemSetStages s;
        bool micMuted = true, monitorMuted = false;
        audio.ReadAudioState(s, micMuted, monitorMuted);
        EXPECT_FALSE(micMuted);
        EXPECT_EQ(s.micInValue, 29) << "9 of 0-31";
        EXPECT_EQ(s.micMonitorValue, sidetone ? 50 : 9);
        EXPECT_EQ(monitorMuted, !sidetone);

        const int32_t channel = -1;
        EXPECT_EQ(audio.SetFloat(true, u"VolumeScalarControl", 0.5f, &channel), 0);
        EXPECT_EQ((mixer.parts[{"Mic", true}].value), 16);
        EXPECT_EQ(audio.SetInt(true, u"MuteControl", 1), 0);
        EXPECT_FALSE((mixer.parts[{"Mic", true}].on));
        EXPECT_EQ(audio.SetInt(true, u"AAMuteControl", 0), 0);
        EXPECT_TRUE((mixer.parts[{sidetone ? "Sidetone" : "Mic", false}].on));
        const int writes = mixer.writes;
        const std::pair<bool, const char16_t*> others[] = {{false, u"EQ_Slider1"},        {false, u"Enable_EQ_GFX"},
                                                            {true, u"Enable_MAGICVOICE"},   {true, u"MagicVoice_Selection"},
                                                            {true, u"Enable_ENC_LFX"},      {false, u"RFX_ROOMSIZE"},
                                                            {false, u"VirtualSurroundEffectControl"}};
        for (const auto& [capture, p] : others) EXPECT_NE(audio.SetInt(capture, p, 1), 0) << "unsupported";
        EXPECT_EQ(mixer.writes, writes);
    }
}

// A library's five entry points written in C.
int32_t gCalls = 0;
extern "C" int32_t TestInit() { return ++gCalls, 0; }
extern "C" int32_t TestList() { return 0; }
extern "C" int32_t TestCount(int32_t, int32_t* n) { return *n = 1, 0; }
extern "C" int32_t TestById(int32_t flow, int32_t, QuorixAudioDevice* d) { return *d = {7, flow == 0 ? 1 : 2, 0, 1}, 0; }
// Copies the UTF-16 name into value, one byte per unit, as a C string, so Get hands the name back
// as the text. value must hold the name's length plus one bytes.
extern "C" int32_t TestProperty(QuorixAudioDevice, const uint16_t* name, void* value, void*, int32_t) {
    std::string text;
    while (*name) text.push_back(char(*name++));
    std::memcpy(value, text.c_str(), text.size() + 1);  // echoes the name
    return 0;
}

// Wrapping succeeds with all five entry points and fails once property is null.
// LoadAudioLibraryFile then refuses each bad file with a reason text. The real library copy, last
// reset to 0644, is refused only because it lacks the expected entry names.
TEST(HeadsetAudioBackend, AVendorLibraryIsLoadedOnlyWhenSafeAndComplete) {
    AudioEntryPoints e{TestInit, TestList, TestCount, TestById, TestProperty};
    auto library = std::shared_ptr<IAudioLibrary>(WrapAudioEntryPoints(e, nullptr));
    ASSERT_TRUE(library);
    CHeadsetAudio audio;
    audio.SetLibrary(library);
    audio.SelectAudioDevices();
    std::string text;
    ASSERT_EQ(audio.Get(true, u"MuteControl", text), 0);
    EXPECT_EQ(text, "MuteControl") << "names reach the library as UTF-16";
    e.property = nullptr;
    EXPECT_FALSE(WrapAudioEntryPoints(e, nullptr));

    TempFolder folder;
    const std::string lib = folder.Path() + "lib.so";
    // The test needs this system library at this fixed path to have a file that loads.
    std::filesystem::copy_file("/lib/x86_64-linux-gnu/libm.so.6", lib);
    WriteFile(folder.Path() + "text.so", "not a library\n");
    struct Case {
        const char* what;
        std::string path;
        mode_t mode;
        const char* reason;
    } cases[] = {
        {"relative", "lib.so", 0644, "not an absolute path"},
        {"missing", folder.Path() + "none.so", 0644, "missing"},
        {"a folder", folder.Path(), 0755, "not a regular file"},
        {"group-writable", lib, 0664, "writable"},
        {"world-writable", lib, 0646, "writable"},
        {"not a library", folder.Path() + "text.so", 0644, "not loadable"},
        {"without the names", lib, 0644, "is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mode is changed only for absolute paths to regular files, so the relative, missing
        // and folder cases keep theirs. The modes persist between cases: the copy goes to 0664,
        // then 0646, then back to 0644 for the last case.
        if (c.path[0] == '/' && std::filesystem::is_regular_file(c.path)) ::chmod(c.path.c_str(), c.mode);
        std::string why;
        EXPECT_EQ(LoadAudioLibraryFile(c.path, &why), nullptr);
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
    std::string why;
    // A folder without the library fails with a reason naming an /SDK/ path, and a relative folder
    // is refused as well.
    EXPECT_EQ(LoadAudioLibrary(folder.Path(), &why), nullptr);
    EXPECT_NE(why.find("/SDK/"), std::string::npos) << why;
    EXPECT_EQ(LoadAudioLibrary("relative/", &why), nullptr);
}

}  // namespace
}  // namespace quorix
