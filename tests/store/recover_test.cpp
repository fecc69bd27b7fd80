// `tvxfile recover IN OUT` on a file the test builds and then damages: only what cannot be read
// is lost, OUT verifies and holds exactly the live records that were readable, IN is never
// written, and an existing OUT is never overwritten.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "store_fixture.h"

namespace talvex::store::testing {
namespace {

constexpr int kRecordSize = 74 + 7;

class RecoverTest : public StoreDir {
 protected:
  PosixFileLayer files_;
  RecordStore store_{files_};
  Bytes buf_ = Bytes(kMaxDataLength);
  std::map<std::string, std::int32_t> live_;  // key -> position
  int deleted_ = 0;

  // 10 records, 5 of them deleted again, then 50 more whose keys share their first two bytes
  // (so the trees have nodes), then "Z00001", the last item of the file.
  void SetUp() override {
    StoreDir::SetUp();
    ASSERT_TRUE(store_.createRecordFile("IN.FIL", false, 1, kDrecKey));
    RecordFileHandle h = store_.openRecordFile("IN.FIL", true, 0);
    ASSERT_NE(h, 0);
    char key[8];
    for (int i = 0; i < 60; ++i) {
      std::snprintf(key, sizeof key, "AB%04d", (i * 37) % 10000);
      add(h, key, static_cast<std::uint8_t>(i));
      if (i == 9) {
        for (int d = 0; d < 5; ++d) {
          std::snprintf(key, sizeof key, "AB%04d", d * 37);
          ASSERT_EQ(store_.findRecord(h, buf_, key), 74);
          ASSERT_TRUE(store_.deleteRecord(h, record74(key, static_cast<std::uint8_t>(d))));
          live_.erase(key);
          ++deleted_;
        }
      }
    }
    add(h, "Z00001", 99);
    ASSERT_TRUE(store_.closeRecordFile(h));
    ASSERT_EQ(verify("IN.FIL").result, 0);
  }
  void add(RecordFileHandle h, const std::string& key, std::uint8_t fill) {
    ASSERT_TRUE(store_.addRecord(h, record74(key, fill))) << key;
    live_[key] = store_.currentRecordPosition(h);
  }

  struct Run {
    int exit = -1;
    std::string output;
  };
  static Run recover(const std::string& out) {
    Run r;
    FILE* p = popen((std::string(TALVEX_TVXFILE) + " recover IN.FIL " + out + " 2>&1").c_str(), "r");
    if (!p) return r;
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, p)) > 0) r.output.append(chunk, n);
    const int status = pclose(p);
    r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }
  // Recovers IN into OUT.FIL and checks what every run must give: IN unchanged, OUT sound.
  Run recoverChecked() {
    const Bytes before = readFile("IN.FIL");
    Run r = recover("OUT.FIL");
    EXPECT_TRUE(readFile("IN.FIL") == before) << "IN was written";
    const VerifyReport report = verify("OUT.FIL");
    EXPECT_EQ(report.result, 0) << faults(report);
    return r;
  }
  // The keys of a record file in key order (every record 74 bytes long).
  std::set<std::string> keysOf(const std::string& name) {
    std::set<std::string> keys;
    RecordFileHandle h = store_.openRecordFile(name, false, 0);
    EXPECT_NE(h, 0);
    for (int n = store_.firstByKey(h, buf_); n > 0; n = store_.nextByKey(h, buf_)) {
      EXPECT_EQ(n, 74);
      keys.insert(std::string(buf_.begin() + 1, buf_.begin() + 7));
    }
    EXPECT_EQ(status(), EndOfKeyOrder);
    store_.closeRecordFile(h);
    return keys;
  }
  std::set<std::string> liveKeysExcept(std::set<std::string> lost) const {
    std::set<std::string> keys;
    for (const auto& [key, pos] : live_)
      if (!lost.count(key)) keys.insert(key);
    return keys;
  }
  int status() const { return store_.recordFileStatus(); }
  std::string savedLine(std::size_t n) const {
    return "saved " + std::to_string(n) + " records to OUT.FIL\nleft behind " +
           std::to_string(deleted_) + " deleted records\n";
  }
  static std::string lostBytes(std::int64_t from, std::int64_t n) {
    return "lost: bytes " + std::to_string(from) + " to " + std::to_string(from + n - 1) + " (" +
           std::to_string(n) + " bytes) cannot be read as records or index nodes\n";
  }
};

TEST_F(RecoverTest, ASoundFileIsCopiedWholeAndAnExistingOutIsNeverOverwritten) {
  const Run r = recoverChecked();
  EXPECT_EQ(r.exit, 0) << r.output;
  EXPECT_EQ(r.output, savedLine(live_.size()) + "nothing lost\n");
  EXPECT_EQ(keysOf("OUT.FIL"), liveKeysExcept({}));

  const Bytes out = readFile("OUT.FIL");
  const Run again = recover("OUT.FIL");
  EXPECT_EQ(again.exit, 2);
  EXPECT_NE(again.output.find("exists"), std::string::npos) << again.output;
  EXPECT_TRUE(readFile("OUT.FIL") == out);
}

