// Report extraction: key fields, option settling, work lines, chunks and merges, the selected
// record list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "report_fixture.h"
#include "reports/extraction.h"

namespace talvex::reports {
namespace {

using testing::ReportTest;

TEST(DateKey, FifteenthOfMarch2005InEveryForm) {
  const std::int32_t d = transactions::julianDay(15, 3, 2005);
  const std::int32_t today = transactions::julianDay(20, 3, 2005);
  EXPECT_EQ(dateKey('d', false, d, today), "050315");
  EXPECT_EQ(dateKey('m', false, d, today), "0503");
  EXPECT_EQ(dateKey('n', false, d, today), "0315");
  // 1 January 2005 was a Saturday: week 1 started on Monday 27 December 2004, and Monday 14
  // March starts week 12.
  EXPECT_EQ(dateKey('m', true, d, today), "0512");
  EXPECT_EQ(weekNumber(d), 12);
  EXPECT_EQ(weekNumber(transactions::julianDay(13, 3, 2005)), 11);
}

TEST(DateKey, WeekZeroOnlyWhenTheFirstOfJanuaryIsASunday) {
  // 1 January 2017 was a Sunday, 1 January 2018 a Monday, 1 January 2019 a Tuesday.
  EXPECT_EQ(weekNumber(transactions::julianDay(1, 1, 2017)), 0);
  EXPECT_EQ(weekNumber(transactions::julianDay(2, 1, 2017)), 1);
  EXPECT_EQ(weekNumber(transactions::julianDay(8, 1, 2017)), 1);
  EXPECT_EQ(weekNumber(transactions::julianDay(9, 1, 2017)), 2);
  EXPECT_EQ(weekNumber(transactions::julianDay(1, 1, 2018)), 1);
  EXPECT_EQ(weekNumber(transactions::julianDay(7, 1, 2018)), 1);
  EXPECT_EQ(weekNumber(transactions::julianDay(8, 1, 2018)), 2);
  EXPECT_EQ(weekNumber(transactions::julianDay(1, 1, 2019)), 1);
  EXPECT_EQ(weekNumber(transactions::julianDay(7, 1, 2019)), 2);
}

TEST(DateKey, AgeBandsTruncateTowardZero) {
  const std::int32_t today = transactions::julianDay(20, 3, 2005);
  struct Case {
    int age;
    const char* key;
  };
  for (const Case& c : {Case{0, "   0"}, Case{29, "   0"}, Case{30, "  30"}, Case{45, "  30"},
                        Case{-29, "   0"}, Case{-30, " -30"}, Case{400, " 390"},
                        Case{12345, "1233"}}) {
    EXPECT_EQ(dateKey('a', false, today - c.age, today), c.key) << c.age;
  }
}

TEST(VatRateCode, FindsTheTableEntryOrAppendsOne) {
  tables::DescriptionTable vat;
  for (const char* e : {"17.5", "No Vat", "Zero Rated"}) vat.append(e);
  EXPECT_EQ(vatRateCode(117.50, 17.50, vat), "01");
  EXPECT_EQ(vatRateCode(-117.50, -17.50, vat), "01");
  EXPECT_EQ(vatRateCode(100.0, 0.0, vat), "00");
  // A stored VAT code reads back as itself, never one too low.
  for (int code : {1, 2, 3, 7, 29}) {
    EXPECT_EQ(std::stoi(vatRateCode(50.0, transactions::vatCodeValue(code), vat)), code);
  }
  // 5 on 105 is 5.0%, which no entry matches within 0.05: a new entry, used again later.
  EXPECT_EQ(vatRateCode(105.0, 5.0, vat), "04");
  ASSERT_EQ(vat.count(), 4);
  EXPECT_EQ(vat.entry(4), "5.0           0");
  EXPECT_EQ(vatRateCode(210.0, 10.0, vat), "04");
  // A VAT cheque (all of it VAT) has the rate 100.
  EXPECT_EQ(vatRateCode(40.0, 40.0, vat), "05");
  EXPECT_EQ(vat.entry(5).substr(0, 5), "100.0");
  EXPECT_EQ(vat.count(), 5);
}

TEST(CustSuppClass, ClassEBecomesFWhenOutgoing) {
  tables::DescriptionTable cs;
  for (const char* e : {"", "Acme         c", "Bolt         e"}) cs.append(e);
  EXPECT_EQ(custSuppClass(0, true, cs), '-');
  EXPECT_EQ(custSuppClass(1, false, cs), '-');
  EXPECT_EQ(custSuppClass(2, false, cs), 'c');
  EXPECT_EQ(custSuppClass(3, true, cs), 'e');
  EXPECT_EQ(custSuppClass(3, false, cs), 'f');
  EXPECT_EQ(custSuppClass(9, false, cs), ' ');  // beyond the table: no entry
}

TEST(NormaliseVat, SmallAndNegativeVatCountsAsZeroAndNettModeKeepsVatPayments) {
  struct Case {
    double amount, vat;
    bool nett;
    double amountAfter, vatAfter;
  };
  const Case cases[] = {
      {100.0, -5.0, false, 100.0, 0.0},   {100.0, 0.009, false, 100.0, 0.0},
      {100.0, 0.00003, true, 100.0, 0.0}, {117.5, 17.499, false, 117.5, 17.5},
      {117.5, 17.5, true, 100.0, 17.5},   {50.0, 50.0, true, 50.0, 50.0},
  };
  for (const Case& c : cases) {
    transactions::TransactionRecord t;
    t.amount = c.amount;
    t.vat = c.vat;
    normaliseVat(t, c.nett);
    EXPECT_DOUBLE_EQ(t.amount, c.amountAfter) << c.amount << " " << c.vat;
    EXPECT_DOUBLE_EQ(t.vat, c.vatAfter) << c.amount << " " << c.vat;
  }
}

TEST(AppendMoney, TwoDecimalsHalfAwayFromZero) {
  struct Case {
    double v;
    const char* text;
  };
  for (const Case& c : {Case{0, "0.00"}, Case{-0.001, "0.00"}, Case{2.675, "2.68"},
                        Case{-2.675, "-2.68"}, Case{150, "150.00"}, Case{-19804.08, "-19804.08"},
                        Case{0.005, "0.01"}, Case{1e15, "1000000000000000.00"}}) {
    std::string out;
    appendMoney(out, c.v);
    EXPECT_EQ(out, c.text) << c.v;
  }
}

TEST(NormaliseOptions, TwoCapitalsTheAccountWinsAndTheDateKeysLast) {
  ReportInstructions r;
  setOptionFields(r, "DPxpxnnxgxxxxxxn");
  ReportSettings s;
  normaliseOptions(r, s, false, false, true);
  tables::CodeWidths w;
  planKey(r, s, w, 3);
  EXPECT_EQ(s.sortPriority, kAccountColumn);
  EXPECT_EQ(s.topColumn, kAccountColumn);
  EXPECT_EQ(r.dateColumn, 'd');
  EXPECT_EQ(r.accountColumn, 'p');
  EXPECT_FALSE(s.keyParts[kAccountColumn]);
  EXPECT_TRUE(s.keyParts[kDateColumn]);
  EXPECT_TRUE(s.keyParts[kTypeColumn]);

  transactions::TransactionRecord t;
  t.accountCode = 3;
  t.typeCode = 4;
  std::string key;
  appendKeyPart(key, r, s, t, "050315", "", ' ');
  EXPECT_EQ(key, "34050315");  // account (primary), type, then the date last

  const WorkLineFields f = parseWorkLine(key + "/150.00/0", r, s);
  EXPECT_EQ(f.account, 3);
  EXPECT_EQ(f.type, 4);
  EXPECT_EQ(f.dateKey, 50315);
}

TEST(NormaliseOptions, WeekGroupingNetAndExclusions) {
  ReportInstructions r;
  setOptionFields(r, "WgxGxtbxnxEpExxa");
  r.isListing = true;
  ReportSettings s;
  normaliseOptions(r, s, true, false, true);
  EXPECT_TRUE(s.weekMode);
  EXPECT_EQ(r.dateColumn, 'm');
  EXPECT_TRUE(s.groupAccounts);
  EXPECT_FALSE(s.groupTypes);  // no TPGROUP.TXT
  EXPECT_EQ(r.typeColumn, 'p');
  EXPECT_EQ(s.sortPriority, kRecordIdColumn);  // the last capital rule wins
  EXPECT_EQ(s.listingBreakColumn, kRecordIdColumn);
  EXPECT_TRUE(s.nettMode);
  EXPECT_EQ(r.reportName, "Nett of VAT");
  EXPECT_TRUE(s.excludeEdits);
  EXPECT_TRUE(s.hasQuantities && s.hasValues && s.hasVat);
  EXPECT_EQ(r.referenceColumn, 'E');  // not folded
}

TEST(ParseWorkLine, FiguresThatDoNotConvertReadAsZero) {
  ReportInstructions r;
  setOptionFields(r, "xpxxxaaxgxxxxxxa");
  ReportSettings s;
  normaliseOptions(r, s, false, false, true);
  tables::CodeWidths w;
  planKey(r, s, w, 3);
  const WorkLineFields f = parseWorkLine("2/12/0/150.00/zz/17.50", r, s);
  EXPECT_EQ(f.account, 2);
  EXPECT_EQ(f.quantityIn, 12);
  EXPECT_EQ(f.quantityOut, 0);
  EXPECT_DOUBLE_EQ(f.valueIn, 150.0);
  EXPECT_DOUBLE_EQ(f.valueOut, 0.0);
  EXPECT_DOUBLE_EQ(f.vatIn, 17.5);
  EXPECT_DOUBLE_EQ(f.vatOut, 0.0);  // missing
}

// ---- Extraction against DREC.FIL ----

class ExtractionTest : public ReportTest {};

TEST_F(ExtractionTest, WorkLinesOfASummary) {
  store({tx(1, day(15, 3, 2005), 2, 3, 1, 150.0, 0, true, 12),
         tx(2, day(16, 3, 2005), 3, 4, 2, 117.5, 17.5, false, 3),
         tx(3, day(17, 3, 2005), 2, 3, 1, 20.0, 0.004, true)});
  settle("xpxpxaaxgxxxxxxb");
  extractWorkLines();
  EXPECT_TRUE(extraction.dataAvailable);
  EXPECT_EQ(extraction.chunkNumber, 1);
  // Type then account (width 1 each); quantities, values, VAT; the coded VAT counts as 0.
  // The first two have equal keys, so their order is open: compared sorted.
  std::vector<std::string> lines = readAll();
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"32/0/0/20.00/0/0.00/0", "32/12/0/150.00/0/0.00/0",
                                             "43/0/3/0/117.50/0/17.50"}));
  EXPECT_TRUE(workFilesLeft().empty());
}

