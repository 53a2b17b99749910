// In-window capture: the keys and buttons that reach the program's own windows, taken
// before any control sees them. Needs no permission and works on every session; keys typed
// into other programs are not seen.

#include "editors/hook/HookBackend.h"
#include "ui/InputTap.h"

namespace quorix {

namespace {

class InWindowHookBackend : public HookBackend {
public:
    ~InWindowHookBackend() override { Stop(); }
    std::string Name() const override { return "window"; }

    bool Start(HookBackendSink* sink, bool keyboard, bool mouse) override {
        Stop();
        if (!sink) return false;
        if (keyboard)
            SetKeyTap([sink](const RawKeyEvent& e) { return sink->OnBackendKey(e.linuxCode, e.down); });
        if (mouse)
            SetButtonTap([sink](const RawButtonEvent& e) {
                sink->OnBackendButtonInWindow(static_cast<HookButton>(e.button), e.down, e.x, e.y, e.window, e.windowX,
                                              e.windowY);
            });
        started_ = true;
        return true;
    }

    void Stop() override {
        if (!started_) return;
        SetKeyTap({});
        SetButtonTap({});
        started_ = false;
    }

    void ReleaseGrab() override {}

private:
    bool started_ = false;
};

}  // namespace

std::unique_ptr<HookBackend> MakeInWindowHookBackend() { return std::make_unique<InWindowHookBackend>(); }

}  // namespace quorix
