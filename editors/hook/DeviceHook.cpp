#include "editors/hook/DeviceHook.h"

#include "editors/KeyTables.h"
#include "platform/DebugSink.h"
#include "ui/InputTap.h"
#include "ui/WindowMessages.h"

#include <chrono>
#include <vector>

namespace quorix {

namespace {

constexpr int kLinuxCapsLock = 58, kLinuxNumLock = 69, kLinuxScrollLock = 70;
constexpr int kLinuxLeftAlt = 56, kLinuxRightAlt = 100;
constexpr uint32_t kFlagExtended = 0x01, kFlagAltDown = 0x20, kFlagUp = 0x80;

bool PassesThrough(int linuxCode) {
    return linuxCode == kLinuxCapsLock || linuxCode == kLinuxNumLock || linuxCode == kLinuxScrollLock;
}

}  // namespace

CDeviceHook& CDeviceHook::Instance() {
    static CDeviceHook hook;
    return hook;
}

CDeviceHook::CDeviceHook() = default;

CDeviceHook::~CDeviceHook() {
    Uninstall();
    if (listening_) SetApplicationActiveListener({});
}

const char* CDeviceHook::KeyboardMessageName(int mode) {
    switch (mode) {
    case hook_mode::kSingleKey: return "WM_HOOK_KEY_SINGLEKEY_MSG";
    case hook_mode::kHitKey: return "WM_HOOK_KEY_HITKEY_MSG";
    case hook_mode::kMacro: return "WM_HOOK_KEY_KBMACRO_MSG";
    case hook_mode::kMacroPrevious: return "WM_HOOK_KEY_KBMACROPREVIOUS_MSG";
    case hook_mode::kMacroLater: return "WM_HOOK_KEY_KBMACROLATER_MSG";
    case hook_mode::kMacroSingle: return "WM_HOOK_KEY_KBMACROSINGLE_MSG";
    case hook_mode::kMouseSingleKey: return "WM_HOOK_MOU_SINGLEKEY_MSG";
    case hook_mode::kMouseHitKey: return "WM_HOOK_MOU_HITKEY_MSG";
    case hook_mode::kMouseMacro: return "WM_HOOK_MOU_KBMACRO_MSG";
    default: return nullptr;
    }
}

const char* CDeviceHook::MouseMessageName(int mode) {
    switch (mode) {
    case hook_mode::kMacro: return "WM_HOOK_KEY_MSMACRO_MSG";
    case hook_mode::kMacroPrevious: return "WM_HOOK_KEY_MSMACROPREVIOUS_MSG";
    case hook_mode::kMacroLater: return "WM_HOOK_KEY_MSMACROLATER_MSG";
    case hook_mode::kMacroSingle: return "WM_HOOK_KEY_MSMACROSINGLE_MSG";
    default: return nullptr;
    }
}

void CDeviceHook::SetBackend(std::unique_ptr<HookBackend> backend) {
    Uninstall();
    backend_ = std::move(backend);
}

int CDeviceHook::Install(WindowHandle target, int mode, bool keyboardFlag, bool mouseFlag) {
    Uninstall();
    if (!keyboardFlag && !mouseFlag) return 1;
    if (!backend_) backend_ = MakeDefaultHookBackend();
    {
        std::lock_guard lock(mutex_);
        installed_ = true;
        ++generation_;  // a new install: its own number
        keyboard_ = keyboardFlag;
        mouse_ = mouseFlag;
        mode_ = mode;
        target_ = target;
        downSinceInstall_.reset();
        altDown_ = false;
    }
    bool started = backend_ && backend_->Start(this, keyboardFlag, mouseFlag);
    if (!started && keyboardFlag) {
        // A refused install leaves nothing installed.
        std::lock_guard lock(mutex_);
        installed_ = false;
        ++generation_;
        queue_.clear();
        return 0;
    }
    if (!listening_) SetApplicationActiveListener([this](bool active) { OnApplicationActive(active); });
    listening_ = true;
    return 1;
}

void CDeviceHook::Uninstall() {
    {
        std::lock_guard lock(mutex_);
        if (!installed_) return;
        installed_ = false;
        ++generation_;  // anything still queued or in flight belongs to the old install
        queue_.clear();
    }
    if (backend_) backend_->Stop();
    std::lock_guard lock(mutex_);
    queue_.clear();
}

bool CDeviceHook::IsInstalled() const {
    std::lock_guard lock(mutex_);
    return installed_;
}

uint64_t CDeviceHook::InstallId() const {
    std::lock_guard lock(mutex_);
    return installed_ ? generation_ : 0;
}

int CDeviceHook::GetMode() const {
    std::lock_guard lock(mutex_);
    return installed_ ? mode_ : 0;
}

WindowHandle CDeviceHook::GetTarget() const {
    std::lock_guard lock(mutex_);
    return installed_ ? target_ : kNoWindow;
}

size_t CDeviceHook::PendingCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

int64_t CDeviceHook::Now() const {
    if (clock_) return clock_();
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CDeviceHook::Queue(Pending p) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (!installed_ || p.generation != generation_) return;
        wake = queue_.empty();
        queue_.push_back(p);
    }
    if (!wake) return;
    if (wakeup_) {
        wakeup_();
        return;
    }
    std::weak_ptr<int> alive = alive_;
    PostToUiThread([this, alive] {
        if (alive.lock()) DeliverPending();
    });
}

