#pragma once
// The device simulator: virtual keyboards, mice, a mouse pad and a headset behind the
// HidBackend seam. Each virtual device behaves like firmware that follows the command
// protocol from the device's side: it parses request reports, checks their checksum,
// answers from its own memory and sends notification reports. docs/simulator.md
// describes the devices, their memory and the information-block bytes we chose.
//
// Thread safety: every member may be called from any thread. HidDeviceHandle objects
// opened from a SimBackend stay valid after the backend is destroyed (they then report
// the device as gone).

#include "link/HidBackend.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorix {

// One USB product (one product id on the bus). The wired and the receiver product of a
// model reach the same physical device (SimModel).
enum class SimProduct : int {
    KeyboardWired = 0,      // 0x320F:0x511B
    KeyboardReceiver,       // 0x320F:0x511C
    MouseWired,             // 0x320F:0x221C
    MouseReceiver,          // 0x320F:0x221D
    Mouse3325Wired,         // 0x320F:0x221C, model code 0x3325
    Mouse3325Receiver,      // 0x320F:0x221D, model code 0x3325
    MousePad,               // 0x320F:0x1004, wired only
    Headset,                // vendor 0, product 0, interface 3, one collection
    KeyboardNoScreenWired,     // 0x320F:0x511B, model code 0x5109, no screen
    KeyboardNoScreenReceiver,  // 0x320F:0x511C, model code 0x5109, no screen
};
constexpr int kSimProductCount = 10;

// One physical device with its memory.
enum class SimModel : int {
    Keyboard = 0,
    Mouse,
    Mouse3325,
    MousePad,
    Headset,
    KeyboardNoScreen,  // the keyboard without a screen (geometry bytes 0)
};
constexpr int kSimModelCount = 6;

// Keyboard firmware versions: the factory version is current (no upgrade prompt); the old
// one is below the upgrade thresholds of both the cable and the receiver product.
constexpr uint16_t kSimKeyboardFirmware = 0x0112;
constexpr uint16_t kSimOldKeyboardFirmware = 0x0102;

SimModel SimModelOf(SimProduct product);
bool SimIsReceiver(SimProduct product);
// "keyboard", "keyboard-receiver", "mouse", "mouse-receiver", "mouse-3325",
// "mouse-3325-receiver", "mousepad", "headset", "keyboard-noscreen",
// "keyboard-noscreen-receiver" (the QUORIX_SIMULATE names).
const char* SimProductName(SimProduct product);

// Memory areas of a device, readable and writable by tests.
enum class SimArea : int {
    Info,           // 37-byte information block (command 0x03)
    Settings,       // settings area (0x05/0x06): byte 0 active profile, records at profile x stride
    KeyTable,       // 512 bytes, 3 per position (0x07/0x09)
    KeyAttributes,  // 512 bytes, LED index per position (0x1B)
    Colours,        // custom colour groups, 512 bytes each (0x0A reads at group x 512; 0x0B
                    // writes into the group that byte 25 of the active profile's record selects)
    LightFrame,     // 512 bytes, last host light frame (0x12)
    Macros,         // macro area, capacity info[6] x 128 (0x15)
    Recoil,         // recoil area, capacity info[19] x 128 (0x17)
    Status,         // 6-byte status record (0x1A)
    Screen,         // screen memory written with 0x21, as long as the highest byte written;
                    // capacity info[35] x the padded frame size
    Audio,          // headset only: the audio chip's property values (sim/SimAudioChip.h);
                    // empty on every other device
};

// Command codes (request byte 3).
enum SimCommand : uint8_t {
    kSimBegin = 0x01,
    kSimEnd = 0x02,
    kSimReadInfo = 0x03,
    kSimReadSettings = 0x05,
    kSimWriteSettings = 0x06,
    kSimReadKeys = 0x07,
    kSimWriteKeys = 0x09,
    kSimReadColours = 0x0A,
    kSimWriteColours = 0x0B,
    kSimLightFrame = 0x12,
    kSimWriteMacros = 0x15,
    kSimWriteRecoil = 0x17,
    kSimReadStatus = 0x1A,
    kSimReadKeyAttributes = 0x1B,
    kSimHostLightOn = 0x1C,
    kSimWriteScreen = 0x21,
    kSimPrepareScreen = 0x23,
    kSimLinkQuery = 0xAA,
};

// Reply status byte 7.
constexpr uint8_t kSimStatusOk = 0x00;
constexpr uint8_t kSimStatusRejected = 0xFF;  // unknown command, bad length or address
constexpr uint8_t kSimStatusChecksum = 0xFE;  // request checksum wrong

