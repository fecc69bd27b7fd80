// Backup and Put back on a small data base, with drive A as the floppy.
#include <filesystem>

#include "maintenance/backup.h"
#include "maintenance/confirm_proceed.h"
#include "maintenance_fixture.h"
#include "platform/dos_file.h"
#include "shell/messages.h"

namespace talvex::maintenance {
namespace {

using testing::MaintenanceTest;
using testing::Records;
using testing::snapshotsShowing;

// Drives backup(), putBack() and confirmProceed() through scripted keys and checks the files they
// leave in the host directories standing for drives A, B and C. The fixture tests start from 12
// transactions with 3 deleted, so compacting DREC.FIL changes its bytes. Put back tests that need
// a filled floppy get it by running backup() itself, and some then change the data base so that a
// restore can be told from doing nothing. Each script replaces the one before it, and a window
// that finds no key left throws KeysExhausted, so an empty script also proves that no window
// waited for an answer.
const std::string kBeep = "tone 800 150\ntone 600 100\n";
const char* const kControlFiles[] = {"TTYPE.TXT", "TCSID.TXT", "TVAT.TXT", "TACTYPE.TXT",
                                     "TSTYPE.TXT", "CONFILE.TXT"};

class BackupTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    makeDataBase();
    live_ = makeTransactions(12, 4);  // 9 live, 3 deleted
    loadDataBase();
  }
  Records live_;
};

TEST_F(BackupTest, BackupLeavesOnlyLiveTransactionsAndTheFloppyCopyEqualsTheDataBase) {
  insertFloppy();
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><Enter><Snap><Enter>");
  backup();
  EXPECT_EQ(keys.keysLeft(), 0u);
  EXPECT_EQ(snapshotsShowing(keys, kEnsureFloppyMessage), 1);
  EXPECT_EQ(snapshotsShowing(keys, kBackupCompleteMessage), 1);

  // liveRecords() sets this to 0 once the file is open and counts up from there, so starting at -1
  // keeps a file that does not open from passing as one without deleted records.
  int deleted = -1;
  EXPECT_EQ(liveRecords("DREC", &deleted), live_);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(shell::countAllTransactions(), 9);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole binary files, as
  // EXPECT_EQ would.
  EXPECT_TRUE(readFile(floppyPath("DREC.FIL")) == readFile(dataPath("DREC.FIL")));
  EXPECT_EQ(verifyResult("DREC"), 0);

  // With DREC.FIL these eight make up the whole copy; the put back message counts the same eight
  // as "other files".
  for (const char* name : {"TTYPE.TXT", "TCSID.TXT", "TVAT.TXT", "TACTYPE.TXT", "TSTYPE.TXT",
                           "CONFILE.TXT", "TRACK.FIL", "PACKADD.FIL"}) {
    EXPECT_TRUE(readFile(floppyPath(name)) == readFile(dataPath(name))) << name;
  }
  EXPECT_FALSE(exists(floppyPath("TPGROUP.TXT")));  // missing at the source: skipped
  EXPECT_FALSE(exists(floppyPath("TDREC.FIL")));
  for (const char* name : kControlFiles) {
    EXPECT_TRUE(platform::isHidden(std::string("A:\\") + name)) << name;
    EXPECT_TRUE(platform::isHidden(std::string("C:\\TALVEX\\") + name)) << name;
  }
  EXPECT_NE(soundLog().find("pause 2500\n"), std::string::npos);
  EXPECT_FALSE(shell::transactionsOpen());
}

TEST_F(BackupTest, TwoBackupsKeepThePreviousGenerationAsDrecbAndPackaddb) {
  insertFloppy();
  screen::installScriptedConsole("<Enter><Enter>");
  backup();
  // Both files are kept in memory because the second backup() writes new ones under the same names
  // on the floppy.
  const std::string firstDrec = readFile(floppyPath("DREC.FIL"));
  const std::string firstPackadd = readFile(floppyPath("PACKADD.FIL"));
  // Something changes between the two backups: one more record.
  addTransactions({tx("99", transactions::kJanuaryFirst1980, 2, 3, 5.0, true)});
  screen::installScriptedConsole("<Enter><Enter>");
  backup();
  EXPECT_TRUE(readFile(floppyPath("DRECB.FIL")) == firstDrec);
  EXPECT_TRUE(readFile(floppyPath("PACKADDB.FIL")) == firstPackadd);
  // The 9 live records of SetUp() and record 99 make 10 in the new copy, while DRECB.FIL still has
  // the 9.
  EXPECT_EQ(liveRecords("A:\\DREC").size(), live_.size() + 1);
  EXPECT_TRUE(readFile(floppyPath("DREC.FIL")) == readFile(dataPath("DREC.FIL")));
}

TEST_F(BackupTest, NothingStoredYetMeansNothingDoneAndNothingShown) {
  insertFloppy();
  // A counter of 1 ends backup() silently, unlike 0, which brings up the message that
  // CommandsRefuseWithoutCounters looks for.
  shell::idCounter = 1;
  const std::string before = readFile(dataPath("DREC.FIL"));
  screen::ScriptedBackend& keys = screen::installScriptedConsole("");
  backup();  // would throw KeysExhausted at the first window
  EXPECT_EQ(keys.snapshotCount(), 0);
  EXPECT_TRUE(readFile(dataPath("DREC.FIL")) == before);
  EXPECT_TRUE(std::filesystem::is_empty(floppyPath()));
}

