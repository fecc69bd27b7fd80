/*
 * Holds the shared report instructions and turns them into a heading, a line width and a one-line
 * script. A column is one letter, with 'x' for absent, and optionField fixes the order of the
 * sixteen letters in a script. Answers enter through collectInstructions, scripts through
 * loadScript and parseScriptLine; saveScript is the way back out. The heading, blanks and width
 * are derived, so buildHeading must run after the letters change. printLines is a separate global
 * that a copy of ReportInstructions does not carry.
 */
#include "reports/report_instructions.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/dos_file.h"
#include "platform/runtime_error.h"
#include "shell/messages.h"

namespace talvex::reports {

std::uint8_t printLines = kDefaultPrintLines;


ReportInstructions reportInstructions;

void resetReportState() {
  printLines = kDefaultPrintLines;
  reportInstructions = ReportInstructions{};
}

namespace {

// Only the lower-case 'x' means absent; a space, which a script may hold for the check column,
// counts as present.
bool present(char c) { return c != 'x'; }

// This order is the script format: moving an entry would change the meaning of saved scripts, and
// kScriptLetters must follow the same order. The caller keeps n within 0 to 15.
char* optionField(ReportInstructions& r, int n) {
  char* fields[16] = {&r.dateColumn,     &r.accountColumn,       &r.custSuppColumn,
                      &r.typeColumn,     &r.typeGroupColumn,     &r.valueLayout,
                      &r.quantityLayout, &r.checkColumn,         &r.nettValues,
                      &r.indent,         &r.referenceColumn,     &r.custSuppClassColumn,
                      &r.recordIdColumn, &r.vatRateColumn,       &r.narrativeColumn,
                      &r.vatLayout};
  return fields[n];
}

// Letters a script may hold in each option field, in file order: what the dialog accepts, "x"
// (an empty field) and, for the check column, a space.
const char* const kScriptLetters[16] = {
    "wWnNaAmMdDx", "iIpPgGx", "pPx", "iIpPgGx", "iIpPx", "nabtc", "nabt", "pP x",
    "ngx",         "px",      "pPeEx", "pPx", "pPeEx", "pPx",   "nepx",  "nabt"};

char firstOrX(const std::string& text) { return text.empty() ? 'x' : text[0]; }

std::string spaces(std::size_t n) { return std::string(n, ' '); }

}  // namespace

std::string optionFieldsInFileOrder(const ReportInstructions& r) {
  // optionField hands out writable pointers, so a const record has to be copied first.
  ReportInstructions copy = r;
  std::string letters;
  for (int i = 0; i < 16; ++i) letters += *optionField(copy, i);
  return letters;
}

// With fewer than sixteen letters the remaining fields keep their values; extra letters are
// ignored.
void setOptionFields(ReportInstructions& r, const std::string& letters) {
  for (int i = 0; i < 16 && i < static_cast<int>(letters.size()); ++i) {
    *optionField(r, i) = letters[static_cast<std::size_t>(i)];
  }
}

// The item is the radio position in the form; one outside 0 to 4 becomes 'n', no values.
char layoutLetter(int item) {
  static const char kLetters[] = "nabtc";
  return item >= 0 && item <= 4 ? kLetters[item] : 'n';
}

void collectInstructions(const InstructionFields& f, ReportInstructions& r) {
  r.indent = firstOrX(f.indent);
  r.dateColumn = firstOrX(f.date);
  r.referenceColumn = firstOrX(f.reference);
  r.recordIdColumn = firstOrX(f.recordId);
  r.accountColumn = firstOrX(f.account);
  r.custSuppColumn = firstOrX(f.custSupp);
  r.custSuppClassColumn = firstOrX(f.custSuppClass);
  r.vatRateColumn = firstOrX(f.vatRate);
  r.typeColumn = firstOrX(f.type);
  r.typeGroupColumn = firstOrX(f.typeGroup);
  r.checkColumn = firstOrX(f.check);
  r.narrativeColumn = firstOrX(f.narrative);
  r.nettValues = firstOrX(f.nettValues);
  r.valueLayout = layoutLetter(f.valueItem);
  r.quantityLayout = layoutLetter(f.quantityItem);
  r.vatLayout = layoutLetter(f.vatItem);
  // Writes the global, not r. Without the clamp a count of 300 would wrap to 44 in the 8-bit
  // value; with it, 255 is stored.
  printLines = static_cast<std::uint8_t>(std::clamp(f.lines, 0, 255));
}

// Appends the column titles from left to right, each padded to its column's width, so the text's
// length is the line width. The order of the appends is thus the order of the columns.
void buildHeading(ReportInstructions& r) {
  std::string h;
  if (platform::lowerAscii(r.indent) == 'p') h += spaces(6);
  if (present(r.dateColumn)) {
    switch (platform::lowerAscii(r.dateColumn)) {
      case 'm': h += "Date  "; break;
      case 'w': h += "Week  "; break;
      case 'a': h += "30day "; break;
      case 'n': h += "M/Day "; break;
      default: h += "Date" + spaces(5); break;
    }
  }
  if (present(r.referenceColumn)) h += "ref.   ";
  if (present(r.recordIdColumn)) h += "Rec.ID ";
  // Blanks as wide as everything before the account column: indent 'p', a full date and a
  // reference give 6 + 9 + 7 = 22.
  r.leadBlank = spaces(h.size());
  if (present(r.accountColumn)) h += platform::lowerAscii(r.accountColumn) == 'i' ? "A/C " : "Account      ";
  if (present(r.custSuppColumn)) h += "Cust/Supp.   ";
  if (present(r.custSuppClassColumn)) h += "  ";
  if (present(r.vatRateColumn)) h += "VAT Rate" + spaces(5);
  if (present(r.typeColumn)) h += platform::lowerAscii(r.typeColumn) == 'i' ? "Typ " : "Entry Type   ";
  if (present(r.typeGroupColumn)) h += platform::lowerAscii(r.typeGroupColumn) == 'i' ? "Tgp " : "Type group   ";
  if (present(r.checkColumn)) h += "* ";
  // Blanks up to where the figures begin; an account column of 13 after those 22 makes 35.
  r.labelBlank = spaces(h.size());

  const char q = platform::lowerAscii(r.quantityLayout);
  if (q == 'a' || q == 'b') h += " Qty-in Qty-out ";
  if (q == 'a') h += "Qty-tot ";
  if (q == 't') h += spaces(4) + "Qty ";

  const char v = platform::lowerAscii(r.vatLayout);
  if (v == 'a' || v == 'b') h += spaces(4) + "VAT-in    VAT-out ";
  if (v == 'a') h += "VAT  total ";
  if (v == 't') h += "VAT In-Out ";

  const char val = platform::lowerAscii(r.valueLayout);
  // Layouts 'a' and 'b' share the debit and credit columns (22 wide), and 'a' adds an 11-wide
  // balance. Layout 'c' also comes to 22 + 11 = 33, and 't' is a single column of 11.
  if (val == 'a' || val == 'b') h += spaces(5) + "Debit" + spaces(5) + "Credit ";
  if (val == 'c') h += spaces(5) + "Gross" + spaces(7) + "Nett ";
  if (val == 'a') h += "   Balance ";
  if (val == 'c') h += spaces(7) + "VAT ";
  if (val == 't') h += platform::lowerAscii(r.nettValues) != 'g' ? std::string("Nett Value ") : spaces(5) + "Value ";

  const bool narrativeColumn = platform::lowerAscii(r.narrativeColumn) == 'p';
  if (narrativeColumn) h += "Narrative" + spaces(27);

  // The width is taken before the heading is cut: the narrative column counts its full 36
  // characters, but the heading keeps 11 of them. The cut of 25 cannot reach earlier columns, as
  // those 36 were just added.
  r.lineWidth = static_cast<int>(h.size());
  if (narrativeColumn) h.resize(h.size() - 25);
  r.heading = h;

  if (r.isListing) {
    const char ref = platform::lowerAscii(r.referenceColumn), id = platform::lowerAscii(r.recordIdColumn);
    // A listing needs four more positions unless the reference or the ID is 'e'. They count in the
    // width only, since the heading is already stored.
    if (ref != 'e' && id != 'e') r.lineWidth += 4;
  }
}

// Call before buildHeading. Account and type keep a letter already given, so grouping survives.
// With 'p' or 'g' in both, the width is 3 x 13 + 33 = 72, or 78 with the indent.
void forceBalanceOptions(ReportInstructions& r) {
  r.dateColumn = r.custSuppColumn = r.checkColumn = r.referenceColumn = 'x';
  r.custSuppClassColumn = r.recordIdColumn = r.vatRateColumn = r.narrativeColumn = 'x';
  if (r.accountColumn == 'x') r.accountColumn = 'p';
  if (r.typeColumn == 'x') r.typeColumn = 'p';
  if (r.indent != 'p') r.indent = 'x';
  r.valueLayout = 'a';
  r.quantityLayout = 'n';
  r.vatLayout = 'n';
  r.typeGroupColumn = 'p';
}

// Takes 1 to 8 characters and no dot, so that ".RPT" can be appended to the name.
bool isPlainDosName(const std::string& name) {
  if (name.empty() || name.size() > 8) return false;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) && u < 128) continue;
    // strchr also finds the terminating zero, so a zero byte in the name has to be excluded by
    // hand.
    if (std::strchr("_-$~!#%&'()@^{}", c) != nullptr && c != '\0') continue;
    return false;
  }
  return true;
}


