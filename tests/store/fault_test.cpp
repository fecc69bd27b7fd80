// Fails the k-th read or write of an operation, for every k until the operation gets through:
// each failure must report itself, leave the file byte for byte as it was (so it verifies and
// holds every record), and leave the handle able to do the same operation again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "store_fixture.h"

namespace talvex::store::testing {
namespace {

struct Scenario {
  const char* name;
  bool links;
  std::vector<std::int16_t> desc;
  std::vector<std::string> before;  // keys stored first
  // Makes the record to work on current (may be empty).
  std::function<void(RecordStore&, RecordFileHandle)> prepare;
  std::function<bool(RecordStore&, RecordFileHandle)> act;
  std::vector<std::string> after;  // keys that must be found afterwards
  std::string touched;             // the key the operation changes ("" for an add)
  // A crash between the writes leaves, at worst, live records that no tree refers to.
  bool crashLeavesOnlyUnreferenced = true;
};

Bytes recordFor(const std::string& key, std::size_t length = 74, std::uint8_t fill = 0) {
  Bytes r = record74(key, fill);
  r.resize(length, fill);
  // Second key field of the two-key files: bytes 8..10.
  for (std::size_t i = 0; i < 3 && i < key.size(); ++i) r[8 + i] = static_cast<std::uint8_t>(key[key.size() - 1 - i]);
  return r;
}

void findKey(RecordStore& s, RecordFileHandle h, const std::string& key) {
  Bytes buf(kMaxDataLength);
  ASSERT_GT(s.findRecord(h, buf, key), 0) << key;
}

// One key per end word of the description.
std::int16_t keyCount(const std::vector<std::int16_t>& desc) {
  return static_cast<std::int16_t>(std::count_if(desc.begin(), desc.end(), [](std::int16_t w) { return w < 0; }));
}

void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class FaultTest : public StoreDir, public ::testing::WithParamInterface<Scenario> {};

TEST_P(FaultTest, EveryFailedReadOrWriteLeavesTheFileAsItWas) {
  const Scenario& sc = GetParam();
  PosixFileLayer posix;
  {
    RecordStore s(posix);
    ASSERT_TRUE(s.createRecordFile("F", sc.links, keyCount(sc.desc), sc.desc));
    const RecordFileHandle h = s.openRecordFile("F", true, 0);
    for (const auto& k : sc.before) ASSERT_TRUE(s.addRecord(h, recordFor(k))) << k;
    s.closeRecordFile(h);
  }
  const Bytes base = readFile("F.FIL");
  Bytes expected;
  {
    RecordStore s(posix);
    const RecordFileHandle h = s.openRecordFile("F", true, 0);
    if (sc.prepare) sc.prepare(s, h);
    ASSERT_TRUE(sc.act(s, h)) << "status " << s.recordFileStatus();
    s.closeRecordFile(h);
    expected = readFile("F.FIL");
    ASSERT_NE(expected, base);
  }

  long k = 1;
  for (;; ++k) {
    ASSERT_LT(k, 500) << "the operation never got through";
    writeFile("F.FIL", base);
    FaultyFileLayer faulty(posix);
    RecordStore s(faulty);
    const RecordFileHandle h = s.openRecordFile("F", true, 0);
    ASSERT_NE(h, 0);
    if (sc.prepare) sc.prepare(s, h);
    faulty.failAt(k);
    const bool ok = sc.act(s, h);
    if (!faulty.injected()) {
      ASSERT_TRUE(ok);
      EXPECT_EQ(readFile("F.FIL"), expected);
      break;
    }
    faulty.failAt(0);
    EXPECT_FALSE(ok) << "fault " << k;
    const int status = s.recordFileStatus();
    EXPECT_TRUE(status == ReadFailed || status == WriteFailed) << "fault " << k << " status " << status;
    ASSERT_EQ(readFile("F.FIL"), base) << "fault " << k << " left bytes behind";
    const VerifyReport r = verify("F.FIL");
    ASSERT_EQ(r.result, 0) << "fault " << k << "\n" << faults(r);
    // The handle carries on: the same operation now succeeds and writes what it would have.
    ASSERT_TRUE(sc.act(s, h)) << "retry after fault " << k << " status " << s.recordFileStatus();
    EXPECT_EQ(readFile("F.FIL"), expected) << "retry after fault " << k;
    for (const auto& key : sc.after) findKey(s, h, key);
  }
  EXPECT_GT(k, 1) << "faults were injected";
  RecordProperty("injectedFaults", static_cast<int>(k - 1));
}

// Plays a crash before the k-th write, for every k: the file then holds what the first k - 1
// writes left. It must open and walk, every record the operation does not touch must still be
// found, and (for the operations that allow it) verify may only find live records that no tree
// refers to.
TEST_P(FaultTest, ACrashBetweenTheWritesLosesNoOtherRecord) {
  const Scenario& sc = GetParam();
  PosixFileLayer posix;
  {
    RecordStore s(posix);
    ASSERT_TRUE(s.createRecordFile("F", sc.links, keyCount(sc.desc), sc.desc));
    const RecordFileHandle h = s.openRecordFile("F", true, 0);
    for (const auto& k : sc.before) ASSERT_TRUE(s.addRecord(h, recordFor(k))) << k;
    s.closeRecordFile(h);
  }
  const Bytes base = readFile("F.FIL");
  long k = 1;
  for (;; ++k) {
    ASSERT_LT(k, 100);
    writeFile("F.FIL", base);
    {
      FaultyFileLayer faulty(posix);
      RecordStore s(faulty);
      const RecordFileHandle h = s.openRecordFile("F", true, 0);
      if (sc.prepare) sc.prepare(s, h);
      faulty.crashAt(k);
      const bool ok = sc.act(s, h);
      if (!faulty.injected()) {
        EXPECT_TRUE(ok);
        break;
      }
    }
    RecordStore s(posix);
    const RecordFileHandle h = s.openRecordFile("F", false, 0);
    ASSERT_NE(h, 0) << "crash before write " << k;
    for (const auto& key : sc.before) {
      if (key != sc.touched) findKey(s, h, key);
    }
    Bytes buf(kMaxDataLength);
    int steps = 0;
    for (s.firstInFile(h, buf); s.recordFileStatus() == Ok; s.nextInFile(h, buf)) ++steps;
    EXPECT_EQ(s.recordFileStatus(), EndOfFile) << "crash before write " << k;
    for (s.lastInFile(h, buf); s.recordFileStatus() == Ok; s.previousInFile(h, buf)) --steps;
    EXPECT_EQ(s.recordFileStatus(), StartOfFile) << "crash before write " << k;
    EXPECT_EQ(steps, 0);
    if (sc.crashLeavesOnlyUnreferenced) {
      const VerifyReport r = verify("F.FIL");
      for (const auto& fault : r.faults)
        EXPECT_NE(fault.find("live record is missing from the tree"), std::string::npos)
            << "crash before write " << k << ": " << fault;
    }
  }
  EXPECT_GT(k, 1) << "crashes were played";
}

const std::vector<std::int16_t> kOneKey = {3, 6, 1, -1};
const std::vector<std::int16_t> kTwoKeys = {3, 6, 1, -1, 3, 3, 8, -1};

INSTANTIATE_TEST_SUITE_P(
    Operations, FaultTest,
    ::testing::Values(
        Scenario{"AddWithPushDown", false, kOneKey, {"AAAAA1", "B00001"}, nullptr,
                 [](RecordStore& s, RecordFileHandle h) { return s.addRecord(h, recordFor("AAAAA2")); },
                 {"AAAAA1", "AAAAA2", "B00001"}, ""},
        Scenario{"AddTwoKeys", false, kTwoKeys, {"AAAAA1", "B00002"}, nullptr,
                 [](RecordStore& s, RecordFileHandle h) { return s.addRecord(h, recordFor("AAAAA3")); },
                 {"AAAAA1", "AAAAA3", "B00002"}, ""},
        Scenario{"DeleteWithFold", false, kOneKey, {"AAAAA1", "AAAAA2", "B00001"},
                 [](RecordStore& s, RecordFileHandle h) { findKey(s, h, "AAAAA2"); },
                 [](RecordStore& s, RecordFileHandle h) { return s.deleteRecord(h, recordFor("AAAAA2")); },
                 {"AAAAA1", "B00001"}, "AAAAA2"},
        Scenario{"DeleteInChainedFile", true, kOneKey, {"AAAAA1", "AAAAA2"},
                 [](RecordStore& s, RecordFileHandle h) { findKey(s, h, "AAAAA1"); },
                 [](RecordStore& s, RecordFileHandle h) { return s.deleteRecord(h, recordFor("AAAAA1")); },
                 {"AAAAA2"}, "AAAAA1"},
        Scenario{"UpdateMoving", false, kTwoKeys, {"AAAAA1", "AAAAA2"},
                 [](RecordStore& s, RecordFileHandle h) { findKey(s, h, "AAAAA1"); },
                 [](RecordStore& s, RecordFileHandle h) { return s.updateRecord(h, recordFor("AAAAA1", 120, 7)); },
                 {"AAAAA1", "AAAAA2"}, "AAAAA1"},
        Scenario{"UpdateInPlace", false, kOneKey, {"AAAAA1", "AAAAA2"},
                 [](RecordStore& s, RecordFileHandle h) { findKey(s, h, "AAAAA2"); },
                 [](RecordStore& s, RecordFileHandle h) { return s.updateRecord(h, recordFor("AAAAA2", 60, 9)); },
                 {"AAAAA1", "AAAAA2"}, "AAAAA2"},
        Scenario{"UpdateNewKeyInPlace", false, kOneKey, {"AAAAA1", "AAAAA2", "AAAB01"},
                 [](RecordStore& s, RecordFileHandle h) { findKey(s, h, "AAAAA2"); },
                 [](RecordStore& s, RecordFileHandle h) { return s.updateRecord(h, recordFor("AAAB02")); },
                 {"AAAAA1", "AAAB01", "AAAB02"}, "AAAAA2", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvex::store::testing
