// Bulk writes: a handle whose writes are held in memory and written out at flush, close or when
// the held writes fill up. Reads of the handle see what is held; the bytes written in the end
// are those of the same work done without bulk writes; a failure or crash while writing out
// loses no record flushed before and leaves a file the store accepts.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "store_fixture.h"

namespace talvex::store::testing {
namespace {

// Two keys: the identifier (bytes 1..6) and three bytes at offset 8 (the identifier's last three
// characters reversed, so the keys used here differ in both).
const std::vector<std::int16_t> kTwoKeys = {3, 6, 1, -1, 3, 3, 8, -1};

Bytes recordFor(const std::string& key, std::size_t length = 74, std::uint8_t fill = 0) {
  Bytes r = record74(key, fill);
  r.resize(length, fill);
  for (std::size_t i = 0; i < 3 && i < key.size(); ++i) r[8 + i] = static_cast<std::uint8_t>(key[key.size() - 1 - i]);
  return r;
}

const std::vector<std::string> kBefore = {"AAAAA1", "B00002", "C00003", "D00004"};
// The records of kBefore the batch deletes or rewrites.
const std::set<std::string> kTouched = {"B00002", "C00003"};
// What must be found once the batch is written.
const std::vector<std::string> kAfter = {"AAAAA1", "AAAAA5", "AAAAA7", "C00003", "D00004", "E00008", "F00009"};

// The work done in one batch: adds with push-down, a record added and deleted again (its entry
// in a node written before the batch, another add in between), a record added and then moved by
// a growing update, the delete of an older record, an in-place update of another. Stops at the
// first operation that fails and returns false.
bool batch(RecordStore& s, RecordFileHandle h) {
  Bytes buf(kMaxDataLength);
  auto found = [&](const char* k) { return s.findRecord(h, buf, k) > 0; };
  return s.addRecord(h, recordFor("AAAAA5")) && s.addRecord(h, recordFor("H00006")) &&
         s.addRecord(h, recordFor("AAAAA7")) && found("H00006") && s.deleteRecord(h, recordFor("H00006")) &&
         s.addRecord(h, recordFor("E00008")) && found("E00008") &&
         s.updateRecord(h, recordFor("E00008", 140, 5)) && found("B00002") &&
         s.deleteRecord(h, recordFor("B00002")) && found("C00003") &&
         s.updateRecord(h, recordFor("C00003", 60, 9)) && s.addRecord(h, recordFor("F00009"));
}

class BulkTest : public StoreDir {
 protected:
  PosixFileLayer posix_;