TEST_F(RecoverTest, ATornTailCostsOnlyTheTornRecord) {
  Bytes in = readFile("IN.FIL");
  const std::int32_t torn = live_.at("Z00001");
  ASSERT_EQ(static_cast<std::int64_t>(in.size()), torn + kRecordSize);
  in.resize(in.size() - 10);
  writeFile("IN.FIL", in);
  const Run r = recoverChecked();
  EXPECT_EQ(r.exit, 1) << r.output;
  EXPECT_EQ(r.output, savedLine(live_.size() - 1) + lostBytes(torn, kRecordSize - 10) +
                          "lost: the index names a record at " + std::to_string(torn) +
                          " that cannot be read\n");
  EXPECT_EQ(keysOf("OUT.FIL"), liveKeysExcept({"Z00001"}));
}

TEST_F(RecoverTest, ADamagedNodeCostsOnlyItsBytes) {
  Bytes in = readFile("IN.FIL");
  // The first index node after the root: every byte of it overwritten.
  std::int64_t node = 415;
  while (!format::isNodeStatus(in[node])) node += i16(in, node + 1) + i16(in, node + 3) + 7;
  const int size = format::nodeSize(format::Printable);
  std::fill(in.begin() + node, in.begin() + node + size, 0xEE);
  writeFile("IN.FIL", in);
  const Run r = recoverChecked();
  EXPECT_EQ(r.exit, 1) << r.output;
  EXPECT_EQ(r.output, savedLine(live_.size()) + lostBytes(node, size));
  EXPECT_EQ(keysOf("OUT.FIL"), liveKeysExcept({}));
}

// Two records whose totalLength words are damaged: storage order breaks at the first from the
// front and at the second from the back; what lies between is found through the index.
TEST_F(RecoverTest, TheIndexLeadsIntoADamagedStretch) {
  Bytes in = readFile("IN.FIL");
  const std::string first = "AB0740", second = "AB1480";  // the 21st and the 41st added
  const std::int32_t a = live_.at(first), c = live_.at(second);
  ASSERT_LT(a, c);
  format::putI16(&in[a + kRecordSize - 2], 1234);
  format::putI16(&in[c + kRecordSize - 2], 1234);
  writeFile("IN.FIL", in);
  const Run r = recoverChecked();
  EXPECT_EQ(r.exit, 1) << r.output;
  EXPECT_EQ(r.output, savedLine(live_.size() - 2) + lostBytes(a, kRecordSize) +
                          lostBytes(c, kRecordSize) + "lost: the index names a record at " +
                          std::to_string(a) + " that cannot be read\n" +
                          "lost: the index names a record at " + std::to_string(c) +
                          " that cannot be read\n");
  EXPECT_EQ(keysOf("OUT.FIL"), liveKeysExcept({first, second}));
}

// The old copy of a moved record made live again (as damage could leave it): the copy the index
// names is kept, the other is reported.
TEST_F(RecoverTest, OfTwoLiveCopiesOfAKeyTheIndexedOneIsKept) {
  RecordFileHandle h = store_.openRecordFile("IN.FIL", true, 0);
  ASSERT_EQ(store_.findRecord(h, buf_, "AB0370"), 74);
  const std::int32_t old = store_.currentRecordPosition(h);
  Bytes longer = record74("AB0370", 1);
  longer.resize(90, 7);
  ASSERT_TRUE(store_.updateRecord(h, longer));
  const std::int32_t moved = store_.currentRecordPosition(h);
  ASSERT_TRUE(store_.closeRecordFile(h));
  Bytes in = readFile("IN.FIL");
  in[old] = 0;
  writeFile("IN.FIL", in);
  const Run r = recoverChecked();
  EXPECT_EQ(r.exit, 1) << r.output;
  EXPECT_EQ(r.output, savedLine(live_.size()) + "lost: record at " + std::to_string(old) +
                          " has the key of the record at " + std::to_string(moved) +
                          ", which is kept\n");
  h = store_.openRecordFile("OUT.FIL", false, 0);
  EXPECT_EQ(store_.findRecord(h, buf_, "AB0370"), 90);
  store_.closeRecordFile(h);
}

TEST_F(RecoverTest, AFileWithoutAReadableKeyTableIsRefusedAndNoOutIsMade) {
  Bytes in = readFile("IN.FIL");
  in[0] = 'X';
  writeFile("IN.FIL", in);
  const Run r = recover("OUT.FIL");
  EXPECT_EQ(r.exit, 2);
  EXPECT_NE(r.output.find("cannot be read as a record file"), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists("OUT.FIL"));
}

}  // namespace
}  // namespace talvex::store::testing
