// Finds in two steps: locateRecord gives the position the index leads a key to without reading
// the record, readRecordAt reads it there and tells whether it has the key. Together they must
// answer as findRecord does, and the positions must be those a storage-order walk meets the live
// records at.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "store_fixture.h"

namespace talvex::store::testing {
namespace {

constexpr int kRoot = 16;  // DREC.FIL's root node

class LocateTest : public StoreDir {
 protected:
  PosixFileLayer files_;
  RecordStore store_{files_};
  Bytes buf_ = Bytes(kMaxDataLength);

  RecordFileHandle makeDrec(const std::vector<std::string>& keys) {
    EXPECT_TRUE(store_.createRecordFile("DREC", false, 1, kDrecKey));
    RecordFileHandle h = store_.openRecordFile("DREC", true, 0);
    EXPECT_NE(h, 0);
    for (std::size_t i = 0; i < keys.size(); ++i)
      EXPECT_TRUE(store_.addRecord(h, record74(keys[i], static_cast<std::uint8_t>(i + 1))))
          << keys[i];
    return h;
  }
  // Where a storage-order walk meets each live record, by its key.
  std::map<std::string, std::int32_t> livePositions(RecordFileHandle h) {
    std::map<std::string, std::int32_t> at;
    for (int n = store_.firstInFile(h, buf_); n != 0; n = store_.nextInFile(h, buf_)) {
      if (n > 0)
        at[std::string(buf_.begin() + 1, buf_.begin() + 7)] = store_.currentRecordPosition(h);
    }
    return at;
  }
  int status() const { return store_.recordFileStatus(); }
};

// Keys with letter prefixes as the transaction file has them, sharing prefixes so that the
// index pushes records down through nodes.
const std::vector<std::string> kKeys = {"C00001", "D00002", "C00003", "000004", "C00013",
                                        "S00005", "C00103", "000014", "D00012", "C00004"};

TEST_F(LocateTest, LocatedAndReadAnswersAsFindDoesAtTheWalksPositions) {
  const RecordFileHandle h = makeDrec(kKeys);
  const std::map<std::string, std::int32_t> at = livePositions(h);
  ASSERT_EQ(at.size(), kKeys.size());
  // Stored keys, and missing ones: empty entries, and entries held by a record with another
  // key (C00002 leads where C00003 or C00001 sits).
  std::vector<std::string> probes = kKeys;
  for (const char* k : {"C00002", "C0000", "D00001", "Z00001", "000005", "C00103X"})
    probes.push_back(k);
  for (const std::string& key : probes) {
    SCOPED_TRACE(key);
    ASSERT_GT(store_.findRecord(h, buf_, "D00002"), 0);
    const std::int32_t current = store_.currentRecordPosition(h);

    const std::int32_t pos = store_.locateRecord(h, key);
    const int located = status();
    EXPECT_EQ(store_.currentRecordPosition(h), current) << "locating changes no current record";
    const auto stored = at.find(key.substr(0, 6));
    if (stored != at.end()) {
      EXPECT_EQ(pos, stored->second);
      EXPECT_EQ(located, Ok);
    }
    Bytes viaPosition(kMaxDataLength, 0xEE);
    int twoSteps = 0, twoStepsStatus = located;
    if (pos != 0) {
      twoSteps = store_.readRecordAt(h, pos, viaPosition, key);
      twoStepsStatus = status();
      EXPECT_EQ(store_.currentRecordPosition(h), pos);
    } else {
      EXPECT_EQ(located, KeyNotFound);
    }
    Bytes viaFind(kMaxDataLength, 0xEE);
    const int found = store_.findRecord(h, viaFind, key);
    EXPECT_EQ(twoSteps, found);
    EXPECT_EQ(twoStepsStatus, status());
    EXPECT_EQ(twoSteps > 0, stored != at.end());
    if (pos != 0) {
      EXPECT_EQ(std::memcmp(viaPosition.data(), viaFind.data(), 74), 0);
    }
  }
}

TEST_F(LocateTest, DeletedAndMovedRecordsAreLocatedAsTheyNowStand) {
  const RecordFileHandle h = makeDrec(kKeys);
  const std::map<std::string, std::int32_t> before = livePositions(h);
  ASSERT_GT(store_.findRecord(h, buf_, "C00003"), 0);
  ASSERT_TRUE(store_.deleteRecord(h, buf_));
  // Grown past its room, C00013 moves to the end of the file.
  ASSERT_GT(store_.findRecord(h, buf_, "C00013"), 0);
  Bytes grown = record74("C00013", 0x55);
  grown.resize(100, 0x55);
  ASSERT_TRUE(store_.updateRecord(h, grown));
  const std::map<std::string, std::int32_t> after = livePositions(h);
  ASSERT_EQ(after.count("C00003"), 0u);
  ASSERT_NE(after.at("C00013"), before.at("C00013"));

  const std::int32_t moved = store_.locateRecord(h, "C00013");
  EXPECT_EQ(status(), Ok);
  EXPECT_EQ(moved, after.at("C00013"));
  EXPECT_EQ(store_.readRecordAt(h, moved, buf_, "C00013"), 100);
  EXPECT_EQ(buf_[99], 0x55);

  const std::int32_t deleted = store_.locateRecord(h, "C00003");
  EXPECT_NE(deleted, before.at("C00003"));
  if (deleted != 0) {
    EXPECT_EQ(store_.readRecordAt(h, deleted, buf_, "C00003"), 0);
    EXPECT_EQ(status(), KeyNotFound);
  } else {
    EXPECT_EQ(status(), KeyNotFound);
  }
  // Every other record is where the walk meets it.
  for (const auto& [key, pos] : after) {
    EXPECT_EQ(store_.locateRecord(h, key), pos) << key;
  }
}

TEST_F(LocateTest, LocatingLeavesTheKeyOrderWalkWhereItWas) {
  const RecordFileHandle h = makeDrec(kKeys);
  ASSERT_GT(store_.firstByKey(h, buf_), 0);
  EXPECT_EQ(std::string(buf_.begin() + 1, buf_.begin() + 7), "000004");
  EXPECT_NE(store_.locateRecord(h, "S00005"), 0);
  EXPECT_EQ(store_.locateRecord(h, "Z00001"), 0);
  ASSERT_GT(store_.nextByKey(h, buf_), 0);
  EXPECT_EQ(std::string(buf_.begin() + 1, buf_.begin() + 7), "000014");
}

TEST_F(LocateTest, ADamagedIndexOrAFailedReadGivesTheStatusFindGives) {
  {
    const RecordFileHandle h = makeDrec(kKeys);
    ASSERT_TRUE(store_.closeRecordFile(h));
  }
  const Bytes sound = readFile("DREC.FIL");
  // The root's entry for 'C' made a link back to the root itself.
  Bytes damaged = sound;
  format::putI32(damaged.data() + kRoot + 1 + 4 * format::classOf(format::Printable, 'C'), -kRoot);
  writeFile("DREC.FIL", damaged);
  {
    RecordStore fresh(files_);
    const RecordFileHandle h = fresh.openRecordFile("DREC", false, 0);
    ASSERT_NE(h, 0);
    EXPECT_EQ(fresh.locateRecord(h, "C00001"), 0);
    EXPECT_EQ(fresh.recordFileStatus(), DamagedFile);
    EXPECT_EQ(fresh.findRecord(h, buf_, "C00001"), 0);
    EXPECT_EQ(fresh.recordFileStatus(), DamagedFile);
    // Positions that do not hold a record: the root node, and past the end.
    EXPECT_EQ(fresh.readRecordAt(h, kRoot, buf_, "C00001"), 0);
    EXPECT_EQ(fresh.recordFileStatus(), DamagedFile);
    EXPECT_EQ(fresh.readRecordAt(h, static_cast<std::int32_t>(damaged.size()), buf_, "C00001"), 0);
    EXPECT_EQ(fresh.recordFileStatus(), DamagedFile);
  }
  writeFile("DREC.FIL", sound);
  std::int32_t pos = 0;
  {
    RecordStore fresh(files_);
    const RecordFileHandle h = fresh.openRecordFile("DREC", false, 0);
    pos = fresh.locateRecord(h, "C00103");
    ASSERT_NE(pos, 0);
  }
  FaultyFileLayer faulty(files_);
  {
    RecordStore fresh(faulty);
    const RecordFileHandle h = fresh.openRecordFile("DREC", false, 0);
    ASSERT_NE(h, 0);
    faulty.failAt(1);
    EXPECT_EQ(fresh.locateRecord(h, "C00103"), 0);
    EXPECT_TRUE(faulty.injected());
    EXPECT_EQ(fresh.recordFileStatus(), ReadFailed);
  }
  {
    RecordStore fresh(faulty);
    const RecordFileHandle h = fresh.openRecordFile("DREC", false, 0);
    ASSERT_NE(h, 0);
    faulty.failAt(1);
    EXPECT_EQ(fresh.readRecordAt(h, pos, buf_, "C00103"), 0);
    EXPECT_TRUE(faulty.injected());
    EXPECT_EQ(fresh.recordFileStatus(), ReadFailed);
    EXPECT_EQ(fresh.currentRecordPosition(h), 0) << "a failed read makes nothing current";
    faulty.failAt(0);
    EXPECT_EQ(fresh.readRecordAt(h, pos, buf_, "C00103"), 74);
    EXPECT_EQ(fresh.recordFileStatus(), Ok);
  }
}

}  // namespace
}  // namespace talvex::store::testing
