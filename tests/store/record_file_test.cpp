/*
 * Exercises the record store on real files: a test creates a file, opens a handle, adds or finds
 * records, then compares return values, the status, raw bytes on disk and the verify report with
 * what the format demands. Adding, finding or walking makes a record current for its handle, and
 * updates and deletes act on that current record, so the order of calls matters. The status
 * belongs to the store, not the handle, and is read right after the call it describes.
 * RecordFileTest supplies the store and a shared read buffer; ChainTest adds a file whose records
 * are linked by hand. Where a test alters bytes of a file the store has had open, it closes the
 * handle first and reopens.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "store_fixture.h"

namespace talvex::store::testing {
namespace {

// 16 is the 6-byte header (signature, key count, table size) plus the 10-byte key table; 16 + 399
// for the root gives 415.
constexpr int kRoot = 16;  // DREC.FIL's root node; data starts at 415
constexpr int kRecordSize = 81;    // a 74-byte record on disk
// 399 = 1 status byte + 99 four-byte slots + a 2-byte size word. Slot 0 holds the parent, which
// leaves slots 1 to 98 for key classes.
constexpr int kNode3 = 399;        // a type-3 node

// Reads the root's slot for a key byte. A positive value is the position of a record, a negative
// one the negated position of a child node, and 0 means that no key starts with that class.
int rootEntry(const Bytes& file, std::uint8_t keyByte) {
  return i32(file, kRoot + 1 + 4 * format::classOf(format::Printable, keyByte));
}

class RecordFileTest : public StoreDir {
 protected:
  // Must stay declared before store_: members are built in declaration order and destroyed in
  // reverse, and store_ is constructed from files_.
  PosixFileLayer files_;
  RecordStore store_{files_};
  // Shared by the whole fixture, so a read overwrites the previous record. Even a search that
  // fails with KeyNotFound can leave a record here.
  Bytes buf_ = Bytes(kMaxDataLength);

  // Leaves DREC open for writing on key number 0. The checks are EXPECT because gtest's ASSERT
  // macros cannot be used in a function that returns a value; after a failure the caller therefore
  // goes on, possibly with handle 0.
  RecordFileHandle makeDrec() {
    EXPECT_TRUE(store_.createRecordFile("DREC", false, 1, kDrecKey));
    RecordFileHandle h = store_.openRecordFile("DREC", true, 0);
    EXPECT_NE(h, 0);
    return h;
  }
  std::string key(const char* k) { return std::string(k); }
  int status() const { return store_.recordFileStatus(); }
};

TEST_F(RecordFileTest, EmptyFileIsExactly415Bytes) {
  ASSERT_TRUE(store_.createRecordFile("DREC", false, 1, kDrecKey));
  EXPECT_EQ(status(), Ok);
  const Bytes f = readFile("DREC.FIL");
  ASSERT_EQ(f.size(), 415u);
  EXPECT_EQ(f[0], 'T');
  EXPECT_EQ(f[1], 'K');
  // Word 2 is the number of keys, and word 4 the size of the key table in bytes: five int16 words,
  // so 10.
  EXPECT_EQ(i16(f, 2), 1);
  EXPECT_EQ(i16(f, 4), 10);
  // Root position 16, key type 3, one segment, then that segment's length 6 and offset 1. The key
  // thus occupies bytes 1 to 6 of a record.
  const int table[] = {16, 3, 1, 6, 1};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(i16(f, 6 + 2 * i), table[i]) << "word " << i;
  // A node's status byte is the digit of its key number, '0' for the first key. The 396 zero bytes
  // after it are the 99 empty slots, including a parent of 0 because this is the root.
  EXPECT_EQ(f[16], '0');
  for (int i = 17; i < 17 + 396; ++i) ASSERT_EQ(f[i], 0) << "byte " << i;
  EXPECT_EQ(i16(f, 413), 399);
  EXPECT_EQ(verify("DREC.FIL").result, 0);
}

TEST_F(RecordFileTest, ChainedFilesAreSignedUKAndSeveralKeysFollowOneAnother) {
  // Two keys, each a type, then length and offset pairs, then -1. The first is type 1 with 3 bytes
  // at offset 0; the second is type 0, joined from 2 bytes at offset 4 and 5 bytes at offset 8.
  const std::vector<std::int16_t> desc = {1, 3, 0, -1, 0, 2, 4, 5, 8, -1};
  ASSERT_TRUE(store_.createRecordFile("TWO.DAT", true, 2, desc));
  const Bytes f = readFile("TWO.DAT");
  // Three words for each of 2 keys plus two words for each of 3 segments: 2 * (6 + 6) = 24 bytes.
  // The roots follow at 30 (55 bytes, type 1) and at 85 (123 bytes, type 0), so the file is 208
  // bytes long.
  const int tableBytes = 2 * (3 * 2 + 2 * 3);
  ASSERT_EQ(f.size(), static_cast<std::size_t>(6 + tableBytes + 55 + 123));
  EXPECT_EQ(f[0], 'U');
  EXPECT_EQ(i16(f, 4), tableBytes);
  // On disk the fixed part of both keys (root position, type, segment count) comes first and the
  // segments of both follow, unlike the description, which keeps each key's segments beside its
  // type.
  const int words[] = {6 + tableBytes, 1, 1, 6 + tableBytes + 55, 0, 2, 3, 0, 2, 4, 5, 8};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(i16(f, 6 + 2 * i), words[i]) << "word " << i;
  EXPECT_EQ(f[6 + tableBytes + 55], '1');
  EXPECT_EQ(verify("TWO.DAT").result, 0);
}

TEST_F(RecordFileTest, CreateRefusesBadDescriptionsAndExistingNames) {
  const std::vector<std::vector<std::int16_t>> bad = {
      {4, 6, 1, -1},      // key type
      {3, -1},            // no segment
      {3, 0, 1, -1},      // length 0
      {3, 6, -2, -1},     // negative offset
      {3, 6, 1},          // no end word
      {3, 200, 0, 100, 200, -1},  // key longer than 255
  };
  for (const auto& desc : bad) {
    EXPECT_FALSE(store_.createRecordFile("BAD", false, 1, desc));
    EXPECT_EQ(status(), BadKeyDescription);
  }
  // Here the description is good and the key count is wrong: 0 keys, then 11 keys with a
  // description that holds just one.
  EXPECT_FALSE(store_.createRecordFile("BAD", false, 0, kDrecKey));
  EXPECT_EQ(status(), BadKeyDescription);
  EXPECT_FALSE(store_.createRecordFile("BAD", false, 11, kDrecKey));
  EXPECT_EQ(status(), BadKeyDescription);
  // A size of -1 stands for a file that is not there: a refused create must leave nothing on disk.
  EXPECT_EQ(fileSize("BAD.FIL"), -1);

  writeFile("DREC.FIL", {1, 2, 3});
  // The lower-case name reaches DREC.FIL, since the store upper-cases names and adds .FIL when
  // there is no extension. The existing file has to survive untouched even though it is no record
  // file.
  EXPECT_FALSE(store_.createRecordFile("drec", false, 1, kDrecKey));
  EXPECT_EQ(status(), FileExists);
  EXPECT_EQ(readFile("DREC.FIL"), (Bytes{1, 2, 3}));
}

TEST_F(RecordFileTest, OpenReportsEachFailure) {
  EXPECT_EQ(store_.openRecordFile("NONE", true, 0), 0);
  EXPECT_EQ(status(), CannotOpen);
  writeFile("EMPTY.FIL", {});
  EXPECT_EQ(store_.openRecordFile("EMPTY", true, 0), 0);
  EXPECT_EQ(status(), EmptyFile);
  ASSERT_TRUE(store_.createRecordFile("DREC", false, 1, kDrecKey));
  // DREC has one key, numbered from 0, so 1 and -1 both fall outside the range.
  EXPECT_EQ(store_.openRecordFile("DREC", true, 1), 0);
  EXPECT_EQ(status(), BadKeyNumber);
  EXPECT_EQ(store_.openRecordFile("DREC", true, -1), 0);
  EXPECT_EQ(status(), BadKeyNumber);

  Bytes f = readFile("DREC.FIL");
  // The two letters are checked independently: the first must be T or U, the second K or L. The
  // file has no records, so changing the letters cannot make record data unreadable.
  const std::pair<char, char> signatures[] = {{'T', 'L'}, {'U', 'K'}, {'U', 'L'}, {'X', 'K'}, {'T', 'X'}};
  for (auto [a, b] : signatures) {
    f[0] = a;
    f[1] = b;
    writeFile("SIG.FIL", f);
    const RecordFileHandle h = store_.openRecordFile("sig", false, 0);
    const bool known = (a == 'T' || a == 'U') && (b == 'K' || b == 'L');
    EXPECT_EQ(h != 0, known) << a << b;
    EXPECT_EQ(status(), known ? Ok : NotRecordFile) << a << b;
    if (h) {
      EXPECT_TRUE(store_.closeRecordFile(h));
    }
  }
}

TEST_F(RecordFileTest, TLOpensAsAFileWithoutLinks) {
  RecordFileHandle h = makeDrec();
  ASSERT_TRUE(store_.addRecord(h, record74("AAAAA1")));
  store_.closeRecordFile(h);
  Bytes f = readFile("DREC.FIL");
  // Changing K to L alters no layout: the record must still be read with its data 5 bytes in, and
  // not as one that carries 8 bytes of links.
  f[1] = 'L';
  writeFile("DREC.FIL", f);
  h = store_.openRecordFile("DREC", false, 0);
  ASSERT_NE(h, 0);
  EXPECT_EQ(store_.findRecord(h, buf_, "AAAAA1"), 74);
  EXPECT_EQ(std::memcmp(buf_.data(), record74("AAAAA1").data(), 74), 0);
}

TEST_F(RecordFileTest, HandlesReuseTheLowestFreeSlot) {
  // Handles count from 1, which leaves 0 free to report a failed open. One file may be open on
  // several handles at once.
  ASSERT_TRUE(store_.createRecordFile("A", false, 1, kDrecKey));
  EXPECT_EQ(store_.openRecordFile("A", false, 0), 1);
  EXPECT_EQ(store_.openRecordFile("A", false, 0), 2);
  EXPECT_EQ(store_.openRecordFile("A", false, 0), 3);
  EXPECT_TRUE(store_.closeRecordFile(2));
  EXPECT_EQ(store_.openRecordFile("A", false, 0), 2);
  // 0 and -1 lie below the range and 4 was not opened. countRecords answers 0 here, which could
  // also mean an empty file, so a caller has to look at the status to tell them apart.
  for (RecordFileHandle bad : {0, -1, 4}) {
    EXPECT_FALSE(store_.closeRecordFile(bad));
    EXPECT_EQ(status(), BadHandle);
    EXPECT_EQ(store_.countRecords(bad, 0), 0);
    EXPECT_EQ(status(), BadHandle);
  }
  EXPECT_TRUE(store_.closeRecordFile(2));
  EXPECT_FALSE(store_.addRecord(2, record74("X")));
  EXPECT_EQ(status(), BadHandle);
}

TEST_F(RecordFileTest, PushDownAndFoldWriteTheDocumentedBytes) {
  const RecordFileHandle h = makeDrec();
  ASSERT_TRUE(store_.addRecord(h, record74("AAAAA1")));
  Bytes f = readFile("DREC.FIL");
  ASSERT_EQ(f.size(), 415u + kRecordSize);
  // The record: status 0, dataLength 74, slack 0, data, totalLength 81.
  EXPECT_EQ(f[415], 0);
  EXPECT_EQ(i16(f, 416), 74);
  EXPECT_EQ(i16(f, 418), 0);
  EXPECT_EQ(std::memcmp(&f[420], record74("AAAAA1").data(), 74), 0);
  EXPECT_EQ(i16(f, 494), 81);
  // A lone key under 'A' needs no node: the root slot points straight at the record, however many
  // bytes of the key are left unexamined.
  EXPECT_EQ(rootEntry(f, 'A'), 415);

  // AAAAA1 and AAAAA2 differ at their sixth byte, while the root tells keys apart by the first.
  // Bytes two to six need a node each, so the add appends the record at 496 and five nodes from
  // 577, for a file of 577 + 5 * 399 = 2572 bytes.
  ASSERT_TRUE(store_.addRecord(h, record74("AAAAA2")));
  f = readFile("DREC.FIL");
  const int second = 415 + kRecordSize;
  const int node1 = second + kRecordSize;
  ASSERT_EQ(f.size(), static_cast<std::size_t>(node1 + 5 * kNode3));
  EXPECT_EQ(rootEntry(f, 'A'), -node1);
  for (int i = 0; i < 5; ++i) {
    const int at = node1 + i * kNode3;
    EXPECT_EQ(f[at], '0');
    // Parent links are negated like child links. The first new node names the root (-16), and each
    // later one names the node just before it in the file.
    EXPECT_EQ(i32(f, at + 1), i == 0 ? -kRoot : -(at - kNode3)) << "parent of node " << i;
    EXPECT_EQ(i16(f, at + kNode3 - 2), kNode3);
    int used = 0;
    for (int c = 1; c < 99; ++c) used += i32(f, at + 1 + 4 * c) != 0;
    // The first four nodes stand for the shared bytes 'A', so each has one child. The fifth
    // separates '1' from '2' and points at the two records.
    if (i < 4) {
      EXPECT_EQ(used, 1);
      EXPECT_EQ(i32(f, at + 1 + 4 * format::classOf(3, 'A')), -(at + kNode3));
    } else {
      EXPECT_EQ(used, 2);
      EXPECT_EQ(i32(f, at + 1 + 4 * format::classOf(3, '1')), 415);
      EXPECT_EQ(i32(f, at + 1 + 4 * format::classOf(3, '2')), second);
    }
  }
  EXPECT_EQ(verify("DREC.FIL").result, 0);

  // Delete AAAAA2: the fold carries AAAAA1 back into the root; nothing is appended.
  ASSERT_EQ(store_.findRecord(h, buf_, "AAAAA2"), 74);
  ASSERT_TRUE(store_.deleteRecord(h, record74("AAAAA2")));
  const Bytes g = readFile("DREC.FIL");
  EXPECT_EQ(g.size(), f.size());
  EXPECT_EQ(rootEntry(g, 'A'), 415);
  // Deleting sets the 0x80 bit in the status byte and leaves the record in place, so storage walks
  // can still step over it by its lengths.
  EXPECT_EQ(g[second], 0x80);
  for (int i = 0; i < 5 * kNode3; ++i) ASSERT_EQ(g[node1 + i], f[node1 + i]) << "passed-over nodes stay";
  EXPECT_EQ(store_.nextByKey(h, buf_), 0);
  EXPECT_EQ(status(), EndOfKeyOrder);
  EXPECT_EQ(verify("DREC.FIL").result, 0) << faults(verify("DREC.FIL"));
  // A second delete of the same record is refused.
  EXPECT_FALSE(store_.deleteRecord(h, record74("AAAAA2")));
  EXPECT_EQ(status(), RecordDeleted);
}

TEST_F(RecordFileTest, AddRefusals) {
  RecordFileHandle h = makeDrec();
  ASSERT_TRUE(store_.addRecord(h, record74("ABC123")));
  const long before = fileSize("DREC.FIL");
  EXPECT_FALSE(store_.addRecord(h, record74("ABC123", 9)));
  EXPECT_EQ(status(), DuplicateOnAdd);
  // The refused add also drops the current record, which had been the one added before. Compare a
  // refused update, which keeps it.
  EXPECT_EQ(store_.currentRecordPosition(h), 0);
  EXPECT_FALSE(store_.addRecord(h, {}));
  EXPECT_EQ(status(), BadLength);
  EXPECT_EQ(fileSize("DREC.FIL"), before);
  store_.closeRecordFile(h);
  h = store_.openRecordFile("DREC", false, 0);
  EXPECT_FALSE(store_.addRecord(h, record74("ZZZ")));
  EXPECT_EQ(status(), ReadOnly);
  EXPECT_EQ(fileSize("DREC.FIL"), before);
}

// totalLength is an int16 as well: a record's data, its links and the 7 bytes around them must
// stay within 32767. 32760 data bytes fit a plain file and 32752 a chained one; one byte more is
// refused with 15 on add and on a moving update, and nothing is written.
TEST_F(RecordFileTest, RecordsWhoseTotalLengthPassesTheInt16AreRefused) {
  struct Case {
    const char* name;
    bool links;
    std::size_t largest;
  };
  // Both limits come to 32767: 32760 + 7 for a plain file, and 32752 + 8 link bytes + 7 for a
  // chained one.
  for (const Case& c : {Case{"PLAIN", false, 32760}, Case{"LINKED", true, 32752}}) {
    SCOPED_TRACE(c.name);
    const std::string file = std::string(c.name) + ".FIL";
    ASSERT_TRUE(store_.createRecordFile(c.name, c.links, 1, kDrecKey));
    RecordFileHandle h = store_.openRecordFile(c.name, true, 0);
    ASSERT_TRUE(store_.addRecord(h, record74("SMALL1")));
    const long before = fileSize(file);
    Bytes big = record74("BIG001");
    big.resize(c.largest + 1, 'x');
    EXPECT_FALSE(store_.addRecord(h, big));
    EXPECT_EQ(status(), BadLength);
    EXPECT_EQ(fileSize(file), before);
    // Each update needs this find first, because the add before it, refused or not, has moved the
    // current record away from SMALL1.
    ASSERT_EQ(store_.findRecord(h, buf_, "SMALL1"), 74);
    Bytes grown = record74("SMALL1");
    grown.resize(c.largest + 1, 'y');
    EXPECT_FALSE(store_.updateRecord(h, grown));
    EXPECT_EQ(status(), BadLength);
    EXPECT_EQ(fileSize(file), before);

    big.resize(c.largest);
    EXPECT_TRUE(store_.addRecord(h, big));
    ASSERT_EQ(store_.findRecord(h, buf_, "SMALL1"), 74);
    grown.resize(c.largest);
    EXPECT_TRUE(store_.updateRecord(h, grown));
    // Walked backwards from the end: the moved copy, the big record, the old copy (deleted).
    std::vector<int> lengths;
    // The loop ends on 0 and not on n > 0: a deleted record comes back as its negated length and
    // would otherwise stop the walk early.
    for (int n = store_.lastInFile(h, buf_); n != 0; n = store_.previousInFile(h, buf_))
      lengths.push_back(n);
    EXPECT_EQ(status(), StartOfFile);
    const int largest = static_cast<int>(c.largest);
    EXPECT_EQ(lengths, (std::vector<int>{largest, largest, -74}));
    EXPECT_EQ(store_.countRecords(h, 0), 3);
    EXPECT_EQ(status(), Ok);
    ASSERT_TRUE(store_.closeRecordFile(h));
    EXPECT_EQ(verify(file).result, 0) << faults(verify(file));
  }
}

TEST_F(RecordFileTest, FindReportsMissesAndLeavesTheNeighbourInTheBuffer) {
  const RecordFileHandle h = makeDrec();
  ASSERT_TRUE(store_.addRecord(h, record74("AAAAA1")));
  // The root slot for 'A' leads straight to AAAAA1, which is read and then compared. The keys
  // differ, so the result is a miss, yet the record stays in the buffer and becomes current.
  EXPECT_EQ(store_.findRecord(h, buf_, "AAAAA"), 0);
  EXPECT_EQ(status(), KeyNotFound);
  EXPECT_EQ(std::memcmp(buf_.data(), record74("AAAAA1").data(), 74), 0);
  EXPECT_EQ(store_.currentRecordPosition(h), 415);

  std::fill(buf_.begin(), buf_.end(), 0xEE);
  // The root slot for 'B' is empty, so no record is read: the buffer keeps its filler and the last
  // read length is 0.
  EXPECT_EQ(store_.findRecord(h, buf_, "B"), 0);
  EXPECT_EQ(status(), KeyNotFound);
  EXPECT_EQ(buf_[0], 0xEE);
  EXPECT_EQ(store_.lastReadLength(), 0);
  // A longer search key is cut to the key length.
  EXPECT_EQ(store_.findRecord(h, buf_, "AAAAA1XYZ"), 74);
  // A buffer too small for the record gets nothing.
  Bytes small(10, 0xEE);
  EXPECT_EQ(store_.findRecord(h, small, "AAAAA1"), 0);
  EXPECT_EQ(status(), BufferTooSmall);
  EXPECT_EQ(small[0], 0xEE);
}

TEST_F(RecordFileTest, StorageOrderShowsDeletedRecordsAndCountsByMode) {
  const RecordFileHandle h = makeDrec();
  for (const char* k : {"000001", "000002", "000003"}) ASSERT_TRUE(store_.addRecord(h, record74(k)));
  ASSERT_EQ(store_.findRecord(h, buf_, "000002"), 74);
  ASSERT_TRUE(store_.deleteRecord(h, record74("000002")));
  // Mode 0 counts every record, 1 the live ones and -1 the deleted ones, hence 3 = 2 + 1.
  EXPECT_EQ(store_.countRecords(h, 0), 3);
  EXPECT_EQ(store_.countRecords(h, 1), 2);
  EXPECT_EQ(store_.countRecords(h, -1), 1);

  std::vector<int> results;
  // The status decides when to stop, because a negative result is a deleted record and not an
  // error.
  for (int n = store_.firstInFile(h, buf_); status() != EndOfFile; n = store_.nextInFile(h, buf_))
    results.push_back(n);
  EXPECT_EQ(results, (std::vector<int>{74, -74, 74}));  // the index nodes are skipped

  results.clear();
  for (int n = store_.lastInFile(h, buf_); status() != StartOfFile; n = store_.previousInFile(h, buf_))
    results.push_back(n);
  EXPECT_EQ(results, (std::vector<int>{74, -74, 74}));
  EXPECT_EQ(store_.previousInFile(h, buf_), 0);
  EXPECT_EQ(status(), StartOfFile);
  // Starting again from the first record shows that the step before it reports the start of the
  // file, just as a second step past the start does.
  EXPECT_EQ(store_.firstInFile(h, buf_), 74);
  EXPECT_EQ(store_.previousInFile(h, buf_), 0);
  EXPECT_EQ(status(), StartOfFile);
}

TEST_F(RecordFileTest, UpdateInPlaceMovesAndShortens) {
  const RecordFileHandle h = makeDrec();
  ASSERT_TRUE(store_.addRecord(h, record74("AAAAA1")));
  ASSERT_TRUE(store_.addRecord(h, record74("AAAAA2")));
  const long size = fileSize("DREC.FIL");
  // Same length: in place.
  ASSERT_EQ(store_.findRecord(h, buf_, "AAAAA1"), 74);
  // Updating keeps to the space the record already owns, which is dataLength + slack. Here that is
  // 74 bytes, so the file size and the position stay as they were.
  ASSERT_TRUE(store_.updateRecord(h, record74("AAAAA1", 7)));
  EXPECT_EQ(fileSize("DREC.FIL"), size);
  EXPECT_EQ(store_.currentRecordPosition(h), 415);
  // Shorter: slack takes up the rest, totalLength stays.
  Bytes shorter = record74("AAAAA1");
  shorter.resize(60);
  ASSERT_TRUE(store_.updateRecord(h, shorter));
  Bytes f = readFile("DREC.FIL");
  // 60 data bytes + 14 slack + 7 = 81. totalLength has to stay 81 because it marks the true extent
  // of the record, and a walk from either end relies on that.
  EXPECT_EQ(i16(f, 416), 60);
  EXPECT_EQ(i16(f, 418), 14);
  EXPECT_EQ(i16(f, 494), 81);
  EXPECT_EQ(store_.findRecord(h, buf_, "AAAAA1"), 60);
  // Back to 74 bytes still fits in place.
  ASSERT_TRUE(store_.updateRecord(h, record74("AAAAA1", 8)));
  EXPECT_EQ(fileSize("DREC.FIL"), size);
  // Longer: moves to the end; the old copy reads as deleted.
  Bytes longer = record74("AAAAA1");
  longer.resize(100, 0x55);
  ASSERT_TRUE(store_.updateRecord(h, longer));
  // 100 bytes exceed the 74 available, so a new record of 107 bytes is written at the old end of
  // the file. The index must then name the new copy, which the find below confirms by its length
  // and position.
  EXPECT_EQ(fileSize("DREC.FIL"), size + 100 + 7);
  EXPECT_EQ(store_.currentRecordPosition(h), size);
  EXPECT_EQ(store_.firstInFile(h, buf_), -74);
  EXPECT_EQ(store_.findRecord(h, buf_, "AAAAA1"), 100);
  EXPECT_EQ(store_.currentRecordPosition(h), size);
  EXPECT_EQ(verify("DREC.FIL").result, 0) << faults(verify("DREC.FIL"));
}

TEST_F(RecordFileTest, UpdateChangingTheKey) {
  const RecordFileHandle h = makeDrec();
  for (const char* k : {"AAAAA1", "AAAAA2", "B00001"}) ASSERT_TRUE(store_.addRecord(h, record74(k)));
  ASSERT_EQ(store_.findRecord(h, buf_, "AAAAA2"), 74);
  const long size = fileSize("DREC.FIL");
  // The new key belongs to another record, so nothing may be written. AAAAA2 remains current, and
  // that is why the next update works without another find.
  EXPECT_FALSE(store_.updateRecord(h, record74("B00001")));
  EXPECT_EQ(status(), DuplicateOnUpdate);
  EXPECT_EQ(fileSize("DREC.FIL"), size);
  ASSERT_TRUE(store_.updateRecord(h, record74("C00001")));
  EXPECT_EQ(store_.findRecord(h, buf_, "AAAAA2"), 0);
  EXPECT_EQ(store_.findRecord(h, buf_, "C00001"), 74);
  EXPECT_EQ(store_.findRecord(h, buf_, "AAAAA1"), 74);
  EXPECT_EQ(verify("DREC.FIL").result, 0) << faults(verify("DREC.FIL"));
}

TEST_F(RecordFileTest, UpdateAndDeleteRefusals) {
  RecordFileHandle h = makeDrec();
  EXPECT_FALSE(store_.updateRecord(h, record74("A")));
  EXPECT_EQ(status(), NoCurrentRecord);
  EXPECT_FALSE(store_.deleteRecord(h, record74("A")));
  EXPECT_EQ(status(), NoCurrentRecord);
  // The add makes the record current, so the empty update that follows gets as far as the length
  // check instead of stopping at NoCurrentRecord.
  ASSERT_TRUE(store_.addRecord(h, record74("A")));
  EXPECT_FALSE(store_.updateRecord(h, {}));
  EXPECT_EQ(status(), BadLength);
  store_.closeRecordFile(h);
  // A locked record refuses both.
  Bytes f = readFile("DREC.FIL");
  // 415 is the status byte of the first record. A locked record can still be found and read; only
  // changes are refused.
  f[415] = format::kLocked;
  writeFile("DREC.FIL", f);
  h = store_.openRecordFile("DREC", true, 0);
  ASSERT_EQ(store_.findRecord(h, buf_, "A"), 74);
  EXPECT_FALSE(store_.updateRecord(h, record74("A", 1)));
  EXPECT_EQ(status(), RecordLocked);
  EXPECT_FALSE(store_.deleteRecord(h, record74("A")));
  EXPECT_EQ(status(), RecordLocked);
  store_.closeRecordFile(h);
  h = store_.openRecordFile("DREC", false, 0);
  ASSERT_EQ(store_.findRecord(h, buf_, "A"), 74);
  // The record is locked and the handle is read-only; the answer is ReadOnly, so that check comes
  // before the lock.
  EXPECT_FALSE(store_.deleteRecord(h, record74("A")));
  EXPECT_EQ(status(), ReadOnly);
  EXPECT_EQ(readFile("DREC.FIL"), f);
}

TEST_F(RecordFileTest, ShortRecordsArePaddedToEndTheirKey) {
  const RecordFileHandle h = makeDrec();
  // Key field ends at 7; a 3-byte record "\x02AB" is stored as 4 bytes with a zero after the key.
  ASSERT_TRUE(store_.addRecord(h, Bytes{2, 'A', 'B'}));
  const Bytes f = readFile("DREC.FIL");
  EXPECT_EQ(i16(f, 416), 4);
  EXPECT_EQ(f[420 + 3], 0);
  EXPECT_EQ(store_.findRecord(h, buf_, "AB"), 4);
  // A record ending in a zero byte needs no extra byte.
  ASSERT_TRUE(store_.addRecord(h, Bytes{2, 'C', 0}));
  EXPECT_EQ(store_.findRecord(h, buf_, "C"), 3);
  // One byte: padded up to the last key field start.
  ASSERT_TRUE(store_.addRecord(h, Bytes{9}));
  EXPECT_EQ(store_.findRecord(h, buf_, ""), 2);
  EXPECT_EQ(verify("DREC.FIL").result, 0) << faults(verify("DREC.FIL"));
}

TEST_F(RecordFileTest, KeyOrderFollowsClassSequences) {
  const RecordFileHandle h = makeDrec();
  for (const char* k : {"10", "1 ", "1", "B", "A"}) ASSERT_TRUE(store_.addRecord(h, record74(k)));
  std::vector<std::string> order;
  for (int n = store_.firstByKey(h, buf_); n > 0; n = store_.nextByKey(h, buf_))
    order.push_back(store_.keyOf(h, std::span<const std::uint8_t>(buf_.data(), n)));
  // The end of a key sorts before a space, a space before digits and digits before letters, so "1"
  // precedes "1 ", which precedes "10". The order in which records were added plays no part.
  EXPECT_EQ(order, (std::vector<std::string>{"1", "1 ", "10", "A", "B"}));
  EXPECT_EQ(status(), EndOfKeyOrder);
  // Past the end the cursor stays: another next is still the end.
  EXPECT_EQ(store_.nextByKey(h, buf_), 0);
  EXPECT_EQ(status(), EndOfKeyOrder);
}

TEST_F(RecordFileTest, EmptyTreeAndTypeZeroEquality) {
  ASSERT_TRUE(store_.createRecordFile("LET", false, 1, std::vector<std::int16_t>{0, 4, 0, -1}));
  const RecordFileHandle h = store_.openRecordFile("LET", true, 0);
  EXPECT_EQ(store_.firstByKey(h, buf_), 0);
  EXPECT_EQ(status(), EndOfKeyOrder);
  // Type 0 compares character classes, not bytes. 'ab' equals 'AB', and all digits tried here
  // share a class: after AB1 is stored, AB2 is a duplicate and a search for Ab7 finds AB1. A key
  // that ends after AB is still different from one with a digit there.
  ASSERT_TRUE(store_.addRecord(h, Bytes{'a', 'b', 0, 0, 1}));
  EXPECT_FALSE(store_.addRecord(h, Bytes{'A', 'B', 0, 0, 2}));
  EXPECT_EQ(status(), DuplicateOnAdd);
  ASSERT_TRUE(store_.addRecord(h, Bytes{'A', 'B', '1', 0, 3}));
  EXPECT_FALSE(store_.addRecord(h, Bytes{'A', 'B', '2', 0, 4}));
  EXPECT_EQ(status(), DuplicateOnAdd);
  EXPECT_EQ(store_.findRecord(h, buf_, "Ab7"), 5);
  EXPECT_EQ(buf_[4], 3);
}

TEST_F(RecordFileTest, DeletingDuringAKeyWalkContinuesWithTheNextRecord) {
  const RecordFileHandle h = makeDrec();
  std::vector<std::string> keys;
  for (int i = 0; i < 60; ++i) {
    char k[8];
    // 37 shares no factor with 1000, so the 60 keys are distinct, and they are added out of key
    // order.
    std::snprintf(k, sizeof k, "%06d", (i * 37) % 1000);
    keys.push_back(k);
    ASSERT_TRUE(store_.addRecord(h, record74(k)));
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::string> seen;
  int index = 0;
  for (int n = store_.firstByKey(h, buf_); n > 0; n = store_.nextByKey(h, buf_), ++index) {
    const std::string k = store_.keyOf(h, std::span<const std::uint8_t>(buf_.data(), n));
    seen.push_back(k);
    // Deletes the record the walk is standing on, at indexes 0, 2, 4 and so on, 30 in all. A
    // delete may fold index nodes, yet nextByKey must neither skip nor repeat a key afterwards.
    if (index % 2 == 0) {
      ASSERT_TRUE(store_.deleteRecord(h, record74(k))) << k;
    }
  }
  EXPECT_EQ(seen, keys);
  EXPECT_EQ(store_.countRecords(h, 1), 30);
  EXPECT_EQ(verify("DREC.FIL").result, 0) << faults(verify("DREC.FIL"));
}

TEST_F(RecordFileTest, FlushKeepsTheHandleAndMakesWritesVisible) {
  const RecordFileHandle h = makeDrec();
  ASSERT_TRUE(store_.addRecord(h, record74("AAAAA1")));
  EXPECT_TRUE(store_.flushRecordFile(h));
  EXPECT_EQ(status(), Ok);
  EXPECT_EQ(fileSize("DREC.FIL"), 415 + 81);
  ASSERT_TRUE(store_.addRecord(h, record74("AAAAA2")));
  EXPECT_EQ(store_.findRecord(h, buf_, "AAAAA1"), 74);
  // Handle 1 is the only one open here, so 9 must be refused.
  EXPECT_FALSE(store_.flushRecordFile(9));
  EXPECT_EQ(status(), BadHandle);
}

TEST_F(RecordFileTest, AFileNeverGrowsPastItsInt32Positions) {
  RecordFileHandle h = makeDrec();
  store_.closeRecordFile(h);
  // A sparse file whose end lies 50 bytes below 2 GiB: the next record does not fit.
  std::filesystem::resize_file("DREC.FIL", 0x7fffffffLL - 50);
  h = store_.openRecordFile("DREC", true, 0);
  ASSERT_NE(h, 0);
  // The file ends at 2147483597; 81 more bytes would pass the largest int32, 2147483647, while the
  // 11 bytes of the later add stay below it. Both keys start with 'A', so an index entry left by
  // the refused add would call for a 399-byte node, for which there is no room.
  EXPECT_FALSE(store_.addRecord(h, record74("AAAAA1")));
  EXPECT_EQ(status(), WriteFailed);
  EXPECT_EQ(fileSize("DREC.FIL"), 0x7fffffffL - 50);
  EXPECT_TRUE(store_.addRecord(h, Bytes{0, 'A', 'B', 0}));  // 11 bytes still fit
  store_.closeRecordFile(h);
  std::filesystem::remove("DREC.FIL");
}

// ---- chain-link files ----------------------------------------------------------------------

// A UK file holding one head record H (key "HEAD01") with two members M1, M2 appended by hand
// (status Unindexed, linked H <-> M1 <-> M2), and one plain record "OTHER1".
class ChainTest : public RecordFileTest {
 protected:
  // File positions of the four records. Each takes 8 + 74 + 7 = 89 bytes, which puts head at 415,
  // other at 504, m1 at 593 and m2 at 682.
  std::int32_t head = 0, m1 = 0, m2 = 0, other = 0;

  void SetUp() override {
    RecordFileTest::SetUp();
    ASSERT_TRUE(store_.createRecordFile("CHAIN", true, 1, kDrecKey));
    RecordFileHandle h = store_.openRecordFile("CHAIN", true, 0);
    ASSERT_TRUE(store_.addRecord(h, record74("HEAD01")));
    head = store_.currentRecordPosition(h);
    ASSERT_TRUE(store_.addRecord(h, record74("OTHER1")));
    other = store_.currentRecordPosition(h);
    store_.closeRecordFile(h);
    Bytes f = readFile("CHAIN.FIL");
    m1 = static_cast<std::int32_t>(f.size());
    // m2 is worked out before either member exists because m1 needs it as its next link. The two
    // appends must then run in this order for the records to land at these positions.
    m2 = m1 + 8 + 74 + 7;
    appendMember(f, head, m2, 'a');
    appendMember(f, m1, 0, 'b');
    // In a chained record the status byte is followed by prevLink at 1 and nextLink at 5.
    // appendMember sets the links of the members, so the head's link to m1 is the last one
    // missing.
    format::putI32(&f[head + 5], m1);
    writeFile("CHAIN.FIL", f);
    ASSERT_EQ(verify("CHAIN.FIL").result, 0) << faults(verify("CHAIN.FIL"));
  }
  // Lays out a member by hand: status, two links, dataLength at 9, slack at 11 (left 0), data from
  // 13, and totalLength in the last two bytes. A link of 0 means that there is no neighbour.
  void appendMember(Bytes& f, std::int32_t prev, std::int32_t next, std::uint8_t fill) {
    Bytes r(8 + 74 + 7, 0);
    r[0] = format::kUnindexed;
    format::putI32(&r[1], prev);
    format::putI32(&r[5], next);
    format::putI16(&r[9], 74);
    for (int i = 0; i < 74; ++i) r[13 + i] = fill;
    format::putI16(&r[r.size() - 2], static_cast<std::int32_t>(r.size()));
    f.insert(f.end(), r.begin(), r.end());
  }
  // Finds the record by walking storage order, since members are not in the index and deleted
  // records must be seen too. If no record starts at pos, a default RecordInfo comes back. The
  // walk overwrites buf_.
  RecordInfo info(std::int32_t pos) {
    RecordFileHandle h = store_.openRecordFile("CHAIN", false, 0);
    RecordInfo out;
    for (store_.firstInFile(h, buf_); status() != EndOfFile; store_.nextInFile(h, buf_)) {
      if (store_.currentRecordPosition(h) == pos) store_.currentRecordInfo(h, out);
    }
    store_.closeRecordFile(h);
    return out;
  }
  // Makes the record at pos current by walking storage order.
  void walkTo(RecordFileHandle h, std::int32_t pos) {
    for (store_.firstInFile(h, buf_); store_.currentRecordPosition(h) != pos;)
      ASSERT_NE(store_.nextInFile(h, buf_), 0);
  }
};

TEST_F(ChainTest, ChainedRecordsReadAndWalk) {
  RecordFileHandle h = store_.openRecordFile("CHAIN", true, 0);
  EXPECT_EQ(store_.countRecords(h, 0), 4);
  ASSERT_EQ(store_.findRecord(h, buf_, "HEAD01"), 74);
  RecordInfo i;
  ASSERT_TRUE(store_.currentRecordInfo(h, i));
  EXPECT_EQ(i.nextLink, m1);
  EXPECT_EQ(i.totalLength, 8 + 74 + 7);
  std::vector<int> back;
  for (store_.lastInFile(h, buf_); status() != StartOfFile; store_.previousInFile(h, buf_))
    back.push_back(store_.currentRecordPosition(h));
  // Storage order ignores the chain: other lies between head and m1 although it belongs to neither
  // side of the link.
  EXPECT_EQ(back, (std::vector<int>{m2, m1, other, head}));
}

TEST_F(ChainTest, DeletingAMemberJoinsItsNeighbours) {
  RecordFileHandle h = store_.openRecordFile("CHAIN", true, 0);
  walkTo(h, m1);
  // The neighbours are joined around m1, so head and m2 name each other, and the deleted record
  // keeps its Unindexed bit beside the deleted one.
  ASSERT_TRUE(store_.deleteRecord(h, Bytes(74, 'a')));
  store_.closeRecordFile(h);
  EXPECT_EQ(info(head).nextLink, m2);
  EXPECT_EQ(info(m2).prevLink, head);
  EXPECT_EQ(info(m1).status, format::kDeleted | format::kUnindexed);
  EXPECT_EQ(verify("CHAIN.FIL").result, 0) << faults(verify("CHAIN.FIL"));
}

TEST_F(ChainTest, MovingAMemberRelinksIt) {
  RecordFileHandle h = store_.openRecordFile("CHAIN", true, 0);
  walkTo(h, m1);
  // 90 bytes do not fit in 74, so the member moves to the end of the file. Both neighbours must be
  // pointed at the new position, and the copy stays Unindexed so that it is not looked for in the
  // index.
  ASSERT_TRUE(store_.updateRecord(h, Bytes(90, 'c')));
  const std::int32_t moved = store_.currentRecordPosition(h);
  store_.closeRecordFile(h);
  EXPECT_GT(moved, m2);
  EXPECT_EQ(info(head).nextLink, moved);
  EXPECT_EQ(info(m2).prevLink, moved);
  EXPECT_EQ(info(moved).prevLink, head);
  EXPECT_EQ(info(moved).nextLink, m2);
  EXPECT_EQ(info(moved).status, format::kUnindexed);
  EXPECT_EQ(verify("CHAIN.FIL").result, 0) << faults(verify("CHAIN.FIL"));
}

TEST_F(ChainTest, MovingTheHeadKeepsItIndexed) {
  RecordFileHandle h = store_.openRecordFile("CHAIN", true, 0);
  ASSERT_EQ(store_.findRecord(h, buf_, "HEAD01"), 74);
  Bytes bigger = record74("HEAD01");
  bigger.resize(120, 1);
  // A moved head has two kinds of reference to put right: the index entry for its key and the
  // prevLink of its first member.
  ASSERT_TRUE(store_.updateRecord(h, bigger));
  const std::int32_t moved = store_.currentRecordPosition(h);
  EXPECT_EQ(store_.findRecord(h, buf_, "HEAD01"), 120);
  EXPECT_EQ(store_.currentRecordPosition(h), moved);
  store_.closeRecordFile(h);
  EXPECT_EQ(info(m1).prevLink, moved);
  EXPECT_EQ(verify("CHAIN.FIL").result, 0) << faults(verify("CHAIN.FIL"));
}

// A live member whose link leads to a deleted record is sound only when that record links back
// (what a crash between the writes of a delete can leave); otherwise the chain is broken.
TEST_F(ChainTest, VerifyNamesALiveMemberLinkedToADeletedRecordThatDoesNotLinkBack) {
  Bytes f = readFile("CHAIN.FIL");
  // Still sound: m1 is marked deleted but its links name head and m2, so each live neighbour finds
  // itself linked back.
  f[m1] |= format::kDeleted;
  writeFile("CHAIN.FIL", f);
  EXPECT_EQ(verify("CHAIN.FIL").result, 0) << faults(verify("CHAIN.FIL"));
  format::putI32(&f[m1 + 5], 0);  // m1 no longer links on to m2, which still links back to m1
  writeFile("CHAIN.FIL", f);
  const VerifyReport report = verify("CHAIN.FIL");
  EXPECT_EQ(report.result, 1);
  // Exactly one fault is expected. Head's link to m1 remains good because m1 still names head as
  // its previous record.
  EXPECT_EQ(faults(report), "at " + std::to_string(m2) +
                                ": prevLink leads to a record that does not link back\n");
}

TEST_F(ChainTest, DeletingTheHeadDeletesEveryMember) {
  RecordFileHandle h = store_.openRecordFile("CHAIN", true, 0);
  ASSERT_EQ(store_.findRecord(h, buf_, "HEAD01"), 74);
  ASSERT_TRUE(store_.deleteRecord(h, record74("HEAD01")));
  // The one live record left is OTHER1, which was outside the chain.
  EXPECT_EQ(store_.countRecords(h, 1), 1);
  EXPECT_EQ(store_.findRecord(h, buf_, "HEAD01"), 0);
  EXPECT_EQ(store_.findRecord(h, buf_, "OTHER1"), 74);
  store_.closeRecordFile(h);
  EXPECT_EQ(info(m1).status, format::kDeleted | format::kUnindexed);
  EXPECT_EQ(info(m2).status, format::kDeleted | format::kUnindexed);
  EXPECT_EQ(verify("CHAIN.FIL").result, 0) << faults(verify("CHAIN.FIL"));
}

}  // namespace
}  // namespace talvex::store::testing

namespace talvex::store::testing {
namespace {

// verify reads the file in 64 KiB pieces; a record whose header lies in one piece and whose
// totalLength lies in the next once had its status byte read from the wrong piece.
TEST_F(RecordFileTest, VerifyIsSoundOnRecordsThatStraddleItsReadPieces) {
  RecordFileHandle h = makeDrec();
  char key[8];
  for (int i = 0; i < 3000; ++i) {
    // 7919 shares no factor with 100000, so the 3000 keys are all different.
    std::snprintf(key, sizeof key, "C%05d", (i * 7919) % 100000);
    Bytes r = record74(key);
    // Bytes after the key get their top bit set, the same bit that marks a deleted record. A
    // status byte taken from the wrong place in the data would therefore look deleted and show up
    // as a fault.
    for (std::size_t b = 7; b < r.size(); ++b) r[b] = static_cast<std::uint8_t>(0x80 | (i + b));
    ASSERT_TRUE(store_.addRecord(h, r)) << key << " status " << status();
  }
  ASSERT_TRUE(store_.closeRecordFile(h));
  // Makes sure that the file crosses several piece boundaries: the records alone take 3000 * 81 =
  // 243000 bytes, above the 196608 required.
  ASSERT_GT(fileSize("DREC.FIL"), 3 * 64 * 1024);
  const VerifyReport report = verify("DREC.FIL");
  EXPECT_TRUE(report.faults.empty()) << faults(report);
}

}  // namespace
}  // namespace talvex::store::testing
