// Block delete: the deletion pass and the brought-forward summary records.
#include <filesystem>

#include "maintenance/block_delete.h"
#include "maintenance_fixture.h"
#include "shell/control_settings.h"
#include "tables/description_tables.h"

namespace talvex::maintenance {
namespace {

using testing::MaintenanceTest;
using testing::Records;
using testing::snapshotsShowing;
using transactions::TransactionRecord;

// Runs blockDelete() on small sets of transactions around a fixed date and checks which records
// survive and which summaries replace the deleted ones. The command has two stages, each behind
// its own warning: the deletion pass, then the summaries, one for each pair of account and type.
// start() stores the records, loads the data base and sets the selection, so a test that changes a
// setting does so after it. The last tests call the pair code, the rounding and the running totals
// directly, without a data base.
const std::int32_t kFirst = transactions::julianDay(1, 3, 2024);
const std::int32_t kSecond = transactions::julianDay(31, 3, 2024);
// Field help, Proceed, the completion message, Proceed.
const char kProceedBoth[] = "<Enter>p<Snap><Enter>p";

class BlockDeleteTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    // The counter of 50 is where the search for summary identifiers begins, which is why the
    // expected ones start at "50    ".
    makeDataBase(50);
  }

  // Stores the records, loads the data base and sets a selection of kFirst..kSecond.
  void start(const std::vector<TransactionRecord>& records, std::int32_t first = kFirst,
             std::int32_t second = kSecond) {
    addTransactions(records);
    loadDataBase();
    // The deletion needs an active selection with both dates set; the tests further down switch
    // these off one at a time.
    selection::selectionCriteria.selectionActive = true;
    selection::selectionCriteria.firstDate = first;
    selection::selectionCriteria.secondDate = second;
  }

  // Live transactions of DREC.FIL in key order, unpacked.
  static std::vector<TransactionRecord> liveInKeyOrder() {
    std::vector<TransactionRecord> out;
    // The map is ordered by the six identifier bytes, not by number: "*S/001" comes before "5
    // ", and that before "50    ".
    for (const auto& [id, bytes] : liveRecords("DREC")) {
      TransactionRecord r;
      transactions::unpackTransaction(bytes.data(), bytes.size(), r);
      out.push_back(r);
    }
    return out;
  }
  static std::vector<TransactionRecord> summaries() {
    std::vector<TransactionRecord> out;
    for (const TransactionRecord& r : liveInKeyOrder()) {
      // Matches the reference and not the summary flag, so an older summary made by tx() with the
      // reference REF is left out. The blank at the end counts, as references are six characters
      // wide.
      if (r.reference == "*Sum* ") out.push_back(r);
    }
    return out;
  }
  static std::vector<std::string> liveIds() {
    std::vector<std::string> out;
    for (const auto& [id, bytes] : liveRecords("DREC")) out.push_back(id);
    return out;
  }
};

TEST_F(BlockDeleteTest, KeepsFirstDateAndLaterDeletesTheDayBefore) {
  start({tx("1", kFirst - 1, 2, 3, 10.0, true), tx("2", kFirst, 2, 3, 20.0, true),
         tx("3", kSecond + 400, 2, 3, 30.0, true)});
  // The a refuses the second warning. With Proceed there a summary "50    " would join the two
  // records expected below.
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Enter>p<Snap><Enter>a");
  blockDelete();
  EXPECT_EQ(keys.keysLeft(), 0u);
  EXPECT_EQ(snapshotsShowing(keys, kDeletionCompletedMessage), 1);
  // secondDate limits nothing: the record long after it stays.
  EXPECT_EQ(liveIds(), (std::vector<std::string>{"2     ", "3     "}));
  EXPECT_EQ(verifyResult("DREC"), 0);
  EXPECT_FALSE(shell::transactionsOpen());
}

