/*
 * Talks to the keyboard over the command link: it reads the info block, key table and key
 * attributes into one image, resolves the key layout from them, and keeps the device's settings
 * record as an image onto which the program's fields are laid before writing. Key tables, macro
 * areas and custom colours are built from those images, and every exchange runs through Bracket,
 * which also invalidates the frame sender. Reads done by ConnectionIo and DeviceChangedIo are
 * parked in settingsRead_ and tablesInfo_ under handoverLock_, and FinishConnection or
 * FinishDeviceChanged take them back, each only once. Sync event codes become kinds, and profile
 * switches and profile changes are deferred to UI timers.
 */
#include "devices/ZentraKeyboardDevice.h"

#include "devices/keyboard/KeyboardFrameSender.h"
#include "devices/DeviceKeyTable.h"
#include "devices/keyboard/KeyboardSystemPage.h"
#include "platform/DebugSink.h"
#include "profiles/JsonFile.h"
#include "profiles/DefaultTables.h"
#include "profiles/MacroLibrary.h"
#include "profiles/ProfileData.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace quorix {

namespace {

// The light mode that uses the per-key custom colour list; only in it do WriteCustomColours and
// BuildCustomColourBytes send or build anything, and TakeBackSettingsHandover always re-renders in
// it.
constexpr int kCustomColourMode = 19;
// One custom colour group holds three bytes per LED index, placed at 3 × index, so LED indices up
// to 169 fit (3 × 169 + 2 = 509).
constexpr int kCustomGroupBytes = 512;
// The pause SendCustomColourBytes takes on the calling thread after a failed colour write.
constexpr int kFailureRestMs = 200;
// The highest profile number: an active byte read above it counts as profile 0, and written
// profile numbers are clamped into 0–15.
constexpr int kMaxProfile = 15;
// The element of the "DefaultLightName" array that LoadModeValues reads.
constexpr int kKeyboardModelIndex = 0;

// The default for clock_: local wall time, which BuildSettingsRecord receives with every record it
// builds.
std::tm LocalNow() {
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    return now;
}

}  // namespace

// The two named codes are checked first. Then 0x500–0x5FF give a press and 0x600–0x6FF a release
// at code − base (0x523 → position 0x23). A code matching nothing returns a default event, which
// OnSyncEvent hands to the base class.
KeyboardEvent DecodeKeyboardEvent(uint16_t code) {
    using K = KeyboardEvent::Kind;
    if (code == kEventSettingsChanged) return {K::SettingsChanged};
    if (code == kEventProfilesChanged) return {K::ProfilesChanged};
    if (code >= 0x500 && code <= 0x5FF) return {K::KeyPress, code - 0x500};
    if (code >= 0x600 && code <= 0x6FF) return {K::KeyRelease, code - 0x600};
    // These ranges carry only a profile, in the low nibble (0x107 → profile 7), while
    // 0x1100–0x11FF also carry a stage in the next nibble (0x1134 → profile 4, stage 3).
    if ((code >= 0x100 && code <= 0x10F) || (code >= 0x1000 && code <= 0x100F)) return {K::ProfileSwitch, 0, code & 0xF};
    if (code >= 0x1100 && code <= 0x11FF) return {K::ProfileSwitch, 0, code & 0xF, (code >> 4) & 0xF};
    return {};
}

CZentraKeyboardDevice::CZentraKeyboardDevice(std::shared_ptr<HidBackend> backend)
    : CZentraBasicDevice(true, "keyboard_device_key_light", std::move(backend)),
      clock_(LocalNow),
      frameSender_(std::make_unique<CKeyboardFrameSender>(CommandLink())),
      systemPage_(std::make_unique<CKeyboardSystemPage>(this)) {
    // The profile is replaced with keyboard profile data so that KeyboardProfile's cast can
    // succeed; every user of KeyboardProfile still checks for null.
    profile_ = std::make_unique<CKeyboardProfiledata>();
    // Edits on the System page go straight to ApplySystemStages, which stores, saves and writes
    // them.
    systemPage_->SetChangeHandler([this](const KeyboardSystemStages& s) { ApplySystemStages(s); });
}

CZentraKeyboardDevice::~CZentraKeyboardDevice() {
    ReleasePage();  // stops the work queue: its jobs use the link
    // The sender was built on the command link; it is stopped here, after the work queue and
    // before the device's other threads.
    frameSender_->Stop();
    StopAllThreads();
    // Undoes the AddPageHandler done in InitPage.
    RemovePageHandler(systemPage_.get());
}

// Null when the profile is not keyboard data; every caller here checks before use.
CKeyboardProfiledata* CZentraKeyboardDevice::KeyboardProfile() const {
    return dynamic_cast<CKeyboardProfiledata*>(Profile());
}

