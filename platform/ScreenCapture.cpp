/*
 * Samples the average colour of the centre square of the screen on a background thread.
 * SessionSampler picks the sample function: a failing one on Wayland or without X11, or one that
 * reads the root window through XGetImage. Start launches Run, which samples, publishes the packed
 * colour in an atomic and sleeps on a condition variable until the interval ends or Stop sets
 * stop_. A failed sample records the reason under the mutex, clears running_ and ends the thread.
 * Because unavailable_ then stays set, Start does not run again.
 */
#include "platform/ScreenCapture.h"

#include "platform/DebugSink.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#ifdef QUORIX_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace quorix {
namespace {

#ifdef QUORIX_HAVE_X11
// The lowest set bit of a channel mask and its width, to read a channel out of a pixel.
struct Channel {
    int shift = 0;
    unsigned long mask = 0;
};
// Counts the trailing zero bits of the mask: for 0xFF0000 the shift is 16; for 0xF800 it is 11.
Channel ChannelOf(unsigned long mask) {
    Channel c{0, mask};
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++c.shift;
    }
    return c;
}
// Scales the channel to 0..255 whatever its width: a 5-bit value of 16 out of 31 gives 16*255/31 =
// 131. A zero mask reads as 0.
uint8_t Read(unsigned long pixel, const Channel& c) {
    const unsigned long v = (pixel & c.mask) >> c.shift;
    const unsigned long max = c.mask >> c.shift;
    return max ? uint8_t(v * 255 / max) : 0;
}

class X11Sampler {
public:
    std::optional<ScreenColour> operator()(std::string* why) {
        // The display connection is opened on the first sample and kept for later ones; the
        // destructor closes it.
        if (!display_) {
            display_ = XOpenDisplay(nullptr);
            if (!display_) {
                *why = "no X display to capture the screen from";
                return std::nullopt;
            }
        }
        const int screen = DefaultScreen(display_);
        const int width = DisplayWidth(display_, screen), height = DisplayHeight(display_, screen);
        if (width < CScreenCapture::kSide || height < CScreenCapture::kSide) {
            *why = "the screen is smaller than the captured square";
            return std::nullopt;
        }
        // Centres the square: on a 1920-wide screen, left = 960 - 50 = 910.
        const int left = width / 2 - CScreenCapture::kSide / 2, top = height / 2 - CScreenCapture::kSide / 2;
        XImage* image = XGetImage(display_, RootWindow(display_, screen), left, top, CScreenCapture::kSide,
                                  CScreenCapture::kSide, AllPlanes, ZPixmap);
        if (!image) {
            *why = "the X server refused to give the screen's picture";
            return std::nullopt;
        }
        const Channel r = ChannelOf(image->red_mask), g = ChannelOf(image->green_mask), b = ChannelOf(image->blue_mask);
        unsigned long long sr = 0, sg = 0, sb = 0;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                sr += Read(p, r);
                sg += Read(p, g);
                sb += Read(p, b);
            }
        // std::max keeps the divisor at least 1 even if the image reports zero size.
        const unsigned long long n = std::max(1ull, (unsigned long long)image->width * (unsigned long long)image->height);
        XDestroyImage(image);  // the picture is released after each sample
        return ScreenColour{uint8_t(sr / n), uint8_t(sg / n), uint8_t(sb / n)};
    }
    ~X11Sampler() {
        if (display_) XCloseDisplay(display_);
    }
    X11Sampler() = default;
    // The move leaves the source without a display, so only one destructor calls XCloseDisplay.
    X11Sampler(X11Sampler&& o) noexcept : display_(std::exchange(o.display_, nullptr)) {}
    X11Sampler(const X11Sampler&) = delete;

private:
    Display* display_ = nullptr;
};
#endif

// Either sign is enough: XDG_SESSION_TYPE equal to "wayland", or a non-empty WAYLAND_DISPLAY.
bool IsWaylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    if (type && std::strcmp(type, "wayland") == 0) return true;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland;
}