TEST_F(ExtractionTest, EditedRecordsAndStandingOrdersStayOutOfSummaries) {
  auto edited = tx(2, day(1, 3, 2005), 2, 3, 1, 5.0, 0, true);
  edited.flags |= transactions::kFlagEdited;
  auto master = tx(3, day(1, 3, 2005), 2, 3, 1, 7.0, 0, true);
  master.recordId = "*S/1  ";
  store({tx(1, day(1, 3, 2005), 2, 3, 1, 1.0, 0, true), edited, master});
  settle("xpxxxtnxgxxxxxxn");
  extractWorkLines();
  EXPECT_EQ(readAll(), std::vector<std::string>{"2/1.00/0"});
  // A listing keeps them unless an "e" column leaves them out.
  settle("xpxxxtnxgxxxxxxn", true);
  extractWorkLines();
  EXPECT_EQ(readAll().size(), 3u);
  settle("xpxxxtnxgxpxexxn", true);
  extractWorkLines();
  EXPECT_EQ(readAll().size(), 1u);
}

TEST_F(ExtractionTest, ListingLinesEndInTheRecordIdentifier) {
  store({tx(12, day(15, 3, 2005), 3, 3, 1, 1.0, 0, true),
         tx(7, day(16, 3, 2005), 2, 3, 1, 1.0, 0, true)});
  settle("xPxxxnnxgxpxpxxn", true);
  extractWorkLines();
  const std::string id12 = transactions::formatRecordId(12), id7 = transactions::formatRecordId(7);
  EXPECT_EQ(readAll(), (std::vector<std::string>{"2     7" + id7, "3    12" + id12}));
  // "P" in the record identifier orders by it instead.
  settle("xPxxxnnxgxpxPxxn", true);
  extractWorkLines();
  EXPECT_EQ(readAll(), (std::vector<std::string>{"     7     7" + id7, "    12    12" + id12}));
}