// Runs the body through bracket_ on the command link and returns the body's own result, whatever
// it is.
template <typename Body>
int CZentraKeyboardDevice::Bracket(Body&& body) {
    const int result = bracket_.Run(CommandLink(), std::forward<Body>(body));
    // A configuration may end the streamed picture: the next frame goes even when unchanged.
    frameSender_->Invalidate();
    return result;
}

// ---- page ----

void CZentraKeyboardDevice::InitPage() {
    AddPageHandler(systemPage_.get());
    CZentraBasicDevice::InitPage();
    // The screen page (page type 9), when the program has one; it hides its tab itself on a
    // keyboard without a screen.
    PageItem("screen_page", "ScreenPage", "device_sub_page_4");
}

void CZentraKeyboardDevice::RefreshPage() {
    // The System tab is redrawn from stages_ after the base refresh, so it matches the values
    // TakeProfileValues or the handover left.
    CZentraBasicDevice::RefreshPage();
    systemPage_->Show(stages_);
}

void CZentraKeyboardDevice::SetPageType(int type) {
    CZentraBasicDevice::SetPageType(type);
    // Lighting, macros and system settings share the first function page; the lighting tab
    // brings its own sub-page back.
    if (type == 1)
        if (auto* sub = dynamic_cast<CTabLayoutUI*>(FindControl("device_key_function_switch"))) sub->SelectItem(0);
}

// ---- layout ----

KeyMap CZentraKeyboardDevice::KeyPositions() const {
    // The layout accessors return copies taken under layoutLock_, because ReadTablesInto and the
    // key-table writes replace these members while other threads may read them.
    std::lock_guard lock(layoutLock_);
    return layout_.positions;
}

KeyMap CZentraKeyboardDevice::KeyLedMap() const {
    std::lock_guard lock(layoutLock_);
    return layout_.leds;
}

std::array<uint8_t, kKeyImageBytes> CZentraKeyboardDevice::KeyImage() const {
    std::lock_guard lock(layoutLock_);
    return image_;
}

// InfoBlock is updated whenever the info read succeeded, even if a later table read then failed.
int CZentraKeyboardDevice::ReadDeviceTables() {
    DeviceInfoBlock info;
    bool infoRead = false;
    const int result = ReadTablesInto(info, infoRead);
    if (infoRead) InfoBlock() = info;
    return result;
}

// The key table and then the attributes (from kKeyTableBytes on) are read into one local image
// inside a single Bracket. When the block length cannot be set, the call returns kResultOk with
// keyImageRead_ false, and image_ and layout_ stay as they were.
int CZentraKeyboardDevice::ReadTablesInto(DeviceInfoBlock& info, bool& infoRead) {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    std::array<uint8_t, kKeyImageBytes> image{};
    bool tablesRead = false;
    const int result = Bracket([&] {
        int r = link.ReadDeviceInfo(info.bytes.data());
        if (r != kResultOk) return r;
        infoRead = true;
        // More than 170 keys do not fit the table: the maps stay as they were.
        if (!link.SetBlockLength(uint16_t(info.KeyCount() * 3))) return kResultOk;
        if ((r = link.ReadKeyTable(image.data())) != kResultOk) return r;
        if ((r = link.ReadKeyAttributes(image.data() + kKeyTableBytes)) != kResultOk) return r;
        tablesRead = true;
        return kResultOk;
    });
    // keyImageRead_ always reflects this attempt, so one failed read stops key-table writes until
    // a read succeeds.
    keyImageRead_ = tablesRead;
    if (!tablesRead) return result;

    const unsigned keyCount = info.KeyCount();
    const std::string layoutPath = UserDataPath(kLayoutFileName);
    // The layout file is written only when none was remembered for this key count, the layout came
    // from the factory table and a user data folder exists.
    const std::optional<KeyMap> remembered = ReadRememberedLayout(layoutPath, keyCount);
    const KeyboardLayout layout = ResolveLayout(image.data(), keyCount, remembered);
    if (!remembered && layout.factoryTable && !GetUserDataFolder().empty())
        WriteRememberedLayout(layoutPath, keyCount, layout.positions);
    // Image and layout are swapped together under one lock, so no reader sees one without the
    // other.
    std::lock_guard lock(layoutLock_);
    image_ = image;
    layout_ = layout;
    return result;
}

// ---- profile ----

void CZentraKeyboardDevice::LoadModeValues() {
    // Rebuilt from scratch on each load: one value per list entry, in list order.
    modeValues_.clear();
    const Json::Value doc = ReadJsonValue(LightNamesPath());
    const Json::Value& list = JsonElement(JsonMember(doc, "DefaultLightName"), kKeyboardModelIndex);
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i)
        modeValues_.push_back(int(JsonInt(JsonMember(JsonElement(list, i), "value"), i)));
}

