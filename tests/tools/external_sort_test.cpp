#include "external_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

namespace talvex::tools {
namespace {

// Items of 6 bytes: a 2-byte key (big-endian) and a 4-byte number saying when it was added.
struct Item {
  std::uint16_t key;
  std::uint32_t added;
};

std::array<std::uint8_t, 6> bytes(const Item& item) {
  return {static_cast<std::uint8_t>(item.key >> 8), static_cast<std::uint8_t>(item.key & 0xff),
          static_cast<std::uint8_t>(item.added >> 24), static_cast<std::uint8_t>(item.added >> 16),
          static_cast<std::uint8_t>(item.added >> 8), static_cast<std::uint8_t>(item.added)};
}

Item item(const std::array<std::uint8_t, 6>& b) {
  return {static_cast<std::uint16_t>(b[0] << 8 | b[1]),
          static_cast<std::uint32_t>(b[2]) << 24 | static_cast<std::uint32_t>(b[3]) << 16 |
              static_cast<std::uint32_t>(b[4]) << 8 | b[5]};
}

// Sorts `count` items with keys from a few values (so many are equal) in chunks of `chunk`,
// and checks the result against a stable sort in memory: every item once, keys ascending,
// equal keys in the order added.
void checkSort(std::size_t count, std::size_t chunk, std::size_t expectedRuns) {
  std::mt19937 random(static_cast<unsigned>(count * 31 + chunk));
  std::vector<Item> items;
  ExternalSort sort(6, 2, chunk);
  for (std::uint32_t i = 0; i < count; ++i) {
    items.push_back({static_cast<std::uint16_t>(random() % 97), i});
    ASSERT_TRUE(sort.add(bytes(items.back()).data()));
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return a.key < b.key; });
  std::array<std::uint8_t, 6> b{};
  std::size_t n = 0;
  while (sort.next(b.data())) {
    ASSERT_LT(n, items.size());
    const Item got = item(b);
    EXPECT_EQ(got.key, items[n].key) << "item " << n;
    EXPECT_EQ(got.added, items[n].added) << "item " << n;
    ++n;
  }
  EXPECT_FALSE(sort.failed());
  EXPECT_EQ(n, count);
  EXPECT_EQ(sort.runs(), expectedRuns);
  EXPECT_FALSE(sort.next(b.data()));
}

TEST(ExternalSortTest, SortsStablyInMemoryAndThroughRuns) {
  checkSort(0, 10, 0);
  checkSort(1, 10, 0);
  checkSort(10, 10, 0);      // a full chunk that is never written out
  checkSort(11, 10, 2);      // one item beyond: two runs
  checkSort(5000, 64, 79);   // many runs, each read back in several buffers
  checkSort(3000, 1000, 3);  // runs longer than a run's read buffer
}

TEST(ExternalSortTest, AddAfterReadingIsRefused) {
  ExternalSort sort(6, 2, 4);
  ASSERT_TRUE(sort.add(bytes({1, 0}).data()));
  std::array<std::uint8_t, 6> b{};
  ASSERT_TRUE(sort.next(b.data()));
  EXPECT_FALSE(sort.add(bytes({0, 1}).data()));
}

}  // namespace
}  // namespace talvex::tools