TEST_F(ExtractionTest, NothingPassingMakesNoData) {
  store({tx(1, day(1, 1, 2004), 2, 3, 1, 1.0, 0, true)});
  selection::selectionCriteria.selectionActive = true;
  selection::selectionCriteria.firstDate = day(1, 1, 2005);
  selection::selectionCriteria.secondDate = day(31, 12, 2005);
  settle("xpxxxtnxgxxxxxxn");
  extractWorkLines();
  EXPECT_FALSE(extraction.dataAvailable);
  EXPECT_TRUE(readAll().empty());
  EXPECT_TRUE(workFilesLeft().empty());
}

// n records, each its own account-less line keyed by date, in a scrambled order.
std::vector<transactions::TransactionRecord> many(int n) {
  std::vector<transactions::TransactionRecord> records;
  for (int i = 1; i <= n; ++i) {
    const int spread = (i * 7919) % n;
    records.push_back(ReportTest::tx(i, transactions::julianDay(1, 1, 2000) + spread, 2, 3, 1,
                                     i, 0, true));
  }
  return records;
}

bool keysAscend(const std::vector<std::string>& lines) {
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i - 1].substr(0, lines[i - 1].find('/')) > lines[i].substr(0, lines[i].find('/'))) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> fileLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

TEST_F(ExtractionTest, Exactly2000LinesMakeAChunkAndAMarkerChunk) {
  store(many(2000));
  settle("Dxxxxtnxgxxxxxxn");
  extractWorkLines();
  EXPECT_EQ(extraction.chunkNumber, 3);
  EXPECT_EQ(extraction.mergeNames, std::vector<std::string>{"MERG2.TXT"});
  EXPECT_EQ(workFilesLeft(), std::vector<std::string>{"TEMPREP.TXT"});
  const std::vector<std::string> raw = fileLines(dataPath("TEMPREP.TXT"));
  ASSERT_EQ(raw.size(), 2001u);
  EXPECT_EQ(raw.back(), "\xFA\r");
  const std::vector<std::string> lines = readAll();
  EXPECT_EQ(lines.size(), 2000u);
  EXPECT_TRUE(keysAscend(lines));
}