void CZentraKeyboardDevice::LoadProfile() {
    CZentraBasicDevice::LoadProfile();
    // Mode values are reloaded after the base load, so CurrentFields uses this profile's list.
    LoadModeValues();
    // A profile switch or delete calls only this: the System tab shows the new profile.
    systemPage_->Show(stages_);
}

void CZentraKeyboardDevice::TakeProfileValues() {
    CZentraBasicDevice::TakeProfileValues();
    // Without keyboard profile data, stages_ and frameInterval_ keep their previous values.
    if (CKeyboardProfiledata* p = KeyboardProfile()) {
        stages_ = p->GetSystemStages();
        frameInterval_ = p->GetFrameIntervalTime();
    }
}

void CZentraKeyboardDevice::ApplyLightSettings() {
    CZentraBasicDevice::ApplyLightSettings();
    CKeyboardProfiledata* p = KeyboardProfile();
    if (!p) return;
    const LightSetting light = p->GetLightInfo();
    SetLightSetting(light);
    std::vector<CustomLightColor> colours = p->GetCustomLightColors(light.customGroup, kKeyIndexCount);
    {
        std::lock_guard lock(deviceLock_);
        // Swapped in under deviceLock_, the lock BuildCustomColourBytes reads them under.
        customColours_ = std::move(colours);
    }
    OnLightSettingsApplied(*p);
}

// Each word packs two 16-bit fields, low half first: w0 = 0x01F40021 gives repeat 33 and
// repeatDelay 500. Saving is left to the caller.
void CZentraKeyboardDevice::SetSystemStages(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    KeyboardSystemStages s;
    s.repeat = uint16_t(w0);
    s.repeatDelay = uint16_t(w0 >> 16);
    s.key6Flag = uint16_t(w1);
    s.pollingRate = uint16_t(w1 >> 16);
    s.wFlag = uint16_t(w2);
    s.winFlag = uint16_t(w2 >> 16);
    s.keyShake = uint16_t(w3);
    stages_ = s;
    if (CKeyboardProfiledata* p = KeyboardProfile()) p->SetSystemStages(s);
}

// The inverse of SetSystemStages; keyShake fills word 3 alone, so its upper half is 0.
std::array<uint32_t, 4> CZentraKeyboardDevice::GetSystemStages() const {
    const KeyboardSystemStages& s = stages_;
    return {uint32_t(s.repeat) | uint32_t(s.repeatDelay) << 16, uint32_t(s.key6Flag) | uint32_t(s.pollingRate) << 16,
            uint32_t(s.wFlag) | uint32_t(s.winFlag) << 16, s.keyShake};
}

void CZentraKeyboardDevice::ApplySystemStages(const KeyboardSystemStages& s) {
    // Goes through the packed form so that stages_ and the profile are set on one path.
    SetSystemStages(uint32_t(s.repeat) | uint32_t(s.repeatDelay) << 16,
                    uint32_t(s.key6Flag) | uint32_t(s.pollingRate) << 16, uint32_t(s.wFlag) | uint32_t(s.winFlag) << 16,
                    s.keyShake);
    // The profile is saved even when no device is connected; only the write is skipped then.
    SaveProfile();
    if (!CommandLink().IsOpen()) return systemPage_->ShowStatus("kb_settings_write_failed");
    // Everything the record needs is read here, on the UI thread; the job only sends it (or,
    // when the device's record was never read, reads it first: MakeSettingsWrite).
    SubmitSettingsWrite(
        0,
        [this](const WorkResult& r) {
            // A dropped result shows nothing, and success clears the status with an empty key.
            if (!r.dropped) systemPage_->ShowStatus(r.result == kResultOk ? "" : "kb_settings_write_failed");
        },
        systemPage_.get());
}

void CZentraKeyboardDevice::ApplyFrameInterval(int ms, std::function<void(const WorkResult&)> done,
                                               const void* owner) {
    // Same pattern as ApplySystemStages, except that with the link closed `done` is never called.
    frameInterval_ = ms;
    if (CKeyboardProfiledata* p = KeyboardProfile()) p->SetFrameIntervalTime(ms);
    SaveProfile();
    if (CommandLink().IsOpen()) SubmitSettingsWrite(0, std::move(done), owner);
}

// ---- settings record ----

KeyboardSettingsFields CZentraKeyboardDevice::CurrentFields(int active) const {
    // A snapshot by value, so a job can build a record later from the values taken now.
    KeyboardSettingsFields f;
    f.active = active;
    f.light = GetLightSetting();
    f.modeValues = modeValues_;
    f.stages = stages_;
    f.frameInterval = uint16_t(frameInterval_);
    return f;
}

