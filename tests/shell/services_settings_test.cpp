// Control switches, the counters record of TRACK.FIL and the start-up read.
#include <filesystem>

#include "platform/dos_file.h"
#include "screen/scripted_backend.h"
#include "services_fixture.h"
#include "shell/control_settings.h"
#include "shell/messages.h"

namespace talvex::shell {
namespace {

using testing::ServicesTest;

// The flags stand in the order of their positions in the line, counted from 1: positions 1, 5, 10,
// 11 and 12. So "1000100001110000" sets all five, while "0000000001000000", with its single 1 at
// position 10, sets noVat alone.
struct SwitchCase {
  const char* line;
  bool ignoreDates, noCustomers, noVat, noEditCopies, noInvoicing;
};

TEST(ControlLine, OnlyTheCharacterOneSwitchesAPositionOn) {
  const SwitchCase cases[] = {
      {"0000000000010000", false, false, false, false, true},   // as the installer writes it
      {"0000000001000000", false, false, true, false, false},   // VAT off only
      {"1000100001110000", true, true, true, true, true},
      {"1111111111111111", true, true, true, true, true},
      {"0111011110001111", false, false, false, false, false},  // reserved positions only
      {"1", true, false, false, false, false},                  // short: the rest are off
      {"100010000", true, true, false, false, false},           // ends before position 10
      {"", false, false, false, false, false},
      {"2000200002220000", false, false, false, false, false},  // other digits
      {"Y   y    11l    ", false, false, true, true, false},      // letters and spaces
      {"00000000000000001111", false, false, false, false, false},  // past 16: ignored
  };
  for (const SwitchCase& c : cases) {
    ControlSettings s;
    // Every switch starts on, so an expected false passes only when applyControlLine really clears
    // it. Starting from off would hide a switch left untouched by a short or empty line.
    s.ignoreSelectionDates = s.noCustomers = s.noVat = s.noEditCopies = s.noInvoicing = true;
    applyControlLine(c.line, s);
    EXPECT_EQ(s.ignoreSelectionDates, c.ignoreDates) << c.line;
    EXPECT_EQ(s.noCustomers, c.noCustomers) << c.line;
    EXPECT_EQ(s.noVat, c.noVat) << c.line;
    EXPECT_EQ(s.noEditCopies, c.noEditCopies) << c.line;
    EXPECT_EQ(s.noInvoicing, c.noInvoicing) << c.line;
  }
}

// The record is 55 bytes: key at 0, name length at 7 with up to 25 characters after it, install
// date at 33, identifier counter at 37, directory length at 41 with up to 11 characters, and the
// standing order counter at 53.
TEST(CountersRecord, PacksToTheInstallerLayout) {
  CountersRecord r;
  r.userName = "Jo";
  // The bytes of each number differ, so a wrong byte order shows up: 0x01020304 must be stored low
  // byte first, as 04 03 02 01.
  r.installDate = 0x01020304;
  r.idCounter = 0x00030201;
  r.dataDirectory = "C:\\TV";
  r.standingOrderCounter = 0x0102;
  CountersBytes b = packCountersRecord(r);
  // The comparison covers the whole array, so the unused room behind both texts must be zero as
  // well.
  std::vector<std::uint8_t> expected(55, 0);
  // The first byte is the length of the key text, 6, and the text itself is right-justified: five
  // spaces, then the digit.
  const std::uint8_t key[] = {6, ' ', ' ', ' ', ' ', ' ', '1'};
  std::copy(std::begin(key), std::end(key), expected.begin());
  expected[7] = 2;
  expected[8] = 'J';
  expected[9] = 'o';
  expected[33] = 0x04, expected[34] = 0x03, expected[35] = 0x02, expected[36] = 0x01;
  expected[37] = 0x01, expected[38] = 0x02, expected[39] = 0x03, expected[40] = 0x00;
  const char dir[] = "C:\\TV";
  expected[41] = 5;
  // Only the five characters are copied; the terminating zero of the C string is not part of the
  // field, whose end is given by the length byte.
  std::copy(dir, dir + 5, expected.begin() + 42);
  expected[53] = 0x02, expected[54] = 0x01;
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin(), b.end()), expected);

  CountersRecord back = unpackCountersRecord(b);
  EXPECT_EQ(back.key, kCountersKey);
  EXPECT_EQ(back.userName, "Jo");
  EXPECT_EQ(back.installDate, 0x01020304);
  EXPECT_EQ(back.idCounter, 0x00030201);
  EXPECT_EQ(back.dataDirectory, "C:\\TV");
  EXPECT_EQ(back.standingOrderCounter, 0x0102);
}

