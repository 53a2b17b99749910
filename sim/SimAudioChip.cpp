/*
 * Simulates the headset's audio chip behind IAudioLibrary. Every call builds a SimAudioCall,
 * checks the injected faults, answers from the device lists, the feature texts, a forced answer or
 * the stored property values, and appends the record to the call log. Property values are 4-byte
 * slots in the order of SimAudioProperties, reached only through Values and Store: they live in
 * the simulator's headset audio area, or in the chip's own copy when it was made without a
 * simulator. The test-control methods change devices, features, forced answers and faults under
 * the same mutex that guards the log.
 */
#include "sim/SimAudioChip.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <cstring>

namespace quorix {

namespace {

// Device type codes. The default playback list holds one device of each output type and the
// capture list one capture device; PropertyControl uses the type to decide which properties a
// device accepts.
constexpr int32_t kOutputType = 1, kOtherOutputType = 12, kCaptureType = 2;
// Result codes: kNotFound for an unknown property, index or unsupported direction, kWrongDevice
// for a property of the other side, kFaulted for an injected fault or a bad argument.
constexpr int kNotFound = 3;
constexpr int kWrongDevice = 4;
constexpr int kFaulted = 5;
// answer() writes at most kBufferLimit - 1 bytes and a terminating zero, so a longer forced text
// is cut to 1023 characters.
constexpr size_t kBufferLimit = 1024;  // the smallest buffer a caller gives

// Each code unit below 0x80 is kept and any other becomes '?', so a name with non-ASCII characters
// matches no property and no fault name.
std::string Narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out.push_back(c < 0x80 ? char(c) : '?');
    return out;
}

// These properties go to output devices; every other name in the property list needs the capture
// device. The rfind(..., 0) test matches any name that starts with "EQ_Slider", so EQ_Slider1
// through EQ_Slider10 all match.
bool IsOutputProperty(const std::string& p) {
    return p == "Enable_EQ_GFX" || p.rfind("EQ_Slider", 0) == 0 || p == "Enable_RFX_GFX" || p == "RFX_ENVIRONMENT" ||
           p == "RFX_ROOMSIZE" || p == "VirtualSurroundEffectControl";
}

SimAudioCall Named(const char* call) {
    SimAudioCall c;
    c.call = call;
    return c;
}

// Copies the float's bit pattern into an int32 so a float level fits a 4-byte integer slot; memcpy
// avoids reading the float through an int pointer.
int32_t FloatBits(float f) {
    int32_t v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

}  // namespace

// The order fixes each slot's place: the property at index i is stored at bytes 4i to 4i+3, so
// reordering the list moves where stored values are read. The 25 names make a 100-byte area.
const std::vector<std::string>& SimAudioProperties() {
    static const std::vector<std::string> kNames = {
        "MuteControl",    "VolumeScalarControl", "VolumeControl",   "AAMuteControl",  "AAVolumeScalarControl",
        "AAVolumeControl", "Enable_MAGICVOICE",  "MagicVoice_Selection", "Enable_MICECHO", "Enable_ENC_LFX",
        "Enable_EQ_GFX",  "EQ_Slider1",          "EQ_Slider2",      "EQ_Slider3",     "EQ_Slider4",
        "EQ_Slider5",     "EQ_Slider6",          "EQ_Slider7",      "EQ_Slider8",     "EQ_Slider9",
        "EQ_Slider10",    "Enable_RFX_GFX",      "RFX_ENVIRONMENT", "RFX_ROOMSIZE",   "VirtualSurroundEffectControl"};
    return kNames;
}

bool SimAudioIsScalar(const std::string& p) { return p == "VolumeScalarControl" || p == "AAVolumeScalarControl"; }

std::vector<uint8_t> SimAudioFactoryBytes() {
    // Every slot starts at zero; put then overwrites the slot of each named property, and a name
    // not in the list writes nothing.
    std::vector<uint8_t> bytes(SimAudioProperties().size() * 4, 0);
    auto put = [&](const char* name, int32_t v) {
        const auto& names = SimAudioProperties();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) std::memcpy(bytes.data() + i * 4, &v, 4);
    };
    put("VolumeScalarControl", FloatBits(0.8f));
    put("AAVolumeScalarControl", FloatBits(0.5f));
    put("AAMuteControl", 1);
    put("MagicVoice_Selection", 0);
    return bytes;
}

