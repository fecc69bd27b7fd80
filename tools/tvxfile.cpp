// tvxfile: look inside and drive record files through the project's own record store.
//
//   tvxfile verify FILE    structural check; exit 0 sound, 1 faults (one a line), 2 unreadable
//   tvxfile records FILE   storage order: POSITION STATUS DATALENGTH SLACKLENGTH HEX per record
//                          (STATUS as two hex digits)
//   tvxfile keys FILE      key order of key 0: KEY, a tab, POSITION per record (bytes of the
//                          key outside 32..126 and the backslash written as \xHH)
//   tvxfile transactions [--all] DIR-OR-DREC.FIL   decoded transactions (tvxfile_transactions.h)
//   tvxfile journal DIR-OR-DREC.FIL [--format ledger|beancount] [--from D] [--to D] [-o FILE]
//                          the book as an accounting journal (tvxfile_journal.h)
//   tvxfile csv DIR-OR-DREC.FIL [-o FILE]   the transactions as CSV (tvxfile_csv.h)
//   tvxfile exec SCRIPT    runs record store operations, one result line per operation, in the
//                          current directory (names there are DOS names)
//   tvxfile recover IN OUT the readable live records of a damaged IN copied to a new OUT
//                          (tvxfile_recover.h)
//   tvxfile --help, --version   usage or version on standard output, status 0; a bad command
//                          line prints the usage on standard error, status 2
//
// FILE is a host path and is used exactly as given.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/file_size_limit.h"
#include "store/file_layer.h"
#include "store/record_file.h"
#include "store/verify.h"
#include "tvxfile_csv.h"
#include "tvxfile_journal.h"
#include "tvxfile_recover.h"
#include "tvxfile_transactions.h"