TEST_F(BlockDeleteTest, OneSummaryPerAccountAndTypeWithItsFieldsAndFlags) {
  start({
      tx("1", kFirst - 30, 2, 3, 100.0, true, 14.89, 5),   // account 2, type 3: +100
      tx("2", kFirst - 20, 2, 3, 40.0, false, 5.96, 2),    //                     -40
      tx("3", kFirst - 30, 3, 3, 40.0, true, 0, 1),        // account 3, type 3: +40
      tx("4", kFirst - 20, 3, 3, 100.0, false, 0, 4),      //                     -100
      tx("5", kFirst - 10, 2, 4, 17.5, true, 2.61),        // account 2, type 4: VAT nets to 0
      tx("6", kFirst - 9, 2, 4, 17.5, false, 2.61),
      tx("7", kFirst - 5, 2, 0, 250.0, false, 0, 0, transactions::kFlagTransferPart),
      tx("8", kFirst, 2, 3, 1.0, true),                    // kept
  });
  // Expected for account 2, type 3: amount 100 - 40 = 60, VAT 14.89 - 5.96 = 8.93, quantity 5 - 2
  // = 3, incoming. Account 3 nets to 40 - 100 = -60 and 1 - 4 = -3, stored as 60 and 3 without the
  // incoming flag. A net of exactly 0, as for type 4, counts as incoming.
  screen::installScriptedConsole(kProceedBoth);
  blockDelete();

  std::vector<TransactionRecord> made = summaries();
  // The loop below runs over made and indexes expected with the same number, so a count other than
  // 4 has to end the test here.
  ASSERT_EQ(made.size(), 4u);
  // B-forward was added to the type groups (blank, Trading, B-forward).
  ASSERT_EQ(tables::descriptionTables.typeGroups.count(), 3);
  // Entries are numbered from 1, so the added one is number 3, the group expected in the summaries
  // of types 3 and 4. Just the first nine characters are compared, which leaves any padding out.
  EXPECT_EQ(tables::descriptionTables.typeGroups.entry(3).substr(0, 9), "B-forward");
  struct Expected {
    const char* id;
    std::int16_t account;
    std::uint8_t type;
    double amount;
    double vat;  // -2: the No Vat code
    std::int32_t quantity;
    std::uint8_t group;
    std::uint8_t flags;
  };
  const std::uint8_t S = transactions::kFlagSummary, I = transactions::kFlagIncoming,
                     T = transactions::kFlagTransferPart;
  // Consecutive identifiers from idCounter, in order of account and then type.
  const Expected expected[] = {
      {"50    ", 2, 0, 250.0, -2, 0, 0, static_cast<std::uint8_t>(S | T)},
      {"51    ", 2, 3, 60.0, 8.93, 3, 3, static_cast<std::uint8_t>(S | I)},
      {"52    ", 2, 4, 0.0, -2, 0, 3, static_cast<std::uint8_t>(S | I)},
      {"53    ", 3, 3, 60.0, -2, 3, 3, S},
  };
  for (std::size_t i = 0; i < made.size(); ++i) {
    const TransactionRecord& r = made[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(r.recordId, e.id);
    EXPECT_EQ(r.accountCode, e.account);
    EXPECT_EQ(r.typeCode, e.type);
    EXPECT_NEAR(r.amount, e.amount, 1e-9);
    if (e.vat == -2) {
      // A VAT total of 0 is stored as a code instead of an amount; 2 is the place of "No Vat" in
      // the TVAT.TXT of the fixture.
      EXPECT_EQ(transactions::vatCodeOf(r.vat), 2);
    } else {
      EXPECT_NEAR(r.vat, e.vat, 1e-9);
    }
    EXPECT_EQ(r.quantity, e.quantity);
    EXPECT_EQ(r.typeGroupCode, e.group);
    EXPECT_EQ(r.flags, e.flags);
    EXPECT_EQ(r.description, "Summary record");
    EXPECT_EQ(r.custSuppCode, 0);
    EXPECT_EQ(r.auditMark, " ");
    // Every summary carries the last day the deletion covers, whatever the dates of the records
    // behind it, which here lie 5 to 30 days before kFirst.
    EXPECT_EQ(r.date, kFirst - 1);
  }
  // Only the kept record and the summaries are live.
  EXPECT_EQ(liveInKeyOrder().size(), 5u);
  // The counter must reach TRACK.FIL as well as memory, or the next start would begin again from
  // identifiers already given out.
  EXPECT_EQ(trackRecord().idCounter, shell::idCounter);
  EXPECT_EQ(verifyResult("DREC"), 0);
}

TEST_F(BlockDeleteTest, SummariesTakeFreeIdentifiersOnly) {
  // Record 51 is dated after kFirst and stays, so its identifier is in use when the three
  // summaries are numbered: 50 is free, 51 is passed over, then come 52 and 53.
  start({tx("51", kFirst + 3, 2, 3, 1.0, true), tx("1", kFirst - 1, 2, 3, 5.0, true),
         tx("2", kFirst - 1, 3, 3, 5.0, true), tx("3", kFirst - 1, 3, 4, 5.0, true)});
  screen::installScriptedConsole(kProceedBoth);
  blockDelete();
  std::vector<std::string> ids;
  for (const TransactionRecord& r : summaries()) ids.push_back(r.recordId);
  EXPECT_EQ(ids, (std::vector<std::string>{"50    ", "52    ", "53    "}));
}

TEST_F(BlockDeleteTest, StandingOrdersAndEarlierSummariesStayAndLendTheirGroup) {
  TransactionRecord standing = tx("*S/001", kFirst - 100, 2, 3, 9.0, false);
  TransactionRecord oldSummary = tx("5", kFirst - 400, 2, 3, 70.0, true, 0, 0,
                                    transactions::kFlagSummary);
  // The new summary for account 3, type 4 is expected in this group although the old one belongs
  // to account 2, type 3: the group carries over between pairs.
  oldSummary.typeGroupCode = 2;
  start({standing, oldSummary, tx("6", kFirst - 1, 3, 4, 12.0, true)});
  const std::string groupsBefore = readFile(dataPath("TSTYPE.TXT"));
  screen::installScriptedConsole(kProceedBoth);
  blockDelete();
  EXPECT_EQ(readFile(dataPath("TSTYPE.TXT")), groupsBefore);  // no B-forward added
  std::vector<TransactionRecord> live = liveInKeyOrder();
  std::vector<std::string> ids;
  for (const TransactionRecord& r : live) ids.push_back(r.recordId);
  EXPECT_EQ(ids, (std::vector<std::string>{"*S/001", "5     ", "50    "}));
  // The old summary is kept as it was and is not counted again.
  ASSERT_EQ(summaries().size(), 1u);
  EXPECT_EQ(summaries()[0].typeGroupCode, 2);
  // Just the 12.0 of record 6; the 70.0 of the old summary would show here if it were added in.
  EXPECT_NEAR(summaries()[0].amount, 12.0, 1e-9);
}

TEST_F(BlockDeleteTest, AnExistingBforwardEntryIsUsedAndAFullGroupTableGivesGroupZero) {
  struct Case {
    const char* what;
    std::vector<std::string> groups;
    const char* keys;  // after the second Proceed
    std::uint8_t expectedGroup;
    int groupsAfter;
  };
  std::vector<std::string> full{""};
  // The blank entry and numbers 2 to 255 make 255 entries, the highest number that the one-byte
  // group code can hold.
  for (int n = 2; n <= 255; ++n) full.push_back("Group " + std::to_string(n));
  const Case cases[] = {
      // The duplicate is reported and not added; the last "B-forward" entry is the group.
      {"existing", {"", "B-forward", "Trading", "B-forward"}, "<Snap><Enter>", 4, 4},
      // A full table only beeps: the summaries get group 0.
      {"full", full, "", 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a new DREC.FIL: the summary of the case before would survive the deletion,
    // lend its group and make the count of summaries 2.
    std::filesystem::remove("DREC.FIL");
    makeDrec();
    // Has to come before start(), which reads the tables into memory.
    writeLines("TSTYPE.TXT", c.groups);
    start({tx("1", kFirst - 2, 2, 3, 10.0, true)});
    screen::ScriptedBackend& keys =
        screen::installScriptedConsole(std::string("<Enter>p<Enter>p") + c.keys);
    blockDelete();
    EXPECT_EQ(keys.keysLeft(), 0u);
    // An empty key string marks the case in which no message window opens, so there is no snapshot
    // to look at.
    if (c.keys[0] != 0) {
      EXPECT_EQ(snapshotsShowing(keys, "Duplicate entry, not inserted"), 1);
    }
    ASSERT_EQ(summaries().size(), 1u);
    EXPECT_EQ(summaries()[0].typeGroupCode, c.expectedGroup);
    EXPECT_EQ(tables::descriptionTables.typeGroups.count(), c.groupsAfter);
  }
}

TEST_F(BlockDeleteTest, EditedCopiesAreDeletedWithoutBeingCounted) {
  start({tx("1", kFirst - 2, 2, 3, 10.0, true),
         tx("2", kFirst - 2, 2, 3, 1000.0, true, 0, 0, transactions::kFlagEdited)});
  screen::installScriptedConsole(kProceedBoth);
  blockDelete();
  // Both records are gone, yet the total is 10 and not 1010: the edited copy is deleted but left
  // out of the sums.
  ASSERT_EQ(summaries().size(), 1u);
  EXPECT_NEAR(summaries()[0].amount, 10.0, 1e-9);
  EXPECT_EQ(liveIds(), (std::vector<std::string>{"50    "}));
}

TEST_F(BlockDeleteTest, CodesBeyondTheirTablesAreCountedUnderTheirOwnPair) {
  // The account table has 3 entries and the type table 5: account 40 and type 200 name none.
  start({tx("1", kFirst - 2, 40, 3, 10.0, true), tx("2", kFirst - 2, 2, 200, 7.0, false),
         tx("3", kFirst - 2, 2, 3, 1.0, true)});
  screen::installScriptedConsole(kProceedBoth);
  blockDelete();
  std::vector<std::pair<int, int>> pairs;
  for (const TransactionRecord& r : summaries()) pairs.emplace_back(r.accountCode, r.typeCode);
  // Identifiers are given out in order of account and then type, so reading the summaries by key
  // also shows that the codes are compared as numbers: type 200 follows type 3, and account 40
  // comes last.
  EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{2, 3}, {2, 200}, {40, 3}}));
}