TEST(CountersRecord, OverlongTextsAreCutAndDamagedLengthsStayInTheirField) {
  CountersRecord r;
  r.userName = std::string(40, 'u');
  // These 16 characters do not fit the 11 of the field, so packing keeps "C:\AVERYLON" and stores
  // the cut length, not the original one.
  r.dataDirectory = "C:\\AVERYLONGNAME";
  CountersBytes b = packCountersRecord(r);
  EXPECT_EQ(b[7], 25);
  EXPECT_EQ(b[41], 11);
  EXPECT_EQ(unpackCountersRecord(b).dataDirectory, "C:\\AVERYLON");
  // Taken as it stands, 200 would read from byte 8 far beyond the 55-byte record. Unpacking has to
  // limit it to the 25 characters of the field.
  b[7] = 200;  // a length byte past the field
  EXPECT_EQ(unpackCountersRecord(b).userName, std::string(25, 'u'));
}

TEST_F(ServicesTest, LoadReadsSwitchesAndCountersAndResetsTheCurrentTransaction) {
  writeFile(dataPath("CONFILE.TXT"), "1000100001100000\r\n1111111111111111\r\n");
  // The space inside the directory and the one at its end are both there to show that the load
  // removes more than padding.
  makeTrack(57, 4, "A. User", "C:\\TAL VEX ");
  // Neither value is a default. typeCode must come back as 0 while flags keeps 0x15, so the load
  // cannot simply replace the current transaction with an empty one.
  currentTransaction.flags = 0x15;
  currentTransaction.typeCode = 9;
  loadControlSettings();

  EXPECT_TRUE(controlSettings.ignoreSelectionDates);
  EXPECT_TRUE(controlSettings.noCustomers);
  EXPECT_TRUE(controlSettings.noVat);
  EXPECT_TRUE(controlSettings.noEditCopies);
  EXPECT_FALSE(controlSettings.noInvoicing);  // the second line is not read
  EXPECT_EQ(idCounter, 57);
  EXPECT_EQ(standingOrderCounter, 4);
  EXPECT_EQ(controlSettings.userName, "A. User");
  EXPECT_EQ(controlSettings.dataDirectory, "C:\\TALVEX");  // every space removed
  EXPECT_EQ(controlSettings.dataDrive, 'C');
  EXPECT_TRUE(controlSettings.helpDirectory.empty());  // the start-up sets it, not the load

  EXPECT_EQ(currentTransaction.recordId, "******");
  EXPECT_EQ(currentTransaction.reference, "******");
  EXPECT_EQ(currentTransaction.description, std::string(25, 'x'));
  EXPECT_EQ(currentTransaction.auditMark, " ");
  EXPECT_EQ(currentTransaction.typeCode, 0);
  EXPECT_EQ(currentTransaction.flags, 0x15);  // flags are not touched
}

TEST_F(ServicesTest, FilesWrittenInLowerCaseAreFound) {
  makeTrack(5);
  // This record carries the very identifier the counter names, which makes the load step from 5 to
  // 6.
  addRecords({"5     "});
  // The helpers create the files under upper-case names, so the renaming comes after they are
  // filled. The load and the count then have to find them whatever the case of their names.
  std::filesystem::rename("TRACK.FIL", "track.fil");
  std::filesystem::rename("DREC.FIL", "drec.fil");
  writeFile(dataPath("confile.txt"), "0000000001000000");  // no line end
  loadControlSettings();
  EXPECT_TRUE(controlSettings.noVat);
  EXPECT_EQ(idCounter, 6);  // record 5 exists in drec.fil: moved on once
  // "rec " and the identifier is the description addRecords gives, so the record met while
  // checking the counter is left in savedTransaction.
  EXPECT_EQ(savedTransaction.description, "rec 5     ");
  EXPECT_EQ(countAllTransactions(), 1);
}

// The load makes a single step and may leave the counter on a taken number. That is harmless for
// storing, because allocateRecordId steps on and looks up every candidate itself.
TEST_F(ServicesTest, ACounterNamingAStoredRecordMovesOnOnceOnly) {
  writeFile(dataPath("CONFILE.TXT"), "0000000000000000\r\n");
  makeTrack(1);
  addRecords({"1     ", "2     "});
  loadControlSettings();
  EXPECT_EQ(idCounter, 2);  // not looked up again although 2 is taken too
}

TEST_F(ServicesTest, AMissingDrecLeavesTheCounterAsRead) {
  writeFile(dataPath("CONFILE.TXT"), "0000000000000000\r\n");
  makeTrack(1);
  // Without DREC.FIL there is nothing the counter could collide with, so it stays at 1. The load
  // does not wait for this file as it does for CONFILE.TXT.
  loadControlSettings();
  EXPECT_EQ(idCounter, 1);
}

