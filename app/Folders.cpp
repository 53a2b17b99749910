/*
 * Locates the program's folders: the data folder is found by probing for DefaultData and skin
 * subfolders, and the per-user folders come from environment variables and are created on each
 * call. Every returned path ends with '/'.
 */
#include "app/Folders.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/AppName.h"
#include "platform/PrivateDir.h"

namespace quorix {

namespace {

// Appends '/' only when missing, so "/usr/bin" and "/usr/bin/" both give "/usr/bin/".
std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path.push_back('/');
    return path;
}

// Both subfolders must exist as directories; a plain file with either name fails the check.
bool HasDataFolders(const std::string& folder) {
    struct stat st {};
    return ::stat((folder + "DefaultData").c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::stat((folder + "skin").c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExecutableFolder() {
    std::string buffer(4096, '\0');
    // readlink does not terminate the text, so the buffer is cut to the n bytes it returned; the
    // trailing slash is kept.
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    buffer.resize(static_cast<size_t>(n));
    size_t slash = buffer.rfind('/');
    return slash == std::string::npos ? std::string() : buffer.substr(0, slash + 1);
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

}  // namespace

std::string ResolveProgramFolder(const std::string& executableFolder, const std::string& sourceFolder) {
    const std::string exe = WithSlash(executableFolder);
    if (HasDataFolders(exe)) return exe;
    const std::string installed = exe + "../share/quorix/";
    if (HasDataFolders(installed)) {
        // realpath removes the "..", so "/usr/bin/" gives "/usr/share/quorix/"; if it fails, the
        // unresolved path is kept.
        char* real = ::realpath(installed.c_str(), nullptr);
        std::string resolved = real ? WithSlash(real) : installed;
        std::free(real);
        return resolved;
    }
    const std::string source = WithSlash(sourceFolder);
    // An empty source folder is skipped because WithSlash would turn it into "/".
    if (!sourceFolder.empty() && HasDataFolders(source)) return source;
    return exe;
}

std::string GetProgramFolder() {
#ifdef QUORIX_SOURCE_DIR
    const std::string source = QUORIX_SOURCE_DIR;
#else
    const std::string source;
#endif
    return ResolveProgramFolder(ExecutableFolder(), source);
}

std::string GetDefaultDataFolder() { return GetProgramFolder() + "DefaultData/"; }

std::string GetUserDataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // XDG_DATA_HOME is used only when absolute; with HOME=/home/u the result is
    // /home/u/.local/share/ plus the application name and '/'.
    std::string base = (data && data[0] == '/') ? std::string(data) : WithSlash(HomeFolder()) + ".local/share";
    std::string folder = WithSlash(base) + std::string(kApplicationName) + "/";
    MakeFolders(folder);
    return folder;
}

std::string GetUpdateDataFolder() {
    // A temporary folder that is not ours (or not private) is never used: downloads then go
    // under the per-user data folder instead.
    std::string temp = UserTempDir();
    if (temp.empty()) temp = GetUserDataFolder();
    std::string folder = temp + "UpdateData/";
    MakeFolders(folder);
    return folder;
}

}  // namespace quorix
