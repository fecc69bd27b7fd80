// selection_bench: the commands that read the whole transaction file under a selection, on data
// bases of many transactions.
//
//   selection_bench [--transactions N1,N2,...] [--runs R]     (defaults 1000,1000000, 5)
//
// For each N, tvxgen makes a data base of N transactions in a temporary directory (TALVEX_HOME
// points there, so the user's own data is never touched). The oldest transaction (the first
// live record in storage order) is then redated to 1990, earlier than anything tvxgen writes,
// and the selection is set to the year 1990, so that exactly one transaction passes. A child
// process (one per N, so that peak memory figures stay apart) then runs each command R times
// through its handler, on a scripted console:
//
//   view_scan_open   View & scan opened and closed with Enter: it starts at the newest record
//                    and walks back over the whole file to the one that passes
//   quick_account    Quick Account over the whole file, the list closed with Enter
//   ref_search       Ref-search for the passing transaction's reference over the whole file,
//                    the list closed with Enter
//
// Printed: the median and the slowest run of each, in milliseconds, and the peak resident set of
// the child after all runs. View & scan must end on the one passing transaction and Ref-search
// (for its reference) must list it alone; anything else fails the benchmark. The target
// is under 1 s each on 1,000,000 transactions, with a peak that does not grow with N.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_console.h"
#include "bench_support.h"
#include "platform/text.h"
#include "screen/scripted_backend.h"
#include "selection/selection_criteria.h"
#include "shell/command_id.h"
#include "shell/control_settings.h"
#include "shell/transaction_access.h"
#include "store/record_file.h"
#include "tables/description_tables.h"
#include "transactions/record/dates.h"
#include "transactions/quick_sums.h"
#include "transactions/record/transaction_record.h"
#include "transactions/view_scan.h"

#ifndef TVXGEN_PROGRAM
#error "TVXGEN_PROGRAM must name the built tvxgen"
#endif

namespace talvex::bench {
namespace {

namespace tx = talvex::transactions;

constexpr const char* kCommands[] = {"view_scan_open", "quick_account", "ref_search"};

// Redates the first live record in storage order to 1 June 1990 (in place: same length) and
// returns it in `record`.
bool redateOldest(tx::TransactionRecord& record) {
  store::RecordFileHandle h = store::openRecordFile("DREC", true, 0);
  if (h == 0) return false;
  std::vector<std::uint8_t> buffer(store::kMaxDataLength);
  std::int16_t length = store::firstInFile(h, buffer);
  while (length < 0) length = store::nextInFile(h, buffer);
  bool ok = length > 0 &&
            tx::unpackTransaction(buffer.data(), static_cast<std::size_t>(length), record);
  if (ok) {
    record.date = tx::julianDay(1, 6, 1990);
    ok = store::updateRecord(h, tx::packTransaction(record));
  }
  store::closeRecordFile(h);
  return ok;
}

// The scripted console: `runs` rounds of the keys the three commands read (Ref-search types
// `typed`).
void installRounds(int runs, const std::string& typed) {
  std::string script;
  for (int i = 0; i < runs; ++i) script += "<Enter><Enter>" + typed + "<Enter><Enter>";
  installKeys(script);
}

// The child: runs the commands in the data base `dir` and writes its figures to `resultFile`.
int child(const std::string& dir, const std::string& resultFile, int runs) {
  if (chdir(dir.c_str()) != 0) return 1;
  shell::loadControlSettings();
  tables::loadDescriptionTables();
  tx::TransactionRecord oldest;
  if (!redateOldest(oldest)) {
    std::fprintf(stderr, "bench: cannot redate the oldest transaction\n");
    return 1;
  }
  selection::selectionCriteria.selectionActive = true;
  selection::selectionCriteria.firstDate = tx::julianDay(1, 1, 1990);
  selection::selectionCriteria.secondDate = tx::julianDay(31, 12, 1990);
  // Ref-search types the passing record's reference (no trailing spaces, no "<" to escape).
  std::string typed = platform::trimmedRight(oldest.reference);
  typed.erase(std::remove(typed.begin(), typed.end(), '<'), typed.end());
  installRounds(runs, typed);

  std::vector<double> ms[3];
  bool shown = true;
  for (int i = 0; i < runs; ++i) {
    shell::currentCommand = shell::CommandId::kViewAndScan;
    ms[0].push_back(timeMs([] { tx::viewAndScan(); }));
    // Enter leaves the window on the record it showed.
    shown = shown && shell::currentTransaction.recordId == oldest.recordId;
    shell::currentCommand = shell::CommandId::kQuickAccount;
    ms[1].push_back(timeMs([] { tx::quickSums(shell::CommandId::kQuickAccount); }));
    shell::currentCommand = shell::CommandId::kReferenceSearch;
    ms[2].push_back(timeMs([] { tx::tableBrowsing(shell::CommandId::kReferenceSearch); }));
  }
  // The selection lets one record through: Ref-search lists it alone.
  const tx::ReferenceSearchResult search = tx::referenceSearchLines(typed);
  std::vector<std::pair<std::string, std::string>> rows;
  for (int c = 0; c < 3; ++c) addTimingRows(rows, kCommands[c], ms[c]);
  rows.push_back({"peak_kib", std::to_string(peakResidentKiB())});
  rows.push_back({"shown", shown && search.lines.size() == 2 ? "1" : "0"});
  return writeResults(resultFile, rows) ? 0 : 1;
}

int parent(const std::vector<long long>& sizes, int runs) {
  std::printf("\nView & scan, Quick Account and Ref-search on tvxgen data bases, a selection that\n"
              "passes only the oldest transaction (milliseconds, median and slowest of %d runs;\n"
              "peak resident set of the process after all runs)\n\n", runs);
  std::printf("%12s %16s %16s %16s %10s\n", "transactions", "view_scan_open", "quick_account",
              "ref_search", "peak_MiB");
  int status = 0;
  for (long long n : sizes) {
    TempDir home("talvex-selection-bench-");
    if (home.path().empty()) return 1;
    std::string data;
    if (!makeDataBase(TVXGEN_PROGRAM, home.path(), n, data)) return 1;
    const std::string results = home.path() + "/results";
    if (runSelf({"--child", data, results, std::to_string(runs)}) != 0) {
      std::fprintf(stderr, "bench: the run on %lld transactions failed\n", n);
      status = 1;
      continue;
    }
    std::map<std::string, std::string> r = readResults(results);
    if (r["shown"] != "1") {
      std::fprintf(stderr, "bench: View & scan or Ref-search did not find the one passing "
                           "transaction\n");
      status = 1;
    }
    std::printf("%12lld %16s %16s %16s %10.1f\n", n, timingCell(r, kCommands[0], 1).c_str(),
                timingCell(r, kCommands[1], 1).c_str(), timingCell(r, kCommands[2], 1).c_str(),
                std::atof(r["peak_kib"].c_str()) / 1024.0);
    std::fflush(stdout);
  }
  return status;
}

}  // namespace
}  // namespace talvex::bench

int main(int argc, char** argv) {
  using namespace talvex::bench;
  if (argc == 5 && std::string(argv[1]) == "--child") {
    return child(argv[2], argv[3], std::atoi(argv[4]));
  }
  std::vector<long long> sizes = {1000, 1000000};
  int runs = 5;
  if (!parseSizesAndRuns(argc, argv, "selection_bench", sizes, runs)) return 2;
  return parent(sizes, runs);
}
