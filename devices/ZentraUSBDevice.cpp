#include "devices/ZentraUSBDevice.h"

#include "devices/DevicePageTable.h"
#include "platform/DebugSink.h"
#include "ui/WindowMessages.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>

namespace quorix {

UiColor LedButtonColour(const LedColour& e) {
    auto scale = [&](uint8_t c) { return UiColor(c * e.intensity / 255); };
    return 0xFF000000u | scale(e.red) << 16 | scale(e.green) << 8 | scale(e.blue);
}

CZentraUSBDevice::CZentraUSBDevice(std::shared_ptr<HidBackend> backend)
    : commandLink_(backend), notificationLink_(backend), profile_(std::make_unique<CBasicProfiledata>()) {}

CZentraUSBDevice::~CZentraUSBDevice() { StopAllThreads(); }

// ---- page ----

namespace {

// "prefix" + decimal digits only; -1 otherwise.
int IndexAfter(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return -1;
    std::string_view digits = name.substr(prefix.size());
    int value = -1;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return -1;
    return value;
}

CControlUI* FindByClass(CControlUI* root, std::string_view cls) {
    if (!root) return nullptr;
    if (root->GetClass() == cls) return root;
    if (CContainerUI* c = root->AsContainer())
        for (int i = 0; i < c->GetCount(); ++i)
            if (CControlUI* found = FindByClass(c->GetItemAt(i), cls)) return found;
    return nullptr;
}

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

void CZentraUSBDevice::Notify(TNotifyUI& msg) {
    if (!msg.pSender || msg.pSender->GetName().empty()) return;
    if (!FindControl(msg.pSender->GetName())) return;
    DebugOutput("测试成功   、n");
    const std::vector<INotifyUI*> handlers = pageHandlers_;
    for (INotifyUI* h : handlers) h->Notify(msg);
}

void CZentraUSBDevice::AddPageHandler(INotifyUI* handler) {
    if (handler && std::find(pageHandlers_.begin(), pageHandlers_.end(), handler) == pageHandlers_.end())
        pageHandlers_.push_back(handler);
}

void CZentraUSBDevice::RemovePageHandler(INotifyUI* handler) {
    std::erase(pageHandlers_, handler);
}

void CZentraUSBDevice::InitPage() { CollectButtons(FindByClass(this, "SelectPanel")); }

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
constexpr PageTypeTarget kPageTypeTargets[] = {
    {2, kKeyTab, -1}, {6, kKeyTab, -1}, {7, 2, -1}, {4, 2, -1}, {3, 0, 1}, {8, 0, 1}, {5, 0, 2}, {9, 0, 4},
};
constexpr int kPageTypeFour = 4;
constexpr int kPageTypeFourSubPage = 3;  // keyboards and mice: type 4 is a function sub-page

bool SelectTab(CControlUI* root, std::string_view name, int index) {
    auto* tab = dynamic_cast<CTabLayoutUI*>(root->FindControl(name));
    return tab && tab->SelectItem(index);
}

}  // namespace

void CZentraUSBDevice::SetPageType(int type) {
    pageType_ = type;
    int tab = 0, sub = -1;
    for (const auto& t : kPageTypeTargets)
        if (t.type == type) tab = t.tab, sub = t.subPage;
    if (type == kPageTypeFour && (kind_ == int(DeviceKind::KeyboardWired) || kind_ == int(DeviceKind::MouseWired)))
        tab = 0, sub = kPageTypeFourSubPage;
    SelectTab(this, "device_function_switch", tab);
    if (sub >= 0) SelectTab(this, "device_key_function_switch", sub);
}

void CZentraUSBDevice::SetLightNameMap(LightNameList list, std::vector<std::string> names) {
    const int i = int(list);
    if (i >= 0 && i < int(nameLists_.size())) nameLists_[size_t(i)] = std::move(names);
}

// ---- binding ----

bool CZentraUSBDevice::ApplyPageRow(int row) {
    const DevicePageRow* r = DevicePageRowAt(row);
    if (!r) return false;
    pageRow_ = row;
    ledCount_ = std::min(r->ledCount, kMaxLedCount);
    keyCount_ = r->keyCount;
    hasPowerWidget_ = r->hasPowerWidget != 0;
    lightConfigName_ = r->lightConfigName;
    keyButtons_.assign(size_t(keyCount_), nullptr);
    ledButtons_.assign(size_t(ledCount_), nullptr);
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
    if (on && kind_ == int(DeviceKind::KeyboardWired)) commandLink_.HostLightControlOn();
}

// ---- folders ----

void CZentraUSBDevice::SetFolders(std::string defaultDataFolder, std::string userDataRoot) {
    defaultDataFolder_ = std::move(defaultDataFolder);
    userDataRoot_ = std::move(userDataRoot);
}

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
std::string CZentraUSBDevice::LightNamesPath() const { return defaultDataFolder_ + "default_light.json"; }

// ---- light record and frame ----

void CZentraUSBDevice::SetLedColour(int index, LedColour entry) {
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

void CZentraUSBDevice::SetLightSetting(const LightSetting& setting) {
    std::lock_guard lock(deviceLock_);
    lightRecord_ = setting;
}

void CZentraUSBDevice::SetLightRecord(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    uint8_t bytes[16];
    const uint32_t words[4] = {w0, w1, w2, w3};
    std::memcpy(bytes, words, sizeof bytes);
    LightSetting s;
    std::memcpy(&s, bytes, sizeof s);  // 14 bytes: words 0-2 and the low half of word 3
    SetLightSetting(s);
}

std::array<uint32_t, 4> CZentraUSBDevice::GetLightRecord() const {
    const LightSetting s = GetLightSetting();
    uint8_t bytes[16] = {};
    std::memcpy(bytes, &s, sizeof s);
    std::array<uint32_t, 4> words{};
    std::memcpy(words.data(), bytes, sizeof bytes);
    return words;
}

void CZentraUSBDevice::SetAudioLightInfo(uint32_t w0, uint32_t w1, uint32_t w2) { audioLightInfo_ = {w0, w1, w2}; }

std::array<uint32_t, 3> CZentraUSBDevice::GetAudioLightInfo() { return audioLightInfo_; }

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

void CZentraUSBDevice::MarkPressedLeds() {
    for (int i = 0; i < 9; ++i)
        if (marquee_[size_t(i)]) keyIntensity_[size_t(i)] = 255;
}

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
    const WindowHandle window = mainWindow_.load();
    if (window != kNoWindow) {
        PostMessage(window, kMsgDeviceTimerRequest, reinterpret_cast<WParam>(this), LParam(id & 0xFFFF) | LParam(ms) << 16);
    } else if (timerSink_) {
        timerSink_(id, ms);
    }
}

void CZentraUSBDevice::OnTimerRequest(LParam request) {
    const unsigned id = unsigned(request & 0xFFFF);
    const unsigned ms = unsigned(uintptr_t(request) >> 16);
    if (deviceOption_ && deviceOption_->GetManager()) deviceOption_->GetManager()->SetTimer(deviceOption_, id, ms);
}

}  // namespace quorix
