// What Backup and Put back show while they copy, that keys typed meanwhile are dropped before
// the window that ends the work, and what Put back says at its end.
#include <filesystem>
#include <string>
#include <vector>

#include "maintenance/backup.h"
#include "maintenance_fixture.h"
#include "platform/sound.h"
#include "screen/scripted_backend.h"

namespace talvex::maintenance {
namespace {

using testing::MaintenanceTest;

// A scripted console that keeps, in order, the line of every progress box shown without a key
// being awaited, "drop" for every drop of typed keys, and "key: TEXT" for each window that
// awaits a key while showing one of the texts a test asks about.
class RecordingBackend : public screen::ScriptedBackend {
 public:
  RecordingBackend(std::vector<screen::ScriptStep> steps, std::vector<std::string> watched)
      : ScriptedBackend(std::move(steps), options()), watched_(std::move(watched)) {}

  void present(const screen::Screen& screen, int col, int row, bool visible) override {
    ScriptedBackend::present(screen, col, row, visible);
    const std::string text = screen::screenText(screen);
    for (const char* marker : {" Copying ", " Putting back "}) {
      const std::size_t at = text.find(marker);
      if (at == std::string::npos) continue;
      events.push_back(text.substr(at, text.find("  ", at + 1) - at + 1));
    }
  }
  screen::Key readKey(const screen::Screen& screen, int col, int row) override {
    const std::string text = screen::screenText(screen);
    for (const std::string& w : watched_) {
      if (text.find(w) != std::string::npos) events.push_back("key: " + w);
    }
    return ScriptedBackend::readKey(screen, col, row);
  }
  void dropTypedKeys() override { events.push_back("drop"); }

  std::vector<std::string> events;

 private:
  static Options options() {
    Options o;
    o.whenKeysRunOut = WhenKeysRunOut::kThrow;
    return o;
  }
  std::vector<std::string> watched_;
};

RecordingBackend& installRecording(const std::string& keys, std::vector<std::string> watched) {
  std::vector<screen::ScriptStep> steps;
  std::string error;
  EXPECT_TRUE(screen::parseKeyScript(keys, steps, error)) << error;
  auto backend = std::make_unique<RecordingBackend>(std::move(steps), std::move(watched));
  RecordingBackend& result = *backend;
  platform::setScriptedSound(true);
  screen::installConsole(std::make_unique<screen::Console>(std::move(backend)));
  return result;
}

// The events that are not the progress of one file's copy.
std::vector<std::string> withoutFileCopies(const std::vector<std::string>& events) {
  std::vector<std::string> out;
  for (const std::string& e : events) {
    if (e.find("%") == std::string::npos) out.push_back(e);
  }
  return out;
}

class BackupProgressTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    makeDataBase();
    makeTransactions(250, 50);  // 250 records, every 50th deleted: 245 live
    loadDataBase();
    insertFloppy();
  }
};

TEST_F(BackupProgressTest, BackupCountsTheRecordsReadOfAllAndDropsKeysBeforeItsLastMessage) {
  RecordingBackend& keys = installRecording("<Enter><Enter>", {kBackupCompleteMessage});
  backup();
  // 250 records: every hundredth part (2 records) is shown, from 0 of 250 to 250 of 250.
  std::vector<std::string> expected;
  for (int done = 0; done <= 250; done += 2) {
    expected.push_back(" Copying transactions: " + std::to_string(done) + " of 250 ");
  }
  expected.push_back("drop");
  expected.push_back(std::string("key: ") + kBackupCompleteMessage);
  EXPECT_EQ(withoutFileCopies(keys.events), expected);
  // DREC.FIL copied back with its share done, ending at 100%, before the tables.
  std::vector<std::string> drec;
  for (const std::string& e : keys.events) {
    if (e.find(" Copying DREC.FIL: ") == 0) drec.push_back(e);
  }
  ASSERT_GE(drec.size(), 2u);
  EXPECT_EQ(drec.front(), " Copying DREC.FIL: 0% ");
  EXPECT_EQ(drec.back(), " Copying DREC.FIL: 100% ");
  EXPECT_EQ(keys.keysLeft(), 0u);
}

TEST_F(BackupProgressTest, TheCleanUpInPlaceOnDriveBCountsTooAndDropsKeysAtItsEnd) {
  moveDataBaseToDriveB();
  RecordingBackend& keys = installRecording("<Enter>", {kDiskCopyMessage});
  backup();
  std::vector<std::string> expected = {std::string("key: ") + kDiskCopyMessage};
  for (int done = 0; done <= 250; done += 2) {
    expected.push_back(" Copying transactions: " + std::to_string(done) + " of 250 ");
  }
  expected.push_back("drop");
  EXPECT_EQ(withoutFileCopies(keys.events), expected);
  EXPECT_EQ(keys.events[keys.events.size() - 2], " Copying DREC.FIL: 100% ");
}

TEST_F(BackupProgressTest, PutBackShowsEachFileAndEndsSayingWhatCameBack) {
  screen::installScriptedConsole("<Enter><Enter>");
  backup();  // the floppy: the 245 live records and eight other files (no TPGROUP, AGROUP)
  const std::string done = " Put back complete: DREC.FIL with 245 records and 8 other files restored ";
  RecordingBackend& keys = installRecording("p<Enter><Enter>", {done});
  putBack();
  std::vector<std::string> lastLines;  // the last line shown for each file
  for (const std::string& e : keys.events) {
    if (e.find(" Putting back ") != 0) continue;
    const std::string name = e.substr(14, e.find(':') - 14);
    if (!lastLines.empty() && lastLines.back().find(name + ":") == 14) lastLines.back() = e;
    else lastLines.push_back(e);
  }
  const std::vector<std::string> expected = {
      " Putting back TTYPE.TXT: 100% ",  " Putting back TCSID.TXT: 100% ",
      " Putting back TVAT.TXT: 100% ",   " Putting back TACTYPE.TXT: 100% ",
      " Putting back TSTYPE.TXT: 100% ", " Putting back CONFILE.TXT: 100% ",
      " Putting back TRACK.FIL: 100% ",  " Putting back DREC.FIL: 100% ",
      " Putting back PACKADD.FIL: 100% "};
  EXPECT_EQ(lastLines, expected);
  ASSERT_GE(keys.events.size(), 2u);
  EXPECT_EQ(keys.events[keys.events.size() - 2], "drop");
  EXPECT_EQ(keys.events.back(), "key: " + done);
  EXPECT_EQ(keys.keysLeft(), 0u);
}

TEST(PutBackMessage, SaysWhatCameBack) {
  EXPECT_EQ(putBackDoneMessage(11, 1234, 'A'),
            " Put back complete: DREC.FIL with 1234 records and 10 other files restored ");
  EXPECT_EQ(putBackDoneMessage(3, -1, 'A'),
            " Put back complete: 3 files restored, the disk held no DREC.FIL ");
  EXPECT_EQ(putBackDoneMessage(0, -1, 'A'), " Nothing put back: the disk in drive A holds no backup ");
  EXPECT_EQ(putBackDoneMessage(2, 1, 'A'),
            " Put back complete: DREC.FIL with 1 record and 1 other file restored ");
  EXPECT_EQ(putBackDoneMessage(1, 0, 'A'), " Put back complete: DREC.FIL with 0 records restored ");
  EXPECT_EQ(putBackDoneMessage(1, -1, 'A'),
            " Put back complete: 1 file restored, the disk held no DREC.FIL ");
}

}  // namespace
}  // namespace talvex::maintenance
