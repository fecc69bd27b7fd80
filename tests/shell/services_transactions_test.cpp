// The DREC.FIL access layer: record identifiers, storing new transactions, live navigation.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "screen/scripted_backend.h"
#include "services_fixture.h"
#include "shell/control_settings.h"
#include "shell/transaction_access.h"

namespace talvex::shell {
namespace {

using testing::ServicesTest;

// One beep is two tones, each on a line of its own in the sound log. Comparing the whole log with
// this text therefore also proves that nothing else sounded.
const std::string kBeep = "tone 800 150\ntone 600 100\n";

// The search goes on one character after each hit, so overlapping hits count: "aa" is found twice
// in "aaa".
int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// ---- Record identifiers ----

TEST_F(ServicesTest, AllocationStepsTheCounterPastTakenIdentifiersAndWraps) {
  struct Case {
    std::int32_t counter;
    std::vector<std::string> taken;
    std::int32_t expected;
  };
  const Case cases[] = {
      {1, {}, 2},                                         // fresh data base: "2     "
      {1, {"2     ", "3     ", "5     "}, 4},
      {999998, {}, 999999},
      {999999, {}, 1},                                    // after 999999 comes 1
      {999998, {"999999", "1     ", "2     "}, 3},        // wrap while skipping
      {41, {"42    "}, 43},
  };
  for (const Case& c : cases) {
    // Each case needs a file holding just its own taken identifiers, so the one of the previous
    // round goes first.
    std::filesystem::remove("DREC.FIL");
    makeDrec();
    if (!c.taken.empty()) addRecords(c.taken);
    ASSERT_TRUE(openTransactions());
    idCounter = c.counter;
    // An identifier unlike the ones allocation produces, so the check below cannot pass on a value
    // that was already there.
    currentTransaction.recordId = "CHQ1  ";
    // The counter moves before it is looked up, so 1 on an empty file gives 2. With 2, 3 and 5
    // taken it passes 2 and 3 and stops at 4; from 999998 with 999999, 1 and 2 taken it wraps and
    // stops at 3.
    ASSERT_TRUE(allocateRecordId());
    EXPECT_EQ(idCounter, c.expected) << c.counter;
    EXPECT_EQ(currentTransaction.recordId, transactions::formatRecordId(c.expected));
    // Closed here because the next round removes and recreates the file.
    closeTransactions();
  }
}

// ---- Storing ----

class StoreTest : public ServicesTest {
 protected:
  // The counters in memory are set by hand to match TRACK.FIL, since loadControlSettings is not
  // run here. The base set-up comes first because the files are created in the place it prepares.
  void SetUp() override {
    ServicesTest::SetUp();
    makeTrack(1, 1);
    makeDrec();
    idCounter = 1;
    standingOrderCounter = 1;
    ASSERT_TRUE(openTransactions());
  }
  // Descriptions begin with "new " here and with "rec " in addRecords, so a test can tell which of
  // two records ended up under an identifier.
  static transactions::TransactionRecord entry(const std::string& id) {
    transactions::TransactionRecord r = record(id, "new " + id);
    r.flags = transactions::kFlagIncoming;
    return r;
  }
  // What DREC.FIL holds under `id`, read through a handle of its own.
  static std::string descriptionOf(const std::string& id) {
    store::RecordFileHandle h = store::openRecordFile("DREC", false, 0);
    std::vector<std::uint8_t> buffer(store::kMaxDataLength);
    int length = store::findRecord(h, buffer, id);
    store::closeRecordFile(h);
    // The text cannot be mistaken for a description, as those begin with "new " or "rec ". The
    // record is unpacked into a local variable, so currentTransaction stays as the test left it.
    if (length <= 0) return "<none>";
    transactions::TransactionRecord r;
    transactions::unpackTransaction(buffer.data(), length, r);
    return r.description;
  }
};

TEST_F(StoreTest, StoresUnderItsIdentifierMovesOnAndSavesTheCounters) {
  currentTransaction = entry(transactions::formatRecordId(1));
  currentTransaction.reference = "CHQ101";
  // The identifier is changed after entry() built the description, which is why the record stored
  // under CHQ101 reads "new 1     ".
  currentTransaction.recordId = "CHQ101";
  ASSERT_TRUE(storeNewTransaction());
  EXPECT_EQ(descriptionOf("CHQ101"), "new 1     ");
  EXPECT_EQ(currentTransaction.recordId, "2     ");  // the next free one, for the next entry
  EXPECT_EQ(idCounter, 2);
  // The counter must be saved with the store and not only moved in memory, or the next start would
  // read the old number again.
  CountersRecord saved = trackRecord();
  EXPECT_EQ(saved.idCounter, 2);
  EXPECT_EQ(saved.userName, "A. User");     // the rest of the record is kept
  EXPECT_EQ(saved.installDate, 2460000);
  EXPECT_EQ(countAllTransactions(), 1);
}

TEST_F(StoreTest, ATakenIdentifierMovesTheRecordToTheNextFreeOne) {
  // The records are added while the file from SetUp is open, so it is closed and opened again to
  // begin from the file as it now stands.
  addRecords({"CHQ101", "2     "});
  closeTransactions();
  ASSERT_TRUE(openTransactions());
  currentTransaction = entry("CHQ101");
  // CHQ101 is taken, so the counter goes from 1 to 2, which is taken as well, and then to 3, where
  // the record is stored. It moves once more to 4, ready for the next entry, and that is the value
  // saved.
  ASSERT_TRUE(storeNewTransaction());
  EXPECT_EQ(descriptionOf("3     "), "new CHQ101");  // 2 is taken as well
  EXPECT_EQ(descriptionOf("CHQ101"), "rec CHQ101");  // the old one is untouched
  EXPECT_EQ(currentTransaction.recordId, "4     ");
  EXPECT_EQ(trackRecord().idCounter, 4);
}

TEST_F(StoreTest, AFailureOtherThanATakenKeyStopsAtOnceAndLosesNothing) {
  addRecords({"OLD1  ", "OLD2  "});
  closeTransactions();
  ASSERT_TRUE(openTransactions());
  const auto sizeBefore = std::filesystem::file_size("DREC.FIL");
  // The script is in place before the limit is set, ready for the message the failing store will
  // show.
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><Enter>");

  // A disc that is full: the file may not grow.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // SIGXFSZ is ignored because its default action ends the process; ignored, a write that would
  // make the file grow just returns an error.
  rlimit full = before;
  // Only the soft limit is lowered. The hard one stays, so the process may raise the limit again
  // afterwards. At the present size, bytes inside the file can still be rewritten but none can be
  // added.
  full.rlim_cur = sizeBefore;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
  currentCommand = CommandId::kNewStandingOrder;
  currentTransaction = entry("*S/001");
  // The result is kept and checked later, because a failed check at this point would leave the
  // limit in force for everything the process writes afterwards.
  bool stored = storeNewTransaction();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);

