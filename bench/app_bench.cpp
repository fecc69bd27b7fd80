// app_bench: the start-up of talvex to the open menu, and one pass of its main loop, on a data
// base of many transactions.
//
//   app_bench [--transactions N1,N2,...] [--passes K] [--runs R]
//                                                     (defaults 1000,1000000, 20, 5)
//
// For each N, tvxgen makes a data base of N transactions in a temporary directory (TALVEX_HOME points
// there, so the user's own data is never touched). Then talvex runs as a scripted session
// (TALVEX_KEYS), the way a user starts it, with the data directory as its current directory:
//
//   startup_to_open_menu   an empty key script: talvex starts, runs the first pass of its main
//                          loop (count the records of DREC.FIL, draw the desktop and status
//                          line, open the menu), finds no key, writes the screen and ends
//   session_K_more_passes  the key script "<Esc><Esc>" K times: each pair closes the menu with
//                          no command chosen, so the loop makes one more full pass (open,
//                          count, close, redraw, menu)
//
// Each session runs R times (Google Benchmark repetitions, wall time of the whole process);
// the medians give the start-up, and (session - start-up) / K one main-loop pass. Every run must
// end with status 3 (keys used up) and a screen whose status line reads "Records=N"; anything
// else fails the benchmark. The peak resident memory of talvex is the largest ru_maxrss of its
// runs; the small data base shows whether it grows with the data base. The data base files are in
// the page cache (tvxgen has just written them).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"

#ifndef TALVEX_PROGRAM
#error "TALVEX_PROGRAM must name the built talvex"
#endif
#ifndef TVXGEN_PROGRAM
#error "TVXGEN_PROGRAM must name the built tvxgen"
#endif

namespace talvex::bench {
namespace {

struct Session {
  std::string name;
  std::string keysFile;
  std::vector<double> ms;
  long peakKiB = 0;
};

struct Setup {
  std::string home, data;
  long long transactions = 0;
  int passes = 20;
  int runs = 5;
};

struct Figures {
  long long transactions = 0;
  double startup = 0, startupMin = 0, session = 0, pass = 0, peakMiB = 0;
};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// One scripted run of talvex; "" when it ended as expected, else what went wrong.
std::string runTalvex(const Setup& s, Session& session, double& ms) {
  const std::string screen = s.home + "/screen.txt";
  const std::string output = s.home + "/talvex.out";
  std::remove(screen.c_str());
  const ProgramRun run = runProgram(TALVEX_PROGRAM, {},
                                    {{"TALVEX_HOME", s.home},
                                     {"TALVEX_KEYS", session.keysFile},
                                     {"TALVEX_SCREEN", screen},
                                     {"TALVEX_SOUND", "off"},
                                     {"TALVEX_TODAY", "2026-01-15"},
                                     {"TALVEX_CLOCK", "12:00:00"}},
                                    s.data, output);
  if (run.exitStatus != 3)
    return "talvex ended with status " + std::to_string(run.exitStatus) + ": " + readFile(output);
  const std::string records = "Records=" + std::to_string(s.transactions);
  if (readFile(screen).find(records) == std::string::npos) return "the last screen does not show " + records;
  ms = run.wallMs;
  session.peakKiB = std::max(session.peakKiB, run.peakKiB);
  return "";
}

class QuietReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred && error.empty()) error = run.run_name.function_name + ": " + run.error_message;
    }
  }
  std::string error;
};

