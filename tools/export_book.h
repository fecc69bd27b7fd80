// What the exports of tvxfile (journal, csv) read from a data base, read-only: the tables that
// give the stored codes their names, the VAT switch, the transactions in storage order, and the
// output file they write.
//
// Nothing here writes to the data base: the tables are read as plain files (the program's own
// load would add missing VAT types and rewrite TTYPE.TXT), the hidden attributes are not touched
// and DREC.FIL is opened read-only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tables/description_tables.h"
#include "transactions/record/transaction_record.h"

namespace talvex::tools {

// The DREC.FIL of a directory, matched without regard to case; the path itself otherwise.
std::string recordFilePath(const std::string& argument);

struct Book {
  std::string directory;   // host directory of the data base (where the tables are)
  std::string recordFile;  // host path of DREC.FIL
  // Types, type groups, customers/suppliers, VAT and accounts as the program loads them, and
  // TPGROUP.TXT with typeGroupMap when that file exists. A table file that is missing gives the
  // blank entry alone (codes then have no names); `warnings` says which.
  tables::DescriptionTables tables;
  bool vatInUse = true;    // CONFILE.TXT position 10 is not "1"
  std::vector<std::string> readFiles;  // host paths of the files read (the output may not be one)
  std::vector<std::string> warnings;
};

// Loads the names of the data base that holds DIR-OR-DREC.FIL. False, with `problem` set, when a
// file exists but cannot be read.
bool loadBook(const std::string& argument, Book& book, std::string& problem);

// Characters 1 to 12 of entry `code` of `table` without trailing spaces (the name as the reports
// print it, cut to 12); "" for a code outside the table.
std::string entryName(const tables::DescriptionTable& table, int code);

// Walks DREC.FIL in storage order and calls `visit` for every transaction (live true) and, when
// `withDeleted`, every deleted one. Returns 0 when the whole file was walked; 1 when it is
// damaged (the walk stopped early, or a record is not a transaction: each reported on `err`, the
// rest still visited); 2 when it cannot be opened as a record file.
using TransactionVisitor =
    std::function<void(const transactions::TransactionRecord& record, bool live)>;
int walkTransactions(const std::string& recordFile, bool withDeleted,
                     const TransactionVisitor& visit, std::ostream& err);

// `text` without leading and trailing spaces.
std::string trimmed(const std::string& text);
// YYYY-MM-DD of a Julian day number.
std::string isoDate(std::int32_t jdn);
// The kind label of a record without its asterisks and padding ("*S/O  Transfer*" is
// "S/O Transfer"); "" for a plain entry.
std::string kindWords(const transactions::TransactionRecord& record);

// Money as whole cents, wide enough for a million of the largest amounts the exports post.
using Cents = __int128;
inline constexpr double kLargestPostedAmount = 1e24;
// The cents of `value`, rounded half away from zero as the reports round; false when |value|
// exceeds kLargestPostedAmount.
bool toCents(double value, Cents& cents);
// "-1234.56".
std::string centsText(Cents cents);

// The VAT of a record as the balance report counts it: an amount above 0.009, rounded to cents,
// when VAT is in use; 0 otherwise (a VAT code, a negative or tiny value, VAT switched off).
Cents reportedVatCents(const transactions::TransactionRecord& record, bool vatInUse);

// The output of an export: standard output, or FILE written through a temporary file beside it
// that replaces FILE only when everything was written (a failed export leaves FILE as it was).
// A FILE that exists and is not a regular file (a device such as /dev/null, a pipe) is written
// directly.
class ExportOutput {
 public:
  // "" or "-" for standard output. False, with `problem` set, when FILE cannot be created or is
  // one of the data base's files.
  bool open(const std::string& path, const Book& book, std::string& problem);
  std::ostream& stream();
  // Flushes and, for a file, renames it into place. False, with `problem` set, on a failed write.
  bool finish(std::string& problem);
  ~ExportOutput();

 private:
  std::string path_, temporary_;
  std::unique_ptr<std::ostream> file_;
  bool finished_ = false;
};

// The arguments of an export command: the data base, -o FILE and the options the command takes
// (each option with one value). False, with `problem` set, on a wrong word.
struct ExportArguments {
  std::string database;
  std::string output;
  std::vector<std::pair<std::string, std::string>> options;
};
bool parseExportArguments(const std::vector<std::string>& args,
                          const std::vector<std::string>& optionNames, ExportArguments& parsed,
                          std::string& problem);

}  // namespace talvex::tools