// Fixed positions: destination at 0, listing mark at 1, option letters at 2 to 17, lines at 18 and
// 19, print control from 20, report name last.
std::string composeScriptLine(const ReportInstructions& r, int lines) {
  std::string line;
  switch (r.destination) {
    case Destination::kScreen: line += 's'; break;
    case Destination::kPrinter: line += 'p'; break;
    default: line += 'e'; break;
  }
  line += r.isListing ? 'a' : ' ';
  line += optionFieldsInFileOrder(r);
  // Two characters are all there is room for: 7 becomes " 7" and 120 is stored as 99. The clamp
  // also keeps the padding length below from going negative.
  std::string number = std::to_string(std::clamp(lines, 0, 99));
  line += spaces(2 - number.size()) + number;
  std::string control = r.printControlName.substr(0, kPrintControlMax);
  // Padded even when empty, because parseScriptLine looks for the report name at a fixed offset.
  line += control + spaces(kPrintControlMax - control.size());
  line += r.reportName.substr(0, kReportNameMax);
  return line;
}

// Checks the whole fixed part before storing anything, so on a problem r and lines are unchanged.
ScriptProblem parseScriptLine(const std::string& line, ReportInstructions& r, int& lines) {
  // The first 20 characters are required; print control and report name may be missing and are
  // then empty.
  if (line.size() < 20) return ScriptProblem::kTooShort;
  if (std::strchr("spe", line[0]) == nullptr || line[0] == '\0') return ScriptProblem::kNotAScript;
  if (line[1] != 'a' && line[1] != ' ') return ScriptProblem::kNotAScript;
  for (int i = 0; i < 16; ++i) {
    const char c = line[static_cast<std::size_t>(2 + i)];
    if (c == '\0' || std::strchr(kScriptLetters[i], c) == nullptr) return ScriptProblem::kNotAScript;
  }
  const std::string number = line.substr(18, 2);
  int value = 0;
  bool digits = false;
  for (std::size_t i = 0; i < number.size(); ++i) {
    const char c = number[i];
    // Spaces are accepted only ahead of the digits: " 7" gives 7, while "7 " and two spaces are
    // refused.
    if (c == ' ' && !digits) continue;
    if (c < '0' || c > '9') return ScriptProblem::kNotAScript;
    digits = true;
    value = value * 10 + (c - '0');
  }
  if (!digits) return ScriptProblem::kNotAScript;

  // Starts from r so that what a script does not hold, such as isBalance and scriptTitle, is
  // carried over.
  ReportInstructions out = r;
  out.destination = line[0] == 's'   ? Destination::kScreen
                    : line[0] == 'p' ? Destination::kPrinter
                                     : Destination::kExport;
  out.isListing = line[1] == 'a';
  setOptionFields(out, line.substr(2, 16));
  out.printControlName = line.size() > 20 ? withoutSpaces(line.substr(20, 8)) : std::string();
  out.reportName = line.size() > 28 ? line.substr(28, kReportNameMax) : std::string();
  r = out;
  lines = value;
  return ScriptProblem::kNone;
}