// TRACK.FIL as it may be found: missing, empty, not a record file, without the counters
// record, or with a counter outside 1..999999.
TEST_F(ServicesTest, ABadTrackFileLeavesTheCountersUnread) {
  struct Case {
    const char* what;
    // A plain function pointer takes only lambdas without captures, so the helpers called in them
    // must work without the fixture object. A failed ASSERT inside one leaves just the lambda, not
    // the test.
    void (*make)();
  };
  const Case cases[] = {
      {"missing", [] {}},
      {"empty", [] { writeFile("TRACK.FIL", ""); }},
      {"text", [] { writeFile("TRACK.FIL", "this is not a record file\r\n"); }},
      {"no record",
       [] { ASSERT_TRUE(store::createRecordFile("TRACK", false, 1, kCountersFileKey)); }},
      {"counter 0", [] { makeTrack(0); }},
      {"counter 1000000", [] { makeTrack(1000000); }},
      {"short record",
       [] {
         ASSERT_TRUE(store::createRecordFile("TRACK", false, 1, kCountersFileKey));
         store::RecordFileHandle h = store::openRecordFile("TRACK", true, 0);
         // The key is complete, so the record is found, but its 10 bytes end long before the
         // identifier counter at offset 37. Finding the record is therefore not enough; its length
         // has to be checked too.
         const std::uint8_t shortRecord[] = {6, ' ', ' ', ' ', ' ', ' ', '1', 0, 0, 0};
         ASSERT_TRUE(store::addRecord(h, shortRecord));
         store::closeRecordFile(h);
       }},
  };
  writeFile(dataPath("CONFILE.TXT"), "0000000000010000\r\n");
  for (const Case& c : cases) {
    // Each case starts without the file of the one before. Where there is nothing to remove, the
    // call just returns false.
    std::filesystem::remove("TRACK.FIL");
    c.make();
    // These values stand for an earlier successful load. The zeros and empty texts expected below
    // prove that a failed read clears them instead of leaving old counters in use.
    idCounter = 77;
    standingOrderCounter = 3;
    controlSettings.userName = "old";
    controlSettings.dataDirectory = "C:\\OLD";
    loadControlSettings();
    EXPECT_EQ(idCounter, 0) << c.what;
    EXPECT_EQ(standingOrderCounter, 0) << c.what;
    EXPECT_EQ(controlSettings.userName, "") << c.what;
    EXPECT_EQ(controlSettings.dataDirectory, "") << c.what;
    EXPECT_EQ(controlSettings.dataDrive, 0) << c.what;
    EXPECT_TRUE(controlSettings.noInvoicing) << c.what;  // the switches are still read
    EXPECT_TRUE(countersMissing()) << c.what;
  }
}

TEST_F(ServicesTest, CommandsNeedingCountersRefuseWithAMessageWhenNoneWereRead) {
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><Enter>");
  // An idCounter of 0 is the mark for "no counters read"; valid counters begin at 1.
  idCounter = 0;
  EXPECT_TRUE(refuseWithoutCounters());
  EXPECT_NE(keys.snapshotText().find(kNoCountersMessage), std::string::npos);
  // No key is left over, so the message did wait for its Enter.
  EXPECT_EQ(keys.keysLeft(), 0u);

  // The script is used up by now, so a message at this point would ask for a key that is not
  // there.
  idCounter = 1;  // a fresh data base: not refused, nothing shown
  EXPECT_FALSE(refuseWithoutCounters());
}

// A backend that presses Enter and creates CONFILE.TXT when it has been asked for `createAfter`
// keys, counting the times the wait message was on the screen.
class DiscChangeBackend : public screen::Backend {
 public:
  // createAfter counts from 1: with 3, the file appears while the third key is being read.
  DiscChangeBackend(std::string path, int createAfter)
      : path_(std::move(path)), createAfter_(createAfter) {}
  void present(const screen::Screen&, int, int, bool) override {}
  // The screen is examined before the file is created, so the message shown for the last key is
  // counted too. The caller sees the file only when it looks again after this key.
  screen::Key readKey(const screen::Screen& s, int, int) override {
    std::string text = screen::screenText(s);
    if (text.find(" Change disc to continue ") != std::string::npos) ++messages;
    if (++keys == createAfter_) ServicesTest::writeFile(path_, "0000000001000000\r\n");
    // A load that never notices the file would ask for keys for ever; the exception turns that
    // into a failed test.
    if (keys > 50) throw std::runtime_error("the wait did not end");
    return screen::kEnter;
  }
  void rowsChanged(int) override {}
  void shutdown() override {}
  bool scripted() const override { return true; }
  int keys = 0;
  int messages = 0;

