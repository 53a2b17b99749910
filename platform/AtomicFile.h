#pragma once
// Whole-file reads and writes for every stored document.
//
// A write never leaves a half-written file behind: the bytes go to a new file in the same
// folder, are flushed to the disk, and the new file is renamed over the old one, after which
// the folder is flushed as well. When any step fails the old file is left as it was and the
// call reports false. A crash at any moment leaves either the old or the new content (plus,
// at worst, a stray "<name>.tmp.<pid>.<n>" file next to it, which the next successful write
// of the same file removes once that process is gone).

#include <cstddef>
#include <string>
#include <string_view>

namespace quorix {

// Largest file the readers take in (a bigger one reads as "too large").
inline constexpr std::size_t kMaxStoredFileBytes = std::size_t{128} << 20;

enum class FileReadStatus {
    Ok,          // bytes holds the whole file (possibly empty)
    Missing,     // no such file
    NotRegular,  // a folder, a device, a pipe: never opened for reading
    TooLarge,    // larger than the limit given
    Error,       // exists but could not be read (permissions, I/O error, short read)
};

// Reads a whole regular file. Only regular files are opened (a pipe or device at the path is
// never touched). `bytes` is cleared on any status but Ok.
FileReadStatus ReadRegularFile(const std::string& path, std::string& bytes,
                               std::size_t maxBytes = kMaxStoredFileBytes);

// Replaces the file at `path` with `bytes` as described above. A symbolic link at `path` is
// followed, so the link stays and its target gets the new content. An existing file keeps its
// permission bits; a new one gets 0666 less the umask. On failure `error` (when given)
// receives a short description.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// Copies a regular file's bytes unchanged to `to`, written as above. False when the source
// cannot be read (nothing is written then) or the write fails.
bool CopyFileAtomically(const std::string& from, const std::string& to, std::string* error = nullptr);

// The folder part of a path ("." when it has none); '/' is the only separator.
std::string ParentFolder(const std::string& path);

}  // namespace quorix
