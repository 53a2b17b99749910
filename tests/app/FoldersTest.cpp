/*
 * Checks the folder lookups with XDG_DATA_HOME, HOME and TMPDIR pointed into a TempFolder through
 * ScopedEnv, so no real user folder is touched. The cases require every folder to end with '/',
 * the user data folder to be made again on each call, and the update folder to be a per-user
 * folder under TMPDIR. They also fix the order ResolveProgramFolder checks its candidates in.
 */
#include "app/Folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/platform/TempFolder.h"

using namespace quorix;
using quorix::testing::ScopedEnv;
using quorix::testing::TempFolder;

namespace {
// A value-initialised stat buffer; false when the path is missing or is not a directory.
bool IsDir(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
void MakeData(const std::string& folder) {
    // The folder may already exist (bin is made before MakeData(bin)), so an existing directory
    // also passes; the skin and DefaultData subfolders are what the program-folder cases below add
    // to a candidate.
    ASSERT_TRUE(::mkdir(folder.c_str(), 0755) == 0 || IsDir(folder));
    ::mkdir((folder + "skin").c_str(), 0755);
    ::mkdir((folder + "DefaultData").c_str(), 0755);
}
}  // namespace

TEST(Folders, EveryFolderEndsWithTheSeparator) {
    TempFolder dir;
    ScopedEnv data("XDG_DATA_HOME", dir.Path().c_str());
    ScopedEnv tmp("TMPDIR", dir.Path().c_str());
    for (const std::string& folder :
         {GetProgramFolder(), GetDefaultDataFolder(), GetUserDataFolder(), GetUpdateDataFolder()}) {
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.back(), '/') << folder;
    }
}

TEST(Folders, UserDataFolderIsCreatedOnEveryRequest) {
    TempFolder dir;
    ScopedEnv data("XDG_DATA_HOME", dir.Path().c_str());
    const std::string expected = dir.Path() + "Quorix Q100-RGB-PRO/";
    EXPECT_EQ(GetUserDataFolder(), expected);
    EXPECT_TRUE(IsDir(expected));
    ::rmdir(expected.c_str());
    EXPECT_EQ(GetUserDataFolder(), expected);
    EXPECT_TRUE(IsDir(expected));
}

TEST(Folders, UserDataFolderFallsBackToHome) {
    TempFolder dir;
    // A null value unsets XDG_DATA_HOME, so only HOME is left to build the path from.
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", dir.Path().c_str());
    EXPECT_EQ(GetUserDataFolder(), dir.Path() + ".local/share/Quorix Q100-RGB-PRO/");
    EXPECT_TRUE(IsDir(dir.Path() + ".local/share/Quorix Q100-RGB-PRO"));
}

TEST(Folders, UpdateFolderIsPrivateAndCreated) {
    TempFolder dir;
    ScopedEnv tmp("TMPDIR", dir.Path().c_str());
    // The user id in the folder name keeps each user's update folder apart.
    const std::string expected = dir.Path() + "quorix-" + std::to_string(::getuid()) + "/UpdateData/";
    EXPECT_EQ(GetUpdateDataFolder(), expected);
    EXPECT_TRUE(IsDir(expected));
}

TEST(Folders, ProgramFolderNextToTheProgramThenInstalledThenSource) {
    TempFolder dir;
    const std::string bin = dir.Path() + "bin/";
    const std::string share = dir.Path() + "share/";
    const std::string installed = share + "quorix/";
    const std::string source = dir.Path() + "src/";
    ::mkdir(bin.c_str(), 0755);
    ::mkdir(share.c_str(), 0755);
    // Only the source folder has data yet, so it is chosen; each later step adds data to a
    // candidate that must win over the ones before it: share/quorix beside bin, then bin itself.
    MakeData(source);
    EXPECT_EQ(ResolveProgramFolder(bin, source), source);
    MakeData(installed);
    EXPECT_EQ(ResolveProgramFolder(bin, source), installed);
    MakeData(bin);
    EXPECT_EQ(ResolveProgramFolder(bin, source), bin);
    // No candidate has data and the source is empty: the given folder comes back with the
    // separator added.
    EXPECT_EQ(ResolveProgramFolder(dir.Path() + "nothing", ""), dir.Path() + "nothing/");
}

TEST(Folders, DefaultDataFromTheBuildTreeIsTheSourceData) {
    EXPECT_EQ(GetDefaultDataFolder(), std::string(QUORIX_SOURCE_DIR) + "/DefaultData/");
}

TEST(Folders, UpdateFolderNeverUsesATemporaryFolderOfSomeoneElse) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to make a folder of another user";
    TempFolder dir;
    const std::string taken = dir.Path() + "quorix-" + std::to_string(::getuid());
    // The folder for this user's id is made and handed to another user (needs root), so the update
    // folder must fall back to UpdateData inside the user data folder.
    ASSERT_EQ(::mkdir(taken.c_str(), 0777), 0);
    ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
    ScopedEnv tmp("TMPDIR", dir.Path().c_str());
    ScopedEnv data("XDG_DATA_HOME", (dir.Path() + "data").c_str());
    EXPECT_EQ(GetUpdateDataFolder(), dir.Path() + "data/Quorix Q100-RGB-PRO/UpdateData/");
}
