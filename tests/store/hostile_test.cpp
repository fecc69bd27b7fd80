// Damaged and hostile files: one chosen change to a sound file, then every read, walk and find
// must end (with a status, never a crash or an endless loop) and verify must name the fault.
#include <gtest/gtest.h>

#include <functional>

#include "store_fixture.h"

namespace talvex::store::testing {
namespace {

// The sound file: AAAAA1 at 415, AAAAA2 at 496, five nodes from 577 (the depth-6 node at 2173),
// B00001 at 2572; the file ends at 2653.
constexpr int kA1 = 415, kA2 = 496, kNode1 = 577, kNode6 = 2173, kB1 = 2572, kEnd = 2653;

int entryAt(int node, std::uint8_t keyByte) { return node + 1 + 4 * format::classOf(3, keyByte); }

struct Damage {
  const char* name;
  std::function<void(Bytes&)> apply;
  int openStatus;            // status of openRecordFile
  int findA1Status;          // status of findRecord("AAAAA1") when the file opens
  const char* verifyFault;   // a text verify must report
};

class HostileTest : public StoreDir, public ::testing::WithParamInterface<Damage> {
 protected:
  void SetUp() override {
    StoreDir::SetUp();
    PosixFileLayer files;
    RecordStore s(files);
    ASSERT_TRUE(s.createRecordFile("DREC", false, 1, kDrecKey));
    const RecordFileHandle h = s.openRecordFile("DREC", true, 0);
    for (const char* k : {"AAAAA1", "AAAAA2", "B00001"}) ASSERT_TRUE(s.addRecord(h, record74(k)));
    s.closeRecordFile(h);
    sound_ = readFile("DREC.FIL");
    ASSERT_EQ(sound_.size(), static_cast<std::size_t>(kEnd));
    ASSERT_EQ(i32(sound_, entryAt(kNode6, '1')), kA1);
  }
  Bytes sound_;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

TEST_P(HostileTest, ReadsEndWithAStatusAndVerifyNamesTheFault) {
  const Damage& d = GetParam();
  Bytes f = sound_;
  d.apply(f);
  writeFile("DREC.FIL", f);

  const VerifyReport report = verify("DREC.FIL");
  EXPECT_NE(report.result, 0);
  EXPECT_NE(faults(report).find(d.verifyFault), std::string::npos) << faults(report);

  PosixFileLayer files;
  RecordStore s(files);
  const RecordFileHandle h = s.openRecordFile("DREC", true, 0);
  EXPECT_EQ(s.recordFileStatus(), d.openStatus);
  if (h == 0) return;
  Bytes buf(kMaxDataLength);
  s.findRecord(h, buf, "AAAAA1");
  EXPECT_EQ(s.recordFileStatus(), d.findA1Status);

  // Every walk ends: a bound far above the three records of the file.
  const int bound = 50;
  int steps = 0;
  for (s.firstInFile(h, buf); steps < bound; s.nextInFile(h, buf), ++steps) {
    const int st = s.recordFileStatus();
    if (st == EndOfFile) break;
    ASSERT_TRUE(st == Ok || st == DamagedFile || st == EmptyRecord) << st;
  }
  EXPECT_LT(steps, bound) << "storage order forwards";
  steps = 0;
  for (s.lastInFile(h, buf); steps < bound && s.recordFileStatus() != StartOfFile; s.previousInFile(h, buf)) ++steps;
  EXPECT_LT(steps, bound) << "storage order backwards";
  steps = 0;
  for (int n = s.firstByKey(h, buf); n > 0 && steps < bound; n = s.nextByKey(h, buf)) ++steps;
  EXPECT_LT(steps, bound) << "key order";
  // Two more key steps after the end stay at the end.
  s.nextByKey(h, buf);
  EXPECT_TRUE(s.recordFileStatus() == EndOfKeyOrder || s.recordFileStatus() == DamagedFile);
  for (const char* k : {"AAAAA1", "AAAAA2", "AAAAA", "B00001", "C"}) s.findRecord(h, buf, k);
  s.countRecords(h, 0);
  // Changes refuse or succeed, but never make it worse than damaged; the file still opens.
  s.addRecord(h, record74("AAAAA3"));
  s.addRecord(h, record74("ZZZZZZ"));
  EXPECT_TRUE(s.closeRecordFile(h));
  const RecordFileHandle again = s.openRecordFile("DREC", false, 0);
  EXPECT_EQ(s.recordFileStatus(), d.openStatus);
  if (again) s.closeRecordFile(again);
}

const Damage kDamages[] = {
    {"ChildLinkBackwards", [](Bytes& f) { format::putI32(&f[entryAt(kNode6, '1')], -kNode1); },
     Ok, DamagedFile, "not a later node"},
    {"ChildLinkToItsOwnRoot", [](Bytes& f) { format::putI32(&f[entryAt(16, 'A')], -16); },
     Ok, DamagedFile, "not a later node"},
    {"ChildNamesAnotherParent", [](Bytes& f) { format::putI32(&f[kNode1 + 1], -kNode6); },
     Ok, DamagedFile, "names parent"},
    {"TotalLengthZero", [](Bytes& f) { format::putI16(&f[kEnd - 2], 0); },
     Ok, Ok, "totalLength 0"},
    {"TotalLengthBeyondTheFile", [](Bytes& f) { format::putI16(&f[kEnd - 2], 30000); },
     Ok, Ok, "totalLength 30000"},
    {"KeyTablePointsOutside", [](Bytes& f) { format::putI16(&f[6], 30000); },
     DamagedFile, Ok, "root position 30000"},
    {"KeyCountTooLarge", [](Bytes& f) { format::putI16(&f[2], 50); }, DamagedFile, Ok,
     "key count 50"},
    {"TableBytesBeyondTheFile", [](Bytes& f) { format::putI16(&f[4], 32000); }, DamagedFile, Ok,
     "does not fit"},
    {"DataLengthBeyondTheFile", [](Bytes& f) { format::putI16(&f[kA1 + 1], 30000); },
     Ok, DamagedFile, "runs past the end"},
    {"DataLengthBeyondTheRecord", [](Bytes& f) { format::putI16(&f[kA1 + 1], 90); },
     Ok, DamagedFile, "expected 97"},
    {"NegativeSlack", [](Bytes& f) { format::putI16(&f[kA2 + 3], -200); }, Ok, Ok,
     "slackLength -200"},
    {"NodeOfAMissingKey", [](Bytes& f) { f[kNode1] = '5'; }, Ok, DamagedFile, "which the file does not have"},
    {"RecordEntryPointsAtANode", [](Bytes& f) { format::putI32(&f[entryAt(16, 'B')], kNode1); },
     Ok, Ok, "which is not a data record"},
    {"RecordEntryOutsideTheFile", [](Bytes& f) { format::putI32(&f[entryAt(16, 'B')], 1 << 30); },
     Ok, Ok, "which is not a data record"},
    {"CutInTheLastRecord", [](Bytes& f) { f.resize(kEnd - 20); }, Ok, Ok, "runs past the end"},
    {"DeletedRecordLeftInTheTree", [](Bytes& f) { f[kB1] = format::kDeleted; }, Ok, Ok,
     "deleted record is in the tree"},
    {"LiveRecordMissingFromTheTree", [](Bytes& f) { format::putI32(&f[entryAt(16, 'B')], 0); },
     Ok, Ok, "missing from the tree"},
    {"RecordFiledUnderOtherClasses",
     [](Bytes& f) {
       format::putI32(&f[entryAt(kNode6, '1')], 0);
       format::putI32(&f[entryAt(kNode6, '7')], kA1);
     },
     Ok, KeyNotFound, "filed under classes"},
    {"NodeHoldingOneRecord", [](Bytes& f) { format::putI32(&f[entryAt(kNode6, '2')], 0); }, Ok, Ok,
     "single record entry"},
};

INSTANTIATE_TEST_SUITE_P(Damages, HostileTest, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A file cut inside an index node (a torn copy, a crash while a node was appended): the count
// and the storage walk report the damage instead of taking the cut for the end of the file.
TEST_F(StoreDir, AFileCutInsideANodeIsDamagedToTheCountAndTheWalk) {
  {
    PosixFileLayer files;
    RecordStore s(files);
    ASSERT_TRUE(s.createRecordFile("DREC", false, 1, kDrecKey));
    const RecordFileHandle h = s.openRecordFile("DREC", true, 0);
    for (const char* k : {"AAAAA1", "AAAAA2", "B00001"}) ASSERT_TRUE(s.addRecord(h, record74(k)));
    s.closeRecordFile(h);
  }
  Bytes f = readFile("DREC.FIL");
  ASSERT_EQ(f.size(), static_cast<std::size_t>(kEnd));
  f.resize(kNode6 + 10);
  writeFile("DREC.FIL", f);

  PosixFileLayer files;
  RecordStore s(files);
  const RecordFileHandle h = s.openRecordFile("DREC", false, 0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(s.countRecords(h, 0), 2);  // AAAAA1 and AAAAA2 lie before the cut
  EXPECT_EQ(s.recordFileStatus(), DamagedFile);
  Bytes buf(kMaxDataLength);
  EXPECT_GT(s.firstInFile(h, buf), 0);
  EXPECT_GT(s.nextInFile(h, buf), 0);
  EXPECT_EQ(s.nextInFile(h, buf), 0);
  EXPECT_EQ(s.recordFileStatus(), DamagedFile);
  s.closeRecordFile(h);
}

TEST_F(StoreDir, NonRecordFilesAreRefused) {
  PosixFileLayer files;
  RecordStore s(files);
  const std::pair<Bytes, int> cases[] = {
      {{'T', 'K', 1}, NotRecordFile},
      {{'M', 'Z', 0, 0, 0, 0, 0, 0}, NotRecordFile},
      {{'T', 'K', 0, 0, 10, 0}, BadKeyNumber},
      {{'T', 'K', 1, 0, 10, 0, 16, 0}, DamagedFile},
  };
  for (const auto& [bytes, status] : cases) {
    writeFile("X.FIL", bytes);
    EXPECT_EQ(s.openRecordFile("X", false, 0), 0);
    EXPECT_EQ(s.recordFileStatus(), status);
    EXPECT_EQ(verify("X.FIL").result, 2);
  }
}

TEST_F(StoreDir, ARecordLargerThanTheBufferIsNotCopied) {
  PosixFileLayer files;
  RecordStore s(files);
  ASSERT_TRUE(s.createRecordFile("DREC", false, 1, kDrecKey));
  const RecordFileHandle h = s.openRecordFile("DREC", true, 0);
  ASSERT_TRUE(s.addRecord(h, record74("AAAAA1")));
  ASSERT_TRUE(s.addRecord(h, record74("AAAAA2")));
  Bytes small(20, 0xEE);
  EXPECT_EQ(s.firstInFile(h, small), 0);
  EXPECT_EQ(s.recordFileStatus(), BufferTooSmall);
  EXPECT_EQ(small, Bytes(20, 0xEE));
  EXPECT_EQ(s.firstByKey(h, small), 0);
  EXPECT_EQ(s.recordFileStatus(), BufferTooSmall);
  EXPECT_EQ(small, Bytes(20, 0xEE));
  // The walks go on past it.
  Bytes buf(100);
  EXPECT_EQ(s.nextByKey(h, buf), 74);
  EXPECT_EQ(s.keyOf(h, std::span<const std::uint8_t>(buf.data(), 74)), "AAAAA2");
}

}  // namespace
}  // namespace talvex::store::testing
