/*
 * Manages the device selector. Each supported product gets a page, a power widget and a selector
 * item, all built from description files, and is kept in per-kind lists and in items_. Hot-plug
 * calls OnArrival and OnRemoval with an index into a locked copy of the supported-device table;
 * these open or close command channels, switch between cable and receiver when both paths exist,
 * and attach notification collections. Device I/O runs as jobs on each device's work queue, and
 * the jobs' done callbacks update answering text, visibility and timers. Per-item timers drive
 * connection, frame presentation, power polls and receiver presence, and these timers are slowed
 * or stopped while the window is not seen.
 */
#include "app/DeviceManager.h"

#include <algorithm>
#include <array>
#include <memory>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <thread>

#include "app/DeviceSelectorTable.h"
#include "app/MsgWnd.h"
#include "devices/DevicePageTable.h"
#include "devices/WirelessDevice.h"
#include "devices/ZentraDO6533Device.h"
#include "devices/ZentraKeyboardDevice.h"
#include "devices/ZentraMouseDevice.h"
#include "devices/ZentraMousePadDevice.h"
#include "devices/mouse/MouseSettingsPage.h"
#include "editors/KeyTables.h"
#include "editors/light/ColorSelectWnd.h"
#include "editors/light/LightControlUI.h"
#include "platform/DebugSink.h"
#include "profiles/DefaultTables.h"
#include "ui/Container.h"
#include "ui/DialogBuilder.h"
#include "ui/PaintManager.h"
#include "ui/ResourceManager.h"
#include "ui/program/DeviceKeyButtonUI.h"
#include "ui/program/DeviceOptionUI.h"
#include "ui/program/MpDevicePowerUI.h"
#include "ui/program/SelectPanelUI.h"