// Every fault whose filter matches a request applies to it (one use each): NoReply wins,
// StrayReplyFirst replies go first, StatusFF/FE replace the reply, WrongCommand changes its
// byte 3, delays add up.
enum class SimFaultKind : int {
    NoReply,          // the request is swallowed: no reply, memory unchanged
    StatusFF,         // reply with status 0xFF, memory unchanged
    StatusFE,         // reply with status 0xFE, memory unchanged
    WrongCommand,     // the request is executed but its reply carries otherCommand in byte 3
    StrayReplyFirst,  // a reply for otherCommand is sent first, then the true reply
    Delay,            // the reply becomes readable delayMs after the request
};

struct SimFault {
    SimFaultKind kind = SimFaultKind::NoReply;
    int command = -1;             // only requests with this command byte; -1 = any
    int count = 1;                // number of matching requests it applies to; -1 = for ever
    int delayMs = 0;              // Delay: extra reply delay
    uint8_t otherCommand = 0x00;  // WrongCommand, StrayReplyFirst: byte 3 of the foreign reply
    int after = 0;                // matching requests let through untouched before it applies
};

// How long reports take on a product's USB path.
enum class SimTiming : int {
    Instant,  // no wait beyond the fault delays (the default: fast tests)
    Usb,      // a full-speed interrupt endpoint: each write 1 ms; each reply readable 1 ms
              // after its request wired, 4 ms over the receiver (the radio hop both ways)
};

struct SimTraffic {
    enum class Direction { In, Out };  // In: host to device; Out: device to host
    uint64_t sequence = 0;
    int64_t timeMs = 0;                // since the backend was created
    SimProduct product = SimProduct::KeyboardWired;
    unsigned collection = 0;           // 1-based collection number within the interface
    Direction direction = Direction::In;
    std::vector<uint8_t> bytes;        // report id first
    // In: the thread that wrote the report. Out: the thread whose request (or whose
    // SendEvent call) produced it.
    std::thread::id thread;
};

// Counters of what the firmware was asked to do. The 0x01/0x02 bracket nests (a screen
// upload opens one around the settings write's own bracket); the firmware refuses nothing
// for being outside a bracket, it only counts it.
struct SimCounters {
    unsigned begins = 0;          // 0x01
    unsigned ends = 0;            // 0x02
    bool inConfiguration = false; // bracket depth above 0
    unsigned depth = 0;           // current bracket nesting depth
    unsigned maxDepth = 0;        // deepest nesting seen
    unsigned endsWithoutBegin = 0;  // 0x02 at depth 0 (depth stays 0)
    // Accepted writes (0x06, 0x09, 0x0B, 0x15, 0x17, 0x21) at depth 0.
    unsigned writesOutsideBracket = 0;
    // Accepted 0x21 packets without a 0x23 since the outermost bracket opened (outside any
    // bracket: since the last 0x23 outside one).
    unsigned screenWritesWithoutPrepare = 0;
    unsigned hostLightRefused = 0;  // 0x1C refused by a device that does not have it
    unsigned hostLightOn = 0;     // 0x1C
    unsigned screenPrepares = 0;  // 0x23
    unsigned lightFrames = 0;     // 0x12 packets at address 0
    unsigned requests = 0;        // every request with report id 4 that reached the firmware
    unsigned checksumErrors = 0;  // requests answered with kSimStatusChecksum
    unsigned rejected = 0;        // requests answered with kSimStatusRejected by the firmware
};

class SimBackend : public HidBackend {
public:
    SimBackend();  // nothing plugged, factory memory, nothing kept after it ends
    // Memory across runs: each device's kept areas (settings, key table, colours, macros,
    // recoil, screen) are loaded from "<stateFolder>/<model>.txt" when that file is there
    // (a damaged one is renamed "<name>.damaged-<time>" and the factory memory used) and
    // written back, atomically, shortly after each change and when the backend ends. An
    // empty folder is the default constructor's behaviour.
    explicit SimBackend(const std::string& stateFolder);
    ~SimBackend() override;  // saves what is not saved yet
    SimBackend(const SimBackend&) = delete;
    SimBackend& operator=(const SimBackend&) = delete;

