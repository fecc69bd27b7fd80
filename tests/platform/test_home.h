// A temporary TALVEX_HOME for one test: created empty, removed afterwards, with the drive
// overrides and the other environment variables the platform layer reads cleared.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace talvex::platform::testing {

class TempHome {
 public:
  TempHome() {
    char pattern[] = "/tmp/talvex-platform-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made != nullptr) root_ = made;
    setenv("TALVEX_HOME", root_.c_str(), 1);
    for (char c = 'A'; c <= 'Z'; ++c) unsetenv((std::string("TALVEX_DRIVE_") + c).c_str());
    for (const char* name : {"TALVEX_TODAY", "TALVEX_CLOCK", "TALVEX_SOUND", "TALVEX_SOUND_LOG",
                             "TALVEX_PRINTER"}) {
      unsetenv(name);
    }
  }
  ~TempHome() {
    if (!savedCwd_.empty() && chdir(savedCwd_.c_str()) != 0) std::abort();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    unsetenv("TALVEX_HOME");
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  // Makes `rel` (created when missing) the current directory until the test ends.
  void enter(const std::string& rel) {
    makeDir(rel);
    if (savedCwd_.empty()) savedCwd_ = std::filesystem::current_path().string();
    std::filesystem::current_path(path(rel));
  }

  const std::string& root() const { return root_; }
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }

  void makeDir(const std::string& rel) const { std::filesystem::create_directories(path(rel)); }
  void writeFile(const std::string& rel, const std::string& bytes) const {
    std::ofstream out(path(rel), std::ios::binary);
    out << bytes;
  }
  std::string readFile(const std::string& rel) const {
    std::ifstream in(path(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string root_;
  std::string savedCwd_;
};

}  // namespace talvex::platform::testing