TEST_F(BlockDeleteTest, AQuantityTotalBeyondSixteenBitsIsKept) {
  start({tx("1", kFirst - 2, 2, 3, 10.0, true, 0, 30000),
         tx("2", kFirst - 2, 2, 3, 10.0, true, 0, 10000)});
  screen::installScriptedConsole(kProceedBoth);
  blockDelete();
  ASSERT_EQ(summaries().size(), 1u);
  // 30000 + 10000 is above 32767, the most a signed 16-bit quantity could hold.
  EXPECT_EQ(summaries()[0].quantity, 40000);
}

TEST_F(BlockDeleteTest, AbortAtTheSecondWarningKeepsTheDeletionsWithoutSummaries) {
  start({tx("1", kFirst - 2, 2, 3, 10.0, true), tx("2", kFirst, 2, 3, 20.0, true)});
  const std::string groupsBefore = readFile(dataPath("TSTYPE.TXT"));
  // Esc at the second warning comes after the deletion pass is finished, so record 1 stays
  // deleted; B-forward is not added to the groups either.
  screen::installScriptedConsole("<Enter>p<Enter><Esc>");
  blockDelete();
  EXPECT_EQ(liveIds(), (std::vector<std::string>{"2     "}));
  EXPECT_EQ(readFile(dataPath("TSTYPE.TXT")), groupsBefore);
}

