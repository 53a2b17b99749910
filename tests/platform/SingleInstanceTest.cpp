/*
 * Tests SingleInstanceLock, which claims a lock for a name inside a given folder. A second claim
 * on the same name gets HeldElsewhere until the first lock is released, and different names do not
 * block each other. A lock left by a process that died without releasing it does not block a new
 * claim.
 */
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"

using namespace quorix;
using quorix::testing::TempFolder;
using Result = SingleInstanceLock::Result;

TEST(SingleInstance, SecondClaimFailsUntilTheFirstIsReleased) {
    TempFolder dir;
    SingleInstanceLock first, second;
    EXPECT_EQ(first.Acquire(dir.Path(), "Quorix Q100-RGB-PRO"), Result::Acquired);
    EXPECT_EQ(second.Acquire(dir.Path(), "Quorix Q100-RGB-PRO"), Result::HeldElsewhere);
    EXPECT_FALSE(second.Held());
    SingleInstanceLock other;
    EXPECT_EQ(other.Acquire(dir.Path(), "another name"), Result::Acquired);
    first.Release();
    EXPECT_EQ(second.Acquire(dir.Path(), "Quorix Q100-RGB-PRO"), Result::Acquired);
}

TEST(SingleInstance, LockOfADeadProcessDoesNotBlock) {
    TempFolder dir;
    // The child claims the lock and exits without releasing it. Its exit code reports whether the
    // claim worked, so the parent's check means something only when the child really held the
    // lock.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Take the lock and die without releasing it, as a crash would.
        SingleInstanceLock lock;
        ::_exit(lock.Acquire(dir.Path(), "app") == Result::Acquired ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    SingleInstanceLock lock;
    EXPECT_EQ(lock.Acquire(dir.Path(), "app"), Result::Acquired);
}

TEST(SingleInstance, UnusableFolderFails) {
    SingleInstanceLock lock;
    // An empty folder path, or one that does not exist, gives Failed rather than HeldElsewhere.
    EXPECT_EQ(lock.Acquire("", "app"), Result::Failed);
    EXPECT_EQ(lock.Acquire("/nonexistent-folder/", "app"), Result::Failed);
}
