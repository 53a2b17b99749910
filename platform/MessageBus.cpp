/*
 * Carries BusMessage frames between processes of the same user over Unix stream sockets, one per
 * escaped window title in a shared folder. MessageBus is the sending side: it connects to the
 * socket for a title, writes one frame and half-closes, and Send then waits for the reply within a
 * deadline. BusEndpoint is the receiving side. Open binds the socket and starts a thread whose
 * poll loop accepts peers, assembles each frame from its announced length, checks it against the
 * admit list, calls the handler and writes back the result when asked. Close wakes that thread
 * through an eventfd, joins it and removes the socket only if it is still the file it bound.
 */
#include "platform/MessageBus.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/DebugSink.h"
#include "platform/PrivateDir.h"

namespace quorix {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0, so a passed deadline makes poll return at once instead of waiting forever as a
// negative timeout would.
int MsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// True when ready; false on time-out or on a poll error other than an interrupt, which is retried
// with the time left.
bool WaitFd(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, MsLeft(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

// MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; a full buffer waits
// for POLLOUT until the deadline.
bool WriteAll(int fd, const uint8_t* p, size_t size, Clock::time_point deadline) {
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n > 0) {
            p += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFd(fd, POLLOUT, deadline)) return false;
        } else {
            return false;
        }
    }
    return true;
}

// Reads exactly `size` bytes; returns how many arrived before end of stream, error or time-out.
size_t ReadSome(int fd, uint8_t* p, size_t size, Clock::time_point deadline) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::recv(fd, p + got, size - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WaitFd(fd, POLLIN, deadline)) break;
        } else {
            // A return of 0 means the peer closed, and like an error it ends the loop with the
            // short count.
            break;
        }
    }
    return got;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
    addr = {};
    addr.sun_family = AF_UNIX;
    // A path that would not fit in sun_path with its terminating zero is refused, and so is an
    // empty one.
    if (path.empty() || path.size() >= sizeof(addr.sun_path)) return false;
    path.copy(addr.sun_path, path.size());
    return true;
}

// SO_PEERCRED gives the credentials of the process at the other end; only the uid decides, while
// pid and uid are passed out for logging.
bool PeerIsUs(int fd, pid_t* pid = nullptr, uid_t* uid = nullptr) {
    ucred cred{};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
    if (pid) *pid = cred.pid;
    if (uid) *uid = cred.uid;
    return cred.uid == ::getuid();
}

// A connected, non-blocking socket to `path` whose listener runs under our uid; -1 otherwise.
int ConnectTo(const std::string& path) {
    sockaddr_un addr;
    if (!FillAddress(path, addr)) return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // The uid check also holds on the sending side: a listener under another uid is never sent a
    // frame.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || !PeerIsUs(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The folder is joined to file names by plain concatenation, so it needs the trailing '/'.
std::string WithSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    return dir;
}

}  // namespace

// ---- MessageBus -------------------------------------------------------------------------

MessageBus::MessageBus(std::string directory) : directory_(WithSlash(std::move(directory))) {}

MessageBus MessageBus::ForUser() { return MessageBus(UserRuntimeDir()); }

// Empty when no folder is known, the title is empty or the escaped path is too long for a socket
// address; ConnectTo then refuses it.
std::string MessageBus::SocketPath(std::string_view title) const {
    if (directory_.empty() || title.empty()) return {};
    std::string path = directory_ + EscapeBusTitle(title);
    if (path.size() >= sizeof(sockaddr_un::sun_path)) return {};
    return path;
}

// True only when a listener under our uid accepts; a leftover socket file with no listener fails
// to connect.
bool MessageBus::FindWindow(std::string_view title) const {
    // A connection that closes without a byte is a probe; the receiver ignores it.
    int fd = ConnectTo(SocketPath(title));
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool MessageBus::Deliver(const std::string& path, const BusMessage& message, int timeoutMs,
                         int64_t* result) const {
    std::vector<uint8_t> frame = EncodeBusMessage(message);
    if (frame.empty()) return false;
    int fd = ConnectTo(path);
    if (fd < 0) return false;
    // One deadline covers the write and the reply: with timeoutMs 500 and a write taking 200 ms,
    // the reply gets the remaining 300 ms.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ok = WriteAll(fd, frame.data(), frame.size(), deadline);
    ::shutdown(fd, SHUT_WR);
    if (ok && message.wantsReply) {
        uint8_t reply[kBusReplySize];
        size_t got = ReadSome(fd, reply, sizeof(reply), deadline);
        int64_t value = 0;
        // A reply shorter than 12 bytes, as when the receiver dropped the message and closed,
        // makes the call fail.
        ok = got == sizeof(reply) && DecodeBusReply(reply, value);
        if (ok && result) *result = value;
    }
    ::close(fd);
    return ok;
}

// No reply is awaited, and connecting plus writing get a fixed one-second budget.
bool MessageBus::Post(std::string_view title, const BusMessage& message) const {
    BusMessage m = message;
    m.wantsReply = false;
    return Deliver(SocketPath(title), m, 1000, nullptr);
}

// nullopt covers every failure: no such window, a message the frame cannot carry, a refused
// message, or no reply in time.
std::optional<int64_t> MessageBus::Send(std::string_view title, BusMessage message, int timeoutMs) const {
    message.wantsReply = true;
    int64_t result = 0;
    if (!Deliver(SocketPath(title), message, timeoutMs, &result)) return std::nullopt;
    return result;
}

int MessageBus::Broadcast(const BusMessage& message) const {
    if (directory_.empty()) return 0;
    DIR* dir = ::opendir(directory_.c_str());
    if (!dir) return 0;
    std::vector<std::string> sockets;
    while (dirent* entry = ::readdir(dir)) {
        // Escaped titles never begin with '.', so skipping such names loses no window.
        if (entry->d_name[0] == '.') continue;  // lock files and the folder links
        std::string path = directory_ + entry->d_name;
        struct stat st {};
        // lstat, not stat, so a symbolic link in the folder is never followed to a socket
        // elsewhere.
        if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) sockets.push_back(path);
    }
    ::closedir(dir);
    BusMessage m = message;
    m.wantsReply = false;
    int reached = 0;
    // Sockets are served one after another, each with its own one-second budget.
    for (const std::string& path : sockets)
        if (Deliver(path, m, 1000, nullptr)) ++reached;
    // Counts sockets that took the whole frame, not receivers that admitted or handled it.
    return reached;
}