// own_ starts as the factory area but is read only when no simulator memory was given. The
// playback list holds devices 1 and 2, the capture list device 3.
SimAudioChip::SimAudioChip(std::shared_ptr<SimBackend> memory) : memory_(std::move(memory)), own_(SimAudioFactoryBytes()) {
    devices_[kAudioFlowPlayback] = {{1, kOtherOutputType, 0, 1}, {2, kOutputType, 0, 1}};
    devices_[kAudioFlowCapture] = {{3, kCaptureType, 0, 1}};
    features_[kCaptureType] = "131072,0,0,0,4,0,6";  // 0x20000: the voice changer
    features_[kOutputType] = "1,0,0,0,4,0,6";
    features_[kOtherOutputType] = "1,0,0,0,4,0,6";
}

int SimAudioChip::IndexOf(const std::string& property) const {
    const auto& names = SimAudioProperties();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == property) return int(i);
    return -1;
}

// With a simulator the area is read on every call; an area of any other size than the property
// list needs falls back to the factory bytes, so IntValue never reads past the end.
std::vector<uint8_t> SimAudioChip::Values() const {
    if (memory_) {
        std::vector<uint8_t> v = memory_->ReadArea(SimModel::Headset, SimArea::Audio);
        if (v.size() == SimAudioProperties().size() * 4) return v;
        return SimAudioFactoryBytes();
    }
    std::lock_guard lock(mu_);
    return own_;
}

// Writes the value's four bytes in host order at offset index * 4. With a simulator, WriteArea
// does its own locking and bounds check and its result is not used.
void SimAudioChip::Store(size_t index, int32_t v) {
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &v, 4);
    if (memory_) {
        memory_->WriteArea(SimModel::Headset, SimArea::Audio, index * 4, bytes);
        return;
    }
    std::lock_guard lock(mu_);
    std::copy(bytes.begin(), bytes.end(), own_.begin() + std::ptrdiff_t(index * 4));
}

// An unknown property reads 0. Values always returns a full-size area, so the offset i * 4 stays
// inside it.
int32_t SimAudioChip::IntValue(const std::string& property) const {
    const int i = IndexOf(property);
    if (i < 0) return 0;
    const std::vector<uint8_t> v = Values();
    int32_t out;
    std::memcpy(&out, v.data() + size_t(i) * 4, 4);
    return out;
}

// Reinterprets the stored bits, so the factory VolumeScalarControl reads 0.8f.
float SimAudioChip::FloatValue(const std::string& property) const {
    const int32_t bits = IntValue(property);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void SimAudioChip::SetIntValue(const std::string& property, int32_t v) {
    if (const int i = IndexOf(property); i >= 0) Store(size_t(i), v);
}

// The first fault with the same name and a matching direction (-1 matches both) applies. A
// positive count is decremented and the fault removed when it reaches 0; a count of -1 never runs
// out. For example, count 2 fails the next two matching calls, then the fault is gone.
bool SimAudioChip::Faulted(const std::string& call, int direction) {
    std::lock_guard lock(mu_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->call != call || (it->direction >= 0 && it->direction != direction)) continue;
        if (it->count > 0 && --it->count == 0) faults_.erase(it);
        return true;
    }
    return false;
}

// Returns the recorded result so every call can end with return Log(c).
int SimAudioChip::Log(SimAudioCall call) {
    std::lock_guard lock(mu_);
    calls_.push_back(call);
    return call.result;
}

int32_t SimAudioChip::ConfLibInit() {
    SimAudioCall c = Named("ConfLibInit");
    c.result = Faulted("ConfLibInit", -1) ? kFaulted : 0;
    return Log(c);
}

int32_t SimAudioChip::CreateDeviceList() {
    SimAudioCall c = Named("CreateDeviceList");
    c.result = Faulted("CreateDeviceList", -1) ? kFaulted : 0;
    return Log(c);
}

int32_t SimAudioChip::GetDeviceCount(int32_t flow, int32_t* count) {
    SimAudioCall c = Named("GetDeviceCount");
    c.value = flow;
    // The fault check comes first and uses the call name; a flow other than 0 or 1 or a null count
    // also fails, and c.value records the asked flow.
    if (Faulted("GetDeviceCount", -1) || (flow != 0 && flow != 1) || !count) {
        c.result = kFaulted;
    } else {
        std::lock_guard lock(mu_);
        *count = int32_t(devices_[flow].size());
    }
    return Log(c);
}

int32_t SimAudioChip::GetDeviceById(int32_t flow, int32_t index, QuorixAudioDevice* record) {
    SimAudioCall c = Named("GetDeviceById");
    c.value = index;
    {
        std::lock_guard lock(mu_);
        // No fault injection here: a bad flow, null record or out-of-range index gives kNotFound
        // and leaves the record untouched.
        if ((flow != 0 && flow != 1) || !record || index < 0 || size_t(index) >= devices_[flow].size()) c.result = kNotFound;
        else *record = devices_[flow][size_t(index)];
    }
    return Log(c);
}

