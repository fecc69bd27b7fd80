// Runs a program as a child process for console tests: environment changes, output captured,
// a bound on the time it may take (the child is killed when it is exceeded).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace talvex::screen::testing {

struct ChildResult {
  int status = -1;       // exit status, or 128 + signal when killed by one
  bool timedOut = false;
  std::string out, err;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A fresh temporary directory for one test.
inline std::string makeTempDir() {
  std::string templ = ::testing::TempDir() + "screen-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  const char* dir = mkdtemp(buf.data());
  return dir ? std::string(dir) : std::string();
}

// Runs `program` with the current environment changed by `env` (an empty value unsets the
// variable), standard input from /dev/null, output to files in `dir`.
inline ChildResult runChild(const std::string& program, const std::map<std::string, std::string>& env,
                            const std::string& dir, int timeoutMs = 20000) {
  ChildResult result;
  const std::string outPath = dir + "/child.out", errPath = dir + "/child.err";
  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    for (const auto& [name, value] : env) {
      if (value.empty()) unsetenv(name.c_str());
      else setenv(name.c_str(), value.c_str(), 1);
    }
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(120);
    if (chdir(dir.c_str()) != 0) _exit(121);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(122);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timedOut = true;
      break;
    }
    poll(nullptr, 0, 5);  // waiting for the child to end, bounded by the deadline
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  return result;
}

}  // namespace talvex::screen::testing