// ---- BusEndpoint ------------------------------------------------------------------------

BusEndpoint::BusEndpoint(std::string directory, std::string title, BusAdmitList admit, Handler handler)
    : directory_(WithSlash(std::move(directory))),
      title_(std::move(title)),
      admit_(std::move(admit)),
      handler_(std::move(handler)) {}

// The thread must be stopped before destruction because Run uses this object's fields.
BusEndpoint::~BusEndpoint() { Close(); }

bool BusEndpoint::Open() {
    if (IsOpen()) return true;
    path_ = MessageBus(directory_).SocketPath(title_);
    sockaddr_un addr;
    if (!FillAddress(path_, addr)) {
        DebugOutput("bus: no socket for window \"" + title_ + "\"");
        return false;
    }
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return false;  // never remove what is not a socket
        // A socket that still answers belongs to a live endpoint; one that refuses is stale and is
        // replaced.
        int live = ConnectTo(path_);
        if (live >= 0) {
            ::close(live);
            DebugOutput("bus: window \"" + title_ + "\" is already reachable");
            return false;
        }
        ::unlink(path_.c_str());  // left by a process that died
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);  // accepts never block
    if (fd < 0) return false;
    // The lstat after bind records the identity of the file just created, which Close compares
    // against.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        ::lstat(path_.c_str(), &st) != 0) {
        ::close(fd);
        return false;
    }
    // The eventfd is how Close wakes the poll in Run.
    int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0) {
        ::close(fd);
        ::unlink(path_.c_str());
        return false;
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    listenFd_ = fd;
    stopFd_ = stop;
    // Started last, once every field Run reads has been set.
    thread_ = std::thread([this] { Run(); });
    return true;
}

void BusEndpoint::Close() {
    if (!IsOpen()) return;
    uint64_t one = 1;
    // The write makes stopFd_ readable, which ends Run's loop; peers still pending are closed
    // there without delivery.
    [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof(one));
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
    ::close(stopFd_);
    listenFd_ = stopFd_ = -1;
    struct stat st {};
    // If another endpoint has since bound its own socket at this path, device and inode differ and
    // its file stays.
    if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(path_.c_str());
}

// One peer's connection while its frame arrives.
struct BusEndpoint::Peer {
    int fd = -1;
    pid_t pid = 0;
    Clock::time_point deadline;
    std::vector<uint8_t> frame;
    // After the header has been read, BusFrameSize's result replaces this with the whole frame's
    // size.
    size_t need = kBusHeaderSize;  // bytes the frame has so far announced
    // Set once the peer is finished, delivered or dropped; the loop then closes and removes it.
    bool done = false;
};

void BusEndpoint::Run() {
    NameThisThread("quorix-bus");
    // Every peer is served at once from one poll loop: a peer that is slow to write, or
    // writes nothing at all, never holds up another one.
    std::vector<std::unique_ptr<Peer>> peers;
    std::vector<pollfd> fds;
    for (;;) {
        // Slot 0 is the stop eventfd, slot 1 the listener, slot i + 2 peer i.
        fds.assign({{stopFd_, POLLIN, 0}, {listenFd_, POLLIN, 0}});
        int timeout = -1;
        for (const auto& peer : peers) {
            fds.push_back({peer->fd, POLLIN, 0});
            // Example: a peer with 250 ms left gives a 251 ms timeout; with no peers the wait has
            // no limit.
            const int left = MsLeft(peer->deadline) + 1;  // wake just after the deadline
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        int n = ::poll(fds.data(), fds.size(), timeout);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) break;
        // Existing peers are read before new ones are accepted, so each slot still matches its
        // peer's index.
        for (size_t i = 0; i < peers.size(); ++i)
            if (fds[i + 2].revents) ReadPeer(*peers[i]);
        if (fds[1].revents & POLLIN) AcceptPeers(peers);
        for (auto& peer : peers) {
            // A peer whose deadline has passed gets one last read and is then dropped with
            // whatever it sent.
            if (!peer->done && MsLeft(peer->deadline) == 0) {
                ReadPeer(*peer);  // what arrived while others were served still counts
                if (!peer->done) {
                    if (!peer->frame.empty())
                        DebugOutput("bus: dropped a truncated message from pid " + std::to_string(peer->pid));
                    peer->done = true;
                }
            }
        }
        std::erase_if(peers, [](const std::unique_ptr<Peer>& peer) {
            if (!peer->done) return false;
            ::close(peer->fd);
            return true;
        });
    }
    for (auto& peer : peers) ::close(peer->fd);
}

