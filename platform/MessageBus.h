#pragma once
// The per-user message bus: how windows of this program and outside programs (games,
// scripts, tools) reach each other. Every reachable top-level window binds one Unix socket,
// named by its escaped title, in the user's private runtime folder. A message travels by
// name, so processes never need to agree on numbers. Wire format: docs/message-bus.md.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

#include "platform/BusWire.h"

namespace quorix {

// The sending side. Cheap to copy; holds only the folder.
class MessageBus {
public:
    // `directory` is the bus folder (trailing '/' optional).
    explicit MessageBus(std::string directory);
    // The bus of the current user (UserRuntimeDir); unusable when that folder is not there.
    static MessageBus ForUser();

    bool Usable() const { return !directory_.empty(); }
    const std::string& Directory() const { return directory_; }

    // The socket path for a title; empty when the title is empty or the path too long.
    std::string SocketPath(std::string_view title) const;

    // True when a window with this title is listening.
    bool FindWindow(std::string_view title) const;

    // Delivers without waiting for the handler. False when the window is not reachable.
    bool Post(std::string_view title, const BusMessage& message) const;

    // Delivers and waits up to `timeoutMs` for the handler's result; nothing when the
    // window is not there, refused the message or did not answer in time.
    std::optional<int64_t> Send(std::string_view title, BusMessage message, int timeoutMs) const;

    // Posts to every window on the bus; returns how many took it.
    int Broadcast(const BusMessage& message) const;

private:
    bool Deliver(const std::string& path, const BusMessage& message, int timeoutMs,
                 int64_t* result) const;

    std::string directory_;
};

// What a receiving window accepts: message names (only registered names belong here) and
// whether it takes copy-data messages.
struct BusAdmitList {
    std::set<std::string> names;
    bool copyData = false;
    // Copy data with one of these dwData values, when copyData (all of it) is not set.
    std::set<uint64_t> copyDataIds{};
};

// The receiving side of one window. A thread serves every connection at once (one poll loop;
// an idle or slow peer never delays another) and calls the handler for every admitted
// message from a peer of our own uid; everything else is dropped with one debug line. The
// handler runs on that thread: post to the UI thread from it.
class BusEndpoint {
public:
    using Handler = std::function<int64_t(const BusMessage&)>;

    BusEndpoint(std::string directory, std::string title, BusAdmitList admit, Handler handler);
    ~BusEndpoint();
    BusEndpoint(const BusEndpoint&) = delete;
    BusEndpoint& operator=(const BusEndpoint&) = delete;

    // Binds the socket and starts the receiver. False when the folder is unusable, another
    // live window holds the title, or the socket cannot be made. A socket left by a dead
    // process is replaced.
    bool Open();
    // Stops the receiver and removes the socket (only if it is still ours). Safe to repeat.
    void Close();
    bool IsOpen() const { return listenFd_ >= 0; }

    // Receive time limit per connection (tests shorten it).
    void SetReadTimeout(int ms) { readTimeoutMs_ = ms; }

    // Connections served at the same time; more are refused until some end.
    static constexpr size_t kMaxPeers = 512;

private:
    struct Peer;
    void Run();
    void AcceptPeers(std::vector<std::unique_ptr<Peer>>& peers);
    void ReadPeer(Peer& peer);
    void Deliver(Peer& peer, const std::string& from);

    std::string directory_;
    std::string title_;
    std::string path_;
    BusAdmitList admit_;
    Handler handler_;
    int readTimeoutMs_ = 1000;
    int listenFd_ = -1;
    int stopFd_ = -1;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    std::thread thread_;
};

}  // namespace quorix