namespace {

using namespace talvex::store;

// Two lowercase digits per byte, high half first: the bytes 0x0a 0xff give "0aff". No bytes give
// an empty string, so callers print "-" themselves where a column must not be blank.
std::string hex(const std::uint8_t* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

// Reads what hex writes, in either letter case; "-" stands for no bytes, while an empty word is an
// error. On false, `out` may already hold the bytes before the bad pair: "41zz" leaves 0x41 in it.
bool unhex(const std::string& text, std::vector<std::uint8_t>& out) {
  out.clear();
  if (text == "-") return true;
  if (text.empty() || text.size() % 2 != 0) return false;
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = value(text[i]), lo = value(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return true;
}

// Accepts a decimal number within lo..hi and leaves `out` untouched otherwise. strtol sets errno
// only on an error, so it is cleared first; the test of *end rejects trailing characters, as in
// "12x".
bool toInt(const std::string& text, long lo, long hi, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  out = v;
  return true;
}

// Escaping the backslash itself keeps the text unambiguous, and a tab in a key becomes \x09, so
// the tab that keys prints after it is the only one on the line. The bytes 41 00 5c give
// A\x00\x5c.
std::string keyText(const std::string& key) {
  std::string out;
  for (unsigned char c : key) {
    if (c >= 32 && c <= 126 && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

// The result of the check doubles as the exit status of the command; the summary line appears only
// for 0, after any fault lines.
int verify(const std::string& path) {
  SingleHostFileLayer files(path);
  const VerifyReport report = verifyRecordFile(files, path);
  for (const std::string& f : report.faults) std::cout << f << "\n";
  if (report.result == 0)
    std::cout << "sound: " << report.records << " records, " << report.nodes << " index nodes\n";
  return report.result;
}

// Opens FILE read-only through the store; prints why not and returns 0 on failure.
RecordFileHandle openForReading(RecordStore& store, const std::string& path) {
  // The false asks for no write access, and the 0 picks the key number whose order keys then
  // walks.
  const RecordFileHandle h = store.openRecordFile(path, false, 0);
  if (h == 0) std::cerr << "tvxfile: cannot open " << path << " as a record file (status "
                        << store.recordFileStatus() << ")\n";
  return h;
}

// Prints as it walks, so when the walk stops with status 1 the records before the trouble have
// already been written. `files` is declared before `store` so that it is destroyed after it.
int records(const std::string& path) {
  SingleHostFileLayer files(path);
  RecordStore store(files);
  const RecordFileHandle h = openForReading(store, path);
  if (h == 0) return 2;
  std::vector<std::uint8_t> buf(kMaxDataLength);
  int n = store.firstInFile(h, buf);
  for (;;) {
    // Kept in a local because the choice between hex and "-" below must rest on the read, not on
    // whatever status currentRecordInfo leaves behind.
    const int status = store.recordFileStatus();
    if (status == EndOfFile) break;
    // An empty record does not end the walk: it gets its line too, with "-" in place of the data.
    if (status != Ok && status != EmptyRecord) {
      std::cerr << "tvxfile: storage order stops with status " << status << "\n";
      return 1;
    }
    RecordInfo info;
    if (!store.currentRecordInfo(h, info)) {
      std::cerr << "tvxfile: record header unreadable (status " << store.recordFileStatus() << ")\n";
      return 1;
    }
    char head[64];
    std::snprintf(head, sizeof head, "%d %02x %d %d ", info.position, info.status, info.dataLength,
                  info.slackLength);
    // The length can be negative here; its sign is dropped to get the byte count, so -12 prints 12
    // bytes.
    std::cout << head << (status == Ok ? hex(buf.data(), n < 0 ? -n : n) : "-") << "\n";
    n = store.nextInFile(h, buf);
  }
  return 0;
}

int keys(const std::string& path) {
  SingleHostFileLayer files(path);
  RecordStore store(files);
  const RecordFileHandle h = openForReading(store, path);
  if (h == 0) return 2;
  std::vector<std::uint8_t> buf(kMaxDataLength);
  int n = store.firstByKey(h, buf);
  // A length of zero or less ends the loop both at the end of the order and on a failure; the
  // status checked after the loop tells the two apart.
  while (n > 0) {
    const std::string key = store.keyOf(h, std::span<const std::uint8_t>(buf.data(), n));
    std::cout << keyText(key) << "\t" << store.currentRecordPosition(h) << "\n";
    n = store.nextByKey(h, buf);
  }
  if (store.recordFileStatus() != EndOfKeyOrder) {
    std::cerr << "tvxfile: key order stops with status " << store.recordFileStatus() << "\n";
    return 1;
  }
  return 0;
}

// Splits at every single space, so two spaces in a row give an empty word: "close  3" becomes
// "close", "" and "3", and is refused for want of a handle. A line that is not empty gives at
// least one word, which execLine needs for w[0].
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string cur;
  std::istringstream in(line);
  while (std::getline(in, cur, ' ')) out.push_back(cur);
  return out;
}

// Runs one script line; returns the result line or an error text starting with "!".
std::string execLine(RecordStore& store, const std::vector<std::string>& w,
                     std::vector<std::uint8_t>& buf) {
  const std::string& op = w[0];
  // Reads the status when called, so it must be used after the store operation it reports and
  // before the next one.
  auto status = [&] { return std::to_string(store.recordFileStatus()); };
  auto handle = [&](long& h) { return w.size() >= 2 && toInt(w[1], -32768, 32767, h); };
  // `length` is what the operation returned, while the hex covers the bytes that lastReadLength
  // reports as copied into `buf`; the two are taken separately. Output is OP LENGTH STATUS HEX.
  auto readResult = [&](long length) {
    const std::int32_t copied = store.lastReadLength();
    return op + " " + std::to_string(length) + " " + status() + " " +
           (copied > 0 ? hex(buf.data(), static_cast<std::size_t>(copied)) : "-");
  };
  long h = 0;
  if (op == "create") {
    long links = 0, count = 0;
    // Only a lower bound on the word count, since the key description may have any length, even
    // none. KEYCOUNT is not compared with the number of words that follow; both go to the store as
    // written.
    if (w.size() < 4 || !toInt(w[2], 0, 1, links) || !toInt(w[3], -32768, 32767, count))
      return "!create needs NAME LINKS KEYCOUNT WORDS...";
    std::vector<std::int16_t> desc;
    for (std::size_t i = 4; i < w.size(); ++i) {
      long v = 0;
      if (!toInt(w[i], -32768, 32767, v)) return "!key description word '" + w[i] + "' is not a number";
      // The range check in toInt makes this narrowing lossless.
      desc.push_back(static_cast<std::int16_t>(v));
    }
    const bool ok = store.createRecordFile(w[1], links == 1, static_cast<std::int16_t>(count), desc);
    return "create " + std::string(ok ? "1" : "0") + " " + status();
  }
  if (op == "open") {
    long writable = 0, key = 0;
    if (w.size() != 4 || !toInt(w[2], 0, 1, writable) || !toInt(w[3], -32768, 32767, key))
      return "!open needs NAME WRITABLE KEYNUMBER";
    const RecordFileHandle got = store.openRecordFile(w[1], writable == 1, static_cast<std::int16_t>(key));
    return "open " + std::to_string(got) + " " + status();
  }
  // create and open are handled above because they take a name; from here on the second word must
  // be a handle. An unknown operation without one is therefore reported as "needs a handle", and
  // as unknown only when a number follows it.
  if (!handle(h)) return "!" + op + " needs a handle";
  const auto hh = static_cast<RecordFileHandle>(h);
  if (op == "close" || op == "flush") {
    if (w.size() != 2) return "!" + op + " takes only a handle";
    const bool ok = op == "close" ? store.closeRecordFile(hh) : store.flushRecordFile(hh);
    return op + " " + (ok ? "1" : "0") + " " + status();
  }
  if (op == "add" || op == "update" || op == "delete") {
    std::vector<std::uint8_t> data;
    // Data written as "-" passes unhex as zero bytes, so a script can hand the store an empty
    // record.
    if (w.size() != 3 || !unhex(w[2], data)) return "!" + op + " needs a handle and hex data";
    bool ok;
    if (op == "add") ok = store.addRecord(hh, data);
    else if (op == "update") ok = store.updateRecord(hh, data);
    else ok = store.deleteRecord(hh, data);
    return op + " " + (ok ? "1" : "0") + " " + status();
  }
  if (op == "find") {
    std::vector<std::uint8_t> key;
    if (w.size() != 3 || !unhex(w[2], key)) return "!find needs a handle and a hex key";
    // The key is built from a pair of iterators, not from a C string, so zero bytes inside it are
    // kept.
    const long n = store.findRecord(hh, buf, std::string(key.begin(), key.end()));
    return readResult(n);
  }
  if (op == "first" || op == "next" || op == "firstfile" || op == "nextfile" || op == "lastfile" ||
      op == "prevfile") {
    if (w.size() != 2) return "!" + op + " takes only a handle";
    long n;
    if (op == "first") n = store.firstByKey(hh, buf);
    else if (op == "next") n = store.nextByKey(hh, buf);
    else if (op == "firstfile") n = store.firstInFile(hh, buf);
    else if (op == "nextfile") n = store.nextInFile(hh, buf);
    else if (op == "lastfile") n = store.lastInFile(hh, buf);
    else n = store.previousInFile(hh, buf);
    return readResult(n);
  }
  if (op == "count") {
    long mode = 0;
    if (w.size() != 3 || !toInt(w[2], -32768, 32767, mode)) return "!count needs a handle and a mode";
    const long n = store.countRecords(hh, static_cast<std::int16_t>(mode));
    return "count " + std::to_string(n) + " " + status();
  }
  return "!unknown operation '" + op + "'";
}

// Bad lines do not stop the script or change the exit status: they show up as "error N: ..." among
// the results on standard output, and only an unreadable script gives 2. One store serves the
// whole run, so a handle opened on one line can be used on later ones.
int exec(const std::string& scriptPath) {
  std::ifstream in(scriptPath, std::ios::binary);
  if (!in) {
    std::cerr << "tvxfile: cannot read " << scriptPath << "\n";
    return 2;
  }
  RecordStore& store = defaultRecordStore();
  std::vector<std::uint8_t> buf(kMaxDataLength);
  std::string line;
  long number = 0;
  while (std::getline(in, line)) {
    // Blank and comment lines are counted too, so the number in an error matches the line in the
    // script.
    ++number;
    // The script is opened in binary mode, so a CR LF line ending leaves its CR here; it would
    // otherwise stick to the last word and make a number such as "3" fail in toInt.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> w = words(line);
    const std::string result = execLine(store, w, buf);
    // execLine never returns an empty string, and its normal results begin with one of its fixed
    // operation names, so a leading "!" can only mean an error.
    if (result[0] == '!')
      std::cout << "error " << number << ": " << result.substr(1) << "\n";
    else
      std::cout << result << "\n";
  }
  return 0;
}

// Serves both --help and a bad command line; keep it in step with the commands that main accepts.
constexpr char kUsage[] =
    "usage: tvxfile verify FILE      check the structure of a record file\n"
    "       tvxfile records FILE     its records in storage order\n"
    "       tvxfile keys FILE        its keys in key order\n"
    "       tvxfile transactions [--all] DIR-OR-DREC.FIL   the transactions, decoded\n"
    "       tvxfile journal DIR-OR-DREC.FIL [--format ledger|beancount] [--from YYYY-MM-DD]\n"
    "                                [--to YYYY-MM-DD] [-o FILE]   the book as a journal\n"
    "       tvxfile csv DIR-OR-DREC.FIL [-o FILE]   the transactions as CSV\n"
    "       tvxfile exec SCRIPT      run record store operations from SCRIPT\n"
    "       tvxfile recover IN OUT   copy the readable live records of a damaged IN to a new OUT\n"
    "       tvxfile --help | --version\n";

int usage() { return talvex::platform::usageError(kUsage); }

}  // namespace

// Commands with options of their own get the words after the command name and check them
// themselves, so they must be matched before the fixed argument counts below are enforced.
int main(int argc, char** argv) {
  talvex::platform::ignoreFileSizeLimitSignal();
  // A value here is the exit status of an answered --help or --version, and the program ends
  // before any command is looked up.
  if (const auto answered = talvex::platform::answerHelpOrVersion({argv + 1, argv + argc}, "tvxfile", kUsage)) {
    return *answered;
  }
  if (argc >= 2 && std::string(argv[1]) == "transactions")
    return talvex::tools::transactionsCommand({argv + 2, argv + argc}, std::cout, std::cerr);
  // The exports write through std::cout alone: no need to keep it in step with C stdio.
  if (argc >= 2 && (std::string(argv[1]) == "journal" || std::string(argv[1]) == "csv"))
    std::ios::sync_with_stdio(false);
  // The sync_with_stdio call above has to precede the first output of these commands to take
  // reliable effect.
  if (argc >= 2 && std::string(argv[1]) == "journal")
    return talvex::tools::journalCommand({argv + 2, argv + argc}, std::cerr);
  if (argc >= 2 && std::string(argv[1]) == "csv")
    return talvex::tools::csvCommand({argv + 2, argv + argc}, std::cerr);
  // argc counts the program name, so 4 means exactly IN and OUT. This test must stay ahead of the
  // one for 3 words, which would turn every recover call away.
  if (argc >= 2 && std::string(argv[1]) == "recover") {
    if (argc != 4) return usage();
    return talvex::tools::recoverCommand(argv[2], argv[3], std::cout, std::cerr);
  }
  // The remaining commands take one argument each: "tvxfile verify A B" has an argc of 4 and
  // prints the usage.
  if (argc != 3) return usage();
  const std::string command = argv[1];
  const std::string arg = argv[2];
  if (command == "verify") return verify(arg);
  if (command == "records") return records(arg);
  if (command == "keys") return keys(arg);
  if (command == "exec") return exec(arg);
  return usage();
}