 private:
  std::string path_;
  int createAfter_;
};

TEST_F(ServicesTest, WithoutConfileTheLoadWaitsUntilTheDiscHoldsIt) {
  makeTrack(3);
  auto backend = std::make_unique<DiscChangeBackend>(dataPath("confile.txt"), 3);
  // The pointer is taken before the console becomes the owner of the backend. It stays usable for
  // reading the counts as long as that console is installed.
  DiscChangeBackend* b = backend.get();
  screen::installConsole(std::make_unique<screen::Console>(std::move(backend)));
  loadControlSettings();
  EXPECT_EQ(b->keys, 3);
  EXPECT_EQ(b->messages, 3);  // shown again after each key until the file was there
  EXPECT_TRUE(controlSettings.noVat);
  EXPECT_EQ(idCounter, 3);
}

TEST_F(ServicesTest, HiddenConfileCountsAsPresent) {
  writeFile(dataPath("CONFILE.TXT"), "1000000000000000\r\n");
  // A DOS directory search passes over hidden files unless told otherwise. The load must still see
  // this one, or it would wait for a disc change although the file is there.
  platform::setHidden("CONFILE.TXT", true);
  screen::installScriptedConsole("");  // any message would need a key and throw
  loadControlSettings();
  EXPECT_TRUE(controlSettings.ignoreSelectionDates);
}

TEST_F(ServicesTest, HideAndUnhideWorkOnTheSixControlFiles) {
  // The order matters: the loops below take the first six names, and TPGROUP.TXT must stay last as
  // the file that hiding leaves alone.
  const char* names[] = {"TVAT.TXT", "TTYPE.TXT", "TSTYPE.TXT", "TCSID.TXT", "TACTYPE.TXT",
                         "CONFILE.TXT", "TPGROUP.TXT"};
  for (const char* n : names) writeFile(dataPath(n), "x\r\n");
  // Drive letters are mapped to directories below root(), so creating this directory is what makes
  // drive A exist.
  std::filesystem::create_directories(root() + "/A");
  writeFile(root() + "/A/TVAT.TXT", "x\r\n");

  hideControlFiles("C:\\TALVEX");
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(platform::isHidden(std::string("C:\\TALVEX\\") + names[i])) << names[i];
  }
  EXPECT_FALSE(platform::isHidden("C:\\TALVEX\\TPGROUP.TXT"));
  // The copy on the other drive has the same name but stays visible, because only the given
  // directory is treated.
  EXPECT_FALSE(platform::isHidden("A:\\TVAT.TXT"));

  hideControlFiles("A");  // one letter: that drive
  EXPECT_TRUE(platform::isHidden("A:\\TVAT.TXT"));

  unhideControlFiles("C:\\TALVEX");
  unhideControlFiles("A");
  for (int i = 0; i < 6; ++i) {
    EXPECT_FALSE(platform::isHidden(std::string("C:\\TALVEX\\") + names[i])) << names[i];
  }
  EXPECT_FALSE(platform::isHidden("A:\\TVAT.TXT"));
  unhideControlFiles("B");  // a drive that is not there: nothing happens
}

TEST_F(ServicesTest, DriveAIsReadyOnlyWhenItsDirectoryExists) {
  // The fixture does not create a directory for drive A, so the drive starts out as not ready.
  EXPECT_FALSE(driveAReady());
  std::filesystem::create_directories(root() + "/A");
  EXPECT_TRUE(driveAReady());
}

TEST_F(ServicesTest, WriteTestWritesReadsAndRemovesItsFile) {
  // The variable belongs to the whole process, so it is removed again at the end. The checks in
  // between are EXPECT, which do not leave the test before that.
  setenv("TALVEX_CLOCK", "09:05:07", 1);
  screen::installScriptedConsole("");
  std::filesystem::create_directories(root() + "/A");
  writeFile(root() + "/A/tvxtest.txt", "old\r\n");  // an old test file is replaced
  EXPECT_TRUE(writeTest('A'));
  EXPECT_FALSE(exists(root() + "/A/tvxtest.txt"));
  // Both spellings are checked, since the old file was written in lower case and could be left
  // behind beside a removed upper-case one.
  EXPECT_FALSE(exists(root() + "/A/TVXTEST.TXT"));
  EXPECT_TRUE(writeTest('C'));
  unsetenv("TALVEX_CLOCK");
}


}  // namespace
}  // namespace talvex::shell
