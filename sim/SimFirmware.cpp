/*
 * Simulates one device's firmware as a set of byte areas plus a command interpreter. FactoryReset
 * builds every area from the model's traits: the information block, one settings record per
 * profile, the key table, colours, macros, recoil, status, screen and audio. Execute takes the
 * caller's checksum verdict, and Run then dispatches on request byte 3, using byte 4 as the length
 * and bytes 5-6 as a little-endian address. Only accepted requests reach CountBracket, which
 * tracks begin/end nesting and screen preparation in counters. Command writes to kept areas,
 * LoadKept and FactoryReset bump keptChanges, so a saver can tell its copy is stale.
 */
#include "sim/SimFirmware.h"
#include "sim/SimAudioChip.h"

#include <algorithm>
#include <cstring>

namespace quorix::simfw {

namespace {

// The keyboard's default code table, one entry per key index 0..169: type << 16 | value1 << 8 |
// value2. 0 stands for "none" (0x20, 0, 0).
constexpr uint32_t K(uint8_t usage) { return 0x200000u | usage; }
// K(u) equals C(0x20, 0, u), so K(0x29) packs to 0x200029 and DefaultKeyCode unpacks that to type
// 0x20, value1 0, value2 0x29.
constexpr uint32_t C(uint8_t t, uint8_t a, uint8_t b) { return uint32_t(t) << 16 | uint32_t(a) << 8 | b; }

// Built once, on the first call, by the lambda below. DefaultKeyCode and KeyboardPositions both
// read it, so an entry left at 0 drops that key index from the keyboard entirely.
const std::array<uint32_t, 170>& CodeTable() {
    static const std::array<uint32_t, 170> table = [] {
        std::array<uint32_t, 170> t{};
        t.fill(0);
        t[0] = K(0x29);
        // Indices 1..12 get consecutive values 0x3A..0x45.
        for (int i = 1; i <= 12; ++i) t[i] = K(uint8_t(0x3A + i - 1));
        t[13] = K(0x46); t[14] = K(0x47); t[15] = K(0x48);
        t[16] = C(0xA0, 0x1B, 0x00); t[17] = C(0xA0, 0x24, 0x00);
        t[21] = K(0x35);
        // Indices 22..31 get consecutive values 0x1E..0x27.
        for (int i = 22; i <= 31; ++i) t[i] = K(uint8_t(0x1E + i - 22));
        const uint8_t run32[] = {0x2D, 0x2E, 0x2A, 0x49, 0x4A, 0x4B, 0x53, 0x54, 0x55, 0x56, 0x2B,
                                 0x14, 0x1A, 0x08, 0x15, 0x17, 0x1C, 0x18, 0x0C, 0x12, 0x13, 0x2F,
                                 0x30, 0x31, 0x4C, 0x4D, 0x4E, 0x5F, 0x60, 0x61, 0x32, 0x39, 0x04,
                                 0x16, 0x07, 0x09, 0x0A, 0x0B, 0x0D, 0x0E, 0x0F, 0x33, 0x34, 0x28,
                                 0x5C, 0x5D, 0x5E, 0x8A, 0x8B, 0x90, 0x91, 0x88};  // 32..83
        // sizeof gives the element count because the elements are single bytes. The 52 entries
        // fill indices 32..83 exactly, so 84 is set on its own.
        for (size_t i = 0; i < sizeof run32; ++i) t[32 + i] = K(run32[i]);
        t[84] = C(0x20, 0x02, 0x00);
        const uint8_t run85[] = {0x1D, 0x1B, 0x06, 0x19, 0x05, 0x11, 0x10, 0x36, 0x37, 0x38};  // 85..94
        for (size_t i = 0; i < sizeof run85; ++i) t[85 + i] = K(run85[i]);
        t[95] = C(0x20, 0x20, 0x00);
        const uint8_t run96[] = {0x52, 0x59, 0x5A, 0x5B, 0x87, 0x89, 0x64, 0x85};  // 96..103
        for (size_t i = 0; i < sizeof run96; ++i) t[96 + i] = K(run96[i]);
        t[105] = C(0x20, 0x01, 0x00); t[106] = C(0x20, 0x08, 0x00); t[107] = C(0x20, 0x04, 0x00);
        t[108] = K(0x2C); t[109] = C(0x20, 0x40, 0x00); t[110] = C(0xA0, 0x01, 0x00);
        t[111] = K(0x65); t[112] = C(0x20, 0x10, 0x00); t[113] = K(0x50); t[114] = K(0x51);
        t[115] = K(0x4F); t[116] = K(0x62); t[117] = K(0x63); t[118] = K(0x58); t[119] = K(0x57);
        // value2 is i - 119, so indices 120..124 get 1..5.
        for (int i = 120; i <= 124; ++i) t[i] = C(0xD0, 0xA2, uint8_t(i - 119));
        t[125] = C(0x20, 0x80, 0x00);
        // Indices never assigned (18-20, 104 and 126-169) stay 0 and read as none. That leaves 122
        // positions.
        return t;
    }();
    return table;
}

// MouseButtonTable triples in the order of the simulated mouse's positions.
const KeyCode kMouseKeys[] = {
    {0x10, 0x01, 0x00},  // left
    {0x10, 0x02, 0x00},  // right
    {0x10, 0x04, 0x00},  // middle
    {0x10, 0x08, 0x00},  // back
    {0x10, 0x10, 0x00},  // forward
    {0x13, 0x03, 0x00},  // DPI loop
    {0x13, 0x01, 0x00},  // DPI +
    {0x13, 0x02, 0x00},  // DPI -
    {0x14, 0x78, 0x02},  // fire
    {0x16, 0x90, 0x01},  // M8
    {0xA0, 0x1B, 0x00},  // GM
};

// Inclusive on both ends: Range(9, 15) yields the seven bytes 9..15, and first > last yields an
// empty vector.
std::vector<uint8_t> Range(unsigned first, unsigned last) {
    std::vector<uint8_t> v;
    for (unsigned b = first; b <= last; ++b) v.push_back(uint8_t(b));
    return v;
}

// Defaults apply first (stride 64, 21-byte record, 4 profiles) and each model then overrides them.
// Fields a case never sets stay zero from the value-initialised struct, so the pad and headset
// report no keys, DPI, recoil or colour groups.
ModelTraits MakeTraits(SimModel m) {
    ModelTraits s{};
    s.model = m;
    s.settingsStride = 64;
    s.recordLength = 21;
    s.profiles = 4;
    switch (m) {
    case SimModel::Keyboard:
    case SimModel::KeyboardNoScreen: {
        const bool screen = m == SimModel::Keyboard;
        s.firmwareVersion = kSimKeyboardFirmware;
        s.deviceType = 1;
        // The key count is the number of non-empty code-table entries (122), and each key also
        // gets one LED.
        s.keyCount = uint8_t(KeyboardPositions().size());
        s.macroUnits = 32;
        s.ledCount = s.keyCount;
        s.colourGroups = 6;
        s.modelCode = screen ? 0x5108 : 0x5109;
        s.reportRates = 4;
        s.screenWidth = screen ? 240 : 0;
        s.screenHeight = screen ? 135 : 0;
        s.screenFrameLimit = screen ? 100 : 0;
        s.stageByte = 17;
        s.recordLength = 49;
        // The kept bytes are 9-15, 17, 23, 24, 26-34, 42, 46 and 48. All of them lie below
        // recordLength 49, so they never overlap the padding 49..63 that FactoryReset also fills.
        s.keptBytes = Range(9, 15);
        for (uint8_t b : {17, 23, 24}) s.keptBytes.push_back(b);
        for (uint8_t b : Range(26, 34)) s.keptBytes.push_back(b);
        for (uint8_t b : {42, 46, 48}) s.keptBytes.push_back(b);
        s.commands = {0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x09, 0x0A, 0x0B, 0x12, 0x15, 0x1A, 0x1B, 0x1C, 0xAA};
        // Only the model with a screen accepts the two screen commands; Run also checks
        // ScreenCapacity, which is 0 without a screen.
        if (screen) {
            s.commands.push_back(0x21);
            s.commands.push_back(0x23);
        }
        break;
    }
    case SimModel::Mouse:
    case SimModel::Mouse3325:
        s.firmwareVersion = m == SimModel::Mouse ? 0x0203 : 0x0301;
        s.deviceType = 2;
        // One key per kMouseKeys entry (11), and FactoryReset copies the triples in that order.
        s.keyCount = uint8_t(sizeof kMouseKeys / sizeof kMouseKeys[0]);
        s.macroUnits = 16;
        s.ledCount = 15;
        s.modelCode = m == SimModel::Mouse ? 0x2206 : 0x3325;
        // FactoryReset derives the top DPI from these values: 250 x 50 + 100 = 12600 for one
        // mouse, and the stepped formula there for the other.
        s.dpiStep = m == SimModel::Mouse ? 50 : 100;
        s.dpiSteps = m == SimModel::Mouse ? 250 : 96;
        s.dpiStages = 5;
        s.dpiMin = m == SimModel::Mouse ? 100 : 200;
        s.reportRates = 4;
        s.recoilUnits = 24;  // the four shipped patterns (2920 bytes) with room to spare
        // The 66-byte record leaves padding bytes 66..127. The mouse has no kept bytes, so only
        // that padding gets KeptByteValue values.
        s.settingsStride = 128;
        s.recordLength = 66;
        s.stageByte = 12;
        s.commands = {0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x09, 0x15, 0x17, 0x1A, 0xAA};
        break;
    case SimModel::MousePad:
        s.firmwareVersion = 0x0102;
        s.deviceType = 3;
        s.ledCount = 15;
        s.modelCode = 0x1004;
        // With the default 21-byte record, every byte after the three colour bytes (9..20) is
        // kept, and 21..63 is padding.
        s.keptBytes = Range(9, 20);
        s.commands = {0x01, 0x02, 0x03, 0x05, 0x06, 0x1A, 0xAA};
        break;
    case SimModel::Headset:
        s.firmwareVersion = 0x0100;
        s.deviceType = 7;
        s.ledCount = 13;
        s.modelCode = 0x6533;
        s.keptBytes = Range(9, 20);
        s.commands = {0x01, 0x02, 0x03, 0x05, 0x06, 0x1A, 0xAA};
        break;
    }
    return s;
}

// Little-endian, low byte first; 0x5108 becomes 0x08, 0x51. The caller must leave room for two
// bytes at `at`.
void Put16(std::vector<uint8_t>& v, size_t at, unsigned value) {
    v[at] = uint8_t(value & 0xFF);
    v[at + 1] = uint8_t((value >> 8) & 0xFF);
}

const uint8_t kProfileColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

}  // namespace

bool IsKeyboardModel(SimModel model) { return model == SimModel::Keyboard || model == SimModel::KeyboardNoScreen; }

// 240 x 135 x 2 = 64800 bytes rounds up to 65536, two 32768-byte blocks. A zero width or height
// gives 0.
size_t PaddedFrameSize(unsigned width, unsigned height) {
    const size_t bytes = size_t(width) * height * 2;
    return (bytes + 0x7FFF) / 0x8000 * 0x8000;
}

// Position 0 maps to LED 11 and position 3 to (111 + 11) % 122 = 0. Positions at or past the key
// count return 0.
uint8_t KeyboardLedOf(unsigned position) {
    const unsigned keys = unsigned(KeyboardPositions().size());
    if (position >= keys) return 0;
    // 37 and the key count (122) share no factor, so this is a permutation; 36 k = -11 has no
    // solution modulo 122, so no position keeps its own number.
    return uint8_t((position * 37 + 11) % keys);
}

// Profile 1, byte 10 gives 0x40 + 10 + 0x40 = 0x8A. For a mouse padding byte such as byte 70 of
// profile 0, the +0x20 gives 0x40 + 6 + 0x20 = 0x66.
uint8_t KeptByteValue(unsigned profile, unsigned byte) {
    // Within a record the byte number (mod 64) makes the values distinct; the profile shifts
    // them by 0x40 so that records differ. Kept bytes and padding never include byte 0, so
    // the only value that could wrap to 0 is never produced.
    const unsigned v = (0x40 + byte % 64 + 0x40 * profile + (byte >= 64 ? 0x20 : 0)) & 0xFF;
    // Any sum that masks to 0 is replaced by 0x3F to keep the never-0 rule.
    return uint8_t(v == 0 ? 0x3F : v);
}

// Index 0 gives {0x20, 0x00, 0x29}. Out-of-range indices and empty entries both give the none
// code.
KeyCode DefaultKeyCode(unsigned keyIndex) {
    if (keyIndex >= 170) return {0x20, 0, 0};
    uint32_t c = CodeTable()[keyIndex];
    if (c == 0) return {0x20, 0, 0};
    return {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
}

// Key indices in ascending order, built once. Position k's triple sits at keys_[3k] and its LED at
// attributes_[k].
const std::vector<uint8_t>& KeyboardPositions() {
    static const std::vector<uint8_t> positions = [] {
        std::vector<uint8_t> p;
        for (unsigned j = 0; j < 170; ++j)
            if (CodeTable()[j] != 0) p.push_back(uint8_t(j));
        return p;
    }();
    return positions;
}

// Indexed by int(model), so this list must follow the SimModel enumerators' values
// 0..kSimModelCount-1 in order. FactoryReset keeps a pointer into it, which stays valid because
// the table is static.
const ModelTraits& TraitsOf(SimModel model) {
    static const ModelTraits table[kSimModelCount] = {
        MakeTraits(SimModel::Keyboard), MakeTraits(SimModel::Mouse), MakeTraits(SimModel::Mouse3325),
        MakeTraits(SimModel::MousePad), MakeTraits(SimModel::Headset), MakeTraits(SimModel::KeyboardNoScreen)};
    return table[int(model)];
}

// The version is copied from the traits only here. FactoryReset writes the field into the
// information block without resetting it, so a version set by a test survives a reset.
Firmware::Firmware(SimModel model) : firmwareVersion(TraitsOf(model).firmwareVersion), traits_(&TraitsOf(model)) {
    FactoryReset();
}

// Rebuilds every area and clears the counters and LED state. keptChanges is not cleared; it goes
// up through the Touch calls at the end.
void Firmware::FactoryReset() {
    const ModelTraits& s = *traits_;
    counters = SimCounters{};
    ledReports.clear();
    ledColours.fill(0);

    // Information block (docs/simulator.md lists every byte).
    info_.assign(37, 0);
    info_[0] = 0x01;  // information block layout version
    Put16(info_, 1, firmwareVersion);
    info_[3] = s.deviceType;
    info_[4] = s.profiles;
    info_[5] = s.keyCount;
    info_[6] = s.macroUnits;
    info_[7] = s.ledCount;
    info_[8] = s.colourGroups;
    Put16(info_, 9, s.modelCode);
    info_[11] = s.dpiStep;
    info_[12] = s.dpiSteps;
    info_[13] = s.dpiStages;
    Put16(info_, 14, s.dpiMin);
    // The model with code 0x3325 has 96 steps: 48 x 100 + 48 x 200 + 200 = 14600. The other mouse
    // gives 250 x 50 + 100 = 12600, and models with no DPI step report 0.
    unsigned dpiMax = 0;
    if (s.dpiStep != 0) {
        dpiMax = s.modelCode == 0x3325 && s.dpiSteps > 48
                     ? 48u * s.dpiStep + (s.dpiSteps - 48u) * 200u + s.dpiMin
                     : unsigned(s.dpiSteps) * s.dpiStep + s.dpiMin;
    }
    Put16(info_, 16, dpiMax);
    info_[18] = s.reportRates;
    info_[19] = s.recoilUnits;
    // Stride in 64-byte units: 1 for 64, 2 for the mouse's 128.
    info_[20] = uint8_t(s.settingsStride / 64);
    info_[31] = s.screenWidth;
    info_[32] = s.screenHeight;
    info_[33] = s.screenWidth ? 1 : 0;  // screen pixel format: 1 = RGB565, high byte first
    info_[34] = 0;
    info_[35] = s.screenFrameLimit;
    info_[36] = 0;  // not rotated

    // Settings area: byte 0 is the active profile; one record per profile at p x stride.
    settings_.assign(size_t(s.profiles) * s.settingsStride, 0);
    for (unsigned p = 0; p < s.profiles; ++p) {
        // Record p starts at p x stride. Byte 0 of record 0 doubles as the active-profile byte, so
        // the loop never writes byte 0.
        uint8_t* r = settings_.data() + p * s.settingsStride;
        r[1] = uint8_t(p + 1);  // light mode code
        r[2] = 4;               // brightness
        r[3] = 2;               // 5 - speed
        r[4] = 1;               // direction
        r[5] = 0;               // multi-colour
        r[6] = kProfileColours[p % 4][0];
        r[7] = kProfileColours[p % 4][1];
        r[8] = kProfileColours[p % 4][2];
        // Kept bytes and the padding after the record: distinct, never 0, so a host that
        // writes a freshly zeroed record shows.
        for (uint8_t b : s.keptBytes) r[b] = KeptByteValue(p, b);
        // Padding runs from recordLength up to stride - 1: 49..63 on a keyboard, 66..127 on a
        // mouse, 21..63 on the pad and headset.
        for (unsigned b = s.recordLength; b < s.settingsStride; ++b) r[b] = KeptByteValue(p, b);
        // None of the bytes set here is a kept byte, so the kept values written above survive.
        if (IsKeyboardModel(s.model)) {
            r[16] = 0;
            r[18] = 0;     // ZZCCLedMode
            r[19] = 1;     // WFlag
            r[20] = 0;     // Key6Flag
            r[21] = 2;     // WinFlag: the three flags differ, so a swap shows
            r[22] = 3;     // polling rate
            // With four profiles and six groups, profile p gets group p. ActiveCustomGroup reads
            // this byte to choose where colour writes land.
            r[25] = uint8_t(p % s.colourGroups);  // custom colour group
            r[43] = 100;   // frame interval 100 ms, little-endian
            r[44] = 0;
            r[45] = 2;     // key shake
            r[47] = 1;
        } else if (s.deviceType == 2) {
            r[11] = 3;  // report rate index
            r[12] = 1;  // active DPI stage
            static const uint8_t steps[5] = {8, 16, 30, 60, 90};
            static const uint8_t stageColour[5][3] = {
                {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}};
            for (unsigned i = 0; i < 5; ++i) {
                uint8_t* st = r + 14 + 9 * i;
                st[0] = 1;
                st[1] = 0;
                st[2] = steps[i];
                st[4] = steps[i];
                st[6] = stageColour[i][0];
                st[7] = stageColour[i][1];
                st[8] = stageColour[i][2];
            }
            r[59] = 1;
            r[60] = 0x80; r[61] = 0x07;  // 1920
            r[62] = 0x38; r[63] = 0x04;  // 1080
        }
    }
    // Profile 0 is active after a reset.
    settings_[0] = 0;

    // Key table and key attributes.
    keys_.assign(512, 0);
    attributes_.assign(512, 0);
    if (IsKeyboardModel(s.model)) {
        const auto& pos = KeyboardPositions();
        for (size_t k = 0; k < pos.size(); ++k) {
            KeyCode c = DefaultKeyCode(pos[k]);
            keys_[3 * k] = c.type;
            keys_[3 * k + 1] = c.value1;
            keys_[3 * k + 2] = c.value2;
            // The key attribute is the key's LED number from the fixed shuffle.
            attributes_[k] = KeyboardLedOf(unsigned(k));
        }
    } else if (s.deviceType == 2) {
        // The mouse's attribute for key k is simply k.
        for (size_t k = 0; k < s.keyCount; ++k) {
            keys_[3 * k] = kMouseKeys[k].type;
            keys_[3 * k + 1] = kMouseKeys[k].value1;
            keys_[3 * k + 2] = kMouseKeys[k].value2;
            attributes_[k] = uint8_t(k);
        }
    }

    // One 512-byte block per group, with at least one block, so a model with no groups still has a
    // 512-byte area that LoadKept compares against.
    colours_.assign(size_t(std::max<uint8_t>(s.colourGroups, 1)) * 512, 0);
    // Each of 170 entries takes 3 bytes (510 of 512). For example, group 1, entry 10 holds (20,
    // 245, 50).
    for (unsigned g = 0; g < s.colourGroups; ++g)
        for (unsigned e = 0; e < 170; ++e) {
            uint8_t* c = colours_.data() + g * 512 + e * 3;
            c[0] = uint8_t(e * 2);
            c[1] = uint8_t(255 - e);
            c[2] = uint8_t(g * 50);
        }
    // The light frame is streamed and not kept, so Run's writeTo skips keptChanges for it.
    frame_.assign(512, 0);

    // An area of at least 16 bytes starts with the header 0xAA 0x55 16. A model with zero units
    // gets an empty vector with no header.
    auto emptyArea = [](std::vector<uint8_t>& v, size_t size) {
        v.assign(size, 0);
        if (size >= 16) {
            v[0] = 0xAA;
            v[1] = 0x55;
            v[2] = 16;
        }
    };
    emptyArea(macros_, size_t(s.macroUnits) * 128);
    emptyArea(recoil_, size_t(s.recoilUnits) * 128);

    // Byte 0 is a battery level and byte 1 a power state. OnCable updates byte 1 later.
    status_.assign(6, 0);
    if (s.deviceType == 1 || s.deviceType == 2) {
        status_[0] = 80;
        status_[1] = 2;  // on battery until the cable is plugged
    } else {
        status_[0] = 100;
        status_[1] = 0;  // powered
    }
    screen_.clear();
    // Only the headset has audio bytes. The other models keep an empty audio area, which is the
    // only size LoadKept accepts for them.
    audio_ = traits_->model == SimModel::Headset ? SimAudioFactoryBytes() : std::vector<uint8_t>{};
    // Each kept area has a name, so a reset raises keptChanges by kKeptAreaCount (7).
    for (SimArea a : kKeptAreas) Touch(a);
}

// The names double as the line names of a memory file. Returning null marks an area as not kept,
// and Touch relies on that.
const char* KeptAreaName(SimArea area) {
    switch (area) {
    case SimArea::Settings: return "settings";
    case SimArea::KeyTable: return "key_table";
    case SimArea::Colours: return "colours";
    case SimArea::Macros: return "macros";
    case SimArea::Recoil: return "recoil";
    case SimArea::Screen: return "screen";
    case SimArea::Audio: return "audio";
    default: return nullptr;
    }
}

// Changes to areas that are not kept (info, attributes, frame, status) are ignored.
void Firmware::Touch(SimArea area) {
    if (KeptAreaName(area) != nullptr) ++keptChanges;
}

// Two passes: every size is checked before anything is assigned, so one bad area leaves all areas
// untouched. A size error reads, for example, "settings holds 100 bytes, the device 512".
bool Firmware::LoadKept(const std::vector<std::vector<uint8_t>>& areas, std::string* why) {
    if (areas.size() != size_t(kKeptAreaCount)) {
        if (why) *why = "wrong number of areas";
        return false;
    }
    for (int i = 0; i < kKeptAreaCount; ++i) {
        const SimArea a = kKeptAreas[i];
        const size_t size = areas[size_t(i)].size();
        // Screen data may be any length up to the capacity, audio must be empty or exactly the
        // current size, and every other area must match exactly.
        const bool fits = a == SimArea::Screen  ? size <= ScreenCapacity()
                          : a == SimArea::Audio ? size == 0 || size == Area(a)->size()
                                                : size == Area(a)->size();
        if (!fits) {
            if (why)
                *why = std::string(KeptAreaName(a)) + " holds " + std::to_string(size) + " bytes, the device " +
                       (a == SimArea::Screen ? "at most " : "") +
                       std::to_string(a == SimArea::Screen ? ScreenCapacity() : Area(a)->size());
            return false;
        }
    }
    for (int i = 0; i < kKeptAreaCount; ++i) {
        if (kKeptAreas[i] == SimArea::Audio && areas[size_t(i)].empty()) continue;  // no line: factory values
        *Area(kKeptAreas[i]) = areas[size_t(i)];
        Touch(kKeptAreas[i]);
    }
    return true;
}

// Returns a pointer to the member vector, or null for an enumerator not listed. Callers who write
// through it must call Touch themselves for keptChanges to move.
std::vector<uint8_t>* Firmware::Area(SimArea area) {
    switch (area) {
    case SimArea::Info: return &info_;
    case SimArea::Settings: return &settings_;
    case SimArea::KeyTable: return &keys_;
    case SimArea::KeyAttributes: return &attributes_;
    case SimArea::Colours: return &colours_;
    case SimArea::LightFrame: return &frame_;
    case SimArea::Macros: return &macros_;
    case SimArea::Recoil: return &recoil_;
    case SimArea::Status: return &status_;
    case SimArea::Screen: return &screen_;
    case SimArea::Audio: return &audio_;
    }
    return nullptr;
}

// Delegates to the non-const overload and hands the pointer back as const, so nothing is modified
// here.
const std::vector<uint8_t>* Firmware::Area(SimArea area) const {
    return const_cast<Firmware*>(this)->Area(area);
}

// The link query is accepted on every model even though no command list contains it.
bool Firmware::Supports(uint8_t command) const {
    return command == kSimLinkQuery ||
           std::find(traits_->commands.begin(), traits_->commands.end(), command) != traits_->commands.end();
}

// Reads the information block rather than the traits, so a changed block changes the limit. The
// keyboard with a screen gives 100 x 65536 = 6553600 bytes, and models without a screen give 0.
size_t Firmware::ScreenCapacity() const { return size_t(info_[35]) * PaddedFrameSize(info_[31], info_[32]); }

// With profile 2 active and a 64-byte stride, this reads byte 153. An active-profile byte past the
// last record yields group 0.
unsigned Firmware::ActiveCustomGroup() const {
    const size_t at = size_t(settings_[0]) * traits_->settingsStride + 25;
    return at < settings_.size() ? settings_[at] : 0;
}

// Only a begin at depth 0 clears the screen-prepared flag, so a prepare inside an outer bracket
// still covers screen writes in nested ones. An end at depth 0 is counted instead of letting depth
// underflow.
void Firmware::CountBracket(uint8_t command) {
    switch (command) {
    case kSimBegin:
        ++counters.begins;
        if (counters.depth == 0) screenPrepared_ = false;
        ++counters.depth;
        counters.maxDepth = std::max(counters.maxDepth, counters.depth);
        break;
    case kSimEnd:
        ++counters.ends;
        if (counters.depth == 0)
            ++counters.endsWithoutBegin;
        else
            --counters.depth;
        break;
    case kSimPrepareScreen:
        ++counters.screenPrepares;
        screenPrepared_ = true;
        break;
    case kSimWriteSettings:
    case kSimWriteKeys:
    case kSimWriteColours:
    case kSimWriteMacros:
    case kSimWriteRecoil:
    case kSimWriteScreen:
        if (counters.depth == 0) ++counters.writesOutsideBracket;
        if (command == kSimWriteScreen && !screenPrepared_) ++counters.screenWritesWithoutPrepare;
        break;
    default: break;
    }
    counters.inConfiguration = counters.depth > 0;
}

// The checksum is stored little-endian in bytes 1-2. In a fresh reply from MakeReply those bytes
// are still zero when SimChecksum runs.
void Firmware::Seal(Report& reply) {
    uint16_t sum = SimChecksum(reply.data());
    reply[1] = uint8_t(sum & 0xFF);
    reply[2] = uint8_t(sum >> 8);
}

// Byte 4 echoes n as given, but at most 56 data bytes are copied into bytes 8..63.
Report Firmware::MakeReply(const Report& request, uint8_t command, uint8_t status, const uint8_t* data,
                           size_t n) {
    Report r{};
    r[0] = 4;
    r[3] = command;
    r[4] = uint8_t(n);
    r[5] = request[5];
    r[6] = request[6];
    r[7] = status;
    if (data && n) std::memcpy(r.data() + 8, data, std::min<size_t>(n, 56));
    Seal(r);
    return r;
}

// A checksum failure replies at once: Run is skipped, and the request counts neither as rejected
// nor toward the brackets.
Report Firmware::Execute(const Report& req, bool checksumOk) {
    ++counters.requests;
    if (!checksumOk) {
        ++counters.checksumErrors;
        return MakeReply(req, req[3], kSimStatusChecksum, nullptr, 0);
    }
    Report reply = Run(req);
    // Acceptance is judged only by the status byte of the reply Run built.
    if (reply[7] == kSimStatusOk) {
        CountBracket(req[3]);
    } else {
        ++counters.rejected;
        if (req[3] == kSimHostLightOn) ++counters.hostLightRefused;
    }
    return reply;
}

Report Firmware::Run(const Report& req) {
    const uint8_t cmd = req[3];
    const size_t n = req[4];
    // Address bytes 0x40, 0x01 give 0x140 = 320.
    const size_t addr = size_t(req[5]) | size_t(req[6]) << 8;
    auto reject = [&] { return MakeReply(req, cmd, kSimStatusRejected, nullptr, 0); };
    if (!Supports(cmd)) return reject();

    // Reads past the end, or of more than 56 bytes, are rejected. A zero-length read at the area's
    // end is accepted and returns no data.
    auto readFrom = [&](const std::vector<uint8_t>& area) {
        if (n > 56 || addr + n > area.size()) return reject();
        return MakeReply(req, cmd, kSimStatusOk, area.data() + addr, n);
    };
    // Copies the request's data bytes, starting at byte 8, to `at`. The caller picks `at`, which
    // lets colour and screen writes use offsets beyond the raw address.
    auto writeTo = [&](std::vector<uint8_t>& area, size_t at) {
        if (n > 56 || at + n > area.size()) return reject();
        std::memcpy(area.data() + at, req.data() + 8, n);
        if (&area != &frame_) ++keptChanges;  // every area written by a command is kept but the frame
        return MakeReply(req, cmd, kSimStatusOk, nullptr, 0);
    };
    auto ok = [&] { return MakeReply(req, cmd, kSimStatusOk, nullptr, 0); };

    switch (cmd) {
    case kSimBegin:
    case kSimEnd: return ok();
    case kSimReadInfo: return readFrom(info_);
    case kSimReadSettings: return readFrom(settings_);
    case kSimWriteSettings: return writeTo(settings_, addr);
    case kSimReadKeys: return readFrom(keys_);
    case kSimWriteKeys: return writeTo(keys_, addr);
    case kSimReadColours: return readFrom(colours_);
    case kSimWriteColours: {
        // Into the group the active profile's record selects; the address is within it.
        const unsigned group = ActiveCustomGroup();
        // The address must lie inside one 512-byte group block. Group 2 with address 30 writes at
        // offset 1054.
        if (group >= traits_->colourGroups || n > 56 || addr + n > 512) return reject();
        return writeTo(colours_, size_t(group) * 512 + addr);
    }
    case kSimLightFrame:
        // Only frames that start at address 0 count. Any length up to 56 then always fits the
        // 512-byte frame.
        if (addr == 0 && n <= 56) ++counters.lightFrames;
        return writeTo(frame_, addr);
    case kSimWriteMacros:
        // The area is resized to information byte 6 x 128, zero-filled, before the write. Existing
        // bytes are kept, so the limit follows the information block.
        if (macros_.size() != size_t(info_[6]) * 128) macros_.resize(size_t(info_[6]) * 128, 0);
        return writeTo(macros_, addr);
    case kSimWriteRecoil:
        if (recoil_.size() != size_t(info_[19]) * 128) recoil_.resize(size_t(info_[19]) * 128, 0);
        return writeTo(recoil_, addr);
    case kSimReadStatus: return readFrom(status_);
    case kSimReadKeyAttributes: return readFrom(attributes_);
    case kSimHostLightOn:
        ++counters.hostLightOn;
        return ok();
    case kSimWriteScreen: {
        // The screen takes a 24-bit address with byte 7 as its high byte: 0x00, 0x80, 0x01 gives
        // 0x018000 = 98304. The area grows zero-filled to cover each write and is never shrunk
        // here.
        const size_t at = addr | size_t(req[7]) << 16;
        if (n > 56 || at + n > ScreenCapacity()) return reject();
        if (screen_.size() < at + n) screen_.resize(at + n, 0);
        return writeTo(screen_, at);
    }
    case kSimPrepareScreen: return ok();
    case kSimLinkQuery: {
        const uint8_t reachableByte = 0xFF;
        return MakeReply(req, cmd, kSimStatusOk, &reachableByte, 1);
    }
    default: return reject();
    }
}

// Stores the first 17 bytes, zero-padded. Once 2400 reports are stored, the oldest 1200 are
// dropped, so between 1200 and 2400 remain.
void Firmware::OnLedReport(const uint8_t* data, size_t length) {
    std::vector<uint8_t> report(17, 0);
    std::memcpy(report.data(), data, std::min<size_t>(length, 17));
    // Only the newest are kept: a program streams some 360 of them a second, all day.
    if (ledReports.size() >= 2 * kKeptLedReports)
        ledReports.erase(ledReports.begin(), ledReports.begin() + std::ptrdiff_t(kKeptLedReports));
    ledReports.push_back(report);
    int plane = -1, first = 0;
    // Byte 2 selects the colour component (0-2) and the first LED (0 or 7). Unknown values still
    // store the report but leave the colours alone.
    switch (report[2]) {
    case 0xAA: plane = 0; first = 0; break;
    case 0xAD: plane = 0; first = 7; break;
    case 0xAB: plane = 1; first = 0; break;
    case 0xAE: plane = 1; first = 7; break;
    case 0xAC: plane = 2; first = 0; break;
    case 0xAF: plane = 2; first = 7; break;
    default: return;
    }
    const int count = first == 0 ? 7 : 6;
    // 0xAE writes bytes 4..9 to ledColours[22], [25], ..., [37]. LEDs 0-6 and 7-12 cover all 13.
    for (int i = 0; i < count; ++i) ledColours[size_t((first + i) * 3 + plane)] = report[size_t(4 + i)];
}

void Firmware::OnCable(bool wiredPlugged) {
    if (!autoCharge || !(traits_->deviceType == 1 || traits_->deviceType == 2)) return;
    // Only keyboards and mice, and only while autoCharge is on. Plugging in gives 0 at a battery
    // level of 100 or more and 1 below it; unplugging gives 2.
    status_[1] = wiredPlugged ? (status_[0] >= 100 ? 0 : 1) : 2;
}

}  // namespace quorix::simfw
