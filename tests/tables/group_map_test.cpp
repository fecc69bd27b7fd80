/*
 * Checks how substitute names sort table entries into groups, and how the files with those names
 * are read. A group has the number of the first entry with its name, but entry 1 stays alone
 * whatever its name. The file tests cover the list that loadSubstituteFile fills, which is then
 * the input of buildGroupMap.
 */
#include "tables/group_map.h"

#include <gtest/gtest.h>

#include "table_fixture.h"

namespace talvex::tables {
namespace {

// Lists the groups of entries 1 to the map's size, so position 0 of an expected list is entry 1.
std::vector<int> mapOf(const std::vector<std::string>& names, int entryCount) {
  SubstituteList list;
  list.present = true;
  list.names = names;
  const GroupMap map = buildGroupMap(list, entryCount);
  std::vector<int> out;
  for (int n = 1; n <= map.size(); ++n) out.push_back(map.groupOf(n));
  return out;
}

TEST(GroupMap, BuildsGroupsFromSubstituteNames) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    int entryCount;
    std::vector<int> expected;
  };
  // In the interleaved case "C" is group 5, not 4: group numbers are entry numbers and may leave
  // gaps.
  const Case cases[] = {
      {"Fuel and Oil both Heating", {"Others      ", "Heating     ", "Heating     "}, 3, {1, 2, 2}},
      {"every entry in the default group", {"Others", "Others", "Others", "Others"}, 4,
       {1, 2, 2, 2}},
      {"entry 1 is always its own group", {"Heating", "Heating", "Heating"}, 3, {1, 2, 2}},
      {"interleaved groups", {"", "A", "B", "A", "C", "B"}, 6, {1, 2, 3, 2, 5, 3}},
      {"padding and characters beyond 12 do not matter",
       {"Others", "Heating", "Heating     ", "Heating       ", "Heating     xy"}, 5,
       {1, 2, 2, 2, 2}},
      {"case matters", {"x", "Motor", "MOTOR"}, 3, {1, 2, 3}},
      {"a short file: missing names form one group", {"Others", "Bank"}, 5, {1, 2, 3, 3, 3}},
      {"a longer file than the table", {"Others", "A", "A"}, 2, {1, 2, 2}},
      {"only the blank entry", {"Others"}, 1, {1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mapOf(c.names, c.entryCount), c.expected) << c.what;
  }
}

TEST(GroupMap, CodesOutsideTheMapStandForThemselves) {
  SubstituteList list;
  list.present = true;
  list.names = {"Others", "A", "A"};
  const GroupMap map = buildGroupMap(list, 3);
  EXPECT_EQ(map.groupOf(0), 0);
  EXPECT_EQ(map.groupOf(3), 2);
  // A code past the three entries comes back unchanged, as does any code asked of a map never
  // built.
  EXPECT_EQ(map.groupOf(9), 9);
  EXPECT_EQ(map.groupText(3), "2");
  EXPECT_EQ(map.groupText(1), "1");
  EXPECT_FALSE(GroupMap().built());
  EXPECT_EQ(GroupMap().groupOf(5), 5);
}

class SubstituteFileTest : public testing::TableDirectory {};

TEST_F(SubstituteFileTest, MissingFileIsNotAnError) {
  SubstituteList list;
  // Old names in the list must go, or they would group entries with no file behind them.
  list.names = {"stale"};
  EXPECT_TRUE(loadSubstituteFile("TPGROUP.TXT", list).ok());
  EXPECT_FALSE(list.present);
  EXPECT_TRUE(list.names.empty());
}

TEST_F(SubstituteFileTest, LinesAreKeptAsReadCutTo14) {
  // Unlike table entries, short names are not padded here, and the empty last line counts as a
  // name.
  writeRaw("AGROUP.TXT", "Others      \r\nMoney\nA name that is far too long\r\n\r\n");
  SubstituteList list;
  ASSERT_TRUE(loadSubstituteFile("AGROUP.TXT", list).ok());
  EXPECT_TRUE(list.present);
  EXPECT_EQ(list.names, (std::vector<std::string>{"Others      ", "Money", "A name that is", ""}));
}

// The present flag tells an empty file from a missing one, though both give no names.
TEST_F(SubstituteFileTest, EmptyFileIsPresentWithNoNames) {
  writeRaw("TPGROUP.TXT", "");
  SubstituteList list;
  ASSERT_TRUE(loadSubstituteFile("TPGROUP.TXT", list).ok());
  EXPECT_TRUE(list.present);
  EXPECT_EQ(buildGroupMap(list, 3).groupOf(3), 2);  // all names empty: one group
}

}  // namespace
}  // namespace talvex::tables
