/*
 * A process-wide sink that appends each debug text as one line to a file or to stderr, and also
 * hands it to an optional test capture, all under one mutex. Each configuration call replaces the
 * previous output, and the sink closes a file only when it opened that file itself.
 */
#include "platform/DebugSink.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace quorix {

DebugSink& DebugSink::Instance() {
    static DebugSink sink;
    return sink;
}

DebugSink::~DebugSink() { CloseFileLocked(); }

void DebugSink::CloseFileLocked() {
    // stderr is never owned, so switching away from it never closes descriptor 2.
    if (ownsFd_ && fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ownsFd_ = false;
}

void DebugSink::ConfigureFromEnvironment() {
    const char* target = std::getenv("QUORIX_DEBUG_LOG");
    if (!target || !*target) return;
    if (std::string_view(target) == "stderr")
        UseStderr();
    else
        OpenFile(target);
}

bool DebugSink::OpenFile(const std::string& path) {
    // Opened before the lock so a slow open does not block writers; on failure the previous output
    // is still closed, leaving the sink silent.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    std::lock_guard lock(mutex_);
    CloseFileLocked();
    if (fd < 0) return false;
    fd_ = fd;
    ownsFd_ = true;
    return true;
}

void DebugSink::UseStderr() {
    std::lock_guard lock(mutex_);
    CloseFileLocked();
    fd_ = STDERR_FILENO;
}

void DebugSink::Silence() {
    std::lock_guard lock(mutex_);
    CloseFileLocked();
    capture_ = nullptr;
}

void DebugSink::SetCapture(Capture capture) {
    std::lock_guard lock(mutex_);
    capture_ = std::move(capture);
}

void DebugSink::Write(std::string_view text) {
    // Texts often carry their own trailing newline; a line holds exactly one text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    std::lock_guard lock(mutex_);
    // The capture receives the text even while no file or stderr is set.
    if (capture_) capture_(text);
    if (fd_ < 0) return;
    std::string line(text);
    line.push_back('\n');
    const char* p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n <= 0) break;  // a broken log must never stop the program
        // A short write continues where it stopped.
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void DebugOutput(std::string_view text) { DebugSink::Instance().Write(text); }

}  // namespace quorix