// Packs as 0x00RRGGBB, the layout that Colour() unpacks.
uint32_t Pack(ScreenColour c) { return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue; }

}  // namespace

CScreenCapture::Sampler CScreenCapture::SessionSampler() {
    if (IsWaylandSession()) {
        return [](std::string* why) -> std::optional<ScreenColour> {
            *why = "a Wayland session does not let programs capture the screen";
            return std::nullopt;
        };
    }
#ifdef QUORIX_HAVE_X11
    // std::function needs a copyable callable and X11Sampler cannot be copied, so the lambda holds
    // a shared_ptr; copies of the Sampler then share one display connection.
    auto sampler = std::make_shared<X11Sampler>();
    return [sampler](std::string* why) { return (*sampler)(why); };
#else
    return [](std::string* why) -> std::optional<ScreenColour> {
        *why = "this build has no X11 screen capture";
        return std::nullopt;
    };
#endif
}

// Null pixels or a count of zero or less give black. The 64-bit sums cannot overflow for any int
// count of 8-bit channels.
ScreenColour CScreenCapture::Average(const uint32_t* pixels, int count) {
    if (!pixels || count <= 0) return {};
    unsigned long long r = 0, g = 0, b = 0;
    for (int i = 0; i < count; ++i) {
        r += (pixels[i] >> 16) & 0xFF;
        g += (pixels[i] >> 8) & 0xFF;
        b += pixels[i] & 0xFF;
    }
    return {uint8_t(r / unsigned(count)), uint8_t(g / unsigned(count)), uint8_t(b / unsigned(count))};
}

CScreenCapture::CScreenCapture(Sampler sampler, int intervalMs)
    : sampler_(std::move(sampler)), intervalMs_(std::max(intervalMs, kMinIntervalMs)) {}

CScreenCapture::~CScreenCapture() { Stop(); }

void CScreenCapture::Start() {
    std::lock_guard lock(mutex_);
    if (running_ || !unavailable_.empty()) return;
    // After Run gives up on its own, the thread object is still joinable; it must be joined before
    // a new std::thread is assigned, or the assignment would call std::terminate.
    if (thread_.joinable()) thread_.join();  // a thread that gave up on its own
    if (!sampler_) sampler_ = SessionSampler();
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

void CScreenCapture::Stop() {
    std::thread t;
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        t = std::move(thread_);
    }
    wake_.notify_all();
    if (t.joinable()) t.join();
    std::lock_guard lock(mutex_);
    // stop_ stays true until the next Start resets it.
    running_ = false;
}

bool CScreenCapture::IsRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

ScreenColour CScreenCapture::Colour() const {
    const uint32_t v = colour_.load(std::memory_order_relaxed);
    return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}

std::string CScreenCapture::Unavailable() const {
    std::lock_guard lock(mutex_);
    return unavailable_;
}

void CScreenCapture::Run() {
    // A local copy, so that Start assigning sampler_ on another thread does not race with the
    // call.
    const Sampler sample = sampler_;  // only this thread calls it
    for (;;) {
        std::string why;
        const std::optional<ScreenColour> colour = sample(&why);
        if (!colour) {
            // A failed sample resets the colour to black, as the header promises for an
            // uncapturable screen.
            colour_.store(0, std::memory_order_relaxed);
            DebugOutput("screen colour unavailable: " + why);
            std::lock_guard lock(mutex_);
            unavailable_ = why.empty() ? "the screen cannot be captured" : why;
            running_ = false;
            return;
        }
        colour_.store(Pack(*colour), std::memory_order_relaxed);
        samples_.fetch_add(1, std::memory_order_relaxed);
        std::unique_lock lock(mutex_);
        // The predicate checks stop_ under the lock, so a Stop that happens before the wait begins
        // is still seen. A timeout returns false and leads to the next sample.
        if (wake_.wait_for(lock, std::chrono::milliseconds(intervalMs_), [this] { return stop_; })) return;
    }
}

}  // namespace quorix
