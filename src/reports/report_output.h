// Running one report: the destination, the page headers, the columns of each line and the
// writing of lines to the screen, the printer or the export file on drive A; the listing with
// its running totals; Print tables (502).
//
// Destinations:
// - Screen: a full-screen window (blue, white text, yellow headers and sub-totals); 25 rows,
//   or 50 with the tall report display. After screenRows - 1 lines the report waits for
//   Enter, clears the window and repeats the header; it waits once more at the end. A line of
//   80 characters or more is split over two rows (at the width of labelBlank when that is
//   below 80, else at the last space at or before column 79). While a page waits its last
//   row says so: "Enter next page  Esc stop", or at the end "End of report: Enter or Esc".
//   Esc stops the report there: no more lines, no totals, the work files removed, back to the
//   caller without a message.
// - Printer (the printer target of "platform/printer.h"): lines end in CR LF; a page holds
//   exactly printLines lines (the header included), filled with empty lines at each break and
//   at the end. The codes of the printer control file (NAME.TXT: line 1 before the report, line
//   2 before and line 3 after each sub-total and the totals; runs of three-digit byte values)
//   are sent as bytes.
// - Export: " Place a disc in drive A for export file " is shown until drive A has free space and
//   accepts a test write (the drive written to is the one tested), then
//   A:\NAME.TXT, NAME the first 8 characters of the report name without spaces
//   ("TVXDATA" when empty): report lines without headers, columns separated by ",", no comma at
//   the end of a line, an empty money field as "      0.00", and an empty line at the end. A
//   text field holding "," or '"' is enclosed in double quotes with its quotes doubled.
//
// Refusals (a message, nothing run): a print control or export name that is not a plain DOS
// name (see isPlainDosName); lines per printed page fewer than minimumPrintLines (the header
// and the bottom margin would leave no room for a report line, and the page break could never
// make progress).
//
// Failures: the printer target or the export file failing mid-report (a full diskette, a print
// command that exits) shows a message naming it; the report stops, the work files are removed,
// an incomplete export file is deleted, and nothing else is touched.
//
// The page header prints the selection's report description only while that selection is
// active: a selection left by Cancel keeps its old description, which describes nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reports/extraction.h"
#include "reports/report_instructions.h"
#include "shell/command_id.h"

namespace talvex::reports {

// The figures of a group, a sub-total or the totals.
struct Figures {
  std::int64_t quantityIn = 0, quantityOut = 0;
  double valueIn = 0, valueOut = 0, vatIn = 0, vatOut = 0;
};

// One entry of the balance summary list: the label of a printed balance line (an account's 12
// characters and "a", or a type group's or type's 12 characters and a space; shorter for a
// line without a name) and the line's in less out.
struct BalanceEntry {
  std::string label;
  double amount = 0;
};

// What the report run keeps for one report.
struct OutputState {
  std::string outputLine;
  char columnSeparator = ' ';
  std::string pageTitle;
  int pageNumber = 1;
  int linesOnPage = 0;
  int bottomMargin = 2;
  int screenRows = 25;
  int groupLineCount = 0;
  std::string lastPrintedId;
  double runningValue = 0, runningVat = 0;
  std::int64_t runningQuantity = 0;
  bool breakPending = false;
  std::string balanceLabel;
  double balanceAmount = 0;
  std::string startCodes, subtotalStartCodes, subtotalEndCodes;
  // The report stops: the destination failed, or the user left a screen report with Esc.
  bool failed = false;

  // Summary state.
  WorkLineFields groupKeys;   // the keys of the group being added up
  WorkLineFields line;        // the work line just read
  Figures groupSums, subtotals, grandTotals;
  int changedColumns = 0;
  bool topChanged = false;
  std::vector<BalanceEntry> balanceList;
  double income = 0, expenditure = 0, assets = 0, debts = 0;

  // Listing: the transaction fetched for the current line.
  transactions::TransactionRecord listed;
  bool listedCounts = true;  // neither a standing-order master nor an edited record
};

extern OutputState output;


inline constexpr char kNoDataMessage[] = "    No data available ";
inline constexpr char kExportDiscMessage[] = " Place a disc in drive A for export file ";
inline constexpr char kPrinterFailedMessage[] = " Printer failed: the report has stopped ";
inline constexpr char kExportFailedMessage[] = " Export file could not be written: report stopped ";
inline constexpr char kTooFewLinesMessage[] = " Too few lines per page for the page header ";
// The last row of a screen report page while it waits.
inline constexpr char kNextPagePrompt[] = "Enter next page  Esc stop";
inline constexpr char kLastPagePrompt[] = "End of report: Enter or Esc";

// Lines of the page header of this report: the title line, the selection's description when
// there is one, the long report name's own line, an empty line and the column heading.
int pageHeaderLines();
// The fewest printLines a printed report can use: the header, one report line and the bottom
// margin.
int minimumPrintLines();

// Runs one report from reportInstructions (command 201 or 510). True when it ran to its end;
// false when it was refused, found no data or its destination failed (each says so in a message).
bool runReport(shell::CommandId command);

// Where the Printer destination's bytes go while set (talvex --report): every byte the printer
// would get, pages and their filling included, except the codes of the print control file; the
// printer's readiness is not asked. A sink that returns false has failed: the report stops as on
// a failed printer. An empty sink puts the printer back.
using PrinterSink = std::function<bool(const std::string& bytes)>;
void setPrinterSink(PrinterSink sink);

// The pieces, exposed for the summaries and for tests.
std::string buildPageTitle(const std::string& userName, bool indent,
                           const std::string& reportName, const std::string& todayText);
void printPageHeader();
void emitLine();
void pageCheck();
void finishPage();
bool printerReady();
// Bytes of a code line: three-digit groups up to the first 0 or non-number.
std::string printerCodeBytes(const std::string& codeLine);
void sendPrinterCodes(const std::string& codeLine);
void printGroupLine();
// Lines emitted from now on are written in the header colour (yellow) when `header`, else in
// the body colour (white). Only the screen shows colours.
void useHeaderColour(bool header);
// Loads the transaction of a listing work line (its last 6 characters) into output.listed, with
// its keys and figures in output.line (VAT normalised; in or out by its direction). False when
// no record has that identifier. REQUIRES: DREC.FIL open.
bool fetchListingRecord(const std::string& line);
// The same for a transaction already found.
void takeListingRecord(const transactions::TransactionRecord& record);

// Column formats. Money: two decimals right-aligned in 10; blank is 10 spaces, or "      0.00"
// for Export. Quantities: right-aligned in 7. A figure wider than its column is kept whole on
// every destination: the line grows and the columns after it move right.
std::string moneyColumn(double v);
std::string quantityColumn(std::int64_t n);
std::string blankMoney();
// The quantity, VAT or value columns of a layout letter for in and out; `third` is the a/c
// third column (a summary's in - out, or a listing's running total).
void appendMoneyColumns(char layout, double in, double out, double third);
void appendQuantityColumns(char layout, std::int64_t in, std::int64_t out, std::int64_t third);
// The date column of a date key.
std::string dateColumnText(char letter, std::int64_t key);

// Print tables (502).
void printTables();
// The lines printTables writes after its leading empty line: the heading, then rows 2..n.
std::vector<std::string> tableRows(const tables::DescriptionTables& tables);

}  // namespace talvex::reports