TEST_F(ExtractionTest, FortyFiveHundredLinesMergeInOnePassIntoMerg2) {
  store(many(4500));
  settle("Dxxxxtnxgxxxxxxn");
  extractWorkLines();
  EXPECT_EQ(extraction.chunkNumber, 4);
  EXPECT_EQ(extraction.mergeNames, std::vector<std::string>{"MERG2.TXT"});
  EXPECT_EQ(fileLines(dataPath("TEMPREP.TXT")).size(), 4501u);
  const std::vector<std::string> lines = readAll();
  EXPECT_EQ(lines.size(), 4500u);
  EXPECT_TRUE(keysAscend(lines));
  removeWorkFiles();
  EXPECT_TRUE(workFilesLeft().empty());
}

TEST_F(ExtractionTest, MoreChunksThanTheFanInMergeInLevelsAndKeepEveryLineInOrder) {
  struct Case {
    int fanIn, lines, chunkNumber;
    std::vector<std::string> merges;
  };
  const Case cases[] = {
      // COLL1-4 make MERG2 as COLL4 is written, COLL5-8 make MERG3; MERG2, MERG3, COLL9 and
      // COLL10 (the last, shorter one) make MERG4, the work file.
      {4, kChunkLines * 9 + 700, 11, {"MERG2.TXT", "MERG3.TXT", "MERG4.TXT"}},
      // COLL1+2 make MERG2, COLL3+4 MERG3, and those two MERG4 a level up; MERG4 and COLL5
      // make MERG5.
      {2, kChunkLines * 4 + 100, 6, {"MERG2.TXT", "MERG3.TXT", "MERG4.TXT", "MERG5.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fanIn);
    std::filesystem::remove(dataPath("DREC.FIL"));
    mergeFanIn = c.fanIn;
    store(many(c.lines));
    settle("Dxxxxtnxgxxxxxxn");
    extractWorkLines();
    mergeFanIn = kMergeFanIn;
    EXPECT_EQ(extraction.chunkNumber, c.chunkNumber);
    EXPECT_EQ(extraction.mergeNames, c.merges);
    EXPECT_EQ(workFilesLeft(), std::vector<std::string>{"TEMPREP.TXT"});
    std::vector<std::string> lines = readAll();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.lines));
    EXPECT_TRUE(keysAscend(lines));
    // Every transaction is there once: the values 1..lines.
    std::vector<int> values;
    for (const std::string& l : lines) values.push_back(std::stoi(l.substr(l.find('/') + 1)));
    std::sort(values.begin(), values.end());
    for (int i = 0; i < c.lines; ++i) ASSERT_EQ(values[static_cast<std::size_t>(i)], i + 1);
    removeWorkFiles();
  }
}

