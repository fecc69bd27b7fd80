/*
 * Reads what an export needs from a data base directory into a Book, walks the records of its
 * transaction file, turns dates, kinds and amounts into plain text, and writes the result so that
 * an existing output file is replaced only by a complete one. loadBook comes first: it also lists
 * the files of the data base, which ExportOutput::open compares with the output path. The text
 * then goes through stream, and finish must be called at the end, because the destructor throws
 * away output that was not finished.
 */
#include "export_book.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <iostream>
#include <system_error>
#include <unistd.h>

#include "platform/text.h"
#include "store/file_layer.h"
#include "store/record_file.h"
#include "tables/group_map.h"

namespace talvex::tools {

namespace fs = std::filesystem;

namespace {


// The entry of `directory` named `dosName` without regard to case; "" when there is none.
std::string findEntry(const std::string& directory, const std::string& dosName) {
  // A directory that cannot be read gives an empty walk, so the answer is "" as for a missing
  // file. dosName has to be in upper case, since only the entry's name is converted. If two names
  // differ in case alone, the first one met is taken.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(directory, error)) {
    if (platform::upperAscii(entry.path().filename().string()) == dosName) return entry.path().string();
  }
  return "";
}

// Kept apart because a missing file has a fallback, while one that exists but cannot be read stops
// the load.
enum class ReadResult { kRead, kMissing, kFailed };

// The lines of a text file, as the program reads them: CR LF, LF and CR alone each end a line;
// a last line without its end counts.
ReadResult readLines(const std::string& directory, const std::string& dosName,
                     std::vector<std::string>& lines, Book& book) {
  lines.clear();
  const std::string path = findEntry(directory, dosName);
  if (path.empty()) return ReadResult::kMissing;
  std::ifstream in(path, std::ios::binary);
  if (!in) return ReadResult::kFailed;
  // Noted for ExportOutput::open, which refuses to write over any of these.
  book.readFiles.push_back(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return ReadResult::kFailed;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // Takes CR LF as one end: "A\r\nB\rC" gives A, B and C, where without this step an empty
      // line would follow A.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  // "A\n" gives one line, not a second empty one.
  if (!line.empty()) lines.push_back(line);
  return ReadResult::kRead;
}

bool loadTable(Book& book, tables::TableKind kind, int maxLines, std::string& problem) {
  const std::string name = tables::tableFileName(kind);
  std::vector<std::string> lines;
  const ReadResult result = readLines(book.directory, name, lines, book);
  if (result == ReadResult::kFailed) {
    problem = "cannot read " + name + " in " + book.directory;
    return false;
  }
  // Not an error: the export goes on with an empty table, and entryName then has no names to give.
  if (result == ReadResult::kMissing) book.warnings.push_back(name + " is missing: its codes have no names");
  tables::DescriptionTable& table = book.tables.table(kind);
  table.clear();
  for (const std::string& line : lines) {
    // A maxLines of 0 means no limit; beyond a limit the remaining lines are ignored.
    if (maxLines > 0 && table.count() == maxLines) break;
    table.append(tables::entryFromLine(line));
  }
  // Code 1 exists even when the file is missing or empty, so a loaded table has at least one
  // entry.
  if (table.count() == 0) table.append(tables::entryFromLine(""));
  return true;
}

}  // namespace

std::string recordFilePath(const std::string& argument) {
  std::error_code error;
  if (!fs::is_directory(argument, error)) return argument;
  const std::string found = findEntry(argument, "DREC.FIL");
  // When the directory holds no such file the usual path is returned all the same, so that the
  // later failure to open it can name it.
  return found.empty() ? (fs::path(argument) / "DREC.FIL").string() : found;
}

bool loadBook(const std::string& argument, Book& book, std::string& problem) {
  // Nothing of an earlier load survives. After a failure the book may be partly filled and should
  // not be used.
  book = Book();
  std::error_code error;
  if (fs::is_directory(argument, error)) {
    book.directory = argument;
  } else {
    const fs::path parent = fs::path(argument).parent_path();
    // "db/DREC.FIL" gives "db"; a bare "DREC.FIL" has no parent and gives the current directory.
    book.directory = parent.empty() ? "." : parent.string();
  }
  book.recordFile = recordFilePath(argument);

  using tables::TableKind;
  // Stops at the first table that fails, with its message in problem. The types have to be loaded
  // before TPGROUP.TXT is handled, because the group map is built for their number.
  if (!loadTable(book, TableKind::kTypeGroups, 0, problem) ||
      !loadTable(book, TableKind::kTypes, tables::kTypeTableMaxLines, problem) ||
      !loadTable(book, TableKind::kVat, 0, problem) ||
      !loadTable(book, TableKind::kAccounts, 0, problem) ||
      !loadTable(book, TableKind::kCustSupp, 0, problem)) {
    return false;
  }

  std::vector<std::string> lines;
  switch (readLines(book.directory, "TPGROUP.TXT", lines, book)) {
    case ReadResult::kFailed:
      problem = "cannot read TPGROUP.TXT in " + book.directory;
      return false;
    case ReadResult::kRead:
      book.tables.typeSubstitutes.present = true;
      for (const std::string& line : lines) book.tables.typeSubstitutes.names.push_back(line.substr(0, 14));
      book.tables.typeGroupMap =
          tables::buildGroupMap(book.tables.typeSubstitutes, book.tables.types.count());
      break;
    case ReadResult::kMissing:
      // No warning here: the substitutes are optional, and the map simply stays unbuilt.
      break;
  }

  switch (readLines(book.directory, "CONFILE.TXT", lines, book)) {
    case ReadResult::kFailed:
      problem = "cannot read CONFILE.TXT in " + book.directory;
      return false;
    case ReadResult::kRead:
      // Only a '1' as the tenth character turns VAT off; an empty file or a shorter line leaves it
      // in use.
      book.vatInUse = lines.empty() || lines[0].size() < 10 || lines[0][9] != '1';
      break;
    case ReadResult::kMissing:
      book.warnings.push_back("CONFILE.TXT is missing: VAT is taken as in use");
      break;
  }
  // Added before it has been opened, so that the export can never be directed onto its own source.
  book.readFiles.push_back(book.recordFile);
  return true;
}

std::string entryName(const tables::DescriptionTable& table, int code) {
  // Codes count from 1. One outside the table gives "" and not an error, so a record with a stale
  // code can still be exported.
  if (code < 1 || code > table.count()) return "";
  std::string name = table.entry(code).substr(0, 12);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// Returns 0 when the whole file was read, 1 when a record was skipped or the walk broke off, and 2
// when the file did not open. Records before a fault have already gone to the visitor, so output
// may exist with a result of 1.
int walkTransactions(const std::string& recordFile, bool withDeleted,
                     const TransactionVisitor& visit, std::ostream& err) {
  store::SingleHostFileLayer files(recordFile);
  store::RecordStore recordStore(files);
  const store::RecordFileHandle h = recordStore.openRecordFile(recordFile, false, 0);
  if (h == 0) {
    err << "tvxfile: cannot open " << recordFile << " as a record file (status "
        << recordStore.recordFileStatus() << ")\n";
    return 2;
  }
  int result = 0;
  std::vector<std::uint8_t> buffer(store::kMaxDataLength);
  transactions::TransactionRecord record;
  int length = recordStore.firstInFile(h, buffer);
  for (;;) {
    // Taken at the top of each round, where it still belongs to the firstInFile or nextInFile call
    // just made.
    const int status = recordStore.recordFileStatus();
    if (status == store::EndOfFile) break;
    if (status == store::EmptyRecord) {
      err << "tvxfile: record at position " << recordStore.currentRecordPosition(h)
          << " is empty, not a transaction\n";
      result = 1;
      // Has to move on before continue, or the same record would be met for ever.
      length = recordStore.nextInFile(h, buffer);
      continue;
    }
    if (status != store::Ok) {
      err << "tvxfile: storage order stops with status " << status << "\n";
      result = 1;
      break;
    }
    // A negative length marks a deleted record: -120 is a deleted one of 120 bytes.
    const bool live = length > 0;
    const std::size_t size = static_cast<std::size_t>(live ? length : -length);
    // Done for deleted records too, so a malformed one is reported even when deleted records are
    // not wanted.
    if (!transactions::unpackTransaction(buffer.data(), size, record)) {
      err << "tvxfile: record at position " << recordStore.currentRecordPosition(h) << " is "
          << size << " bytes long, not a transaction\n";
      result = 1;
    } else if (live || withDeleted) {
      // The same record object is filled again in the next round.
      visit(record, live);
    }
    length = recordStore.nextInFile(h, buffer);
  }
  recordStore.closeRecordFile(h);
  return result;
}

std::string trimmed(const std::string& text) {
  const std::size_t a = text.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return text.substr(a, text.find_last_not_of(' ') - a + 1);
}

std::string isoDate(std::int32_t jdn) {
  const transactions::CalendarDate d = transactions::calendarDate(jdn);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

std::string kindWords(const transactions::TransactionRecord& record) {
  std::string out;
  for (char c : transactions::kindLabel(record)) {
    if (c == '*') continue;
    // Drops leading and repeated spaces, so "*S/O  Transfer*" becomes "S/O Transfer". One space
    // may remain at the end, as after "*Part Transfer* ", and trimmed removes it.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  return trimmed(out);
}

bool toCents(double value, Cents& cents) {
  // Infinity, NaN and amounts beyond the limit are refused, with cents left untouched.
  if (!std::isfinite(value) || std::fabs(value) > kLargestPostedAmount) return false;
  // As the reports round (in double): a value within a billionth of a cent of a half is that
  // half.
  // Beyond 2^53 cents a double no longer holds every cent: the wider type takes over.
  const double whole = std::floor(std::fabs(value) * 100.0 + 0.5 + 1e-9);
  // 9.0e15 lies just below 2^53, about 9.007e15. Above it the cents are worked out again from
  // value, not from the already rounded whole.
  const Cents magnitude =
      whole < 9.0e15 ? static_cast<Cents>(static_cast<std::int64_t>(whole))
                     : static_cast<Cents>(std::floor(std::fabs(static_cast<long double>(value)) * 100.0L + 0.5L));
  // The sign returns after rounding, so halves go away from zero: -1.005 gives -101.
  cents = value < 0 ? -magnitude : magnitude;
  return true;
}

std::string centsText(Cents cents) {
  const bool negative = cents < 0;
  Cents magnitude = negative ? -cents : cents;
  char buffer[64];
  char* end = buffer + sizeof buffer;
  char* p = end;
  int digits = 0;
  // Digits are written from the right, and the point goes in after the second.
  auto put = [&](int digit) {
    *--p = static_cast<char>('0' + digit);
    if (++digits == 2) *--p = '.';
  };
  // Takes off low digits until the rest fits 64 bits; the digit count carries on into the next
  // loop.
  while (magnitude > INT64_MAX) {
    put(static_cast<int>(magnitude % 10));
    magnitude /= 10;
  }
  auto small = static_cast<std::int64_t>(magnitude);  // the common case, in 64-bit arithmetic
  // At least three digits are written: 5 becomes 0.05 and 0 becomes 0.00.
  do {
    put(static_cast<int>(small % 10));
    small /= 10;
  } while (small != 0 || digits < 3);
  if (negative) *--p = '-';
  return std::string(p, end);
}

Cents reportedVatCents(const transactions::TransactionRecord& record, bool vatInUse) {
  Cents vat = 0;
  // The negated comparison also catches NaN. VAT of 0.009 or less, negative values included,
  // counts as none; 0.01 gives 1 cent.
  if (!vatInUse || !(record.vat > 0.009) || !toCents(record.vat, vat)) return 0;
  return vat;
}

bool ExportOutput::open(const std::string& path, const Book& book, std::string& problem) {
  path_ = path == "-" ? "" : path;
  if (path_.empty()) return true;
  std::error_code error;
  for (const std::string& read : book.readFiles) {
    // equivalent compares the files themselves, so a link or another spelling of the path is
    // caught too. A target that does not exist yet cannot be one of them.
    if (fs::exists(path_, error) && fs::equivalent(path_, read, error)) {
      problem = path_ + " is a file of the data base; choose another output file";
      return false;
    }
  }
  const fs::path target(path_);
  if (fs::exists(target, error) && !fs::is_regular_file(target, error)) {
    // A device or pipe (/dev/null, /dev/stdout, a FIFO) is written as it is, never replaced.
    auto file = std::make_unique<std::ofstream>(path_, std::ios::binary);
    if (!*file) {
      problem = "cannot write to " + path_;
      return false;
    }
    file_ = std::move(file);
    return true;
  }
  const fs::path directory = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  // Placed beside the target because a rename works only within one file system. The process
  // number keeps two exports apart: out.csv in process 123 is written as .out.csv.tvxfile-123.
  temporary_ = (directory / ("." + target.filename().string() + ".tvxfile-" +
                             std::to_string(::getpid()))).string();
  auto file = std::make_unique<std::ofstream>(temporary_, std::ios::binary | std::ios::trunc);
  if (!*file) {
    problem = "cannot create " + path_;
    temporary_.clear();
    return false;
  }
  file_ = std::move(file);
  return true;
}

std::ostream& ExportOutput::stream() { return file_ ? *file_ : std::cout; }

bool ExportOutput::finish(std::string& problem) {
  // Set before anything can fail: from here on finish removes the temporary file itself, and the
  // destructor leaves it alone.
  finished_ = true;
  if (!file_) {
    // Buffered text may fail only when it is written out, so the state is tested after the flush.
    std::cout.flush();
    if (!std::cout) {
      problem = "cannot write to standard output";
      return false;
    }
    return true;
  }
  auto* file = static_cast<std::ofstream*>(file_.get());
  // Closing writes out the last of the buffer. The test after it also sees a write that failed
  // earlier, since the stream keeps its error state.
  file->close();
  if (!*file) {
    problem = "cannot write " + path_;
    if (!temporary_.empty()) std::remove(temporary_.c_str());
    return false;
  }
  if (temporary_.empty()) return true;
  // Until this step the old file is intact; a failure before it leaves the former export in place.
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    problem = "cannot replace " + path_;
    std::remove(temporary_.c_str());
    return false;
  }
  return true;
}

ExportOutput::~ExportOutput() {
  if (file_ && !finished_) {
    // Closes the stream before its file is removed. A device has no temporary name, so there is
    // nothing to remove.
    file_.reset();
    if (!temporary_.empty()) std::remove(temporary_.c_str());
  }
}

bool parseExportArguments(const std::vector<std::string>& args,
                          const std::vector<std::string>& optionNames, ExportArguments& parsed,
                          std::string& problem) {
  parsed = ExportArguments();
  bool haveOutput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool known = a == "-o";
    for (const std::string& name : optionNames) known = known || a == name;
    if (known) {
      if (i + 1 >= args.size()) {
        problem = a + " needs a value";
        return false;
      }
      // Taken as it stands, even with a leading dash, so "-o -" selects standard output.
      const std::string& value = args[++i];
      if (a == "-o") {
        if (haveOutput) {
          problem = "-o given twice";
          return false;
        }
        haveOutput = true;
        parsed.output = value;
      } else {
        for (const auto& option : parsed.options) {
          if (option.first == a) {
            problem = a + " given twice";
            return false;
          }
        }
        parsed.options.emplace_back(a, value);
      }
    } else if (a.size() > 1 && a[0] == '-') {
      problem = "unknown option " + a;
      return false;
    } else if (parsed.database.empty() && !a.empty()) {
      // A lone "-" comes here too, as only longer words count as options. An empty argument does
      // not, and is reported as unexpected.
      parsed.database = a;
    } else {
      problem = "unexpected argument '" + a + "'";
      return false;
    }
  }
  if (parsed.database.empty()) {
    problem = "no data base given";
    return false;
  }
  return true;
}

}  // namespace talvex::tools