// The active byte at offset 0 picks the record at active × stride (3 → 3 × kSettingsRecordStride;
// 200 → profile 0). The members change only when both reads succeed.
int CZentraKeyboardDevice::ReadSettingsImage() {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    uint8_t active = 0;
    int r = link.ReadSettings(0, &active, 1);
    if (r == kResultOk) {
        const int p = active <= kMaxProfile ? active : 0;
        SettingsRecord record{};
        r = link.ReadSettings(uint16_t(p * kSettingsRecordStride), record.data(), record.size());
        if (r == kResultOk) {
            activeProfile_ = p;
            settingsImage_ = record;
        }
    }
    settingsImageRead_ = r == kResultOk;
    return r;
}

// Both halves of the handover, run one after the other on the calling thread.
int CZentraKeyboardDevice::ReadActiveSettings() {
    ReadSettingsHandover();
    return TakeBackSettingsHandover();
}

// The same reads as ReadSettingsImage, parked in settingsRead_ instead of the members. With the
// link closed nothing is parked, so the matching TakeBack returns kResultNoReply.
int CZentraKeyboardDevice::ReadSettingsHandover() {
    DeviceLink& link = CommandLink();
    link.SetLightStreamSuspended(false);
    if (!link.IsOpen()) return kResultNoReply;
    SettingsRead read;
    uint8_t active = 0;
    read.result = link.ReadSettings(0, &active, 1);
    if (read.result == kResultOk) {
        read.active = active <= kMaxProfile ? active : 0;
        read.result =
            link.ReadSettings(uint16_t(read.active * kSettingsRecordStride), read.record.data(), read.record.size());
    }
    std::lock_guard lock(handoverLock_);
    settingsRead_ = read;
    return read.result;
}

int CZentraKeyboardDevice::TakeBackSettingsHandover() {
    std::optional<SettingsRead> read;
    {
        std::lock_guard lock(handoverLock_);
        // The swap empties the handover, so each read is taken back once; a second call returns
        // kResultNoReply.
        read.swap(settingsRead_);
    }
    if (!read) return kResultNoReply;
    settingsImageRead_ = read->result == kResultOk;
    if (read->result != kResultOk) return read->result;
    activeProfile_ = read->active;
    settingsImage_ = read->record;

    // The fields start from the program's values and TakeBackSettings overwrites them from the
    // record; the result then goes to the members, the light setting and the profile, which is
    // saved.
    KeyboardSettingsFields f = CurrentFields(read->active);
    const LightSetting before = f.light;
    TakeBackSettings(read->record, f);
    stages_ = f.stages;
    frameInterval_ = f.frameInterval;
    SetLightSetting(f.light);
    if (CKeyboardProfiledata* prof = KeyboardProfile()) {
        prof->SetLightInfo(f.light);
        prof->SetSystemStages(f.stages);
        prof->SetFrameIntervalTime(f.frameInterval);
    }
    SaveProfile();
    // The light engine restarts its effect for a new mode (and always for custom colours).
    if (f.light.mode != before.mode || f.light.mode == kCustomColourMode) RenderDevice1();
    return kResultOk;
}

// The three trailing ints are ignored. With the link closed and no image, BuildSettingsBytes
// returns an empty vector and SendSettingsBytes answers kResultNoReply.
int CZentraKeyboardDevice::WriteSettings(int profile, int active, int, int, int) {
    // The record keeps bytes only the device knows: without its image nothing is written.
    if (CommandLink().IsOpen() && !settingsImageRead_ && ReadSettingsImage() != kResultOk) return kResultImageNotRead;
    return SendSettingsBytes(profile, BuildSettingsBytes(profile, active));
}

std::function<int()> CZentraKeyboardDevice::MakeSettingsWrite(int profile, int active, int a2, int a3, int a4) {
    if (settingsImageRead_) return CZentraBasicDevice::MakeSettingsWrite(profile, active, a2, a3, a4);
    // The record keeps bytes only the device knows: the job reads them first, into its own
    // copy, and builds the record there from the fields taken now.
    return [this, profile, fields = CurrentFields(active), now = clock_()] {
        DeviceLink& link = CommandLink();
        if (!link.IsOpen()) return int(kResultNoReply);
        uint8_t current = 0;
        int r = link.ReadSettings(0, &current, 1);
        if (r != kResultOk) return r;
        SettingsRecord image{};
        const int p = current <= kMaxProfile ? current : 0;
        if ((r = link.ReadSettings(uint16_t(p * kSettingsRecordStride), image.data(), image.size())) != kResultOk)
            return r;
        const SettingsRecord record = BuildSettingsRecord(image, fields, now);
        return SendSettingsBytes(profile, {record.begin(), record.end()});
    };
}

