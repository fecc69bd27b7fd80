// Quick sums, Browse tables and the reference search over a small DREC.FIL.
#include "transactions/quick_sums.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "drec_fixture.h"
#include "selection/selection_criteria.h"

namespace talvex::transactions {
namespace {

using testing::DrecTest;

// A sum line has 13 columns for the label, then 10 for the amount and 10 for the VAT, both
// right-aligned, so "Amount" ends in column 23 and "Vat" in column 33. The tests compare whole
// strings, so a single space more or less fails them.
const std::string kHeading = "                 Amount       Vat";

// EXPECT_TRUE rather than ASSERT_TRUE, because gtest's fatal assertions need a function returning
// void. After a failure the lines are still returned, so a caller that indexes the result depends
// on the call having filled it.
std::vector<std::string> sums(shell::CommandId command) {
  std::vector<std::string> lines;
  EXPECT_TRUE(quickSumLines(command, lines));
  return lines;
}

// A figure holds 10 characters, sign included: 9999999.99 and -999999.99 just fit, and one cent
// further takes 11 and overflows. Adding 0.3333 three times gives 0.33, then 0.6633 kept as 0.66,
// then 0.9933 kept as 0.99. In the last case the 5000000 would bring the sum back to a width that
// fits, yet the overflow stays.
TEST(MoneySum, HeldToTheCentAfterEveryAddition) {
  struct Case {
    std::vector<double> amounts;
    std::string figure;
  };
  const Case cases[] = {
      {{}, "      0.00"},
      {{117.5, -20.0}, "     97.50"},
      {{0.005, 0.005}, "      0.02"},            // 0.01, then 0.015 rounds up again
      {{0.3333, 0.3333, 0.3333}, "      0.99"},  // not 1.00: each sum is kept as shown
      {{-0.004}, "      0.00"},                  // no "-0.00"
      {{-12.345}, "    -12.35"},                 // half away from zero
      {{9999999.99}, "9999999.99"},
      {{-999999.99}, "-999999.99"},
      {{9999999.99, 0.01}, "*OVERFLOW*"},
      {{-999999.99, -0.01}, "*OVERFLOW*"},
      {{-999999.99, -0.01, 5000000}, "*OVERFLOW*"},  // stays overflowed
  };
  for (const Case& c : cases) {
    // A new sum for each case, since an overflow is never cleared by later additions.
    MoneySum sum;
    for (double a : c.amounts) sum.add(a);
    EXPECT_EQ(sum.figure(), c.figure) << c.figure;
  }
}

// Type code 2 is "Sales", the first line shown, because code 1 is the blank entry. An amount
// without the incoming flag counts as minus, so Sales is 117.50 - 20.00 = 97.50.
TEST_F(DrecTest, QuickTypeOfTheWorkedExample) {
  TransactionRecord in = entry("1", 117.50, kFlagIncoming);
  in.typeCode = 2;
  in.vat = 17.50;
  TransactionRecord out = entry("2", 20.00);
  out.typeCode = 2;
  out.vat = vatCodeValue(2);  // a VAT code, not money
  store({in, out});
  const std::vector<std::string> expected = {
      kHeading,
      "Sales             97.50     17.50",
      "Rent               0.00      0.00",
      "Wages              0.00      0.00",
      "                  97.50     17.50",
  };
  EXPECT_EQ(sums(shell::CommandId::kQuickType), expected);
}

// A transfer is two records of the same amount, one outgoing from account 2 and one incoming to
// account 3.
TEST_F(DrecTest, TransfersCountInQuickAccountOnly) {
  TransactionRecord from = entry("1", 50, kFlagTransferPart);
  from.accountCode = 2;
  from.typeCode = 2;
  TransactionRecord to = entry("2", 50, kFlagTransferPart | kFlagIncoming);
  to.accountCode = 3;
  to.typeCode = 2;
  TransactionRecord sale = entry("3", 10, kFlagIncoming);
  sale.accountCode = 2;
  sale.typeCode = 2;
  store({from, to, sale});
  // Bank is -50 + 10 = -40 and Cash is +50. The two halves cancel in the total, which leaves the
  // 10 of the sale.
  EXPECT_EQ(sums(shell::CommandId::kQuickAccount),
            (std::vector<std::string>{kHeading, "Bank             -40.00      0.00",
                                      "Cash              50.00      0.00",
                                      "                  10.00      0.00"}));
  EXPECT_EQ(sums(shell::CommandId::kQuickType)[1], "Sales             10.00      0.00");
}

// Code 0 and the blank entry's code 1 are gathered in one line: -12.50 - 4.00 = -16.50. That line
// is part of the total, 30.00 - 16.50 = 13.50.
TEST_F(DrecTest, NoEntryLineOfQuickCustomerAndQuickGroupType) {
  TransactionRecord smith = entry("1", 30, kFlagIncoming);
  smith.custSuppCode = 2;
  smith.typeGroupCode = 2;
  TransactionRecord none = entry("2", 12.5);
  none.custSuppCode = 0;
  TransactionRecord blank = entry("3", 4);
  blank.custSuppCode = 1;
  blank.typeGroupCode = 1;
  store({smith, none, blank});
  EXPECT_EQ(sums(shell::CommandId::kQuickCustomer),
            (std::vector<std::string>{kHeading, "Smith             30.00      0.00",
                                      "Jones              0.00      0.00",
                                      "* No entry       -16.50      0.00",
                                      "                  13.50      0.00"}));
  // The record "none" sets no group code and keeps the one entry() gives, which also ends up under
  // "* No entry". Index 3 is that line and index 4 the total, after the heading, Income and Costs.
  const std::vector<std::string> groups = sums(shell::CommandId::kQuickGroupType);
  EXPECT_EQ(groups[3], "* No entry       -16.50      0.00");
  EXPECT_EQ(groups[4], "                  13.50      0.00");
}

// The records to be left out are 100 each and the counted one is 1.25, so one that slipped in
// would show at once. Quick type has no "* No entry" line, so codes 0 and 1 are missing from the
// total too, unlike in quick customer.
TEST_F(DrecTest, WhatIsNotCounted) {
  TransactionRecord master = entry("*S/001", 100, kFlagIncoming);  // standing-order master
  master.typeCode = 2;
  TransactionRecord edited = entry("2", 100, kFlagIncoming | kFlagEdited);
  edited.typeCode = 2;
  TransactionRecord noType = entry("3", 100, kFlagIncoming);  // code 0: no line
  TransactionRecord blankType = entry("4", 100, kFlagIncoming);  // code 1: the heading's line
  blankType.typeCode = 1;
  TransactionRecord beyond = entry("5", 100, kFlagIncoming);  // names no entry
  beyond.typeCode = 9;
  TransactionRecord counted = entry("6", 1.25, kFlagIncoming);
  counted.typeCode = 3;
  store({master, edited, noType, blankType, beyond, counted});
  EXPECT_EQ(sums(shell::CommandId::kQuickType),
            (std::vector<std::string>{kHeading, "Sales              0.00      0.00",
                                      "Rent               1.25      0.00",
                                      "Wages              0.00      0.00",
                                      "                   1.25      0.00"}));
}

// The two records outside the selection miss it by a single day, 31 March and 1 May, which pins
// both ends of the range. The april record keeps the date entry() gives, so that date must lie in
// April 1995.
TEST_F(DrecTest, ASelectionOfOneMonth) {
  TransactionRecord april = entry("1", 20, kFlagIncoming);
  april.accountCode = 2;
  april.vat = 2.5;
  TransactionRecord march = entry("2", 7, kFlagIncoming);
  march.accountCode = 2;
  march.date = julianDay(31, 3, 1995);
  TransactionRecord may = entry("3", 9);
  may.accountCode = 3;
  may.date = julianDay(1, 5, 1995);
  store({april, march, may});
  // The sums take the selection from this shared object, not from an argument, so it must be set
  // before the call.
  selection::selectionCriteria.selectionActive = true;
  selection::selectionCriteria.firstDate = julianDay(1, 4, 1995);
  selection::selectionCriteria.secondDate = julianDay(30, 4, 1995);
  EXPECT_EQ(sums(shell::CommandId::kQuickAccount),
            (std::vector<std::string>{kHeading, "Bank              20.00      2.50",
                                      "Cash               0.00      0.00",
                                      "                  20.00      2.50"}));
}

// Nothing is stored before the first call: a file without records still gives one line per entry
// plus the total, while a file that cannot be found makes the call return false.
TEST_F(DrecTest, AnEmptyFileShowsZerosAndAMissingOneIsReported) {
  EXPECT_EQ(sums(shell::CommandId::kQuickGroupType),
            (std::vector<std::string>{kHeading, "Income             0.00      0.00",
                                      "Costs              0.00      0.00",
                                      "* No entry         0.00      0.00",
                                      "                   0.00      0.00"}));
  std::filesystem::remove("DREC.FIL");
  // Filled beforehand to show that a failed call clears the caller's vector instead of leaving old
  // lines in it.
  std::vector<std::string> lines{"x"};
  EXPECT_FALSE(quickSumLines(shell::CommandId::kQuickType, lines));
  EXPECT_TRUE(lines.empty());
  EXPECT_FALSE(referenceSearchLines("10").opened);
}

// 6000000 + 4000000 = 10000000.00 needs 11 characters. The overflow marks the Sales amount and the
// total, while the VAT column and the Rent line keep their own figures.
TEST_F(DrecTest, AnOverflowedLineAndItsTotal) {
  TransactionRecord big = entry("1", 6000000, kFlagIncoming);
  big.typeCode = 2;
  TransactionRecord bigger = entry("2", 4000000, kFlagIncoming);
  bigger.typeCode = 2;
  TransactionRecord small = entry("3", 1, kFlagIncoming);
  small.typeCode = 3;
  store({big, bigger, small});
  const std::vector<std::string> lines = sums(shell::CommandId::kQuickType);
  EXPECT_EQ(lines[1], "Sales        *OVERFLOW*      0.00");
  EXPECT_EQ(lines[2], "Rent               1.00      0.00");
  EXPECT_EQ(lines[4], "             *OVERFLOW*      0.00");
}

// Each block is a space line, a rule, a centred title, a rule and then the entries, all but the
// space line padded to 14 columns. The tables are passed in, so no data file or fixture is needed.
TEST(BrowseTables, FiveBlocksInOrder) {
  tables::DescriptionTables t;
  for (const char* e : {"", "Bank"}) t.accounts.append(e);
  t.types.append("");  // only the blank entry: no lines of its own
  for (const char* e : {"", "Income"}) t.typeGroups.append(e);
  for (const char* e : {"", "Smith        c"}) t.custSupp.append(e);
  // The VAT table starts with a real entry instead of a blank one, so its first entry is listed as
  // well.
  for (const char* e : {"17.5", "No Vat"}) t.vat.append(e);
  const std::string d(14, '-');
  const std::vector<std::string> expected = {
      " ", d, "   Accounts   ", d, "Bank          ",
      " ", d, "    Types     ", d,
      " ", d, "  Typegroup   ", d, "Income        ",
      " ", d, "  Cust/Supp.  ", d, "Smith        c",
      " ", d, "     VAT      ", d, "17.5          ", "No Vat        ",
  };
  EXPECT_EQ(browseTableLines(t), expected);
}

// The records come in near pairs: capitals and small letters, reference "10" and "100", value 10
// in both directions, 10 and 10.01, and edited records that match by reference or by value. A
// record whose reference is not set here is listed under its identifier.
class ReferenceSearch : public DrecTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, as store() below works on what the base class prepares.
    DrecTest::SetUp();
    TransactionRecord chq = entry("CHQ101", 25);
    TransactionRecord chqLower = entry("5", 3, kFlagIncoming);
    chqLower.reference = "chq7  ";
    TransactionRecord ten = entry("10", 99.99, kFlagIncoming);
    TransactionRecord hundred = entry("100", 1);
    TransactionRecord valueIn = entry("7", 10, kFlagIncoming);
    valueIn.reference = "INV1  ";
    TransactionRecord valueOut = entry("8", 10);
    valueOut.reference = "X     ";
    TransactionRecord editedRef = entry("9", 55, kFlagEdited);
    editedRef.reference = "10    ";
    TransactionRecord editedValue = entry("11", 10, kFlagEdited | kFlagIncoming);
    editedValue.reference = "OLD   ";
    TransactionRecord other = entry("12", 10.01);
    other.reference = "Y     ";
    store({chq, chqLower, ten, hundred, valueIn, valueOut, editedRef, editedValue, other});
  }
};