TEST_F(BlockDeleteTest, NothingChangesWithoutADateSelectionOrAfterAbort) {
  struct Case {
    const char* what;
    bool active;
    std::int32_t first, second;
    const char* keys;
    bool message;
  };
  const Case cases[] = {
      {"no selection", false, kFirst, kSecond, "<Snap><Enter>", true},
      {"no dates", true, 0, 0, "<Snap><Enter>", true},
      {"abort", true, kFirst, kSecond, "<Enter><Snap>a", false},
      {"esc", true, kFirst, kSecond, "<Enter><Snap><Esc>", false},
      // One date only passes the message but the date test needs both: nothing is deleted.
      {"first date only", true, kFirst, 0, "<Enter>p<Snap><Enter>a", false},
  };
  start({tx("1", kFirst - 2, 2, 3, 10.0, true), tx("2", kFirst + 2, 2, 3, 20.0, true)});
  const std::string before = readFile(dataPath("DREC.FIL"));
  // The cases can share one data base because none of them may change it; a deletion in one would
  // also fail the comparison in those after it.
  for (const Case& c : cases) {
    selection::selectionCriteria.selectionActive = c.active;
    selection::selectionCriteria.firstDate = c.first;
    selection::selectionCriteria.secondDate = c.second;
    screen::ScriptedBackend& keys = screen::installScriptedConsole(c.keys);
    blockDelete();
    EXPECT_EQ(keys.keysLeft(), 0u) << c.what;
    EXPECT_EQ(snapshotsShowing(keys, kNeedsDateSelectionMessage), c.message ? 1 : 0) << c.what;
    EXPECT_TRUE(readFile(dataPath("DREC.FIL")) == before) << c.what;
  }
}

