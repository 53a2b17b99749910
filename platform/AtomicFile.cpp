/*
 * Reads whole regular files under a size limit, and replaces files so that a reader sees either
 * the old bytes or the new ones. A write resolves a symbolic link to its target and creates an
 * exclusive temporary file beside it. It copies the old permission bits, writes and flushes the
 * bytes, renames the temporary over the target and then flushes the folder. Only after a
 * successful write does it sweep temporaries left by processes that are gone. A copy is a full
 * read into memory followed by such a write.
 */
#include "platform/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorix {

namespace {

void SetError(std::string* error, const std::string& what, int err) {
    if (error) {
        *error = what + ": " + std::strerror(err);
    }
}

// Loops because write may store fewer bytes than asked; an interrupted call is retried, and any
// other error returns false with errno still set for the caller.
bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Where the bytes really go: a symbolic link is followed so that the link itself survives.
std::string ResolveTarget(const std::string& path) {
    // Only a path that is itself a link is resolved; realpath also resolves links in its folders,
    // and when realpath fails the path is used unchanged.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) != nullptr) {
            return resolved;
        }
    }
    return path;
}

// Opens a fresh temporary file beside `target`; its name goes to `tempPath`.
int CreateTempBeside(const std::string& target, std::string& tempPath) {
    // The counter is shared by every thread of the process, so two threads writing one file get
    // different names; the pid in a name such as "doc.json.tmp.4321.7" keeps processes apart.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".tmp.%ld.%u", static_cast<long>(::getpid()),
                      counter.fetch_add(1, std::memory_order_relaxed));
        tempPath = target + suffix;
        // O_EXCL makes the open fail rather than reuse an existing file; only EEXIST leads to
        // another name, and any other error is returned at once with errno set.
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    // After 100 taken names tempPath still holds the last name tried, which the caller puts in its
    // error text.
    errno = EEXIST;
    return -1;
}

// Removes "<target>.tmp.<pid>.<n>" files left by writers that died (their process is gone).
void RemoveStaleTemps(const std::string& target) {
    // readdir returns bare names, so the match is on the base name: "/d/doc.json" gives the prefix
    // "doc.json.tmp.".
    const std::string folder = ParentFolder(target);
    const std::size_t slash = target.find_last_of('/');
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".tmp.";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return;
    }
    const pid_t self = ::getpid();
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        char* end = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
        // The text after the prefix must be a positive pid followed by '.', as CreateTempBeside
        // writes it; the own pid is skipped because another thread of this process may be writing
        // that file now.
        if (pid <= 0 || end == nullptr || *end != '.' || pid == self) {
            continue;
        }
        // Signal 0 only probes: ESRCH means no such process, so the file goes; EPERM means the
        // process exists under another user, so the file stays.
        if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            ::unlinkat(::dirfd(dir), name.c_str(), 0);
        }
    }
    ::closedir(dir);
}

}  // namespace

// Example: "a/b.txt" gives "a", "/b.txt" gives "/", "b.txt" gives ".".
std::string ParentFolder(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

FileReadStatus ReadRegularFile(const std::string& path, std::string& bytes, std::size_t maxBytes) {
    bytes.clear();
    struct stat st {};
    // The stat comes first so a folder, pipe or device is reported without being opened; an empty
    // path reads as Missing whatever errno holds.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return (errno == ENOENT || errno == ENOTDIR || path.empty()) ? FileReadStatus::Missing
                                                                      : FileReadStatus::Error;
    }
    if (!S_ISREG(st.st_mode)) {
        return FileReadStatus::NotRegular;
    }
    // O_NONBLOCK: should the path have been swapped for a pipe since the stat, the open
    // still returns at once and the fstat below turns it away.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::Error;
    }
    FileReadStatus status = FileReadStatus::Ok;
    if (::fstat(fd, &st) != 0) {
        status = FileReadStatus::Error;
    } else if (!S_ISREG(st.st_mode)) {
        status = FileReadStatus::NotRegular;
    } else if (static_cast<unsigned long long>(st.st_size) > maxBytes) {
        status = FileReadStatus::TooLarge;
    } else {
        std::size_t expected = static_cast<std::size_t>(st.st_size);
        bytes.resize(expected);
        std::size_t got = 0;
        // A read of 0 ends the loop early when the file shrank; bytes added after the fstat are
        // not read.
        while (got < expected) {
            ssize_t n = ::read(fd, bytes.data() + got, expected - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        if (got < expected) {
            // Fewer bytes than the file's length: the file shrank or the read failed.
            status = FileReadStatus::Error;
            bytes.clear();
        }
    }
    ::close(fd);
    return status;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    if (path.empty()) {
        if (error) {
            *error = "empty path";
        }
        return false;
    }
    const std::string target = ResolveTarget(path);
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        if (error) {
            *error = "not a regular file";
        }
        return false;
    }

    std::string tempPath;
    int fd = CreateTempBeside(target, tempPath);
    if (fd < 0) {
        SetError(error, "create " + tempPath, errno);
        return false;
    }
    // errno is saved first because close and unlink may overwrite it; the temporary is always
    // removed, so a failure leaves the target untouched.
    auto fail = [&](const std::string& what) {
        int err = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(tempPath.c_str());
        SetError(error, what, err);
        return false;
    };
    // Only the mode bits 07777 (permissions plus setuid, setgid and sticky) are carried over,
    // before any byte is written.
    if (existed && ::fchmod(fd, old.st_mode & 07777) != 0) {
        return fail("chmod");
    }
    if (!WriteAll(fd, bytes.data(), bytes.size())) {
        return fail("write");
    }
    // The bytes must reach the disk before the rename, or a crash after it could leave the name on
    // partial content.
    if (::fsync(fd) != 0) {
        return fail("fsync");
    }
    int closeResult = ::close(fd);
    // Cleared before the result is checked so fail does not close the descriptor a second time.
    fd = -1;
    if (closeResult != 0) {
        return fail("close");
    }
    // The temporary lies in the target's folder, so rename replaces the target in one step on one
    // file system.
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        return fail("rename");
    }
    // The new name must reach the disk too. Some file systems refuse fsync on a folder;
    // the content is in place by now, so that is not a failure of the write.
    int dirFd = ::open(ParentFolder(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        (void)::fsync(dirFd);
        ::close(dirFd);
    }
    RemoveStaleTemps(target);
    return true;
}

bool CopyFileAtomically(const std::string& from, const std::string& to, std::string* error) {
    std::string bytes;
    // The default limit kMaxStoredFileBytes applies, and whatever the read status, `error` only
    // names the source.
    FileReadStatus status = ReadRegularFile(from, bytes);
    if (status != FileReadStatus::Ok) {
        if (error) {
            *error = "cannot read " + from;
        }
        return false;
    }
    return WriteFileAtomically(to, bytes, error);
}

}  // namespace quorix