TEST_F(ReferenceSearch, TenFindsReferencesAndValues) {
  const ReferenceSearchResult r = referenceSearchLines("10");
  EXPECT_FALSE(r.stopped);
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         " Ref:    Rec.ID   Amount",
                         " 10      10         99.99",
                         " 100     100        -1.00",
                         " INV1    7          10.00",
                         " OLD     11         10.00",  // edited: found by its value only
                         " X       8         -10.00",
                     }));
}

TEST_F(ReferenceSearch, SmallLettersAlsoFindCapitals) {
  EXPECT_EQ(referenceSearchLines("chq").lines,
            (std::vector<std::string>{" Ref:    Rec.ID   Amount", " CHQ101  CHQ101    -25.00",
                                      " chq7    5           3.00"}));
  EXPECT_EQ(referenceSearchLines("CHQ").lines.size(), 2u);  // capitals do not find small letters
}

// No reference starts with a space, so " 10" finds nothing by reference, while the number read
// from it is still 10 and finds the three values.
TEST_F(ReferenceSearch, LeadingSpacesAreKeptForTheReferenceAndDroppedForTheValue) {
  EXPECT_EQ(referenceSearchLines(" 10").lines,
            (std::vector<std::string>{" Ref:    Rec.ID   Amount", " INV1    7          10.00",
                                      " OLD     11         10.00", " X       8         -10.00"}));
  // Read as hexadecimal this would be 10 and list three records; the single line is the heading.
  EXPECT_EQ(referenceSearchLines("0x0A").lines.size(), 1u);  // not a decimal number
}

