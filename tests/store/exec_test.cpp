// Golden files for `tvxfile exec`: each tests/store/exec/*.test holds a script, then sections
// "=== exec" (the expected output), "=== size FILE" and "=== records FILE" (the expected
// length and `tvxfile records` listing of a file the script left behind).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "store_fixture.h"

namespace talvex::store::testing {
namespace {

namespace fs = std::filesystem;

// Runs the command through the shell and returns what it wrote to standard output; the exit status
// is dropped, so a failing command shows only as differing text.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return "popen failed";
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Directory iteration has no fixed order, so the paths are sorted to run the scripts in the same
// order each time.
std::vector<fs::path> goldenFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(TALVEX_STORE_GOLDEN_DIR))
    if (e.path().extension() == ".test") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

class ExecGolden : public StoreDir {};

TEST_F(ExecGolden, ScriptsGiveTheirRecordedOutputAndBytes) {
  const std::string tvxfile = TALVEX_TVXFILE;
  const auto files = goldenFiles();
  // Without a minimum, an empty directory would let the loop below pass without checking anything.
  ASSERT_GE(files.size(), 5u);
  for (const fs::path& golden : files) {
    SCOPED_TRACE(golden.filename().string());
    std::ifstream in(golden);
    std::string line, section, script;
    std::map<std::string, std::string> expected;  // section header -> its lines
    while (std::getline(in, line)) {
      if (line.rfind("=== ", 0) == 0) {
        section = line.substr(4);
        // Creates the entry even if no lines follow, so an empty section still demands empty
        // output.
        expected[section];
        continue;
      }
      (section.empty() ? script : expected[section]) += line + "\n";
    }
    ASSERT_TRUE(expected.count("exec"));
    // Empties the working directory so that no file from the previous script affects this one; it
    // must therefore be a scratch directory.
    for (const auto& e : fs::directory_iterator(fs::current_path())) fs::remove_all(e.path());
    { std::ofstream("script") << script; }
    // The block above has closed the stream, so the whole script is on disk before the command
    // reads it.
    EXPECT_EQ(run(tvxfile + " exec script"), expected["exec"]);
    for (const auto& [name, want] : expected) {
      if (name.rfind("size ", 0) == 0) {
        // Section lines keep their newline, hence the one added here; "size F.FIL" yields the name
        // "F.FIL" from offset 5.
        EXPECT_EQ(std::to_string(fileSize(name.substr(5))) + "\n", want) << name;
      } else if (name.rfind("records ", 0) == 0) {
        EXPECT_EQ(run(tvxfile + " records " + name.substr(8)), want) << name;
        EXPECT_EQ(run(tvxfile + " verify " + name.substr(8)).rfind("sound:", 0), 0u) << name;
      }
    }
  }
}

}  // namespace
}  // namespace talvex::store::testing
