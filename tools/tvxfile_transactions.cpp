/*
 * Prints the transactions of a record file as tab-separated text, one line each. The command
 * settles its arguments, then hands the file walk a callback that formats and writes each record
 * as it is met, so no list is built up here. The walk's result becomes the exit status unless the
 * output itself fails.
 */
#include "tvxfile_transactions.h"

#include <cstdio>
#include <vector>

#include "export_book.h"
#include "screen/cp437.h"

namespace talvex::tools {

namespace {

// n decimals, rounded to nearest; never "-0.00".
std::string fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out = text;
  // A small negative can round to zero: -0.004 at 2 decimals gives "-0.00", which loses its sign,
  // while "-0.01" has a nonzero digit and keeps it.
  if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
  return out;
}

}  // namespace

std::string transactionLine(const transactions::TransactionRecord& r) {
  char flags[4];
  std::snprintf(flags, sizeof flags, "%02x", r.flags);
  // The one vat field holds either an amount or a code; a result of 0 means it is an amount.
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
      // An empty word or a second path falls through to the usage error; --all may stand before or
      // after the path.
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
  const int result = walkTransactions(
      path, all,
      [&](const transactions::TransactionRecord& record, bool live) {
        if (all) out << (live ? "live\t" : "deleted\t");
        out << transactionLine(record) << '\n';
      },
      err);
  if (result == 2) return 2;
  out.flush();
  // Stream errors stick, so this one test after the flush also catches a write that failed during
  // the walk.
  if (!out) {
    err << "tvxfile: cannot write the listing\n";
    return 1;
  }
  return result;
}

}  // namespace talvex::tools