  EXPECT_FALSE(stored);
  EXPECT_NE(keys.snapshotText().find(kStoreFailedMessage), std::string::npos);
  EXPECT_EQ(keys.keysLeft(), 0u);
  // The size is as before, so no part of the refused record remains at the end of the file.
  EXPECT_EQ(std::filesystem::file_size("DREC.FIL"), sizeBefore);
  EXPECT_EQ(standingOrderCounter, 1);  // the number is not used up
  EXPECT_EQ(trackRecord().idCounter, 1);
  closeTransactions();
  EXPECT_EQ(descriptionOf("OLD1  "), "rec OLD1  ");
  EXPECT_EQ(descriptionOf("OLD2  "), "rec OLD2  ");
  EXPECT_EQ(countAllTransactions(), 2);
}

TEST_F(StoreTest, WithoutAnOpenFileTheStoreFailsWithAMessage) {
  // SetUp opened the file, so it has to be closed here to bring about the failure.
  closeTransactions();
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><Enter>");
  currentTransaction = entry("2     ");
  EXPECT_FALSE(storeNewTransaction());
  EXPECT_NE(keys.snapshotText().find(kStoreFailedMessage), std::string::npos);
  EXPECT_EQ(countAllTransactions(), 0);
}

TEST_F(StoreTest, WithoutCountersNothingIsStored) {
  // TRACK.FIL still holds 1, so the refusal goes by the value in memory. Its message differs from
  // the one for a failed store.
  idCounter = 0;
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><Enter>");
  currentTransaction = entry("2     ");
  EXPECT_FALSE(storeNewTransaction());
  EXPECT_NE(keys.snapshotText().find(kNoCountersMessage), std::string::npos);
  EXPECT_EQ(countAllTransactions(), 0);
}

TEST_F(StoreTest, TheRecallLimitCautionComesOnceAtTheNineHundredAndNinetyNinthOrder) {
  // The empty first line is the Enter the caution waits for; the second line shows whether more
  // than that was consumed.
  std::istringstream input("\nnot read\n");
  std::streambuf* savedIn = std::cin.rdbuf(input.rdbuf());
  std::filesystem::remove(root() + "/sound.log");

  // Three stores take the counter to 998, 999 and 1000. The caution belongs to reaching 999
  // exactly, so the steps before and after it must stay silent.
  standingOrderCounter = 997;
  currentCommand = CommandId::kNewTransferOrder;
  currentTransaction = entry("*S/997");
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(storeNewTransaction());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // 998: no caution
  EXPECT_EQ(soundLog(), "");

  currentTransaction = entry("*S/998");
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(storeNewTransaction());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "CAUTION recall limit\n");
  EXPECT_EQ(soundLog(), kBeep);
  std::string rest;
  std::getline(std::cin, rest);
  EXPECT_EQ(rest, "not read");  // it waited for one Enter only

