/*
 * Implements the shared device base: it builds and holds the device page, binds a page-table row
 * and slot, finds profile and configuration files under the user data folder, and keeps the light
 * record, the per-LED light list, the effect sequence and the preview frame. Writes to the device
 * go through the work queue: each Submit... method builds its bytes on the calling thread into a
 * WorkJob tagged with the current work profile id, the job's run sends them on the queue, and done
 * runs when results are delivered. The queue's notifier picks the delivery route: a message to the
 * main window, an installed sink, or a UI-thread post guarded by a weak pointer to the device. Key
 * writes whose tables were never read read them inside the job, and the info block found there
 * reaches the device's copy only in done. Each profile load renews the work profile id, so jobs
 * carry the id of the load they were built under.
 */
#include "devices/ZentraUSBDevice.h"

#include "devices/DevicePageItems.h"
#include "devices/DevicePageTable.h"
#include "platform/DebugSink.h"
#include "platform/AtomicFile.h"
#include "profiles/DefaultTables.h"
#include "profiles/JsonFile.h"
#include "profiles/ProfileList.h"
#include "profiles/RecoilPattern.h"
#include "ui/ControlFactory.h"
#include "ui/ControlName.h"
#include "ui/InputTap.h"
#include "ui/WindowMessages.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

namespace quorix {

namespace {

// Page-table rows (the device-selector rows).
constexpr int kRowMouse = 0, kRowKeyboard = 1, kRowMousePad = 2, kRowHeadset = 3;

// The profile class of a page row.
std::unique_ptr<CBasicProfiledata> MakeProfileObject(int row) {
    // The mouse, keyboard and headset rows get their own profile classes; the mouse pad row (2)
    // and any other row get the basic profile.
    switch (row) {
    case kRowMouse: return std::make_unique<CMouseProfiledata>();
    case kRowKeyboard: return std::make_unique<CKeyboardProfiledata>();
    case kRowHeadset: return std::make_unique<CDo6533Profiledata>();
    default: return std::make_unique<CBasicProfiledata>();
    }
}

}  // namespace

// Each channel is scaled by intensity / 255 with integer division and alpha is forced opaque; e.g.
// red 200 at intensity 128 gives 200 * 128 / 255 = 100, so the colour is 0xFF640000.
UiColor LedButtonColour(const LedColour& e) {
    auto scale = [&](uint8_t c) { return UiColor(c * e.intensity / 255); };
    return 0xFF000000u | scale(e.red) << 16 | scale(e.green) << 8 | scale(e.blue);
}

// Both links are built on the same backend; alive_ holds a shared pointer to this device so that
// callbacks posted later can test, through a weak copy, whether the device still exists.
CZentraUSBDevice::CZentraUSBDevice(std::shared_ptr<HidBackend> backend)
    : commandLink_(backend),
      notificationLink_(backend),
      profile_(std::make_unique<CBasicProfiledata>()),
      workQueue_(std::make_unique<CDeviceWorkQueue>()),
      alive_(std::make_shared<CZentraUSBDevice*>(this)) {
    // The light and sync threads use the device: they are joined, never detached.
    lightThread_.SetJoinAfterTimeout(true);
    for (WorkerThread& t : syncThreads_) t.SetJoinAfterTimeout(true);
    std::weak_ptr<CZentraUSBDevice*> alive = alive_;
    // The routes are tried in order: a posted kMsgDeviceWorkDone carrying the device pointer, then
    // the installed sink, then a generic UI-thread post; only the last one checks that the device
    // is alive.
    workQueue_->SetNotifier([this, alive] {
        const WindowHandle window = mainWindow_.load();
        if (window != kNoWindow) {
            PostMessage(window, kMsgDeviceWorkDone, WParam(this), 0);
            return;
        }
        std::function<void()> sink;
        {
            // The sink is copied under the lock and called after it is released, so a sink that
            // itself calls SetWorkResultSink does not lock the non-recursive mutex twice.
            std::lock_guard lock(workSinkLock_);
            sink = workSink_;
        }
        if (sink) return sink();
        // No main window (a page used on its own): the UI thread delivers when it runs. The
        // check runs there, where the device is destroyed too.
        PostToUiThread([alive] {
            if (auto device = alive.lock()) (*device)->WorkQueue().DeliverResults();
        });
    });
}

// alive_ goes first so UI posts already queued find no device; the queue is stopped, with link
// exchanges cancelled, before the light and sync threads are stopped.
CZentraUSBDevice::~CZentraUSBDevice() {
    alive_.reset();
    StopWorkQueue();
    StopAllThreads();
}

void CZentraUSBDevice::SetWorkResultSink(std::function<void()> sink) {
    std::lock_guard lock(workSinkLock_);
    workSink_ = std::move(sink);
}

// For profile id "abc" on its third load the id becomes "abc#3"; the counter makes every load
// distinct even when the same profile is loaded again.
void CZentraUSBDevice::RenewWorkProfile() {
    workProfile_ = profileId_ + "#" + std::to_string(++workProfileLoads_);
    workQueue_->SetCurrentProfile(workProfile_);
}

// Returns an empty function when the device sends no settings record; otherwise the bytes are
// built now and captured by value, so the send uses the profile as it stood when the write was
// made.
std::function<int()> CZentraUSBDevice::MakeSettingsWrite(int profile, int a1, int a2, int a3, int a4) {
    if (!SendsSettingsRecord()) return {};
    return [this, profile, bytes = BuildSettingsBytes(profile, a1, a2, a3, a4)] {
        return SendSettingsBytes(profile, bytes);
    };
}

// Returns 0 and queues nothing when there is no settings write; the job is keyed by the profile
// number and its run ignores the byte vector it is handed.
uint64_t CZentraUSBDevice::SubmitSettingsWrite(int profile, std::function<void(const WorkResult&)> done,
                                               const void* owner, int a1, int a2, int a3, int a4) {
    std::function<int()> write = MakeSettingsWrite(profile, a1, a2, a3, a4);
    if (!write) return 0;
    WorkJob job;
    job.kind = WorkKind::Settings;
    job.key = profile;
    job.profileId = workProfile_;
    job.run = [write = std::move(write)](const std::vector<uint8_t>&) { return write(); };
    job.done = std::move(done);
    job.owner = owner;
    return workQueue_->Submit(std::move(job));
}

// Decides what is sent and in what order: an invalid plan sends nothing and reports its
// invalidResult as the table result; a known macro failure skips the macro area and sends at most
// the plain table; otherwise the macro area goes first and the table follows only when that send
// returned 0.
CZentraUSBDevice::KeyWriteOutcome CZentraUSBDevice::RunKeyWritePlan(const KeyWritePlan& plan,
                                                                    const BytesSender& sendMacros,
                                                                    const BytesSender& sendTable) {
    KeyWriteOutcome out;
    if (!plan.valid) {
        out.table = plan.invalidResult;
        return out;
    }
    if (plan.playsMacros && plan.macroStatus != 0) {
        // Nothing reached the macro area: the device's table and macros still agree. A new
        // table must not play whatever the area holds.
        out.macros = plan.macroStatus;
        if (plan.plainTableWhenMacrosCannotGo) {
            out.table = sendTable(plan.tableWithoutMacros);
            out.tableWithoutMacros = true;
        }
        return out;
    }
    // The table that plays the new macros never goes with macros that did not.
    if (plan.playsMacros && (out.macros = sendMacros(plan.macroArea)) != 0) return out;
    out.table = sendTable(plan.table);
    return out;
}

// An invalid plan with invalidResult 0 means nothing to write and returns 0 with no job; an
// invalid plan with a non-zero result is queued so the job can read the tables and rebuild it. The
// job counts as a macro job when the plan carries a macro area.
uint64_t CZentraUSBDevice::SubmitKeyWrite(const std::vector<KeyListEntry>& keyList,
                                          std::function<void(const WorkResult&, const KeyWriteOutcome&)> done,
                                          const void* owner) {
    KeyWritePlan plan = BuildKeyWrite(keyList);
    if (!plan.valid && plan.invalidResult == 0) return 0;
    // run and done are stored separately in the job, so the outcome and the info block read on the
    // queue are shared through pointers that both lambdas hold.
    auto outcome = std::make_shared<KeyWriteOutcome>();
    auto info = std::make_shared<std::optional<DeviceInfoBlock>>();
    // A table never read is read by the job first; only the key list is needed for that.
    std::vector<KeyListEntry> listForRead;
    if (!plan.valid) listForRead = keyList;
    WorkJob job;
    job.kind = plan.macroArea.empty() ? WorkKind::Keys : WorkKind::Macros;
    job.profileId = workProfile_;
    job.run = [this, plan = std::move(plan), listForRead = std::move(listForRead), outcome,
               info](const std::vector<uint8_t>&) mutable {
        if (!plan.valid) {
            plan = ReadTablesAndBuildKeyWrite(listForRead, std::move(plan));
            if (plan.infoRead) *info = plan.info;
        }
        if (!plan.valid) {
            outcome->table = plan.invalidResult;
            return plan.invalidResult;
        }
        *outcome = SendKeyWrite(plan);
        // The job succeeds only when the macros returned 0 and the table kResultOk; otherwise a
        // table result other than kResultOk and 0 is reported, and any remaining case, such as
        // macros that failed before the table was sent, becomes kResultNoReply.
        return outcome->macros == 0 && outcome->table == kResultOk ? kResultOk
               : outcome->table != kResultOk && outcome->table != 0 ? outcome->table
                                                                   : kResultNoReply;
    };
    // done copies the info block only when the job actually read one, and it hands the caller the
    // outcome filled in by run.
    job.done = [this, done = std::move(done), outcome, info](const WorkResult& r) {
        if (*info) InfoBlock() = **info;  // the UI thread's copy, taken here
        if (done) done(r, *outcome);
    };
    job.owner = owner;
    return workQueue_->Submit(std::move(job));
}

// Writes the settings record of profile 0 and then the key table in one job; a failing settings
// write stops the job before the keys. Returns 0 when there is neither a settings record nor a key
// write.
uint64_t CZentraUSBDevice::SubmitProfileWrite(std::function<void(const WorkResult&, const ProfileWriteOutcome&)> done,
                                              const void* owner, int a1, int a2, int a3, int a4) {
    std::function<int()> settings = MakeSettingsWrite(0, a1, a2, a3, a4);
    KeyWritePlan plan = BuildKeyWrite(keyList_);
    // A macro area that cannot go still lets a table without macros be sent, so the profile's
    // plain key assignments reach the device.
    plan.plainTableWhenMacrosCannotGo = true;
    // Keys are sent when the plan is ready or can be completed by reading the tables in the job.
    const bool sendsKeys = plan.valid || plan.invalidResult != 0;
    if (!settings && !sendsKeys) return 0;
    auto outcome = std::make_shared<ProfileWriteOutcome>();
    auto info = std::make_shared<std::optional<DeviceInfoBlock>>();
    std::vector<KeyListEntry> listForRead;
    if (!plan.valid) listForRead = keyList_;
    WorkJob job;
    job.kind = WorkKind::Keys;
    job.profileId = workProfile_;
    job.run = [this, settings = std::move(settings), sendsKeys, plan = std::move(plan),
               listForRead = std::move(listForRead), outcome, info](const std::vector<uint8_t>&) mutable {
        if (settings) {
            outcome->settingsSent = true;
            outcome->settings = settings();
            if (outcome->settings != kResultOk) return outcome->settings;
        }
        if (!sendsKeys) return int(kResultOk);
        outcome->keysSent = true;
        if (!plan.valid) {
            plan = ReadTablesAndBuildKeyWrite(listForRead, std::move(plan));
            // Set again on the plan that ReadTablesAndBuildKeyWrite returns, so the rule holds
            // whatever that call builds.
            plan.plainTableWhenMacrosCannotGo = true;
            if (plan.infoRead) *info = plan.info;
        }
        if (!plan.valid) {
            outcome->keys.table = plan.invalidResult;
            return plan.invalidResult;
        }
        outcome->keys = SendKeyWrite(plan);
        // Only the table result decides the job's result; a macro failure alone is left in
        // outcome->keys.macros for done to report.
        return outcome->keys.table == kResultOk ? int(kResultOk) : outcome->keys.table;
    };
    job.done = [this, done = std::move(done), outcome, info](const WorkResult& r) {
        if (*info) InfoBlock() = **info;
        if (done) done(r, *outcome);
    };
    job.owner = owner;
    return workQueue_->Submit(std::move(job));
}

// The base connection read is one info-block read into a scratch buffer that is then dropped; only
// the result counts, and a closed link gives kResultNoReply.
int CZentraUSBDevice::ConnectionIo() {
    DeviceLink& link = CommandLink();
    if (!link.IsOpen()) return kResultNoReply;
    std::array<uint8_t, 37> info{};
    return link.ReadDeviceInfo(info.data());
}

// The qualified call runs this class's version even when a derived class overrides ConnectionIo,
// so the base device-changed read stays a single info read.
int CZentraUSBDevice::DeviceChangedIo() { return CZentraUSBDevice::ConnectionIo(); }

void CZentraUSBDevice::StopWorkQueue() {
    // CancelExchanges, not the channels' own one-shot cancel: a job between two waits would
    // otherwise go on to its next exchange and sit through one more read time-out.
    workQueue_->Shutdown([this] { commandLink_.CancelExchanges(); });
}

// ---- page ----

namespace {


// Depth-first in pre-order, the root itself checked first; returns the first control whose class
// matches, or null.
CControlUI* FindByClass(CControlUI* root, std::string_view cls) {
    if (!root) return nullptr;
    if (root->GetClass() == cls) return root;
    if (CContainerUI* c = root->AsContainer())
        for (int i = 0; i < c->GetCount(); ++i)
            if (CControlUI* found = FindByClass(c->GetItemAt(i), cls)) return found;
    return nullptr;
}

// Visits every descendant in pre-order, each child before its own children; the root itself is not
// passed to f.
template <typename F>
void ForEachDescendant(CControlUI* root, F&& f) {
    CContainerUI* c = root ? root->AsContainer() : nullptr;
    if (!c) return;
    for (int i = 0; i < c->GetCount(); ++i) {
        CControlUI* child = c->GetItemAt(i);
        f(child);
        ForEachDescendant(child, f);
    }
}

}  // namespace

// Unnamed senders are ignored, and the parent chain must reach this page for the message to be
// forwarded.
void CZentraUSBDevice::Notify(TNotifyUI& msg) {
    if (!msg.pSender || msg.pSender->GetName().empty()) return;
    // Pages share control names, so only a control inside this page counts.
    const CControlUI* c = msg.pSender;
    while (c && c != this) c = c->GetParent();
    if (!c) return;
    DebugOutput("测试成功   、n");
    // Handlers are called from a copy, so a handler that adds or removes handlers during Notify
    // does not disturb the loop.
    const std::vector<INotifyUI*> handlers = pageHandlers_;
    for (INotifyUI* h : handlers) h->Notify(msg);
}

// Null and already registered handlers are ignored, so each handler gets a message at most once.
void CZentraUSBDevice::AddPageHandler(INotifyUI* handler) {
    if (handler && std::find(pageHandlers_.begin(), pageHandlers_.end(), handler) == pageHandlers_.end())
        pageHandlers_.push_back(handler);
}

void CZentraUSBDevice::RemovePageHandler(INotifyUI* handler) {
    std::erase(pageHandlers_, handler);
}

// The queue is stopped before anything else; the cached control pointers are cleared before
// RemoveAll takes the controls off the page, so none of them is used afterwards.
void CZentraUSBDevice::ReleasePage() {
    // Jobs use the link and the device; the editors going with the page forget their results.
    StopWorkQueue();
    pageHandlers_.clear();
    keyButtons_.clear();
    ledButtons_.clear();
    profileControl_ = nullptr;
    lightControl_ = nullptr;
    RemoveAll();
}

// Buttons are collected only under the first control of class SelectPanel; when there is none,
// FindByClass gives null and nothing is collected.
void CZentraUSBDevice::InitPage() { CollectButtons(FindByClass(this, "SelectPanel")); }

// An existing control of that name is reused. A new one goes into the named host, else the page's
// first child when it is a container, else the page; when Add fails it is deleted and null is
// returned.
CControlUI* CZentraUSBDevice::PageItem(const char* name, const char* className, const char* hostName) {
    if (CControlUI* found = FindControl(name)) return found;
    CControlUI* made = CControlFactory::GetInstance().CreateControl(className);
    if (!made) return nullptr;
    made->SetName(name);
    CContainerUI* host = nullptr;
    if (CControlUI* h = FindControl(hostName)) host = h->AsContainer();
    if (!host && GetCount() > 0 && GetItemAt(0)) host = GetItemAt(0)->AsContainer();
    if (!host) host = this;
    if (!host->Add(made)) {
        delete made;
        return nullptr;
    }
    return made;
}

// The profile item is set up only when it implements IDeviceProfileItem and the user folder
// exists; its current id replaces profileId_ only when IsSafeProfileUuid accepts it. The macro and
// recoil items are made only where their named hosts exist, so they never land on the fallback
// host.
void CZentraUSBDevice::SetUpPageItems() {
    CControlUI* profileItem = PageItem(kProfileItemName, kProfileItemClass, kProfileItemHost);
    SetProfileControl(profileItem);
    if (auto* item = dynamic_cast<IDeviceProfileItem*>(profileItem)) {
        const std::string folder = GetUserDataFolder();
        if (!folder.empty()) {
            item->SetDeviceKind(kind_);
            item->SetPaths(folder, DefaultProfilePath());
            item->LoadProfileList();
            item->SelectTab(1);
            const std::string uuid = item->GetCurrentProfileUUID();
            if (!uuid.empty() && IsSafeProfileUuid(uuid)) profileId_ = uuid;
        }
    }
    SetLightControl(PageItem(kLightControlItemName, kLightControlItemClass, kLightControlItemHost));
    if (FindControl(kMacroControlItemHost)) PageItem(kMacroControlItemName, kMacroControlItemClass, kMacroControlItemHost);
    if (FindControl(kRecoilItemHost)) PageItem(kRecoilItemName, kRecoilItemClass, kRecoilItemHost);
    LoadLightNames();
}

// Only DeviceKeyButton controls count; "key_" names are tried before "light_" ones, and an index
// outside the vectors sized by ApplyPageRow is ignored, so ApplyPageRow must run before the
// buttons are collected.
void CZentraUSBDevice::CollectButtons(CControlUI* container) {
    ForEachDescendant(container, [&](CControlUI* c) {
        if (c->GetClass() != "DeviceKeyButton") return;
        const std::string& name = c->GetName();
        if (int k = IndexAfter(name, "key_"); k >= 0) {
            if (size_t(k) < keyButtons_.size()) keyButtons_[size_t(k)] = c;
        } else if (int l = IndexAfter(name, "light_"); l >= 0) {
            if (size_t(l) < ledButtons_.size()) ledButtons_[size_t(l)] = c;
        }
    });
}

namespace {

// Page types -> (function tab, sub-page of the key-function tab, or -1).
struct PageTypeTarget {
    int type;
    int tab;
    int subPage;
};
constexpr int kKeyTab = 1;
// A type missing from the table keeps tab 0 with no sub-page; the loop does not stop at a match,
// so a later entry for the same type would win.
constexpr PageTypeTarget kPageTypeTargets[] = {
    {2, kKeyTab, -1}, {6, kKeyTab, -1}, {7, 2, -1}, {4, 2, -1}, {3, 0, 1}, {8, 0, 1}, {5, 0, 2}, {9, 0, 4},
};
constexpr int kPageTypeFour = 4;
constexpr int kPageTypeFourSubPage = 3;  // keyboards and mice: type 4 is a function sub-page

// Returns false when the control is missing or is not a tab layout, and nothing is selected then.
bool SelectTab(CControlUI* root, std::string_view name, int index) {
    auto* tab = dynamic_cast<CTabLayoutUI*>(root->FindControl(name));
    return tab && tab->SelectItem(index);
}

}  // namespace

// E.g. type 3 selects function tab 0 and key sub-page 1; type 4 selects tab 2 with no sub-page,
// except on wired or receiver keyboards and mice, where it selects tab 0 and sub-page 3.
void CZentraUSBDevice::SetPageType(int type) {
    pageType_ = type;
    int tab = 0, sub = -1;
    for (const auto& t : kPageTypeTargets)
        if (t.type == type) tab = t.tab, sub = t.subPage;
    // Over the receiver the page is the same; tab 2 would be the empty third tab.
    const bool keyboardOrMouse = kind_ == int(DeviceKind::KeyboardWired) || kind_ == int(DeviceKind::MouseWired) ||
                                 kind_ == int(DeviceKind::KeyboardReceiver) || kind_ == int(DeviceKind::MouseReceiver);
    if (type == kPageTypeFour && keyboardOrMouse) tab = 0, sub = kPageTypeFourSubPage;
    SelectTab(this, "device_function_switch", tab);
    if (sub >= 0) SelectTab(this, "device_key_function_switch", sub);
}

// A list value outside the stored lists is ignored.
void CZentraUSBDevice::SetLightNameMap(LightNameList list, std::vector<std::string> names) {
    const int i = int(list);
    if (i >= 0 && i < int(nameLists_.size())) nameLists_[size_t(i)] = std::move(names);
}

// ---- binding ----

bool CZentraUSBDevice::ApplyPageRow(int row) {
    // An unknown row returns false and leaves the device unchanged.
    const DevicePageRow* r = DevicePageRowAt(row);
    if (!r) return false;
    pageRow_ = row;
    // The LED count is clamped to kMaxLedCount, so the frame, the buttons and the LED lists never
    // exceed that size.
    ledCount_ = std::min(r->ledCount, kMaxLedCount);
    keyCount_ = r->keyCount;
    hasPowerWidget_ = r->hasPowerWidget != 0;
    lightConfigName_ = r->lightConfigName;
    // The default profile name is set only once, so a name given before the row is applied is
    // kept.
    if (defaultProfileName_.empty()) defaultProfileName_ = kDefaultProfileNames[size_t(row)];
    SetProfileObject(MakeProfileObject(row));
    keyButtons_.assign(size_t(keyCount_), nullptr);
    ledButtons_.assign(size_t(ledCount_), nullptr);
    // The LED list and its counters are resized under the effect lock, which every other access to
    // them in this file also holds.
    std::lock_guard lock(effectLock_);
    ledList_.assign(size_t(ledCount_), LightSetting{});
    ledCounters_.assign(size_t(ledCount_), LedEffectCounters{});
    return true;
}

void CZentraUSBDevice::BindSlot(const DeviceSlot& slot) {
    slot_ = slot;
    kind_ = slot.kind;
    collectionRole_ = slot.role;
}

void CZentraUSBDevice::SetHostLightControl(bool on) {
    hostLightControl_ = on;
    RefreshUnseenFrames();  // e.g. switched on again at a resume while in the tray
}

// Only a wired keyboard with host light control on is sent the command; every other case reports
// kResultOk without sending anything.
int CZentraUSBDevice::SendHostLightControl() {
    if (!hostLightControl_ || kind_ != int(DeviceKind::KeyboardWired)) return kResultOk;
    return commandLink_.HostLightControlOn();
}

// ---- folders ----

void CZentraUSBDevice::SetFolders(std::string defaultDataFolder, std::string userDataRoot) {
    defaultDataFolder_ = std::move(defaultDataFolder);
    userDataRoot_ = std::move(userDataRoot);
}

// An empty root gives an empty path, which callers treat as no folder. E.g. root "/data" and
// folder name "mouse" give "/data/mouse/"; the directories are created on each call, errors are
// ignored and the path is returned either way.
std::string CZentraUSBDevice::GetUserDataFolder() const {
    if (userDataRoot_.empty()) return {};
    std::string folder = userDataRoot_;
    if (folder.back() != '/') folder += '/';
    if (!deviceFolderName_.empty()) folder += deviceFolderName_ + "/";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::string CZentraUSBDevice::DefaultProfilePath() const {
    return defaultDataFolder_ + defaultProfileName_ + ".Json";
}
std::string CZentraUSBDevice::ProfileDocumentPath() const { return GetUserDataFolder() + profileId_ + ".Json"; }
std::string CZentraUSBDevice::LightConfigPath() const { return GetUserDataFolder() + lightConfigName_ + ".config"; }
std::string CZentraUSBDevice::UserDataPath(const std::string& fileName) const { return GetUserDataFolder() + fileName; }
std::string CZentraUSBDevice::LightNamesPath() const { return defaultDataFolder_ + kDefaultLightListFile; }

// The mouse pad and headset rows use the pad macro index file; every other row uses the common
// one.
const char* CZentraUSBDevice::MacroListFileName() const {
    return pageRow_ == kRowMousePad || pageRow_ == kRowHeadset ? kPadMacroIndexFile : kMacroIndexFile;
}

// ---- light record and frame ----

void CZentraUSBDevice::SetLedColour(int index, LedColour entry) {
    // Indexes outside the current LED count are ignored; each LED word is atomic with relaxed
    // order, so a reader may see a frame mixing two writes but never a torn colour.
    if (index < 0 || index >= ledCount_) return;
    frame_[size_t(index)].store(entry.Packed(), std::memory_order_relaxed);
}

LedColour CZentraUSBDevice::GetLedColour(int index) const {
    if (index < 0 || index >= ledCount_) return {};
    return LedColour::FromPacked(frame_[size_t(index)].load(std::memory_order_relaxed));
}

void CZentraUSBDevice::FillFrame(LedColour entry) {
    const uint32_t v = entry.Packed();
    for (int i = 0; i < ledCount_; ++i) frame_[size_t(i)].store(v, std::memory_order_relaxed);
}

LightSetting CZentraUSBDevice::GetLightSetting() const {
    std::lock_guard lock(deviceLock_);
    return lightRecord_;
}

// The record is changed under the device lock, and RefreshUnseenFrames runs after the lock is
// released.
void CZentraUSBDevice::SetLightSetting(const LightSetting& setting) {
    {
        std::lock_guard lock(deviceLock_);
        lightRecord_ = setting;
    }
    RefreshUnseenFrames();  // a new mode may be one the device takes from us
}

// The words update both the live record and the profile's copy; the profile file changes only when
// SaveProfile runs.
void CZentraUSBDevice::SetLightRecord(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    const LightSetting s = LightSettingFromWords({w0, w1, w2, w3});
    SetLightSetting(s);
    profile_->SetLightInfo(s);  // the profile's "LightInfo" (saved by SaveProfile)
}

std::array<uint32_t, 4> CZentraUSBDevice::GetLightRecord() const {
    return LightSettingToWords(GetLightSetting());
}

void CZentraUSBDevice::SetAudioLightInfo(uint32_t w0, uint32_t w1, uint32_t w2) { audioLightInfo_ = {w0, w1, w2}; }

std::array<uint32_t, 3> CZentraUSBDevice::GetAudioLightInfo() { return audioLightInfo_; }

// The list is fitted to the LED count: e.g. 20 entries for 15 LEDs keep the first 15, and 10
// entries leave the last 5 at default settings. The counters are reset so every LED's effect
// starts over.
void CZentraUSBDevice::SetLedLightList(const std::vector<LightSetting>& list) {
    std::lock_guard lock(effectLock_);
    ledList_.assign(size_t(ledCount_), LightSetting{});
    std::copy_n(list.begin(), std::min(list.size(), ledList_.size()), ledList_.begin());
    ledCounters_.assign(size_t(ledCount_), LedEffectCounters{});
}

std::vector<LightSetting> CZentraUSBDevice::GetLedLightList() const {
    std::lock_guard lock(effectLock_);
    return ledList_;
}

// A new sequence restarts at position 0 with its start time taken from the engine clock.
void CZentraUSBDevice::SetEffectSequence(const std::vector<LightEffectFrame>& frames) {
    std::lock_guard lock(deviceLock_);
    sequence_ = frames;
    sequencePosition_ = 0;
    sequenceStartMs_ = engineMs_.load(std::memory_order_relaxed);
    sequenceTicks_ = 0;
}

int CZentraUSBDevice::GetEffectSequencePosition() const {
    std::lock_guard lock(deviceLock_);
    return sequencePosition_;
}

// ---- reactive buffers ----

void CZentraUSBDevice::StepKeyIntensity(int led, int mode) {
    // LEDs outside kMaxLedCount are ignored. The fade tests bits, not ranges: in mode 0, 200 goes
    // 160, 120, 90, 60, 45, 30, 22, 14 and then down by 1; in mode 21, 31 has bit 0x10, so the
    // 0x90 test matches and it drops to 0.
    if (led < 0 || led >= kMaxLedCount) return;
    uint8_t v = keyIntensity_[size_t(led)];
    // A fade never brightens: a step larger than the value ends at 0.
    auto down = [&](int d) { v = v > d ? uint8_t(v - d) : 0; };
    if (mode == 0) {
        if (v & 0x80) down(40);
        else if (v & 0x40) down(30);
        else if (v & 0x20) down(15);
        else if (v > 16) down(8);
        else if (v > 0) down(1);
    } else if (mode == 21) {
        if (v & 0x90) down(45);
        else if (v & 0x70) down(35);
        else if (v & 0x60) down(30);
        else if (v & 0x40) down(20);
        else if (v & 0x20) down(10);
        else if (v > 16) down(5);
        else if (v > 0) down(1);
    } else {
        if (v & 0x80) down(40);
        else if (v & 0x40) down(30);
        else if (v & 0x20) down(10);
        else if (v > 16) down(8);
        else if (v > 0) down(1);
    }
    keyIntensity_[size_t(led)] = v;
}

// Each of the first nine marquee positions that is non-zero sets that LED's intensity to full,
// 255, for the fade to start from.
void CZentraUSBDevice::MarkPressedLeds() {
    for (int i = 0; i < 9; ++i)
        if (marquee_[size_t(i)]) keyIntensity_[size_t(i)] = 255;
}

// Any non-zero low byte rotates toward higher indices, e.g. [a,b,c] becomes [c,a,b]; otherwise
// toward lower ones, giving [b,c,a].
void CZentraUSBDevice::RotateMarquee(unsigned direction) {
    if (direction & 0xFF) std::rotate(marquee_.rbegin(), marquee_.rbegin() + 1, marquee_.rend());
    else std::rotate(marquee_.begin(), marquee_.begin() + 1, marquee_.end());
}

void CZentraUSBDevice::ClearEffectBuffers() {
    keyIntensity_.fill(0);
    marquee_.fill(0);
}

// ---- UI hand-over ----

void CZentraUSBDevice::RequestUiTimer(unsigned id, unsigned ms) {
    // The id goes in the low 16 bits and the time above them, e.g. id 1003 at 50 ms packs to 1003
    // | 50 << 16; without a main window the timer sink gets it, and with neither the request is
    // dropped.
    const WindowHandle window = mainWindow_.load();
    if (window != kNoWindow) {
        PostMessage(window, kMsgDeviceTimerRequest, reinterpret_cast<WParam>(this), LParam(id & 0xFFFF) | LParam(ms) << 16);
    } else if (timerSink_) {
        timerSink_(id, ms);
    }
}

// Unpacks what RequestUiTimer packed; the timer is set on the device's option control, and the
// request is dropped when there is no such control or manager.
void CZentraUSBDevice::OnTimerRequest(LParam request) {
    const unsigned id = unsigned(request & 0xFFFF);
    const unsigned ms = unsigned(uintptr_t(request) >> 16);
    if (deviceOption_ && deviceOption_->GetManager()) deviceOption_->GetManager()->SetTimer(deviceOption_, id, ms);
}

// ---- profile ----

void CZentraUSBDevice::SetProfileObject(std::unique_ptr<CBasicProfiledata> profile) {
    // A null profile is ignored; a new one is marked not loaded, so SaveProfile refuses until
    // LoadProfile has run.
    if (!profile) return;
    profile_ = std::move(profile);
    profileLoaded_ = false;
}

// Returns empty when there is no folder, no profile list, or an id that IsSafeProfileUuid rejects.
std::string CZentraUSBDevice::SelectedProfileFromList() {
    const std::string folder = GetUserDataFolder();
    if (folder.empty()) return {};
    CProfileList list(folder, DefaultProfilePath(), kind_);
    if (!list.Load()) return {};
    std::string uuid = list.CurrentProfileUUID();
    // The id names a file in the folder: one that could lead outside it is not used.
    if (!IsSafeProfileUuid(uuid)) return {};
    return uuid;
}

// Entries with an empty or rejected id are skipped, so every path returned lies in the folder.
std::vector<std::string> CZentraUSBDevice::ProfileFilePaths() const {
    const std::string folder = GetUserDataFolder();
    if (folder.empty()) return {};
    CProfileList list(folder, DefaultProfilePath(), kind_);
    if (!list.Load()) return {};
    std::vector<std::string> paths;
    for (const ProfileListEntry& e : list.Entries())
        if (!e.uuid.empty() && IsSafeProfileUuid(e.uuid)) paths.push_back(list.ProfilePath(e.uuid));
    return paths;
}

// The profile path is set only when an id is known; the copy is atomic, and a failed copy is only
// logged, leaving the light configuration to be read from a missing file.
void CZentraUSBDevice::SetDataPaths() {
    const std::string folder = GetUserDataFolder();
    if (folder.empty()) return;
    profile_->SetDocumentIndex(0);
    if (!profileId_.empty()) profile_->SetProfilePath(ProfileDocumentPath());
    profile_->SetFallbackPath(DefaultProfilePath());
    profile_->SetLightConfigPath(LightConfigPath());
    // Effect files ship with the program; the configuration names them relative to it.
    profile_->SetLightEffectFolder(defaultDataFolder_);
    profile_->SetLightConfigIndex(modelIndex_);
    // First use of the folder: the shipped light configuration.
    std::error_code ec;
    const std::string shipped = defaultDataFolder_ + lightConfigName_ + ".config";
    if (!lightConfigName_.empty() && !std::filesystem::exists(LightConfigPath(), ec) &&
        std::filesystem::is_regular_file(shipped, ec)) {
        std::string error;
        if (!CopyFileAtomically(shipped, LightConfigPath(), &error))
            DebugOutput("light configuration not copied: " + error);
    }
}

// Without a usable id nothing changes, not even profileLoaded_. The work profile is renewed before
// values are taken, so every job built afterwards carries the new id; the paths must be set before
// LoadDocument reads them.
void CZentraUSBDevice::LoadProfile() {
    const std::string id = SelectedProfileFromList();
    if (id.empty()) {
        DebugOutput("no profile list in " + GetUserDataFolder());
        return;
    }
    profileId_ = id;
    RenewWorkProfile();
    SetDataPaths();
    profile_->LoadDocument(profile_->GetProfilePath());
    TakeProfileValues();
    profile_->LoadLightConfig(LightConfigPath());
    profileLoaded_ = true;
    ApplyLightSettings();
}

// Pushes the profile's light record, LED list and effect frames into the live state that the light
// thread uses.
void CZentraUSBDevice::ApplyLightSettings() {
    const LightSetting light = profile_->GetLightInfo();
    SetLightSetting(light);
    SetLedLightList(profile_->GetLightList());
    SetEffectSequence(profile_->GetLightEffectFrames());
}

// Saves only a loaded profile with a path; a failed save is logged and returns false.
bool CZentraUSBDevice::SaveProfile() {
    if (!profileLoaded_ || profile_->GetProfilePath().empty()) return false;
    if (profile_->SaveDocument()) return true;
    DebugOutput("profile not saved: " + profile_->GetProfilePath());
    return false;
}

// Replaces the profile's document entry with the factory entry at the same document index, renews
// the work profile, applies it and saves it over the user's file; a factory entry that is not an
// object returns false with the profile unchanged.
bool CZentraUSBDevice::ReloadProfile() {
    if (!profileLoaded_) LoadProfile();
    if (!profileLoaded_) return false;
    // Read the factory document without the seeding of LoadDocument: the default data
    // folder is never written.
    Json::Value factory =
        JsonElement(JsonMember(ReadJsonValue(DefaultProfilePath()), "Device"), profile_->GetDocumentIndex());
    if (!factory.isObject()) return false;
    profile_->Document() = factory;
    RenewWorkProfile();
    TakeProfileValues();
    ApplyLightSettings();
    const bool saved = SaveProfile();
    // The page is refreshed even when the save failed, so it shows the factory values now held in
    // memory.
    RefreshPage();
    return saved;
}

// The base class takes only the key list; derived devices override this to take more.
void CZentraUSBDevice::TakeProfileValues() { keyList_ = profile_->GetKeyList(); }

void CZentraUSBDevice::RefreshPage() { LoadLightNames(); }

// Keeps the device's copy and the profile's copy of the key list the same.
void CZentraUSBDevice::SetKeyList(std::vector<KeyListEntry> entries) {
    keyList_ = std::move(entries);
    profile_->SetKeyList(keyList_);
}

// Rebuilds the four name lists from whatever entries are present: macro names only when the user
// folder exists, light modes with visibility flags and values kept in parallel vectors in the same
// order, area names, and custom light names from the loaded configuration or else its file.
void CZentraUSBDevice::LoadLightNames() {
    std::vector<std::string> macros;
    if (!GetUserDataFolder().empty())
        for (const MacroEntry& e : MacroLibrary().List()) macros.push_back(e.name);

    const Json::Value lightNames = ReadJsonValue(LightNamesPath());
    const Json::Value& modes = JsonElement(JsonMember(lightNames, "DefaultLightName"), modelIndex_);
    std::vector<std::string> modeNames;
    lightModeVisible_.clear();
    lightModeValues_.clear();
    for (Json::ArrayIndex i = 0; i < JsonSize(modes); ++i) {
        modeNames.push_back(JsonString(JsonMember(modes[i], "LightName")));
        lightModeVisible_.push_back(JsonFlag(JsonMember(modes[i], "visible")));
        lightModeValues_.push_back(int(JsonInt(JsonMember(modes[i], "value"))));
    }
    std::vector<std::string> areas;
    const Json::Value& areaList = JsonElement(JsonMember(lightNames, "AreaLightName"), modelIndex_);
    for (Json::ArrayIndex i = 0; i < JsonSize(areaList); ++i)
        areas.push_back(JsonString(JsonMember(areaList[i], "LightName")));

    Json::Value config = profile_->LightConfig();
    if (config.isNull() && !GetUserDataFolder().empty()) config = ReadJsonValue(LightConfigPath());
    std::vector<std::string> custom;
    const Json::Value& customList = JsonElement(JsonMember(config, "LightInfo"), modelIndex_);
    for (Json::ArrayIndex i = 0; i < JsonSize(customList); ++i)
        custom.push_back(JsonString(JsonMember(customList[i], "LightName")));

    SetLightNameMap(LightNameList::Macro, std::move(macros));
    SetLightNameMap(LightNameList::LightMode, std::move(modeNames));
    SetLightNameMap(LightNameList::Area, std::move(areas));
    SetLightNameMap(LightNameList::CustomLight, std::move(custom));
}

// ---- macros ----

MacroStatus CZentraUSBDevice::DeleteMacro(int index, const ConfirmFn& confirm, std::vector<std::string>* failedProfiles) {
    // Both confirmations come from confirm, and a missing confirm counts as no: the first is
    // always asked, the second only when the current key list uses the macro.
    if (GetUserDataFolder().empty()) return MacroStatus::NoSuchMacro;
    CMacroLibrary library = MacroLibrary();
    if (index < 0 || index >= library.Count()) return MacroStatus::NoSuchMacro;
    auto yes = [&](const char* key) { return confirm && confirm(key); };
    if (!yes("message_text_4")) return MacroStatus::Cancelled;
    if (KeysUseMacro(keyList_, index) && !yes("message_text_2")) return MacroStatus::Cancelled;

    // The library first: when it cannot be written, nothing has changed.
    MacroStatus status = library.Delete(index);
    if (status != MacroStatus::Ok) return status;
    // A failed profile write marks the result IoError and records the path, but the remaining
    // profiles are still updated.
    auto failed = [&](const std::string& path) {
        status = MacroStatus::IoError;
        DebugOutput("profile not updated after a macro delete: " + path);
        if (failedProfiles) failedProfiles->push_back(path);
    };
    const std::string current = profileLoaded_ ? profile_->GetProfilePath() : std::string();
    // The current profile is remapped in memory and saved through SaveProfile, because its key
    // list is the live one.
    if (!current.empty() && RemapKeysForDeletedMacro(keyList_, index)) {
        profile_->SetKeyList(keyList_);
        if (!SaveProfile()) failed(current);
    }
    for (const std::string& path : ProfileFilePaths()) {
        // The current profile was handled above; every other profile is remapped through the
        // scratch document and written only when some key changed.
        if (path == current) continue;
        profile_->LoadScratchDocument(path);
        std::vector<KeyListEntry> keys = profile_->GetScratchKeyList();
        if (!RemapKeysForDeletedMacro(keys, index)) continue;
        profile_->SetScratchKeyList(keys);
        if (!profile_->SaveScratchDocument(path)) failed(path);
    }
    // The macro names are refreshed so the page no longer lists the deleted macro.
    LoadLightNames();
    return status;
}

}  // namespace quorix
