#pragma once
// Folders that only the current user may use: the message bus and lock directory, the
// private temporary folder. A folder is accepted only when it is a real directory (not a
// link) owned by us; group and other access is removed.

#include <string>

namespace quorix {

// Creates `path` (one level) with mode 0700 when missing, then checks it. True when the
// folder is ours and private.
bool EnsurePrivateDir(const std::string& path);

// The per-user folder for sockets and lock files, with a trailing '/':
// $XDG_RUNTIME_DIR/quorix-bus/ when that works, else /tmp/quorix-bus-<uid>/.
// Empty when neither can be made private.
std::string UserRuntimeDir();

// The user's temporary folder with a trailing '/': <$TMPDIR or /tmp>/quorix-<uid>/,
// private to the user like a per-user temporary folder. Empty when it cannot be made so.
std::string UserTempDir();

// Makes every missing folder of `path` (mode 0700 for new ones). True when it exists as a
// directory afterwards.
bool MakeFolders(const std::string& path);

}  // namespace quorix
