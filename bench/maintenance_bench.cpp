// maintenance_bench: Backup (the compaction through the record store and the copies) and Block
// delete of half the file with its summary records, on data bases of many transactions.
//
//   maintenance_bench [--transactions N1,N2,...]     (default 100000,1000000)
//
// For each N, tvxgen makes a data base of N transactions in a temporary directory (TALVEX_HOME
// points there, so the user's own data is never touched) and live records are deleted until 10%
// of the records are deleted. Each command then runs once through its handler in a child process
// of its own (so that peak memory figures stay apart), on a scripted console:
//
//   backup        Backup to drive A (a directory of the temporary home): the live records copied
//                 into the floppy's new DREC.FIL, that copy over the working DREC.FIL, the tables
//                 and the rest copied to the floppy
//   block_delete  Block delete with a selection from the median date of the live records:
//                 about half the transactions deleted, then one summary per account and type
//
// Printed: the time of each in milliseconds (Backup without its 2.5 s pause before the
// completion message, which is logged instead of slept here) and the peak resident set of its process. The
// results are checked: after Backup the data base holds exactly the live records it had, none
// deleted, and the floppy's DREC.FIL is the same file; after Block delete no live ordinary
// transaction is dated before the median date and the summaries were stored. Anything else fails
// the benchmark. The target is under 10 s each on 1,000,000 transactions, with a peak that does
// not grow with N.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_console.h"
#include "bench_support.h"
#include "maintenance/backup.h"
#include "maintenance/block_delete.h"
#include "platform/sound.h"
#include "screen/scripted_backend.h"
#include "selection/selection_criteria.h"
#include "shell/command_id.h"
#include "shell/control_settings.h"
#include "shell/transaction_access.h"
#include "store/record_file.h"
#include "tables/description_tables.h"
#include "transactions/record/transaction_record.h"

#ifndef TVXGEN_PROGRAM
#error "TVXGEN_PROGRAM must name the built tvxgen"
#endif