TEST_F(BackupTest, WithoutAFloppyTheRequestComesBackAfterEveryKey) {
  const std::string before = readFile(dataPath("DREC.FIL"));
  // No test step makes the directory of drive A, so three keys, Esc among them, each lead back to
  // the request. The fourth request finds the script empty and throws, which adds the last
  // snapshot.
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><Enter><Snap><Enter><Snap><Esc>");
  EXPECT_THROW(backup(), screen::KeysExhausted);
  EXPECT_EQ(snapshotsShowing(keys, kEnsureFloppyMessage), 4);  // 3 + the final snapshot
  // The 3 deleted records are still in the file, so equal bytes show that the floppy is asked for
  // before DREC.FIL is compacted.
  EXPECT_TRUE(readFile(dataPath("DREC.FIL")) == before);
}

TEST_F(BackupTest, DataOnDriveBIsCompactedInPlaceWithoutTdrecLeftBehind) {
  moveDataBaseToDriveB();
  // Stops here if the move did not take effect, because the checks below would then say nothing
  // about a data base on drive B.
  ASSERT_EQ(shell::controlSettings.dataDrive, 'B');

  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><Enter>");
  backup();
  EXPECT_EQ(keys.keysLeft(), 0u);
  EXPECT_EQ(snapshotsShowing(keys, kDiskCopyMessage), 1);
  int deleted = -1;
  EXPECT_EQ(liveRecords("B:\\DREC", &deleted), live_);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(verifyResult("B:\\DREC"), 0);
  EXPECT_FALSE(exists(root() + "/B/TDREC.FIL"));
  EXPECT_FALSE(exists(floppyPath()));  // drive A was never touched
  EXPECT_EQ(shell::backupDrive, 'A');
}

TEST_F(BackupTest, ALeftoverTdrecDoesNotStopTheCleanUpInPlace) {
  std::filesystem::create_directories(root() + "/A");
  for (const auto& entry : std::filesystem::directory_iterator(dataPath())) {
    std::filesystem::copy(entry.path(), root() + "/A/" + entry.path().filename().string());
  }
  // Must come before the next steps: they use bare file names, and from the old directory they
  // would remove the TRACK.FIL of drive C and leave drive A with counters that name another
  // directory.
  std::filesystem::current_path(root() + "/A");
  std::filesystem::copy_file("DREC.FIL", "TDREC.FIL");  // as an interrupted clean-up left it
  std::filesystem::remove("TRACK.FIL");
  makeTrack(50, 1, "A. User", "A:\\");
  loadDataBase();
  screen::installScriptedConsole("<Enter>");
  backup();
  EXPECT_EQ(liveRecords("A:\\DREC"), live_);
  EXPECT_FALSE(exists(floppyPath("TDREC.FIL")));
}

// ---- Put back ----

class PutBackTest : public BackupTest {
 protected:
  // A backup floppy made from the data base as it is now.
  void makeBackupFloppy() {
    insertFloppy();
    // One Enter answers the request for the floppy, the other the completion message. The calling
    // test installs its own script afterwards.
    screen::installScriptedConsole("<Enter><Enter>");
    backup();
  }
};

TEST_F(PutBackTest, PutBackRestoresTheFloppyAndReloadsTheTables) {
  makeBackupFloppy();
  // Work after the backup: a new account and more transactions, all to be undone.
  writeLines("TACTYPE.TXT", {"", "Bank", "Cash", "Savings"});
  // Brings the fourth account into memory, so that the count of 3 after putBack() can only come
  // from the tables being read again.
  tables::loadDescriptionTables();
  ASSERT_EQ(tables::descriptionTables.accounts.count(), 4);
  addTransactions({tx("77", transactions::kJanuaryFirst1980, 2, 3, 1.0, true)});

  // The p accepts the warning, the first Enter confirms that the disk is in place and the last one
  // closes the completion message; a snapshot is taken ahead of each answer.
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap>p<Snap><Enter><Snap><Enter>");
  putBack();
  EXPECT_EQ(keys.keysLeft(), 0u);
  EXPECT_EQ(snapshotsShowing(keys, " If you want to continue use proceed "), 1);
  EXPECT_EQ(snapshotsShowing(keys, "Place your back-up disk in drive A"), 1);
  // 12 records, every 4th deleted: the backup holds 9; eight other files came back with it.
  EXPECT_EQ(snapshotsShowing(
                keys, " Put back complete: DREC.FIL with 9 records and 8 other files restored "),
            1);
  EXPECT_EQ(liveRecords("DREC"), live_);
  EXPECT_TRUE(readFile(dataPath("DREC.FIL")) == readFile(floppyPath("DREC.FIL")));
  EXPECT_EQ(tables::descriptionTables.accounts.count(), 3);
  for (const char* name : kControlFiles) {
    EXPECT_TRUE(platform::isHidden(std::string("C:\\TALVEX\\") + name)) << name;
    EXPECT_TRUE(platform::isHidden(std::string("A:\\") + name)) << name;
  }
  EXPECT_FALSE(exists(dataPath("DRECB.FIL")));  // generations are never copied back
}

