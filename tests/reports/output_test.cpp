// Report output pieces: the page title, printer codes, the date column, Print tables' rows and
// the balance summary's figures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_fixture.h"
#include "reports/report_output.h"
#include "reports/summaries.h"
#include "screen/scripted_backend.h"
#include "shell/control_settings.h"
#include "tables/description_tables.h"

namespace talvex::reports {
namespace {

TEST(PageTitle, NameCentredWithTheOddSpaceOnTheRight) {
  // w = 51 - 6 = 45; "By group" leaves 37 spaces: 18 before it, 19 after.
  EXPECT_EQ(buildPageTitle("Tester", false, "By group", "20/03/05"),
            "Tester" + std::string(18, ' ') + "By group" + std::string(19, ' ') +
                "Date 20/03/05 page ");
  // The indent shifts the name, and so shortens w.
  EXPECT_EQ(buildPageTitle("Tester", true, "", "20/03/05"),
            "      Tester" + std::string(39, ' ') + "Date 20/03/05 page ");
}

TEST(PageTitle, ALongNameLeavesOnlyDateAndPage) {
  const std::string name(45, 'N');  // w for "Tester" is 45: not shorter, so not in the title
  const std::string title = buildPageTitle("Tester", false, name, "20/03/05");
  EXPECT_EQ(title.size(), 72u);
  EXPECT_EQ(title, std::string(53, ' ') + "Date 20/03/05 page ");
}

TEST(PrinterCodes, ThreeDigitGroupsUpToAZeroOrANonNumber) {
  EXPECT_EQ(printerCodeBytes("027069"), "\x1b" "E");
  EXPECT_EQ(printerCodeBytes("027069000027071"), "\x1b" "E");
  EXPECT_EQ(printerCodeBytes("0270x9027"), "\x1b");
  EXPECT_EQ(printerCodeBytes("02706"), "\x1b");
  EXPECT_EQ(printerCodeBytes("999"), "");
  EXPECT_EQ(printerCodeBytes(""), "");
}

TEST(DateColumn, KeysWrittenBackIntoTheirPattern) {
  EXPECT_EQ(dateColumnText('d', 50315), "05/03/15");
  EXPECT_EQ(dateColumnText('m', 503), "05/03");
  EXPECT_EQ(dateColumnText('n', 315), "03/15");
  EXPECT_EQ(dateColumnText('m', 512), "05/12");  // a week key, YY/WW
  EXPECT_EQ(dateColumnText('a', 30), "   30");
  EXPECT_EQ(dateColumnText('a', -30), "  -30");
}

TEST(FigureColumns, FiguresThatFitAreRightAlignedWiderOnesKeptWhole) {
  const std::pair<double, const char*> money[] = {
      {117.5, "    117.50"},          {-17.5, "    -17.50"},
      {9999999.99, "9999999.99"},     {-999999.99, "-999999.99"},
      {10000000.0, "10000000.00"},    {-1000000.0, "-1000000.00"},
      {-1234567890.12, "-1234567890.12"},
  };
  for (const auto& [value, shown] : money) EXPECT_EQ(moneyColumn(value), shown) << value;
  const std::pair<std::int64_t, const char*> quantities[] = {
      {5, "      5"}, {-250, "   -250"}, {9999999, "9999999"}, {12000000, "12000000"},
      {-1000000, "-1000000"}};
  for (const auto& [n, shown] : quantities) EXPECT_EQ(quantityColumn(n), shown) << n;
}

TEST(PrintTables, OneRowPerEntryOfTheLongestTable) {
  tables::DescriptionTables t;
  auto fill = [](tables::DescriptionTable& table, int n, const std::string& stem) {
    table.append("");
    for (int i = 2; i <= n; ++i) table.append(stem + std::to_string(i));
  };
  fill(t.accounts, 5, "Account ");
  fill(t.types, 8, "Type ");
  fill(t.typeGroups, 3, "Group ");
  fill(t.custSupp, 20, "Customer ");
  const std::vector<std::string> rows = tableRows(t);
  ASSERT_EQ(rows.size(), 20u);  // the heading and rows 2 to 20
  EXPECT_EQ(rows[0], "    A/C           Type          Typegroup     Cust/Supp.");
  EXPECT_EQ(rows[1], "2   Account 2     Type 2        Group 2       Customer 2    ");
  EXPECT_EQ(rows[7], "8                 Type 8                      Customer 8    ");
  EXPECT_EQ(rows[19], "20" + std::string(44, ' ') + "Customer 20   ");

  // Row numbers of five digits are printed whole; the columns after them move right.
  t.custSupp.clear();
  fill(t.custSupp, 10000, "Customer ");
  const std::vector<std::string> many = tableRows(t);
  ASSERT_EQ(many.size(), 10000u);
  EXPECT_EQ(many[9998], "9999" + std::string(42, ' ') + "Customer 9999 ");
  EXPECT_EQ(many[9999], "10000" + std::string(42, ' ') + "Customer 10000");

  tables::DescriptionTables empty;
  for (auto* table : {&empty.accounts, &empty.types, &empty.typeGroups, &empty.custSupp}) {
    table->append("");
  }
  EXPECT_EQ(tableRows(empty).size(), 1u);  // no rows below 2
}

// The balance summary works on output.balanceList; with no destination nothing is written.
BalanceEntry entry(const std::string& label, double amount) {
  std::string text = label;
  text.resize(13, ' ');
  return {text, amount};
}

class BalanceSummary : public ::testing::Test {
 protected:
  void SetUp() override {
    output = OutputState{};
    reportInstructions = ReportInstructions{};
    reportInstructions.isBalance = true;
    reportInstructions.destination = Destination::kNone;
  }
};

TEST_F(BalanceSummary, TheExampleSale) {
  output.balanceList = {entry("Sales", -100.0), entry("Bank        a", 117.5),
                        entry("VAT totals", -17.5)};
  printBalanceSummary();
  EXPECT_DOUBLE_EQ(output.income, 117.5);
  EXPECT_DOUBLE_EQ(output.expenditure, 0.0);
  EXPECT_DOUBLE_EQ(output.assets, 117.5);
  EXPECT_DOUBLE_EQ(output.debts, 0.0);
  EXPECT_TRUE(output.balanceList.empty());
}

TEST_F(BalanceSummary, EqualNamesAreMergedBeforeTheyCount) {
  // Rent -100 and +150 merged is an expenditure of 50, not income 100 and expenditure 150.
  output.balanceList = {entry("Rent", -100.0), entry("Rent", 150.0), entry("Loan        a", -80.0),
                        entry("Bank        a", 20.0)};
  printBalanceSummary();
  EXPECT_DOUBLE_EQ(output.income, 0.0);
  EXPECT_DOUBLE_EQ(output.expenditure, 50.0);
  EXPECT_DOUBLE_EQ(output.assets, 20.0);
  EXPECT_DOUBLE_EQ(output.debts, 80.0);
}

TEST_F(BalanceSummary, TwoEntriesGiveNoFigures) {
  output.balanceList = {entry("Sales", -100.0), entry("Bank        a", 100.0)};
  const int before = output.linesOnPage;
  printBalanceSummary();
  EXPECT_DOUBLE_EQ(output.income, 0.0);
  EXPECT_DOUBLE_EQ(output.assets, 0.0);
  EXPECT_EQ(output.linesOnPage, before);  // not even the empty line
}

TEST_F(BalanceSummary, LabelsOfPrintedBalanceLinesAndWhatTheyCountAs) {
  tables::DescriptionTables& t = tables::descriptionTables;
  t = tables::DescriptionTables{};
  for (const char* e : {"", "Bank"}) t.accounts.append(e);
  for (const char* e : {"", "Sales", "Rent"}) t.types.append(e);
  for (const char* e : {"", "Income"}) t.typeGroups.append(e);
  t.widths = tables::computeCodeWidths(t);
  forceBalanceOptions(reportInstructions);
  buildHeading(reportInstructions);
  normaliseOptions(reportInstructions, reportSettings, false, false, true);
  planKey(reportInstructions, reportSettings, t.widths, t.typeGroups.count());

  struct Line {
    int account, type, group;
    double in, out;
    std::string label;  // the 13 characters before the amount, or the whole short label
  };
  const Line lines[] = {
      {2, 0, 0, 117.5, 50.0, "Bank        a"},  // the account: in less out is an asset
      {0, 2, 0, 0.0, 80.0, "Sales        "},   // a type without a group: income
      {0, 3, 1, 30.0, 0.0, "             "},   // a type in group "none": expenditure
      {0, 2, 2, 0.0, 20.0, "Income       "},   // a type in a group: the group's name
      {0, 0, 0, 50.0, 0.0, " "},               // a transfer leg out of the account: none
  };
  for (const Line& l : lines) {
    output.groupKeys = WorkLineFields{};
    output.groupKeys.account = l.account;
    output.groupKeys.type = l.type;
    output.groupKeys.typeGroup = l.group;
    output.groupSums = Figures{};
    output.groupSums.valueIn = l.in;
    output.groupSums.valueOut = l.out;
    const std::size_t before = output.balanceList.size();
    printGroupLine();
    ASSERT_EQ(output.balanceList.size(), before + 1) << l.label;
    const BalanceEntry& added = output.balanceList.back();
    EXPECT_EQ(added.label, l.label);
    EXPECT_DOUBLE_EQ(added.amount, l.in - l.out) << l.label;
  }
  printBalanceSummary();
  EXPECT_DOUBLE_EQ(output.assets, 67.5);
  EXPECT_DOUBLE_EQ(output.income, 100.0);
  EXPECT_DOUBLE_EQ(output.expenditure, 30.0);  // not the 50.00 that left by transfer
  EXPECT_DOUBLE_EQ(output.debts, 0.0);
}

TEST_F(BalanceSummary, AnUnlabelledLineCountsNowhere) {
  output.balanceList = {{std::string("  "), -40.0}, entry("Sales", -10.0),
                        entry("Bank        a", 50.0)};
  printBalanceSummary();
  EXPECT_DOUBLE_EQ(output.income, 10.0);
  EXPECT_DOUBLE_EQ(output.assets, 50.0);
  EXPECT_DOUBLE_EQ(output.expenditure + output.debts, 0.0);
}

// A screen summary keyed by type group then type: the header lines and the sub-total are
// yellow, the group lines and the totals white, all on blue.
class ScreenColours : public testing::ReportTest {};

TEST_F(ScreenColours, HeaderAndSubtotalYellowTheRestWhite) {
  store({tx(1, day(15, 3, 2005), 2, 4, 2, 150.0, 0, true),
         tx(2, day(16, 3, 2005), 2, 5, 2, 40.0, 0, false)});
  shell::idCounter = 2;
  shell::controlSettings.userName = "Tester";
  reportInstructions = ReportInstructions{};
  setOptionFields(reportInstructions, "xxxpPbnxgxxxxxxn");
  reportInstructions.destination = Destination::kScreen;
  buildHeading(reportInstructions);
  screen::ScriptedBackend& backend = screen::installScriptedConsole("<Snap><Enter>", true);
  runReport(shell::CommandId::kReport);

  // The snapshot: its header line, 25 rows of text, 25 rows of attributes.
  std::vector<std::string> rows;
  std::string text = backend.snapshotText();
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    rows.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(rows.size(), 51u);
  auto attrAt = [&](int row, std::size_t col) {  // row from 0, col from 0
    return std::stoi(rows[static_cast<std::size_t>(26 + row)].substr(col * 2, 2), nullptr, 16);
  };
  const int yellow = screen::makeAttr(screen::kYellow, screen::kBlue);
  const int white = screen::makeAttr(screen::kWhite, screen::kBlue);
  const std::string expected[] = {
      "Tester",
      "",
      "Entry Type   Type group        Debit     Credit",
      "Sales        Income           150.00",
      "Stock        Income       " + std::string(16, ' ') + "40.00",
      "             Sub-total        150.00      40.00",
      "",
      "                              150.00      40.00",
  };
  const int colours[] = {yellow, yellow, yellow, white, white, yellow, white, white};
  for (int row = 0; row < 8; ++row) {
    const std::string& shown = rows[static_cast<std::size_t>(1 + row)];
    EXPECT_EQ(shown.substr(0, expected[row].size()), expected[row]) << row;
    if (expected[row].empty()) continue;  // an empty line colours no cell
    EXPECT_EQ(attrAt(row, expected[row].find_first_not_of(' ')), colours[row])
        << "row " << row << ": " << shown;
  }
}

}  // namespace
}  // namespace talvex::reports