int32_t SimAudioChip::PropertyControl(QuorixAudioDevice device, const std::u16string& property, void* value, void* extra,
                                      int32_t direction) {
    SimAudioCall c = Named("PropertyControl");
    c.property = Narrow(property);
    c.direction = direction;
    c.deviceType = device.type;
    c.hasExtra = extra != nullptr;
    // Only the first four bytes of the extra buffer, and of the value buffer on a set, are logged;
    // the value bytes are what a set later stores.
    if (extra) std::memcpy(&c.extra0, extra, 4);
    if (direction == kAudioSet && value) std::memcpy(&c.value, value, 4);
    const bool capture = device.type == kCaptureType;
    const bool output = device.type == kOutputType || device.type == kOtherOutputType;
    // A null buffer fails before the fault check, so it uses up no injected fault.
    if (!value) {
        c.result = kFaulted;
        return Log(c);
    }
    // PropertyControl faults are matched by property name, not by the call name.
    if (Faulted(c.property, direction)) {
        c.result = kFaulted;
        return Log(c);
    }
    auto answer = [&](const std::string& text) {
        const size_t n = std::min<size_t>(text.size(), kBufferLimit - 1);
        std::memcpy(value, text.data(), n);
        static_cast<char*>(value)[n] = 0;
    };
    std::optional<std::string> forced;
    {
        std::lock_guard lock(mu_);
        // A forced answer applies only to a get, and to every device type.
        if (auto it = answers_.find(c.property); it != answers_.end() && direction == kAudioGet) forced = it->second;
    }
    // Answered from the feature text of the device's type; an unknown type or a set gives
    // kNotFound, and a forced answer replaces the text only when the type has one.
    if (c.property == "GetSupportFeature") {
        std::optional<std::string> text;
        {
            std::lock_guard lock(mu_);
            if (const auto it = features_.find(device.type); it != features_.end()) text = it->second;
        }
        if (direction != kAudioGet || !text) c.result = kNotFound;
        else answer(forced ? *forced : *text);
        return Log(c);
    }
    // Only the capture device answers, with "100" unless an answer is forced.
    if (c.property == "GetAAMaxVol") {
        if (direction != kAudioGet || !capture) c.result = kNotFound;
        else answer(forced ? *forced : "100");
        return Log(c);
    }
    const int index = IndexOf(c.property);
    if (index < 0) {
        c.result = kNotFound;
        return Log(c);
    }
    // A property on the wrong side fails: MuteControl on an output device (type 1) is not an
    // output property, so it needs capture and gives kWrongDevice.
    if (IsOutputProperty(c.property) ? !output : !capture) {
        c.result = kWrongDevice;
        return Log(c);
    }
    // A set stores the raw four bytes, float bits included, with no range check.
    if (direction == kAudioSet) {
        Store(size_t(index), c.value);
        return Log(c);
    }
    if (forced) {
        answer(*forced);
        return Log(c);
    }
    // Scalars print with %.10g and the rest with %d, so the factory AAVolumeScalarControl reads
    // "0.5" and AAMuteControl "1".
    char text[64];
    if (SimAudioIsScalar(c.property)) std::snprintf(text, sizeof text, "%.10g", double(FloatValue(c.property)));
    else std::snprintf(text, sizeof text, "%d", int(IntValue(c.property)));
    answer(text);
    return Log(c);
}

void SimAudioChip::SetDevices(int flow, std::vector<QuorixAudioDevice> devices) {
    std::lock_guard lock(mu_);
    // A flow other than 0 or 1 is ignored.
    if (flow == 0 || flow == 1) devices_[flow] = std::move(devices);
}

void SimAudioChip::SetFeatures(int32_t deviceType, std::string text) {
    std::lock_guard lock(mu_);
    features_[deviceType] = std::move(text);
}

void SimAudioChip::SetGetAnswer(const std::string& property, std::string text) {
    std::lock_guard lock(mu_);
    // The text stays until ClearGetAnswer and replaces the stored value on every get of that
    // property.
    answers_[property] = std::move(text);
}

void SimAudioChip::ClearGetAnswer(const std::string& property) {
    std::lock_guard lock(mu_);
    answers_.erase(property);
}

void SimAudioChip::InjectFault(const SimAudioFault& fault) {
    std::lock_guard lock(mu_);
    faults_.push_back(fault);
}

void SimAudioChip::ClearFaults() {
    std::lock_guard lock(mu_);
    faults_.clear();
}

std::vector<SimAudioCall> SimAudioChip::Calls() const {
    std::lock_guard lock(mu_);
    return calls_;
}

void SimAudioChip::ClearCalls() {
    std::lock_guard lock(mu_);
    calls_.clear();
}

}  // namespace quorix
