#pragma once
// The headset's audio chip as the audio configuration library shows it (platform/audio/
// AudioLibrary.h): one playback and one capture device by default, named properties holding
// 32-bit integers or floats, a feature list whose capture item 0 has the voice-changer bit,
// fault injection and a call log. Its values live in the headset's "audio" memory area of the
// simulator it is given (kept across runs in headset.txt like every other area); without one
// it keeps them itself.

#include "platform/audio/AudioLibrary.h"
#include "sim/SimBackend.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorix {

// The chip's properties in the order of the audio area (4 bytes each, little-endian).
const std::vector<std::string>& SimAudioProperties();
// Which ones hold a float (the scalar levels).
bool SimAudioIsScalar(const std::string& property);
// The factory audio area.
std::vector<uint8_t> SimAudioFactoryBytes();

struct SimAudioCall {
    std::string call;      // "ConfLibInit", "CreateDeviceList", "GetDeviceCount", "GetDeviceById", "PropertyControl"
    std::string property;  // PropertyControl: the name (8-bit)
    int direction = 0;     // 0 get, 1 set
    int32_t deviceType = 0;
    int32_t value = 0;     // set: the buffer's first four bytes
    bool hasExtra = false;
    int32_t extra0 = 0;    // the extra buffer's first integer
    int result = 0;
};

struct SimAudioFault {
    std::string call;      // a call name, or a property name for PropertyControl
    int direction = -1;    // PropertyControl: 0 get, 1 set, -1 both
    int count = -1;        // -1 for ever
};

class SimAudioChip : public IAudioLibrary {
public:
    // memory: where the values live (the headset's audio area); null: in the chip itself.
    explicit SimAudioChip(std::shared_ptr<SimBackend> memory = nullptr);

    int32_t ConfLibInit() override;
    int32_t CreateDeviceList() override;
    int32_t GetDeviceCount(int32_t flow, int32_t* count) override;
    int32_t GetDeviceById(int32_t flow, int32_t index, QuorixAudioDevice* record) override;
    int32_t PropertyControl(QuorixAudioDevice device, const std::u16string& property, void* value, void* extra,
                            int32_t direction) override;

    // ---- test control ----
    void SetDevices(int flow, std::vector<QuorixAudioDevice> devices);
    // The "GetSupportFeature" text of devices of a type.
    void SetFeatures(int32_t deviceType, std::string text);
    // The text a get of property answers instead of the stored value (an empty text too).
    void SetGetAnswer(const std::string& property, std::string text);
    void ClearGetAnswer(const std::string& property);
    void InjectFault(const SimAudioFault& fault);
    void ClearFaults();
    std::vector<SimAudioCall> Calls() const;
    void ClearCalls();
    // Stored values.
    int32_t IntValue(const std::string& property) const;
    float FloatValue(const std::string& property) const;
    void SetIntValue(const std::string& property, int32_t v);

private:
    bool Faulted(const std::string& call, int direction);
    int Log(SimAudioCall call);
    std::vector<uint8_t> Values() const;
    void Store(size_t index, int32_t v);
    int IndexOf(const std::string& property) const;

    std::shared_ptr<SimBackend> memory_;
    mutable std::mutex mu_;
    std::vector<uint8_t> own_;
    std::vector<QuorixAudioDevice> devices_[2];
    std::map<int32_t, std::string> features_;
    std::map<std::string, std::string> answers_;
    std::vector<SimAudioFault> faults_;
    std::vector<SimAudioCall> calls_;
};

}  // namespace quorix