std::vector<uint8_t> CZentraKeyboardDevice::BuildSettingsBytes(int, int active, int, int, int) {
    // Empty without an image; SendSettingsBytes then refuses it as the wrong size with
    // kResultImageNotRead.
    if (!settingsImageRead_) return {};
    const SettingsRecord record = BuildSettingsRecord(settingsImage_, CurrentFields(active), clock_());
    return {record.begin(), record.end()};
}

int CZentraKeyboardDevice::SendSettingsBytes(int profile, const std::vector<uint8_t>& bytes) {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    if (bytes.size() != kSettingsRecordBytes) return kResultImageNotRead;
    // Out-of-range profiles are clamped (20 → 15, −1 → 0).
    profile = std::clamp(profile, 0, kMaxProfile);
    return Bracket([&] { return link.WriteSettings(uint16_t(profile * kSettingsRecordStride), bytes.data(), bytes.size()); });
}

// ---- keys and macros ----

int CZentraKeyboardDevice::MacroCount() const {
    // Reads the macro index from the user data folder on each call.
    return CMacroLibrary(GetUserDataFolder(), kMacroIndexFile).Count();
}

// Builds a key table only to learn which macros the profile's keys would use.
std::vector<int> CZentraKeyboardDevice::CollectUsedMacros() {
    CKeyboardProfiledata* p = KeyboardProfile();
    if (!p) return {};
    const auto image = KeyImage();
    return BuildKeyTable(image.data(), InfoBlock().KeyCount(), KeyPositions(), p->GetKeyList(), MacroCount()).usedMacros;
}

int CZentraKeyboardDevice::WriteKeyAssignments(const std::vector<KeyListEntry>& keyList) {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    // The table is written whole from the device's own: never from one that was not read.
    if (!keyImageRead_) ReadDeviceTables();
    if (!keyImageRead_) return kResultImageNotRead;
    DeviceInfoBlock info;
    // The info block is read fresh, so the key count matches the device at write time.
    const int r = link.ReadDeviceInfo(info.bytes.data());
    if (r != kResultOk) return r;
    InfoBlock() = info;
    std::array<uint8_t, kKeyImageBytes> image = KeyImage();
    const KeyTableWrite write = BuildKeyTable(image.data(), info.KeyCount(), KeyPositions(), keyList, MacroCount());
    std::copy(write.table.begin(), write.table.end(), image.begin());  // the whole block goes
    const int result = Bracket([&] { return link.WriteKeyTable(0, image.data()); });
    if (result == kResultOk) {
        std::lock_guard lock(layoutLock_);
        // Only the table part of image_ is updated, and only after a successful write.
        std::copy(write.table.begin(), write.table.end(), image_.begin());
    }
    return result;
}

int CZentraKeyboardDevice::WriteProfileKeyAssignments() {
    CKeyboardProfiledata* p = KeyboardProfile();
    return p ? WriteKeyAssignments(p->GetKeyList()) : kResultNoReply;
}

// Returns 0 when done or when there is nothing to write, and kMacroResultNotWritten for a closed
// link or no reply. Other link codes and any nonzero BuildMacroBytes status come back unchanged.
int CZentraKeyboardDevice::WriteMacros(const std::vector<int>& macros) {
    if (macros.empty()) return 0;
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kMacroResultNotWritten;
    DeviceInfoBlock info;
    int r = link.ReadDeviceInfo(info.bytes.data());
    if (r != kResultOk) return r == kResultNoReply ? kMacroResultNotWritten : r;
    // The UI thread owns the device's copy: a write on the work queue keeps its read to itself.
    if (!WorkQueue().OnWorker()) InfoBlock() = info;

    std::vector<uint8_t> area;
    if (const int status = BuildMacroBytes(macros, info, area); status != 0) return status;
    r = Bracket([&] { return link.WriteMacros(area.data(), area.size()); });
    if (r == kResultOk) return 0;
    return r == kResultNoReply ? kMacroResultNotWritten : r;
}

int CZentraKeyboardDevice::BuildMacroBytes(const std::vector<int>& macros, const DeviceInfoBlock& info,
                                           std::vector<uint8_t>& area) const {
    return BuildLibraryMacroArea(GetUserDataFolder(), kMacroIndexFile, macros, info.MacroCapacityBytes(), area);
}

// ---- key save and profile switch: one job ----

CZentraUSBDevice::KeyWritePlan CZentraKeyboardDevice::BuildKeyWrite(const std::vector<KeyListEntry>& keyList) {
    // Builds from the device's stored InfoBlock; ReadTablesAndBuildKeyWrite may rebuild with a
    // fresh one.
    return BuildKeyWriteWith(keyList, InfoBlock());
}

