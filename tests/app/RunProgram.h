/*
 * Helpers for tests that start the project's own programs. BuiltProgram finds an executable next
 * to the test binary's build folder. ChildProcess spawns it with the parent's environment plus
 * overrides and its stdout in a pipe. Wait polls for the exit with a time limit, and Output reads
 * the pipe until end of file. RunProgram chains these in that order: wait first, then read the
 * output; the destructor kills and reaps any child that is still running.
 */
#pragma once
// Starting the built programs from a test: found relative to the test program
// (build/<dir>/tests/test_app → build/<dir>/<relative>).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

// The process environment, declared so the constructor can copy the parent's variables.
extern char** environ;

namespace quorix::testing {

// Path of a program in the same build tree; empty when it was not built.
inline std::string BuiltProgram(const std::string& relative) {
    // readlink does not add a terminating zero, so one byte is kept free and the string is cut to
    // the returned length.
    std::string exe(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
    if (n <= 0) return {};
    exe.resize(static_cast<size_t>(n));
    // Example: /b/rel/tests/test_app gives testsDir /b/rel/tests, and the path becomes /b/rel/
    // followed by the relative path.
    std::string testsDir = exe.substr(0, exe.rfind('/'));
    std::string path = testsDir.substr(0, testsDir.rfind('/') + 1) + relative;
    struct stat st {};
    // The path is returned only if it exists and has the owner-execute bit; otherwise an empty
    // string.
    return (::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR)) ? path : std::string();
}

// A child process with changed environment variables and its stdout in a pipe.
class ChildProcess {
public:
    ChildProcess(const std::string& path, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env) {
        // The environment is merged by key: first every parent entry, then the overrides replace
        // or add. The map also sorts the resulting entries.
        std::map<std::string, std::string> all;
        for (char** e = environ; *e; ++e) {
            std::string kv = *e;
            size_t eq = kv.find('=');
            // Entries without '=' are skipped.
            if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
        for (const auto& [k, v] : env) all[k] = v;
        std::vector<std::string> envText;
        for (const auto& [k, v] : all) envText.push_back(k + "=" + v);
        // These pointers point into envText and argText, which stay alive until posix_spawn has
        // returned.
        std::vector<char*> envp, argv;
        for (auto& s : envText) envp.push_back(s.data());
        envp.push_back(nullptr);
        // argv[0] is the program path itself.
        std::vector<std::string> argText{path};
        argText.insert(argText.end(), args.begin(), args.end());
        for (auto& s : argText) argv.push_back(s.data());
        argv.push_back(nullptr);

        int out[2];
        // Both ends are close-on-exec. The dup2 onto stdout gives the child a descriptor without
        // that flag, so the child keeps only its stdout. If the pipe fails, pid_ and stdout_ stay
        // -1: Started is false, Wait gives -1 and Output gives empty text.
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // When the spawn fails, pid_ is set to -1 so that nothing later waits for or kills a
        // child.
        if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        stdout_ = out[0];
    }
    // A child still running is killed and reaped, so no zombie is left behind.
    ~ChildProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait(std::chrono::seconds(10));
        }
        if (stdout_ >= 0) ::close(stdout_);
    }
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

    // Exit code, or -1 when it did not end in time (or was killed by a signal).
    int Wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        // Once the child is reaped pid_ is -1, so a second Wait returns -1 at once.
        while (pid_ > 0) {
            int status = 0;
            // WNOHANG makes this a poll; between polls the loop sleeps 10 ms until the deadline
            // passes.
            pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                // A child that ended by a signal, including the destructor's SIGKILL, reports -1,
                // the same value as a timeout.
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            ::usleep(10000);
        }
        return -1;
    }
    std::string Output() {
        std::string text;
        char buffer[256];
        ssize_t n;
        while ((n = ::read(stdout_, buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(n));
        return text;
    }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
};

// Runs a program to its end; {exit code, stdout}.
inline std::pair<int, std::string> RunProgram(const std::string& path, const std::vector<std::string>& args,
                                             const std::map<std::string, std::string>& env) {
    // The child gets 30 seconds; on a timeout the code is -1.
    ChildProcess child(path, args, env);
    int code = child.Wait(std::chrono::seconds(30));
    return {code, child.Output()};
}

}  // namespace quorix::testing
