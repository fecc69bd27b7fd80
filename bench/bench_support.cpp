/*
 * Runs child processes, measures them and carries their figures back to the parent as text.
 * makeDataBase comes first: it runs the generator through runProgram and then changes this
 * process's own environment, which the children of runSelf inherit. Such a child collects rows
 * with addTimingRows and saves them with writeResults; once runSelf has returned, the parent loads
 * them with readResults and formats them with timingCell.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace talvex::bench {

TempDir::TempDir(const std::string& prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  // mkdtemp replaces the six X's in place, so it needs a writable, zero-terminated buffer.
  buf.push_back('\0');
  if (::mkdtemp(buf.data()) != nullptr) path_ = buf.data();
}

TempDir::~TempDir() {
  if (path_.empty()) return;
  // The error_code overload reports a failed removal instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  if (ec) std::fprintf(stderr, "bench: could not remove %s: %s\n", path_.c_str(), ec.message().c_str());
}

long peakResidentKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // The number starts after the six characters of the label; strtol skips the blanks and stops
    // at the unit, so "VmHWM:   5120 kB" gives 5120.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

int runSelf(const std::vector<std::string>& args) {
  // The child writes to the same stdout, so text still buffered here would otherwise appear after
  // the child's.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("bench: fork");
    return -1;
  }
  if (pid == 0) {
    std::vector<char*> argv;
    std::string self = "/proc/self/exe";
    argv.push_back(self.data());
    // execv wants non-const pointers; they point into these copies, which must stay unchanged
    // until the call.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    std::perror("bench: exec");
    ::_exit(127);
  }
  int status = 0;
  // A signal handled during the wait interrupts it with EINTR, which does not mean that the child
  // has ended.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      std::perror("bench: waitpid");
      return -1;
    }
  }
  if (!WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env,
                      const std::string& cwd, const std::string& outputFile) {
  ProgramRun result;
  std::fflush(stdout);
  std::fflush(stderr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("bench: fork");
    return result;
  }
  if (pid == 0) {
    // Set after the fork, so the parent's environment stays as it was.
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    // The directory changes before outputFile is opened, so a relative path is resolved against
    // cwd. Status 126 marks a failed set-up step, 127 a failed exec.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(126);
    std::vector<std::string> copy = args;
    std::string prog = program;
    std::vector<char*> argv{prog.data()};
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 gives the resource usage of this one child, so peaks of earlier children do not mix in.
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("bench: wait4");
      return result;
    }
  }
  const auto end = std::chrono::steady_clock::now();
  result.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
  result.peakKiB = usage.ru_maxrss;
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

bool writeResults(const std::string& path,
                  const std::vector<std::pair<std::string, std::string>>& rows) {
  std::ofstream out(path, std::ios::trunc);
  for (const auto& [name, value] : rows) out << name << ' ' << value << '\n';
  // Without the flush, a write error could surface only when the stream closes, after the result
  // was decided.
  out.flush();
  return static_cast<bool>(out);
}

std::map<std::string, std::string> readResults(const std::string& path) {
  std::map<std::string, std::string> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto space = line.find(' ');
    // Lines without a space are skipped, and a repeated name keeps its last value.
    if (space == std::string::npos) continue;
    rows[line.substr(0, space)] = line.substr(space + 1);
  }
  return rows;
}

std::vector<long long> parseSizeList(const std::string& text) {
  std::vector<long long> sizes;
  std::size_t start = 0;
  // With "1000," the second round starts at text.size(), finds an empty part and ends; "" gives an
  // empty list.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string part =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!part.empty()) sizes.push_back(std::atoll(part.c_str()));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return sizes;
}

bool parseSizesAndRuns(int argc, char** argv, const char* program, std::vector<long long>& sizes,
                       int& runs) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--transactions") {
      sizes = parseSizeList(argv[i + 1]);
    } else if (option == "--runs") {
      // atoi gives 0 for text that is no number, which becomes 1 here; addTimingRows needs at
      // least one timing.
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else {
      std::fprintf(stderr, "usage: %s [--transactions N1,N2,...] [--runs R]\n", program);
      return false;
    }
  }
  return true;
}

double medianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // For 4, 1, 3, 2 the sorted index 4 / 2 = 2 holds 3; the two middle values are not averaged.
  return v.empty() ? 0 : v[v.size() / 2];
}

void addTimingRows(std::vector<std::pair<std::string, std::string>>& rows, const std::string& name,
                   const std::vector<double>& ms) {
  rows.push_back({name + "_median", std::to_string(medianOf(ms))});
  rows.push_back({name + "_max", std::to_string(*std::max_element(ms.begin(), ms.end()))});
}

std::string timingCell(const std::map<std::string, std::string>& results, const std::string& name,
                       int decimals) {
  auto value = [&](const std::string& key) {
    const auto it = results.find(key);
    // A missing row counts as 0, so a cell of zeros can mean that no figure was written.
    return it == results.end() ? 0.0 : std::atof(it->second.c_str());
  };
  char text[64];
  // Each * takes its precision from the argument before the value: with 2 decimals, 3.14159 and
  // 7.5 become "3.14 (7.50)".
  std::snprintf(text, sizeof text, "%.*f (%.*f)", decimals, value(name + "_median"), decimals,
                value(name + "_max"));
  return std::string(text);
}

bool makeDataBase(const std::string& tvxgen, const std::string& home, long long transactions,
                  std::string& data) {
  data = home + "/C/BENCH";
  std::fprintf(stderr, "bench: tvxgen %lld transactions ...\n", transactions);
  // The generator's output goes into home, so it is deleted together with the data base.
  const ProgramRun gen = runProgram(tvxgen, {data, std::to_string(transactions), "--seed", "1"},
                                    {{"TALVEX_HOME", home}}, home, home + "/tvxgen.out");
  if (gen.exitStatus != 0) {
    std::fprintf(stderr, "bench: tvxgen failed (status %d)\n", gen.exitStatus);
    return false;
  }
  if (::setenv("TALVEX_HOME", home.c_str(), 1) != 0 || ::setenv("TALVEX_SOUND", "off", 1) != 0 ||
      ::unsetenv("TALVEX_SOUND_LOG") != 0) {
    std::perror("bench: setenv");
    return false;
  }
  return true;
}

}  // namespace talvex::bench