int run(const Setup& setup, Figures& figures) {
  std::fprintf(stderr, "bench: tvxgen %lld transactions ...\n", setup.transactions);
  const ProgramRun gen = runProgram(TVXGEN_PROGRAM, {setup.data, std::to_string(setup.transactions), "--seed", "1"},
                                    {{"TALVEX_HOME", setup.home}}, setup.home, setup.home + "/tvxgen.out");
  if (gen.exitStatus != 0) {
    std::fprintf(stderr, "bench: tvxgen failed (status %d): %s\n", gen.exitStatus,
                 readFile(setup.home + "/tvxgen.out").c_str());
    return 1;
  }

  std::string passesKeys;
  for (int i = 0; i < setup.passes; ++i) passesKeys += "<Esc><Esc>";
  std::vector<Session> sessions = {
      {"startup_to_open_menu/" + std::to_string(setup.transactions), setup.home + "/keys-menu", {}, 0},
      {"session_more_passes/" + std::to_string(setup.transactions), setup.home + "/keys-passes", {}, 0},
  };
  if (!writeFile(sessions[0].keysFile, "") || !writeFile(sessions[1].keysFile, passesKeys)) {
    std::fprintf(stderr, "bench: cannot write the key scripts\n");
    return 1;
  }

  for (Session& session : sessions) {
    Session* sp = &session;
    const Setup* setupp = &setup;
    benchmark::RegisterBenchmark(session.name.c_str(),
                                 [sp, setupp](benchmark::State& state) {
                                   for (auto _ : state) {
                                     double ms = 0;
                                     const std::string why = runTalvex(*setupp, *sp, ms);
                                     if (!why.empty()) {
                                       state.SkipWithError(why.c_str());
                                       break;
                                     }
                                     sp->ms.push_back(ms);
                                     state.SetIterationTime(ms / 1000.0);
                                   }
                                 })
        ->Iterations(1)
        ->Repetitions(setup.runs)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  QuietReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::ClearRegisteredBenchmarks();
  if (!reporter.error.empty()) {
    std::fprintf(stderr, "bench: %s\n", reporter.error.c_str());
    return 1;
  }

  figures.transactions = setup.transactions;
  figures.startup = median(sessions[0].ms);
  figures.startupMin = *std::min_element(sessions[0].ms.begin(), sessions[0].ms.end());
  figures.session = median(sessions[1].ms);
  figures.pass = (figures.session - figures.startup) / setup.passes;
  figures.peakMiB = std::max(sessions[0].peakKiB, sessions[1].peakKiB) / 1024.0;
  return 0;
}

void printTable(const std::vector<Figures>& all, int passes, int runs) {
  std::printf("\ntalvex on tvxgen data bases (wall time of scripted sessions, median of %d runs;\n"
              "main_loop_pass = (session with %d more passes - start-up) / %d)\n",
              runs, passes, passes);
  std::printf("%-22s %12s %10s %10s %10s\n", "operation", "transactions", "ms", "min_ms", "target_ms");
  std::vector<std::string> misses;
  for (const Figures& f : all) {
    std::printf("%-22s %12lld %10.1f %10.1f %10d\n", "startup_to_open_menu", f.transactions, f.startup,
                f.startupMin, 100);
    std::printf("%-22s %12lld %10.2f %10s %10d\n", "main_loop_pass", f.transactions, f.pass, "", 100);
    if (!(f.startup < 100)) misses.push_back("start-up at " + std::to_string(f.transactions));
    if (!(f.pass < 100)) misses.push_back("main-loop pass at " + std::to_string(f.transactions));
  }
  std::printf("%-22s %12s %10s\n", "memory", "transactions", "peak_mib");
  for (const Figures& f : all) {
    std::printf("%-22s %12lld %10.1f\n", "talvex_peak_rss", f.transactions, f.peakMiB);
    if (!(f.peakMiB < 32)) misses.push_back("peak memory at " + std::to_string(f.transactions));
    // "Does not grow with the data base": within 1 MiB of the smallest data base's peak.
    if (f.peakMiB > all.front().peakMiB + 1.0) misses.push_back("peak memory grows at " + std::to_string(f.transactions));
  }
  if (misses.empty()) {
    std::printf("\ntargets: all met (each under 100 ms, peak under 32 MiB and flat)\n");
  } else {
    std::printf("\ntargets missed:");
    for (const std::string& m : misses) std::printf(" %s;", m.c_str());
    std::printf("\n");
  }
}

bool parseInt(const char* text, long long low, long long high, long long& out) {
  char* end = nullptr;
  out = std::strtoll(text, &end, 10);
  return end != text && *end == '\0' && out >= low && out <= high;
}

}  // namespace
}  // namespace talvex::bench

int main(int argc, char** argv) {
  using namespace talvex::bench;
  std::vector<long long> sizes = {1000, 1000000};
  int passes = 20, runs = 5;
  bool ok = true;
  for (int i = 1; i < argc && ok; i += 2) {
    const std::string opt = argv[i];
    long long v = 0;
    if (i + 1 >= argc) {
      ok = false;
    } else if (opt == "--transactions") {
      sizes.clear();
      std::stringstream list(argv[i + 1]);
      std::string item;
      while (ok && std::getline(list, item, ',')) {
        ok = parseInt(item.c_str(), 1, 1500000, v);
        sizes.push_back(v);
      }
      ok = ok && !sizes.empty();
    } else if (opt == "--passes" && parseInt(argv[i + 1], 1, 1000, v)) {
      passes = static_cast<int>(v);
    } else if (opt == "--runs" && parseInt(argv[i + 1], 1, 100, v)) {
      runs = static_cast<int>(v);
    } else {
      ok = false;
    }
  }
  if (!ok) {
    std::fprintf(stderr, "usage: %s [--transactions N1,N2,...] [--passes K] [--runs R]\n", argv[0]);
    return 2;
  }
  int bmArgc = 1;
  benchmark::Initialize(&bmArgc, argv);
  std::vector<Figures> all;
  for (long long n : sizes) {
    TempDir home("talvex-app-bench");
    if (home.path().empty()) {
      std::perror("bench: mkdtemp");
      return 1;
    }
    Setup setup;
    setup.home = home.path();
    setup.data = setup.home + "/C/BENCH";
    setup.transactions = n;
    setup.passes = passes;
    setup.runs = runs;
    Figures f;
    if (run(setup, f) != 0) return 1;
    all.push_back(f);
  }
  printTable(all, passes, runs);
  return 0;
}
