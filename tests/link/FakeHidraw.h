#pragma once
// A fake sysfs tree of hidraw nodes with socket pairs standing in for the device nodes.
// Shared by the link tests and benchmarks; no test framework here.

#include "link/hidraw/HidrawBackend.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quorix::linktest {

// A temporary sysfs tree shaped like the kernel's: class/hidraw/hidrawN/device links to the
// HID device folder (uevent, report_descriptor) under its USB interface (bInterfaceNumber).
// The nodes open as SOCK_SEQPACKET socket pairs: each Open gets a new pair, and the test
// plays the device on the other end. Adding or removing a node also creates or removes a
// file in the tree's own dev folder, the folder the backend watches for nodes that come and go.
// Writes reach the device end as the kernel's do: HoldWrites(true) makes them wait, as a USB
// transfer that hangs, until HoldWrites(false).
class FakeHidraw {
public:
    FakeHidraw() {
        char pattern[] = "/tmp/quorix-sysfs-XXXXXX";
        root_ = ::mkdtemp(pattern);
        std::filesystem::create_directories(root_ + "/class/hidraw");
        std::filesystem::create_directories(root_ + "/dev");
    }
    ~FakeHidraw() {
        {
            // A writer thread left in a held write must be out of it before we go.
            std::unique_lock lock(writeMutex_);
            hold_ = false;
            writeCv_.notify_all();
            writeCv_.wait(lock, [this] { return inWrite_ == 0; });
        }
        for (auto& [node, fds] : deviceEnds_)
            for (int fd : fds) ::close(fd);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    FakeHidraw(const FakeHidraw&) = delete;
    FakeHidraw& operator=(const FakeHidraw&) = delete;

    // interfaceNumber < 0: no USB interface parent (as a Bluetooth device).
    void AddNode(unsigned number, uint16_t vendor, uint16_t product, int interfaceNumber,
                 const std::vector<uint8_t>& descriptor, const std::string& name = "Test device") {
        char instance[32];
        std::snprintf(instance, sizeof instance, "0003:%04X:%04X.%04X", vendor, product, ++instances_);
        std::string usb = root_ + "/devices/pci0000:00/usb1/1-" + std::to_string(number);
        std::string parent = interfaceNumber >= 0 ? usb + "/1-" + std::to_string(number) + ":1." + std::to_string(interfaceNumber)
                                                  : root_ + "/devices/virtual/bt" + std::to_string(number);
        std::string device = parent + "/" + instance;
        std::filesystem::create_directories(device);
        if (interfaceNumber >= 0) {
            char text[16];
            std::snprintf(text, sizeof text, "%02x\n", interfaceNumber);
            Write(parent + "/bInterfaceNumber", text);
            Write(usb + "/bcdDevice", "0102\n");
        }
        char uevent[128];
        std::snprintf(uevent, sizeof uevent, "DRIVER=hid-generic\nHID_ID=0003:0000%04X:0000%04X\nHID_NAME=%s\n", vendor,
                      product, name.c_str());
        Write(device + "/uevent", uevent);
        Write(device + "/report_descriptor", std::string(descriptor.begin(), descriptor.end()));
        const std::string cls = root_ + "/class/hidraw/hidraw" + std::to_string(number);
        std::filesystem::remove_all(cls);
        std::filesystem::create_directories(cls);
        std::filesystem::create_directory_symlink(device, cls + "/device");
        const std::string node = root_ + "/dev/hidraw" + std::to_string(number);
        std::filesystem::remove(node);  // the kernel makes a new node for the new device
        Write(node, "");
    }
    void RemoveNode(unsigned number) {
        std::filesystem::remove_all(root_ + "/class/hidraw/hidraw" + std::to_string(number));
        std::filesystem::remove(root_ + "/dev/hidraw" + std::to_string(number));
    }

    std::shared_ptr<HidrawBackend> Backend() {
        HidrawConfig config;
        config.sysfsRoot = root_;
        config.devRoot = "/dev";
        config.nodeWatchDir = root_ + "/dev";
        config.openNode = [this](const std::string& node, int) {
            int fds[2];
            if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return -1;
            std::lock_guard lock(mutex_);
            deviceEnds_[node].push_back(fds[1]);
            ++opens_;
            return fds[0];
        };
        config.writeNode = [this](int fd, const uint8_t* report, size_t length) -> ssize_t {
            std::unique_lock lock(writeMutex_);
            ++inWrite_;
            writeCv_.notify_all();
            writeCv_.wait(lock, [this] { return !hold_; });
            lock.unlock();
            const ssize_t n = ::send(fd, report, length, MSG_NOSIGNAL);
            const int error = errno;
            lock.lock();
            --inWrite_;
            writeCv_.notify_all();
            errno = error;
            return n;
        };
        return std::make_shared<HidrawBackend>(config);
    }

    void HoldWrites(bool hold) {
        std::lock_guard lock(writeMutex_);
        hold_ = hold;
        writeCv_.notify_all();
    }
    // Writes inside the node now (held, or being sent).
    int WritesInside() {
        std::lock_guard lock(writeMutex_);
        return inWrite_;
    }

    // The device end of the latest Open of a node; -1 when it was never opened.
    int DeviceEnd(const std::string& node) {
        std::lock_guard lock(mutex_);
        auto it = deviceEnds_.find(node);
        return it == deviceEnds_.end() || it->second.empty() ? -1 : it->second.back();
    }
    int Opens() {
        std::lock_guard lock(mutex_);
        return opens_;
    }
    const std::string& Root() const { return root_; }

private:
    static void Write(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }

    std::string root_;
    unsigned instances_ = 0;
    std::mutex mutex_;
    std::map<std::string, std::vector<int>> deviceEnds_;
    int opens_ = 0;
    std::mutex writeMutex_;
    std::condition_variable writeCv_;
    bool hold_ = false;
    int inWrite_ = 0;
};

}  // namespace quorix::linktest