TEST_F(PutBackTest, AbortOrEscAtTheWarningChangesNothing) {
  makeBackupFloppy();
  // Makes the data base differ from the floppy. Without this record a restore would put back the
  // same bytes and the comparison below could not notice it.
  addTransactions({tx("77", transactions::kJanuaryFirst1980, 2, 3, 1.0, true)});
  const std::string before = readFile(dataPath("DREC.FIL"));
  // Each answer is a single choice at the warning: the letter, Esc, Tab to the other button, and
  // the Alt key. No key is left for a further window, so going on to the disk request would throw.
  for (const char* answer : {"a", "<Esc>", "<Tab><Enter>", "<A-a>"}) {
    screen::ScriptedBackend& keys = screen::installScriptedConsole(answer);
    putBack();
    EXPECT_EQ(keys.keysLeft(), 0u) << answer;
    EXPECT_TRUE(readFile(dataPath("DREC.FIL")) == before) << answer;
  }
}

TEST_F(PutBackTest, OnADataBaseOnDriveAOrBPutBackOnlyBeeps) {
  makeBackupFloppy();
  for (char drive : {'A', 'B'}) {
    shell::controlSettings.dataDrive = drive;
    // The whole log is compared with one beep, so sounds from the backup and from the previous
    // drive have to go first.
    std::filesystem::remove(root() + "/sound.log");
    screen::ScriptedBackend& keys = screen::installScriptedConsole("");
    putBack();
    EXPECT_EQ(keys.snapshotCount(), 0) << drive;
    EXPECT_EQ(soundLog(), kBeep) << drive;
  }
}

TEST_F(PutBackTest, ADamagedBackupIsNotPutBack) {
  makeBackupFloppy();
  // A floppy copy cut short, as a backup interrupted by a power cut leaves it.
  std::string drec = readFile(floppyPath("DREC.FIL"));
  writeFile(floppyPath("DREC.FIL"), drec.substr(0, drec.size() / 2));
  // Shortens the account table on the floppy to one blank entry. If putBack() restored the tables
  // before it found the damage in DREC.FIL, the final count would be 1 instead of 3.
  writeLines(floppyPath("TACTYPE.TXT"), {""});
  const std::string before = readFile(dataPath("DREC.FIL"));
  screen::ScriptedBackend& keys = screen::installScriptedConsole("p<Enter><Snap><Enter>");
  putBack();
  EXPECT_EQ(snapshotsShowing(keys, kDamagedBackupMessage), 1);
  EXPECT_TRUE(readFile(dataPath("DREC.FIL")) == before);
  EXPECT_EQ(tables::descriptionTables.accounts.count(), 3);
}

TEST_F(PutBackTest, CommandsRefuseWithoutCounters) {
  insertFloppy();
  shell::idCounter = 0;
  const std::string before = readFile(dataPath("DREC.FIL"));
  // Put back also beeps, as it does for every refusal; Backup only says why.
  const struct {
    void (*command)();
    std::string sound;
  } cases[] = {{backup, ""}, {putBack, kBeep}};
  // Both commands run against the same untouched files, and the comparisons after the loop cover
  // the two together: DREC.FIL keeps its bytes and nothing reaches the floppy.
  for (const auto& c : cases) {
    std::filesystem::remove(root() + "/sound.log");
    screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><Enter>");
    c.command();
    EXPECT_EQ(snapshotsShowing(keys, shell::kNoCountersMessage), 1);
    EXPECT_EQ(soundLog(), c.sound);
  }
  EXPECT_TRUE(readFile(dataPath("DREC.FIL")) == before);
  EXPECT_TRUE(std::filesystem::is_empty(floppyPath()));
}

TEST(ConfirmProceed, ProceedIsTheOnlyYes) {
  struct Case {
    const char* keys;
    bool expected;
  };
  // Enter alone accepts because Proceed is the button chosen at the start; one Right moves to
  // Abort, and the same Enter then refuses.
  const Case cases[] = {{"p", true}, {"P", true}, {"<A-p>", true}, {"<Enter>", true},
                        {"a", false}, {"<Esc>", false}, {"<Right><Enter>", false}};
  for (const Case& c : cases) {
    screen::installScriptedConsole(c.keys);
    EXPECT_EQ(confirmProceed(), c.expected) << c.keys;
  }
}

TEST(ConfirmProceed, ShowsTheWarningWindow) {
  // The snapshot has to precede the a, which closes the window; its text stays readable through
  // the backend after confirmProceed() has returned.
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap>a");
  confirmProceed();
  const std::string& shown = keys.snapshotText();
  for (const char* text : {" WARNING ", " If you want to continue use proceed ",
                           "          else use abort ", " Proceed ", " Abort "}) {
    EXPECT_NE(shown.find(text), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace talvex::maintenance