bool CDeviceHook::OnBackendKey(int linuxCode, bool down) {
    Pending p;
    bool swallow = false;
    {
        std::lock_guard lock(mutex_);
        if (!installed_ || !keyboard_) return false;
        const bool known = linuxCode > 0 && linuxCode < static_cast<int>(downSinceInstall_.size());
        if (known && !down && !downSinceInstall_.test(linuxCode)) {
            // Held down before the install: its release belongs to whoever saw the press.
            return false;
        }
        if (known) downSinceInstall_.set(linuxCode, down);
        const bool alt = linuxCode == kLinuxLeftAlt || linuxCode == kLinuxRightAlt;
        if (alt) altDown_ = down;
        swallow = !PassesThrough(linuxCode);

        p.generation = generation_;
        p.queuedAt = Now();
        const int row = ScanRowOfLinuxKey(linuxCode);
        if (row >= 0) {
            const ScanCodeRow& s = ScanCodeTable()[row];
            p.key.vkCode = s.virtualKey;
            p.key.scanCode = s.scanCode;
            p.key.flags = s.extended ? kFlagExtended : 0;
        } else {
            p.key.vkCode = 0x00FF;  // a key the tables do not have: receivers ignore it
        }
        if (!down) p.key.flags |= kFlagUp;
        if (altDown_ || alt) p.key.flags |= kFlagAltDown;
        p.key.time = static_cast<uint32_t>(p.queuedAt);
        const bool sys = altDown_ || alt;
        p.wParam = down ? (sys ? hook_msg::kSysKeyDown : hook_msg::kKeyDown) : (sys ? hook_msg::kSysKeyUp : hook_msg::kKeyUp);
    }
    Queue(p);
    return swallow;
}

void CDeviceHook::OnBackendButton(HookButton button, bool down, int x, int y) {
    OnBackendButtonInWindow(button, down, x, y, 0, 0, 0);
}

void CDeviceHook::OnBackendButtonInWindow(HookButton button, bool down, int x, int y, uintptr_t window, int windowX,
                                          int windowY) {
    Pending p;
    {
        std::lock_guard lock(mutex_);
        if (!installed_ || !mouse_) return;
        p.generation = generation_;
    }
    p.mouse = true;
    p.queuedAt = Now();
    p.button.x = x;
    p.button.y = y;
    p.button.time = static_cast<uint32_t>(p.queuedAt);
    p.button.windowId = window;
    p.button.windowX = windowX;
    p.button.windowY = windowY;
    switch (button) {
    case HookButton::Left: p.wParam = down ? hook_msg::kLeftDown : hook_msg::kLeftUp; break;
    case HookButton::Right: p.wParam = down ? hook_msg::kRightDown : hook_msg::kRightUp; break;
    case HookButton::Middle: p.wParam = down ? hook_msg::kMiddleDown : hook_msg::kMiddleUp; break;
    case HookButton::Back:
    case HookButton::Forward:
        p.wParam = down ? hook_msg::kExtraDown : hook_msg::kExtraUp;
        p.button.mouseData = (button == HookButton::Back ? 1u : 2u) << 16;
        break;
    }
    Queue(p);
}

void CDeviceHook::OnBackendIdle() {
    bool stalled = false;
    {
        std::lock_guard lock(mutex_);
        stalled = installed_ && !queue_.empty() && Now() - queue_.front().queuedAt >= kStallMs;
    }
    if (stalled && backend_ && backend_->HasGrab()) {
        backend_->ReleaseGrab();
        DebugOutput("输入钩子：界面未取走事件，键盘独占已释放");
    }
}

void CDeviceHook::DeliverPending() {
    std::vector<Pending> batch;
    uint64_t generation = 0;
    WindowHandle target = kNoWindow;
    int mode = 0;
    {
        std::lock_guard lock(mutex_);
        if (!installed_) {
            queue_.clear();
            return;
        }
        generation = generation_;
        target = target_;
        mode = mode_;
        for (const Pending& p : queue_)
            if (p.generation == generation) batch.push_back(p);
        queue_.clear();
    }
    for (Pending& p : batch) {
        {
            // An earlier delivery may have uninstalled or reinstalled the hook.
            std::lock_guard lock(mutex_);
            if (!installed_ || generation_ != generation) return;
        }
        const char* name = p.mouse ? MouseMessageName(mode) : KeyboardMessageName(mode);
        if (!name) continue;
        const unsigned msg = resolver_ ? resolver_(name) : 0;
        if (!msg) continue;
        const LParam record = p.mouse ? reinterpret_cast<LParam>(&p.button) : reinterpret_cast<LParam>(&p.key);
        if (delivery_) delivery_(target, msg, p.wParam, record);
        else SendMessage(target, msg, p.wParam, record);
    }
}

void CDeviceHook::OnApplicationActive(bool active) {
    if (active) return;
    if (backend_) backend_->ReleaseGrab();
    if (GetMode() == hook_mode::kSingleKey) Uninstall();
}

void CDeviceHook::Shutdown() {
    Uninstall();
    if (listening_) SetApplicationActiveListener({});
    listening_ = false;
    backend_.reset();
}

}  // namespace quorix
