// Report extraction: the transactions that pass the selection become work lines, sorted in
// chunks of 2000 in memory and merged through work files into TEMPREP.TXT.
//
// A summary or balance work line is a key part (the primary column's field, then the other
// present columns in the order check, type group, type, VAT rate, class, customer/supplier,
// account, date, each at a fixed width) followed by figures: "/in/out" for quantities (when
// shown), values (when shown) and VAT (when shown). A listing work line is a sort field, the
// reference right-aligned in 6 and the record identifier (its last 6 characters).
//
// Sorting: a chunk is sorted in memory comparing the key part as bytes (listing lines whole).
// When the lines exceed one chunk, each full chunk of 2000 is written sorted as COLLn.TXT, and so
// is the last, shorter one at the end. Chunks are merged (whole lines compared as bytes) into
// MERGn.TXT files, numbered from MERG2 up in the order merges are made, kMergeFanIn at a time:
// when that many chunks wait, they become one merge file, and when that many such merge files
// wait, they become one of the next level. At the end every run still waiting is merged in one
// pass into the last merge file, and the end-marker line (the single byte 0xFA) is written after
// its last line, whatever the keys. So each line is copied once per level (once up to 128,000
// lines, twice up to 8 million), memory stays bounded, and few work files wait in the directory
// at once (each new name there is looked up among all its entries). The last merge file becomes
// TEMPREP.TXT (an older one is deleted first); every chunk and merge file is deleted once
// merged, so only TEMPREP.TXT remains. Reading back, a line of the marker byte ends the work
// lines only as the file's last line.
//
// Reading: without a selected-record list being collected or used, DREC.FIL is read in storage
// order; the sort makes the order of reading invisible. A collection reads in key order, so
// that the list is in key order.
//
// An I/O error on a chunk, merge or work file removes the work files and ends the program with
// the run-time I/O error report.
//
// The selected-record list (see "selection/selection_criteria.h"): with a collection requested
// and a selection active, the identifiers of the records that pass the selection are collected;
// at the end a non-empty list becomes the source of later extractions, which look each
// identifier up instead of reading the whole file. Spilling a chunk discards the list and ends
// the collection (the file is read on from where it was). Either way the request is then
// satisfied and cleared.
//
// Not errors: no transaction passing (dataAvailable false, no work file made); a key field or
// figure that does not convert (reads as 0); identifiers of the list that no record has.
//
// Decisions:
// - Lines without a "/" (a summary with every layout "n" has no figures) are compared whole;
//   a key length taken from a missing "/" would compare nothing and leave them unsorted.
// - Memory: the chunk's 2000 line buffers are allocated once and reused, so memory does not
//   grow with the report; there is no per-line allocation that could fail part way.
// - Quantities read back as 64-bit whole numbers, so any stored quantity and their sums fit.
// - An age band of 10000 days or more keeps its first four characters.
// - A code beyond its table (the table shortened after the entry was made) is keyed as the
//   blank entry 1, and a VAT rate code beyond the VAT table as "00", so every key field keeps
//   its width. A standing transfer's type holds an account number: the account table bounds it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"
#include "reports/report_instructions.h"
#include "tables/description_tables.h"
#include "transactions/record/transaction_record.h"

