#pragma once
// The program's folders. Every path ends with '/'; callers append a file name.

#include <string>

namespace quorix {

// The folder that holds "skin/", "Font/" and "DefaultData/": the executable's folder when
// the data sits next to it, the install prefix's share/quorix/ when installed, else the
// source tree (a program run from the build tree).
std::string GetProgramFolder();

// Program folder + "DefaultData/". Not created.
std::string GetDefaultDataFolder();

// $XDG_DATA_HOME (or ~/.local/share) + "/" + application name + "/", created on every call.
std::string GetUserDataFolder();

// The user's private temporary folder + "UpdateData/", created on every call. When that
// folder cannot be made private, the per-user data folder + "UpdateData/".
std::string GetUpdateDataFolder();

// Resolution rule of GetProgramFolder for a given executable folder (tests).
std::string ResolveProgramFolder(const std::string& executableFolder, const std::string& sourceFolder);

}  // namespace quorix
