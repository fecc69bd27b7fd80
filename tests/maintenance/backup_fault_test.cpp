// Backup under failing and interrupted file operations: whatever fails or wherever the process
// dies, the data base keeps one complete DREC.FIL that verifies and holds every live transaction.
//
// Each run is a child process (a failed copy ends the program with the run-time error report,
// as it should). Failures come from the platform's fault injector (every open, write, sync and
// rename of the file services in turn) and from a file-size limit, which fails (or, with its
// signal left at its default, kills the process at) the first write past a given size, including
// the record store's writes of the floppy copy.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>

#include "maintenance/backup.h"
#include "maintenance_fixture.h"
#include "platform/io_fault.h"

namespace talvex::maintenance {
namespace {

using testing::MaintenanceTest;
using testing::Records;

// The status of a child that finished the backup without meeting the planned fault.
constexpr int kNoFaultMet = 42;

class BackupFaultTest : public MaintenanceTest {
 protected:
  // A data base with `count` transactions, a first backup already on the floppy, then more
  // work (new and deleted records) that the backup under test must carry.
  void prepare(int count) {
    makeDataBase(count + 10);
    makeTransactions(count, 0);
    loadDataBase();
    insertFloppy();
    screen::installScriptedConsole("<Enter><Enter>", false);
    backup();
    firstBackup_ = readFile(floppyPath("DREC.FIL"));
    for (int n = 5; n <= count; n += 5) deleteRecordId(transactions::formatRecordId(n));
    addTransactions({tx("900001", transactions::kJanuaryFirst1980, 2, 3, 3.0, true)});
    expected_ = liveRecords("DREC");
    pristine_ = root() + "/pristine";
    std::filesystem::create_directories(pristine_);
    std::filesystem::copy(root() + "/C", pristine_ + "/C", std::filesystem::copy_options::recursive);
    std::filesystem::copy(floppyPath(), pristine_ + "/A", std::filesystem::copy_options::recursive);
  }

  // Puts the data base and the floppy back as prepare left them.
  void restore() {
    std::filesystem::current_path(root());
    std::filesystem::remove_all(root() + "/C");
    std::filesystem::remove_all(floppyPath());
    std::filesystem::copy(pristine_ + "/C", root() + "/C", std::filesystem::copy_options::recursive);
    std::filesystem::copy(pristine_ + "/A", floppyPath(), std::filesystem::copy_options::recursive);
    std::filesystem::current_path(dataPath());
  }

