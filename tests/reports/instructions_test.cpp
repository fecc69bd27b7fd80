// Report instructions: the heading and its blanks, the Balance options, print script lines and
// the names that may become file names.
#include <gtest/gtest.h>

#include <string>

#include "reports/report_instructions.h"

namespace talvex::reports {
namespace {

// Baseline with no columns chosen: 'x' marks an absent column, 'n' in places 6, 7 and 16 means no
// value, quantity or VAT figures, and 'g' in place 9 heads values as "Value" rather than "Nett
// Value".
ReportInstructions allAbsent() {
  ReportInstructions r;
  setOptionFields(r, "xxxxxnnxgxxxxxxn");
  return r;
}

TEST(BuildHeading, BalanceHeadingIs72CharactersAnd78Indented) {
  for (bool indent : {false, true}) {
    ReportInstructions r = allAbsent();
    r.isBalance = true;
    r.indent = indent ? 'p' : 'x';
    // Must run before buildHeading: it turns the absent account, type and group columns on, so the
    // baseline's empty layout gains its label and amount columns.
    forceBalanceOptions(r);
    buildHeading(r);
    const std::string expected = std::string(indent ? 6 : 0, ' ') + "Account      " +
                                 "Entry Type   " + "Type group   " + "     Debit     Credit " +
                                 "   Balance ";
    EXPECT_EQ(r.heading, expected);
    EXPECT_EQ(r.lineWidth, indent ? 78 : 72);
    // Three label columns of 13 make 39; the amounts add 22 and 11, giving 72, and the indent puts
    // 6 more in front.
    EXPECT_EQ(r.labelBlank.size(), (indent ? 6u : 0u) + 39u);
  }
}

TEST(BuildHeading, LeadBlankCoversDateReferenceAndRecordId) {
  ReportInstructions r = allAbsent();
  r.isListing = true;
  r.dateColumn = 'd';
  r.referenceColumn = 'p';
  r.recordIdColumn = 'p';
  r.accountColumn = 'p';
  buildHeading(r);
  // Date takes 9 characters, reference 7 and record identifier 7, so 23; the 13 of the account
  // column are not part of the blank.
  EXPECT_EQ(r.leadBlank, std::string(23, ' '));
  EXPECT_EQ(r.heading, "Date     ref.   Rec.ID Account      ");
  // A listing without an "e" column leaves room for the record marker.
  EXPECT_EQ(r.lineWidth, 36 + 4);
  // Building again on the same object must start afresh, or the earlier heading and width would be
  // added to.
  r.referenceColumn = 'E';
  buildHeading(r);
  EXPECT_EQ(r.lineWidth, 36);
}

TEST(BuildHeading, ColumnsAndLayoutsInOrder) {
  struct Case {
    const char* options;  // file order
    const char* heading;
  };
  // Columns print in a fixed order that differs from the option order: in the third case the type
  // group is option 5, yet its "Tgp" comes last. Adjacent literals in a row join into one heading.
  const Case cases[] = {
      {"mixxxnnxgxxxxxxn", "Date  A/C "},
      {"wxxIxnnxgxxxxxxn", "Week  Typ "},
      {"axpxinnxgxxpxpxn", "30day Cust/Supp.     VAT Rate     Tgp "},
      {"nxxxxbaPgxxxxxxn", "M/Day * " " Qty-in Qty-out Qty-tot " "     Debit     Credit "},
      {"xxxxxtnxnxxxxxxa", "    VAT-in    VAT-out VAT  total Nett Value "},
      {"xxxxxtnxgxxxxxxt", "VAT In-Out      Value "},
      {"xxxxxcnxgxxxxxxn", "     Gross       Nett        VAT "},
      {"xxxxxntxgxxxxxxb", "    Qty     VAT-in    VAT-out "},
  };
  for (const Case& c : cases) {
    ReportInstructions r;
    setOptionFields(r, c.options);
    buildHeading(r);
    EXPECT_EQ(r.heading, c.heading) << c.options;
    EXPECT_EQ(r.lineWidth, static_cast<int>(r.heading.size())) << c.options;
  }
}

TEST(BuildHeading, NarrativeColumnCountsFullyButIsCut) {
  ReportInstructions r = allAbsent();
  r.narrativeColumn = 'p';
  buildHeading(r);
  // The width reserves the column's full 36 characters although its heading text is only 11 long,
  // so here the two sizes differ.
  EXPECT_EQ(r.lineWidth, 36);
  EXPECT_EQ(r.heading, "Narrative  ");
}

TEST(ForceBalanceOptions, KeepsAccountAndTypeAndFixesTheRest) {
  ReportInstructions r;
  setOptionFields(r, "dpppptaPnpppppen");
  // The account's 'g' survives, but an absent type becomes 'p'. The total-style 't' in place 6
  // becomes 'a', which gives debit, credit and balance.
  r.accountColumn = 'g';
  r.typeColumn = 'x';
  r.indent = 'x';
  forceBalanceOptions(r);
  EXPECT_EQ(optionFieldsInFileOrder(r), "xgxppanxnxxxxxxn");
}

TEST(CollectInstructions, EmptyFieldsBecomeXAndRadiosLetters) {
  InstructionFields f;
  f.account = "P";
  f.type = "i";
  f.nettValues = "g";
  f.valueItem = 4;
  f.quantityItem = 3;
  f.vatItem = 2;
  f.lines = 5;
  ReportInstructions r;
  collectInstructions(f, r);
  EXPECT_EQ(optionFieldsInFileOrder(r), "xPxixctxgxxxxxxb");
  EXPECT_EQ(printLines, 5);
  // printLines is a global that collectInstructions has just set to 5; restoring it keeps later
  // tests independent.
  printLines = kDefaultPrintLines;
}

TEST(ScriptLine, RoundTripsEveryField) {
  ReportInstructions r;
  r.destination = Destination::kPrinter;
  r.isListing = true;
  setOptionFields(r, "DPpiIabPnpEpePeb");
  r.printControlName = "EP SON";
  // The name fills all 50 places and contains spaces, which must survive, unlike those in the
  // control name.
  r.reportName = std::string(50, 'N').replace(0, 10, "Long name ");
  const std::string line = composeScriptLine(r, 5);
  EXPECT_EQ(line.substr(0, 2), "pa");
  EXPECT_EQ(line.substr(2, 16), "DPpiIabPnpEpePeb");
  EXPECT_EQ(line.substr(18, 2), " 5");
  EXPECT_EQ(line.substr(20, 8), "EP SON  ");
  // 2 leading characters, 16 options, 2 for page length, 8 for the control name and 50 for the
  // report name make 78.
  EXPECT_EQ(line.size(), 78u);

  ReportInstructions back;
  back.isBalance = true;
  int lines = 0;
  ASSERT_EQ(parseScriptLine(line, back, lines), ScriptProblem::kNone);
  EXPECT_EQ(back.destination, Destination::kPrinter);
  EXPECT_TRUE(back.isListing);
  EXPECT_TRUE(back.isBalance);  // not the script's to change
  EXPECT_EQ(optionFieldsInFileOrder(back), "DPpiIabPnpEpePeb");
  EXPECT_EQ(lines, 5);
  EXPECT_EQ(back.printControlName, "EPSON");  // the embedded space is dropped
  EXPECT_EQ(back.reportName, r.reportName);
}

TEST(ScriptLine, SummaryHasASpaceInPositionTwoAndReadsBackAsSummary) {
  ReportInstructions r;
  r.destination = Destination::kScreen;
  r.printControlName = "PCON";
  const std::string line = composeScriptLine(r, 66);
  EXPECT_EQ(line, "s xxxxxnnxgxxxxxxn66PCON    ");
  ReportInstructions back;
  // Starts as true so that the blank in position two is seen to clear it.
  back.isListing = true;
  int lines = 0;
  ASSERT_EQ(parseScriptLine(line, back, lines), ScriptProblem::kNone);
  EXPECT_FALSE(back.isListing);
  EXPECT_EQ(back.reportName, "");
  EXPECT_EQ(lines, 66);
}

TEST(ScriptLine, ProblemsLeaveTheInstructionsAlone) {
  struct Case {
    std::string line;
    ScriptProblem problem;
  };
  const Case cases[] = {
      {"", ScriptProblem::kTooShort},
      {"s xxxxxnnxgxxxxxx", ScriptProblem::kTooShort},
      {"q xxxxxnnxgxxxxxxn66PCON    ", ScriptProblem::kNotAScript},
      {"sbxxxxxnnxgxxxxxxn66PCON    ", ScriptProblem::kNotAScript},
      {"s zxxxxnnxgxxxxxxn66PCON    ", ScriptProblem::kNotAScript},
      {"s xxxxxnnxgxxxxxxn6xPCON    ", ScriptProblem::kNotAScript},
      {"s xxxxxnnxgxxxxxxn  PCON    ", ScriptProblem::kNotAScript},
      {"#!/bin/sh\necho not a script at all", ScriptProblem::kNotAScript},
  };
  for (const Case& c : cases) {
    ReportInstructions r;
    // The preset name and the 42 below reveal any value written before the whole line has been
    // accepted.
    r.reportName = "kept";
    int lines = 42;
    EXPECT_EQ(parseScriptLine(c.line, r, lines), c.problem) << c.line;
    EXPECT_EQ(r.reportName, "kept");
    EXPECT_EQ(lines, 42);
  }
  // The shortest script: options and page length, no names.
  ReportInstructions r;
  int lines = 0;
  // Exactly 20 characters; a one-digit length is padded with a blank, though two blanks are
  // refused.
  EXPECT_EQ(parseScriptLine("e xxxxxnnxgxxxxxxn 8", r, lines), ScriptProblem::kNone);
  EXPECT_EQ(r.destination, Destination::kExport);
  EXPECT_EQ(lines, 8);
}

TEST(PlainDosName, OnlyNamesThatStayInTheirDirectory) {
  for (const char* good : {"PCON", "a", "MY_REP", "R-1$~!#%", "(X)@^{}'"}) {
    EXPECT_TRUE(isPlainDosName(good)) << good;
  }
  // Refused are empty or over-long names (eight is the limit), dots, separators, drive colons,
  // white space, wildcards and a byte beyond ASCII.
  for (const char* bad : {"", "NINECHARS", "..", "..\\X", "A:X", "C:\\TVX", "a/b", "a.b",
                          "two word", "tab\tx", "*", "?", "\x9c"}) {
    EXPECT_FALSE(isPlainDosName(bad)) << bad;
  }
}

}  // namespace
}  // namespace talvex::reports
