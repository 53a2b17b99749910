#pragma once
// The input hook: while installed, every key (and, when asked, every mouse button) that the
// backend sees is reported to a target window as the registered message of the hook mode.
// Keys are swallowed where the backend can hold them back, except Caps Lock, Num Lock and
// Scroll Lock, which pass on.
//
// Threads: backends report on their reader thread (or the UI thread). Events are queued by
// value, tagged with the install they belong to, and delivered on the UI thread by
// DeliverPending; a record's address is valid during its delivery call only. Uninstall stops
// the backend (cancel and join) before it returns, and events of an earlier install are
// dropped, never delivered.
//
// A backend's grab is released when the program stops being the active application
// (hidden, minimised, another window active), on Uninstall and at exit, and when the UI has
// left an event undelivered for kStallMs (a frozen UI must not leave the keyboard dead).
// Key capture (single-key mode) is uninstalled outright when the program stops being the
// active application: a key typed into another program is never captured. Recording keeps
// its hook (without the grab).
//
// Nothing here ever writes a key to the debug output.

#include "editors/hook/HookBackend.h"
#include "ui/UiTypes.h"

#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace quorix {

// Private window message: wParam 1 starts key capture (install in mode 1), 0 stops it.
inline constexpr unsigned kMsgKeyCapture = 0x041E;

namespace hook_mode {
constexpr int kSingleKey = 1, kHitKey = 2, kMacro = 4, kMacroPrevious = 8, kMacroLater = 16, kMacroSingle = 32;
constexpr int kMouseSingleKey = 256, kMouseHitKey = 512, kMouseMacro = 1024;
}  // namespace hook_mode

class CDeviceHook : private HookBackendSink {
public:
    static constexpr int64_t kStallMs = 5000;

    // The process-wide hook.
    static CDeviceHook& Instance();

    CDeviceHook();
    ~CDeviceHook() override;
    CDeviceHook(const CDeviceHook&) = delete;
    CDeviceHook& operator=(const CDeviceHook&) = delete;

    // The registered message name a keyboard event is reported with in `mode`; null for
    // modes that send nothing.
    static const char* KeyboardMessageName(int mode);
    // The same for mouse button events (modes 4, 8, 16, 32); null otherwise.
    static const char* MouseMessageName(int mode);

    // ---- set-up (UI thread, while uninstalled) ----
    // Null: the session's default backend, made at the first install.
    void SetBackend(std::unique_ptr<HookBackend> backend);
    HookBackend* Backend() const { return backend_.get(); }
    // Message names to identifiers (the program's registered messages).
    void SetMessageResolver(std::function<unsigned(std::string_view)> resolver) { resolver_ = std::move(resolver); }
    // Delivery of one message; the default sends it to the window (SendMessage).
    using Delivery = std::function<void(WindowHandle, unsigned msg, WParam, LParam)>;
    void SetDelivery(Delivery delivery) { delivery_ = std::move(delivery); }
    // How the UI thread is woken to deliver; the default posts DeliverPending to it.
    void SetWakeup(std::function<void()> wakeup) { wakeup_ = std::move(wakeup); }
    // Milliseconds of a steady clock (tests step it).
    void SetClock(std::function<int64_t()> clock) { clock_ = std::move(clock); }

    // ---- operations (UI thread) ----
    // Removes an installed hook first. keyboardFlag: capture keys, result 0 (and nothing
    // installed) when the backend refuses; mouseFlag: also report mouse buttons, best effort.
    int Install(WindowHandle target, int mode, bool keyboardFlag, bool mouseFlag);
    void Uninstall();
    bool IsInstalled() const;
    // Tells one install from another (a reinstall gets a new number); 0 while uninstalled.
    // Lets a user of the hook remove only the install it made.
    uint64_t InstallId() const;
    int GetMode() const;
    WindowHandle GetTarget() const;

    // Delivers what the current install has queued.
    void DeliverPending();
    // The program stopped (false) or started (true) being the active application.
    void OnApplicationActive(bool active);
    // At exit: uninstalls and drops the backend.
    void Shutdown();

    size_t PendingCount() const;

private:
    struct Pending {
        uint64_t generation = 0;
        bool mouse = false;
        unsigned wParam = 0;
        KeyboardHookRecord key;
        MouseHookRecord button;
        int64_t queuedAt = 0;
    };

    bool OnBackendKey(int linuxCode, bool down) override;
    void OnBackendButton(HookButton button, bool down, int x, int y) override;
    void OnBackendButtonInWindow(HookButton button, bool down, int x, int y, uintptr_t window, int windowX,
                                 int windowY) override;
    void OnBackendIdle() override;
    void Queue(Pending p);
    int64_t Now() const;

    std::unique_ptr<HookBackend> backend_;
    std::function<unsigned(std::string_view)> resolver_;
    Delivery delivery_;
    std::function<void()> wakeup_;
    std::function<int64_t()> clock_;

    mutable std::mutex mutex_;  // everything below
    bool installed_ = false;
    bool keyboard_ = false;
    bool mouse_ = false;
    int mode_ = 0;
    WindowHandle target_ = kNoWindow;
    uint64_t generation_ = 0;
    std::deque<Pending> queue_;
    std::bitset<1024> downSinceInstall_;
    bool altDown_ = false;
    bool listening_ = false;  // UI thread only
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for posted wake-ups
};

}  // namespace quorix