  // F.FIL holding kBefore, written without bulk writes; returns its bytes.
  Bytes makeBase() {
    RecordStore s(posix_);
    EXPECT_TRUE(s.createRecordFile("F", false, 2, kTwoKeys));
    const RecordFileHandle h = s.openRecordFile("F", true, 0);
    for (const auto& k : kBefore) EXPECT_TRUE(s.addRecord(h, recordFor(k))) << k;
    EXPECT_TRUE(s.closeRecordFile(h));
    return readFile("F.FIL");
  }
  // The bytes of the batch done one operation at a time.
  Bytes expectedBytes(const Bytes& base) {
    writeFile("F.FIL", base);
    RecordStore s(posix_);
    const RecordFileHandle h = s.openRecordFile("F", true, 0);
    EXPECT_TRUE(batch(s, h)) << "status " << s.recordFileStatus();
    EXPECT_TRUE(s.closeRecordFile(h));
    return readFile("F.FIL");
  }
  // Opens F.FIL read-only: every record of kBefore the batch leaves alone is found, both
  // storage-order walks end where they should, and verify finds nothing or, when `crashed`,
  // only live records no tree refers to.
  void expectSound(const std::string& what, bool crashed) {
    RecordStore s(posix_);
    const RecordFileHandle h = s.openRecordFile("F", false, 0);
    ASSERT_NE(h, 0) << what;
    Bytes buf(kMaxDataLength);
    for (const auto& key : kBefore) {
      if (kTouched.count(key)) continue;
      EXPECT_GT(s.findRecord(h, buf, key), 0) << what << ": " << key;
    }
    int steps = 0;
    for (s.firstInFile(h, buf); s.recordFileStatus() == Ok; s.nextInFile(h, buf)) ++steps;
    EXPECT_EQ(s.recordFileStatus(), EndOfFile) << what;
    for (s.lastInFile(h, buf); s.recordFileStatus() == Ok; s.previousInFile(h, buf)) --steps;
    EXPECT_EQ(s.recordFileStatus(), StartOfFile) << what;
    EXPECT_EQ(steps, 0) << what;
    const VerifyReport r = verify("F.FIL");
    if (!crashed) {
      EXPECT_EQ(r.result, 0) << what << "\n" << faults(r);
      return;
    }
    for (const auto& fault : r.faults)
      EXPECT_NE(fault.find("live record is missing from the tree"), std::string::npos) << what << ": " << fault;
  }
};

TEST_F(BulkTest, ReadsAndWalksSeeHeldWritesAndTheBytesWrittenAreTheSame) {
  const Bytes base = makeBase();
  const Bytes expected = expectedBytes(base);
  writeFile("F.FIL", base);
  RecordStore s(posix_);
  const RecordFileHandle h = s.openRecordFile("F", true, 0);
  ASSERT_TRUE(s.setBulkWrites(h, true));
  ASSERT_TRUE(batch(s, h)) << "status " << s.recordFileStatus();
  EXPECT_EQ(readFile("F.FIL"), base) << "nothing is written before the flush";

  Bytes buf(kMaxDataLength);
  for (const auto& k : kAfter) EXPECT_GT(s.findRecord(h, buf, k), 0) << k;
  EXPECT_EQ(s.findRecord(h, buf, "B00002"), 0);
  EXPECT_EQ(s.findRecord(h, buf, "E00008"), 140) << "the moved copy";
  EXPECT_EQ(buf[139], 5);
  std::vector<std::string> keys;
  for (int n = s.firstByKey(h, buf); n > 0; n = s.nextByKey(h, buf)) keys.emplace_back(buf.begin() + 1, buf.begin() + 7);
  EXPECT_EQ(keys, kAfter);
  // Storage order: 4 + 6 records added, 3 of them deleted (D00001, the old E00001, B00001).
  int live = 0, deleted = 0;
  for (int n = s.firstInFile(h, buf); s.recordFileStatus() == Ok; n = s.nextInFile(h, buf)) (n > 0 ? live : deleted)++;
  EXPECT_EQ(s.recordFileStatus(), EndOfFile);
  EXPECT_EQ(live, 7);
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(s.countRecords(h, 0), 10);
  EXPECT_EQ(s.countRecords(h, -1), 3);

  ASSERT_TRUE(s.flushRecordFile(h));
  EXPECT_EQ(readFile("F.FIL"), expected);
  // Switching off writes nothing more, and later operations write through again.
  ASSERT_TRUE(s.setBulkWrites(h, false));
  ASSERT_TRUE(s.addRecord(h, recordFor("G00010")));
  EXPECT_EQ(fileSize("F.FIL"), static_cast<long>(expected.size() + 81));
  EXPECT_TRUE(s.closeRecordFile(h));
  EXPECT_EQ(verify("F.FIL").result, 0);
}

// Small limits write out in the middle of the batch; the result is still the same bytes.
TEST_F(BulkTest, HeldWritesThatFillUpAreWrittenOutOnTheWay) {
  const Bytes base = makeBase();
  const Bytes expected = expectedBytes(base);
  for (const WriteBehindLimits limits : {WriteBehindLimits{200, 4096}, WriteBehindLimits{1 << 20, 2},
                                         WriteBehindLimits{1, 1}}) {
    writeFile("F.FIL", base);
    RecordStore s(posix_);
    const RecordFileHandle h = s.openRecordFile("F", true, 0);
    ASSERT_TRUE(s.setBulkWrites(h, true, limits));
    ASSERT_TRUE(batch(s, h)) << "status " << s.recordFileStatus();
    EXPECT_NE(readFile("F.FIL"), base) << limits.bytes << "/" << limits.rewrites << " wrote nothing";
    ASSERT_TRUE(s.closeRecordFile(h));
    EXPECT_EQ(readFile("F.FIL"), expected) << limits.bytes << "/" << limits.rewrites;
  }
}

// Fails the k-th read or write of the flush, for every k: the flush reports 101, the file is
// byte for byte as before the batch, and the handle refuses everything until it is closed.
TEST_F(BulkTest, EveryFailureWhileWritingOutPutsTheFileBack) {
  const Bytes base = makeBase();
  const Bytes expected = expectedBytes(base);
  long k = 1;
  for (;; ++k) {
    ASSERT_LT(k, 200) << "the flush never got through";
    writeFile("F.FIL", base);
    FaultyFileLayer faulty(posix_);
    RecordStore s(faulty);
    const RecordFileHandle h = s.openRecordFile("F", true, 0);
    ASSERT_TRUE(s.setBulkWrites(h, true));
    ASSERT_TRUE(batch(s, h));
    faulty.failAt(k);
    const bool flushed = s.flushRecordFile(h);
    if (!faulty.injected()) {
      ASSERT_TRUE(flushed);
      ASSERT_TRUE(s.closeRecordFile(h));
      EXPECT_EQ(readFile("F.FIL"), expected);
      break;
    }
    faulty.failAt(0);
    const std::string what = "fault " + std::to_string(k);
    EXPECT_FALSE(flushed) << what;
    EXPECT_EQ(s.recordFileStatus(), WriteFailed) << what;
    ASSERT_EQ(readFile("F.FIL"), base) << what << " left bytes behind";
    Bytes buf(kMaxDataLength);
    EXPECT_FALSE(s.addRecord(h, recordFor("G00010")));
    EXPECT_EQ(s.recordFileStatus(), WriteFailed) << what;
    EXPECT_EQ(s.findRecord(h, buf, "AAAAA1"), 0);
    EXPECT_EQ(s.recordFileStatus(), WriteFailed) << what;
    EXPECT_FALSE(s.flushRecordFile(h));
    EXPECT_FALSE(s.closeRecordFile(h));
    EXPECT_EQ(s.recordFileStatus(), WriteFailed) << what;
    EXPECT_EQ(readFile("F.FIL"), base) << what;
    expectSound(what, false);
  }
  EXPECT_GT(k, 3) << "faults were injected";
}

// The same with limits so small that the batch writes out in every operation: the failure then
// shows in the operation that set the writing out off (101), or as a failed read (100) of one.
TEST_F(BulkTest, EveryFailureInABatchThatWritesOutOnTheWayLeavesASoundFile) {
  const Bytes base = makeBase();
  long k = 1;
  for (;; ++k) {
    ASSERT_LT(k, 1000) << "the batch never got through";
    writeFile("F.FIL", base);
    FaultyFileLayer faulty(posix_);
    RecordStore s(faulty);
    const RecordFileHandle h = s.openRecordFile("F", true, 0);
    ASSERT_TRUE(s.setBulkWrites(h, true, WriteBehindLimits{300, 3}));
    faulty.failAt(k);
    const bool done = batch(s, h) && s.closeRecordFile(h);
    if (!faulty.injected()) {
      ASSERT_TRUE(done);
      break;
    }
    faulty.failAt(0);
    const std::string what = "fault " + std::to_string(k);
    EXPECT_FALSE(done) << what;
    const int status = s.recordFileStatus();
    EXPECT_TRUE(status == ReadFailed || status == WriteFailed) << what << " status " << status;
    (void)s.closeRecordFile(h);
    expectSound(what, false);
  }
  EXPECT_GT(k, 10) << "faults were injected";
}

// Plays a crash before the k-th write of the flush, and before the k-th write of a batch that
// writes out on the way: the file opens and walks, no record flushed before is lost, and verify
// finds at most live records that no tree refers to.
TEST_F(BulkTest, ACrashWhileWritingOutLosesNoRecordFlushedBefore) {
  const Bytes base = makeBase();
  for (const bool smallLimits : {false, true}) {
    long k = 1;
    for (;; ++k) {
      ASSERT_LT(k, 300);
      writeFile("F.FIL", base);
      {
        FaultyFileLayer faulty(posix_);
        RecordStore s(faulty);
        const RecordFileHandle h = s.openRecordFile("F", true, 0);
        ASSERT_TRUE(s.setBulkWrites(h, true, smallLimits ? WriteBehindLimits{300, 3} : WriteBehindLimits{}));
        if (smallLimits) faulty.crashAt(k);
        bool done = batch(s, h);
        if (!smallLimits) {
          ASSERT_TRUE(done);
          faulty.crashAt(k);
        }
        done = done && s.flushRecordFile(h);
        (void)s.closeRecordFile(h);
        if (!faulty.injected()) {
          EXPECT_TRUE(done);
          break;
        }
      }
      expectSound((smallLimits ? "small limits, crash before write " : "crash before write ") + std::to_string(k),
                  true);
    }
    EXPECT_GT(k, 3) << "crashes were played";
  }
}

// The write-behind file on its own, with writes that give no old bytes (it reads them back
// before changing the file): reads see the held writes, and every failure of the apply puts the
// file back byte for byte.
TEST_F(BulkTest, AWriteBehindFileReadsBackWhatItHoldsAndUndoesAFailedApply) {
  Bytes original(1000);
  for (std::size_t i = 0; i < original.size(); ++i) original[i] = static_cast<std::uint8_t>(i * 7);
  struct Write {
    std::int64_t pos;
    Bytes bytes;
  };
  const std::vector<Write> writes = {{10, Bytes(4, 1)},   {600, Bytes(8, 2)},   {12, Bytes(6, 3)},
                                     {1000, Bytes(90, 4)}, {1040, Bytes(5, 5)},  {995, Bytes(10, 6)},
                                     {11, Bytes(2, 7)},    {1095, Bytes(3, 8)}};  // a gap of zeros
  Bytes expected = original;
  for (const Write& w : writes) {
    if (expected.size() < w.pos + w.bytes.size()) expected.resize(w.pos + w.bytes.size(), 0);
    std::copy(w.bytes.begin(), w.bytes.end(), expected.begin() + w.pos);
  }
  long k = 1;
  for (;; ++k) {
    ASSERT_LT(k, 100);
    writeFile("W.BIN", original);
    FaultyFileLayer faulty(posix_);
    auto file = WriteBehindFile::wrap(faulty.open("W.BIN", true));
    ASSERT_TRUE(file);
    for (const Write& w : writes) ASSERT_TRUE(file->writeAt(w.pos, w.bytes.data(), w.bytes.size()));
    std::int64_t size = 0;
    ASSERT_TRUE(file->size(size));
    ASSERT_EQ(size, static_cast<std::int64_t>(expected.size()));
    Bytes seen(expected.size());
    ASSERT_TRUE(file->readAt(0, seen.data(), seen.size()));
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(file->readAt(1, seen.data(), seen.size())) << "a read past the end";
    EXPECT_EQ(readFile("W.BIN"), original);
    faulty.failAt(k);
    const bool applied = file->apply(true);
    if (!faulty.injected()) {
      ASSERT_TRUE(applied);
      EXPECT_EQ(readFile("W.BIN"), expected);
      break;
    }
    faulty.failAt(0);
    EXPECT_FALSE(applied) << "fault " << k;
    EXPECT_TRUE(file->failed());
    EXPECT_EQ(readFile("W.BIN"), original) << "fault " << k;
    EXPECT_FALSE(file->writeAt(0, "x", 1));
    EXPECT_EQ(readFile("W.BIN"), original) << "fault " << k;
  }
  EXPECT_GT(k, 3) << "faults were injected";
}

}  // namespace
}  // namespace talvex::store::testing
