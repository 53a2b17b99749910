// evdev capture: reads the keyboards' (and mice's) event nodes directly, with an exclusive
// grab of the keyboards while keys are captured. Used only where this user can already
// read the nodes; the program never installs a rule that would open keyboards to every
// program of the user. A grabbed keyboard holds back every key, Caps Lock included.

#include "editors/hook/HookBackend.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace quorix {

namespace {

bool TestBit(const unsigned long* bits, int bit) {
    constexpr int kBits = sizeof(unsigned long) * 8;
    return (bits[bit / kBits] >> (bit % kBits)) & 1;
}

struct Node {
    int fd = -1;
    bool keyboard = false;
};

std::vector<Node> OpenNodes(bool keyboard, bool mouse) {
    std::vector<Node> nodes;
    for (int i = 0; i < 64; ++i) {
        const std::string path = "/dev/input/event" + std::to_string(i);
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        unsigned long keys[(KEY_MAX + 1) / (sizeof(unsigned long) * 8) + 1] = {};
        if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof(keys)), keys) < 0) {
            close(fd);
            continue;
        }
        const bool isKeyboard = TestBit(keys, KEY_A) && TestBit(keys, KEY_SPACE);
        const bool isMouse = TestBit(keys, BTN_LEFT);
        if ((keyboard && isKeyboard) || (mouse && isMouse)) nodes.push_back({fd, isKeyboard});
        else close(fd);
    }
    return nodes;
}

class EvdevHookBackend : public HookBackend {
public:
    ~EvdevHookBackend() override { Stop(); }
    std::string Name() const override { return "evdev"; }

    bool Start(HookBackendSink* sink, bool keyboard, bool mouse) override {
        Stop();
        if (!sink) return false;
        nodes_ = OpenNodes(keyboard, mouse);
        bool haveKeyboard = false;
        for (const Node& n : nodes_) haveKeyboard |= n.keyboard;
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if ((keyboard && !haveKeyboard) || nodes_.empty() || wake_ < 0) {
            CloseAll();
            return false;
        }
        if (keyboard)
            for (const Node& n : nodes_)
                if (n.keyboard && ioctl(n.fd, EVIOCGRAB, 1) == 0) grabbed_ = true;
        stop_ = false;
        releaseGrab_ = false;
        thread_ = std::thread([this, sink] { Run(sink); });
        return true;
    }

    void Stop() override {
        if (thread_.joinable()) {
            stop_ = true;
            Wake();
            thread_.join();
        }
        CloseAll();
    }

    void ReleaseGrab() override {
        releaseGrab_ = true;
        Wake();
    }

    bool HasGrab() const override { return grabbed_ && !releaseGrab_; }

private:
    void Wake() {
        if (wake_ >= 0) {
            uint64_t one = 1;
            [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof(one));
        }
    }

    void Ungrab() {
        for (const Node& n : nodes_)
            if (n.keyboard) ioctl(n.fd, EVIOCGRAB, 0);
        grabbed_ = false;
    }

    void CloseAll() {
        if (grabbed_) Ungrab();
        for (const Node& n : nodes_) close(n.fd);
        nodes_.clear();
        if (wake_ >= 0) close(wake_);
        wake_ = -1;
    }

    void Run(HookBackendSink* sink) {
        std::vector<pollfd> fds;
        for (const Node& n : nodes_) fds.push_back({n.fd, POLLIN, 0});
        fds.push_back({wake_, POLLIN, 0});
        while (!stop_) {
            if (releaseGrab_ && grabbed_) Ungrab();
            const int ready = poll(fds.data(), fds.size(), 500);
            if (ready == 0) {
                sink->OnBackendIdle();
                continue;
            }
            if (fds.back().revents & POLLIN) {
                uint64_t v = 0;
                [[maybe_unused]] ssize_t r = read(wake_, &v, sizeof(v));
            }
            for (size_t i = 0; i + 1 < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN)) continue;
                input_event ev{};
                while (read(fds[i].fd, &ev, sizeof(ev)) == sizeof(ev)) {
                    if (ev.type != EV_KEY) continue;
                    const bool down = ev.value != 0;  // 2: auto-repeat, a press again
                    if (ev.code < BTN_MISC) {
                        sink->OnBackendKey(ev.code, down);
                    } else if (ev.code >= BTN_LEFT && ev.code <= BTN_EXTRA) {
                        static constexpr HookButton kButtons[] = {HookButton::Left, HookButton::Right, HookButton::Middle,
                                                                  HookButton::Back, HookButton::Forward};
                        if (ev.value != 2) sink->OnBackendButton(kButtons[ev.code - BTN_LEFT], down, 0, 0);
                    }
                }
            }
        }
    }

    std::vector<Node> nodes_;
    std::thread thread_;
    int wake_ = -1;
    std::atomic<bool> stop_{false};
    std::atomic<bool> releaseGrab_{false};
    std::atomic<bool> grabbed_{false};
};

}  // namespace

std::unique_ptr<HookBackend> MakeEvdevHookBackend() {
    // Only where a keyboard node is already readable.
    std::vector<Node> probe = OpenNodes(true, false);
    const bool readable = !probe.empty();
    for (const Node& n : probe) close(n.fd);
    if (!readable) return nullptr;
    return std::make_unique<EvdevHookBackend>();
}

std::unique_ptr<HookBackend> MakeDefaultHookBackend() {
    const char* choice = std::getenv("QUORIX_INPUT_HOOK");
    const std::string want = choice ? choice : "";
    std::unique_ptr<HookBackend> backend;
    if (want == "x11") backend = MakeX11HookBackend();
    else if (want == "evdev") backend = MakeEvdevHookBackend();
    if (!backend) backend = MakeInWindowHookBackend();
    return backend;
}

}  // namespace quorix
