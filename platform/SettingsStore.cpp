/*
 * Keeps per-user settings in a map that is loaded from and saved to one text file of KEY=VALUE
 * lines. Load rebuilds the map from the file and skips any line it cannot use. Get and GetInt32
 * read the map, and Set changes only the map, so the changes reach the file only when Save is
 * called. Save writes the sorted map to a temporary file beside the target and renames it into
 * place.
 */
#include "platform/SettingsStore.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PrivateDir.h"

namespace quorix {

namespace {

// Keys are limited to ASCII letters, digits, '_', '.' and '-', so a saved key never contains '=',
// '#' or whitespace that Load would split or trim differently.
bool ValidKey(const std::string& key) {
    if (key.empty()) return false;
    for (unsigned char c : key) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

// An all-blank string gives empty; otherwise only leading and trailing spaces, tabs and CRs are
// removed, so CRLF files read like LF ones.
std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// HOME is used only when it is absolute; otherwise the passwd entry is used, and "/tmp" as a last
// resort.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    if (passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/tmp";
}

}  // namespace

std::string SettingsStore::DefaultPath(const std::string& appName) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME unset or relative, HOME=/home/u and appName "x", the result is
    // /home/u/.config/x/settings.conf.
    std::string base = (config && config[0] == '/') ? std::string(config) : HomeFolder();
    if (base.back() != '/') base.push_back('/');
    if (!(config && config[0] == '/')) base += ".config/";
    return base + appName + "/settings.conf";
}

bool SettingsStore::Exists() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool SettingsStore::Load() {
    // Cleared first, so a missing or unreadable file leaves no stale values.
    values_.clear();
    if (!Exists()) return false;
    std::ifstream in(path_, std::ios::binary);
    if (!in) return false;
    for (std::string line; std::getline(in, line);) {
        std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        // The split is at the first '=', so "a=b=c" gives key "a" and value "b=c". A later line
        // with the same key replaces the earlier one.
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(t.substr(0, eq));
        if (!ValidKey(key)) continue;
        values_[key] = Trim(t.substr(eq + 1));
    }
    return true;
}

std::optional<std::string> SettingsStore::Get(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::optional<int32_t> SettingsStore::GetInt32(const std::string& key) const {
    auto text = Get(key);
    if (!text || text->empty()) return std::nullopt;
    int32_t value = 0;
    const char* end = text->data() + text->size();
    // The whole text must parse: "12abc" and "+5" are rejected, and a value beyond int32 range
    // gives result_out_of_range and nothing.
    auto [p, ec] = std::from_chars(text->data(), end, value);
    if (ec != std::errc() || p != end) return std::nullopt;
    return value;
}

bool SettingsStore::Set(const std::string& key, const std::string& value) {
    if (!ValidKey(key) || value.find_first_of("\r\n") != std::string::npos) return false;
    // Stored trimmed, so a value read back after Save and Load matches what Get returns now.
    values_[key] = Trim(value);
    return true;
}

bool SettingsStore::Save() const {
    size_t slash = path_.rfind('/');
    // A path with no '/' or only a leading one, such as "/settings.conf", has no folder to create
    // and is refused.
    if (slash == std::string::npos || slash == 0) return false;
    if (!MakeFolders(path_.substr(0, slash))) return false;

    std::string text;
    // std::map iterates in key order, so the file is written sorted by key.
    for (const auto& [key, value] : values_) text += key + "=" + value + "\n";

    // The pid in the name keeps two processes saving at once from writing the same temporary file.
    // O_NOFOLLOW refuses to write through a link placed at that name.
    std::string tmp = path_ + ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const char* p = text.data();
    size_t left = text.size();
    bool ok = true;
    // Partial writes advance the pointer and loop, and EINTR retries. A zero-byte write counts as
    // failure so the loop cannot spin forever.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // fsync before rename, so the renamed file already holds its data on disk. A failed close also
    // fails the save.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), path_.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dirFd = ::open(path_.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace quorix