  currentTransaction = entry("*S/999");
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(storeNewTransaction());
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // 1000: none
  // The old buffer must be back before input goes out of scope, or std::cin would go on using a
  // destroyed one.
  std::cin.rdbuf(savedIn);

  EXPECT_EQ(standingOrderCounter, 1000);
  EXPECT_EQ(trackRecord().standingOrderCounter, 1000);

  currentCommand = CommandId::kAddData;  // a plain entry leaves the counter alone
  currentTransaction = entry("7     ");
  ASSERT_TRUE(storeNewTransaction());
  EXPECT_EQ(standingOrderCounter, 1000);
}

// ---- Reading ----

TEST_F(ServicesTest, CountIncludesDeletedRecordsAndAMissingFileCountsNothing) {
  EXPECT_EQ(countAllTransactions(), 0);
  addRecords({"1     ", "2     ", "3     "});
  // Deleting only marks the record as far as this count is concerned, so the total remains 3 and
  // is not the number of live transactions.
  deleteRecordId("2     ");
  EXPECT_EQ(countAllTransactions(), 3);
  // The count opens the file for itself and leaves it closed behind it.
  EXPECT_FALSE(transactionsOpen());
}

TEST_F(ServicesTest, ReadsUnpackTheIndicators) {
  addRecords({"*S/003"});
  ASSERT_TRUE(openTransactions());
  ASSERT_GT(findTransaction("*S/003"), 0);
  currentTransaction.flags = transactions::kFlagTransferPart | transactions::kFlagIncoming;
  ASSERT_TRUE(updateCurrentTransaction());
  // Emptied so that the indicators checked below can come only from the read that follows.
  currentTransaction = {};
  ASSERT_GT(firstTransactionByKey(), 0);
  EXPECT_TRUE(currentTransaction.isStandingOrder);
  EXPECT_TRUE(currentTransaction.isStandingTransfer);
  EXPECT_TRUE(currentTransaction.isIncoming);
  EXPECT_FALSE(currentTransaction.isEdited);
  // The file has a single record, so the step after it meets the end of the key order and returns
  // 0.
  EXPECT_EQ(nextTransactionByKey(), 0);
  EXPECT_EQ(navigationStatus(), store::EndOfKeyOrder);
}

// A search for "AX" ends at the record "AB" (the only key beginning with A) without finding it.
TEST_F(ServicesTest, AFindThatEndsAtANeighbourKeepsBufferAndCurrentRecordTogether) {
  addRecords({"AB    ", "C     "});
  ASSERT_TRUE(openTransactions());
  // A typed record that was never stored. If the failed search left it in currentTransaction while
  // the file stood at AB, the update below would write X over AB.
  currentTransaction = record("X     ", "typed");
  EXPECT_EQ(findTransaction("AX    "), 0);
  EXPECT_EQ(navigationStatus(), store::KeyNotFound);
  EXPECT_EQ(currentTransaction.recordId, "AB    ");
  // Rewriting the current record now leaves it as it was.
  ASSERT_TRUE(updateCurrentTransaction());
  closeTransactions();
  ASSERT_TRUE(openTransactions());
  ASSERT_GT(findTransaction("AB    "), 0);
  EXPECT_EQ(currentTransaction.description, "rec AB    ");
  EXPECT_EQ(findTransaction("X     "), 0);
}

TEST_F(ServicesTest, DeleteRemovesTheCurrentRecord) {
  addRecords({"1     ", "2     "});
  ASSERT_TRUE(openTransactions());
  ASSERT_GT(findTransaction("2     "), 0);
  // The delete takes no identifier: it acts on the record that the search before it made current.
  ASSERT_TRUE(deleteCurrentTransaction());
  EXPECT_EQ(findTransaction("2     "), 0);
  EXPECT_GT(findTransaction("1     "), 0);
}

