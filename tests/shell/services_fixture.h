// A data base in a temporary TALVEX_HOME for the services tests: drive C's directory holds
// TALVEX, the current directory for the test, with files made through the record store.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../support/working_state.h"
#include "screen/scripted_backend.h"
#include "shell/command_id.h"
#include "shell/control_settings.h"
#include "shell/transaction_access.h"
#include "store/record_file.h"
#include "transactions/record/transaction_record.h"

namespace talvex::shell::testing {

class ServicesTest : public ::testing::Test {
 public:
  static void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }

 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talvex-services-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    setenv("TALVEX_HOME", root_.c_str(), 1);
    for (char c = 'A'; c <= 'Z'; ++c) unsetenv((std::string("TALVEX_DRIVE_") + c).c_str());
    setenv("TALVEX_SOUND", "off", 1);
    setenv("TALVEX_SOUND_LOG", (root_ + "/sound.log").c_str(), 1);
    unsetenv("TALVEX_CLOCK");
    std::filesystem::create_directories(dataPath());
    savedCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dataPath());

    closeTransactions();
    closeSecondFile();
    talvex::testing::resetWorkingState();
  }

  void TearDown() override {
    closeTransactions();
    closeSecondFile();
    std::filesystem::current_path(savedCwd_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    unsetenv("TALVEX_HOME");
    unsetenv("TALVEX_SOUND_LOG");
  }

  // Host path of drive C's TALVEX directory (the data directory C:\TALVEX).
  std::string dataPath(const std::string& name = "") const {
    return root_ + "/C/TALVEX" + (name.empty() ? "" : "/" + name);
  }
  const std::string& root() const { return root_; }

  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static bool exists(const std::string& path) { return std::filesystem::exists(path); }

  // The tones and pauses logged so far, one a line.
  std::string soundLog() const { return readFile(root_ + "/sound.log"); }

  // TRACK.FIL with one counters record, as the installer writes it.
  static void makeTrack(std::int32_t counter, std::uint16_t standingOrders = 1,
                        const std::string& user = "A. User",
                        const std::string& directory = "C:\\TALVEX") {
    ASSERT_TRUE(store::createRecordFile("TRACK", false, 1, kCountersFileKey));
    store::RecordFileHandle h = store::openRecordFile("TRACK", true, 0);
    ASSERT_NE(h, 0);
    CountersRecord record;
    record.userName = user;
    record.installDate = 2460000;
    record.idCounter = counter;
    record.dataDirectory = directory;
    record.standingOrderCounter = standingOrders;
    ASSERT_TRUE(store::addRecord(h, packCountersRecord(record)));
    ASSERT_TRUE(store::closeRecordFile(h));
  }

  // The counters record as TRACK.FIL holds it now.
  static CountersRecord trackRecord() {
    CountersRecord record;
    store::RecordFileHandle h = store::openRecordFile("TRACK", false, 0);
    EXPECT_NE(h, 0);
    std::vector<std::uint8_t> buffer(256);
    int length = store::findRecord(h, buffer, kCountersKey);
    EXPECT_EQ(length, kCountersRecordSize);
    store::closeRecordFile(h);
    CountersBytes bytes;
    std::copy(buffer.begin(), buffer.begin() + kCountersRecordSize, bytes.begin());
    return unpackCountersRecord(bytes);
  }

  static void makeDrec() {
    ASSERT_TRUE(store::createRecordFile("DREC", false, 1, kTransactionFileKey));
  }

  static transactions::TransactionRecord record(const std::string& id,
                                                const std::string& description = "entry") {
    transactions::TransactionRecord r;
    r.recordId = id;
    r.reference = id;
    r.description = description;
    r.auditMark = " ";
    r.date = transactions::kJanuaryFirst1980;
    r.amount = 12.5;
    return r;
  }

  // Adds records with these identifiers to DREC.FIL (created when missing), in order.
  static void addRecords(const std::vector<std::string>& ids) {
    if (!std::filesystem::exists("DREC.FIL")) makeDrec();
    store::RecordFileHandle h = store::openRecordFile("DREC", true, 0);
    ASSERT_NE(h, 0);
    for (const std::string& id : ids) {
      ASSERT_TRUE(store::addRecord(h, transactions::packTransaction(record(id, "rec " + id))))
          << id;
    }
    ASSERT_TRUE(store::closeRecordFile(h));
  }

  // Deletes the record with this identifier from DREC.FIL.
  static void deleteRecordId(const std::string& id) {
    store::RecordFileHandle h = store::openRecordFile("DREC", true, 0);
    ASSERT_NE(h, 0);
    std::vector<std::uint8_t> buffer(store::kMaxDataLength);
    int length = store::findRecord(h, buffer, id);
    ASSERT_GT(length, 0) << id;
    ASSERT_TRUE(store::deleteRecord(h, std::span<const std::uint8_t>(buffer.data(), length)));
    ASSERT_TRUE(store::closeRecordFile(h));
  }

 private:
  std::string root_;
  std::filesystem::path savedCwd_;
};

// The rows of a screen text (as screenText gives it) that hold anything, trailing spaces cut,
// joined with LF: a window on an empty screen as a literal to compare with.
inline std::string shownRows(const std::string& text) {
  std::string out, line;
  for (char c : text) {
    if (c != '\n') {
      line += c;
      continue;
    }
    std::size_t end = line.find_last_not_of(' ');
    if (end != std::string::npos) out += line.substr(0, end + 1) + "\n";
    line.clear();
  }
  return out;
}

// Compares two screens row by row; a mismatch names the first differing row with both texts.
inline ::testing::AssertionResult sameScreen(const std::string& expected,
                                             const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  auto rows = [](const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
      if (c == '\n') {
        out.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) out.push_back(line);
    return out;
  };
  std::vector<std::string> e = rows(expected), a = rows(actual);
  std::size_t n = 0;
  while (n < e.size() && n < a.size() && e[n] == a[n]) ++n;
  return ::testing::AssertionFailure()
         << "first difference in shown row " << n + 1 << "\nExpected: |"
         << (n < e.size() ? e[n] : "<none>") << "|\nActual:   |" << (n < a.size() ? a[n] : "<none>")
         << "|\nActual screen:\n" << actual;
}

}  // namespace talvex::shell::testing
