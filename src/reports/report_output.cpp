/*
 * Runs a report to the screen, the printer or an export file, and prints the description tables.
 * runReport opens the destination, has the work lines extracted, then drives a listing or summary
 * loop. Each printed group goes through printGroupLine, which builds output.outputLine column by
 * column, and emitLine, which sends that line to the destination, empties it and lets pageCheck
 * turn the page. The state of a run is in output and sink, both reset when runReport starts. Once
 * output.failed is set, by an I/O error or Esc, later lines are dropped and runReport goes on to
 * its clean-up.
 */
#include "reports/report_output.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/printer.h"
#include "platform/text.h"
#include "reports/listing_fetch.h"
#include "reports/summaries.h"
#include "screen/dialogs.h"
#include "screen/form_field.h"
#include "screen/screen.h"
#include "screen/window.h"
#include "selection/selection_criteria.h"
#include "shell/report_flags.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "shell/transaction_access.h"
#include "tables/description_tables.h"
#include "transactions/record/dates.h"

namespace talvex::reports {

OutputState output;

namespace {

using screen::Attr;
using screen::makeAttr;

constexpr Attr kBodyAttr = makeAttr(screen::kWhite, screen::kBlue);
constexpr Attr kHeaderAttr = makeAttr(screen::kYellow, screen::kBlue);

// Where the lines of the running report go.
struct Sink {
  Destination destination = Destination::kNone;
  std::unique_ptr<screen::Window> window;
  std::unique_ptr<platform::PrintJob> printer;
  std::unique_ptr<platform::TextWriter> exportFile;
  std::string exportName;
  // Set just before the file is closed, so that finishPage and closeDestination between them close
  // it once.
  bool exportClosed = false;
  // Colour of the next screen rows; printPageHeader sets it to the header colour and puts the body
  // colour back.
  Attr attr = kBodyAttr;
  // Stays empty when Esc stopped the report, so runReport then shows no message.
  std::string failMessage;
};
// Never destroyed: a program that ends inside a report (a run-time error, a key script that
// ran out) exits with the report window still open, and destroying it then would restore its
// cells onto a console that exit has already torn down.
Sink& sink = *new Sink;
// When set, takes the printer bytes of a report in place of a PrintJob; runReport then skips the
// ready prompt, the control file and its codes. It lies outside output and sink, so it stays set
// from one run to the next.
PrinterSink printerSink;

bool isExport() { return sink.destination == Destination::kExport; }
bool isPrinter() { return sink.destination == Destination::kPrinter; }
bool isScreen() { return sink.destination == Destination::kScreen; }

std::string spaces(std::size_t n) { return std::string(n, ' '); }


std::string todayText() {
  const platform::DosDate d = platform::today();
  return transactions::formatDate(transactions::julianDay(d.day, d.month, d.year));
}

std::string money2(double v) {
  std::string t;
  appendMoney(t, v);
  return t;
}

// Tests the printed text and not the number, so an amount that is not exactly zero but prints as
// 0.00 counts as zero.
bool zeroAsShown(double v) { return money2(v) == "0.00"; }

// Only the first failure leaves its message. After Esc output.failed is already true, so an error
// while closing adds no message either.
void failWith(const char* message) {
  if (!output.failed) sink.failMessage = message;
  output.failed = true;
}

// After a failure nothing more is sent, so one broken write does not lead to a row of further
// attempts while the report winds down.
void printerWrite(const std::string& bytes) {
  if (output.failed) return;
  if (printerSink) {
    if (!printerSink(bytes)) failWith(kPrinterFailedMessage);
    return;
  }
  if (!sink.printer) return;
  if (!sink.printer->write(bytes).ok()) failWith(kPrinterFailedMessage);
}

// Waits at a screen page with `prompt` on the window's last row (no report line is written
// there): Enter goes on; Esc stops the report, which then ends as after a failed destination
// but without a message.
void waitAtPage(const char* prompt) {
  if (sink.window) sink.window->write(1, output.screenRows, prompt, kHeaderAttr);
  screen::console().refresh();
  // Keys other than Enter and Esc are ignored.
  for (;;) {
    const screen::Key key = screen::console().readKey();
    if (key == screen::kEnter) break;
    if (key == screen::kEsc) {
      output.failed = true;
      break;
    }
  }
  if (sink.window) sink.window->clearRow(output.screenRows);
}

// Writes one row of the screen report.
void screenRow(const std::string& text) {
  if (sink.window) sink.window->writeLine(text, sink.attr);
}

// Names are numbered from 1, so name n is at index n - 1; a number outside the list gives an empty
// name, fitted to the 12-character column like the others.
std::string substituteName(const tables::SubstituteList& list, int n) {
  std::string name;
  if (n >= 1 && n <= static_cast<int>(list.names.size())) {
    name = list.names[static_cast<std::size_t>(n - 1)];
  }
  return platform::fitted(name, 12);
}

std::string entry12(const tables::DescriptionTable& table, int n) {
  return tables::entryText(table, n).substr(0, 12);
}

// Ends a column: a comma in an export, a space elsewhere. Every column ends this way, the last one
// too; emitLine takes the spare comma off an export line.
void sep() { output.outputLine += output.columnSeparator; }

// A text field of the line. In an export a field holding the separator or a double quote is
// enclosed in double quotes, its quotes doubled, so a spreadsheet reads it as one field; every
// other field is written as it is.
std::string textField(const std::string& text) {
  // A plain loop: find_first_of looks each byte up in the set with a call of its own.
  const auto needsQuotes = [&text] {
    for (char c : text) {
      if (c == ',' || c == '"') return true;
    }
    return false;
  };
  if (!isExport() || !needsQuotes()) return text;
  // For example, the text 6" pipe, red is written as "6"" pipe, red".
  std::string quoted = "\"";
  for (char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + '"';
}

// The key of the listing break column of the fetched transaction: the value that ordered the
// listing, so a grouped account or type column breaks where its group changes.
std::string listingBreakKey(const WorkLineFields& k, const transactions::TransactionRecord& t) {
  const tables::DescriptionTables& tables = tables::descriptionTables;
  switch (reportSettings.listingBreakColumn) {
    case kDateColumn: return std::to_string(k.dateKey);
    case kAccountColumn:
      // Grouping applies to account numbers above 1 only; 0 and 1 keep their own number as key, as
      // types 0 and 1 do below.
      return std::to_string(reportSettings.groupAccounts && k.account > 1
                                ? tables.accountGroupMap.groupOf(k.account)
                                : k.account);
    case kCustSuppColumn: return std::to_string(k.custSupp);
    case kClassColumn: return std::string(1, k.classLetter);
    case kVatRateColumn: return std::to_string(k.vatRate);
    case kTypeColumn:
      return std::to_string(
          reportSettings.groupTypes && k.type > 1 ? tables.typeGroupMap.groupOf(k.type) : k.type);
    case kTypeGroupColumn: return std::to_string(k.typeGroup);
    case kCheckColumn: return std::string(1, k.check);
    case kReferenceColumn: return t.reference;
    case kRecordIdColumn: return t.recordId;
    default: return std::string();
  }
}

// Takes up to three lines: start codes, codes before a subtotal and codes after it. A missing or
// unreadable file leaves all three empty, and sendPrinterCodes sends nothing for an empty line.
// With three digits to a code, 70 characters hold 23 codes and 40 hold 13; the odd character left
// over is ignored. runReport checks the control name before this builds a file name from it.
void readControlFile() {
  output.startCodes.clear();
  output.subtotalStartCodes.clear();
  output.subtotalEndCodes.clear();
  const std::string name = withoutSpaces(reportInstructions.printControlName) + ".TXT";
  if (!platform::fileExists(name)) return;
  std::vector<std::string> lines;
  if (!platform::readTextLines(name, lines).ok()) return;
  if (lines.size() > 0) output.startCodes = lines[0].substr(0, 70);
  if (lines.size() > 1) output.subtotalStartCodes = lines[1].substr(0, 40);
  if (lines.size() > 2) output.subtotalEndCodes = lines[2].substr(0, 40);
}

// Takes back the entry that was added to the type groups for the report, so that it does not stay
// in the user's table. The last entry goes only if its text still is kVatTotalsEntry. The flag is
// cleared first, so a second call does nothing.
void removeVatTotalsEntry() {
  if (!extraction.vatTotalsAdded) return;
  extraction.vatTotalsAdded = false;
  tables::DescriptionTable& groups = tables::descriptionTables.typeGroups;
  if (groups.count() == 0 || groups.entry(groups.count()).substr(0, 12) != kVatTotalsEntry) return;
  // The entries to keep are copied out first, because clear() empties the table they come from.
  std::vector<std::string> kept(groups.entries().begin(), groups.entries().end() - 1);
  groups.clear();
  for (const std::string& e : kept) groups.append(e);
}

// Prints one line per record, each record being a group of its own. A work line whose record was
// not found is passed over. The loop also ends when a page wait or a write sets output.failed.
void runListingLoop() {
  std::string line;
  std::string lastBreak;
  bool first = true;
  ListingFetcher fetcher;
  transactions::TransactionRecord record;
  bool found = false;
  while (!output.failed && fetcher.next(line, record, found)) {
    if (!found) continue;
    takeListingRecord(record);
    const std::string breakKey = listingBreakKey(output.line, output.listed);
    // When the break column changes value, the running totals start again from zero, and on paper
    // a blank line parts the groups. This comes before printGroupLine so that the new group's
    // first line already shows the fresh totals. The first record has nothing to be compared with.
    if (!first && reportSettings.listingBreakColumn != 0 && breakKey != lastBreak) {
      output.runningValue = output.runningVat = 0;
      output.runningQuantity = 0;
      if (isPrinter()) emitLine();
    }
    first = false;
    lastBreak = breakKey;
    rememberKeys();
    output.groupSums = Figures{output.line.quantityIn, output.line.quantityOut,
                               output.line.valueIn,    output.line.valueOut,
                               output.line.vatIn,      output.line.vatOut};
    printGroupLine();
  }
}

}  // namespace

bool fetchListingRecord(const std::string& line) {
  // The last six characters of a work line are the key findTransaction looks up; a shorter line
  // has no such key, and a result of 0 or less means there is no such record.
  if (line.size() < 6) return false;
  if (shell::findTransaction(line.substr(line.size() - 6)) <= 0) return false;
  takeListingRecord(shell::currentTransaction);
  return true;
}

// Turns a record into the same key and figure fields that a summary work line yields, so that
// printGroupLine serves both kinds of report. It works on a copy, because normaliseVat may alter
// the amounts and the caller's record must stay as it was read.
void takeListingRecord(const transactions::TransactionRecord& record) {
  transactions::TransactionRecord t = record;
  tables::DescriptionTables& tables = tables::descriptionTables;
  WorkLineFields k;
  k.check = t.auditMark.empty() ? ' ' : t.auditMark[0];
  k.typeGroup = t.typeGroupCode;
  k.type = t.typeCode;
  k.custSupp = t.custSuppCode;
  k.account = t.accountCode;
  // The rate is worked out from amount and VAT as recorded, so this must come before normaliseVat.
  k.vatRate = std::atoi(vatRateCode(t.amount, t.vat, tables.vat).c_str());
  const platform::DosDate d = platform::today();
  const std::int32_t today = transactions::julianDay(d.day, d.month, d.year);
  const std::string dk =
      dateKey(reportInstructions.dateColumn, reportSettings.weekMode, t.date, today);
  k.dateKey = std::atoll(dk.c_str());
  // The class letter is the 14th character of the customer/supplier entry; codes below 2 get "-"
  // without a lookup.
  k.classLetter = t.custSuppCode < 2 ? '-' : tables::entryText(tables.custSupp, t.custSuppCode)[13];
  normaliseVat(t, reportSettings.nettMode);
  if (t.isIncoming) {
    k.quantityIn = t.quantity;
    k.valueIn = t.amount;
    k.vatIn = t.vat;
  } else {
    k.quantityOut = t.quantity;
    k.valueOut = t.amount;
    k.vatOut = t.vat;
  }
  output.line = k;
  output.listed = t;
  // Standing orders and edited records still get a line in the listing but are marked as not
  // counting.
  output.listedCounts = !t.isStandingOrder && !t.isEdited;
}

// ---- Page header and lines ------------------------------------------------------------------

int pageHeaderLines() {
  // Must use the same conditions as printPageHeader. The fixed three lines are title, blank line
  // and column heading; a selection description and a long report name add one each. With a user
  // name of 11 characters w is 40, so a report name of 40 or more takes a line of its own.
  std::string name = shell::controlSettings.userName;
  if (reportInstructions.indent == 'p') name = spaces(6) + name;
  const int w = 51 - static_cast<int>(name.size());
  int lines = 3;
  if (!selection::selectionCriteria.reportDescription.empty() &&
      selection::selectionCriteria.selectionActive) {
    ++lines;
  }
  if (static_cast<int>(reportInstructions.reportName.size()) >= w) ++lines;
  return lines;
}

// Room for the header, one report line and two more. If the header alone filled the page, emitLine
// would reach the page end inside printPageHeader, and pageCheck would start another header from
// there without end.
int minimumPrintLines() { return pageHeaderLines() + 1 + 2; }

// Centres the report name in what the user name leaves of 51 characters. With a user name of 11
// and a report name of 15, w is 40 and extra 25: 12 spaces go before the report name and 13 after.
// When the report name does not fit, the title holds the date alone and printPageHeader prints the
// names on a later line. The page number is not included, since one title serves all pages.
std::string buildPageTitle(const std::string& userName, bool indent,
                           const std::string& reportName, const std::string& today) {
  std::string name = indent ? spaces(6) + userName : userName;
  const int w = 51 - static_cast<int>(name.size());
  if (static_cast<int>(reportName.size()) < w) {
    const int extra = w - static_cast<int>(reportName.size());
    const int left = extra / 2;
    return name + spaces(static_cast<std::size_t>(left)) + reportName +
           spaces(static_cast<std::size_t>(extra - left)) + "Date " + today + " page ";
  }
  return platform::fittedRight("Date " + today + " page ", 72);
}

void printPageHeader() {
  // An export holds data lines only, without titles or headings.
  if (isExport()) return;
  output.outputLine.clear();
  // Reset before the first emitLine, so that the header's own lines count towards the page.
  output.linesOnPage = 0;
  sink.attr = kHeaderAttr;
  const selection::SelectionCriteria& sel = selection::selectionCriteria;
  output.outputLine = output.pageTitle + platform::rightAligned(std::to_string(output.pageNumber), 3) +
                      " " + sel.selectionMarker.substr(0, 3);
  emitLine();
  if (!sel.reportDescription.empty() && sel.selectionActive) {
    output.outputLine = sel.reportDescription;
    emitLine();
  }
  std::string name = shell::controlSettings.userName;
  if (reportInstructions.indent == 'p') name = spaces(6) + name;
  const int w = 51 - static_cast<int>(name.size());
  // The same test as in buildPageTitle, which left the names out of the title in this case. The
  // report name gets what the user name leaves of 79 characters, and never a negative width.
  if (static_cast<int>(reportInstructions.reportName.size()) >= w) {
    output.outputLine =
        name + platform::fittedRight(reportInstructions.reportName,
                            static_cast<std::size_t>(std::max(0, 79 - static_cast<int>(name.size()))));
    emitLine();
  }
  // Writes the blank line above the heading: the emitLine before it left output.outputLine empty.
  emitLine();
  output.outputLine = reportInstructions.heading;
  emitLine();
  ++output.pageNumber;
  sink.attr = kBodyAttr;
}

// Sends output.outputLine and empties it. The emptying must come before pageCheck, since a new
// page makes printPageHeader build its own lines in the same string.
void emitLine() {
  if (output.failed) {
    output.outputLine.clear();
    return;
  }
  std::string& text = output.outputLine;
  switch (sink.destination) {
    case Destination::kPrinter:
      printerWrite(text + "\r\n");
      break;
    case Destination::kScreen:
      if (text.size() < 80) {
        screenRow(text);
      } else {
        // A line of 80 characters or more takes two screen rows. The cut falls where the figures
        // start, as wide as labelBlank, so that labels stay on the first row and figures go to the
        // second. If that width is 0 or at least 80, the cut is after the last space within the
        // first 79 characters, or at 79 when there is none.
        std::size_t p = reportInstructions.labelBlank.size();
        if (p >= 80 || p == 0) {
          const std::size_t space = text.rfind(' ', 78);
          p = space == std::string::npos ? 79 : space + 1;
        }
        // Copied before pageCheck, because a page turn between the two rows prints a header
        // through output.outputLine and would overwrite the remainder.
        const std::string rest = text.substr(p);
        screenRow(text.substr(0, p));
        ++output.linesOnPage;
        pageCheck();
        if (!output.failed) screenRow(rest);
      }
      break;
    case Destination::kExport: {
      // Drops the comma sep() left after the last column. A text field that itself ends in a comma
      // is in quotes by now, so its comma is not touched.
      if (!text.empty() && text.back() == ',') text.pop_back();
      if (sink.exportFile && !sink.exportFile->writeLine(text).ok()) {
        failWith(kExportFailedMessage);
      }
      break;
    }
    default:
      break;
  }
  text.clear();
  ++output.linesOnPage;
  pageCheck();
}

// emitLine calls this after each line, and the new header is printed through emitLine again; the
// two end because a header is shorter than a page.
void pageCheck() {
  if (output.failed) return;
  if (isScreen()) {
    // The last row is kept for the prompt: a 25-row screen turns after 24 lines.
    if (output.linesOnPage >= output.screenRows - 1) {
      waitAtPage(kNextPagePrompt);
      if (output.failed) return;
      if (sink.window) sink.window->clear();
      printPageHeader();
    }
  } else if (isPrinter()) {
    if (output.linesOnPage >= printLines - output.bottomMargin) {
      // The page is filled up with empty lines and not with a form feed, so printLines must match
      // the paper. With printLines 66 and a bottom margin of 3, the page turns after 63 lines and
      // three empty ones follow.
      std::string blanks;
      for (int i = output.linesOnPage; i < printLines; ++i) blanks += "\r\n";
      printerWrite(blanks);
      output.linesOnPage = 0;
      printPageHeader();
    }
  }
}

// Ends the last page: an export is closed, the screen waits for a key, and a printed page is
// filled up so that the next job starts at the top of a sheet. runReport skips it after a failure.
void finishPage() {
  if (isExport()) {
    if (sink.exportFile && !sink.exportClosed) {
      sink.exportClosed = true;
      if (!sink.exportFile->close().ok()) failWith(kExportFailedMessage);
    }
  } else if (isScreen()) {
    waitAtPage(kLastPagePrompt);
  } else if (isPrinter()) {
    if (output.linesOnPage != 0) {
      std::string blanks;
      for (int i = output.linesOnPage; i < printLines; ++i) blanks += "\r\n";
      printerWrite(blanks);
    }
  }
  output.linesOnPage = 0;
}

bool printerReady() {
  for (;;) {
    const bool ready = platform::printerReady();
    const std::string text = ready ? " " : "   Printer is not ready   ";
    const int choice = screen::promptBox(" Tab to select ", {text},
                                         {{" ~p~roceed ", 3}, {" ~a~bort ", 4}}, 0, 4);
    if (choice == 4) return false;
    // The printer is asked again after the answer, as its state may have changed while the box was
    // open; if it is not ready, the box comes back.
    if (choice == 3 && platform::printerReady()) return true;
  }
}

// Each three digits give one byte: "027069" gives bytes 27 and 69. Reading stops at the first
// group with a non-digit, at 000 or above 255, and the bytes before it are still returned. One or
// two characters left at the end are ignored.
std::string printerCodeBytes(const std::string& codeLine) {
  std::string bytes;
  for (std::size_t i = 0; i + 3 <= codeLine.size(); i += 3) {
    int value = 0;
    for (std::size_t j = i; j < i + 3; ++j) {
      const char c = codeLine[j];
      if (c < '0' || c > '9') return bytes;
      value = value * 10 + (c - '0');
    }
    if (value == 0 || value > 255) return bytes;
    bytes += static_cast<char>(value);
  }
  return bytes;
}

void sendPrinterCodes(const std::string& codeLine) {
  // Codes are meant for a real printer, so they go neither to another destination nor to a
  // printerSink.
  if (!isPrinter() || printerSink || codeLine.empty() || !platform::printerReady()) return;
  const std::string bytes = printerCodeBytes(codeLine);
  if (!bytes.empty()) printerWrite(bytes);
}

void useHeaderColour(bool header) { sink.attr = header ? kHeaderAttr : kBodyAttr; }

// ---- Columns ------------------------------------------------------------------------------

std::string blankMoney() { return isExport() ? spaces(6) + "0.00" : spaces(10); }

// Right-aligned in 10 characters, the width blankMoney fills as well, so figures and blanks stay
// in line.
std::string moneyColumn(double v) { return platform::rightAligned(money2(v), 10); }

std::string quantityColumn(std::int64_t n) { return platform::rightAligned(std::to_string(n), 7); }

namespace {

// Appends moneyColumn(v) to `o`, or blankMoney() when blankWhenZero and v shows as zero; the
// figure's text is made once.
void appendMoneyColumn(std::string& o, double v, bool blankWhenZero) {
  std::string text;
  appendMoney(text, v);
  // An export gets 0.00 in place of blanks, so that the field still holds a number.
  if (blankWhenZero && text == "0.00") {
    if (isExport()) {
      o.append(6, ' ');
      o += "0.00";
    } else {
      o.append(10, ' ');
    }
    return;
  }
  // Text of 10 characters or more is added whole: a large amount widens the line but loses no
  // digits.
  if (text.size() < 10) o.append(10 - text.size(), ' ');
  o += text;
}

}  // namespace

void appendMoneyColumns(char layout, double in, double out, double third) {
  // Layouts a and c give in, out and the third figure, b gives in and out, t gives the difference
  // alone, and other letters give no column. With 100 in and 30 out, t prints one column for 70.
  // In and out are blank when zero; the third figure and the difference are printed even then.
  std::string& o = output.outputLine;
  if (layout == 'a' || layout == 'b' || layout == 'c') {
    appendMoneyColumn(o, in, true);
    sep();
    appendMoneyColumn(o, out, true);
    sep();
    if (layout != 'b') {
      appendMoneyColumn(o, third, false);
      sep();
    }
  } else if (layout == 't') {
    appendMoneyColumn(o, in - out, false);
    sep();
  }
}

void appendQuantityColumns(char layout, std::int64_t in, std::int64_t out, std::int64_t third) {
  // Unlike the money columns, layout c adds nothing here, and a zero is printed as 0.
  std::string& o = output.outputLine;
  if (layout == 't') {
    o += quantityColumn(in - out);
    sep();
  } else if (layout == 'a' || layout == 'b') {
    o += quantityColumn(in);
    sep();
    o += quantityColumn(out);
    sep();
    if (layout == 'a') {
      o += quantityColumn(third);
      sep();
    }
  }
}

// Letter a prints the key as a plain number. Letters m and n take its last four digits as two
// pairs, other letters the last six as three: key 305 gives "03/05" with m, and key 240305 gives
// "24/03/05" with a full date. Short keys are filled with zeros on the left, and a negative key
// counts as 0.
std::string dateColumnText(char letter, std::int64_t key) {
  if (letter == 'a') return platform::rightAligned(std::to_string(key), 5);
  const bool full = letter != 'm' && letter != 'n' && letter != 'a';
  std::string digits = std::to_string(key < 0 ? 0 : key);
  const std::size_t width = full ? 6 : 4;
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  // The last `width` digits in pairs: "dd/dd/dd", or "dd/dd".
  const char* d = digits.data() + digits.size() - width;
  std::string text(d, 2);
  text += '/';
  text.append(d + 2, 2);
  if (full) {
    text += '/';
    text.append(d + 4, 2);
  }
  return text;
}

// Prints the current group: keys from output.groupKeys, not from output.line, which may already
// belong to the next group, and record details from output.listed. The columns come in the fixed
// order below, which the heading has to follow.
void printGroupLine() {
  const ReportInstructions& r = reportInstructions;
  const ReportSettings& s = reportSettings;
  const tables::DescriptionTables& tables = tables::descriptionTables;
  const WorkLineFields& k = output.groupKeys;
  const transactions::TransactionRecord& t = output.listed;
  std::string& o = output.outputLine;

  // 1.
  if (r.isListing && t.recordId == output.lastPrintedId) return;
  // A Balance report leaves out a group whose in and out both print as 0.00.
  if (r.isBalance && zeroAsShown(output.groupSums.valueIn) &&
      zeroAsShown(output.groupSums.valueOut)) {
    return;
  }
  // 2.
  ++output.groupLineCount;
  pageCheck();
  if (output.failed) return;
  // The label for the balance summary comes from the first of account, type and type group that
  // supplies one; the later columns set it only while it is empty, so it must be cleared for each
  // line.
  output.balanceLabel.clear();
  output.balanceAmount = 0;
  // 3.
  if (r.indent == 'p') o += spaces(6);
  // 4.
  if (columnPresent(r, kDateColumn)) {
    o += dateColumnText(r.dateColumn, k.dateKey);
    sep();
  }
  // 5.
  if (r.referenceColumn != 'x') {
    o += textField(platform::fitted(t.reference, 6));
    sep();
  }
  if (r.recordIdColumn != 'x') {
    o += textField(platform::fitted(t.recordId, 6));
    sep();
  }
  // 6.
  if (columnPresent(r, kAccountColumn)) {
    std::string text;
    // Letter i prints numbers in place of names, but not for grouped accounts, which show their
    // substitute name.
    if (r.accountColumn == 'i' && !s.groupAccounts) {
      text = platform::rightAligned(std::to_string(k.account), 3);
    } else if (k.account > 1) {
      text = s.groupAccounts ? substituteName(tables.accountSubstitutes, k.account)
                             : entry12(tables.accounts, k.account);
    } else {
      text = (r.isBalance && k.type < 2 && k.typeGroup < 2) ? "Transfers   " : spaces(12);
    }
    // The letter after the 12-character name tells an account label from a type or type group
    // label, which has a space there.
    if (r.isBalance && k.account > 1) output.balanceLabel = platform::fitted(text, 12) + "a";
    o += textField(text);
    sep();
  }
  // 7.
  if (columnPresent(r, kCustSuppColumn)) {
    o += textField(k.custSupp > 1 ? entry12(tables.custSupp, k.custSupp) : spaces(12));
    sep();
  }
  // 8.
  if (columnPresent(r, kClassColumn)) {
    o += textField(std::string(1, k.classLetter == 'f' ? 'e' : k.classLetter));
    sep();
  }
  // 9.
  if (columnPresent(r, kVatRateColumn)) {
    // A rate number outside the VAT table leaves the column blank, so that the columns after it
    // stay in place.
    if (k.vatRate >= 1 && k.vatRate <= tables.vat.count()) {
      const std::string& e = tables.vat.entry(k.vatRate);
      o += textField(e.substr(0, 5) == "100.0" ? std::string("VAT Cheque  ") : e.substr(0, 12));
    } else {
      o += spaces(12);
    }
    sep();
  }
  // 10.
  if (columnPresent(r, kTypeColumn)) {
    std::string text;
    if (r.typeColumn == 'i') {
      text = platform::rightAligned(std::to_string(k.type), 3);
    } else if (k.type < 2) {
      text = r.isBalance ? spaces(12) : std::string("Transfer    ");
    } else if (s.groupTypes) {
      text = substituteName(tables.typeSubstitutes, k.type);
    } else if (r.isListing && t.isStandingTransfer) {
      // For a standing transfer the type field holds an account number, so the name comes from the
      // accounts table.
      text = entry12(tables.accounts, k.type);
    } else {
      text = entry12(tables.types, k.type);
    }
    if (r.isBalance && k.typeGroup == 0 && output.balanceLabel.empty()) {
      // Type 0 (a transfer leg) has no name: its label is the bare space, too short for the
      // balance summary to count it as income, expenditure, assets or debts.
      output.balanceLabel = k.type == 0 ? std::string(" ") : platform::fitted(text, 12) + " ";
    }
    o += textField(text);
    sep();
  }
  // 11.
  if (columnPresent(r, kTypeGroupColumn)) {
    std::string text;
    if (r.typeGroupColumn == 'i') {
      text = platform::rightAligned(std::to_string(k.typeGroup), 3);
    } else {
      text = k.typeGroup > 1 ? entry12(tables.typeGroups, k.typeGroup) : spaces(12);
    }
    if (r.isBalance && output.balanceLabel.empty()) {
      output.balanceLabel = platform::fitted(text, 12) + " ";
    }
    o += textField(text);
    sep();
  }
  // 12.
  if (columnPresent(r, kCheckColumn)) {
    o += textField(std::string(1, k.check));
    sep();
  }
  // 13.
  appendFigures();
  // 14.
  if (!r.isListing) {
    emitLine();
  } else {
    // Later tests replace earlier ones: a standing order shows *S* even when edited, and a record
    // to be invoiced shows *I* in place of *E*.
    std::string marker = t.isEdited ? " *E*" : "";
    if (t.toBeInvoiced && !t.isStandingOrder) marker = " *I*";
    if (t.isStandingOrder) marker = " *S*";
    o += textField(r.narrativeColumn == 'p' ? t.description + marker : marker);
    emitLine();
    // Narrative p has put the description on the record's own line above. Letters n and e give it
    // a separate line, indented by leadBlank, and e adds a blank line after it. A description of
    // spaces only gets no extra line.
    if ((r.narrativeColumn == 'n' || r.narrativeColumn == 'e') &&
        t.description.find_first_not_of(' ') != std::string::npos) {
      sink.attr = kHeaderAttr;
      o = textField(r.leadBlank + "Desc: " + t.description);
      emitLine();
      sink.attr = kBodyAttr;
      if (r.narrativeColumn == 'e') emitLine();
    }
  }
  // 15.
  if (r.isBalance) output.balanceList.push_back({output.balanceLabel, output.balanceAmount});
  // 16.
  output.lastPrintedId = t.recordId;
  output.breakPending = false;
  // On paper, notes whether the line read last differs from the printed group in the column of
  // highest sort priority, that is, whether a new main group comes next. At the end of the work
  // lines there is nothing to compare.
  if (isPrinter() && s.sortPriority >= 1 && s.sortPriority <= 8 && !extraction.endOfWork) {
    const WorkLineFields& n = output.line;
    switch (s.sortPriority) {
      case kDateColumn: output.breakPending = n.dateKey != k.dateKey; break;
      case kAccountColumn: output.breakPending = n.account != k.account; break;
      case kCustSuppColumn: output.breakPending = n.custSupp != k.custSupp; break;
      case kClassColumn: output.breakPending = n.classLetter != k.classLetter; break;
      case kVatRateColumn: output.breakPending = n.vatRate != k.vatRate; break;
      case kTypeColumn: output.breakPending = n.type != k.type; break;
      case kTypeGroupColumn: output.breakPending = n.typeGroup != k.typeGroup; break;
      case kCheckColumn: output.breakPending = n.check != k.check; break;
      default: break;
    }
  }
}

// ---- The report run -----------------------------------------------------------------------

void setPrinterSink(PrinterSink sink) { printerSink = std::move(sink); }

// Returns true only when the report ran to its end. Refused names, a printer that is not ready, no
// data, an I/O error and Esc all give false. The destination is checked and opened before the
// extraction, so these refusals come before the long work starts.
bool runReport(shell::CommandId command) {
  (void)command;
  if (shell::idCounter == 0) return false;
  ReportInstructions& r = reportInstructions;

  // Clears what the previous run left, including its failed flag and page count. printLines and
  // reportInstructions are kept.
  output = OutputState{};
  sink = Sink{};
  sink.destination = r.destination;
  bool switched = false;

  // The flag makes a repeated call harmless and leaves a display that was never switched alone.
  auto restoreRows = [&]() {
    if (switched) {
      screen::console().setRows(25);
      switched = false;
    }
  };

  // 3. Screen rows.
  if (isScreen()) {
    output.screenRows = 25;
    if (shell::tallReportDisplay) {
      screen::console().setRows(50);
      // The row count is read back because the console may not grant 50 rows; if it still reports
      // 25, the mode is set back.
      output.screenRows = screen::console().screen().rows();
      switched = output.screenRows != 25;
      if (!switched) screen::console().setRows(25);
    }
  }
  // 4. Export.
  if (isExport()) {
    // The report name loses its spaces for good, and its first 8 characters name the file: "Sales
    // March" becomes "SalesMarch" and the file SalesMar.TXT. Only those 8 characters have to pass
    // isPlainDosName.
    std::string name = withoutSpaces(r.reportName);
    if (name.empty()) {
      r.reportName = "TVXDATA ";
      name = "TVXDATA";
    } else {
      r.reportName = name;
    }
    name = name.substr(0, 8);
    if (!isPlainDosName(name)) {
      shell::showMessage(kNotPlainNameMessage);
      return false;
    }
    // Shows the message again until drive A has free space and passes the write test.
    for (;;) {
      shell::showMessage(kExportDiscMessage);
      if (platform::freeSpace('A') > 0 && shell::writeTest('A')) break;
    }
    sink.exportName = "A:\\" + name + ".TXT";
    sink.exportFile = std::make_unique<platform::TextWriter>();
    if (!sink.exportFile->create(sink.exportName).ok()) {
      sink.exportFile.reset();
      shell::showMessage(kExportFailedMessage);
      return false;
    }
  }
  // 5. Printer.
  if (isPrinter()) {
    const std::string control = withoutSpaces(r.printControlName);
    // An empty control name is allowed; only a name that was given must be a plain one.
    if (!control.empty() && !isPlainDosName(control)) {
      shell::showMessage(kNotPlainNameMessage);
      return false;
    }
    if (printLines < minimumPrintLines()) {
      shell::showMessage(kTooFewLinesMessage);
      return false;
    }
    if (!printerSink) {
      if (!printerReady()) return false;
      sink.printer = std::make_unique<platform::PrintJob>();
      if (!sink.printer->open().ok()) {
        sink.printer.reset();
        shell::showMessage(kPrinterFailedMessage);
        return false;
      }
      readControlFile();
      // Sent after the job is open and before the first header, so that the settings hold from the
      // first page on.
      sendPrinterCodes(output.startCodes);
    }
  }

  // 7. Options, title, key, extraction.
  normaliseOptions();
  // Built after normaliseOptions, which folds the capital letters that mark sort priority; the
  // test for "p" would miss a "P".
  output.pageTitle =
      buildPageTitle(shell::controlSettings.userName, r.indent == 'p', r.reportName, todayText());
  output.columnSeparator = isExport() ? ',' : ' ';
  planKey();
  extractWorkLines();

  // Only records a failure; the caller shows the message once the screen is back to normal.
  auto closeDestination = [&]() {
    if (sink.printer) {
      if (!sink.printer->close().ok()) failWith(kPrinterFailedMessage);
      sink.printer.reset();
    }
    if (sink.exportFile && !sink.exportClosed) {
      sink.exportClosed = true;
      if (!sink.exportFile->close().ok()) failWith(kExportFailedMessage);
    }
  };

  // 8. No data.
  if (!extraction.dataAvailable || r.lineWidth <= 4) {
    removeWorkFiles();
    restoreRows();
    closeDestination();
    // A damaged DREC.FIL is no empty book: the main loop says it is damaged instead.
    if (!shell::transactionFileDamaged()) shell::showMessage(kNoDataMessage);
    removeVatTotalsEntry();
    return false;
  }
  // 9.
  if (extraction.chunkNumber > 1) openWorkFile();
  extraction.endOfWork = false;
  // 10.
  std::string first;
  // A listing reads its records from the transaction file, so that file is opened here and closed
  // after the loop. A summary reads its first work line ahead, because that line starts the first
  // group.
  if (r.isListing) {
    shell::openTransactions();
  } else if (readWorkLine(first)) {
    output.line = parseWorkLine(first, r, reportSettings);
    addToGroup();
    rememberKeys();
  }
  // 11.
  const bool cursorWasVisible = screen::console().cursorVisible();
  if (isScreen()) {
    screen::console().showCursor(false);
    screen::WindowStyle style;
    style.frame = screen::FrameStyle::kNone;
    style.text = kBodyAttr;
    // The window covers the whole screen; the report's rows, page prompts and clears all go
    // through it.
    sink.window = std::make_unique<screen::Window>(1, 1, 80, output.screenRows, "", style);
    sink.window->clear();
  }
  // 12.
  printPageHeader();
  // 13.
  if (r.isListing) {
    runListingLoop();
  } else {
    runSummaryLoop();
  }
  // 14.
  r.heading.clear();
  // The heading was emptied just above, so a page that starts within the totals has a blank line
  // where the column heading would be.
  if (!output.failed) printTotals();
  // 15.
  closeWorkFile();
  if (!output.failed) finishPage();
  if (r.isListing) shell::closeTransactions();
  // The window goes before restoreRows, so that it puts back the cells it covered while the screen
  // still has the size it was opened with.
  sink.window.reset();
  screen::console().showCursor(cursorWasVisible);
  removeWorkFiles();
  restoreRows();
  removeVatTotalsEntry();
  closeDestination();
  // Read after closeDestination, because closing the file or the print job can be the step that
  // fails.
  const bool ran = !output.failed;
  if (output.failed) {
    // A partly written export is removed, which needs the file closed first. If it was never
    // reported as failed, it stays on the disc.
    if (isExport() && sink.exportFile) platform::deleteIfExists(sink.exportName);
    if (!sink.failMessage.empty()) shell::showMessage(sink.failMessage);
  }
  sink = Sink{};
  return ran;
}

// ---- Print tables -------------------------------------------------------------------------

std::vector<std::string> tableRows(const tables::DescriptionTables& t) {
  // One row for each entry number from 2 up to the longest table; entry 1 is left out. After a
  // 4-character number, three names take 14 characters each, 12 and two spaces, and the heading is
  // spaced to match. The customer/supplier column shows 14 characters and so includes the class
  // letter. A table that has run out gives blanks.
  std::vector<std::string> rows;
  rows.push_back(spaces(4) + "A/C" + spaces(11) + "Type" + spaces(10) + "Typegroup" + spaces(5) +
                 "Cust/Supp.");
  const int n = std::max({t.accounts.count(), t.types.count(), t.typeGroups.count(),
                          t.custSupp.count()});
  for (int row = 2; row <= n; ++row) {
    std::string line = std::to_string(row);  // left-aligned in 4, a wider number kept whole
    if (line.size() < 4) line.resize(4, ' ');
    for (const tables::DescriptionTable* table : {&t.accounts, &t.types, &t.typeGroups}) {
      line += row <= table->count() ? table->entry(row).substr(0, 12) + "  " : spaces(14);
    }
    line += row <= t.custSupp.count() ? t.custSupp.entry(row).substr(0, 14) : spaces(14);
    rows.push_back(line);
  }
  return rows;
}

void printTables() {
  if (!printerReady()) return;
  platform::PrintJob job;
  bool ok = job.open().ok();
  if (ok) {
    std::string bytes = "\r\n";
    for (const std::string& row : tableRows(tables::descriptionTables)) bytes += row + "\r\n";
    ok = job.write(bytes).ok();
    // close() stands first in the test, so the job is closed even when the write failed.
    ok = job.close().ok() && ok;
  }
  if (!ok) shell::showMessage(kPrinterFailedMessage);
}

}  // namespace talvex::reports