// Each line counted once whatever the keys: n incoming transactions of 1.00 spread over
// accounts, types, groups, customers, dates and check marks give n lines worth n.00 in all.
TEST_F(ExtractionTest, EveryLineIsReadBackWhateverTheKeysAndTheChunkCount) {
  struct KeySet {
    const char* name;
    const char* options;  // file order: date account cust type group value qty check ...
  };
  const KeySet keySets[] = {
      {"none", "xxxxxtnxgxxxxxxn"},        {"date", "dxxxxtnxgxxxxxxn"},
      {"date primary", "Dxxxxtnxgxxxxxxn"}, {"account", "xpxxxtnxgxxxxxxn"},
      {"customer", "xxpxxtnxgxxxxxxn"},    {"type", "xxxpxtnxgxxxxxxn"},
      {"type group", "xxxxptnxgxxxxxxn"},  {"check", "xxxxxtnpgxxxxxxn"},
      {"class", "xxxxxtnxgxxpxxxn"},       {"VAT rate", "xxxxxtnxgxxxxpxn"},
      {"all", "dpppptnpgxxpxpxn"},
  };
  for (const int n : {1, 2000, 2001, 4001, 6100}) {
    std::filesystem::remove(dataPath("DREC.FIL"));
    std::vector<transactions::TransactionRecord> records;
    for (int i = 1; i <= n; ++i) {
      transactions::TransactionRecord r =
          tx(i, day(1, 1, 2004) + i % 40, 2 + i % 3, 2 + i % 4, 1 + i % 3, 1.0, 0, true, 0,
             1 + i % 3);
      r.auditMark = (i % 2 == 0) ? "c" : " ";
      records.push_back(r);
    }
    store(records);
    for (const KeySet& k : keySets) {
      SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(n) + " lines");
      settle(k.options);
      extractWorkLines();
      const std::vector<std::string> lines = readAll();
      ASSERT_EQ(lines.size(), static_cast<std::size_t>(n));
      long cents = 0;
      for (const std::string& l : lines) {
        ASSERT_NE(l, std::string(1, kEndMarker));
        cents += std::lround(parseWorkLine(l, reportInstructions, reportSettings).valueIn * 100);
      }
      EXPECT_EQ(cents, 100L * n);
      if (n >= kChunkLines) {
        const std::vector<std::string> raw = fileLines(dataPath("TEMPREP.TXT"));
        ASSERT_EQ(raw.size(), static_cast<std::size_t>(n) + 1);
        EXPECT_EQ(raw.back(), "\xFA\r");
      }
      removeWorkFiles();
    }
  }
}

