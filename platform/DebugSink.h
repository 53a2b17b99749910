#pragma once
// The program's one debug output. Silent by default; QUORIX_DEBUG_LOG=<file> (or "stderr")
// sends every text there, one per line, flushed per line. Tests attach a capture instead.
// Never write a captured key or any other secret here.

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace quorix {

class DebugSink {
public:
    using Capture = std::function<void(std::string_view)>;

    static DebugSink& Instance();

    // Reads QUORIX_DEBUG_LOG. Unset or empty keeps the sink silent.
    void ConfigureFromEnvironment();
    bool OpenFile(const std::string& path);  // appends; false when it cannot be opened
    void UseStderr();
    void Silence();                          // back to the default: no output, no capture

    // Tests: every text also goes to the capture while one is set.
    void SetCapture(Capture capture);

    void Write(std::string_view text);

private:
    DebugSink() = default;
    ~DebugSink();
    void CloseFileLocked();

    std::mutex mutex_;
    int fd_ = -1;
    bool ownsFd_ = false;
    Capture capture_;
};

// Shorthand used everywhere: DebugOutput("命令").
void DebugOutput(std::string_view text);

}  // namespace quorix
