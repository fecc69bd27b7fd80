// The five description tables (types, type groups, customers/suppliers, VAT, accounts), held
// in memory and in the text files TTYPE.TXT, TSTYPE.TXT, TCSID.TXT, TVAT.TXT and TACTYPE.TXT of
// the data directory.
//
// An entry is 15 characters: the 14-character text (a description of 12 and two spaces, or for
// customers/suppliers a name of 12, a space and the kind c/s/o/e/-), then the selection mark
// '0' or '1'. Entries are numbered from 1, the number being the code stored in transactions.
// Entry 1 of every table but VAT is the blank "none" entry.
//
// Loading a table file: one entry per line, in order; a line's first 14 characters, padded with
// spaces to 14, then '0'. Longer lines are cut to 14 (the rest is skipped), CR LF, LF and CR
// alone end a line alike, bytes above 127 are kept as they are (CP437). An empty file gives one entry, the blank
// entry 1. Customer/supplier lines are treated the same way, so a short line (a name without its
// kind) still has its mark at character 15. Only the first 254 lines of TTYPE.TXT are loaded
// (type codes are one byte and the maintenance commands stop at 255); the other tables load every
// line.
//
// `loadDescriptionTables` reads, in order: type groups; types (finding the two VAT special
// entries); the type substitute file TPGROUP.TXT when it exists, with typeGroupMap; VAT;
// accounts; the account substitute file AGROUP.TXT when it exists, with accountGroupMap;
// customers/suppliers; then the code widths. When VAT is in use and the type table has neither
// "VAT Payment" nor "VAT Receipt", both are appended ("VAT Payment   0", "VAT Receipt   0") and
// TTYPE.TXT is rewritten; when only one is missing nothing is added. (They are not added when the
// table already holds more than 252 entries: a load takes 254 lines, so the next load would drop
// "VAT Receipt" again, or the new codes would not fit in a byte.)
//
// Writing a table file (saveDescriptionTable, appendTableLine, the VAT rewrite) happens with the
// hidden attribute of the five table files and CONFILE.TXT cleared in the data directory of the
// control settings, and set again after the file is closed. Lines are written with CR LF.
//
// Errors: a table file that is missing or cannot be read or written ends the program with the
// run-time I/O error report (the `...Status` variants return the error instead, for callers and
// tests that handle it). A missing substitute file is not an error.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "tables/group_map.h"

namespace talvex::tables {

inline constexpr int kEntryLength = 15;
inline constexpr int kTextLength = 14;
inline constexpr int kMaxTableEntries = 255;  // codes of types and type groups are one byte
inline constexpr int kTypeTableMaxLines = 254;

enum class TableKind { kTypes, kTypeGroups, kCustSupp, kVat, kAccounts };

// "TTYPE.TXT", "TSTYPE.TXT", "TCSID.TXT", "TVAT.TXT", "TACTYPE.TXT".
const char* tableFileName(TableKind kind);

// An ordered list of 15-character entries numbered from 1.
class DescriptionTable {
 public:
  int count() const { return static_cast<int>(entries_.size()); }
  // Entry n (15 characters). REQUIRES: 1 <= n <= count().
  const std::string& entry(int n) const { return entries_[static_cast<std::size_t>(n - 1)]; }
  // Appends / replaces with `entry` made exactly 15 characters (cut or space-padded; a text of
  // 14 characters or fewer gets the mark '0').
  void append(const std::string& entry);
  // REQUIRES: 1 <= n <= count().
  void replace(int n, const std::string& entry);
  // The selection mark (character 15). REQUIRES: 1 <= n <= count().
  bool marked(int n) const;
  void setMark(int n, bool selected);
  void clear() { entries_.clear(); }
  const std::vector<std::string>& entries() const { return entries_; }