bool saveScript(const ReportInstructions& r) {
  if (!isPlainDosName(r.scriptTitle)) {
    shell::showMessage(kNotPlainNameMessage);
    return false;
  }
  const std::string name = r.scriptTitle + ".RPT";
  // An earlier script of the same title is deleted first and so replaced without a question.
  platform::IoStatus status = platform::deleteIfExists(name);
  platform::endOnIoError(status, "deleting", name);
  platform::TextWriter writer;
  platform::endOnIoError(writer.create(name), "creating", name);
  writer.writeLine(composeScriptLine(r, printLines));
  platform::endOnIoError(writer.close(), "writing", name);
  return true;
}

bool loadScript(const std::string& dosName) {
  std::vector<std::string> lines;
  platform::endOnIoError(platform::readTextLines(dosName, lines), "reading", dosName);
  int pageLines = 0;
  // The file must hold exactly one line; testing the size first also keeps lines[0] from being
  // read in an empty file.
  if (lines.size() != 1 ||
      parseScriptLine(lines[0], reportInstructions, pageLines) != ScriptProblem::kNone) {
    shell::showMessage(kNotAScriptMessage);
    return false;
  }
  // Set only once the line has been accepted; two digits give at most 99, so the cast loses
  // nothing.
  printLines = static_cast<std::uint8_t>(pageLines);
  buildHeading(reportInstructions);
  return true;
}

}  // namespace talvex::reports
