/*
 * Implements the mouse device on top of the basic device. Device reads run in two halves: an I/O
 * half (work queue or caller) fills a StateRead or SettingsRead under handoverLock_, and a UI half
 * swaps it out and takes it into the info block, light setting, DPI stage and profile. Writes of
 * the settings record, key table, macros and recoil data go through Bracket, and each command is
 * preceded by ReceiverReady. Key writes refuse with kResultImageNotRead until the key table was
 * read on this connection. Profile-switch events from the sync threads are queued under the same
 * lock and applied later on the UI thread.
 */
#include "devices/ZentraMouseDevice.h"

#include "devices/mouse/MouseKeyMap.h"
#include "devices/mouse/MouseSettingsPage.h"
#include "platform/DebugSink.h"
#include "profiles/DefaultTables.h"
#include "profiles/JsonFile.h"
#include "profiles/MacroLibrary.h"
#include "profiles/ProfileData.h"
#include "profiles/RecoilPattern.h"
#include "ui/Application.h"
#include "ui/OnScreen.h"

#include <algorithm>

namespace quorix {

// The two fixed codes are checked first. High byte 0x10 is a switch whose profile comes from the
// low nibble, and 0x11 also carries a stage in bits 4-7. For example, 0x1123 gives profile
// MouseProfileOf(3) and stage MouseStageOf(2). Every other code decodes to Kind::None.
MouseEvent DecodeMouseEvent(uint16_t code) {
    using K = MouseEvent::Kind;
    if (code == kEventSettingsChanged) return {K::SettingsChanged};
    if (code == kEventReactiveTrigger) return {K::ReactiveTrigger};
    if ((code >> 8) == 0x10) return {K::Switch, MouseProfileOf(code & 0xF)};
    if ((code >> 8) == 0x11) return {K::Switch, MouseProfileOf(code & 0xF), MouseStageOf((code >> 4) & 0xF)};
    return {};
}

// The screen size is held as a function and called only when a page write is queued, so the record
// gets the size current at that moment.
CZentraMouseDevice::CZentraMouseDevice(std::shared_ptr<HidBackend> backend)
    : CZentraBasicDevice(true, "mouse_device_key_light", std::move(backend)),
      settingsPage_(std::make_unique<CMouseSettingsPage>(this)),
      screenSize_([] { return CUiApplication::GetScreenSize(); }) {
    profile_ = std::make_unique<CMouseProfiledata>();
    modelIndex_ = kMouseLightIndex;
    // No key has a position until a key table has been read and resolved.
    keyMap_.fill(kMouseNoPosition);
    // Page edits come back through ApplyPageValues, which also decides whether the device is
    // written.
    settingsPage_->SetChangeHandler([this](const MousePageValues& v, bool write) { ApplyPageValues(v, write); });
}

CZentraMouseDevice::~CZentraMouseDevice() {
    ReleasePage();  // stops the work queue: its jobs use the link
    // Threads are stopped only after the page and its work queue are released, and the page
    // handler is removed last.
    StopAllThreads();
    RemovePageHandler(settingsPage_.get());
}

CMouseProfiledata* CZentraMouseDevice::MouseProfile() const { return ProfileAs<CMouseProfiledata>(); }

// A wired link is always ready. A receiver link must confirm its link to the mouse, and any other
// answer becomes kResultUnreachable.
int CZentraMouseDevice::ReceiverReady() {
    DeviceLink& link = CommandLink();
    if (!link.IsReceiver()) return kResultOk;
    return link.QueryReceiverLink() == kResultOk ? int(kResultOk) : kResultUnreachable;
}

template <typename Body>
int CZentraMouseDevice::Bracket(Body&& body) {
    // ReceiverReady is handed to the bracket as its readiness check next to the body.
    return bracket_.Run(CommandLink(), std::forward<Body>(body), [this] { return ReceiverReady(); });
}

// ---- page ----

void CZentraMouseDevice::InitPage() {
    AddPageHandler(settingsPage_.get());
    CZentraBasicDevice::InitPage();
}

void CZentraMouseDevice::BuildPage() {
    CZentraBasicDevice::BuildPage();
    // Each LED gets one slot, and a negative LED count gives none. A control that is not found
    // stays null, and PresentFrame skips it.
    extraLedButtons_.assign(size_t(std::max(ledCount_, 0)), nullptr);
    for (size_t n = 0; n < extraLedButtons_.size(); ++n)
        extraLedButtons_[n] = FindControl("light_0_" + std::to_string(n));
    settingsPage_->SelectSettingPage(0);
}

MousePageValues CZentraMouseDevice::PageValues() const {
    MousePageValues v;
    v.stages = dpiStages_;
    v.activeStage = activeStage_;
    v.system = systemStages_;
    return v;
}

void CZentraMouseDevice::RefreshPage() {
    CZentraBasicDevice::RefreshPage();
    settingsPage_->Show(PageValues(), InfoBlock(), KeyList());
}

// Page values go into the members, the profile and the disk first, so they are kept even when
// nothing is written. The device is written only when `write` is set and the link is open. The job
// writes record 0 with b0 0, b59 1 and the screen size, which is 0 by 0 without a provider.
void CZentraMouseDevice::ApplyPageValues(const MousePageValues& values, bool write) {
    CMouseProfiledata* p = MouseProfile();
    if (!p) return;
    dpiStages_ = values.stages;
    activeStage_ = MouseStageOf(values.activeStage);
    systemStages_ = values.system;
    p->SetDpiStages(dpiStages_);
    p->SetActiveDpiStage(activeStage_);
    p->SetMouseSystemStages(systemStages_);
    SaveProfile();
    if (!write || !CommandLink().IsOpen()) return;
    const UiSize screen = screenSize_ ? screenSize_() : UiSize{};
    SubmitSettingsWrite(
        0,
        [this](const WorkResult& r) {
            // A dropped job leaves lastPageWrite_ unchanged. A failed write is logged and passed
            // to writeFailed_ when one is set.
            if (r.dropped) return;
            lastPageWrite_ = r.result;
            if (r.result == kResultOk) return;
            DebugOutput("mouse settings not written: " + std::to_string(r.result));
            if (writeFailed_) writeFailed_(r.result);
        },
        settingsPage_.get(), 0, 1, screen.cx, screen.cy);
}

void CZentraMouseDevice::PresentFrame() {
    // Queued work results are delivered here on the UI thread before the frame is drawn, so their
    // callbacks never run on the worker.
    WorkQueue().DeliverResults();  // the page's UI tick also hands over what waits
    CZentraBasicDevice::PresentFrame();
    // LED buttons follow the device colours only under host light control and while the page is on
    // screen.
    if (!GetHostLightControl() || IsHiddenOnScreen(this)) return;
    for (size_t n = 0; n < extraLedButtons_.size(); ++n) {
        CControlUI* button = extraLedButtons_[n];
        if (!button || !button->IsVisible()) continue;
        const UiColor colour = LedButtonColour(GetLedColour(int(n)));
        // A colour is set only when it differs, so an unchanged button is not set again every
        // frame.
        if (button->GetBkColor() != colour) button->SetBkColor(colour);
    }
}

// ---- profile ----

void CZentraMouseDevice::LoadModeValues() {
    // The list comes from the model's entry in DefaultLightName. Each item's "value" is used,
    // falling back to its index, so an item at index 2 with no value gives 2.
    modeValues_.clear();
    const Json::Value doc = ReadJsonValue(LightNamesPath());
    const Json::Value& list = JsonElement(JsonMember(doc, "DefaultLightName"), GetModelIndex());
    for (Json::ArrayIndex i = 0; i < JsonSize(list); ++i)
        modeValues_.push_back(int(JsonInt(JsonMember(JsonElement(list, i), "value"), i)));
}

void CZentraMouseDevice::LoadProfile() {
    CZentraBasicDevice::LoadProfile();
    LoadModeValues();
}

void CZentraMouseDevice::TakeProfileValues() {
    CZentraBasicDevice::TakeProfileValues();
    CMouseProfiledata* p = MouseProfile();
    if (!p) return;
    // The profile object keeps stages of an earlier profile beyond this one's count: only the
    // profile's own stages count, the others are written as zeros and shown off.
    std::vector<DpiStage> stages = p->GetDpiStages();
    const size_t stored = JsonSize(JsonMember(JsonMember(p->Document(), "DPIStages"), "StageDPIs"));
    // For example, five stages in the object and three entries in StageDPIs leave three stages.
    if (stages.size() > stored) stages.resize(stored);
    dpiStages_ = std::move(stages);
    activeStage_ = MouseStageOf(p->GetActiveDpiStage());
    systemStages_ = p->GetMouseSystemStages();
}

void CZentraMouseDevice::ApplyLightSettings() {
    // A change of light mode flags previewRestart_ so the preview starts the new mode from its
    // beginning.
    const uint8_t before = GetLightSetting().mode;
    CZentraBasicDevice::ApplyLightSettings();
    if (GetLightSetting().mode != before) previewRestart_ = true;
}

int CZentraMouseDevice::MacroCount() const { return CMacroLibrary(GetUserDataFolder(), kMacroIndexFile).Count(); }

// A macro key whose macro index is not below the library count gets its default again. With 4
// macros, index 4 is reset and index 3 is kept. The list is saved and shown only when a key was
// reset.
void CZentraMouseDevice::CheckMacroKeys() {
    LoadLightNames();
    const int count = MacroCount();
    std::vector<KeyListEntry> list = KeyList();
    bool changed = false;
    for (KeyListEntry& e : list) {
        if (!IsMacroKeyType(e.current.type) || e.current.value1 < count) continue;
        e.current = e.defaults;
        changed = true;
    }
    if (!changed) return;
    SetKeyList(std::move(list));
    SaveProfile();
    settingsPage_->ShowKeySummary(KeyList());
}

// ---- connection ----

CZentraMouseDevice::StateRead CZentraMouseDevice::ReadStateIo() {
    StateRead read;
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return read;
    std::array<uint8_t, kKeyTableBytes> table{};
    bool tableRead = false;
    read.result = Bracket([&] {
        int r = ReceiverReady();
        if (r != kResultOk) return r;
        if ((r = link.ReadDeviceInfo(read.info.bytes.data())) != kResultOk) return r;
        read.infoRead = true;
        // A key table longer than the link takes is not read: the map stays as it was.
        if (!link.SetBlockLength(uint16_t(read.info.KeyCount() * 3))) return int(kResultOk);
        if ((r = ReceiverReady()) != kResultOk) return r;
        if ((r = link.ReadKeyTable(table.data())) != kResultOk) return r;
        tableRead = true;
        return int(kResultOk);
    });
    // Any path that did not read the table, including a failing command, marks the table unread.
    if (!tableRead) {
        keyTableRead_ = false;  // a key write reads it again first
        return read;
    }
    const unsigned keyCount = read.info.KeyCount();
    std::optional<KeyMap> remembered;
    std::string layoutPath;
    // A remembered layout is used only when a user data root exists. The resolver decides through
    // `remember` whether the map it chose is written back.
    if (!GetUserDataRoot().empty()) {
        layoutPath = UserDataPath(kMouseLayoutFileName);
        remembered = ReadRememberedLayout(layoutPath, keyCount);
    }
    bool remember = false;
    const KeyMap map = ResolveMouseKeyMap(table.data(), keyCount, remembered, &remember);
    if (remember && !layoutPath.empty()) WriteRememberedLayout(layoutPath, keyCount, map);
    {
        // The table and its map are replaced together under the lock, so a reader never pairs a
        // new table with an old map.
        std::lock_guard lock(layoutLock_);
        keyTable_ = table;
        keyMap_ = map;
    }
    keyTableRead_ = true;
    return read;
}

int CZentraMouseDevice::ConnectionIo() {
    const StateRead read = ReadStateIo();
    // The read is handed over whatever its result, and it replaces any read not yet taken.
    std::lock_guard lock(handoverLock_);
    stateRead_ = read;
    return read.result;
}

void CZentraMouseDevice::FinishConnection(int ioResult) {
    std::optional<StateRead> read;
    {
        std::lock_guard lock(handoverLock_);
        // The swap takes the read out and leaves the handover empty, so one read is applied once.
        read.swap(stateRead_);
    }
    // The info block is replaced only when 0x03 answered, so a failed read keeps the earlier
    // block.
    if (read && read->infoRead) InfoBlock() = read->info;
    // The profile, the page (with the DPI ranges of the block) and the light thread; nothing
    // is written on connection.
    CZentraBasicDevice::FinishConnection(ioResult);
}

// Runs both halves on the calling thread and skips the base connection steps: only the tables, map
// and info block are refreshed.
int CZentraMouseDevice::ReadDeviceState() {
    const int result = ConnectionIo();
    std::optional<StateRead> read;
    {
        std::lock_guard lock(handoverLock_);
        read.swap(stateRead_);
    }
    if (read && read->infoRead) InfoBlock() = read->info;
    return result;
}

int CZentraMouseDevice::DeviceChangedIo() {
    DeviceLink& link = CommandLink();
    // The light stream is resumed before the open check, so this also happens on a closed link.
    link.SetLightStreamSuspended(false);
    if (!link.IsOpen()) return kResultNoReply;
    SettingsRead read;
    uint8_t active = 0;
    read.result = ReceiverReady();
    // Settings byte 0 is the active profile. Its record is then read at active times
    // kMouseRecordStride into the mirror, for example profile 2 reads from 2 * stride. A failing
    // step stops the chain, and its result is handed over.
    if (read.result == kResultOk) read.result = link.ReadSettings(0, &active, 1);
    if (read.result == kResultOk) {
        read.active = MouseProfileOf(active);
        read.result = ReceiverReady();
        if (read.result == kResultOk)
            read.result = link.ReadSettings(uint16_t(read.active * kMouseRecordStride), read.mirror.data(),
                                            read.mirror.size());
    }
    std::lock_guard lock(handoverLock_);
    settingsRead_ = read;
    return read.result;
}

// The result is taken from the handed-over read, not from the argument, and with no handover
// nothing is taken back. The page is refreshed in every case.
void CZentraMouseDevice::FinishDeviceChanged(int /*ioResult*/) {
    std::optional<SettingsRead> read;
    {
        std::lock_guard lock(handoverLock_);
        read.swap(settingsRead_);
    }
    if (read && read->result == kResultOk) {
        activeProfile_ = read->active;
        mirror_ = read->mirror;
        // The mirror is turned back into a light setting and an active stage using the current
        // setting and the mode values.
        const MouseSettingsReadBack back = TakeBackMouseSettings(mirror_, GetLightSetting(), modeValues_);
        if (back.light.mode != GetLightSetting().mode) previewRestart_ = true;
        SetLightSetting(back.light);
        activeStage_ = back.activeStage;
        if (CMouseProfiledata* p = MouseProfile()) {
            p->SetActiveDpiStage(activeStage_);
            p->SetLightInfo(back.light);
        }
        SaveProfile();
    }
    RefreshPage();
}

int CZentraMouseDevice::ReadDeviceSettings() {
    const int result = DeviceChangedIo();
    FinishDeviceChanged(result);
    return result;
}

// ---- events ----

void CZentraMouseDevice::OnSyncEvent(int channel, uint16_t code) {
    const MouseEvent e = DecodeMouseEvent(code);
    switch (e.kind) {
    case MouseEvent::Kind::ReactiveTrigger:
        // Runs on a sync thread: only channel 0 in light mode 6 triggers the reactive effect, and
        // other channels or modes ignore the event.
        if (channel == 0 && GetLightSetting().mode == 6) TriggerReactive();
        return;
    case MouseEvent::Kind::Switch: {
        {
            std::lock_guard lock(handoverLock_);
            // Switch codes are queued in arrival order and applied by HandlePendingEvents once the
            // UI timer fires.
            pendingEvents_.push_back(code);
        }
        RequestUiTimer(kTimerMouseSwitch, 1);
        return;
    }
    default: CZentraBasicDevice::OnSyncEvent(channel, code); return;
    }
}

void CZentraMouseDevice::HandlePendingEvents() {
    std::vector<uint16_t> events;
    {
        std::lock_guard lock(handoverLock_);
        // The queue is emptied under the lock, and its events are handled outside it so the sync
        // threads are not held while the page refreshes.
        events.swap(pendingEvents_);
    }
    for (uint16_t code : events) HandleDeviceEvent(code);
}

void CZentraMouseDevice::HandleDeviceEvent(uint16_t code) {
    const MouseEvent e = DecodeMouseEvent(code);
    // Events that come after the link closed are dropped.
    if (e.kind != MouseEvent::Kind::Switch || !CommandLink().IsOpen()) return;
    activeProfile_ = e.profile;
    // Only a switch that carries a stage changes the DPI stage and saves the profile. A
    // profile-only switch just updates the active profile and the page.
    if (e.stage >= 0) {
        activeStage_ = e.stage;
        if (CMouseProfiledata* p = MouseProfile()) p->SetActiveDpiStage(activeStage_);
        SaveProfile();
    }
    RefreshPage();
}

// ---- settings record ----

std::vector<uint8_t> CZentraMouseDevice::BuildSettingsBytes(int, int b0, int b59, int width, int height) {
    MouseSettingsFields f;
    f.light = GetLightSetting();
    f.modeValues = modeValues_;
    f.stages = dpiStages_;
    f.activeStage = activeStage_;
    f.reportRate = systemStages_.reportRate;
    if (CMouseProfiledata* p = MouseProfile()) f.correct = p->GetCorrectInfo();
    f.b0 = b0;
    f.b59 = b59;
    f.width = width;
    f.height = height;
    const MouseSettingsRecord record = BuildMouseSettingsRecord(f);
    return {record.begin(), record.end()};
}

int CZentraMouseDevice::SendSettingsBytes(int profile, const std::vector<uint8_t>& bytes) {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    // A record of any other length is refused before the device is touched.
    if (bytes.size() != kMouseRecordWriteBytes) return kResultWriteFailed;
    // The profile is clamped to 0..kMouseMaxProfile, and the record is written at profile *
    // kMouseRecordStride.
    profile = std::clamp(profile, 0, kMouseMaxProfile);
    return Bracket([&] {
        const int r = ReceiverReady();
        return r != kResultOk ? r : link.WriteSettings(uint16_t(profile * kMouseRecordStride), bytes.data(), bytes.size());
    });
}

int CZentraMouseDevice::WriteSettings(int profile, int b0, int b59, int width, int height) {
    return SendSettingsBytes(profile, BuildSettingsBytes(profile, b0, b59, width, height));
}

// ---- keys and macros ----

KeyMap CZentraMouseDevice::KeyPositionMap() const {
    std::lock_guard lock(layoutLock_);
    return keyMap_;
}

std::array<uint8_t, kKeyTableBytes> CZentraMouseDevice::KeyTableCopy() const {
    std::lock_guard lock(layoutLock_);
    return keyTable_;
}

// Macros are counted from the current profile key list against the stored table and map.
std::vector<int> CZentraMouseDevice::CollectUsedMacros() {
    const auto table = KeyTableCopy();
    return BuildKeyTable(table.data(), InfoBlock().KeyCount(), KeyPositionMap(), KeyList(), MacroCount()).usedMacros;
}

CZentraUSBDevice::KeyWritePlan CZentraMouseDevice::BuildKeyWrite(const std::vector<KeyListEntry>& keyList) {
    // UI thread: the keys about to be written are the ones the summary shows.
    settingsPage_->ShowKeySummary(keyList);
    return BuildKeyWriteWith(keyList, InfoBlock());
}

CZentraUSBDevice::KeyWritePlan CZentraMouseDevice::BuildKeyWriteWith(const std::vector<KeyListEntry>& keyList,
                                                                     const DeviceInfoBlock& info) {
    KeyWritePlan plan;
    // The table is written whole from the mouse's own: never from one that was not read.
    if (!keyTableRead_) {
        plan.invalidResult = kResultImageNotRead;
        return plan;
    }
    const auto table = KeyTableCopy();
    const KeyMap map = KeyPositionMap();
    const KeyTableWrite write = BuildKeyTable(table.data(), info.KeyCount(), map, keyList, MacroCount());
    // With no macro counted, every macro key gets its default.
    const KeyTableWrite plain = BuildKeyTable(table.data(), info.KeyCount(), map, keyList, 0);
    // The built part is laid over a copy of the device table and cut to the table's size. Bytes
    // past the part keep the device's values.
    auto whole = [&](const std::vector<uint8_t>& part) {
        std::vector<uint8_t> block(table.begin(), table.end());
        std::copy_n(part.begin(), std::min(part.size(), block.size()), block.begin());
        return block;
    };
    plan.valid = true;
    plan.table = whole(write.table);
    plan.tableWithoutMacros = whole(plain.table);
    plan.playsMacros = !write.usedMacros.empty();
    // The macro area is built only when a key plays a macro, within the capacity in the block.
    if (plan.playsMacros)
        plan.macroStatus = BuildLibraryMacroArea(GetUserDataFolder(), kMacroIndexFile, write.usedMacros,
                                                 info.MacroCapacityBytes(), plan.macroArea);
    return plan;
}

CZentraUSBDevice::KeyWritePlan CZentraMouseDevice::ReadTablesAndBuildKeyWrite(const std::vector<KeyListEntry>& keyList,
                                                                              KeyWritePlan plan) {
    // Only a plan refused for an unread table is rebuilt. The rebuild reads the device on the
    // calling work thread, and the block it read travels in the plan for the UI half.
    if (plan.valid || plan.invalidResult != kResultImageNotRead) return plan;
    const StateRead read = ReadStateIo();
    KeyWritePlan rebuilt = BuildKeyWriteWith(keyList, read.info);
    rebuilt.plainTableWhenMacrosCannotGo = plan.plainTableWhenMacrosCannotGo;
    rebuilt.infoRead = read.infoRead;
    rebuilt.info = read.info;
    return rebuilt;
}

int CZentraMouseDevice::SendKeyTableBytes(const std::vector<uint8_t>& table) {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    // A table shorter than the link's block length would not fill the block and is refused.
    if (table.size() < link.BlockLength()) return kResultImageNotRead;
    const int result = Bracket([&] {
        const int r = ReceiverReady();
        return r != kResultOk ? r : link.WriteKeyTable(0, table.data());
    });
    // After a good write the local table matches the device, so the next plan starts from the
    // written bytes.
    if (result == kResultOk) {
        std::lock_guard lock(layoutLock_);
        std::copy_n(table.begin(), std::min(table.size(), keyTable_.size()), keyTable_.begin());
    }
    return result;
}

int CZentraMouseDevice::SendMacroBytes(const std::vector<uint8_t>& area) {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kMacroResultNotWritten;
    const int r = Bracket([&] {
        const int q = ReceiverReady();
        return q != kResultOk ? q : link.WriteMacros(area.data(), area.size());
    });
    // Success becomes 0, as WriteMacros reports it. No reply becomes kMacroResultNotWritten, and
    // other results pass through.
    if (r == kResultOk) return 0;
    return r == kResultNoReply ? kMacroResultNotWritten : r;
}

CZentraUSBDevice::KeyWriteOutcome CZentraMouseDevice::SendKeyWrite(const KeyWritePlan& plan) {
    return RunKeyWritePlan(
        plan, [this](const std::vector<uint8_t>& area) { return SendMacroBytes(area); },
        [this](const std::vector<uint8_t>& table) { return SendKeyTableBytes(table); });
}

int CZentraMouseDevice::WriteKeyAssignments(const std::vector<KeyListEntry>& keyList) {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    // An unread table is read once here. When it is still unread, nothing is written.
    if (!keyTableRead_) ReadDeviceState();
    if (!keyTableRead_) return kResultImageNotRead;
    DeviceInfoBlock info;
    int r = ReceiverReady();
    // The info block is read again so the key count and capacity are the device's current ones.
    if (r == kResultOk) r = link.ReadDeviceInfo(info.bytes.data());
    if (r != kResultOk) return r;
    InfoBlock() = info;
    const KeyWritePlan plan = BuildKeyWriteWith(keyList, info);
    // Only the table is sent: macros used by keys are not written on this path.
    return SendKeyTableBytes(plan.table);
}

int CZentraMouseDevice::WriteProfileKeyAssignments() { return WriteKeyAssignments(KeyList()); }

int CZentraMouseDevice::WriteMacros(const std::vector<int>& macros) {
    // An empty list is reported as written without touching the device.
    if (macros.empty()) return 0;
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kMacroResultNotWritten;
    DeviceInfoBlock info;
    int r = ReceiverReady();
    if (r == kResultOk) r = link.ReadDeviceInfo(info.bytes.data());
    if (r != kResultOk) return r == kResultNoReply ? kMacroResultNotWritten : r;
    InfoBlock() = info;
    std::vector<uint8_t> area;
    // A non-zero status from building the area, such as an overflow, is returned unsent.
    if (const int status =
            BuildLibraryMacroArea(GetUserDataFolder(), kMacroIndexFile, macros, info.MacroCapacityBytes(), area);
        status != 0)
        return status;
    return SendMacroBytes(area);
}

// ---- recoil patterns ----

std::vector<uint8_t> CZentraMouseDevice::BuildRecoilBytes(int* badGun) const {
    // badGun stays -1 unless the upload names a pattern it could not read.
    if (badGun) *badGun = -1;
    if (GetUserDataRoot().empty()) return {};
    // A pattern never saved yet is the shipped one.
    for (int gun = 0; gun < kRecoilGunCount; ++gun) EnsureRecoilFile(GetUserDataFolder(), GetDefaultDataFolder(), gun);
    const RecoilUpload upload = ReadRecoilUpload(GetUserDataFolder());
    if (!upload.ok()) {
        if (badGun) *badGun = upload.badGun;
        return {};
    }
    return BuildMacroArea(upload.guns);
}

int CZentraMouseDevice::SendRecoilBytes(const std::vector<uint8_t>& bytes) {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    // Empty bytes mean BuildRecoilBytes found nothing usable, and this is reported as
    // kRecoilResultUnreadable.
    if (bytes.empty()) return kRecoilResultUnreadable;
    DeviceInfoBlock info;
    int r = ReceiverReady();
    if (r == kResultOk) r = link.ReadDeviceInfo(info.bytes.data());
    if (r != kResultOk) return r;
    return Bracket([&] {
        const int q = ReceiverReady();
        return q != kResultOk ? q : link.WriteRecoilData(bytes.data(), bytes.size());
    });
}

int CZentraMouseDevice::WriteRecoilData() { return SendRecoilBytes(BuildRecoilBytes()); }

uint64_t CZentraMouseDevice::SubmitRecoilWrite(std::function<void(const WorkResult&)> done, const void* owner) {
    // The bytes are built on the calling thread and sent on the work queue. With nothing to send,
    // no job is queued and 0 is returned.
    std::vector<uint8_t> bytes = BuildRecoilBytes();
    if (bytes.empty()) return 0;
    WorkJob job;
    job.kind = WorkKind::Macros;
    job.key = 0x17;
    job.bytes = std::move(bytes);
    job.run = [this](const std::vector<uint8_t>& b) { return SendRecoilBytes(b); };
    job.done = std::move(done);
    job.owner = owner;
    return WorkQueue().Submit(std::move(job));
}

}  // namespace quorix
