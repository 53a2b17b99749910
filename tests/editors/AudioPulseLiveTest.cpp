// The libpulse capture against a real server: a private headless pulseaudio (its own runtime
// folder, two null sinks, no autospawn anywhere), ended by the test. A tone played into the
// default sink reaches the levels; a new default sink is followed within a second; with the
// server killed the capture says why, with it frozen stop still ends within its wait.
// Out of ThreadSanitizer: libpulse is not instrumented.

#include "devices/ZentraKeyboardDevice.h"
#include "editors/audio/AudioManager.h"
#include "sim/SimBackend.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The process environment, handed to posix_spawnp when Spawn gets no environment of its own, so
// pacat inherits PULSE_SERVER and the rest of the test's settings.
extern char** environ;

namespace quorix {
namespace {

using Clock = std::chrono::steady_clock;

// Uses the shell's `command -v`, so the result is true only when the shell exits 0 for the name. A
// missing tool makes the fixture skip rather than fail.
bool OnPath(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Checks the predicate before looking at the clock, so a condition that already holds returns true
// at once. It polls every 10 ms and returns false only once the deadline has passed with the
// predicate still false.
bool WaitFor(const std::function<bool()>& pred, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class PulseLive : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "libpulse is not instrumented for ThreadSanitizer";
#endif
        if (!OnPath("pulseaudio") || !OnPath("pactl") || !OnPath("pacat")) GTEST_SKIP() << "pulseaudio, pactl, pacat needed";
        // The socket sits inside the temporary folder, so every client in the test reaches only
        // the private server.
        socket_ = folder_.Path() + "native";
        ::mkdir((folder_.Path() + "run").c_str(), 0700);
        ::mkdir((folder_.Path() + "home").c_str(), 0700);
        // Saved so TearDown can put the caller's value back. An empty string stands for "was
        // unset".
        oldServer_ = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
        // Points libpulse clients in this process, including the capture backend, at the private
        // socket.
        setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
        StartServer();
        // The server is spawned without waiting for it, so `pactl info` is polled for up to 10 s
        // until the socket answers.
        ASSERT_TRUE(WaitFor([&] { return Pactl("info") == 0; }, 10000)) << "the private server did not come up";
        // Fixes sink "one" as the default, so the first test knows which monitor the capture
        // should start on.
        ASSERT_EQ(Pactl("set-default-sink one"), 0);
        WriteTone();
    }
    void TearDown() override {
        // The capture is stopped before the server goes. SIGCONT comes first because a SIGSTOPped
        // server leaves SIGTERM pending, and waitpid would then block for ever. server_ is -1
        // after a failed spawn or after the kill test reaped it.
        manager_.Stop();
        StopPlayer();
        if (server_ > 0) {
            ::kill(server_, SIGCONT);
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
        if (oldServer_.empty()) unsetenv("PULSE_SERVER");
        else setenv("PULSE_SERVER", oldServer_.c_str(), 1);
    }

    void StartServer() {
        // HOME, XDG_RUNTIME_DIR and PULSE_RUNTIME_PATH all point into the temporary folder, so the
        // server reads and writes nothing of the user's.
        const std::string home = "HOME=" + folder_.Path() + "home", run = "XDG_RUNTIME_DIR=" + folder_.Path() + "run",
                          pulseRun = "PULSE_RUNTIME_PATH=" + folder_.Path() + "run";
        // --daemonize=no keeps the server as this process's child, so the returned pid is the
        // server and waitpid works. An idle time of -1 keeps it running with no clients.
        // auth-anonymous lets the test's clients connect without a cookie.
        std::vector<std::string> args = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                                         "--log-target=stderr", "--log-level=0",
                                         "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
                                         "-L", "module-null-sink sink_name=one", "-L", "module-null-sink sink_name=two"};
        std::vector<std::string> env = {home, run, pulseRun, "PATH=/usr/bin:/bin"};
        // An empty input means stdin comes from /dev/null.
        server_ = Spawn(args, env, "");
    }
    // The argv and envp pointers borrow from the caller's strings, which must outlive the
    // posix_spawnp call. stdin comes from `input` or /dev/null and stderr goes to /dev/null. An
    // empty env inherits this process's environment. Returns -1 when the spawn fails.
    pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& input) {
        std::vector<char*> argv, envp;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.empty() ? environ : envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // Returns the raw std::system status, which is 0 only when pactl exits 0. All output is
    // discarded.
    int Pactl(const std::string& args) {
        return std::system(("pactl -s unix:" + socket_ + " " + args + " >/dev/null 2>&1").c_str());
    }
    // 1 kHz, 100 ms on and 100 ms off, 30 s, at half scale.
    void WriteTone() {
        tone_ = folder_.Path() + "tone.raw";
        std::ofstream out(tone_, std::ios::binary);
        // 48000 frames a second for 30 s makes 1,440,000 stereo frames.
        for (int n = 0; n < 48000 * 30; ++n) {
            // Blocks of 4800 samples last 100 ms at 48 kHz, and even blocks carry the tone. For
            // example, n = 5000 falls in block 1 and is silent.
            const bool on = (n / 4800) % 2 == 0;
            // An amplitude of 16000 is roughly half of the int16 range.
            const auto v = int16_t(on ? std::lround(16000 * std::sin(2 * std::numbers::pi * 1000.0 * n / 48000)) : 0);
            // Each sample is written twice, once for the left channel and once for the right, to
            // match --channels=2.
            out.write(reinterpret_cast<const char*>(&v), 2).write(reinterpret_cast<const char*>(&v), 2);
        }
    }
    void Play() {
        // Passing no environment lets pacat inherit PULSE_SERVER. Without --device it plays into
        // whichever sink is currently the default.
        player_ = Spawn({"pacat", "-s", "unix:" + socket_, "--playback", "--format=s16le", "--rate=48000", "--channels=2", tone_},
                        {}, "");
    }
    void StopPlayer() {
        if (player_ > 0) {
            ::kill(player_, SIGTERM);
            ::waitpid(player_, nullptr, 0);
            // Reset to -1 so the second call, from TearDown, does nothing.
            player_ = -1;
        }
    }
    // The source our stream records from, as the server lists it.
    std::string RecordedSource() {
        // First finds the index of the source the first listed source-output records from, and
        // only if the capture's stream name appears in the listing. It then maps that index to a
        // name through `list short sources`, whose tab-separated columns begin with index and
        // name: for example, "3\tone.monitor\t…" gives "one.monitor" for index 3. Returns "" when
        // either step finds nothing.
        const std::string file = folder_.Path() + "outputs.txt";
        std::system(("pactl -s unix:" + socket_ + " list source-outputs > " + file + " 2>/dev/null").c_str());
        std::ifstream in(file);
        std::string line, sourceIndex;
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t at = text.find("Source: ");
        if (at == std::string::npos || text.find("Music-rhythm lighting") == std::string::npos) return "";
        // Adding 8 skips the text "Source: ", and the substring ends at that line's newline.
        sourceIndex = text.substr(at + 8, text.find('\n', at) - at - 8);
        std::system(("pactl -s unix:" + socket_ + " list short sources > " + file + " 2>/dev/null").c_str());
        std::ifstream sources(file);
        // The index is matched together with its trailing tab, so index "1" never matches a line
        // starting "12".
        while (std::getline(sources, line))
            if (line.rfind(sourceIndex + "\t", 0) == 0) return line.substr(line.find('\t') + 1, line.find('\t', line.find('\t') + 1) - line.find('\t') - 1);
        return "";
    }

    testing::TempFolder folder_;
    std::string socket_, tone_, oldServer_;
    pid_t server_ = -1, player_ = -1;
    // The keyboard target runs on the simulated backend. The manager receives a factory for the
    // libpulse capture backend instead of a built backend.
    std::shared_ptr<SimBackend> sim_ = std::make_shared<SimBackend>();
    CZentraKeyboardDevice keyboard_{sim_};
    CAudioManager manager_{[] { return MakePulseCaptureBackend("quorix-test"); }};
};

TEST_F(PulseLive, AToneReachesTheLevelsAndTheCaptureFollowsTheDefaultOutput) {
    manager_.Targets().Publish({1, 0, &keyboard_, nullptr});
    manager_.SetEnabled(true);
    manager_.SetWanted(true);
    Play();
    // At least 3 deliveries to the keyboard show that levels from the tone keep arriving, rather
    // than a single stray update.
    ASSERT_TRUE(WaitFor([&] { return manager_.Targets().KeyboardDeliveries() >= 3; }, 10000));
    EXPECT_EQ(RecordedSource(), "one.monitor");
    ASSERT_EQ(Pactl("set-default-sink two"), 0);
    // The capture must move to the new default's monitor within one second. The failure message
    // shows what it records instead.
    EXPECT_TRUE(WaitFor([&] { return RecordedSource() == "two.monitor"; }, 1000)) << RecordedSource();
}

TEST_F(PulseLive, AKilledServerIsReportedAndAFrozenOneNeverHoldsTheStop) {
    manager_.SetEnabled(true);
    manager_.SetWanted(true);
    // A spectrum count above 0 shows the capture is really running before the server is frozen.
    ASSERT_TRUE(WaitFor([&] { return manager_.Spectra() > 0; }, 10000));
    // Frozen: the capture thread waits on nothing of the server's; stop ends within its wait.
    ::kill(server_, SIGSTOP);
    // Gives the capture thread 200 ms to meet the frozen server before the stop is timed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto before = Clock::now();
    manager_.SetWanted(false);
    // The stop may take its own wait, kCaptureStopWaitMs, plus 500 ms of slack.
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(kCaptureStopWaitMs + 500));
    ::kill(server_, SIGCONT);
    // Killed: no sound for 2 s, and the reason.
    manager_.SetWanted(true);
    ASSERT_TRUE(WaitFor([&] { return manager_.Spectra() > 0; }, 10000));
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
    // The pid has already been reaped, so TearDown must not signal it again.
    server_ = -1;
    std::string reason;
    EXPECT_TRUE(WaitFor([&] { return manager_.SoundMissing(Clock::now(), &reason); }, 10000));
    // Which reason appears depends on when the loss is noticed, so either text is accepted.
    EXPECT_TRUE(reason == "the sound server went away" || reason == "no sound server") << reason;
}

}  // namespace
}  // namespace quorix
