/*
 * Holds the description tables in memory as fixed 15-character entries and moves them to and from
 * their text files. Every entry goes through one fitting step, so the text and mark positions can
 * be read without length checks. The start-up load fills the tables in a set order, because the
 * substitute maps and the code widths are worked out from tables already loaded. Writes run while
 * an object on the stack keeps the hidden attribute cleared. The status functions do the work and
 * return the error, while thin wrappers pass it on to end the program, with the shared tables and
 * the control settings filled in where needed.
 */
#include "tables/description_tables.h"

#include "platform/dos_file.h"
#include "platform/runtime_error.h"
#include "shell/control_settings.h"

namespace talvex::tables {

DescriptionTables descriptionTables;

namespace {

constexpr const char* kTypeSubstituteFile = "TPGROUP.TXT";
constexpr const char* kAccountSubstituteFile = "AGROUP.TXT";
constexpr const char* kControlFile = "CONFILE.TXT";

// Length decides whether the input carries its own mark. "VAT Payment" (11 characters) is padded
// to 14 and gets '0', while "VAT Payment   0" is already 15, so its last character is kept as the
// mark. With a longer input, character 15 becomes the mark, whatever it is.
std::string fitEntry(const std::string& entry) {
  if (entry.size() <= static_cast<std::size_t>(kTextLength)) {
    std::string out = entry;
    out.resize(kTextLength, ' ');
    return out + '0';
  }
  std::string out = entry.substr(0, kEntryLength);
  out.resize(kEntryLength, ' ');
  return out;
}

// Clears the hidden attribute of the five tables and CONFILE.TXT for the life of the object.
// With no data directory (no counters read) the files of the current directory are used.
class UnhiddenControlFiles {
 public:
  explicit UnhiddenControlFiles(const std::string& dataDirectory) : directory_(dataDirectory) {
    set(false);
  }
  // Runs on every way out of the writing function, early error returns included, so a failed write
  // still hides the files again.
  ~UnhiddenControlFiles() { set(true); }
  // A copy would hide the files when it was destroyed, while the other object's write could still
  // be going on.
  UnhiddenControlFiles(const UnhiddenControlFiles&) = delete;
  UnhiddenControlFiles& operator=(const UnhiddenControlFiles&) = delete;