    // HidBackend
    bool Enumerate(std::vector<std::string>& paths) override;
    std::unique_ptr<HidDeviceHandle> Open(const std::string& path, const HidOpenFlags& flags) override;
    bool Exists(const std::string& path) override;
    // Readable after every Plug and Unplug that changed something, until drained.
    int ChangeNoticeFd() override;
    void DrainChangeNotice() override;
    // Enumerate and Exists calls since the backend was made: how often discovery looked.
    unsigned ListingCount() const;

    // The path of a collection, e.g. PathOf(KeyboardWired, 4) =
    // "sim:keyboard&vid_320f&pid_511b&mi_01&col04". Collections 1-4 of interface 1 for the
    // vendor products; collection 0 gives the interface 0 path ("...&mi_00", one collection).
    // For the headset any collection gives "sim:headset&vid_0000&pid_0000&mi_03".
    static std::string PathOf(SimProduct product, unsigned collection);
    static std::string CommandPath(SimProduct product);       // collection 4 (headset: its one path)
    static std::string NotificationPath(SimProduct product);  // collection 3 (headset: its one path)

    // --- plugging ---
    void Plug(SimProduct product);
    void Unplug(SimProduct product);  // open handles then read/write -1, Exists false
    bool IsPlugged(SimProduct product) const;
    // The wireless link between receiver and device (default reachable). While not
    // reachable the receiver answers 0xAA with byte 8 = 0 and every other command with 0xAA.
    void SetReachable(SimModel model, bool reachable);
    bool IsReachable(SimModel model) const;

    // --- device-side actions (notification reports on collection 3 of the active path:
    // the wired product when plugged, else the receiver when plugged and reachable).
    // Each returns false when no path could carry the report; always for the headset,
    // which has no notification collection of its own.
    bool SendEvent(SimModel model, uint16_t code);
    bool PressKey(SimModel model, unsigned position);    // 0x500 + position
    bool ReleaseKey(SimModel model, unsigned position);  // 0x600 + position
    // Settings byte 0 = profile; event 0x1000 | profile (high byte 0x10, low 4 bits profile).
    bool SwitchProfile(SimModel model, unsigned profile);
    // Settings byte 0 = profile and the stage byte of that profile's record (mouse: byte
    // 12, the active DPI stage; keyboard: byte 17) = stage; event 0x1100 | stage << 4 | profile.
    bool SwitchProfileStage(SimModel model, unsigned profile, unsigned stage);
    // The DPI button: SwitchProfileStage with the active profile.
    bool SwitchDpiStage(SimModel model, unsigned stage);
    // The user changed a setting on the device: settings bytes at offset = bytes; event 0x401.
    bool ChangeSettingsOnDevice(SimModel model, size_t offset, const std::vector<uint8_t>& bytes);

    // --- memory ---
    std::vector<uint8_t> ReadArea(SimModel model, SimArea area) const;
    // Writes bytes at offset; the area grows only for Screen. False when out of range.
    bool WriteArea(SimModel model, SimArea area, size_t offset, const std::vector<uint8_t>& bytes);
    // The settings record of a profile (stride bytes: 64, mouse 128).
    std::vector<uint8_t> SettingsRecord(SimModel model, unsigned profile) const;
    unsigned SettingsStride(SimModel model) const;
    unsigned ActiveProfile(SimModel model) const;
    void SetPowerStatus(SimModel model, uint8_t batteryPercent, uint8_t chargeState);
    // Information bytes 1-2 and the handle's version number (kept over FactoryReset).
    void SetFirmwareVersion(SimModel model, uint16_t version);
    uint16_t FirmwareVersion(SimModel model) const;
    SimCounters Counters(SimModel model) const;
    // Restores the factory memory and clears the counters (plug state, faults, traffic kept).
    void FactoryReset(SimModel model);

    // Headset LED output reports (17 bytes each, 0xFF first) in the order received (the
    // newest 1,200 at least: the older ones are let go), and
    // the LED colours they produced (13 x red, green, blue).
    std::vector<std::vector<uint8_t>> HeadsetLedReports() const;
    std::vector<uint8_t> HeadsetLedColours() const;
    void ClearHeadsetLedReports();

    // --- memory across runs ---
    const std::string& StateFolder() const;  // empty: nothing kept
    // Writes every device file whose memory changed since it was last written, now. True
    // when each write succeeded (or there was nothing to write, or no state folder).
    bool SaveState();
    // Files set aside as damaged while loading (full paths).
    std::vector<std::string> DamagedStateFiles() const;

