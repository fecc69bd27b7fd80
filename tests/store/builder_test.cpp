// RecordFileBuilder: the file it builds from records given in storage order is, byte for byte,
// the file addRecord leaves after the same adds (the same refusals too), whatever part of the
// file it holds in memory; the file verifies and every key finds its record. A failing read or
// write anywhere never lets finish() report a complete file.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "store/file_builder.h"
#include "store_fixture.h"

namespace talvex::store::testing {
namespace {

struct Case {
  const char* name;
  std::vector<std::int16_t> keys;
  int keyCount = 1;
  bool chainLinks = false;
  std::vector<Bytes> records;
  bool duplicates = false;  // some records repeat a key (refused with 40 + k)
};

// A record whose bytes from offset 1 are `key`, `length` bytes long (at least the key).
Bytes keyed(const std::string& key, std::size_t length = 74, std::uint8_t fill = 0x5a) {
  Bytes r(std::max(length, key.size() + 1), fill);
  r[0] = 7;
  for (std::size_t i = 0; i < key.size(); ++i) r[1 + i] = static_cast<std::uint8_t>(key[i]);
  if (key.size() < 6 && r.size() > 1 + key.size()) r[1 + key.size()] = 0;  // the key ends early
  return r;
}

std::vector<Bytes> keyedAll(const std::vector<std::string>& keys) {
  std::vector<Bytes> out;
  for (const auto& k : keys) out.push_back(keyed(k));
  return out;
}

// The identifiers of the transaction file: decimal, left-justified, padded with spaces.
std::string recordId(int n) {
  std::string id = std::to_string(n);
  id.resize(6, ' ');
  return id;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  all.push_back({"no records", kDrecKey, 1, false, {}});
  all.push_back({"one record", kDrecKey, 1, false, keyedAll({"AAAAA1"})});
  all.push_back({"two records parting at the last byte", kDrecKey, 1, false,
                 keyedAll({"AAAAA1", "AAAAA2"})});

  // A node of a type-3 key holding an entry in every one of its 98 classes (zero byte, an
  // unnamed byte, the 96 printable ones), then one record more that opens a new branch.
  std::vector<std::string> full = {"AAAAA", std::string("AAAAA\x01", 6)};
  for (int b = 32; b <= 127; ++b) full.push_back("AAAAA" + std::string(1, static_cast<char>(b)));
  all.push_back({"one type-3 node exactly full", kDrecKey, 1, false, keyedAll(full)});
  full.push_back("AAAAB1");
  all.push_back({"a full type-3 node and one more", kDrecKey, 1, false, keyedAll(full)});

  // A digits key of 3 bytes at offset 1: a node of 12 classes filled at depth 2, then one more
  // record that pushes an occupant of that full node down.
  const std::vector<std::int16_t> digits = {1, 3, 1, -1};
  std::vector<std::string> twelve = {"1", "1a"};
  for (char c = '0'; c <= '9'; ++c) twelve.push_back(std::string("1") + c);
  all.push_back({"one digits node exactly full", digits, 1, false, keyedAll(twelve)});
  twelve.push_back("100");
  all.push_back({"a full digits node and one more below it", digits, 1, false, keyedAll(twelve)});

  // Several levels: the transaction file's identifiers in storage order, with gaps.
  std::vector<std::string> ids;
  for (int n = 1; n <= 3000; ++n)
    if (n % 7 != 0) ids.push_back(recordId(n));
  ids.push_back(recordId(7));  // one stored out of order
  all.push_back({"identifiers 1 to 3000", kDrecKey, 1, false, keyedAll(ids)});

  // Random keys of a few letters (deep trees, occupants anywhere in the file), duplicates among
  // them (refused with 41), records of several lengths, some shorter than the key fields.
  std::mt19937 random(11);
  std::vector<Bytes> mixed;
  for (int i = 0; i < 2500; ++i) {
    std::string k;
    const int len = 1 + static_cast<int>(random() % 6);
    for (int j = 0; j < len; ++j) k += "ABCab "[random() % 6];
    const std::size_t length = i % 9 == 0 ? 1 + random() % 4 : 20 + random() % 120;
    Bytes r = keyed(k, length);
    mixed.push_back(r);
  }
  all.push_back({"random keys, lengths and duplicates", kDrecKey, 1, false, mixed, true});
  all.push_back({"the same as a type-0 key", {0, 6, 1, -1}, 1, false, mixed, true});

  // Two keys and chain links: key 1 is three alphanumeric bytes at offset 8; either key may be
  // the one taken.
  std::vector<Bytes> two;
  const std::string alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int i = 0; i < 1500; ++i) {
    std::string k = recordId(static_cast<int>(random() % 20000));
    Bytes r = keyed(k, 60 + i % 30);
    for (int j = 0; j < 3; ++j) r[8 + j] = static_cast<std::uint8_t>(alnum[random() % alnum.size()]);
    two.push_back(r);
  }
  all.push_back({"two keys with chain links", {3, 6, 1, -1, 2, 3, 8, -1}, 2, true, two, true});
  // A key of two segments, which carries a zero separator when the first one ends early.
  std::vector<Bytes> segs;
  for (int i = 0; i < 150; ++i) {
    Bytes r(30, 0);
    const int a = static_cast<int>(random() % 3);
    for (int j = 0; j < a; ++j) r[1 + j] = static_cast<std::uint8_t>('p' + random() % 2);
    for (int j = 0; j < 3; ++j) r[10 + j] = static_cast<std::uint8_t>('0' + random() % 3);
    segs.push_back(r);
  }
  all.push_back({"a key of two segments", {3, 3, 1, 3, 10, -1}, 1, false, segs, true});
  return all;
}

struct Outcome {
  bool added = false;
  RecordFileStatus status = Ok;
  bool operator==(const Outcome&) const = default;
};

class BuilderTest : public StoreDir {
 protected:
  PosixFileLayer posix_;