CZentraUSBDevice::KeyWritePlan CZentraKeyboardDevice::ReadTablesAndBuildKeyWrite(
    const std::vector<KeyListEntry>& keyList, KeyWritePlan plan) {
    // Only a plan refused for an unread image is retried; any other plan comes back untouched.
    if (plan.valid || plan.invalidResult != kResultImageNotRead) return plan;
    DeviceInfoBlock info;
    bool infoRead = false;
    // A failed read leaves the table unread: the write is refused as before.
    ReadTablesInto(info, infoRead);
    KeyWritePlan rebuilt = BuildKeyWriteWith(keyList, info);
    // Keeps the caller's option and hands back the info read, so the caller can adopt it.
    rebuilt.plainTableWhenMacrosCannotGo = plan.plainTableWhenMacrosCannotGo;
    rebuilt.infoRead = infoRead;
    rebuilt.info = info;
    return rebuilt;
}

CZentraUSBDevice::KeyWritePlan CZentraKeyboardDevice::BuildKeyWriteWith(const std::vector<KeyListEntry>& keyList,
                                                                        const DeviceInfoBlock& info) {
    KeyWritePlan plan;
    // The table is written whole from the device's own: never from one that was not read.
    if (!keyImageRead_) {
        plan.invalidResult = kResultImageNotRead;
        return plan;
    }
    const unsigned keyCount = info.KeyCount();
    const std::array<uint8_t, kKeyImageBytes> image = KeyImage();
    const KeyMap positions = KeyPositions();
    const KeyTableWrite write = BuildKeyTable(image.data(), keyCount, positions, keyList, MacroCount());
    // With no macro counted, every macro key gets its default.
    const KeyTableWrite plain = BuildKeyTable(image.data(), keyCount, positions, keyList, 0);
    // Pads a table to the full kKeyTableBytes from the image's front: a 300-byte table replaces
    // the first 300 bytes and the rest keep the device's values; a longer table is cut.
    auto whole = [&](const std::vector<uint8_t>& table) {
        std::vector<uint8_t> block(image.begin(), image.begin() + kKeyTableBytes);
        std::copy_n(table.begin(), std::min(table.size(), block.size()), block.begin());
        return block;
    };
    plan.valid = true;
    plan.table = whole(write.table);
    plan.tableWithoutMacros = whole(plain.table);
    plan.playsMacros = !write.usedMacros.empty();
    // The macro area is built only when some key plays a macro; macroStatus holds
    // BuildMacroBytes's status.
    if (plan.playsMacros) plan.macroStatus = BuildMacroBytes(write.usedMacros, info, plan.macroArea);
    return plan;
}

int CZentraKeyboardDevice::SendKeyTableBytes(const std::vector<uint8_t>& table) {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    // A table shorter than the link's block length is refused unsent.
    if (table.size() < link.BlockLength()) return kResultImageNotRead;
    const int result = Bracket([&] { return link.WriteKeyTable(0, table.data()); });
    if (result == kResultOk) {
        std::lock_guard lock(layoutLock_);
        std::copy_n(table.begin(), std::min(table.size(), size_t(kKeyTableBytes)), image_.begin());
    }
    return result;
}

CZentraUSBDevice::KeyWriteOutcome CZentraKeyboardDevice::SendKeyWrite(const KeyWritePlan& plan) {
    // Same result mapping as WriteMacros: 0 on success, kMacroResultNotWritten for a closed link
    // or no reply.
    auto sendMacros = [this](const std::vector<uint8_t>& area) {
        DeviceLink& link = CommandLink();
        const int r =
            link.IsOpen() ? Bracket([&] { return link.WriteMacros(area.data(), area.size()); }) : int(kResultNoReply);
        if (r == kResultOk) return 0;
        return r == kResultNoReply ? kMacroResultNotWritten : r;
    };
    return RunKeyWritePlan(plan, sendMacros,
                           [this](const std::vector<uint8_t>& table) { return SendKeyTableBytes(table); });
}

// ---- custom colours ----