 private:
  std::vector<std::string> entries_;
};

// Characters 1 to 14 of entry n; 14 spaces when n is outside 1..count() (a code of 0, or one
// that names no entry, shows as no entry).
std::string entryText(const DescriptionTable& table, int n);

// Makes a table entry of a line of a table file: its first 14 characters padded to 14, then '0'.
std::string entryFromLine(const std::string& line);

// Digits in the decimal form of the entry counts, recomputed by every load.
struct CodeWidths {
  int accounts = 1;
  int types = 1;  // raised to the accounts width when smaller
  int typeGroups = 1;
  int custSupp = 1;
};

struct DescriptionTables {
  DescriptionTable types;
  DescriptionTable typeGroups;
  DescriptionTable custSupp;
  DescriptionTable vat;
  DescriptionTable accounts;

  // Type entries whose text starts "VAT Payment" / "VAT Receipt"; 0 when none (a later match
  // replaces an earlier one).
  int vatPaymentEntry = 0;
  int vatReceiptEntry = 0;

  // TPGROUP.TXT and AGROUP.TXT and their maps (see "tables/group_map.h").
  SubstituteList typeSubstitutes;
  SubstituteList accountSubstitutes;
  GroupMap typeGroupMap;
  GroupMap accountGroupMap;

  CodeWidths widths;

  DescriptionTable& table(TableKind kind);
  const DescriptionTable& table(TableKind kind) const;
};

// The program's tables, from loadDescriptionTables until the next load.
extern DescriptionTables descriptionTables;

// The start-up load into `descriptionTables`, with VAT in use unless controlSettings.noVat.
// Called at start-up, after Switch File and after Put back. Ends the program on a table file
// that is missing or cannot be read (or, for the VAT entries, rewritten).
void loadDescriptionTables();

// Which file a load failed on, and whether reading or writing it.
struct TableLoadFailure {
  std::string file;  // DOS name, e.g. "TTYPE.TXT"
  std::string what;  // "reading" or "writing"
};

// The same load into `tables`, returning the first error (and where it happened) instead of
// ending the program. On an error `tables` holds what was loaded so far. The hidden attribute is
// handled in `dataDirectory`.
platform::IoStatus loadDescriptionTablesStatus(DescriptionTables& tables, bool vatInUse,
                                               const std::string& dataDirectory,
                                               TableLoadFailure& failure);

// Reloads one table of `descriptionTables` from its file (Table maintenance does this after an
// append or a rewrite), with what depends on it: the VAT special entries for the type table
// (no entries are added here), and the code widths. The substitute lists are not touched. Ends the
// program when the file is missing or cannot be read.
void reloadTable(TableKind kind);
platform::IoStatus reloadTableStatus(DescriptionTables& tables, TableKind kind);

// Reads one table file into `table` (earlier contents discarded) with the rules above.
// `maxLines` > 0 limits the lines taken.
platform::IoStatus loadTableFile(const std::string& dosName, DescriptionTable& table,
                                 int maxLines = 0);

// Finds the VAT special entries of the type table.
void findVatEntries(const DescriptionTable& types, int& vatPaymentEntry, int& vatReceiptEntry);

// The widths of the current entry counts.
CodeWidths computeCodeWidths(const DescriptionTables& tables);
// Number of decimal digits of n (1 for 0 to 9).
int decimalDigits(int n);

// Rewrites the table's file from memory, characters 1 to 14 of every entry, inside the attribute
// change; lines the file holds beyond the table's entries (TTYPE.TXT past 254) are kept after
// them, so a rewrite never loses a line. Ends the program when the file cannot be written.
void saveDescriptionTable(TableKind kind);
platform::IoStatus saveDescriptionTableStatus(const DescriptionTable& table, TableKind kind,
                                              const std::string& dataDirectory);

// Appends one line to a table file (a bare DOS name such as "TTYPE.TXT"), inside the attribute
// change: on a line of its own when the last line lacks its line end, and after a blank first
// line when the file is empty (which loads as the blank entry 1), so file and memory agree.
// Ends the program when the file cannot be written.
void appendTableLine(const std::string& fileName, const std::string& text);
platform::IoStatus appendTableLineStatus(const std::string& fileName, const std::string& text,
                                         const std::string& dataDirectory);

}  // namespace talvex::tables