// A work line made of the marker byte alone (a check mark 0xFA, no figures) is a line like any
// other: it neither ends the work lines early nor moves the marker.
TEST_F(ExtractionTest, ALineLikeTheEndMarkerIsNotTakenForIt) {
  std::vector<transactions::TransactionRecord> records;
  const int n = 2001;
  for (int i = 1; i <= n; ++i) {
    transactions::TransactionRecord r = tx(i, day(1, 1, 2004), 2, 3, 1, 1.0, 0, true);
    r.auditMark = (i % 3 == 0) ? "\xFA" : (i % 3 == 1 ? "\xFF" : "c");
    records.push_back(r);
  }
  store(records);
  settle("xxxxxnnpgxxxxxnn");
  extractWorkLines();
  ASSERT_GT(extraction.chunkNumber, 1);
  const std::vector<std::string> lines = readAll();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(1, '\xFA')), n / 3);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(1, '\xFF')), (n + 2) / 3);
  EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end()));
}

std::vector<std::string> sortedLines() {
  std::vector<std::string> lines = ReportTest::readAll();
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST_F(ExtractionTest, TheSelectedRecordListIsCollectedAndThenUsed) {
  store({tx(1, day(1, 1, 2004), 2, 3, 1, 1.0, 0, true),
         tx(2, day(1, 2, 2005), 2, 3, 1, 2.0, 0, true),
         tx(3, day(1, 3, 2005), 2, 3, 1, 4.0, 0, true)});
  selection::SelectionCriteria& c = selection::selectionCriteria;
  c.selectionActive = true;
  c.firstDate = day(1, 1, 2005);
  c.secondDate = day(31, 12, 2005);
  selection::requestCollection();
  settle("xpxxxtnxgxxxxxxn");
  extractWorkLines();
  EXPECT_EQ(sortedLines(), (std::vector<std::string>{"2/2.00/0", "2/4.00/0"}));
  EXPECT_FALSE(c.collectRequested);
  EXPECT_TRUE(selection::selectedRecordList.inUse);
  EXPECT_EQ(selection::selectedRecordList.recordIds,
            (std::vector<std::string>{transactions::formatRecordId(2),
                                      transactions::formatRecordId(3)}));
  // A record added later is not in the list, so later reports do not see it.
  store({tx(4, day(1, 4, 2005), 2, 3, 1, 8.0, 0, true)});
  extractWorkLines();
  EXPECT_EQ(sortedLines(), (std::vector<std::string>{"2/2.00/0", "2/4.00/0"}));
  // A fresh collection sees it.
  selection::requestCollection();
  extractWorkLines();
  EXPECT_EQ(sortedLines(), (std::vector<std::string>{"2/2.00/0", "2/4.00/0", "2/8.00/0"}));
}

TEST_F(ExtractionTest, SpillingAChunkDiscardsTheList) {
  store(many(2100));
  selection::SelectionCriteria& c = selection::selectionCriteria;
  c.selectionActive = true;
  selection::requestCollection();
  settle("Dxxxxtnxgxxxxxxn");
  extractWorkLines();
  EXPECT_FALSE(selection::selectedRecordList.inUse);
  EXPECT_TRUE(selection::selectedRecordList.recordIds.empty());
  EXPECT_FALSE(c.collectRequested);
  EXPECT_EQ(readAll().size(), 2100u);  // the file was read on to its end
}

TEST_F(ExtractionTest, CodesBeyondTheirTablesKeyAsTheBlankEntryInTheirFieldsWidth) {
  // Tables: 4 accounts, 5 types, 3 type groups, 3 customers/suppliers, 3 VAT entries; every
  // key field one digit wide (VAT two). Codes beyond them, as after a table was shortened.
  store({tx(1, day(1, 3, 2005), 12, 3, 2, 10.0, 0, true, 0, 2),
         tx(2, day(1, 3, 2005), 2, 9, 7, 20.0, 0.0005, false, 0, 25),  // VAT code 50
         tx(3, day(1, 3, 2005), 3, 4, 3, 5.0, 0, true, 0, 3)});
  // Type group, type, VAT rate, customer/supplier, account; values "t".
  settle("xpppptnxgxxxxpxn");
  extractWorkLines();
  EXPECT_EQ(readAll(), (std::vector<std::string>{"110012/0/20.00", "230021/10.00/0",
                                                 "340033/5.00/0"}));
  // A standing transfer's type is an account number: checked against the account table.
  for (const char* e : {"Loan", "Card", "Petty"}) tables::descriptionTables.accounts.append(e);
  tables::descriptionTables.widths = tables::computeCodeWidths(tables::descriptionTables);
  auto transfer = tx(4, day(1, 3, 2005), 2, 6, 0, 1.0, 0, false);
  transfer.recordId = "*S/1  ";
  transfer.flags |= transactions::kFlagTransferPart;
  transactions::unpackFlags(transfer);
  ASSERT_TRUE(transfer.isStandingTransfer);
  store({transfer, tx(5, day(1, 3, 2005), 2, 6, 0, 1.0, 0, false)});
  settle("xxxPxnnxgxpxxxxn", true);
  extractWorkLines();
  auto id = [](int n) { return transactions::formatRecordId(n); };
  // Type (one digit), reference right-aligned in 6, record identifier.
  EXPECT_EQ(readAll(), (std::vector<std::string>{"1     2" + id(2), "1     5" + id(5),
                                                 "3     1" + id(1), "4     3" + id(3),
                                                 "6     4*S/1  "}));
}

TEST_F(ExtractionTest, BalanceLinesAccountsTypesAndVatTotals) {
  store({tx(1, day(15, 3, 2005), 2, 3, 2, 117.5, 17.5, true),
         tx(2, day(16, 3, 2005), 3, 4, 2, 40.0, 0, false),
         tx(3, day(16, 3, 2005), 0, 3, 1, 10.0, 0, false)});
  reportInstructions = ReportInstructions{};
  reportInstructions.isBalance = true;
  forceBalanceOptions(reportInstructions);
  normaliseOptions();
  planKey();
  extractWorkLines();
  EXPECT_TRUE(extraction.vatTotalsAdded);
  ASSERT_EQ(tables::descriptionTables.typeGroups.count(), 4);
  EXPECT_EQ(tables::descriptionTables.typeGroups.entry(4).substr(0, 12), kVatTotalsEntry);
  // Key: type group, type, account (zeros); accounts first, then the types (money out first),
  // then the VAT totals (VAT out, VAT in). Account 4 had no transaction: no line.
  EXPECT_EQ(readAll(), (std::vector<std::string>{"002/117.50/0.00", "003/0.00/40.00",
                                                 "130/10.00/0", "230/0/100.00", "240/40.00/0",
                                                 "400/0.00/17.50"}));
}

}  // namespace
}  // namespace talvex::reports
