// The data directory lock: held by one open at a time, given up on a switch, its holder named,
// and never blocking once its holder has let go.
#include "platform/data_base_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "test_home.h"

namespace talvex::platform {
namespace {

// True when another open of `host` can take the lock now (it is given back at once).
bool freeForOthers(const std::string& host) {
  int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_GE(fd, 0);
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

class DataBaseLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home.makeDir("C/ONE");
    home.makeDir("C/TWO");
  }
  void TearDown() override { releaseDataDirectory(); }
  testing::TempHome home;
};

TEST_F(DataBaseLockTest, HeldUntilASwitchOrRelease) {
  const std::string one = home.path("C/ONE"), two = home.path("C/TWO");
  ASSERT_EQ(lockDataDirectory("C:\\ONE").outcome, LockOutcome::kLocked);
  EXPECT_FALSE(freeForOthers(one));
  EXPECT_TRUE(std::filesystem::is_empty(one)) << "the lock puts no file into the data base";

  // The same directory again (any spelling) changes nothing.
  EXPECT_EQ(lockDataDirectory("c:\\one").outcome, LockOutcome::kLocked);
  EXPECT_FALSE(freeForOthers(one));

  // Another one takes the place of the first.
  ASSERT_EQ(lockDataDirectory("C:\\TWO").outcome, LockOutcome::kLocked);
  EXPECT_TRUE(freeForOthers(one));
  EXPECT_FALSE(freeForOthers(two));

  releaseDataDirectory();
  EXPECT_TRUE(freeForOthers(two));
}

TEST_F(DataBaseLockTest, AHeldDirectoryIsInUseAndTheOldLockIsKept) {
  const std::string two = home.path("C/TWO");
  ASSERT_EQ(lockDataDirectory("C:\\ONE").outcome, LockOutcome::kLocked);
  int other = ::open(two.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  LockResult result = lockDataDirectory("C:\\TWO");
  EXPECT_EQ(result.outcome, LockOutcome::kInUse);
  EXPECT_EQ(result.holder, static_cast<long>(::getpid()));
  EXPECT_EQ(lockHolderText(result), "process " + std::to_string(::getpid()));
  EXPECT_FALSE(freeForOthers(home.path("C/ONE")));

  ::close(other);  // the holder ends: nothing is left to block
  EXPECT_EQ(lockDataDirectory("C:\\TWO").outcome, LockOutcome::kLocked);
}

TEST_F(DataBaseLockTest, AMissingDirectoryTakesNoLock) {
  EXPECT_EQ(lockDataDirectory("C:\\NONE").outcome, LockOutcome::kNoLock);
}

}  // namespace
}  // namespace talvex::platform