namespace quorix {

namespace {

// Selector kinds. A wired keyboard and a keyboard receiver share the keyboard list; a wired mouse
// and a mouse receiver share the mouse list.
constexpr int kKeyboardWired = 1, kMouseWired = 2, kMousePad = 3, kMouseReceiver = 6, kHeadset = 7,
              kKeyboardReceiver = 9;
// Role of a notification collection; command collections have role 0.
constexpr uint16_t kConsumerRole = 255;
constexpr const char* kPowerWidgetFile = "XML/CustomControlXML/MpDevicePower.xml";
// Up to 11 receiver link queries with 10 gaps of 50 ms, so a switch to the receiver waits about
// 500 ms at most for its device, plus the query times.
constexpr int kReceiverPolls = 11;
constexpr int kReceiverPollGapMs = 50;
constexpr unsigned kConnectDelayMs = 500;
// While the window is seen, the first power poll comes 50 ms after connecting and the first
// presence poll after 2 s.
constexpr unsigned kPowerFirstMs = 50;
constexpr unsigned kPresenceFirstMs = 2000;
// Keys of the coalescing poll jobs.
constexpr int kPowerPollKey = 1, kPresencePollKey = 2;  // 3: the window's host light control

// Compares product and kind but not interface, collection or role, so a product's command and
// notification rows match each other.
bool SameProduct(const DeviceSlot& a, const DeviceSlot& b) {
    return a.vendorId == b.vendorId && a.productId == b.productId && a.kind == b.kind;
}

CZentraBasicDevice* Basic(CZentraUSBDevice* device) { return dynamic_cast<CZentraBasicDevice*>(device); }

}  // namespace

// The folder name is a kind word plus the product id in four upper-case hex digits; a mouse with
// product 0x1A2B gives "mouse-1A2B". Receiver kinds and unknown kinds use "device".
std::string ModelFolderName(const DeviceSelectorRow& row) {
    const char* word = "device";
    switch (row.selectorKind) {
    case kKeyboardWired: word = "keyboard"; break;
    case kMouseWired: word = "mouse"; break;
    case kMousePad: word = "mousepad"; break;
    case kHeadset: word = "headset"; break;
    default: break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%s-%04X", word, unsigned(row.productId));
    return text;
}

// Compares every identifying field but not the device path or the connected flag, so a replugged
// device still matches its record.
bool SameSlotRecord(const DeviceSlot& a, const DeviceSlot& b) {
    return a.vendorId == b.vendorId && a.productId == b.productId && a.interfaceNumber == b.interfaceNumber &&
           a.collection == b.collection && a.kind == b.kind && a.role == b.role && a.usagePage == b.usagePage &&
           a.usage == b.usage;
}

// Linear search; returns the table index, or -1 when no row matches all four fields.
int FindSelectorRow(uint16_t vendorId, uint16_t productId, uint16_t selectorKind, int variant) {
    for (size_t i = 0; i < kDeviceSelectorTable.size(); ++i) {
        const DeviceSelectorRow& r = kDeviceSelectorTable[i];
        if (r.vendorId == vendorId && r.productId == productId && r.selectorKind == selectorKind &&
            r.variant == variant)
            return static_cast<int>(i);
    }
    return -1;
}

namespace {

// The mouse page's stage colours open the program's palette window, and its key summary names
// keys from the key editor's tables; both live above the device layer.
CZentraMouseDevice* MakeMouseDevice() {
    auto* mouse = new CZentraMouseDevice;
    CMouseSettingsPage& page = mouse->SettingsPage();
    // The picker starts from the current colour, and reports a choice only when the palette window
    // returns 1.
    page.SetColourPicker([mouse](UiColor current, UiColor* chosen) {
        CPaintManagerUI* pm = mouse->GetManager();
        *chosen = current;
        // Without a paint manager, the palette opens with no owner at 96 DPI.
        return OpenColorSelect(pm ? pm->GetWindow() : kNoWindow, pm ? pm->GetDPI() : 96, mouse->GetUserDataRoot(),
                               mouse->GetDefaultDataFolder(), chosen) == 1;
    });
    page.SetAssignmentLabeller([](const KeyAssignment& a) { return std::string(AssignmentLabel(a)); });
    // A settings write the mouse did not take is told to the user, not only to the log.
    mouse->SetWriteFailedHandler([mouse](int) {
        CPaintManagerUI* pm = mouse->GetManager();
        ShowMessageBox(pm ? pm->GetWindow() : kNoWindow, std::nullopt, "message_text_7", pm ? pm->GetDPI() : 96, true, 0);
    });
    return mouse;
}

// The headset's panels tell a failed audio setting through the program's message window.
CZentraDO6533Device* MakeHeadsetDevice() {
    auto* headset = new CZentraDO6533Device;
    // The key goes to the message box, with a flag telling whether the resource manager has a text
    // for it.
    headset->SetMessageFunction([headset](const std::string& key) {
        CPaintManagerUI* pm = headset->GetManager();
        ShowMessageBox(pm ? pm->GetWindow() : kNoWindow, std::nullopt, key, pm ? pm->GetDPI() : 96,
                       CResourceManager::GetInstance().HasKey(key), 0);
    });
    return headset;
}

}  // namespace

CControlUI* CreateDeviceManagerControl(std::string_view className) {
    // Case-insensitive, full-length comparison: "zentramousedevice" matches, but "ZentraMouse"
    // does not because the lengths differ.
    auto is = [className](std::string_view name) {
        return std::equal(className.begin(), className.end(), name.begin(), name.end(),
                          [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
    };
    if (is("ZentraKeyboardDevice")) return new CZentraKeyboardDevice;
    if (is("ZentraMouseDevice")) return MakeMouseDevice();
    if (is("ZentraMousePadDevice")) return new CZentraMousePadDevice;
    if (is("ZentraDO6533Device")) return MakeHeadsetDevice();
    if (is("DeviceOption")) return new CDeviceOptionUI;
    if (is("MpDevicePower")) return new CMpDevicePowerUI;
    if (is("DeviceKeyButton")) return new CDeviceKeyButtonUI;
    if (is("SelectPanel")) return new CSelectPanelUI;
    // Any other class name gives null.
    return nullptr;
}

CDeviceManager::CDeviceManager(CPaintManagerUI& pm, IDialogBuilderCallback* callback)
    : pm_(pm), callback_(callback) {
    // The default wait between receiver polls. Each switch job copies it when the job is
    // submitted, so a later replacement affects later jobs only.
    pollSleep_ = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

CDeviceManager::~CDeviceManager() = default;

void CDeviceManager::StartItemTimer(CDeviceOptionUI& item, unsigned id, unsigned ms) {
    // A starter set from outside replaces the item's own timer.
    if (timerStarter_) timerStarter_(item, id, ms);
    else item.StartTimer(id, ms);
}

void CDeviceManager::StopItemTimer(CDeviceOptionUI& item, unsigned id) {
    if (CPaintManagerUI* pm = item.GetManager()) pm->KillTimer(&item, id);
}

// While the window is unseen, a device keeps presenting only when it wants frames and does not
// send them itself.
bool CDeviceManager::PresentsWhileUnseen(const CZentraUSBDevice& device) const {
    return device.FramesWanted() && !device.SendsFramesItself();
}

void CDeviceManager::StartPresentTimer(CDeviceOptionUI& item, CZentraUSBDevice& device) {
    if (windowSeen_ || PresentsWhileUnseen(device))
        StartItemTimer(item, option_timer::kPresentFrame, device.PresentIntervalMs());
    else
        StopItemTimer(item, option_timer::kPresentFrame);
}

unsigned CDeviceManager::PresencePollMs(unsigned next) const {
    // While unseen, presence polls are never closer together than kUnseenPresencePollMs; a 2000 ms
    // back-off is raised to that floor.
    return windowSeen_ ? next : std::max(next, kUnseenPresencePollMs);
}

void CDeviceManager::SetWindowSeen(bool seen) {
    // A repeated call with the same state does nothing, so timers are not restarted needlessly.
    if (seen == windowSeen_) return;
    windowSeen_ = seen;
    SetPollingPause(!seen);
    for (CDeviceOptionUI* item : items_) {
        auto* device = dynamic_cast<CZentraUSBDevice*>(item->GetDevice());
        if (!device) continue;
        device->SetWindowSeen(seen);
        DeviceLink& link = device->CommandLink();
        if (link.IsOpen() && device->HasConnected()) StartDeviceTimers(*item, *device);  // else the connection does
    }
}

void CDeviceManager::StartDeviceTimers(CDeviceOptionUI& item, CZentraUSBDevice& device) {
    // Seen: what the window shows is brought up to date at once. Unseen: no power polls, and
    // presence polls a minute apart.
    DeviceLink& link = device.CommandLink();
    StartPresentTimer(item, device);
    // Power polls run only while the window is seen and the link is open; otherwise the timer is
    // stopped.
    if (windowSeen_ && link.IsOpen()) StartItemTimer(item, option_timer::kPowerStatus, kPowerFirstMs);
    else StopItemTimer(item, option_timer::kPowerStatus);
    // A receiver link is polled for presence in both states, with only the interval differing; a
    // wired link's presence timer is left alone.
    if (link.IsReceiver())
        StartItemTimer(item, option_timer::kReceiverPresence, windowSeen_ ? kPresenceFirstMs : kUnseenPresencePollMs);
}

void CDeviceManager::ShowAnswering(CZentraUSBDevice* device, bool answering) {
    if (!device) return;
    // silent_ holds the last answering state of each device; a device never recorded counts as
    // answering in IsAnswering.
    silent_[device] = !answering;
    // A missing answer takes priority; otherwise the text depends on whether the current link is a
    // receiver or a cable.
    const char* text = !answering                           ? kDeviceNoAnswerText
                       : device->CommandLink().IsReceiver() ? "device_receiver_text"
                                                            : "device_wired_text";
    // The text is set only when its key changes, so repeated polls do not rewrite the same text.
    if (CControlUI* line = device->FindControl("device_connection_text"))
        if (line->GetTextKey() != text) line->SetText(text);
}

bool CDeviceManager::IsAnswering(const CZentraUSBDevice* device) const {
    auto it = silent_.find(device);
    return it == silent_.end() || !it->second;
}

unsigned CDeviceManager::NextPowerPollMs(const CDeviceOptionUI& item) const {
    auto it = work_.find(&item);
    // An item with no work record yet uses the base intervals.
    return it == work_.end() ? kPowerPollMs : it->second.power.Next();
}

unsigned CDeviceManager::NextPresencePollMs(const CDeviceOptionUI& item) const {
    auto it = work_.find(&item);
    return it == work_.end() ? kPresencePollMs : it->second.presence.Next();
}

void CDeviceManager::ResetPollBackoff() {
    for (auto& [item, work] : work_) {
        work.power.Reset();
        work.presence.Reset();
        work.connect.Reset();
    }
}

// The WParam carries a device pointer. Only a device still in one of the lists delivers its
// results, so a message for a forgotten device is ignored.
void CDeviceManager::OnDeviceWorkDone(WParam device) {
    for (auto* list : {&keyboards_, &mice_, &mousePads_, &headsets_})
        for (CZentraUSBDevice* d : *list)
            if (reinterpret_cast<WParam>(d) == device) {
                d->WorkQueue().DeliverResults();
                return;
            }
}

void CDeviceManager::SetFolders(std::string defaultData, std::string userData) {
    defaultDataFolder_ = std::move(defaultData);
    userDataFolder_ = std::move(userData);
}

void CDeviceManager::CopySlotTable() {
    // Slots are read from more than one place, so they sit behind a lock, and readers take copies
    // (SlotAt, SlotsCopy) instead of references.
    std::lock_guard lock(slotsLock_);
    slots_ = SupportedDeviceTable();
}

DeviceSlot CDeviceManager::SlotAt(size_t slot) {
    std::lock_guard lock(slotsLock_);
    // An out-of-range index gives a default-constructed record.
    return slot < slots_.size() ? slots_[slot] : DeviceSlot{};
}

std::vector<DeviceSlot> CDeviceManager::SlotsCopy() {
    std::lock_guard lock(slotsLock_);
    return slots_;
}

CTabLayoutUI* CDeviceManager::Tab(const char* name) const { return dynamic_cast<CTabLayoutUI*>(pm_.FindControl(name)); }

// ---- entries ----

void CDeviceManager::CreateInitialEntries() {
    // Creates entries for the first two selector rows only. Each entry comes from the first
    // command-role slot matching the row's product and kind; the connected flag is not checked.
    const std::vector<DeviceSlot> slots = SlotsCopy();
    for (int selector : {0, 1}) {
        const DeviceSelectorRow& row = kDeviceSelectorTable[size_t(selector)];
        for (size_t r = 0; r < slots.size(); ++r) {
            const DeviceSlot& s = slots[r];
            if (s.vendorId == row.vendorId && s.productId == row.productId && s.kind == row.selectorKind && s.role == 0) {
                AddDeviceEntry(r, row.variant);
                break;
            }
        }
    }
}

// Returns 1 after building and linking the power widget, the page and the item. It returns 0 when
// the selector row, the page row or a host control is missing, or when a description does not
// build as the expected class; in that case all three built trees are deleted.
int CDeviceManager::AddDeviceEntry(size_t r, int variant) {
    const DeviceSlot slot = SlotAt(r);
    const int selector = FindSelectorRow(slot.vendorId, slot.productId, slot.kind, variant);
    if (selector < 0) return 0;
    const DeviceSelectorRow& row = kDeviceSelectorTable[size_t(selector)];
    const DevicePageRow* pageRow = DevicePageRowAt(selector);
    CTabLayoutUI* deviceSwitch = Tab("device_switch");
    CTabLayoutUI* powerSwitch = Tab(row.powerSwitchLayout);
    auto* layout = dynamic_cast<CContainerUI*>(pm_.FindControl("device_select_layout"));
    if (!pageRow || !deviceSwitch || !powerSwitch || !layout) return 0;

    // Builds one description file through the shared callback and logs the builder's error when
    // nothing is built.
    auto build = [this](const char* file) {
        CDialogBuilder builder;
        CControlUI* control = builder.Create(file, callback_);
        if (!control) DebugOutput(std::string("description not built: ") + builder.error());
        return control;
    };
    CControlUI* powerTree = build(kPowerWidgetFile);
    CControlUI* pageTree = build(pageRow->pageXml);
    CControlUI* itemTree = build(row.descriptionFile);
    auto* power = dynamic_cast<CMpDevicePowerUI*>(powerTree);
    auto* device = dynamic_cast<CZentraUSBDevice*>(pageTree);
    auto* item = dynamic_cast<CDeviceOptionUI*>(itemTree);
    if (!power || !device || !item) {
        delete powerTree;
        delete pageTree;
        delete itemTree;
        return 0;
    }

    // The power widget goes in first, so its index (the power switch count minus one) is known
    // when the item is set up.
    powerSwitch->Add(power);
    power->SetDeviceKind(row.selectorKind, row.variant);
    powerWidgets_.push_back(power);

    device->SetName(row.nameText);
    device->SetMainWindow(window_);
    device->ApplyPageRow(selector);
    device->SetDeviceFolderName(ModelFolderName(row));
    device->SetFolders(defaultDataFolder_, userDataFolder_);
    device->SetDefaultProfileName(kDefaultProfileNames[size_t(selector)]);
    device->SetPowerWidget(power);
    device->BindSlot(slot);
    device->SetModelIndex(row.modelIndex);
    // In the window's tree first, so that page items made while it builds join the window.
    deviceSwitch->Add(device);
    device->InitPage();
    // A kind without a list still gets its page, but is absent from the per-kind lists that
    // arrival, removal and work messages search.
    if (auto* list = ListOfKind(slot.kind)) list->push_back(device);

    layout->Add(item);
    item->SetSynchroSelected(false);
    item->SetOptionGroup(row.optionGroup);
    // The page and power indices are the positions just appended, taken from each tab's count
    // minus one.
    item->SetPageIndex(deviceSwitch->GetCount() - 1);
    item->SetPowerLayoutName(row.powerSwitchLayout);
    item->SetPowerIndex(powerSwitch->GetCount() - 1);
    item->SetIconKind(row.selectorKind, row.variant);
    // New items start hidden; they appear when a wired channel opens or when the device answers a
    // connect or presence poll.
    item->SetOptionVisible(false);
    item->SetNameText(row.nameText);
    item->SetDevice(device);
    device->SetDeviceOption(item);
    item->SetDeviceRow(selector);
    // Every timer of the item comes back to OnItemTimer.
    item->SetTimerHandler([this](CDeviceOptionUI& it, unsigned id) { OnItemTimer(it, id); });
    items_.push_back(item);
    return 1;
}

// ---- lists and look-ups ----

std::vector<CZentraUSBDevice*>* CDeviceManager::ListOfKind(int kind) {
    switch (kind) {
    case kKeyboardWired:
    case kKeyboardReceiver: return &keyboards_;
    case kMouseWired:
    case kMouseReceiver: return &mice_;
    case kMousePad: return &mousePads_;
    case kHeadset: return &headsets_;
    default: return nullptr;
    }
}

// Pairs a kind with its wired and receiver kinds. The mouse pad and headset have no receiver kind
// (0), and an unknown kind gets a null list.
CDeviceManager::Family CDeviceManager::FamilyOf(int kind) {
    switch (kind) {
    case kKeyboardWired:
    case kKeyboardReceiver: return {kKeyboardWired, kKeyboardReceiver, &keyboards_};
    case kMouseWired:
    case kMouseReceiver: return {kMouseWired, kMouseReceiver, &mice_};
    case kMousePad: return {kMousePad, 0, &mousePads_};
    case kHeadset: return {kHeadset, 0, &headsets_};
    default: return {0, 0, nullptr};
    }
}

CZentraUSBDevice* CDeviceManager::FindDevice(const std::vector<CZentraUSBDevice*>& list, const DeviceSlot& record) const {
    for (CZentraUSBDevice* d : list)
        if (SameSlotRecord(d->GetSlot(), record)) return d;
    return nullptr;
}

// A partner counts as present only when it is connected, has a path and names this slot back as
// its partner; a one-sided link does not count.
bool CDeviceManager::PartnerPresent(const std::vector<DeviceSlot>& slots, size_t slot) const {
    const DeviceSlot& s = slots[slot];
    if (!s.hasPartner || s.partnerRow >= slots.size()) return false;
    const DeviceSlot& p = slots[s.partnerRow];
    return p.connected && !p.devicePath.empty() && p.hasPartner && p.partnerRow == slot;
}

// Returns slots.size() when the product has no command row.
size_t CDeviceManager::CommandRow(const std::vector<DeviceSlot>& slots, const DeviceSlot& slot) const {
    for (size_t r = 0; r < slots.size(); ++r)
        if (SameProduct(slots[r], slot) && slots[r].role == 0) return r;
    return slots.size();
}

// Maps the slot to the record an entry would be bound to. A consumer row goes to its product's
// command row, and then to that row's partner if it is a receiver with a partner. A receiver whose
// partner points back goes to that partner. For example, a mouse receiver at row 5 paired both
// ways with wired row 2 is looked up as row 2.
bool CDeviceManager::Exists(const std::vector<DeviceSlot>& slots, size_t slot) const {
    size_t row = slot;
    auto receiverKind = [](int kind) { return kind == kMouseReceiver || kind == kKeyboardReceiver; };
    if (slots[row].role == kConsumerRole) {
        row = CommandRow(slots, slots[row]);
        if (row >= slots.size()) return false;
        if (receiverKind(slots[row].kind) && slots[row].hasPartner) row = slots[row].partnerRow;
    } else if (receiverKind(slots[row].kind) && slots[row].hasPartner && slots[slots[row].partnerRow].partnerRow == row) {
        row = slots[row].partnerRow;
    }
    for (CDeviceOptionUI* item : items_)
        if (auto* d = dynamic_cast<CZentraUSBDevice*>(item->GetDevice()); d && SameSlotRecord(d->GetSlot(), slots[row]))
            return true;
    return false;
}

CDeviceOptionUI* CDeviceManager::Item(int index) const {
    return index >= 0 && index < ItemCount() ? items_[size_t(index)] : nullptr;
}

int CDeviceManager::ItemIndex(const CDeviceOptionUI* item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

CDeviceOptionUI* CDeviceManager::ItemOf(const CZentraUSBDevice* device) const {
    return device ? dynamic_cast<CDeviceOptionUI*>(device->GetDeviceOption()) : nullptr;
}

// Counts the items currently shown in the selector.
int CDeviceManager::VisibleCount() const {
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](auto* i) { return i->IsOptionVisible(); }));
}

// ---- arrival and removal ----

void CDeviceManager::OnArrival(size_t slot) {
    // Works on a copy of the table, so row indices stay consistent for the whole call.
    const std::vector<DeviceSlot> slots = SlotsCopy();
    if (slot >= slots.size()) return;
    const DeviceSlot& s = slots[slot];
    const size_t commandRow = CommandRow(slots, s);
    const bool exists = Exists(slots, slot);
    const char* text = nullptr;
    switch (s.kind) {
    case kKeyboardWired:
    case kKeyboardReceiver: text = kTextAddKeyboard; break;
    case kMouseWired:
    case kMouseReceiver: text = kTextAddMouse; break;
    case kMousePad: text = kTextAddMousePad; break;
    case kHeadset: break;
    // Unknown kinds are ignored; a headset logs nothing but is still handled.
    default: return;
    }
    if (text) DebugOutput(text);
    // An entry is created, from the product's command row with variant 0, only when no entry
    // exists yet.
    if (!exists && commandRow < slots.size()) AddDeviceEntry(commandRow, 0);
    OpenCommandChannel(slot);
    // wake_ runs after every handled arrival, whether or not a channel opened.
    if (wake_) wake_();
}

void CDeviceManager::OnRemoval(size_t slot) {
    // Taken by value, since the record is only read for its kind.
    const DeviceSlot s = SlotAt(slot);
    switch (s.kind) {
    case kKeyboardWired:
    case kKeyboardReceiver: DebugOutput(kTextRemoveKeyboard); break;
    case kMouseWired:
    case kMouseReceiver: DebugOutput(kTextRemoveMouse); break;
    case kMousePad: DebugOutput(kTextRemoveMousePad); break;
    case kHeadset: break;
    default: return;
    }
    CloseCommandChannel(slot);
}

void CDeviceManager::OpenCommandChannel(size_t slot) {
    const std::vector<DeviceSlot> slots = SlotsCopy();
    if (slot >= slots.size()) return;
    const DeviceSlot& s = slots[slot];
    // Notification collections are handed to HandConsumer instead.
    if (s.role == kConsumerRole) {
        HandConsumer(slot, true);
        return;
    }
    const Family family = FamilyOf(s.kind);
    if (!family.list) return;
    // With both cable and receiver present, only the wired row triggers a switch; the receiver's
    // own event does nothing here.
    if (PartnerPresent(slots, slot)) {
        if (s.kind == family.wiredKind) SwitchConnection(slot);
        return;
    }
    const bool receiver = family.receiverKind != 0 && s.kind == family.receiverKind;
    // A receiver row with a partner opens on the device found through its partner record.
    const size_t target = receiver && s.hasPartner ? s.partnerRow : slot;
    CZentraUSBDevice* device = FindDevice(*family.list, slots[target]);
    // An unknown device, or one whose link is already open, is left as it is, so a repeated
    // arrival does not reopen the channel.
    if (!device || device->CommandLink().IsOpen()) return;

    DeviceLink& link = device->CommandLink();
    bool opened = false;
    {
        std::lock_guard lock(link.ExchangeLock());
        // The receiver uses channel B with connection type 2; the cable uses channel A with type
        // 1.
        HidChannel& channel = receiver ? link.ChannelB() : link.ChannelA();
        opened = channel.Open(s.devicePath, true, true, true, false) == 1;
        if (opened) {
            link.SetOpen(true);
            link.SetConnectionType(receiver ? 2 : 1);
            // The device is rebound to the record it was found by, under the same lock as the
            // open.
            device->BindSlot(slots[target]);
        }
    }
    if (!opened) {
        DebugOutput("command channel not opened: " + s.devicePath);
        return;
    }
    CDeviceOptionUI* item = ItemOf(device);
    if (!item) return;
    // A cable connection shows the item at once, selected when it is the only visible one. A
    // receiver item stays hidden until its device answers.
    if (!receiver) ShowOption(ItemIndex(item), true, VisibleCount() == 0);
    ItemWork& work = WorkOf(*item);
    // The back-off starts again, and the connection itself runs kConnectDelayMs later through the
    // kConnect timer.
    work.power.Reset();
    work.presence.Reset();
    work.connect.Reset();
    StartItemTimer(*item, option_timer::kConnect, kConnectDelayMs);
    // Notification collections that arrived earlier are attached now that the command channel is
    // open.
    PickUpConsumers(device);
}

void CDeviceManager::SwitchConnection(size_t slot) {
    const std::vector<DeviceSlot> slots = SlotsCopy();
    if (slot >= slots.size()) return;
    const DeviceSlot& s = slots[slot];
    // Without a valid partner, both paths come from this slot.
    const size_t partner = s.hasPartner && s.partnerRow < slots.size() ? s.partnerRow : slot;
    const Family family = FamilyOf(s.kind);
    if (!family.list) return;
    CZentraUSBDevice* device = FindDevice(*family.list, slots[slot]);
    // The device may be bound to either the wired record or the partner's record.
    if (!device) device = FindDevice(*family.list, slots[partner]);
    if (!device) return;

    // The channel is replaced between two jobs of the device, never under one: a job still
    // running on the old channel ends first (an unplugged one fails at once and says so).
    // Both callers pass the wired slot, so the cable is channel A at `slot`'s path and the
    // receiver channel B at its partner's.
    struct Outcome {
        bool opened = false, nowReceiver = false, reachable = false;
    };
    auto outcome = std::make_shared<Outcome>();
    // bound is true when the device reports a nonzero kind. When it is false, the job only swaps
    // channels, without a receiver check or further reads.
    const bool bound = device->GetKind() != 0;
    // Paths and the sleep function are captured by value, so the job later reads neither the slot
    // table nor pollSleep_; outcome is shared with done.
    auto run = [device, outcome, bound, sleep = pollSleep_, wiredPath = slots[slot].devicePath,
                receiverPath = slots[partner].devicePath] {
        DeviceLink& link = device->CommandLink();
        const bool wasReceiver = link.IsReceiver();
        {
            std::lock_guard lock(link.ExchangeLock());
            link.SetOpen(false);
            // The channel not currently in use is closed and reopened: going from receiver to
            // cable opens A with the wired path, and going from cable to receiver opens B with the
            // receiver path.
            HidChannel& channel = wasReceiver ? link.ChannelA() : link.ChannelB();
            channel.Close();
            outcome->opened = channel.Open(wasReceiver ? wiredPath : receiverPath, true, true, true, false) == 1;
            // A failed open leaves the link closed, and done then does nothing.
            if (!outcome->opened) return kResultNoReply;
            link.SetOpen(true);
            outcome->nowReceiver = !wasReceiver;
            link.SetConnectionType(outcome->nowReceiver ? 2 : 1);
        }
        // Back on the cable, nothing more runs in the job.
        if (!outcome->nowReceiver) return kResultOk;
        if (!bound) return kResultOk;
        // Queries until the receiver reports its device or 11 tries have passed; a link closed
        // meanwhile ends the loop early.
        for (int i = 0; i < kReceiverPolls && !outcome->reachable; ++i) {
            if (i > 0 && sleep) sleep(kReceiverPollGapMs);
            if (!link.IsOpen()) break;  // unplugged meanwhile
            outcome->reachable = link.QueryReceiverLink() == kResultOk;
            if (!outcome->reachable) DebugOutput(kTextReceiverModeFailed);
        }
        DebugOutput("获取2");
        if (!outcome->reachable) return kResultNoReply;
        // Only a wired keyboard takes command 0x1C, and only while the host drives its light.
        device->SendHostLightControl();
        // The reads of the connection, here on the queue; its UI half follows in done.
        return device->ConnectionIo();
    };
    // done ignores a dropped job or a failed open, so the previous UI state stays.
    auto done = [this, device, outcome, bound](const WorkResult& r) {
        if (r.dropped || !outcome->opened) return;
        CDeviceOptionUI* item = ItemOf(device);
        // Answering is false only for a bound switch to the receiver whose device was not reached
        // or whose connection reads failed.
        ShowAnswering(device, !outcome->nowReceiver || !bound || (outcome->reachable && r.result == kResultOk));
        if (outcome->nowReceiver) {
            if (!item) return;
            if (bound) RequestPowerPoll(*item);
            StartItemTimer(*item, option_timer::kReceiverPresence, kPresenceFirstMs);
            if (!outcome->reachable) return;
            // Reachable but its connection reads failed: the connect timer tries again.
            if (r.result != kResultOk) {
                StartItemTimer(*item, option_timer::kConnect, kConnectRetryMs);
                return;
            }
            Connected(*item, device);
            if (closeChildWindows_) closeChildWindows_();
            return;
        }
        // Back on the cable, the item is shown and the connection runs again through the kConnect
        // timer.
        if (item) {
            StartItemTimer(*item, option_timer::kConnect, kConnectDelayMs);
            OnShowOptionMessage(ItemIndex(item), true);
            if (bound) RequestPowerPoll(*item);
        }
        if (closeChildWindows_) closeChildWindows_();
    };
    // Submitted as a connection job, so the swap runs between the device's other jobs, never
    // during one.
    device->WorkQueue().Submit(WorkKind::Connection, 0, std::move(run), std::move(done), this);
}

void CDeviceManager::CloseCommandChannel(size_t slot) {
    const std::vector<DeviceSlot> slots = SlotsCopy();
    if (slot >= slots.size()) return;
    const DeviceSlot& s = slots[slot];
    if (s.role == kConsumerRole) {
        HandConsumer(slot, false);
        return;
    }
    const Family family = FamilyOf(s.kind);
    if (!family.list) return;
    // The loss is logged for keyboards and mice only.
    if (family.wiredKind == kKeyboardWired) DebugOutput(kTextKeyboardLost);
    if (family.wiredKind == kMouseWired) DebugOutput(kTextMouseLost);
    // If the other path is still present, the device switches over instead of disconnecting.
    if (PartnerPresent(slots, slot)) {
        if (s.kind == family.wiredKind) SwitchConnection(slot);
        return;
    }
    const bool receiver = family.receiverKind != 0 && s.kind == family.receiverKind;
    const size_t target = receiver && s.hasPartner ? s.partnerRow : slot;
    CZentraUSBDevice* device = FindDevice(*family.list, slots[target]);
    if (!device) return;
    // Not under the exchange lock: a job of the device may hold it waiting for a reply.
    // Closing wakes that wait; the job fails, and so does every one after it.
    DeviceLink& link = device->CommandLink();
    // Both channels close, so losing either path of a device without a present partner disconnects
    // it fully.
    link.SetOpen(false);
    link.ChannelA().Close();
    link.ChannelB().Close();
    // The item is hidden, and the selection moves on if it was selected.
    if (CDeviceOptionUI* item = ItemOf(device)) HideOption(ItemIndex(item));
}

void CDeviceManager::HandConsumer(size_t slot, bool arrival) {
    const std::vector<DeviceSlot> slots = SlotsCopy();
    // Every caller passes an index already checked against the table.
    const DeviceSlot& s = slots[slot];
    std::vector<CZentraUSBDevice*>* list = ListOfKind(s.kind);
    if (!list) return;
    for (CZentraUSBDevice* device : *list) {
        const DeviceSlot& own = device->GetSlot();
        // Channel 0 when the consumer belongs to the device's own product, 1 when it belongs to
        // the partner's product. For example, a mouse bound to its cable record takes its
        // receiver's notification collection on channel B.
        int channel = -1;
        if (SameProduct(own, s)) channel = 0;
        else if (own.hasPartner && own.partnerRow < slots.size() && SameProduct(slots[own.partnerRow], s)) channel = 1;
        if (channel < 0) continue;
        DeviceLink& link = device->NotificationLink();
        HidChannel& hid = channel == 0 ? link.ChannelA() : link.ChannelB();
        if (arrival) {
            // Before its command collection the device is not connected: nothing to listen for.
            if (!device->CommandLink().IsOpen()) return;
            // A running sync thread already listens on this channel, so a repeated arrival opens
            // nothing.
            if (device->IsSyncThreadRunning(channel)) return;
            bool opened;
            {
                std::lock_guard lock(link.ChannelBLock());
                opened = hid.Open(s.devicePath, true, false, true, false) == 1;
            }
            if (opened) {
                link.SetOpen(true);
                // The sync thread starts only after a successful open.
                device->StartSyncThread(channel);
            }
        } else {
            // The thread is stopped before its channel closes under the lock.
            device->StopSyncThread(channel);
            std::lock_guard lock(link.ChannelBLock());
            hid.Close();
        }
        // Only the first matching device in the list is handled.
        return;
    }
}

void CDeviceManager::PickUpConsumers(CZentraUSBDevice* device) {
    // A notification collection found before its command collection was left alone; take
    // it now that the device is connected.
    const std::vector<DeviceSlot> slots = SlotsCopy();
    const DeviceSlot& own = device->GetSlot();
    for (size_t r = 0; r < slots.size(); ++r) {
        const DeviceSlot& s = slots[r];
        // Only connected notification rows with a path are taken; HandConsumer then skips channels
        // whose thread already runs.
        if (s.role != kConsumerRole || !s.connected || s.devicePath.empty()) continue;
        const bool mine = SameProduct(own, s) ||
                          (own.hasPartner && own.partnerRow < slots.size() && SameProduct(slots[own.partnerRow], s));
        if (mine) HandConsumer(r, true);
    }
}

// ---- selector items ----

CZentraUSBDevice* CDeviceManager::GetCurrentDevice() const {
    // Returns the first item that is both visible and selected, or null when there is none.
    for (CDeviceOptionUI* item : items_)
        if (item->IsOptionVisible() && item->IsSelected()) return dynamic_cast<CZentraUSBDevice*>(item->GetDevice());
    return nullptr;
}

// Shows or hides the item. With select, the page tab and the power tab switch to the item, and the
// power tab is hidden when the device has no power widget. The placeholder and same-mode flag are
// then refreshed.
void CDeviceManager::ShowOption(int index, bool visible, bool select) {
    CDeviceOptionUI* item = Item(index);
    if (!item) return;
    item->SetOptionVisible(visible);
    if (select) {
        if (CTabLayoutUI* pages = Tab("device_switch")) pages->SelectItem(item->GetPageIndex());
        if (CTabLayoutUI* power = Tab(item->GetPowerLayoutName().c_str())) {
            auto* widget = dynamic_cast<CZentraUSBDevice*>(item->GetDevice());
            if (item->GetPowerIndex() >= 0 && widget && widget->HasPowerWidget()) {
                power->SetVisible(true);
                power->SelectItem(item->GetPowerIndex());
            } else {
                power->SetVisible(false);
            }
        }
        item->Select(true);
    }
    UpdatePlaceholder();
    UpdateSameModeAllowed();
    int synchro = 0;
    for (CDeviceOptionUI* i : items_)
        if (i->IsOptionVisible() && i->IsSynchroSelected()) ++synchro;
    // Synchro needs at least two visible marked items. For example, two marked items, one of them
    // now hidden, leave one mark, so every mark is cleared.
    if (synchro < 2)
        for (CDeviceOptionUI* i : items_) i->SetSynchroSelected(false);
}

void CDeviceManager::UpdatePlaceholder() {
    // With no visible item, the placeholder shows and both tabs go back to page 0.
    const bool any = VisibleCount() > 0;
    if (CControlUI* placeholder = pm_.FindControl("No_device_Link")) placeholder->SetVisible(!any);
    if (any) return;
    if (CTabLayoutUI* power = Tab("device_power_switch")) power->SelectItem(0);
    if (CTabLayoutUI* pages = Tab("device_switch")) pages->SelectItem(0);
}

void CDeviceManager::UpdateSameModeAllowed() {
    // Same mode needs at least two visible devices; when it is not allowed, every device's light
    // stream is resumed.
    const bool allowed = VisibleCount() >= 2;
    for (CDeviceOptionUI* item : items_) {
        auto* device = dynamic_cast<CZentraUSBDevice*>(item->GetDevice());
        if (!device) continue;
        if (!allowed) device->CommandLink().SetLightStreamSuspended(false);
        if (auto* editor = dynamic_cast<CLightControlUI*>(device->GetLightControl()))
            if (editor->IsSameModeAllowed() != allowed) editor->SetSameModeAllowed(allowed);
    }
}

void CDeviceManager::HideOption(int index) {
    CDeviceOptionUI* item = Item(index);
    if (!item) return;
    int next = -1;
    // Only hiding the selected item moves the selection, to the first other visible item in list
    // order; child windows close first.
    if (item->IsOptionVisible() && item->IsSelected()) {
        if (closeChildWindows_) closeChildWindows_();
        for (int i = 0; i < ItemCount(); ++i)
            if (i != index && items_[size_t(i)]->IsOptionVisible()) {
                next = i;
                break;
            }
    }
    ShowOption(index, false, false);
    if (next >= 0) ShowOption(next, true, true);
}

void CDeviceManager::SelectPrevious() {
    // The last visible selected item counts as current. With no selection, current stays -1 and
    // nothing happens.
    int current = -1;
    for (int i = 0; i < ItemCount(); ++i)
        if (items_[size_t(i)]->IsOptionVisible() && items_[size_t(i)]->IsSelected()) current = i;
    for (int i = current - 1; i >= 0; --i)
        if (items_[size_t(i)]->IsOptionVisible()) return ShowOption(i, true, true);
}

void CDeviceManager::SelectNext() {
    int current = -1;
    for (int i = 0; i < ItemCount(); ++i)
        if (items_[size_t(i)]->IsOptionVisible() && items_[size_t(i)]->IsSelected()) current = i;
    if (current < 0) return;
    for (int i = current + 1; i < ItemCount(); ++i)
        if (items_[size_t(i)]->IsOptionVisible()) return ShowOption(i, true, true);
}

// show false hides the item. show true makes a hidden item visible, selecting it only when nothing
// else is visible.
void CDeviceManager::OnShowOptionMessage(int index, bool show) {
    CDeviceOptionUI* item = Item(index);
    if (!item) return;
    if (!show) {
        HideOption(index);
        DebugOutput("2.4gcesvdfherhue 1");
        return;
    }
    if (!item->IsOptionVisible()) ShowOption(index, true, VisibleCount() == 0);
}

// Walks up from the clicked control to its selector item, so clicks on child controls select the
// item as well.
void CDeviceManager::OnItemSelected(CControlUI* sender) {
    for (CControlUI* c = sender; c; c = c->GetParent())
        if (auto* item = dynamic_cast<CDeviceOptionUI*>(c)) {
            const int index = ItemIndex(item);
            if (index >= 0 && item->IsOptionVisible()) ShowOption(index, true, true);
            return;
        }
}

// As in OnDeviceWorkDone, the pointer is matched against the lists before it is used.
void CDeviceManager::OnDeviceTimerRequest(WParam device, LParam request) {
    for (auto* list : {&keyboards_, &mice_, &mousePads_, &headsets_})
        for (CZentraUSBDevice* d : *list)
            if (reinterpret_cast<WParam>(d) == device) return d->OnTimerRequest(request);
}

// Only keyboards and mice that are CZentraBasicDevice objects are paused; pads and headsets are
// not.
void CDeviceManager::SetPollingPause(bool paused) {
    for (auto* list : {&keyboards_, &mice_})
        for (CZentraUSBDevice* d : *list)
            if (CZentraBasicDevice* b = Basic(d)) b->SetPollingPaused(paused);
}

// Item timers are stopped first, so no new job is queued during shutdown. Then each device's links
// close, its queue forgets this manager as owner, and its queue and threads stop.
void CDeviceManager::CloseAll() {
    for (CDeviceOptionUI* item : items_)
        if (item->GetManager()) item->GetManager()->KillTimers(item);
    for (auto* list : {&keyboards_, &mice_, &mousePads_, &headsets_})
        for (CZentraUSBDevice* d : *list) {
            // A job waiting for a silent device wakes at once and every later exchange fails
            // at once: the exit never waits for a device's time-out.
            d->CommandLink().SetOpen(false);
            d->CommandLink().ChannelA().Close();
            d->CommandLink().ChannelB().Close();
            d->WorkQueue().ForgetOwner(this);
            d->StopWorkQueue();
            d->StopAllThreads();
            // Once the threads have stopped, both links close again under their exchange locks,
            // now including the notification link.
            for (DeviceLink* link : {&d->CommandLink(), &d->NotificationLink()}) {
                std::lock_guard lock(link->ExchangeLock());
                link->SetOpen(false);
                link->ChannelA().Close();
                link->ChannelB().Close();
            }
        }
}

// Clears every record without deleting controls or devices; afterwards, work and timer messages
// for earlier devices match no list.
void CDeviceManager::Forget() {
    work_.clear();
    silent_.clear();
    items_.clear();
    keyboards_.clear();
    mice_.clear();
    mousePads_.clear();
    headsets_.clear();
    powerWidgets_.clear();
}

// ---- selector item timers ----

void CDeviceManager::OnItemTimer(CDeviceOptionUI& item, unsigned id) {
    auto* device = dynamic_cast<CZentraUSBDevice*>(item.GetDevice());
    if (!device) return;
    DeviceLink& link = device->CommandLink();
    switch (id) {
    case option_timer::kConnect:
        // A closed link skips the attempt.
        if (link.IsOpen()) Connect(item, device);
        return;
    case option_timer::kPresentFrame:
        device->PresentFrame();
        // The device paces its pictures: a display frame while its page is seen or it takes
        // the frames itself, a slow look otherwise; nothing while the window is unseen.
        if (link.IsOpen()) StartPresentTimer(item, *device);
        return;
    case option_timer::kDeviceChanged: DeviceChanged(device); return;
    case option_timer::kSpare1: device->Reserved153(); return;
    case option_timer::kSpare2: device->Reserved154(); return;
    case option_timer::kPowerStatus:
        if (link.IsOpen()) RequestPowerPoll(item);
        return;
    case option_timer::kReceiverPresence:
        if (link.IsReceiver()) PollPresence(item, device);
        else if (link.IsOpen()) DebugOutput("2.4gcesvdfherhue  12312423");
        return;
    default: return;
    }
}

// ---- device work (jobs on the device's queue, results on the UI thread) ----

void CDeviceManager::Connect(CDeviceOptionUI& item, CZentraUSBDevice* device) {
    ItemWork& work = WorkOf(item);
    // One connection job per item at a time: a timer that fires while one is queued does nothing.
    if (work.connectQueued) return;
    work.connectQueued = true;
    // The receiver is asked whether the device is there, then the device gives the reads of
    // its connection (ConnectionIo, here on its queue); the UI half of the connection
    // (FinishConnection) follows in `done` only when they succeeded.
    auto run = [device] {
        // A receiver whose device is not online gives kResultUnreachable, which is handled apart
        // from a failed read.
        if (device->CommandLink().IsReceiver() && !device->IsReceiverDeviceOnline()) return kResultUnreachable;
        return device->ConnectionIo();
    };
    auto done = [this, &item, device](const WorkResult& r) {
        ItemWork& w = WorkOf(item);
        w.connectQueued = false;
        // connectQueued is cleared first in every case; results of a dropped job, or of a link
        // closed meanwhile, are then ignored.
        if (r.dropped || !device->CommandLink().IsOpen()) return;
        const int index = ItemIndex(&item);
        if (r.result == kResultUnreachable) {
            // The receiver answers but its device does not: hidden until it does.
            item.CountOffline();
            if (item.IsOptionVisible()) OnShowOptionMessage(index, false);
            StartItemTimer(item, option_timer::kConnect, kConnectRetryMs);
            return;
        }
        if (r.result != kResultOk) {
            // A wired device that fails is still shown, marked as not answering, and tried again
            // after the back-off delay for a failure.
            if (!item.IsOptionVisible() && !device->CommandLink().IsReceiver()) OnShowOptionMessage(index, true);
            ShowAnswering(device, false);
            StartItemTimer(item, option_timer::kConnect, w.connect.After(false));
            return;
        }
        // The success is recorded in the back-off; the interval it returns is not used here.
        w.connect.After(true);
        if (!item.IsOptionVisible()) OnShowOptionMessage(index, true);
        item.ResetOffline();
        Connected(item, device);
        // The device learns the window state before its timers start.
        device->SetWindowSeen(windowSeen_);
        StartDeviceTimers(item, *device);
    };
    // A refused submission clears the flag, so the next timer can try again.
    if (!device->WorkQueue().Submit(WorkKind::Connection, 0, std::move(run), std::move(done), this))
        work.connectQueued = false;
}

void CDeviceManager::Connected(CDeviceOptionUI& item, CZentraUSBDevice* device) {
    (void)item;
    ShowAnswering(device, true);
    // The reads are done (on the queue); what remains touches the profile and the page, and
    // queues its writes.
    device->FinishConnection(kResultOk);
    // The device is marked connected after its UI half has finished.
    device->MarkConnected();
}

void CDeviceManager::DeviceChanged(CZentraUSBDevice* device) {
    if (CDeviceOptionUI* item = ItemOf(device)) {
        ItemWork& work = WorkOf(*item);
        // The device answered, so the power and presence back-off start again.
        work.power.Reset();
        work.presence.Reset();
    }
    // The device says its settings changed: it is there. Its new settings are read when its
    // queue comes to it (DeviceChangedIo), so the read never lands between the brackets of
    // another writer; the UI half takes them back.
    auto done = [this, device](const WorkResult& r) {
        if (r.dropped || !device->CommandLink().IsOpen()) return;
        ShowAnswering(device, r.result == kResultOk);
        if (r.result == kResultOk) device->FinishDeviceChanged(r.result);
    };
    device->WorkQueue().Submit(
        WorkKind::Connection, 0, [device] { return device->DeviceChangedIo(); }, std::move(done), this);
}

void CDeviceManager::RequestPowerPoll(CDeviceOptionUI& item) {
    auto* device = dynamic_cast<CZentraUSBDevice*>(item.GetDevice());
    if (!device) return;
    ItemWork& work = WorkOf(item);
    if (work.powerQueued || !windowSeen_) return;  // seen again, the window polls at once
    CZentraBasicDevice* basic = Basic(device);
    if (!basic) return;
    // While the window is hidden a wireless device is not polled: it would keep its radio awake.
    if (basic->IsWireless() && basic->IsPollingPaused()) {
        // While polling is paused, the timer keeps running at the normal period, so polls resume
        // by themselves.
        StartItemTimer(item, option_timer::kPowerStatus, work.power.Period());
        return;
    }
    // The 64-byte record is shared between the job that fills it and done, which shows it.
    auto record = std::make_shared<std::array<uint8_t, 64>>();
    auto run = [basic, record] { return basic->ReadPowerRecord(*record); };
    auto done = [this, &item, device, basic, record](const WorkResult& r) {
        ItemWork& w = WorkOf(item);
        w.powerQueued = false;
        if (r.dropped) return;
        const bool ok = r.result == kResultOk;
        if (ok) basic->ShowPowerStatus(record->data(), record->size());
        ShowAnswering(device, ok);
        // The back-off gives the next delay from this result, and polling continues only while the
        // link is open and the window seen.
        const unsigned next = w.power.After(ok);
        if (device->CommandLink().IsOpen() && windowSeen_) StartItemTimer(item, option_timer::kPowerStatus, next);
    };
    // A nonzero return from Submit means the job was queued.
    work.powerQueued = device->WorkQueue().Submit(WorkKind::Poll, kPowerPollKey, std::move(run), std::move(done), this) != 0;
}

void CDeviceManager::PollPresence(CDeviceOptionUI& item, CZentraUSBDevice* device) {
    ItemWork& work = WorkOf(item);
    if (work.presenceQueued) return;
    auto run = [device] {
        DeviceLink& link = device->CommandLink();
        // A link closed, or switched to the cable, by the time the job runs counts as no reply.
        return link.IsOpen() && link.IsReceiver() ? link.QueryReceiverLink() : kResultNoReply;
    };
    auto done = [this, &item, device](const WorkResult& r) {
        ItemWork& w = WorkOf(item);
        w.presenceQueued = false;
        if (r.dropped) return;
        DeviceLink& link = device->CommandLink();
        const int index = ItemIndex(&item);
        const bool online = r.result == kResultOk;
        ShowAnswering(device, online);
        // Visibility follows the answer: a hidden item that answers is shown and polled for power,
        // and a visible item that stops answering is hidden.
        if (online && !item.IsOptionVisible()) {
            OnShowOptionMessage(index, true);
            if (link.IsOpen()) RequestPowerPoll(item);
            DebugOutput("2.4gcesvdfherhue  12312423 123342341");
        } else if (!online && item.IsOptionVisible()) {
            OnShowOptionMessage(index, false);
            DebugOutput("2.4gcesvdfherhue");
        }
        // The next delay comes from the back-off, raised to the unseen floor while the window is
        // hidden; polling stops once the link is closed or wired.
        const unsigned next = PresencePollMs(w.presence.After(online));
        if (link.IsOpen() && link.IsReceiver()) StartItemTimer(item, option_timer::kReceiverPresence, next);
    };
    // presenceQueued is set only after Submit, so a refused submission leaves it false.
    work.presenceQueued =
        device->WorkQueue().Submit(WorkKind::Poll, kPresencePollKey, std::move(run), std::move(done), this) != 0;
}

}  // namespace quorix