// Drains the whole backlog: the listener is non-blocking, so accept4 fails once no connection
// waits.
void BusEndpoint::AcceptPeers(std::vector<std::unique_ptr<Peer>>& peers) {
    for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;
        pid_t pid = 0;
        uid_t uid = 0;
        if (!PeerIsUs(fd, &pid, &uid)) {
            DebugOutput("bus: refused a peer of uid " + std::to_string(uid) + " (pid " + std::to_string(pid) + ")");
            ::close(fd);
            continue;
        }
        // kMaxPeers caps how many connections are read at once; any extra one is closed straight
        // away.
        if (peers.size() >= kMaxPeers) {
            DebugOutput("bus: too many connections; refused pid " + std::to_string(pid));
            ::close(fd);
            continue;
        }
        auto peer = std::make_unique<Peer>();
        peer->fd = fd;
        peer->pid = pid;
        // The deadline starts at accept, so a peer has readTimeoutMs_ in total to send its whole
        // frame.
        peer->deadline = Clock::now() + std::chrono::milliseconds(readTimeoutMs_);
        peers.push_back(std::move(peer));
    }
}

void BusEndpoint::ReadPeer(Peer& peer) {
    const std::string from = " from pid " + std::to_string(peer.pid);
    while (!peer.done) {
        const size_t have = peer.frame.size();
        // The buffer grows to the announced size for the recv and shrinks back to what actually
        // arrived.
        peer.frame.resize(peer.need);
        ssize_t n = ::recv(peer.fd, peer.frame.data() + have, peer.need - have, 0);
        if (n < 0 && errno == EINTR) {
            peer.frame.resize(have);
            continue;
        }
        if (n <= 0) {
            peer.frame.resize(have);
            if (n < 0 && errno == EAGAIN) return;  // more later
            // The peer closed: a connection without a byte is a probe (FindWindow).
            if (have > 0) DebugOutput("bus: dropped a truncated message" + from);
            peer.done = true;
            return;
        }
        peer.frame.resize(have + static_cast<size_t>(n));
        if (peer.frame.size() < peer.need) continue;
        // A complete header turns need into the frame size; a CopyData frame with no sender and no
        // data is exactly 32 bytes and is delivered at once.
        if (peer.need == kBusHeaderSize) {
            const size_t size = BusFrameSize(peer.frame);
            if (size == 0) {
                DebugOutput("bus: dropped a malformed message" + from);
                peer.done = true;
                return;
            }
            peer.need = size;
            if (size > kBusHeaderSize) continue;
        }
        peer.done = true;
        Deliver(peer, from);
    }
}

void BusEndpoint::Deliver(Peer& peer, const std::string& from) {
    // The frame must end here: a peer that keeps writing sent something we do not know.
    uint8_t extra;
    // MSG_DONTWAIT so the check never blocks: a half-closed sender reads as end of stream, and a
    // byte that has not yet arrived goes unseen.
    if (::recv(peer.fd, &extra, 1, MSG_DONTWAIT) > 0) {
        DebugOutput("bus: dropped an oversized message" + from);
        return;
    }
    BusMessage message;
    if (DecodeBusMessage(peer.frame, message) != BusDecode::Ok) {
        DebugOutput("bus: dropped a malformed message" + from);
        return;
    }
    const bool copy = message.kind == BusMessage::Kind::CopyData;
    // CopyData passes when all of it is admitted or its wParam is a listed id; a Message passes
    // only when its name is listed.
    const bool copyAdmitted = admit_.copyData || admit_.copyDataIds.count(message.wParam) != 0;
    if (copy ? !copyAdmitted : admit_.names.count(message.name) == 0) {
        DebugOutput("bus: dropped " + (copy ? std::string("copy data") : "\"" + message.name + "\"") + from +
                    ": not admitted by \"" + title_ + "\"");
        return;
    }
    // Without a handler every admitted message yields 0.
    int64_t result = handler_ ? handler_(message) : 0;
    if (message.wantsReply) {
        std::vector<uint8_t> reply = EncodeBusReply(result);
        // The reply gets its own deadline; a failed write goes unreported, and the sender simply
        // sees no reply.
        WriteAll(peer.fd, reply.data(), reply.size(), Clock::now() + std::chrono::milliseconds(readTimeoutMs_));
    }
}

}  // namespace quorix