    // --- fault injection (per product: what answers on that USB path) ---
    void InjectFault(SimProduct product, const SimFault& fault);
    void ClearFaults(SimProduct product);
    void SetReplyDelay(SimProduct product, int ms);  // every reply readable ms after its request
    void SetWriteDelay(SimProduct product, int ms);  // every Write takes ms (time-out: 0, report lost)
    void SetChecksumCheck(SimProduct product, bool on);  // default on
    void SetTiming(SimProduct product, SimTiming timing);  // default Instant
    SimTiming Timing(SimProduct product) const;
    // The product stays plugged in but stops answering `ms` milliseconds after this call
    // (0: at once): every request is swallowed (logged, no reply, memory unchanged), writes
    // still succeed. A negative value makes it answer again.
    void SetSilentAfter(SimProduct product, int ms);
    bool IsSilent(SimProduct product) const;

    // --- traffic log of every report in and out ---
    std::vector<SimTraffic> Traffic() const;
    std::vector<SimTraffic> Traffic(SimProduct product) const;
    void ClearTraffic();
    // Entries kept (oldest dropped first; default 200000); 0 keeps none, for long uploads.
    void SetTrafficLimit(size_t entries);
    // Write calls made from a thread (every collection, failed and cancelled writes too),
    // since the backend was created or the last ClearTraffic; not limited by
    // SetTrafficLimit. RequestsFromThread(ui) == 0: nothing was sent from the UI thread.
    unsigned RequestsFromThread(std::thread::id thread) const;
    unsigned RequestsFromThread(SimProduct product, std::thread::id thread) const;

    struct State;  // implementation

private:
    std::shared_ptr<State> state_;
};

// What a QUORIX_SIMULATE text asks for.
struct SimSetup {
    std::vector<SimProduct> products;     // to plug, first mention kept
    std::vector<SimProduct> usbTiming;    // products with SimTiming::Usb
    std::vector<SimModel> oldFirmware;    // models reporting kSimOldKeyboardFirmware
    struct Silent {
        SimProduct product;
        int ms;  // SetSilentAfter
    };
    std::vector<Silent> silentAfter;      // ":silent-after=S", last mention wins
};

// Builds a backend with the listed products plugged, from the text of QUORIX_SIMULATE:
// names separated by commas or white space, case-insensitive (SimProductName, plus
// "keyboard+receiver", "mouse+receiver", "mouse-3325+receiver" and
// "keyboard-noscreen+receiver" for both products of one device, and "all"). A name may carry
// options after colons: ":usb" (real USB timing for its products) and, on keyboards,
// ":old-firmware", and ":silent-after=S" (the products stop answering S seconds after the
// backend is made; S a decimal number, e.g. 8 or 0.2). `timing` is the QUORIX_SIMULATE_TIMING
// text: "usb" gives every product real timing, "" or "instant" none. On an unknown name,
// option or timing, or an empty list: null, and *error (when given) says why. `stateFolder`
// keeps the memory across runs (SimBackend(stateFolder)); without it, factory memory.
std::unique_ptr<SimBackend> CreateSimBackend(const std::string& list, std::string* error);
std::unique_ptr<SimBackend> CreateSimBackend(const std::string& list, const std::string& timing,
                                             std::string* error);
std::unique_ptr<SimBackend> CreateSimBackend(const std::string& list, const std::string& timing,
                                             const std::string& stateFolder, std::string* error);
// CreateSimBackend(getenv("QUORIX_SIMULATE"), getenv("QUORIX_SIMULATE_TIMING"),
// SimStateFolderFromEnvironment(applicationName)); null without error when QUORIX_SIMULATE
// is unset or empty.
std::unique_ptr<SimBackend> CreateSimBackendFromEnvironment(std::string* error,
                                                            std::string_view applicationName = {});
// The state folder QUORIX_SIMULATE_STATE names, with a trailing '/': "none" gives "" (factory
// memory each run); unset or empty gives $XDG_STATE_HOME (or ~/.local/state) +
// "/<applicationName>/simulator/", or "" when no application name is given (tests).
std::string SimStateFolderFromEnvironment(std::string_view applicationName);
// The products a QUORIX_SIMULATE text names; false (and *error) on an unknown name.
bool ParseSimulateList(const std::string& list, std::vector<SimProduct>& products, std::string* error);
bool ParseSimulateSetup(const std::string& list, const std::string& timing, SimSetup& setup, std::string* error);

// Report checksum: sum of bytes 3..63 of a 64-byte report, low 16 bits.
uint16_t SimChecksum(const uint8_t* report64);

}  // namespace quorix
