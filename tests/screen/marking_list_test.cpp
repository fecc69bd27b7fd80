// Marking lists: marks toggled by Enter or Space, F10 and Esc return them.
#include "screen/marking_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widget_harness.h"

namespace talvex::screen {
namespace {

using testing::attrAt;
using testing::BeepCounter;
using testing::rows;
using testing::screenRows;
using testing::snapshots;

// Entry 0 is blank, as the "none" line of a list; the tests pass 1 as the first markable entry to
// keep it from being marked.
const std::vector<std::string> kTypes = {"              ", "Fuel          ", "Rent          ",
                                         "Wages         "};

// The frame takes the outer columns and rows, which leaves columns 44 to 61 and rows 4 to 7
// inside. The four types just fit; a longer list has to scroll.
ListWindow typesWindow() {
  ListWindow w;
  w.col1 = 43;
  w.row1 = 3;
  w.col2 = 62;
  w.row2 = 8;
  w.title = " Types ";
  return w;
}

TEST(MarkingList, ShowsMarksAndReturnsThemOnF10) {
  // Enter marks Fuel and Space marks Wages before the snapshot. Afterwards Rent is marked and
  // unmarked again by two Enters, so the returned marks equal those in the picture.
  auto& backend = installScriptedConsole("<Down><Enter><Down><Down> <Snap><Up><Enter><Enter><F10>");
  BeepCounter beeps;
  // No initial marks are given, yet the result holds one mark for each of the four entries.
  MarkingResult r = runMarkingList(kTypes, typesWindow(), {}, 1);
  EXPECT_TRUE(r.finished());
  EXPECT_EQ(r.marks, (std::vector<bool>{false, true, false, true}));
  EXPECT_EQ(beeps.count(), 0);
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(rows(snaps[0], 3, 8),
            "                                          ┌───── Types ──────┐\n"
            "                                          │                  │\n"
            "                                          │√ Fuel            │\n"
            "                                          │  Rent            │\n"
            "                                          │√ Wages           │\n"
            "                                          └──────────────────┘");
  // The window has removed itself by the time the call returns.
  EXPECT_EQ(screenRows(3, 8), "\n\n\n\n\n");
}

TEST(MarkingList, EscReturnsTheMarksTooAndEntriesBeforeTheFirstMarkableStayUnmarked) {
  installScriptedConsole("<Enter><Down><Enter><Esc>");
  BeepCounter beeps;
  // Three initial marks for four entries: the entry without one starts unmarked.
  MarkingResult r = runMarkingList(kTypes, typesWindow(), {true, false, true}, 1);
  EXPECT_FALSE(r.finished());
  EXPECT_EQ(r.endKey, kEsc);
  // The initial mark on entry 0 is dropped; Enter on it beeps; entry 1 marked; 2 kept.
  EXPECT_EQ(r.marks, (std::vector<bool>{false, true, true, false}));
  EXPECT_EQ(beeps.count(), 1);
}

TEST(MarkingList, TheHighlightIsOnTheCursorsRow) {
  auto& backend = installScriptedConsole("<Down><Down><Snap><F10>", true);
  ListWindow w = typesWindow();
  runMarkingList(kTypes, w);
  auto attrs = testing::snapshotAttrs(backend);
  ASSERT_EQ(attrs.size(), 1u);
  // Row 6 is the first inside row, 4, plus the entry's index, 2. Columns 44 and 61 are the two
  // ends of the inside.
  EXPECT_EQ(attrAt(attrs[0], 44, 6), makeAttr(kBlack, kCyan));  // Rent, the third entry
  EXPECT_EQ(attrAt(attrs[0], 61, 6), makeAttr(kBlack, kCyan));  // over the whole inside
  EXPECT_EQ(attrAt(attrs[0], 44, 5), w.style.text);
  EXPECT_EQ(attrAt(attrs[0], 44, 7), w.style.text);
}

TEST(MarkingList, LongListsScroll) {
  std::vector<std::string> entries;
  for (int i = 1; i <= 12; ++i) entries.push_back("Item " + std::to_string(i));
  auto& backend = installScriptedConsole("<End><Enter><Snap><F10>");
  MarkingResult r = runMarkingList(entries, typesWindow());
  // Marks are indexed from 0, so Item 12 is at 11.
  EXPECT_TRUE(r.marks[11]);
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 1u);
  // End scrolls just far enough to put the last entry on the bottom row: 12 entries in 4 rows
  // leave Items 9 to 12 showing.
  EXPECT_EQ(rows(snaps[0], 4, 7),
            "                                          │  Item 9          │\n"
            "                                          │  Item 10         │\n"
            "                                          │  Item 11         │\n"
            "                                          │√ Item 12         │");
}

}  // namespace
}  // namespace talvex::screen
