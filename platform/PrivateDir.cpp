/*
 * Makes and checks folders that only the current user may use. EnsurePrivateDir is the gate:
 * UserRuntimeDir and UserTempDir build a candidate from an absolute environment variable (or /tmp)
 * plus the uid, pass it through EnsurePrivateDir and return it with a trailing '/', or empty.
 * MakeFolders creates a whole chain but skips the ownership and mode checks.
 */
#include "platform/PrivateDir.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace quorix {

namespace {

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path.push_back('/');
    return path;
}

// A relative or unset value is treated like a missing one, so the callers fall back to /tmp.
bool IsAbsoluteEnv(const char* value) { return value && value[0] == '/'; }

}  // namespace

bool EnsurePrivateDir(const std::string& path) {
    if (path.empty()) return false;
    // EEXIST is accepted so that an existing folder goes through the same checks as a newly made
    // one.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat rather than stat, so a symbolic link at the path is seen as a link and fails S_ISDIR
    // below.
    if (::lstat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    // chmod runs only when group or other bits are set: 0755 becomes 0700, while 0700 is left as
    // it is.
    if ((st.st_mode & 0077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
    return true;
}

std::string UserRuntimeDir() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (IsAbsoluteEnv(runtime)) {
        std::string dir = WithSlash(runtime) + "quorix-bus";
        if (EnsurePrivateDir(dir)) return dir + "/";
    }
    // Fallback when XDG_RUNTIME_DIR is unset, relative or unusable; for uid 1000 this yields
    // "/tmp/quorix-bus-1000/".
    std::string dir = "/tmp/quorix-bus-" + std::to_string(::getuid());
    if (EnsurePrivateDir(dir)) return dir + "/";
    return {};
}

std::string UserTempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = IsAbsoluteEnv(tmp) ? WithSlash(tmp) : std::string("/tmp/");
    std::string dir = base + "quorix-" + std::to_string(::getuid());
    if (EnsurePrivateDir(dir)) return dir + "/";
    return {};
}

bool MakeFolders(const std::string& path) {
    if (path.empty()) return false;
    // Each prefix that ends just before a '/' is made, and then the full path: "/a/b" makes "/a"
    // and then "/a/b". Starting at 1 skips the empty prefix of an absolute path.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace quorix
