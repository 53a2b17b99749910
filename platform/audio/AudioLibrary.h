#pragma once
// The audio configuration library as the headset sees it: the five calls of the C seam
// (platform/audio/AudioConfLib.h) behind one interface, so that the simulated chip (sim/),
// a vendor library loaded at run time and the built-in ALSA backend are interchangeable.
// Results: 0 success, anything else a failure.

#include "platform/audio/AudioConfLib.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quorix {

inline constexpr int kAudioFlowPlayback = 0;
inline constexpr int kAudioFlowCapture = 1;
inline constexpr int kAudioGet = 0;
inline constexpr int kAudioSet = 1;
inline constexpr int kAudioUnsupported = -1;

class IAudioLibrary {
public:
    virtual ~IAudioLibrary() = default;
    virtual int32_t ConfLibInit() = 0;
    virtual int32_t CreateDeviceList() = 0;
    virtual int32_t GetDeviceCount(int32_t flow, int32_t* count) = 0;
    virtual int32_t GetDeviceById(int32_t flow, int32_t index, QuorixAudioDevice* record) = 0;
    virtual int32_t PropertyControl(QuorixAudioDevice device, const std::u16string& property, void* value, void* extra,
                                    int32_t direction) = 0;
};

// The five entry points of a loaded library wrapped as an IAudioLibrary (the loader's and the
// tests' way to drive a C implementation).
struct AudioEntryPoints {
    QuorixConfLibInitFn init = nullptr;
    QuorixCreateDeviceListFn createList = nullptr;
    QuorixGetDeviceCountFn count = nullptr;
    QuorixGetDeviceByIdFn byId = nullptr;
    QuorixPropertyControlFn property = nullptr;
    bool Complete() const { return init && createList && count && byId && property; }
};
std::unique_ptr<IAudioLibrary> WrapAudioEntryPoints(const AudioEntryPoints& entries, std::shared_ptr<void> keepAlive);

// Loads "<programFolder>SDK/<machine>/libaudioconf.so" by its absolute path (machine as
// uname reports it). Refused (null, with the reason) when the folder is not absolute, the
// file is missing, not a regular file, writable by its group or by others, or lacks one of
// the five names.
std::unique_ptr<IAudioLibrary> LoadAudioLibrary(const std::string& programFolder, std::string* why);
// The same for one file (tests).
std::unique_ptr<IAudioLibrary> LoadAudioLibraryFile(const std::string& path, std::string* why);

}  // namespace quorix