// An empty text gives no lines at all, not even the heading. A search that finds nothing gives the
// heading alone, so the size is 1.
TEST_F(ReferenceSearch, NothingTypedAndTheSelection) {
  EXPECT_TRUE(referenceSearchLines("").lines.empty());
  selection::selectionCriteria.selectionActive = true;
  selection::selectionCriteria.quantityOnly = "q";  // no record here has a quantity
  EXPECT_EQ(referenceSearchLines("10").lines.size(), 1u);
}

// The limit counts records, so a full result has 501 lines with the heading. Small "r" is used on
// purpose, as it also finds the capital "R" of the references.
TEST_F(DrecTest, ReferenceSearchStopsAt500) {
  std::vector<TransactionRecord> records;
  for (int n = 1; n <= 501; ++n) {
    TransactionRecord r = entry(std::to_string(n), 5);
    // Adding 1000 and dropping the first digit pads to three digits: 7 becomes "1007", then "R007
    // ", six characters like a stored reference.
    r.reference = "R" + std::to_string(1000 + n).substr(1) + "  ";
    records.push_back(r);
  }
  store(records);
  const ReferenceSearchResult r = referenceSearchLines("r");
  EXPECT_TRUE(r.stopped);
  ASSERT_EQ(r.lines.size(), 501u);
  // Sorting starts after the heading, which takes no part in the order.
  EXPECT_TRUE(std::is_sorted(r.lines.begin() + 1, r.lines.end()));
  // The first 500 in key order are kept: the greatest identifier, "99", is the one left out.
  auto listed = [&](const std::string& line) {
    // Compares the whole line, so the column widths must match as well as the reference.
    return std::find(r.lines.begin(), r.lines.end(), line) != r.lines.end();
  };
  EXPECT_FALSE(listed(" R099    99         -5.00"));
  EXPECT_TRUE(listed(" R098    98         -5.00"));
  EXPECT_TRUE(listed(" R501    501        -5.00"));
}

}  // namespace
}  // namespace talvex::transactions