  void create(const Case& c, const std::string& name) {
    RecordStore s(posix_);
    ASSERT_TRUE(s.createRecordFile(name, c.chainLinks, static_cast<std::int16_t>(c.keyCount), c.keys));
  }

  // REF.FIL made with addRecord, one record at a time; the outcome of every add.
  std::vector<Outcome> reference(const Case& c) {
    create(c, "REF");
    RecordStore s(posix_);
    const RecordFileHandle h = s.openRecordFile("REF", true, 0);
    EXPECT_NE(h, 0);
    std::vector<Outcome> out;
    for (const Bytes& r : c.records) {
      const bool added = s.addRecord(h, r);
      out.push_back({added, s.recordFileStatus()});
    }
    EXPECT_TRUE(s.closeRecordFile(h));
    return out;
  }
};

TEST_F(BuilderTest, BuildsTheFileAddRecordBuildsWhateverItHoldsInMemory) {
  const std::vector<RecordFileBuilder::Limits> limits = {
      {},                // the whole of these files in memory
      {4096, 16, 8, 2, 512},  // a few pages
      {1, 1, 1, 1, 16},       // every item written out at once, every changed node at once
  };
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("REF.FIL");
    const std::vector<Outcome> expected = reference(c);
    const Bytes ref = readFile("REF.FIL");
    std::set<RecordFileStatus> refusals;
    for (const Outcome& o : expected) {
      if (!o.added) refusals.insert(o.status);
    }
    std::set<RecordFileStatus> duplicates;
    for (int k = 0; k < c.keyCount && c.duplicates; ++k) duplicates.insert(DuplicateOnAdd + k);
    EXPECT_TRUE(refusals == duplicates);
    for (const auto& l : limits) {
      SCOPED_TRACE("window " + std::to_string(l.windowBytes));
      std::filesystem::remove("NEW.FIL");
      create(c, "NEW");
      RecordFileBuilder b(l);
      ASSERT_TRUE(b.open(posix_, "NEW"));
      std::vector<Outcome> got;
      for (const Bytes& r : c.records) {
        const bool added = b.add(r);
        got.push_back({added, b.status()});
      }
      EXPECT_TRUE(got == expected);
      ASSERT_TRUE(b.finish());
      EXPECT_FALSE(b.isOpen());
      EXPECT_TRUE(readFile("NEW.FIL") == ref) << "sizes " << fileSize("NEW.FIL") << " / " << ref.size();
    }
    // The file verifies and every record added is found by each of its keys.
    const VerifyReport report = verify("NEW.FIL");
    EXPECT_EQ(report.result, 0) << faults(report);
    RecordStore s(posix_);
    for (int k = 0; k < c.keyCount; ++k) {
      const RecordFileHandle h = s.openRecordFile("NEW", false, static_cast<std::int16_t>(k));
      ASSERT_NE(h, 0);
      Bytes buf(kMaxDataLength);
      for (std::size_t i = 0; i < c.records.size(); ++i) {
        if (!expected[i].added) continue;
        const std::string key = s.keyOf(h, c.records[i]);
        const std::int16_t n = s.findRecord(h, buf, key);
        ASSERT_GT(n, 0) << "record " << i << " by key " << k;
        EXPECT_TRUE(std::equal(c.records[i].begin(), c.records[i].end(), buf.begin()));
      }
      s.closeRecordFile(h);
    }
  }
}

