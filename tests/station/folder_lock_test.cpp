/*
 * Checks that a folder admits one station at a time and that a lock ends with its holder, whether
 * that is released normally or killed. Refusals are compared with the full message, which names
 * the holding process.
 */
#include "station/folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "common/test_files.h"

namespace dalmire {
namespace {

std::string Holder(pid_t pid, const std::filesystem::path& folder) {
  return "another station (process " + std::to_string(pid) + ") is running in " +
         folder.string() + "; one station per folder";
}

TEST(FolderLock, OneStationPerFolderAndTheNextOnceItEnds) {
  test_files::TempFolder folder;
  std::string error;
  {
    auto first = FolderLock::Take(folder.path(), &error);
    ASSERT_TRUE(first) << error;
    // The second attempt comes from the same process, so the lock has to exclude a second holder
    // there too, not only other processes.
    EXPECT_FALSE(FolderLock::Take(folder.path(), &error));
    EXPECT_EQ(error, Holder(getpid(), folder.path()));
  }
  // The lock file stays behind and holds nothing.
  EXPECT_TRUE(FolderLock::Take(folder.path(), &error)) << error;
}

// A station killed outright leaves its lock file; the next station starts all the same.
TEST(FolderLock, AKilledStationNeverBlocksTheNext) {
  test_files::TempFolder folder;
  // The child reports through this pipe after trying the lock, so the parent never tests the
  // folder too early.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto lock = FolderLock::Take(folder.path(), nullptr);
    const char byte = lock ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(1);
    // Holds the lock until the parent's SIGKILL, which gives the child no chance to clean up.
    pause();
    _exit(0);
  }
  // With the parent's write end closed, a child that dies early makes the read return 0 instead of
  // blocking.
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  ASSERT_EQ(byte, 'y');
  std::string error;
  EXPECT_FALSE(FolderLock::Take(folder.path(), &error));
  EXPECT_EQ(error, Holder(child, folder.path()));
  kill(child, SIGKILL);
  // Waits until the child is really gone; kill only sends the signal, and the lock could still be
  // held just after it.
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(FolderLock::Take(folder.path(), &error)) << error;
}

// Something else at the lock's name is refused at once, never waited on.
TEST(FolderLock, APipeOrALinkAtItsNameIsRefused) {
  test_files::TempFolder folder;
  const auto path = folder.path() / kFolderLockName;
  std::string error;
  // Opening a pipe can block until another process opens its other end, so a plain open could hang
  // here.
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  EXPECT_FALSE(FolderLock::Take(folder.path(), &error));
  EXPECT_EQ(error, path.string() + " is not a regular file; remove it to run a station here");
  std::filesystem::remove(path);
  std::filesystem::create_symlink(folder.path() / "elsewhere", path);
  EXPECT_FALSE(FolderLock::Take(folder.path(), &error));
  // The link's target doesn't exist, and taking the lock must not create it through the link.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "elsewhere"));
}

}  // namespace
}  // namespace dalmire
