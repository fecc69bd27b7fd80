// Helpers shared by the benchmark programs: temporary directories, peak memory, child runs.
//
// A benchmark that measures peak memory runs each configuration in a child process of its own
// (the program re-executes itself), so the peaks of different configurations stay apart. The
// child writes its figures as "name value" lines into a result file that the parent reads.
//
// Nothing here touches the user's home: every data base lives in a fresh directory under
// $TMPDIR (default /tmp), removed when its `TempDir` goes out of scope.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace talvex::bench {

// A fresh directory (mode 0700) removed with everything in it on destruction. path() is empty
// when it could not be made.
class TempDir {
 public:
  explicit TempDir(const std::string& prefix);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Peak resident set of this process so far (VmHWM), in KiB; 0 when it cannot be read.
long peakResidentKiB();

// Runs /proc/self/exe with `args` (argv[1..]) and waits for it. Returns its exit status, or -1
// when it could not be started or ended by a signal. Its output goes to ours.
int runSelf(const std::vector<std::string>& args);

// What one run of another program gave.
struct ProgramRun {
  int exitStatus = -1;  // -1 when it could not be started or ended by a signal
  double wallMs = 0;    // from just before fork to the end of the wait
  long peakKiB = 0;     // its peak resident set (ru_maxrss)
};

// Runs `program` with `args` in directory `cwd`, with `env` added to our environment,
// standard input from /dev/null and standard output and error into `outputFile` (truncated;
// "/dev/null" to drop them), and waits for it.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env,
                      const std::string& cwd, const std::string& outputFile);

// Result files: one "name value" pair a line (value is the rest of the line).
bool writeResults(const std::string& path, const std::vector<std::pair<std::string, std::string>>& rows);
std::map<std::string, std::string> readResults(const std::string& path);

// Sizes from a comma-separated list ("1000,1000000"); empty parts are skipped.
std::vector<long long> parseSizeList(const std::string& text);

// The [--transactions N1,N2,...] [--runs R] options of a benchmark that times each command R
// times (R at least 1). `sizes` and `runs` keep their defaults where an option is not given.
// Returns false, after printing the usage line for `program`, on any other option.
bool parseSizesAndRuns(int argc, char** argv, const char* program, std::vector<long long>& sizes,
                       int& runs);

// The middle value of `v` (the upper one of the two for an even count); 0 when empty.
double medianOf(std::vector<double> v);

// Appends "<name>_median" and "<name>_max" (the slowest) of the timings `ms` to `rows`.
// REQUIRES: ms is not empty.
void addTimingRows(std::vector<std::pair<std::string, std::string>>& rows, const std::string& name,
                   const std::vector<double>& ms);

// "median (slowest)" of the timing rows "<name>_median" and "<name>_max" of `results`, with
// `decimals` digits after the point.
std::string timingCell(const std::map<std::string, std::string>& results, const std::string& name,
                       int decimals);

// Makes a data base of `transactions` transactions with the tvxgen program `tvxgen` in
// <home>/C/BENCH (its path goes to `data`), then points TALVEX_HOME at `home` and turns the sound
// off for the child runs that follow. Returns false, after saying why on stderr, when tvxgen
// failed.
bool makeDataBase(const std::string& tvxgen, const std::string& home, long long transactions,
                  std::string& data);

// Milliseconds spent in `fn`, by the steady clock.
template <typename Fn>
double timeMs(Fn&& fn);

}  // namespace talvex::bench

#include <chrono>

template <typename Fn>
double talvex::bench::timeMs(Fn&& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}