  // A backup in a child, `setup` run there first. The keys answer both messages. The child's
  // standard output (the failure line) goes to `output`; it would clutter the test log.
  int childBackup(const std::function<void()>& setup, const std::string& output = "/dev/null") {
    return runInChild([&] {
      std::freopen(output.c_str(), "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      screen::installScriptedConsole("<Enter><Enter><Enter>", false);
      setup();
      backup();
    });
  }

  // The data base after a run: DREC.FIL opens, verifies and holds every live transaction.
  void expectDataBaseWhole(const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(verifyResult("C:\\TALVEX\\DREC"), 0);
    EXPECT_TRUE(liveRecords("C:\\TALVEX\\DREC") == expected_);
    // The floppy's DREC.FIL, when there is one, is a whole backup: this one or the previous one.
    if (exists(floppyPath("DREC.FIL"))) {
      EXPECT_EQ(verifyResult("A:\\DREC"), 0);
      std::string floppy = readFile(floppyPath("DREC.FIL"));
      if (floppy != firstBackup_) {
        EXPECT_TRUE(liveRecords("A:\\DREC") == expected_);
      }
    }
  }

  std::string firstBackup_;
  std::string pristine_;
  Records expected_;
};

// Fails (or kills at) the k-th open, write, sync or rename of the file services in a child;
// k = 0 fails nothing and only counts them into `countFile`.
void planFault(long k, bool kill, const std::string& countFile = "") {
  auto counter = std::make_shared<long>(0);
  platform::setFaultInjector([=](platform::FaultPoint point, const std::string&) {
    if (point == platform::FaultPoint::kRead) return 0;
    ++*counter;
    if (k == 0) {
      std::ofstream(countFile, std::ios::trunc) << *counter;
      return 0;
    }
    if (*counter != k) return 0;
    if (kill) std::raise(SIGKILL);
    return ENOSPC;
  });
}

// Writes past `bytes` fail (EFBIG) or, with `kill`, end the process at once (SIGXFSZ).
void limitFileSize(rlim_t bytes, bool kill) {
  rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  std::signal(SIGXFSZ, kill ? SIG_DFL : SIG_IGN);
  rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

TEST_F(BackupFaultTest, EachFailingOrKilledOpenWriteSyncOrRenameLeavesTheDataBaseWhole) {
  prepare(40);
  restore();
  const std::string countFile = root() + "/operations";
  ASSERT_EQ(childBackup([&] { planFault(0, false, countFile); }), 0);
  const long operations = std::stol(readFile(countFile));
  ASSERT_GT(operations, 20);

  for (bool kill : {false, true}) {
    int failed = 0;
    for (long k = 1; k <= operations; ++k) {
      restore();
      int status = childBackup([&] { planFault(k, kill); });
      const std::string what = (kill ? "killed at operation " : "failed operation ") +
                               std::to_string(k);
      if (kill) {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what;
      } else {
        EXPECT_TRUE(WIFEXITED(status)) << what;
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0) ++failed;
      }
      expectDataBaseWhole(what);
      if (HasFailure()) return;
    }
    // The faults were felt: most of them end the backup.
    if (!kill) {
      EXPECT_GT(failed, operations / 2);
    }
  }

  // Past the last operation nothing fails: a complete backup.
  restore();
  EXPECT_EQ(childBackup([&] { planFault(operations + 1, false); }), 0);
  int deleted = -1;
  EXPECT_TRUE(liveRecords("DREC", &deleted) == expected_);
  EXPECT_EQ(deleted, 0);
  EXPECT_TRUE(readFile(dataPath("DREC.FIL")) == readFile(floppyPath("DREC.FIL")));
}

TEST_F(BackupFaultTest, AFailedWriteOfTheFloppyCopyLeavesTheFloppysBackupAsItWas) {
  prepare(300);
  // The size of the compacted copy, from a backup that nothing disturbs.
  restore();
  ASSERT_EQ(childBackup([] {}), 0);
  const std::uintmax_t compacted = std::filesystem::file_size(floppyPath("DREC.FIL"));
  int reported = 0;
  for (rlim_t limit = 1024; limit < compacted; limit += compacted / 12) {
    restore();
    const std::string output = root() + "/output";
    int status = childBackup([&] { limitFileSize(limit, false); }, output);
    const std::string what = "writes fail past " + std::to_string(limit) + " bytes";
    expectDataBaseWhole(what);
    // The copy never completed: the working file is the old one, the floppy keeps the first
    // backup, and the failure was reported.
    EXPECT_TRUE(WIFEXITED(status)) << what;
    EXPECT_TRUE(readFile(floppyPath("DREC.FIL")) == firstBackup_) << what;
    EXPECT_TRUE(readFile(dataPath("DREC.FIL")) == readFile(pristine_ + "/C/TALVEX/DREC.FIL"))
        << what;
    if (readFile(output) == std::string(kBackupFailedLine) + "\n") ++reported;
    if (HasFailure()) return;
  }
  EXPECT_GE(reported, 10);
}

// A copy several times the megabyte the copy holds in memory: a write that fails below the last
// megabyte of the copy fails while records are still being added (not at the final flush), and
// the backup ends as any failed copy does.
TEST_F(BackupFaultTest, AWriteFailingWhileTheCopyIsStillBeingAddedToIsReportedTheSameWay) {
  prepare(30000);
  restore();
  ASSERT_EQ(childBackup([] {}), 0);
  const std::uintmax_t compacted = std::filesystem::file_size(floppyPath("DREC.FIL"));
  constexpr rlim_t kHeldByTheCopy = (1 << 20) + 4096;
  ASSERT_GT(compacted, 2 * kHeldByTheCopy);
  for (rlim_t limit : {rlim_t{4096}, rlim_t{kHeldByTheCopy / 2}, rlim_t{compacted - kHeldByTheCopy - 1}}) {
    restore();
    const std::string output = root() + "/output";
    int status = childBackup([&] { limitFileSize(limit, false); }, output);
    const std::string what = "writes fail past " + std::to_string(limit) + " bytes";
    expectDataBaseWhole(what);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what;
    EXPECT_EQ(readFile(output), std::string(kBackupFailedLine) + "\n") << what;
    EXPECT_TRUE(readFile(floppyPath("DREC.FIL")) == firstBackup_) << what;
    EXPECT_TRUE(readFile(dataPath("DREC.FIL")) == readFile(pristine_ + "/C/TALVEX/DREC.FIL"))
        << what;
    EXPECT_FALSE(exists(floppyPath("TDREC.FIL"))) << what;
    if (HasFailure()) return;
  }
}

TEST_F(BackupFaultTest, KilledAnywhereWhileTheFloppyCopyGrowsTheDataBaseStaysWhole) {
  prepare(3000);
  const std::uintmax_t full = std::filesystem::file_size(dataPath("DREC.FIL"));
  int kills = 0;
  // The limit kills the process at its first write past it: in the floppy copy, or in the
  // temporary copy that replaces DREC.FIL.
  for (rlim_t limit = 4096; limit < full + 8192; limit += full / 9) {
    restore();
    int status = childBackup([&] { limitFileSize(limit, true); });
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) ++kills;
    expectDataBaseWhole("killed past " + std::to_string(limit) + " bytes");
    if (HasFailure()) return;
  }
  EXPECT_GE(kills, 8);
}

}  // namespace
}  // namespace talvex::maintenance
