/*
 * Writes a book as CSV: csvCommand reads the arguments, loads the book with its tables, opens the
 * output and prints the header, then has walkTransactions pass it one record at a time. row()
 * turns each record into a finished line straight away, so nothing is carried from one record to
 * the next. It leans on field() for conversion and quoting and on money() for figures. Loading
 * comes before opening because the output is opened with the book in hand.
 */
#include "tvxfile_csv.h"

#include <cmath>
#include <cstdio>

#include "export_book.h"
#include "screen/cp437.h"

namespace talvex::tools {

namespace {

using transactions::TransactionRecord;

constexpr char kUsage[] = "usage: tvxfile csv DIR-OR-DREC.FIL [-o FILE]\n";
constexpr char kHeader[] =
    "record_id,reference,date,account,direction,cust_supp,type,type_group,quantity,gross,vat,net,"
    "vat_code,audit_mark,kind,narrative\r\n";

// One field, UTF-8, quoted when it needs to be.
std::string field(const std::string& cp437) {
  const std::string text = screen::cp437ToUtf8(cp437);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Prefers whole cents, so the figure agrees with the cents row() subtracts; a value toCents
// refuses is printed from the double instead.
std::string money(double value) {
  Cents cents = 0;
  if (toCents(value, cents)) return centsText(cents);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string row(const TransactionRecord& r, const Book& book) {
  const tables::DescriptionTables& t = book.tables;
  // A VAT field holds either a code or an amount; with a code the amount counts as 0, which makes
  // net equal to gross.
  const int code = transactions::vatCodeOf(r.vat);
  const double vat = code != 0 ? 0.0 : r.vat;
  std::string vatCode;
  if (code != 0) {
    vatCode = trimmed(entryName(t.vat, code));
    if (vatCode.empty()) vatCode = "code " + std::to_string(code);
  } else if (vat != 0) {
    const double net = r.amount - vat;
    // Gross 120 with VAT 20 leaves net 100 and gives 20.0. A net of 0 would divide by zero, so it
    // counts as 100.0.
    const double rate = net == 0 ? 100.0 : std::fabs(vat) * 100.0 / std::fabs(net);
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", std::floor(rate * 10.0 + 0.5) / 10.0);
    vatCode = text;
  }
  Cents gross = 0, vatCents = 0;
  std::string net;
  // Subtracting rounded cents, not doubles, keeps gross = vat + net exact in the printed columns.
  if (toCents(r.amount, gross) && toCents(vat, vatCents)) {
    net = centsText(gross - vatCents);
  } else {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", r.amount - vat);
    net = text;
  }
  // For a standing transfer typeCode indexes the accounts table, not the types table.
  const std::string type = r.isStandingTransfer ? entryName(t.accounts, r.typeCode)
                                                : (r.typeCode >= 2 ? entryName(t.types, r.typeCode) : "");
  std::string line;
  line += field(trimmed(r.recordId)) + ',';
  line += field(trimmed(r.reference)) + ',';
  line += isoDate(r.date) + ',';
  line += field(r.accountCode >= 2 ? entryName(t.accounts, r.accountCode) : "") + ',';
  line += std::string(r.isIncoming ? "in" : "out") + ',';
  line += field(r.custSuppCode >= 2 ? entryName(t.custSupp, r.custSuppCode) : "") + ',';
  line += field(type) + ',';
  line += field(r.typeGroupCode >= 2 ? entryName(t.typeGroups, r.typeGroupCode) : "") + ',';
  line += std::to_string(r.quantity) + ',';
  line += money(r.amount) + ',';
  line += money(vat) + ',';
  line += net + ',';
  line += field(vatCode) + ',';
  line += field(trimmed(r.auditMark)) + ',';
  line += field(kindWords(r)) + ',';
  line += field(trimmed(r.description));
  line += "\r\n";
  return line;
}

}  // namespace

int csvCommand(const std::vector<std::string>& args, std::ostream& err) {
  ExportArguments parsed;
  std::string problem;
  if (!parseExportArguments(args, {}, parsed, problem)) {
    err << "tvxfile csv: " << problem << "\n" << kUsage;
    return 2;
  }
  Book book;
  if (!loadBook(parsed.database, book, problem)) {
    err << "tvxfile csv: " << problem << "\n";
    return 2;
  }
  for (const std::string& warning : book.warnings) err << "tvxfile csv: " << warning << "\n";
  ExportOutput output;
  if (!output.open(parsed.output, book, problem)) {
    err << "tvxfile csv: " << problem << "\n";
    return 2;
  }
  std::ostream& out = output.stream();
  out << kHeader;
  const int walked = walkTransactions(
      book.recordFile, false, [&](const TransactionRecord& r, bool) { out << row(r, book); }, err);
  // Status 2 leaves before finish(); other results are kept and returned once the output is
  // finished.
  if (walked == 2) return 2;
  if (!output.finish(problem)) {
    err << "tvxfile csv: " << problem << "\n";
    return 1;
  }
  return walked;
}

}  // namespace talvex::tools