// Storage order L1 D2 L3 D4: deleted records are skipped, each end beeps once.
TEST_F(ServicesTest, LiveNavigationSkipsDeletedRecordsAndBeepsAtEachEnd) {
  addRecords({"L1    ", "D2    ", "L3    ", "D4    "});
  deleteRecordId("D2    ");
  deleteRecordId("D4    ");
  ASSERT_TRUE(openTransactions());
  // The log is cleared after the preparations, so it holds just the sounds of the navigation
  // below.
  std::filesystem::remove(root() + "/sound.log");

  // The last record in storage order is the deleted D4, so the walk goes back one more to L3.
  // Skipping it is silent.
  EXPECT_GT(lastLiveTransaction(), 0);
  EXPECT_EQ(currentTransaction.recordId, "L3    ");
  EXPECT_GT(previousLiveTransaction(), 0);
  EXPECT_EQ(currentTransaction.recordId, "L1    ");
  EXPECT_EQ(soundLog(), "");

  // L1 is the very first record, so there is nothing to skip: the call returns 0, beeps and leaves
  // L1 current.
  EXPECT_EQ(previousLiveTransaction(), 0);  // at the start
  EXPECT_EQ(navigationStatus(), store::StartOfFile);
  EXPECT_EQ(currentTransaction.recordId, "L1    ");
  EXPECT_EQ(soundLog(), kBeep);

  EXPECT_GT(nextLiveTransaction(), 0);
  EXPECT_EQ(currentTransaction.recordId, "L3    ");
  // Past L3 only the deleted D4: the end beeps and the walk comes back to L3.
  EXPECT_GT(nextLiveTransaction(), 0);
  // The call returned a length although the end was reached, so the return value alone does not
  // tell a caller that the walk turned back; the navigation status does.
  EXPECT_EQ(navigationStatus(), store::EndOfFile);
  EXPECT_EQ(currentTransaction.recordId, "L3    ");
  EXPECT_EQ(soundLog(), kBeep + kBeep);
  EXPECT_FALSE(currentTransaction.isIncoming);
}

TEST_F(ServicesTest, DeletedRecordsAtTheStartLeadBackToTheFirstLiveOne) {
  addRecords({"D1    ", "D2    ", "L3    "});
  deleteRecordId("D1    ");
  deleteRecordId("D2    ");
  ASSERT_TRUE(openTransactions());
  std::filesystem::remove(root() + "/sound.log");
  EXPECT_GT(lastLiveTransaction(), 0);
  // Going back from L3 meets D2 and D1, both deleted, and then the start of the file. The walk
  // beeps, turns round and ends on L3 again.
  EXPECT_GT(previousLiveTransaction(), 0);
  EXPECT_EQ(navigationStatus(), store::StartOfFile);
  EXPECT_EQ(currentTransaction.recordId, "L3    ");
  EXPECT_EQ(soundLog(), kBeep);
}

TEST_F(ServicesTest, NavigationOnFilesWithNoLiveRecordEnds) {
  makeDrec();
  ASSERT_TRUE(openTransactions());
  EXPECT_EQ(lastLiveTransaction(), 0);  // empty file
  EXPECT_EQ(navigationStatus(), store::StartOfFile);
  closeTransactions();

  addRecords({"D1    ", "D2    "});
  deleteRecordId("D1    ");
  deleteRecordId("D2    ");
  ASSERT_TRUE(openTransactions());
  // With no live record, turning back at one end would lead to the other and back without end. The
  // call has to give up and return 0.
  EXPECT_EQ(lastLiveTransaction(), 0);  // every record deleted
  EXPECT_EQ(nextLiveTransaction(), 0);
  // The log is not cleared in this test, so the 2 covers all the calls above. Counting the first
  // tone alone counts each beep once.
  EXPECT_EQ(countOf(soundLog(), "tone 800 150"), 2);
}

TEST_F(ServicesTest, TheBackupCopyGoesToTheBackupDrive) {
  addRecords({"1     "});
  std::filesystem::create_directories(root() + "/B");
  backupDrive = 'B';
  // The name starts with the colon because the letter in backupDrive goes in front of it: 'B'
  // gives B:\DREC, the name opened directly further down.
  ASSERT_TRUE(createOnBackupDrive(":\\DREC"));
  EXPECT_TRUE(exists(root() + "/B/DREC.FIL"));
  // An existing file is refused and not overwritten, so an earlier backup on the disc survives.
  EXPECT_FALSE(createOnBackupDrive(":\\DREC"));  // exists already
  ASSERT_TRUE(openSecondFile(":\\DREC"));
  ASSERT_TRUE(openTransactions());
  ASSERT_GT(findTransaction("1     "), 0);
  // The copy takes the record that the search above made current. The second try has the same key
  // and is refused, which leaves one record in the file.
  EXPECT_TRUE(copyCurrentToSecondFile());
  EXPECT_FALSE(copyCurrentToSecondFile());  // the key is taken now
  // Closed before the file is opened again through another handle for counting.
  closeSecondFile();
  store::RecordFileHandle h = store::openRecordFile("B:\\DREC", false, 0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(store::countRecords(h, 0), 1);
  store::closeRecordFile(h);
}

}  // namespace
}  // namespace talvex::shell
