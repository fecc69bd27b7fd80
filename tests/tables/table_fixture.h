// A data directory C:\TVX in a temporary TALVEX_HOME, made the current directory for the test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos_file.h"

namespace talvex::tables::testing {

class TableDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talvex-tables-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    dir_ = home_ / "C" / "TVX";
    std::filesystem::create_directories(dir_);
    ASSERT_EQ(setenv("TALVEX_HOME", home_.c_str(), 1), 0);
    unsetenv("TALVEX_DRIVE_C");
    oldCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(oldCwd_);
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }

  // Writes raw bytes to a file of the data directory (the host name as given).
  void writeRaw(const std::string& name, const std::string& bytes) {
    std::ofstream out(dir_ / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good());
  }
  std::string readRaw(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Lines joined with CR LF, each ended by it.
  static std::string crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
  }
  // The five tables and CONFILE.TXT as a fresh installation with VAT writes them.
  void writeFreshInstallation(bool vat = true) {
    writeRaw("TVAT.TXT", crlf({"17.5        ", "No Vat      ", "Zero Rated  "}));
    if (vat) {
      writeRaw("TTYPE.TXT", crlf({std::string(14, ' '), "VAT Payment   ", "VAT Receipt   "}));
    } else {
      writeRaw("TTYPE.TXT", crlf({std::string(14, ' ')}));
    }
    writeRaw("TSTYPE.TXT", crlf({std::string(14, ' ')}));
    writeRaw("TCSID.TXT", crlf({std::string(14, ' ')}));
    writeRaw("TACTYPE.TXT", crlf({std::string(14, ' ')}));
    writeRaw("CONFILE.TXT", crlf({vat ? "0000000000010000" : "0000000001010000"}));
  }
  // True when this file system keeps the hidden attribute at all.
  bool attributesWork() {
    writeRaw("PROBE.TXT", "x");
    platform::setHidden("PROBE.TXT", true);
    const bool works = platform::isHidden("PROBE.TXT");
    std::filesystem::remove(dir_ / "PROBE.TXT");
    return works;
  }

  static constexpr const char* kDataDirectory = "C:\\TVX";
  std::filesystem::path home_;
  std::filesystem::path dir_;
  std::filesystem::path oldCwd_;
};

}  // namespace talvex::tables::testing
