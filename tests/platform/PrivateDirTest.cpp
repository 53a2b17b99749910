/*
 * Exercises the private-folder helpers on real folders made by TempFolder. EnsurePrivateDir
 * creates a folder with mode 0700, or tightens an existing one of ours to that mode, and refuses
 * links, plain files and folders owned by someone else. UserRuntimeDir and UserTempDir pick a
 * per-user folder from environment variables, which ScopedEnv sets for one scope and then puts
 * back. MakeFolders builds nested paths one level at a time.
 */
#include "platform/PrivateDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TempFolder.h"

using namespace quorix;
using quorix::testing::ScopedEnv;
using quorix::testing::TempFolder;

namespace {
// Uses lstat so a symlink reports its own mode, not its target's. st starts zeroed, and only the
// low nine permission bits are kept, so a directory with mode 040700 gives 0700.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 0777;
}
}  // namespace

TEST(PrivateDir, CreatesPrivateFolderAndTightensOurOwn) {
    TempFolder dir;
    const std::string made = dir.Path() + "new";
    EXPECT_TRUE(EnsurePrivateDir(made));
    EXPECT_EQ(ModeOf(made), 0700u);
    ::chmod(made.c_str(), 0755);
    EXPECT_TRUE(EnsurePrivateDir(made));
    EXPECT_EQ(ModeOf(made), 0700u);
}

TEST(PrivateDir, RefusesLinksFilesAndForeignFolders) {
    TempFolder dir;
    ::mkdir((dir.Path() + "target").c_str(), 0700);
    ASSERT_EQ(::symlink((dir.Path() + "target").c_str(), (dir.Path() + "link").c_str()), 0);
    EXPECT_FALSE(EnsurePrivateDir(dir.Path() + "link"));
    ::close(::creat((dir.Path() + "file").c_str(), 0600));
    EXPECT_FALSE(EnsurePrivateDir(dir.Path() + "file"));
    // Handing a folder to another uid needs root, so the foreign-owner case runs only when the
    // test runs as root.
    if (::getuid() == 0) {
        const std::string foreign = dir.Path() + "foreign";
        ::mkdir(foreign.c_str(), 0700);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_FALSE(EnsurePrivateDir(foreign));
    }
}

TEST(PrivateDir, RuntimeFolderUnderXdgRuntimeDirOrTmp) {
    TempFolder dir;
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().c_str());
        // With XDG_RUNTIME_DIR set, the folder is a fixed subfolder made with mode 0700. With the
        // variable unset, it falls back to a per-uid folder under /tmp. Both returned paths end in
        // a slash.
        EXPECT_EQ(UserRuntimeDir(), dir.Path() + "quorix-bus/");
        EXPECT_EQ(ModeOf(dir.Path() + "quorix-bus"), 0700u);
    }
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(UserRuntimeDir(), "/tmp/quorix-bus-" + std::to_string(::getuid()) + "/");
}

TEST(PrivateDir, TempFolderIsPerUser) {
    TempFolder dir;
    ScopedEnv tmp("TMPDIR", dir.Path().c_str());
    EXPECT_EQ(UserTempDir(), dir.Path() + "quorix-" + std::to_string(::getuid()) + "/");
}

TEST(PrivateDir, MakeFoldersBuildsEveryLevel) {
    TempFolder dir;
    // The path works with and without a trailing slash; the second call finds every level already
    // there. A regular file part-way along the path makes the call fail.
    EXPECT_TRUE(MakeFolders(dir.Path() + "a/b/c/"));
    EXPECT_TRUE(MakeFolders(dir.Path() + "a/b/c"));
    ::close(::creat((dir.Path() + "f").c_str(), 0600));
    EXPECT_FALSE(MakeFolders(dir.Path() + "f/g"));
}