int CZentraKeyboardDevice::ReadCustomColours() {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    const unsigned keyCount = std::min<unsigned>(InfoBlock().KeyCount(), kKeyIndexCount);
    const LightSetting light = GetLightSetting();
    std::vector<uint8_t> bytes(kCustomGroupBytes, 0);
    // Only keyCount × 3 bytes are requested, into the full group buffer; the rest stay 0.
    const int r = link.ReadKeyColours(light.customGroup, kCustomGroupBytes, bytes.data(), keyCount * 3);
    if (r != kResultOk) return r;
    const KeyMap leds = KeyLedMap();
    std::vector<CustomLightColor> colours(kKeyIndexCount);
    // Keys without an LED keep a default colour in the list and on the page.
    for (int j = 0; j < kKeyIndexCount; ++j) {
        const uint8_t e = leds[size_t(j)];
        if (e == kNoKey) continue;
        const CustomLightColor c{bytes[3u * e], bytes[3u * e + 1], bytes[3u * e + 2], 255};
        colours[size_t(j)] = c;
        SetLedColour(j, {c.red, c.green, c.blue, 255});
    }
    if (CKeyboardProfiledata* p = KeyboardProfile()) p->SetCustomLightColors(light.customGroup, colours);
    {
        std::lock_guard lock(deviceLock_);
        customColours_ = colours;
    }
    // The colours are sent back at once, which happens only in the custom colour mode.
    return WriteCustomColours();
}

int CZentraKeyboardDevice::WriteCustomColours() {
    if (GetLightSetting().mode != kCustomColourMode) return kResultOk;
    return SendCustomColourBytes(BuildCustomColourBytes());
}

std::vector<uint8_t> CZentraKeyboardDevice::BuildCustomColourBytes() const {
    if (GetLightSetting().mode != kCustomColourMode) return {};
    const unsigned keyCount = std::min<unsigned>(InfoBlock().KeyCount(), kKeyIndexCount);
    std::vector<uint8_t> buffer(kCustomGroupBytes, 0);
    const KeyMap leds = KeyLedMap();
    {
        std::lock_guard lock(deviceLock_);
        for (size_t j = 0; j < leds.size() && j < customColours_.size(); ++j) {
            const uint8_t e = leds[j];
            if (e == kNoKey) continue;
            buffer[3u * e] = customColours_[j].red;
            buffer[3u * e + 1] = customColours_[j].green;
            buffer[3u * e + 2] = customColours_[j].blue;
        }
    }
    // Trimmed to keyCount × 3, so LEDs at or beyond keyCount are dropped: 104 keys give 312 bytes.
    buffer.resize(keyCount * 3);
    return buffer;
}

int CZentraKeyboardDevice::SendCustomColourBytes(const std::vector<uint8_t>& bytes) {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    // Sent with zero for both leading arguments; after a failure the calling thread sleeps
    // kFailureRestMs.
    const int r = Bracket([&] { return link.WriteKeyColours(0, 0, bytes.data(), bytes.size()); });
    if (r != kResultOk) std::this_thread::sleep_for(std::chrono::milliseconds(kFailureRestMs));
    return r;
}

// ---- frames ----

void CZentraKeyboardDevice::PresentFrame() {
    WorkQueue().DeliverResults();  // the page's UI tick also hands over what waits
    const bool seen = UpdateFramesWanted();  // nobody sees the page: no repaint
    if (!GetHostLightControl()) return;
    // Page type 1 shows the LED colours; other page types paint visible buttons black, and a
    // button is repainted only when its colour changed.
    const bool showOnPage = GetPageType() == 1;
    if (seen) ShowScreenColourNotice();
    for (int i = 0; seen && i < kKeyIndexCount && size_t(i) < ledButtons_.size(); ++i) {
        CControlUI* button = ledButtons_[size_t(i)];
        if (!button || !button->IsVisible()) continue;
        const UiColor colour = showOnPage ? LedButtonColour(GetLedColour(i)) : 0xFF000000u;
        if (button->GetBkColor() != colour) button->SetBkColor(colour);
    }
    const unsigned keyCount = std::min<unsigned>(InfoBlock().KeyCount(), kKeyIndexCount);
    std::vector<uint8_t> buffer(keyCount * 3, 0);
    const KeyMap leds = KeyLedMap();
    for (int i = 0; i < kKeyIndexCount; ++i) {
        const uint8_t e = leds[size_t(i)];
        if (e == kNoKey || e >= keyCount) continue;
        const LedColour c = GetLedColour(i);
        // Each channel is scaled by intensity / 256: red 200 at intensity 128 gives 100.
        buffer[3u * e] = uint8_t(c.red * c.intensity / 256);
        buffer[3u * e + 1] = uint8_t(c.green * c.intensity / 256);
        buffer[3u * e + 2] = uint8_t(c.blue * c.intensity / 256);
    }
    // Sent only in a host-driven mode with the link open and a non-empty buffer; otherwise the
    // sender is invalidated, so its next frame goes even if unchanged.
    if (IsHostDrivenMode(GetLightSetting().mode) && CommandLink().IsOpen() && !buffer.empty())
        frameSender_->Submit(buffer);
    else
        frameSender_->Invalidate();
    // Kept even when nothing was sent.
    presentBuffer_ = std::move(buffer);
}

