// The store against a std::map model: random adds, deletes and updates over a table of key
// configurations, with finds, key-order walks both keys and a final verify.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "store_fixture.h"

namespace talvex::store::testing {
namespace {

struct Config {
  const char* name;
  // Words per key: the key type, then a length and an offset for each segment, then -1. {3, 2, 0,
  // 3, 4, -1} is type 3 with two bytes at offset 0 and three at offset 4.
  std::vector<std::int16_t> desc;
  int keyCount;
  std::string alphabet;  // bytes keys are made of (few, so keys share prefixes and collide)
  bool links;
  std::size_t cacheNodes = kDefaultCacheNodes;  // 1: every node read again from the file
};

class ModelTest : public StoreDir, public ::testing::WithParamInterface<Config> {};

// The class sequence of a key: the model's notion of key identity and order.
std::string classes(const format::KeySpec& keyLayout, const Bytes& data) {
  std::string key = format::buildKey(keyLayout, data);
  std::string out;
  // Storing classes instead of bytes makes keys the store treats as equal the same string. Under
  // Letters, "ab1" and "AB2" both become 4, 5, 2.
  for (unsigned char c : key) out.push_back(static_cast<char>(format::classOf(keyLayout.keyType, c)));
  return out;
}

// Each step predicts the status from the model, runs the same change on the store and compares the
// two. The model changes only when the prediction is Ok, so a refused change that altered the
// store shows up in a later find or walk.
TEST_P(ModelTest, MatchesAMapUnderRandomChanges) {
  const Config& cfg = GetParam();
  PosixFileLayer files;
  RecordStore store(files, cfg.cacheNodes);
  ASSERT_TRUE(store.createRecordFile("MODEL", cfg.links, static_cast<std::int16_t>(cfg.keyCount), cfg.desc));
  RecordFileHandle h = store.openRecordFile("MODEL", true, 0);
  ASSERT_NE(h, 0);

  format::Layout layout;  // the key specs, as the store reads them
  {
    Bytes f = readFile("MODEL.FIL");
    ASSERT_EQ(format::parseHeader(f.data(), layout), 0);
    std::vector<std::int16_t> words(layout.tableBytes / 2);
    // The key table is read as two-byte words starting at byte 6.
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = i16(f, 6 + 2 * i);
    ASSERT_EQ(format::parseKeyTable(words, static_cast<std::int64_t>(f.size()), layout), "");
  }
  // makeRecord writes every segment in place, so a record must reach the end of the last key
  // field.
  const int minLength = layout.keyFieldEnd;

  // The fixed seed and the plain modulo give the same run with every standard library, so a
  // failing step number can be reproduced.
  std::mt19937 rng(1234);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto makeRecord = [&]() {
    Bytes r(minLength + pick(60), 0);
    // Filler bytes run from 1 to 250, never zero, so a zero inside a segment comes only from the
    // loop below.
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(pick(250) + 1);
    // Each segment gets a random key of the alphabet, sometimes ended early by a zero.
    for (const auto& keyLayout : layout.keys) {
      for (const auto& seg : keyLayout.segments) {
        // At least one byte is kept, so no segment is empty. With length 3 and len 2, the segment
        // is two alphabet bytes and a zero.
        const int len = 1 + pick(seg.length);
        for (int i = 0; i < seg.length; ++i)
          r[seg.offset + i] = i < len ? static_cast<std::uint8_t>(cfg.alphabet[pick(static_cast<int>(cfg.alphabet.size()))]) : 0;
      }
    }
    return r;
  };

  // The map's order by classes is also the order walkMatches expects from a key-order walk.
  std::map<std::string, Bytes> model;                // key 0 classes -> record
  // Slot 0 stays empty, because key 0 is looked up in model itself.
  std::vector<std::map<std::string, std::string>> others(cfg.keyCount);  // key k classes -> key 0 classes
  // Gives the key 0 classes of the stored record that already has r's key k, or null when that key
  // is free. The pointer leads into a map entry, so it must not be kept across remove.
  auto holder = [&](int k, const Bytes& r) -> const std::string* {
    const std::string c = classes(layout.keys[k], r);
    if (k == 0) {
      auto it = model.find(c);
      return it == model.end() ? nullptr : &it->first;
    }
    auto it = others[k].find(c);
    return it == others[k].end() ? nullptr : &it->second;
  };
  auto enter = [&](const Bytes& r) {
    const std::string c0 = classes(layout.keys[0], r);
    model[c0] = r;
    for (int k = 1; k < cfg.keyCount; ++k) others[k][classes(layout.keys[k], r)] = c0;
  };
  auto remove = [&](const Bytes& r) {
    model.erase(classes(layout.keys[0], r));
    for (int k = 1; k < cfg.keyCount; ++k) others[k].erase(classes(layout.keys[k], r));
  };
  auto keyOf = [&](const Bytes& r) { return format::buildKey(layout.keys[0], r); };
  // Needs a model that is not empty, since pick(0) would divide by zero. It returns a copy because
  // remove erases the map entry and then still reads the record to clear the other keys.
  auto randomStored = [&]() {
    auto it = model.begin();
    std::advance(it, pick(static_cast<int>(model.size())));
    return it->second;
  };
  Bytes buf(kMaxDataLength);
  auto walkMatches = [&]() {
    auto it = model.begin();
    for (int n = store.firstByKey(h, buf); n > 0; n = store.nextByKey(h, buf), ++it) {
      if (it == model.end()) return false;
      if (Bytes(buf.begin(), buf.begin() + n) != it->second) return false;
    }
    // Both sides must end together, and the status must be the regular end, so a walk stopped
    // early by an error does not pass.
    return store.recordFileStatus() == EndOfKeyOrder && it == model.end();
  };

  int refused = 0, deleted = 0, updated = 0;
  for (int step = 0; step < 1200; ++step) {
    // An empty model allows only an add. Otherwise half the steps add, a fifth delete and three in
    // ten update.
    const int op = model.empty() ? 0 : pick(10);
    if (op < 5) {  // add
      const Bytes r = makeRecord();
      int expect = Ok;
      // An add reports the lowest key that collides: if keys 0 and 1 are both taken, the status is
      // DuplicateOnAdd + 0.
      for (int k = 0; k < cfg.keyCount && expect == Ok; ++k)
        if (holder(k, r)) expect = DuplicateOnAdd + k;
      ASSERT_EQ(store.addRecord(h, r), expect == Ok) << "step " << step;
      ASSERT_EQ(store.recordFileStatus(), expect) << "step " << step;
      if (expect == Ok) enter(r);
      else ++refused;
    } else if (op < 7) {  // delete
      const Bytes r = randomStored();
      ASSERT_EQ(store.findRecord(h, buf, keyOf(r)), static_cast<int>(r.size())) << "step " << step;
      ASSERT_TRUE(store.deleteRecord(h, r)) << "step " << step << " status " << store.recordFileStatus();
      remove(r);
      ++deleted;
    } else {  // update: same key, other length, or another key
      const Bytes r = randomStored();
      // updateRecord receives only the new record, whose key may differ, so this find is what
      // tells the store which record to replace.
      ASSERT_EQ(store.findRecord(h, buf, keyOf(r)), static_cast<int>(r.size())) << "step " << step;
      Bytes next = pick(2) ? makeRecord() : r;
      // Key fields lie below minLength, so this changes the length, up or down, but not the key.
      if (next == r) next.resize(minLength + pick(80), 0x33);
      int expect = Ok;
      // Updates are checked from the last key down, the reverse of adds: if keys 0 and 1 both
      // collide, the status is DuplicateOnUpdate + 1.
      for (int k = cfg.keyCount - 1; k >= 0 && expect == Ok; --k) {
        const std::string* other = holder(k, next);
        // A key held by the record being updated is no duplicate, so the holder is compared with
        // r's own key 0 classes.
        if (other && *other != classes(layout.keys[0], r)) expect = DuplicateOnUpdate + k;
      }
      ASSERT_EQ(store.updateRecord(h, next), expect == Ok) << "step " << step;
      ASSERT_EQ(store.recordFileStatus(), expect) << "step " << step;
      if (expect == Ok) {
        // The old entries must go first. With an unchanged key, removing after entering would
        // erase the new record.
        remove(r);
        enter(next);
        ++updated;
      } else {
        ++refused;
      }
    }
    if (step % 100 == 99) {
      ASSERT_TRUE(walkMatches()) << "step " << step;
    }
  }
  // The run met every kind of change, refusals included.
  EXPECT_GT(refused, 10);
  EXPECT_GT(deleted, 100);
  EXPECT_GT(updated, 100);
  EXPECT_GT(model.size(), 30u);
  for (const auto& [c, r] : model) {
    ASSERT_EQ(store.findRecord(h, buf, keyOf(r)), static_cast<int>(r.size()));
    ASSERT_EQ(Bytes(buf.begin(), buf.begin() + r.size()), r);
  }
  EXPECT_EQ(store.countRecords(h, 1), static_cast<int>(model.size()));
  ASSERT_TRUE(store.closeRecordFile(h));

  const VerifyReport report = verify("MODEL.FIL");
  EXPECT_EQ(report.result, 0) << faults(report);

  // Reopened, and walked by every other key.
  h = store.openRecordFile("MODEL", false, 0);
  // The lambda captures h by reference, so this walk uses the reopened handle.
  EXPECT_TRUE(walkMatches());
  store.closeRecordFile(h);
  for (int k = 1; k < cfg.keyCount; ++k) {
    // The key number given at opening selects the order that firstByKey and nextByKey follow.
    h = store.openRecordFile("MODEL", false, static_cast<std::int16_t>(k));
    auto it = others[k].begin();
    int n = store.firstByKey(h, buf);
    for (; n > 0; n = store.nextByKey(h, buf), ++it) {
      ASSERT_NE(it, others[k].end());
      // The model lists key k in order but names records by key 0, so each record read is
      // identified by its key 0 classes.
      EXPECT_EQ(classes(layout.keys[0], Bytes(buf.begin(), buf.begin() + n)), it->second);
    }
    // Catches a walk that ends before it has met every record.
    EXPECT_EQ(it, others[k].end());
    store.closeRecordFile(h);
  }
}

// Each alphabet mixes bytes that share a class with bytes that do not. Under Letters, the seven
// bytes of "abAB 1-" give only four classes, which makes duplicates frequent. Cache sizes 1 and 3
// run the same checks with nodes dropped from the cache and read again.
INSTANTIATE_TEST_SUITE_P(
    KeyConfigurations, ModelTest,
    ::testing::Values(
        Config{"Printable", {3, 6, 1, -1}, 1, "0123A \x01", false},
        Config{"Letters", {0, 5, 1, -1}, 1, "abAB 1-", false, 1},
        Config{"Digits", {1, 4, 0, -1}, 1, "0129/", false},
        Config{"Alphanumeric", {2, 5, 2, -1}, 1, "aA09 .", false},
        Config{"TwoKeysChained", {3, 4, 1, -1, 1, 3, 8, -1}, 2, "0129A", true, 1},
        Config{"PrintableSmallCache", {3, 6, 1, -1}, 1, "0123A \x01", false, 3},
        Config{"TwoSegments", {3, 2, 0, 3, 4, -1}, 1, "0AB", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvex::store::testing