namespace talvex::bench {
namespace {

namespace tx = talvex::transactions;

struct Census {
  long live = 0;
  long deleted = 0;
  long liveBefore = 0;  // live ordinary transactions dated before `before`
  long summaries = 0;
  std::vector<std::int32_t> dates;  // of the live records, when asked for
};

// One walk over DREC.FIL in storage order.
Census census(std::int32_t before, bool withDates) {
  Census c;
  store::RecordFileHandle h = store::openRecordFile("DREC", false, 0);
  if (h == 0) return c;
  std::vector<std::uint8_t> buffer(store::kMaxDataLength);
  tx::TransactionRecord r;
  for (int n = store::firstInFile(h, buffer); n != 0; n = store::nextInFile(h, buffer)) {
    if (n < 0) {
      ++c.deleted;
      continue;
    }
    ++c.live;
    tx::unpackTransaction(buffer.data(), static_cast<std::size_t>(n), r);
    if (r.isSummary) ++c.summaries;
    if (r.date < before && !r.isSummary && !r.isStandingOrder) ++c.liveBefore;
    if (withDates) c.dates.push_back(r.date);
  }
  store::closeRecordFile(h);
  return c;
}

// Deletes live records, every few in key order, until a tenth of all records are deleted.
bool deleteTenth() {
  Census c = census(0, false);
  const long total = c.live + c.deleted;
  long toDelete = total / 10 - c.deleted;
  if (toDelete <= 0) return true;
  const long step = std::max(1L, c.live / toDelete);
  store::RecordFileHandle h = store::openRecordFile("DREC", true, 0);
  if (h == 0) return false;
  std::vector<std::uint8_t> buffer(store::kMaxDataLength);
  long seen = 0;
  for (int n = store::firstByKey(h, buffer); n != 0 && toDelete > 0;
       n = store::nextByKey(h, buffer)) {
    if (n > 0 && ++seen % step == 0) {
      if (!store::deleteRecord(h, std::span<const std::uint8_t>(buffer.data(), n))) break;
      --toDelete;
    }
  }
  store::closeRecordFile(h);
  return toDelete == 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void loadDataBase() {
  shell::loadControlSettings();
  shell::controlSettings.helpDirectory = shell::controlSettings.dataDirectory;
  tables::loadDescriptionTables();
}

// Deletes a tenth and finds the median date of the live records (here, so that the dates held
// for it count against no command's peak).
int childPrepare(const std::string& resultFile) {
  if (!deleteTenth()) return 1;
  Census c = census(0, true);
  if (c.dates.empty()) return 1;
  std::nth_element(c.dates.begin(), c.dates.begin() + c.dates.size() / 2, c.dates.end());
  return writeResults(resultFile, {{"live", std::to_string(c.live)},
                                   {"deleted", std::to_string(c.deleted)},
                                   {"median", std::to_string(c.dates[c.dates.size() / 2])}})
             ? 0
             : 1;
}

int childBackup(const std::string& home, const std::string& resultFile) {
  loadDataBase();
  const long liveBefore = census(0, false).live;
  if (mkdir((home + "/A").c_str(), 0700) != 0) return 1;
  installKeys("<Enter><Enter>");
  // The 2.5 s pause before the completion message is the command's own wait, not its work.
  platform::setScriptedSound(true);
  shell::currentCommand = shell::CommandId::kBackup;
  const double ms = timeMs([] { maintenance::backup(); });
  const long peak = peakResidentKiB();
  Census after = census(0, false);
  const bool same = readFile("DREC.FIL") == readFile(home + "/A/DREC.FIL");
  const bool ok = after.live == liveBefore && after.deleted == 0 && same;
  return writeResults(resultFile, {{"ms", std::to_string(ms)},
                                   {"peak_kib", std::to_string(peak)},
                                   {"live", std::to_string(after.live)},
                                   {"ok", ok ? "1" : "0"}})
             ? 0
             : 1;
}

int childBlockDelete(const std::string& resultFile, std::int32_t median) {
  loadDataBase();
  const Census before = census(median, false);

  selection::selectionCriteria.selectionActive = true;
  selection::selectionCriteria.firstDate = median;
  selection::selectionCriteria.secondDate = median + 365;
  // Field help, Proceed, the completion message, Proceed (and a spare key for a message about
  // an existing "B-forward" entry).
  installKeys("<Enter>p<Enter>p<Enter><Enter>");
  shell::currentCommand = shell::CommandId::kBlockDelete;
  const double ms = timeMs([] {
    try {
      maintenance::blockDelete();
    } catch (const screen::KeysExhausted&) {
    }
  });
  const long peak = peakResidentKiB();
  const Census after = census(median, false);
  const long made = after.summaries - before.summaries;
  const bool ok = after.liveBefore == 0 && made > 0 && before.liveBefore > 0;
  return writeResults(resultFile, {{"ms", std::to_string(ms)},
                                   {"peak_kib", std::to_string(peak)},
                                   {"deleted", std::to_string(before.liveBefore)},
                                   {"summaries", std::to_string(made)},
                                   {"ok", ok ? "1" : "0"}})
             ? 0
             : 1;
}

int parent(const std::vector<long long>& sizes) {
  std::printf("\nBackup (compaction through the record store and the copies) and Block delete of\n"
              "half the file with its summaries, on tvxgen data bases with 10%% of the records\n"
              "deleted (milliseconds; peak resident set of the process that ran the command)\n\n");
  std::printf("%12s %10s %12s %10s %14s %12s %10s %10s\n", "transactions", "deleted", "backup_ms",
              "peak_MiB", "block_del_ms", "removed", "summaries", "peak_MiB");
  int status = 0;
  for (long long n : sizes) {
    TempDir home("talvex-maintenance-bench-");
    if (home.path().empty()) return 1;
    std::string data;
    if (!makeDataBase(TVXGEN_PROGRAM, home.path(), n, data)) return 1;
    const std::string results = home.path() + "/results";
    std::map<std::string, std::string> prepared, backedUp, blocked;
    if (runSelf({"--child", "prepare", home.path(), data, results}) != 0) return 1;
    prepared = readResults(results);
    if (runSelf({"--child", "backup", home.path(), data, results}) != 0) return 1;
    backedUp = readResults(results);
    if (runSelf({"--child", "block_delete", home.path(), data, results, prepared["median"]}) != 0) {
      return 1;
    }
    blocked = readResults(results);
    if (backedUp["ok"] != "1") {
      std::fprintf(stderr, "bench: Backup did not leave exactly the live records\n");
      status = 1;
    }
    if (blocked["ok"] != "1") {
      std::fprintf(stderr, "bench: Block delete left transactions before the date\n");
      status = 1;
    }
    std::printf("%12lld %10s %12.0f %10.1f %14.0f %12s %10s %10.1f\n", n,
                prepared["deleted"].c_str(), std::atof(backedUp["ms"].c_str()),
                std::atof(backedUp["peak_kib"].c_str()) / 1024.0,
                std::atof(blocked["ms"].c_str()), blocked["deleted"].c_str(),
                blocked["summaries"].c_str(), std::atof(blocked["peak_kib"].c_str()) / 1024.0);
    std::fflush(stdout);
  }
  return status;
}

}  // namespace
}  // namespace talvex::bench

int main(int argc, char** argv) {
  using namespace talvex::bench;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 5 && args[0] == "--child") {
    if (chdir(args[3].c_str()) != 0) return 1;
    if (args[1] == "prepare") return childPrepare(args[4]);
    if (args[1] == "backup") return childBackup(args[2], args[4]);
    if (args[1] == "block_delete" && args.size() == 6) {
      return childBlockDelete(args[4], static_cast<std::int32_t>(std::atol(args[5].c_str())));
    }
    return 2;
  }
  std::vector<long long> sizes = {100000, 1000000};
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == "--transactions") sizes = parseSizeList(args[i + 1]);
  }
  return parent(sizes);
}
