// The moving view of every list, and the read-only scrolling list window.
#include "screen/scroll_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widget_harness.h"

namespace talvex::screen {
namespace {

using testing::rows;
using testing::screenRows;
using testing::snapshots;

TEST(ListViewport, MovementKeysKeepTheCursorInsideAndVisible) {
  struct {
    std::vector<Key> keys;
    int top, cursor;
  } cases[] = {
      {{kDown}, 0, 1},
      {{kUp}, 0, 0},
      {{kDown, kDown, kDown, kDown}, 1, 4},
      {{kPgDn}, 4, 4},
      {{kPgDn, kPgDn, kPgDn}, 6, 9},        // ten entries, four rows: the last page
      {{kEnd}, 6, 9},
      {{kEnd, kUp, kUp, kUp, kUp}, 5, 5},
      {{kEnd, kPgUp}, 2, 5},
      {{kEnd, kHome}, 0, 0},
      {{kPgUp}, 0, 0},
  };
  for (const auto& c : cases) {
    ListViewport v;
    v.count = 10;
    v.height = 4;
    // The result tells that the key is a movement key, not that anything moved: kUp on the first
    // entry also returns true.
    for (Key k : c.keys) EXPECT_TRUE(v.move(k));
    EXPECT_EQ(v.top, c.top);
    EXPECT_EQ(v.cursor, c.cursor);
  }
  ListViewport v;
  v.count = 10;
  EXPECT_FALSE(v.move('a'));
  // With no entries the last index would be -1, so kEnd must leave both cursor and top at 0.
  ListViewport empty;
  empty.count = 0;
  empty.height = 3;
  EXPECT_TRUE(empty.move(kEnd));
  EXPECT_EQ(empty.cursor, 0);
  EXPECT_EQ(empty.top, 0);
}

// The corners include the frame: columns 5 to 24 and rows 5 to 9 leave 18 columns and 3 rows for
// text.
ListWindow helpWindow() {
  ListWindow w;
  w.col1 = 5;
  w.row1 = 5;
  w.col2 = 24;
  w.row2 = 9;
  w.title = "help";
  return w;
}

TEST(ScrollList, ScrollsByLineAndPageAndClosesOnEsc) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 8; ++i) lines.push_back("line " + std::to_string(i));
  lines.push_back("a line much wider than the window is");
  auto& backend = installScriptedConsole(
      "<Snap><Down><Snap><PgDn><PgDn><Snap><Right><Snap><Home><Up><Snap><Esc>");
  // The call returns only once a key closes the window, and returns that key; the snapshots taken
  // meanwhile are examined afterwards.
  EXPECT_EQ(showScrollList(lines, helpWindow()), kEsc);
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 5u);
  EXPECT_EQ(rows(snaps[0], 5, 9),
            "    ┌───────help───────┐\n"
            "    │line 1            │\n"
            "    │line 2            │\n"
            "    │line 3            │\n"
            "    └──────────────────┘");
  EXPECT_EQ(rows(snaps[1], 6, 8), "    │line 2            │\n    │line 3            │\n    │line 4            │");
  // Two pages down from line 2 passes the end: the last three lines show.
  EXPECT_EQ(rows(snaps[2], 6, 8),
            "    │line 7            │\n    │line 8            │\n    │a line much wider │");
  EXPECT_EQ(rows(snaps[3], 6, 8),
            "    │                  │\n    │                  │\n    │uch wider than the│");
  EXPECT_EQ(rows(snaps[4], 6, 8), "    │line 1            │\n    │line 2            │\n    │line 3            │");
  // Closed: the screen is as before.
  EXPECT_EQ(screenRows(5, 9), "\n\n\n\n");
}

TEST(ScrollList, EnterClosesTooAndAnEmptyListIsAnEmptyWindow) {
  // The movement keys must neither close the window nor fail without lines; the snapshot after
  // them shows it still open and blank.
  auto& backend = installScriptedConsole("<Down><PgDn><End><Snap><Enter>");
  EXPECT_EQ(showScrollList({}, helpWindow()), kEnter);
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(rows(snaps[0], 6, 6), "    │                  │");
}

}  // namespace
}  // namespace talvex::screen
