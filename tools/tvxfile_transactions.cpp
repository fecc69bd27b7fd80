#include "tvxfile_transactions.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "screen/cp437.h"
#include "store/file_layer.h"
#include "store/record_file.h"

namespace talvex::tools {

namespace {

// n decimals, rounded to nearest; never "-0.00".
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

// The DREC.FIL of a directory, matched without regard to case; the path itself otherwise.
std::string recordFilePath(const std::string& argument) {
  std::error_code error;
  if (!std::filesystem::is_directory(argument, error)) return argument;
  for (const auto& entry : std::filesystem::directory_iterator(argument, error)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (name == "DREC.FIL") return entry.path().string();
  }
  return (std::filesystem::path(argument) / "DREC.FIL").string();
}

}  // namespace

std::string transactionLine(const transactions::TransactionRecord& r) {
  char flags[4];
  std::snprintf(flags, sizeof flags, "%02x", r.flags);
  const int code = transactions::vatCodeOf(r.vat);
  const std::string vat = code != 0 ? "code " + std::to_string(code) : fixed(r.vat, 4);
  std::string line;
  line += screen::cp437ToUtf8(r.recordId) + '\t';
  line += screen::cp437ToUtf8(r.reference) + '\t';
  line += transactions::formatDateLong(r.date) + '\t';
  line += std::to_string(r.accountCode) + '\t';
  line += std::to_string(r.custSuppCode) + '\t';
  line += std::to_string(r.typeCode) + '\t';
  line += std::to_string(r.typeGroupCode) + '\t';
  line += std::to_string(r.quantity) + '\t';
  line += fixed(r.amount, 2) + '\t';
  line += vat + '\t';
  line += screen::cp437ToUtf8(r.auditMark) + '\t';
  line += std::string(flags) + '\t';
  line += transactions::kindLabel(r) + '\t';
  line += screen::cp437ToUtf8(r.description);
  return line;
}

int transactionsCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err) {
  bool all = false;
  std::string argument;
  for (const std::string& a : args) {
    if (a == "--all") {
      all = true;
    } else if (argument.empty() && !a.empty()) {
      argument = a;
    } else {
      err << "usage: tvxfile transactions [--all] DIR-OR-DREC.FIL\n";
      return 2;
    }
  }
  if (argument.empty()) {
    err << "usage: tvxfile transactions [--all] DIR-OR-DREC.FIL\n";
    return 2;
  }

  const std::string path = recordFilePath(argument);
  store::SingleHostFileLayer files(path);
  store::RecordStore recordStore(files);
  const store::RecordFileHandle h = recordStore.openRecordFile(path, false, 0);
  if (h == 0) {
    err << "tvxfile: cannot open " << path << " as a record file (status "
        << recordStore.recordFileStatus() << ")\n";
    return 2;
  }

  int result = 0;
  std::vector<std::uint8_t> buffer(store::kMaxDataLength);
  int length = recordStore.firstInFile(h, buffer);
  for (;;) {
    const int status = recordStore.recordFileStatus();
    if (status == store::EndOfFile) break;
    if (status == store::EmptyRecord) {
      err << "tvxfile: record at position " << recordStore.currentRecordPosition(h)
          << " is empty, not a transaction\n";
      result = 1;
      length = recordStore.nextInFile(h, buffer);
      continue;
    }
    if (status != store::Ok) {
      err << "tvxfile: storage order stops with status " << status << "\n";
      result = 1;
      break;
    }
    const bool live = length > 0;
    const std::size_t size = static_cast<std::size_t>(live ? length : -length);
    transactions::TransactionRecord record;
    if (!transactions::unpackTransaction(buffer.data(), size, record)) {
      err << "tvxfile: record at position " << recordStore.currentRecordPosition(h) << " is "
          << size << " bytes long, not a transaction\n";
      result = 1;
    } else if (live || all) {
      if (all) out << (live ? "live\t" : "deleted\t");
      out << transactionLine(record) << '\n';
    }
    length = recordStore.nextInFile(h, buffer);
  }
  recordStore.closeRecordFile(h);
  out.flush();
  if (!out) {
    err << "tvxfile: cannot write the listing\n";
    return 1;
  }
  return result;
}

}  // namespace talvex::tools
