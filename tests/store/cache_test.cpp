// The block cache gives the file's bytes whatever the order of the reads: forward walks that
// read runs of blocks, random reads, reads at the readable limit, after a dropped range was
// rewritten and after a failed read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "store/caches.h"

namespace talvex::store {
namespace {

class MemoryFile : public StoreFile {
 public:
  explicit MemoryFile(std::size_t n) : bytes(n) {
    std::mt19937 random(7);
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  }
  bool readAt(std::int64_t pos, void* buf, std::size_t n) override {
    ++reads;
    farthestRead = std::max(farthestRead, pos + static_cast<std::int64_t>(n));
    if (failReads || pos < 0 || pos + n > bytes.size()) return false;
    std::memcpy(buf, bytes.data() + pos, n);
    return true;
  }
  bool writeAt(std::int64_t, const void*, std::size_t) override { return false; }
  bool size(std::int64_t& n) override {
    n = static_cast<std::int64_t>(bytes.size());
    return true;
  }
  bool truncate(std::int64_t) override { return false; }
  bool sync() override { return true; }

  std::vector<std::uint8_t> bytes;
  long reads = 0;
  std::int64_t farthestRead = 0;
  bool failReads = false;
};

// Reads [pos, pos + n) through the cache and compares it with the file.
void expectBytes(BlockCache& cache, MemoryFile& file, std::int64_t pos, std::int64_t n,
                 std::int64_t limit) {
  std::vector<std::uint8_t> got(static_cast<std::size_t>(n));
  ASSERT_TRUE(cache.read(file, pos, got.data(), n, limit)) << pos << " " << n;
  ASSERT_TRUE(std::equal(got.begin(), got.end(), file.bytes.begin() + pos)) << pos << " " << n;
}

TEST(BlockCache, ForwardWalksReadRunsAndEveryReadGivesTheFileBytes) {
  MemoryFile file(600 * 1024);  // more than the cache holds
  const auto size = static_cast<std::int64_t>(file.bytes.size());
  BlockCache cache;
  for (std::int64_t pos = 0; pos + 81 <= size; pos += 81) expectBytes(cache, file, pos, 81, size);
  // 150 blocks in runs of up to 16, not one read per block.
  EXPECT_LT(file.reads, 30);

  std::mt19937 random(11);
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t n = 1 + static_cast<std::int64_t>(random() % 400);
    const std::int64_t pos = static_cast<std::int64_t>(random() % (size - n));
    expectBytes(cache, file, pos, n, size);
  }
  // A second forward walk after the random reads, from the middle of the file.
  for (std::int64_t pos = size / 2 + 13; pos + 300 <= size; pos += 300)
    expectBytes(cache, file, pos, 300, size);
}

TEST(BlockCache, NothingPastTheLimitIsReadOrGiven) {
  MemoryFile file(200 * 1024);
  const std::int64_t limit = 100 * 1024 + 517;
  BlockCache cache;
  for (std::int64_t pos = 0; pos + 97 <= limit; pos += 97) expectBytes(cache, file, pos, 97, limit);
  expectBytes(cache, file, limit - 40, 40, limit);
  std::uint8_t buf[64];
  EXPECT_FALSE(cache.read(file, limit - 40, buf, 41, limit));
  EXPECT_FALSE(cache.read(file, limit, buf, 1, limit));
  EXPECT_LE(file.farthestRead, limit);
  // The limit moves on (the file grew): the bytes after the old limit are read then.
  expectBytes(cache, file, limit - 10, 200, static_cast<std::int64_t>(file.bytes.size()));
}

TEST(BlockCache, ADroppedRangeIsReadAgain) {
  MemoryFile file(300 * 1024);
  const auto size = static_cast<std::int64_t>(file.bytes.size());
  BlockCache cache;
  for (std::int64_t pos = 0; pos + 81 <= 128 * 1024; pos += 81) expectBytes(cache, file, pos, 81, size);
  for (std::int64_t pos : {std::int64_t{5000}, std::int64_t{70000}, std::int64_t{4095}}) {
    for (int i = 0; i < 10; ++i) file.bytes[static_cast<std::size_t>(pos + i)] ^= 0xFF;
    cache.dropRange(pos, 10);
    expectBytes(cache, file, pos - 20, 40, size);
  }
  for (std::uint8_t& b : file.bytes) b ^= 0x5A;
  cache.dropAll();
  for (std::int64_t pos = 0; pos + 81 <= 128 * 1024; pos += 81) expectBytes(cache, file, pos, 81, size);
}

TEST(BlockCache, AFailedReadLeavesNothingBehind) {
  MemoryFile file(300 * 1024);
  const auto size = static_cast<std::int64_t>(file.bytes.size());
  BlockCache cache;
  std::uint8_t buf[81];
  // Fail a single-block read, and a run read in the middle of a forward walk.
  file.failReads = true;
  EXPECT_FALSE(cache.read(file, 9000, buf, 81, size));
  file.failReads = false;
  expectBytes(cache, file, 9000, 81, size);
  for (std::int64_t pos = 20000; pos < 60000; pos += 81) {
    file.failReads = pos > 40000 && pos < 40200;
    std::vector<std::uint8_t> got(81);
    const bool ok = cache.read(file, pos, got.data(), 81, size);
    if (ok) {
      EXPECT_TRUE(std::equal(got.begin(), got.end(), file.bytes.begin() + pos)) << pos;
    }
  }
  file.failReads = false;
  for (std::int64_t pos = 20000; pos < 60000; pos += 81) expectBytes(cache, file, pos, 81, size);
}

}  // namespace
}  // namespace talvex::store
