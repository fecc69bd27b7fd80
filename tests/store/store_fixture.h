// Shared helpers of the record store tests: a temporary data directory that is the current
// directory for the test, raw file bytes, and records keyed like the transaction file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/file_layer.h"
#include "store/format.h"
#include "store/record_file.h"
#include "store/verify.h"

namespace talvex::store::testing {

using Bytes = std::vector<std::uint8_t>;

// DREC.FIL's key: one type-3 key of 6 bytes at offset 1.
inline const std::vector<std::int16_t> kDrecKey = {3, 6, 1, -1};

class StoreDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/talvex-store-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = std::filesystem::current_path();
    setenv("TALVEX_HOME", dir_.c_str(), 1);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  static Bytes readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void writeFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static long fileSize(const std::string& name) {
    std::error_code ec;
    auto n = std::filesystem::file_size(name, ec);
    return ec ? -1 : static_cast<long>(n);
  }
  static VerifyReport verify(const std::string& name) {
    PosixFileLayer files;
    return verifyRecordFile(files, name);
  }
  static std::string faults(const VerifyReport& r) {
    std::string s;
    for (const auto& f : r.faults) s += f + "\n";
    return s;
  }

  std::string dir_;
  std::filesystem::path old_;
};

// A 74-byte record whose bytes 1..6 are the key and whose last byte is `fill`.
inline Bytes record74(const std::string& key, std::uint8_t fill = 0) {
  Bytes r(74, 0);
  r[0] = static_cast<std::uint8_t>(key.size());
  for (std::size_t i = 0; i < key.size() && i < 6; ++i) r[1 + i] = static_cast<std::uint8_t>(key[i]);
  r[73] = fill;
  return r;
}

inline std::int16_t i16(const Bytes& b, std::size_t at) { return format::getI16(b.data() + at); }
inline std::int32_t i32(const Bytes& b, std::size_t at) { return format::getI32(b.data() + at); }

}  // namespace talvex::store::testing