TEST_F(BuilderTest, RefusesWhatItCannotBuildOn) {
  RecordFileBuilder b;
  EXPECT_FALSE(b.add(keyed("AAAAA1")));
  EXPECT_EQ(b.status(), BadHandle);
  EXPECT_FALSE(b.finish());
  EXPECT_EQ(b.status(), BadHandle);
  EXPECT_FALSE(b.open(posix_, "NONE"));
  EXPECT_EQ(b.status(), CannotOpen);
  writeFile("EMPTY.FIL", {});
  EXPECT_FALSE(b.open(posix_, "EMPTY"));
  EXPECT_EQ(b.status(), EmptyFile);
  writeFile("TEXT.FIL", {'h', 'e', 'l', 'l', 'o', '!', '!'});
  EXPECT_FALSE(b.open(posix_, "TEXT"));
  EXPECT_EQ(b.status(), NotRecordFile);
  {
    RecordStore s(posix_);
    ASSERT_TRUE(s.createRecordFile("HELD", false, 1, kDrecKey));
    const RecordFileHandle h = s.openRecordFile("HELD", true, 0);
    ASSERT_TRUE(s.addRecord(h, keyed("AAAAA1")));
    s.closeRecordFile(h);
  }
  EXPECT_FALSE(b.open(posix_, "HELD"));  // it builds only on a file without records
  EXPECT_EQ(b.status(), FileExists);

  {
    RecordStore s(posix_);
    ASSERT_TRUE(s.createRecordFile("NEW", false, 1, kDrecKey));
  }
  ASSERT_TRUE(b.open(posix_, "NEW"));
  EXPECT_FALSE(b.add({}));
  EXPECT_EQ(b.status(), BadLength);
  EXPECT_FALSE(b.add(Bytes(32761, 'x')));
  EXPECT_EQ(b.status(), BadLength);
  EXPECT_TRUE(b.add(keyed("AAAAA1")));
  EXPECT_FALSE(b.add(keyed("AAAAA1", 30)));
  EXPECT_EQ(b.status(), DuplicateOnAdd);
  EXPECT_TRUE(b.finish());
  EXPECT_EQ(verify("NEW.FIL").result, 0);
}

// Every read and write of the build fails in turn (the builder holding almost nothing, so that
// its work is spread over many of them): the failure shows at that add or at finish, later adds
// are refused with 101, and finish never reports a complete file.
TEST_F(BuilderTest, AFailedReadOrWriteAnywhereIsReportedAndNeverEndsInACompleteFile) {
  std::vector<Bytes> records;
  for (int n = 1; n <= 200; ++n) records.push_back(keyed(recordId(n * 37 % 211 + 1)));
  const RecordFileBuilder::Limits small{1024, 3, 2, 2, 256};
  FaultyFileLayer faulty(posix_);
  long operations = 0;
  for (long k = 1;; ++k) {
    SCOPED_TRACE("failing operation " + std::to_string(k));
    std::filesystem::remove("NEW.FIL");
    {
      RecordStore s(posix_);
      ASSERT_TRUE(s.createRecordFile("NEW", false, 1, kDrecKey));
    }
    RecordFileBuilder b(small);
    ASSERT_TRUE(b.open(faulty, "NEW"));
    faulty.failAt(k);
    bool refused = false;
    for (const Bytes& r : records) {
      if (b.add(r)) {
        EXPECT_FALSE(faulty.injected()) << "an add met a failed read or write and went on";
        continue;
      }
      if (!refused) {
        EXPECT_TRUE(b.status() == ReadFailed || b.status() == WriteFailed) << b.status();
      } else {
        EXPECT_EQ(b.status(), WriteFailed);
      }
      refused = true;
    }
    const bool finished = b.finish();
    if (!faulty.injected()) {
      EXPECT_TRUE(finished);
      EXPECT_EQ(verify("NEW.FIL").result, 0);
      operations = k - 1;
      break;
    }
    EXPECT_FALSE(finished);
    EXPECT_EQ(b.status(), WriteFailed);
    if (HasFailure()) return;
  }
  // The build read back what it had written out, and wrote in many pieces.
  EXPECT_GT(operations, 100) << operations;
}

}  // namespace
}  // namespace talvex::store::testing
