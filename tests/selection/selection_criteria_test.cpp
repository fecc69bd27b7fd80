/*
 * Checks which transactions a selection lets through, and the text that describes it. Most cases
 * take a record, set one or two criteria and ask passesSelection, with criteria, settings and
 * tables handed in by the fixture. The marks on accounts, types and customers live in the
 * description tables, while the criteria hold only a flag saying that those marks count. The later
 * cases work on the program-wide criteria, current transaction, command and record list, then on
 * the description text and on copying marks into a table.
 */
#include "selection/selection_criteria.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selection/selection.h"
#include "shell/command_id.h"
#include "shell/transaction_access.h"
#include "transactions/record/dates.h"

namespace talvex::selection {
namespace {

using transactions::julianDay;
using transactions::TransactionRecord;

// Tables of two real entries each (entry 1 the blank "none"); customers: 2 a customer (c),
// 3 a supplier (s), 4 an upper-case customer kind (C).
tables::DescriptionTables makeTables() {
  // Codes are 1-based positions in append order, so the blank entry must be appended first. A
  // customer entry carries its kind as the 14th character, after the padded name.
  tables::DescriptionTables t;
  for (tables::DescriptionTable* table : {&t.accounts, &t.types, &t.typeGroups}) {
    table->append("");
    table->append("First");
    table->append("Second");
  }
  t.custSupp.append("");
  t.custSupp.append("Smith        c");
  t.custSupp.append("Jones        s");
  t.custSupp.append("Brown        C");
  return t;
}

// A record that passes active() criteria: its codes point at entry 2, the audit mark is blank and
// the quantity is not zero, so a case has to change only the field it is about.
TransactionRecord plain() {
  TransactionRecord r;
  r.recordId = "10    ";
  r.reference = "10    ";
  r.date = julianDay(15, 4, 1995);
  r.accountCode = 2;
  r.custSuppCode = 2;
  r.typeCode = 2;
  r.typeGroupCode = 2;
  r.auditMark = " ";
  r.quantity = 3;
  r.amount = 10;
  return r;
}

SelectionCriteria active() {
  SelectionCriteria c;
  c.selectionActive = true;
  return c;
}

// GoogleTest builds a new fixture for each test, so marks and settings changed in one do not reach
// the next.
class PassesSelection : public ::testing::Test {
 protected:
  bool passes(const TransactionRecord& r, bool blockDelete = false) const {
    return passesSelection(r, blockDelete, criteria, settings, tables);
  }
  SelectionCriteria criteria = active();
  shell::ControlSettings settings;
  tables::DescriptionTables tables = makeTables();
};

TEST_F(PassesSelection, EverythingPassesWithoutASelection) {
  criteria = SelectionCriteria{};
  criteria.firstDate = julianDay(1, 1, 2000);  // inactive criteria have no effect
  criteria.secondDate = julianDay(2, 1, 2000);
  criteria.accountsMarked = true;
  criteria.quantityOnly = "q";
  TransactionRecord r = plain();
  r.quantity = 0;
  EXPECT_TRUE(passes(r));
  EXPECT_TRUE(passes(r, true));
}

TEST_F(PassesSelection, DateRangeBoundsAndBlockDeleteDropsTheUpperOne) {
  criteria.firstDate = julianDay(1, 4, 1995);
  criteria.secondDate = julianDay(30, 4, 1995);
  struct Case {
    int day, month;
    bool normal, blockDelete;
  };
  // Both bounds are inclusive. Block delete keeps the lower one, so 31 March still fails, but lets
  // 1 May through.
  const Case cases[] = {
      {31, 3, false, false}, {1, 4, true, true}, {30, 4, true, true}, {1, 5, false, true}};
  for (const Case& c : cases) {
    TransactionRecord r = plain();
    r.date = julianDay(c.day, c.month, 1995);
    EXPECT_EQ(passes(r), c.normal) << c.day << "/" << c.month;
    EXPECT_EQ(passes(r, true), c.blockDelete) << c.day << "/" << c.month;
  }
}

TEST_F(PassesSelection, IgnoredDatesNeverExclude) {
  settings.ignoreSelectionDates = true;
  criteria.firstDate = julianDay(1, 4, 1995);
  criteria.secondDate = julianDay(30, 4, 1995);
  TransactionRecord r = plain();
  r.date = julianDay(31, 3, 1995);
  EXPECT_TRUE(passes(r));
  EXPECT_TRUE(passes(r, true));
}

TEST_F(PassesSelection, BlockDeleteLooksAtTheDatesOnly) {
  criteria.firstDate = julianDay(1, 4, 1995);
  criteria.secondDate = julianDay(30, 4, 1995);
  criteria.accountsMarked = true;  // nothing marked: every record fails the account check
  criteria.auditLetter = "c";
  criteria.quantityOnly = "q";
  const TransactionRecord r = plain();
  EXPECT_FALSE(passes(r));
  EXPECT_TRUE(passes(r, true));
}

TEST_F(PassesSelection, MarkedAccountsFailRecordsWithoutAnAccount) {
  criteria.accountsMarked = true;
  tables.accounts.setMark(3, true);
  struct Case {
    std::int16_t code;
    bool passes;
  };
  // Only entry 3 is marked. Codes 0 and 1 stand for no account and code 4 lies beyond the three
  // entries; none of them counts as marked.
  for (const Case c : {Case{0, false}, Case{1, false}, Case{2, false}, Case{3, true},
                       Case{4, false}}) {
    TransactionRecord r = plain();
    r.accountCode = c.code;
    EXPECT_EQ(passes(r), c.passes) << c.code;
  }
}

TEST_F(PassesSelection, MarkedTypesAndTypeGroups) {
  tables.types.setMark(2, true);
  tables.typeGroups.setMark(3, true);
  TransactionRecord r = plain();  // type 2, group 2
  criteria.typesMarked = true;
  EXPECT_TRUE(passes(r));
  // A record must pass both checks: type 2 is marked but group 2 is not, so it now fails.
  criteria.typeGroupsMarked = true;
  EXPECT_FALSE(passes(r));
  r.typeGroupCode = 3;
  EXPECT_TRUE(passes(r));
  r.typeCode = 0;
  EXPECT_FALSE(passes(r));
}

TEST_F(PassesSelection, AuditNPassesOnlyBlankMarksAndLeavesTheRecordAlone) {
  criteria.auditLetter = "n";
  // A blank mark may be one space or an empty string; both count as unmarked, and the check must
  // not turn one into the other.
  for (const char* mark : {" ", ""}) {
    TransactionRecord r = plain();
    r.auditMark = mark;
    EXPECT_TRUE(passes(r)) << "'" << mark << "'";
    EXPECT_EQ(r.auditMark, mark);
  }
  for (const char* mark : {"c", "p"}) {
    TransactionRecord r = plain();
    r.auditMark = mark;
    EXPECT_FALSE(passes(r)) << mark;
  }
  criteria.auditLetter = "p";
  TransactionRecord r = plain();
  r.auditMark = "p";
  EXPECT_TRUE(passes(r));
  r.auditMark = " ";
  EXPECT_FALSE(passes(r));
}

TEST_F(PassesSelection, KindLetters) {
  struct Case {
    const char* kind;
    std::int16_t code;
    bool passes;
  };
  // The kind comes from the customer entry, not from the record, and upper and lower case differ:
  // c takes entry 2 but not entry 4. The letter n takes records with no customer, codes 0 and 1.
  const Case cases[] = {
      {"n", 0, true},  {"n", 1, true},  {"n", 2, false}, {"c", 0, false}, {"c", 2, true},
      {"c", 3, false}, {"s", 3, true},  {"C", 2, false}, {"C", 4, true},  {"c", 4, false},
      {"n", 9, false},  // a code beyond the table reads as a blank entry
  };
  for (const Case& c : cases) {
    criteria.kindLetter = c.kind;
    TransactionRecord r = plain();
    r.custSuppCode = c.code;
    EXPECT_EQ(passes(r), c.passes) << c.kind << " " << c.code;
  }
}

TEST_F(PassesSelection, MarkedCustomersUnlessCustomersAreSwitchedOff) {
  criteria.custSuppMarked = true;
  tables.custSupp.setMark(3, true);
  TransactionRecord r = plain();
  EXPECT_FALSE(passes(r));
  r.custSuppCode = 3;
  EXPECT_TRUE(passes(r));
  r.custSuppCode = 0;
  EXPECT_FALSE(passes(r));
  // With customers switched off the marks are not looked at, so even code 0 passes.
  settings.noCustomers = true;
  EXPECT_TRUE(passes(r));
}

TEST_F(PassesSelection, QuantityOnly) {
  criteria.quantityOnly = "q";
  TransactionRecord r = plain();
  EXPECT_TRUE(passes(r));
  r.quantity = 0;
  EXPECT_FALSE(passes(r));
  criteria.quantityOnly = "";
  EXPECT_TRUE(passes(r));
}

TEST_F(PassesSelection, ProgramStateFormReadsCurrentTransactionAndCommand) {
  // The forms without arguments read globals, so the criteria are kept here and put back at the
  // end. A failed EXPECT does not leave the test, so the restoring lines are still reached.
  SelectionCriteria saved = selectionCriteria;
  selectionCriteria = active();
  selectionCriteria.firstDate = julianDay(1, 4, 1995);
  selectionCriteria.secondDate = julianDay(30, 4, 1995);
  shell::currentTransaction = plain();
  shell::currentTransaction.date = julianDay(1, 5, 1995);
  shell::currentCommand = shell::CommandId::kReport;
  EXPECT_FALSE(selection::passesSelection());
  EXPECT_TRUE(passesBlockDeleteSelection());
  // With this command current, passesSelection itself drops the upper date, so 1 May now passes.
  shell::currentCommand = shell::CommandId::kBlockDelete;
  EXPECT_TRUE(selection::passesSelection());
  shell::currentCommand = shell::CommandId::kNone;
  selectionCriteria = saved;
}

TEST(SelectedRecordList, RequestAndClear) {
  selectedRecordList.recordIds = {"1     ", "2     "};
  selectedRecordList.inUse = true;
  // A new request also empties the list, or ids from an earlier selection would remain in it.
  requestCollection();
  EXPECT_TRUE(selectionCriteria.collectRequested);
  EXPECT_TRUE(selectedRecordList.recordIds.empty());
  EXPECT_FALSE(selectedRecordList.inUse);
  selectedRecordList.recordIds = {"1     "};
  selectedRecordList.inUse = true;
  clearCollectRequest();
  EXPECT_FALSE(selectionCriteria.collectRequested);
  EXPECT_TRUE(selectedRecordList.recordIds.empty());
  EXPECT_FALSE(selectedRecordList.inUse);
}

TEST(ReportDescription, CasesOfTheFlagsAndDates) {
  const std::string pad = std::string(73, ' ');
  // Descriptions are set right in 73 columns: "(Selection:=Type)" has 17 characters and gets 56
  // spaces in front.
  auto justified = [&](const std::string& text) {
    return pad.substr(0, 73 - text.size()) + text;
  };
  SelectionCriteria types;
  types.typesMarked = true;
  EXPECT_EQ(buildReportDescription(types), justified("(Selection:=Type)"));

  SelectionCriteria datesQty;
  datesQty.firstDate = julianDay(1, 4, 1995);
  datesQty.secondDate = julianDay(30, 4, 1995);
  datesQty.quantityOnly = "q";
  EXPECT_EQ(buildReportDescription(datesQty),
            justified("(Selection:=01/04/95 to 30/04/95,Qty)"));

  SelectionCriteria all = datesQty;
  all.accountsMarked = all.typesMarked = all.typeGroupsMarked = true;
  // A kind letter alone brings in Cust/Supp, just as marked customers do below.
  all.kindLetter = "c";
  all.auditLetter = "n";
  // With all the parts present the text is 72 characters long, so one space of padding is left in
  // the 73 columns.
  const std::string expected =
      justified("(Selection:=01/04/95 to 30/04/95,A/C,Cust/Supp,Type,GroupType,Qty,Check)");
  EXPECT_EQ(buildReportDescription(all), expected);
  EXPECT_EQ(expected.size(), 73u);

  SelectionCriteria customers;
  customers.custSuppMarked = true;
  customers.auditLetter = "p";
  EXPECT_EQ(buildReportDescription(customers), justified("(Selection:=Cust/Supp,Check)"));
  EXPECT_EQ(buildReportDescription(SelectionCriteria{}), justified("(Selection:=)"));
}

TEST(ApplyMarks, EntriesFromTwoTakeTheListsMarks) {
  tables::DescriptionTables t = makeTables();
  t.accounts.setMark(3, true);
  // The list starts at entry 1, whose mark is ignored. The result tells whether an entry from 2 on
  // was marked, so a lone mark on entry 1 gives false below.
  EXPECT_TRUE(applyMarks(t.accounts, {true, true}));  // entry 1 is never marked
  EXPECT_FALSE(t.accounts.marked(1));
  EXPECT_TRUE(t.accounts.marked(2));
  EXPECT_FALSE(t.accounts.marked(3));  // missing marks are "0"
  EXPECT_FALSE(applyMarks(t.accounts, {true, false, false}));
  EXPECT_FALSE(t.accounts.marked(2));
}

}  // namespace
}  // namespace talvex::selection
