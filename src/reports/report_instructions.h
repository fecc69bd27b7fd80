// One report's instructions (options, layout, destination), the column heading built from them,
// and print scripts: the one-line files that store instructions under a title.
//
// Option fields hold one letter each; "x" means the column is not on the report. Capital letters
// mark the sort priority (normaliseOptions in "reports/extraction.h" folds them). The lines per
// printed page are `printLines` below, kept from one report to the next.
//
// Print script file (TITLE.RPT in the data directory), one line ended by CR LF:
//   1      destination: s Screen, p Printer, e Export
//   2      "a" for a listing, a space otherwise
//   3-18   the sixteen option fields in file order (optionFieldsInFileOrder)
//   19-20  printLines, two characters right-aligned (" 5")
//   21-28  the print control name, space-filled to 8
//   29-    the report name, 0 to 50 characters
// A script never records a Balance report.
//
// File names built from what the user types (script title, print control name, export name)
// must be plain DOS names: 1 to 8 of the characters isPlainDosName accepts, so no path
// separator, drive, dot or ".." can send a file elsewhere. Anything else is refused with a
// message and nothing is read or written.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text.h"


namespace talvex::reports {

inline constexpr std::uint8_t kDefaultPrintLines = 66;

// Lines per printed page; kept from one report to the next. Start value kDefaultPrintLines.
extern std::uint8_t printLines;

// The reporting working state as at start-up: printLines 66 and default report instructions.
void resetReportState();

enum class Destination { kNone, kScreen, kPrinter, kExport };

struct ReportInstructions {
  // The sixteen option fields, in the order of a print script.
  char dateColumn = 'x';
  char accountColumn = 'x';
  char custSuppColumn = 'x';
  char typeColumn = 'x';
  char typeGroupColumn = 'x';
  char valueLayout = 'n';
  char quantityLayout = 'n';
  char checkColumn = 'x';
  char nettValues = 'g';
  char indent = 'x';
  char referenceColumn = 'x';
  char custSuppClassColumn = 'x';
  char recordIdColumn = 'x';
  char vatRateColumn = 'x';
  char narrativeColumn = 'x';
  char vatLayout = 'n';

  bool isListing = false;
  bool isBalance = false;
  Destination destination = Destination::kNone;

  std::string reportName;        // up to 50 characters; also the export file name
  std::string scriptTitle;       // up to 8; not empty: save the instructions as TITLE.RPT
  std::string printControlName = "PCON";  // up to 8, without ".TXT"

  // Built by buildHeading.
  std::string heading;    // as long as the columns it heads, however wide the line
  int lineWidth = 0;
  std::string leadBlank;  // spaces as wide as indent, date, reference and record id columns
  std::string labelBlank; // spaces as wide as every column before the figures
};

// The program's instructions, kept between reports.
extern ReportInstructions reportInstructions;

inline constexpr int kReportNameMax = 50;
inline constexpr int kScriptTitleMax = 8;
inline constexpr int kPrintControlMax = 8;
inline constexpr int kScriptFixedLength = 28;  // everything before the report name

// The sixteen option letters in file order, and setting them back from such a text (missing
// characters leave the fields as they are).
std::string optionFieldsInFileOrder(const ReportInstructions& r);
void setOptionFields(ReportInstructions& r, const std::string& letters);

// What the instructions form holds when it is left, as collectInstructions reads it. Option
// texts are as typed (empty when nothing was typed or the field is disabled); layouts are the
// selected radio item from 0 (0 n, 1 a, 2 b, 3 t, 4 c).
struct InstructionFields {
  std::string indent, date, reference, recordId, account, custSupp, custSuppClass, vatRate,
      type, typeGroup, check, narrative, nettValues;
  int valueItem = 0, quantityItem = 0, vatItem = 0;
  int lines = 0;
};

// The layout letter of radio item `item` ("natbc"); 'n' outside 0..4.
char layoutLetter(int item);

// Copies the form's fields into the option fields (first character, "x" when empty), the
// radios into the layout letters and `lines` into printLines (cut to 0..255).
void collectInstructions(const InstructionFields& fields, ReportInstructions& r);

// Recomputes heading, lineWidth, leadBlank and labelBlank from the option fields and isListing.
void buildHeading(ReportInstructions& r);

// The fixed options of a Balance report: date, customer/supplier, check, reference, class,
// record id, VAT rate and narrative "x"; account and type kept, an empty ("x") one made "p";
// indent kept when "p", else "x"; layouts value "a", quantity "n", VAT "n"; type group "p".
void forceBalanceOptions(ReportInstructions& r);

// True when `name` is 1 to 8 characters, each a letter, a digit or one of _ - $ ~ ! # % & ' ( )
// @ ^ { } (a DOS file name without extension that stays in its directory).
bool isPlainDosName(const std::string& name);

// `text` with every space removed.
using platform::withoutSpaces;

// ---- Print scripts ----

// The script line of `r` with `lines` lines per page.
std::string composeScriptLine(const ReportInstructions& r, int lines);

// Why a script line is refused.
enum class ScriptProblem {
  kNone,
  kTooShort,     // fewer than 20 characters: no room for the options and the page length
  kNotAScript,   // a position holds what no script writes (destination, kind, option letter,
                 // page length)
};

// Reads a script line into `r` (destination, isListing, options, printControlName with spaces
// removed, reportName up to 50 characters; isBalance untouched) and `lines`. Returns kNone on
// success; on a problem `r` and `lines` are unchanged. A line of 20 to 27 characters is a script
// whose print control name and report name are empty.
ScriptProblem parseScriptLine(const std::string& line, ReportInstructions& r, int& lines);

// Writes r.scriptTitle + ".RPT" (an existing file is replaced). False, with a message shown,
// when the title is not a plain DOS name; an I/O error ends the program with the run-time
// error report.
bool saveScript(const ReportInstructions& r);

// Reads a script file into reportInstructions and printLines, then buildHeading. False, with a
// message shown and nothing changed, when the file is empty, its line is refused by
// parseScriptLine, or it holds more than one line. A file that cannot be read ends the program
// with the run-time error report. (The "Replace script title?" field is the caller's.)
bool loadScript(const std::string& dosName);

// Messages.
inline constexpr char kNotPlainNameMessage[] = " Name must be a plain file name of up to 8 letters ";
inline constexpr char kNotAScriptMessage[] = " That file is not a print script ";

}  // namespace talvex::reports