TEST_F(BlockDeleteTest, IgnoringSelectionDatesDeletesNothing) {
  start({tx("1", kFirst - 2, 2, 3, 10.0, true)});
  // Set after start(), because start() loads the control settings again and this value has to hold
  // when blockDelete() runs.
  shell::controlSettings.ignoreSelectionDates = true;
  screen::installScriptedConsole("<Enter>p<Enter>a");
  blockDelete();
  EXPECT_EQ(liveIds(), (std::vector<std::string>{"1     "}));
}

TEST(PairTotals, PairCodeWritesTheTypeWithItsWidth) {
  EXPECT_EQ(pairCode(2, 3, 1, 1), 23);
  EXPECT_EQ(pairCode(2, 3, 2, 2), 203);
  EXPECT_EQ(pairCode(12, 7, 2, 3), 12007);
  EXPECT_EQ(pairCode(1, 0, 1, 2), 100);
  // The zeros keep codes in order of account: 9 with 99 gives 999 and 10 with 1 gives 1001.
  // Without them the second would be 101 and sort first.
  EXPECT_LT(pairCode(9, 99, 2, 2), pairCode(10, 1, 2, 2));
  EXPECT_EQ(pairCode(3, 123, 1, 2), 3123);  // a type wider than its width keeps its digits
}

TEST(PairTotals, TotalsAreRoundedToCentsAfterEveryAddition) {
  const struct {
    double value, expected;
  } cases[] = {{1.005, 1.01}, {-1.005, -1.01}, {2.675, 2.68}, {0.125, 0.13}, {10.0, 10.0},
               {0.004, 0.0},  {-0.004, 0.0},   {123456.785, 123456.79}};
  // Halves go away from zero, including values such as 1.005 that binary holds slightly too low:
  // scaling by 100 and rounding would give 1.00. A negative zero passes as 0.0 in this comparison.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(roundToCents(c.value), c.expected) << c.value;

  PairTotals totals;
  TransactionRecord in, out;
  in.accountCode = out.accountCode = 2;
  in.typeCode = out.typeCode = 3;
  // Set directly because these records are never packed and unpacked; out keeps the default and is
  // subtracted.
  in.isIncoming = true;
  in.amount = 0.333;
  out.amount = 0.111;
  addToPairTotals(in, totals);   // 0.33
  addToPairTotals(in, totals);   // 0.66
  addToPairTotals(out, totals);  // 0.55
  // Rounding just once at the end would start from 0.666 - 0.111 = 0.555 and not from 0.549, so
  // 0.55 depends on the steps in between.
  EXPECT_DOUBLE_EQ(totals.at({2, 3}).amount, 0.55);
}

}  // namespace
}  // namespace talvex::maintenance
