// entry_bench: storing through Add, and the reference scan of Find & Edit, on data bases of many
// transactions.
//
//   entry_bench [--transactions N1,N2,...] [--runs R]     (defaults 1000,1000000, 20)
//
// For each N, tvxgen makes a data base of N transactions in a temporary directory (TALVEX_HOME
// points there, so the user's own data is never touched). A child process (one per N, so that
// peak memory figures stay apart) then runs each command R times through its handler, on a
// scripted console, inside the DREC bracket the main loop puts around them:
//
//   add_store   Add Data: the form filled in (description, account, direction, type, value,
//               VAT at the base rate) and OK; the entry is stored with storeNewTransaction,
//               which flushes DREC.FIL and rewrites the counters record of TRACK.FIL
//   ref_scan    Find & Edit for a reference no record has: " - search references? ", Proceed,
//               and the scan of the whole file in key order (ending in " Not found ")
//
// Printed: the median and the slowest run of each, in milliseconds, and the peak resident set of
// the child after all runs. Every Add must have stored its entry (the file grows by R records);
// anything else fails the benchmark. Targets on 1,000,000 transactions: under 5 ms per stored
// transaction, under 1 s for the scan, a peak that does not grow with N.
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
#include "screen/scripted_backend.h"
#include "shell/command_id.h"
#include "shell/control_settings.h"
#include "shell/transaction_access.h"
#include "tables/description_tables.h"
#include "transactions/data_entry.h"
#include "transactions/data_entry.h"
#include "transactions/find_edit.h"

#ifndef TVXGEN_PROGRAM
#error "TVXGEN_PROGRAM must name the built tvxgen"
#endif

namespace talvex::bench {
namespace {

namespace tx = talvex::transactions;

// The first letter of the first real entry of a table (for the start-letter pick lists).
char firstLetter(const tables::DescriptionTable& table) {
  for (int n = 2; n <= table.count(); ++n) {
    char c = table.entry(n)[0];
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  }
  return 0;
}

// Runs `command` inside the DREC bracket, as the main loop does.
void bracket(shell::CommandId command, void (*handler)()) {
  shell::currentCommand = command;
  tx::entryMode = tx::entryModeFor(command);
  shell::openTransactions();
  handler();
  shell::closeTransactions();
}

int child(const std::string& dir, const std::string& resultFile, int runs) {
  if (chdir(dir.c_str()) != 0) return 1;
  shell::loadControlSettings();
  tables::loadDescriptionTables();
  const char account = firstLetter(tables::descriptionTables.accounts);
  const char type = firstLetter(tables::descriptionTables.types);
  if (account == 0 || type == 0) {
    std::fprintf(stderr, "bench: the data base has no account or type to pick\n");
    return 1;
  }
  // One Add form: the first account and the first type of their letters, incoming, 117.50 at
  // the base rate, then OK.
  const std::string add = "<Tab>Bench entry<Tab><Tab>" + std::string(1, account) +
                          "<Down><Enter><Tab>i<Tab><Tab>" + std::string(1, type) +
                          "<Down><Enter><Tab><Tab><Tab>117.50<Tab><Tab>b<F10>";
  // Find & Edit: a reference no record has, Proceed, then the " Not found " message closed.
  const std::string scan = "QZQZQZ<Enter>p<Enter>";
  std::string script;
  for (int i = 0; i < runs; ++i) script += add + scan;
  installKeys(script);

  const std::int32_t before = shell::countAllTransactions();
  std::vector<double> addMs, scanMs;
  for (int i = 0; i < runs; ++i) {
    tx::carryForward = false;
    addMs.push_back(timeMs([] { bracket(shell::CommandId::kAddData, tx::dataEntryCommand); }));
    scanMs.push_back(timeMs([] { bracket(shell::CommandId::kFindEdit, tx::findEditDelete); }));
  }
  const std::int32_t after = shell::countAllTransactions();
  std::vector<std::pair<std::string, std::string>> rows;
  addTimingRows(rows, "add_store", addMs);
  addTimingRows(rows, "ref_scan", scanMs);
  rows.push_back({"peak_kib", std::to_string(peakResidentKiB())});
  rows.push_back({"stored", after - before == runs ? "1" : "0"});
  return writeResults(resultFile, rows) ? 0 : 1;
}

int parent(const std::vector<long long>& sizes, int runs) {
  std::printf("\nAdd Data (one stored transaction, flush and counters included) and the reference\n"
              "scan of Find & Edit over the whole file, on tvxgen data bases (milliseconds,\n"
              "median and slowest of %d runs; peak resident set of the process after all runs)\n\n",
              runs);
  std::printf("%12s %16s %16s %10s\n", "transactions", "add_store", "ref_scan", "peak_MiB");
  int status = 0;
  for (long long n : sizes) {
    TempDir home("talvex-entry-bench-");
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
    if (r["stored"] != "1") {
      std::fprintf(stderr, "bench: not every Add stored its entry\n");
      status = 1;
    }
    std::printf("%12lld %16s %16s %10.1f\n", n, timingCell(r, "add_store", 2).c_str(),
                timingCell(r, "ref_scan", 2).c_str(), std::atof(r["peak_kib"].c_str()) / 1024.0);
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
  int runs = 20;
  if (!parseSizesAndRuns(argc, argv, "entry_bench", sizes, runs)) return 2;
  return parent(sizes, runs);
}