 private:
  void set(bool hidden) {
    if (!directory_.empty()) {
      if (hidden) {
        shell::hideControlFiles(directory_);
      } else {
        shell::unhideControlFiles(directory_);
      }
      return;
    }
    for (TableKind kind : {TableKind::kVat, TableKind::kTypes, TableKind::kTypeGroups,
                           TableKind::kCustSupp, TableKind::kAccounts}) {
      platform::setHidden(tableFileName(kind), hidden);
    }
    platform::setHidden(kControlFile, hidden);
  }
  // The object's own copy, so that the destructor hides files in the same directory where the
  // constructor cleared them.
  std::string directory_;
};

// Leaves out character 15, so selection marks are never saved and a table loaded again starts with
// all of them '0'.
std::vector<std::string> tableLines(const DescriptionTable& table) {
  std::vector<std::string> lines;
  lines.reserve(table.entries().size());
  for (const std::string& e : table.entries()) lines.push_back(e.substr(0, kTextLength));
  return lines;
}

}  // namespace

const char* tableFileName(TableKind kind) {
  switch (kind) {
    case TableKind::kTypes: return "TTYPE.TXT";
    case TableKind::kTypeGroups: return "TSTYPE.TXT";
    case TableKind::kCustSupp: return "TCSID.TXT";
    case TableKind::kVat: return "TVAT.TXT";
    case TableKind::kAccounts: return "TACTYPE.TXT";
  }
  return "";
}

void DescriptionTable::append(const std::string& entry) { entries_.push_back(fitEntry(entry)); }

// The mark is replaced with the text: an entry of 14 characters or fewer comes back unselected.
void DescriptionTable::replace(int n, const std::string& entry) {
  entries_[static_cast<std::size_t>(n - 1)] = fitEntry(entry);
}

bool DescriptionTable::marked(int n) const { return entry(n)[kEntryLength - 1] == '1'; }

void DescriptionTable::setMark(int n, bool selected) {
  entries_[static_cast<std::size_t>(n - 1)][kEntryLength - 1] = selected ? '1' : '0';
}

std::string entryText(const DescriptionTable& table, int n) {
  if (n < 1 || n > table.count()) return std::string(kTextLength, ' ');
  return table.entry(n).substr(0, kTextLength);
}

// Whatever the line holds in column 15 is dropped. The result is exactly 15 characters, so append
// stores it unchanged.
std::string entryFromLine(const std::string& line) {
  std::string text = line.substr(0, kTextLength);
  text.resize(kTextLength, ' ');
  return text + '0';
}

DescriptionTable& DescriptionTables::table(TableKind kind) {
  switch (kind) {
    case TableKind::kTypes: return types;
    case TableKind::kTypeGroups: return typeGroups;
    case TableKind::kCustSupp: return custSupp;
    case TableKind::kVat: return vat;
    case TableKind::kAccounts: return accounts;
  }
  return types;
}

// The cast is sound because the other overload only picks a member and changes nothing, and the
// result is const again here.
const DescriptionTable& DescriptionTables::table(TableKind kind) const {
  return const_cast<DescriptionTables*>(this)->table(kind);
}

platform::IoStatus loadTableFile(const std::string& dosName, DescriptionTable& table,
                                 int maxLines) {
  // Cleared before the open, so a file that cannot be opened leaves the table empty, and a read
  // error later leaves the lines taken so far.
  table.clear();
  platform::TextReader reader;
  platform::IoStatus status = reader.open(dosName);
  if (!status.ok()) return status;
  std::string line;
  while (reader.readLine(line)) {
    if (maxLines > 0 && table.count() >= maxLines) break;
    table.append(entryFromLine(line));
  }
  // The loop ends alike at the end of the file and on a read error; only the reader's status tells
  // them apart.
  if (!reader.status().ok()) return reader.status();
  status = reader.close();
  if (!status.ok()) return status;
  if (table.count() == 0) table.append(entryFromLine(""));  // the blank entry 1
  return platform::IoStatus::success();
}

// Both results are reset first, so an entry that has gone from the table does not keep its old
// number. The match is case-sensitive and looks only at the start of the text; with "VAT Payment"
// at 5 and 9, the result is 9.
void findVatEntries(const DescriptionTable& types, int& vatPaymentEntry, int& vatReceiptEntry) {
  vatPaymentEntry = 0;
  vatReceiptEntry = 0;
  for (int n = 1; n <= types.count(); ++n) {
    const std::string& e = types.entry(n);
    if (e.compare(0, 3, "VAT") != 0) continue;
    if (e.compare(0, 11, "VAT Payment") == 0) vatPaymentEntry = n;
    if (e.compare(0, 11, "VAT Receipt") == 0) vatReceiptEntry = n;
  }
}

int decimalDigits(int n) {
  int digits = 1;
  // For 254 the limit passes 10 and 100 and stops at 1000, giving 3. It is a long long because the
  // largest int needs a limit of 10,000,000,000, which would overflow an int.
  for (long long limit = 10; n >= limit; limit *= 10) ++digits;
  return digits;
}

CodeWidths computeCodeWidths(const DescriptionTables& tables) {
  CodeWidths w;
  w.accounts = decimalDigits(tables.accounts.count());
  w.types = decimalDigits(tables.types.count());
  // With 120 accounts and 40 types the widths are 3 and 2, and the types width becomes 3.
  if (w.types < w.accounts) w.types = w.accounts;
  w.typeGroups = decimalDigits(tables.typeGroups.count());
  w.custSupp = decimalDigits(tables.custSupp.count());
  return w;
}

platform::IoStatus saveDescriptionTableStatus(const DescriptionTable& table, TableKind kind,
                                              const std::string& dataDirectory) {
  // Must be a named local: it lives until the rewrite has returned its status, and only then are
  // the files hidden again.
  UnhiddenControlFiles unhidden(dataDirectory);
  // The type table loads at most 254 lines: the lines after them stay in the file.
  return platform::rewriteTextLines(tableFileName(kind), tableLines(table));
}

void saveDescriptionTable(TableKind kind) {
  platform::endOnIoError(
      saveDescriptionTableStatus(descriptionTables.table(kind), kind,
                                 shell::controlSettings.dataDirectory),
      "writing", tableFileName(kind));
}

platform::IoStatus appendTableLineStatus(const std::string& fileName, const std::string& text,
                                         const std::string& dataDirectory) {
  // Read only to learn whether the file has any line. A missing file leaves this empty and so
  // takes the same path as an empty one.
  std::vector<std::string> held;
  if (platform::fileExists(fileName)) {
    const platform::IoStatus status = platform::readTextLines(fileName, held);
    if (!status.ok()) return status;
  }
  UnhiddenControlFiles unhidden(dataDirectory);
  if (held.empty()) {
    // An empty file loads as the blank entry 1: it is written first, so that the new line is
    // entry 2 in the file as in memory.
    const platform::IoStatus status =
        platform::appendTextLine(fileName, std::string(kTextLength, ' '));
    if (!status.ok()) return status;
  }
  return platform::appendTextLine(fileName, text);
}

void appendTableLine(const std::string& fileName, const std::string& text) {
  platform::endOnIoError(
      appendTableLineStatus(fileName, text, shell::controlSettings.dataDirectory), "writing",
      fileName);
}

platform::IoStatus loadDescriptionTablesStatus(DescriptionTables& tables, bool vatInUse,
                                               const std::string& dataDirectory,
                                               TableLoadFailure& failure) {
  auto load = [&](TableKind kind, int maxLines) {
    platform::IoStatus status = loadTableFile(tableFileName(kind), tables.table(kind), maxLines);
    if (!status.ok()) failure = {tableFileName(kind), "reading"};
    return status;
  };
  // The map depends on the number of entries in `table`, so that table must be loaded first.
  // Without a substitute file the map is reset, so none stays from an earlier load.
  auto loadSubstitutes = [&](const char* name, SubstituteList& list, GroupMap& map,
                             const DescriptionTable& table) {
    platform::IoStatus status = loadSubstituteFile(name, list);
    if (!status.ok()) {
      failure = {name, "reading"};
      return status;
    }
    map = list.present ? buildGroupMap(list, table.count()) : GroupMap();
    return status;
  };

  platform::IoStatus status = load(TableKind::kTypeGroups, 0);
  if (!status.ok()) return status;

  status = load(TableKind::kTypes, kTypeTableMaxLines);
  if (!status.ok()) return status;
  findVatEntries(tables.types, tables.vatPaymentEntry, tables.vatReceiptEntry);
  // Room is needed for both entries: 252 + 2 = 254 still fits, 253 + 2 does not.
  if (vatInUse && tables.vatPaymentEntry == 0 && tables.vatReceiptEntry == 0 &&
      tables.types.count() + 2 <= kTypeTableMaxLines) {
    tables.types.append("VAT Payment   0");
    tables.types.append("VAT Receipt   0");
    status = saveDescriptionTableStatus(tables.types, TableKind::kTypes, dataDirectory);
    if (!status.ok()) {
      failure = {tableFileName(TableKind::kTypes), "writing"};
      return status;
    }
    // Searched again to pick up the new numbers: after 40 entries they are 41 and 42. This comes
    // before the type substitutes, whose map must count the added entries.
    findVatEntries(tables.types, tables.vatPaymentEntry, tables.vatReceiptEntry);
  }

  status = loadSubstitutes(kTypeSubstituteFile, tables.typeSubstitutes, tables.typeGroupMap,
                           tables.types);
  if (!status.ok()) return status;

  status = load(TableKind::kVat, 0);
  if (!status.ok()) return status;
  status = load(TableKind::kAccounts, 0);
  if (!status.ok()) return status;

  status = loadSubstitutes(kAccountSubstituteFile, tables.accountSubstitutes,
                           tables.accountGroupMap, tables.accounts);
  if (!status.ok()) return status;

  status = load(TableKind::kCustSupp, 0);
  if (!status.ok()) return status;

  // Left to the end because it needs the counts of four tables; a load that fails earlier keeps
  // the previous widths.
  tables.widths = computeCodeWidths(tables);
  return platform::IoStatus::success();
}

// On failure the table has already been cleared, but the VAT entry numbers and the widths still
// describe its former contents.
platform::IoStatus reloadTableStatus(DescriptionTables& tables, TableKind kind) {
  const platform::IoStatus status =
      loadTableFile(tableFileName(kind), tables.table(kind),
                    kind == TableKind::kTypes ? kTypeTableMaxLines : 0);
  if (!status.ok()) return status;
  if (kind == TableKind::kTypes) {
    findVatEntries(tables.types, tables.vatPaymentEntry, tables.vatReceiptEntry);
  }
  tables.widths = computeCodeWidths(tables);
  return status;
}

void reloadTable(TableKind kind) {
  platform::endOnIoError(reloadTableStatus(descriptionTables, kind), "reading",
                         tableFileName(kind));
}

void loadDescriptionTables() {
  TableLoadFailure failure;
  // Kept as a separate statement so that `failure` is filled before it is passed on; within one
  // call the order in which arguments are evaluated is not fixed.
  const platform::IoStatus status =
      loadDescriptionTablesStatus(descriptionTables, !shell::controlSettings.noVat,
                                  shell::controlSettings.dataDirectory, failure);
  platform::endOnIoError(status, failure.what, failure.file);
}

}  // namespace talvex::tables