namespace talvex::reports {

// Column numbers of sortPriority, topColumn and listingBreakColumn.
enum Column : int {
  kNoColumn = 0,
  kDateColumn = 1,
  kAccountColumn = 2,
  kCustSuppColumn = 3,
  kClassColumn = 4,
  kVatRateColumn = 5,
  kTypeColumn = 6,
  kTypeGroupColumn = 7,
  kCheckColumn = 8,
  kReferenceColumn = 9,
  kRecordIdColumn = 10,
};

inline constexpr int kChunkLines = 2000;
// Runs merged at once, each read kMergeReadBytes at a time.
inline constexpr int kMergeFanIn = 64;
inline constexpr std::size_t kMergeReadBytes = 8192;
// The fan-in in use: kMergeFanIn; a test lowers it to see merges made in steps.
extern int mergeFanIn;
inline constexpr char kEndMarker = '\xFA';
inline constexpr char kWorkFile[] = "TEMPREP.TXT";
inline constexpr char kVatTotalsEntry[] = "VAT totals  ";

// What normaliseOptions and planKey derive for one report.
struct ReportSettings {
  int sortPriority = 0;
  int listingBreakColumn = 0;
  int topColumn = 1;
  bool weekMode = false;
  bool groupAccounts = false;
  bool groupTypes = false;
  bool nettMode = false;
  bool hasQuantities = false;
  bool hasValues = false;
  bool hasVat = false;
  bool noFigures = true;
  bool excludeEdits = false;
  bool vatInUse = true;
  bool keyParts[9] = {};  // index: column 1..8
  // Key widths: from the tables' code widths; for a balance with VAT in use the type group
  // width has room for the VAT totals entry's number (one digit more when the type group table
  // holds 9, 99, ... entries).
  int accountWidth = 1, typeWidth = 1, typeGroupWidth = 1, custSuppWidth = 1;
};

extern ReportSettings reportSettings;

// True when column c (1..8) is on the report: its letter is not "x".
bool columnPresent(const ReportInstructions& r, int column);
// The width of column c's key field (date: 6 for a full date, else 4).
int keyWidth(const ReportInstructions& r, const ReportSettings& s, int column);

// Settles the options of `r` (sort priority from capitals, week mode, grouping, folding to lower
// case, "Nett of VAT" as the name of an unnamed net report) and derives the flags of `s`.
// `accountGroupFile` / `typeGroupFile`: AGROUP.TXT / TPGROUP.TXT exist.
void normaliseOptions(ReportInstructions& r, ReportSettings& s, bool accountGroupFile,
                      bool typeGroupFile, bool vatInUse);
// The program's variant: reportInstructions, reportSettings, the files of the data directory
// and the VAT switch of the control settings.
void normaliseOptions();

// keyParts and topColumn, and the key widths from `widths` and the type group count.
void planKey(const ReportInstructions& r, ReportSettings& s, const tables::CodeWidths& widths,
             int typeGroupCount);
void planKey();

// Week number of a date: weeks run Monday to Sunday; the days before the first Monday are week
// 1, except that 1 January is week 0 when it falls on a Sunday.
int weekNumber(std::int32_t date);

// The date key of `letter` (folded): "a" the age band, ((today - date) div 30) x 30 truncated
// toward zero, right-aligned in 4 (cut to 4); otherwise YYMMDD, "m" YYMM, "n" MMDD, and in
// week mode YY followed by the week in two digits. Any other letter keys as "d".
std::string dateKey(char letter, bool weekMode, std::int32_t date, std::int32_t today);

// The VAT rate code (two digits) of an amount and its VAT; may append an entry to `vatTable`.
std::string vatRateCode(double amount, double vat, tables::DescriptionTable& vatTable);
// The class letter of a customer/supplier: "-" below 2; else character 14 of its entry, "e"
// becoming "f" for an outgoing transaction.
char custSuppClass(int custSuppCode, bool incoming, const tables::DescriptionTable& custSupp);

// VAT 0.009 or less becomes 0, larger is rounded to two decimals; with nettMode an amount with
// VAT above 0.009 and different from its VAT loses its VAT.
void normaliseVat(transactions::TransactionRecord& t, bool nettMode);

// Appends `v` with two decimals ("-" before negatives, no spaces; a value that shows as zero
// is "0.00") to `out`. Halves round away from zero on the decimal value: a value within a
// billionth of a cent of a half counts as that half (2.675, stored a hair below, gives 2.68).
void appendMoney(std::string& out, double v);

// The fields of a summary or balance work line as read back.
struct WorkLineFields {
  std::int64_t dateKey = 0;
  int account = 0, custSupp = 0, vatRate = 0, type = 0, typeGroup = 0;
  char classLetter = ' ', check = ' ';
  std::int64_t quantityIn = 0, quantityOut = 0;
  double valueIn = 0, valueOut = 0, vatIn = 0, vatOut = 0;
};

// The key part of a summary or balance line for a record whose grouping, VAT normalisation and
// (for a balance) netting are done; `vatCode` and `classLetter` already computed.
void appendKeyPart(std::string& out, const ReportInstructions& r, const ReportSettings& s,
                   const transactions::TransactionRecord& t, const std::string& dateKeyText,
                   const std::string& vatCode, char classLetter);

// Takes a summary or balance line apart by the widths of `s` (see the header comment).
WorkLineFields parseWorkLine(std::string_view line, const ReportInstructions& r,
                             const ReportSettings& s);

// The working state of one extraction.
struct ExtractionState {
  bool dataAvailable = false;
  int chunkNumber = 1;  // above 1 at the end: the lines are in TEMPREP.TXT
  int compareLength = 0;
  std::vector<std::string> memoryLines;  // the sorted lines when chunkNumber is 1
  std::size_t nextMemoryLine = 0;
  bool endOfWork = false;
  bool vatTotalsAdded = false;  // the VAT totals entry was appended to the type group table
  std::vector<std::string> mergeNames;  // merge files in the order they were made
};

extern ExtractionState extraction;

// Reads the transactions (DREC.FIL, or the selected-record list) and leaves the sorted lines
// in memory or in TEMPREP.TXT. Needs reportInstructions and reportSettings settled.
void extractWorkLines();
// Opens TEMPREP.TXT for reading (when chunkNumber is above 1).
void openWorkFile();
void closeWorkFile();
// The next work line into `line`; false (endOfWork set) after the last.
bool readWorkLine(std::string& line);

// A second reader of the work lines, to look ahead of readWorkLine: from the first work line
// on, the lines readWorkLine gives, in the same order, read from the lines in memory or from a
// TEMPREP.TXT of its own. It reports nothing and changes nothing else: when the work file cannot
// be opened or read it only ends early (readWorkLine reports what it meets).
// REQUIRES: the work lines ready (after extractWorkLines).
class WorkLineLookahead {
 public:
  // The next work line into `line`; false after the last (or at the first failure).
  bool next(std::string& line);

 private:
  bool ended_ = false;
  std::size_t nextMemoryLine_ = 0;
  std::unique_ptr<platform::TextReader> reader_;
};
// Deletes TEMPREP.TXT and any chunk or merge file of this run. Never fails visibly.
void removeWorkFiles();

}  // namespace talvex::reports
