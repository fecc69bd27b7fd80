/*
 * Pins down how record bytes become keys and how keys compare, using literal bytes only. buildKey
 * gathers a key from a record's segments, classOf turns each key byte into a class number, and
 * compareKeys orders keys by those numbers. The class table tested first therefore explains the
 * orderings and equalities expected later.
 */
#include <gtest/gtest.h>

#include "store/format.h"

namespace talvex::store::format {
namespace {

TEST(KeyClasses, EveryTypeMapsBytesToItsClasses) {
  struct Case {
    int type;
    std::uint8_t byte;
    int cls;
  };
  const Case cases[] = {
      {Letters, 0, 1},   {Letters, ' ', 3},   {Letters, 'A', 4},     {Letters, 'a', 4},
      {Letters, 'z', 29}, {Letters, '5', 2},  {Letters, '/', 2},     {Letters, 200, 2},
      {Digits, 0, 1},    {Digits, '0', 3},    {Digits, '9', 12},     {Digits, '/', 2},
      {Digits, 'A', 2},  {Alphanumeric, 0, 1}, {Alphanumeric, ' ', 3}, {Alphanumeric, '0', 4},
      {Alphanumeric, '9', 13}, {Alphanumeric, 'A', 14}, {Alphanumeric, 'z', 39},
      {Alphanumeric, '-', 2}, {Printable, 0, 1}, {Printable, ' ', 3}, {Printable, 127, 98},
      {Printable, 'A', 'A' - 29}, {Printable, 31, 2}, {Printable, 128, 2}, {Printable, 255, 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(classOf(c.type, c.byte), c.cls) << "type " << c.type << " byte " << int(c.byte);
  // A node holds one four-byte entry per class, counted from class 0, plus three more bytes.
  // Letters end at class 29, so 4 * 30 + 3 = 123.
  EXPECT_EQ(nodeSize(Letters), 123);
  EXPECT_EQ(nodeSize(Digits), 55);
  EXPECT_EQ(nodeSize(Alphanumeric), 163);
  EXPECT_EQ(nodeSize(Printable), 399);
}

TEST(KeyCompare, OrderAndEqualityFollowClasses) {
  // Type 3: "1" < "1 " < "10".
  EXPECT_LT(compareKeys(Printable, 6, "1", "1 "), 0);
  // The end of a key ranks lowest as class 1, then space as 3, then '0' as 48 - 29 = 19.
  EXPECT_LT(compareKeys(Printable, 6, "1 ", "10"), 0);
  EXPECT_GT(compareKeys(Printable, 6, "10", "1"), 0);
  // Type 0: case and digits do not count.
  EXPECT_EQ(compareKeys(Letters, 6, "ab", "AB"), 0);
  EXPECT_EQ(compareKeys(Letters, 6, "AB1", "AB2"), 0);
  // Here digits have classes of their own, 5 for '1' and 6 for '2', while Letters puts both in
  // class 2.
  EXPECT_NE(compareKeys(Alphanumeric, 6, "AB1", "AB2"), 0);
  EXPECT_EQ(compareKeys(Alphanumeric, 6, "ab1", "AB1"), 0);
  // Type 3: two control bytes are one class.
  EXPECT_EQ(compareKeys(Printable, 6, "A\x01", "A\x02"), 0);
  // A search key is compared on its first keyLength bytes only.
  EXPECT_EQ(compareKeys(Printable, 3, "ABCDEF", "ABC"), 0);
}

TEST(BuildKey, SegmentsEndAtZeroAndLeaveOneSeparator) {
  KeySpec key;
  key.keyType = Printable;
  key.segments = {{3, 0}, {2, 4}};
  key.keyLength = 5;
  const std::uint8_t full[] = {'A', 'B', 'C', 'x', 'D', 'E'};
  EXPECT_EQ(buildKey(key, full), "ABCDE");
  const std::uint8_t early[] = {'A', 0, 'C', 'x', 'D', 'E'};
  EXPECT_EQ(buildKey(key, early), std::string("A\0DE", 4));
  const std::uint8_t lastEmpty[] = {'A', 'B', 'C', 'x', 0, 'E'};
  // The full first segment needs no separator, and the empty last one adds none.
  EXPECT_EQ(buildKey(key, lastEmpty), "ABC");
  // Bytes past the data count as zero.
  const std::uint8_t shortData[] = {'A', 'B'};
  EXPECT_EQ(buildKey(key, shortData), std::string("AB\0", 3));
}

TEST(FileName, DotlessNamesGetFil) {
  EXPECT_EQ(recordFileName("DREC"), "DREC.fil");
  EXPECT_EQ(recordFileName("X.DAT"), "X.DAT");
}

}  // namespace
}  // namespace talvex::store::format