// ---- connection and events ----

int CZentraKeyboardDevice::ConnectionIo() {
    if (!CommandLink().IsOpen()) return kResultNoReply;
    DeviceInfoBlock info;
    bool infoRead = false;
    const int tables = ReadTablesInto(info, infoRead);
    if (infoRead) {
        std::lock_guard lock(handoverLock_);
        // Parked for FinishConnection instead of written to InfoBlock, in line with WriteMacros,
        // where the work queue leaves the device's copy alone.
        tablesInfo_ = info;
    }
    // A device that does not answer costs one time-out here, not one per read.
    if (tables == kResultNoReply) return tables;
    const int settings = ReadSettingsHandover();
    // A table error wins over the settings read's result.
    return tables != kResultOk ? tables : settings;
}

void CZentraKeyboardDevice::FinishConnection(int /*ioResult*/) {
    std::optional<DeviceInfoBlock> info;
    {
        std::lock_guard lock(handoverLock_);
        info.swap(tablesInfo_);
    }
    // The info is adopted before LoadProfile, and the device's settings are taken back after it,
    // so the device's values override the profile's.
    if (info) InfoBlock() = *info;
    LoadProfile();
    TakeBackSettingsHandover();
    RefreshPage();
    // The record goes back as the device now holds it, with the program's own fields; when
    // the read failed the job reads the device's bytes first (MakeSettingsWrite).
    if (CommandLink().IsOpen()) SubmitSettingsWrite(0, nullptr, this);
    frameSender_->Invalidate();
    // Invalidated before starting, so the first frame after a connection is always sent.
    frameSender_->Start();
    StartLightThread();
}

// A device change rereads only the settings record; profiles are reloaded only when
// ProfilesChanged set its flag.
int CZentraKeyboardDevice::DeviceChangedIo() { return ReadSettingsHandover(); }

void CZentraKeyboardDevice::FinishDeviceChanged(int /*ioResult*/) {
    // exchange clears the flag, so one ProfilesChanged event gives one reload.
    if (profilesChanged_.exchange(false)) LoadProfile();
    TakeBackSettingsHandover();
    RefreshPage();
}

void CZentraKeyboardDevice::ApplyPendingProfileSwitch() {
    // −1 means none. The low byte is the profile and the bits from 8 up hold stage + 1, so 0 there
    // means no stage: 0x404 gives profile 4, stage byte 3. Switches arriving before the timer
    // fires overwrite each other, so only the newest is applied.
    const int pending = pendingSwitch_.exchange(-1);
    if (pending < 0 || !CommandLink().IsOpen()) return;
    activeProfile_ = pending & 0xFF;
    if (const int stage = (pending >> 8) - 1; stage >= 0) settingsImage_[kb_record::kStage] = uint8_t(stage);
    RefreshPage();
}

void CZentraKeyboardDevice::OnSyncEvent(int channel, uint16_t code) {
    const KeyboardEvent e = DecodeKeyboardEvent(code);
    switch (e.kind) {
    case KeyboardEvent::Kind::ProfilesChanged:
        profilesChanged_ = true;
        RequestUiTimer(kTimerDeviceChanged, DeviceChangedTimerMs());
        return;
    case KeyboardEvent::Kind::KeyPress: OnDeviceKeyEvent(e.position, 1); return;
    case KeyboardEvent::Kind::KeyRelease: OnDeviceKeyEvent(e.position, 2); return;
    case KeyboardEvent::Kind::ProfileSwitch:
        if (!CommandLink().IsOpen()) return;
        // Packs profile and stage + 1 for ApplyPendingProfileSwitch; with the link closed the
        // switch is ignored.
        pendingSwitch_ = e.profile | (e.stage + 1) << 8;
        RequestUiTimer(kTimerProfileSwitch, 1);
        return;
    default: CZentraBasicDevice::OnSyncEvent(channel, code); return;
    }
}

// Takes the first key index whose position matches; an unmatched position does nothing.
void CZentraKeyboardDevice::OnDeviceKeyEvent(int position, int kind) {
    const KeyMap positions = KeyPositions();
    for (int j = 0; j < kKeyIndexCount; ++j)
        if (positions[size_t(j)] != kNoKey && positions[size_t(j)] == position) return TriggerKeyEffect(j, kind);
}

void CZentraKeyboardDevice::TriggerKeyEffect(int keyIndex, int kind) {
    // Key index above the kind byte: key 5 pressed gives 0x501.
    lastKeyEffect_ = keyIndex << 8 | kind;
    lightEngine_.TriggerKeyEffect(keyIndex, kind);
}

}  // namespace quorix
