/*
 * Draws windows into an in-memory Screen and compares the outcome as rows of text or cell by cell.
 * A Window paints straight onto the Screen it was given and puts back what lay beneath when it
 * closes, so the checks read the Screen. Window coordinates start at 1 inside the frame, Screen
 * coordinates at the top left corner. The later cases check hot-key labels and the Screen's own
 * clipping and saving.
 */
#include "screen/window.h"

#include <gtest/gtest.h>

#include <string>

#include "screen_test_util.h"

namespace talvex::screen {
namespace {

using testing::shownRows;

// A screen with something on every cell, so that restoring shows.
Screen patterned(int rows) {
  Screen screen(rows);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      // Letter and attribute both change from one column to the next, so a restore shifted
      // sideways shows too. Cell (1,1) holds 'c' with attribute 8.
      screen.put(c, r, static_cast<std::uint8_t>('a' + (c + r) % 26), static_cast<Attr>((c * 7 + r) & 0xFF));
    }
  }
  return screen;
}

bool sameCells(const Screen& a, const Screen& b) {
  if (a.rows() != b.rows()) return false;
  for (int r = 1; r <= a.rows(); ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      if (!(a.at(c, r) == b.at(c, r))) return false;
    }
  }
  return true;
}

TEST(Window, DrawsFrameTitleAndTextInside) {
  Screen screen(7);
  // Columns 3 to 20 and rows 2 to 6 leave an inside of 16 by 3 once the frame takes one cell on
  // each side.
  Window w(screen, 3, 2, 20, 6, " Title ");
  w.write(1, 1, "inside");
  // Starts in inside column 12, so only the five cells 12 to 16 are left and "cut a" is written.
  w.write(12, 2, "cut at the frame");
  w.write(1, 4, "below the inside");  // row 4 is the frame: not written
  // Inside cell (2,3) is screen cell (5,5): the frame's corner at (3,2) is added to it. The tildes
  // mark the hot letter and take no cells.
  w.writeHot(2, 3, "~O~K", palette::kButton, palette::kButtonHot);
  EXPECT_EQ(shownRows(screen),
            "\n"
            "  \u250C\u2500\u2500\u2500\u2500 Title \u2500\u2500\u2500\u2500\u2500\u2510\n"
            "  \u2502inside          \u2502\n"
            "  \u2502           cut a\u2502\n"
            "  \u2502 OK             \u2502\n"
            "  \u2514\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2518\n"
            "\n");
  EXPECT_EQ(w.width(), 16);
  EXPECT_EQ(w.height(), 3);
  EXPECT_EQ(screen.at(4, 3).attr, palette::kWindowText);
  EXPECT_EQ(screen.at(3, 2).attr, palette::kWindowFrame);
  EXPECT_EQ(screen.at(10, 2).attr, palette::kWindowTitle);  // "T"
  EXPECT_EQ(screen.at(5, 5).attr, palette::kButtonHot);     // "O"
  EXPECT_EQ(screen.at(6, 5).attr, palette::kButton);        // "K"
}

TEST(Window, DoubleFrameAndATitleTooLongForTheEdge) {
  Screen screen(4);
  WindowStyle style;
  style.frame = FrameStyle::kDouble;
  // Eight columns leave six between the corners, so the title is cut to "A long" and no edge line
  // shows.
  Window w(screen, 1, 1, 8, 3, "A long title", style);
  EXPECT_EQ(shownRows(screen),
            "\u2554A long\u2557\n"
            "\u2551      \u2551\n"
            "\u255A\u2550\u2550\u2550\u2550\u2550\u2550\u255D\n"
            "\n");
}

TEST(Window, WithoutFrameTheInsideIsTheWholeRectangle) {
  Screen screen(3);
  WindowStyle style;
  style.frame = FrameStyle::kNone;
  Window w(screen, 1, 1, 80, 3, "ignored", style);
  EXPECT_EQ(w.width(), 80);
  EXPECT_EQ(w.height(), 3);
  w.write(1, 1, "top left");
  w.write(78, 3, "end!");
  EXPECT_EQ(shownRows(screen), "top left\n\n" + std::string(77, ' ') + "end\n");
}

TEST(Window, ClosingRestoresEveryCellItCovered) {
  const Screen original = patterned(10);
  Screen screen = original;
  {
    Window outer(screen, 5, 2, 40, 9, " outer ");
    outer.write(1, 1, "text");
    // Lies partly over outer, so what it saves includes outer's cells. It must close first, as C++
    // scope order ensures; the other way round it would put pieces of outer back on the screen.
    Window inner(screen, 30, 5, 60, 10, " inner ");
    inner.writeLine("more");
    EXPECT_FALSE(sameCells(screen, original));
  }  // closed in reverse order of opening
  EXPECT_TRUE(sameCells(screen, original));

  Window w(screen, 70, 8, 85, 12, "off the edge");  // clipped at the right and bottom
  w.close();
  w.close();  // a second close changes nothing
  EXPECT_FALSE(w.isOpen());
  EXPECT_TRUE(sameCells(screen, original));
}

TEST(Window, WriteLineScrollsWhenTheInsideIsFull) {
  Screen screen(5);
  Window w(screen, 1, 1, 12, 5);
  // Three inside rows take five lines, so the first two scroll off; the last is cut to ten
  // characters.
  for (const char* line : {"one", "two", "three", "four", "five and more"}) w.writeLine(line);
  EXPECT_EQ(shownRows(screen, 2, 4),
            "\u2502three     \u2502\n"
            "\u2502four      \u2502\n"
            "\u2502five and m\u2502\n");
  w.clear();
  w.writeLine("again");
  EXPECT_EQ(shownRows(screen, 2, 4), "\u2502again     \u2502\n\u2502          \u2502\n\u2502          \u2502\n");
}

TEST(HotLabel, TextKeyAndMatchingKeys) {
  EXPECT_EQ(hotLabelText(" ~C~ancel "), " Cancel ");
  EXPECT_EQ(hotLabelKey(" ~C~ancel "), 'C');
  EXPECT_EQ(hotLabelKey(" E~x~it "), 'X');
  EXPECT_EQ(hotLabelKey(" ~p~roceed "), 'P');
  EXPECT_EQ(hotLabelKey("~R~ef ~S~earch"), 'R');  // only the first marked letter counts
  EXPECT_EQ(hotLabelKey("no hot key"), 0);
  EXPECT_EQ(hotLabelKey("~"), 0);
  EXPECT_TRUE(matchesHotKey('x', 'X'));
  EXPECT_TRUE(matchesHotKey('X', 'X'));
  EXPECT_TRUE(matchesHotKey(altKey('x'), 'X'));
  EXPECT_FALSE(matchesHotKey('y', 'X'));
  EXPECT_FALSE(matchesHotKey(ctrlKey('x'), 'X'));
  // hotLabelKey gives 0 for a label without a hot key, and that must not match a key code of 0.
  EXPECT_FALSE(matchesHotKey(0, 0));

  Screen screen(1);
  EXPECT_EQ(writeHotLabel(screen, 1, 1, "~R~ef ~S~", 1, 2), 5);
  EXPECT_EQ(shownRows(screen), "Ref S\n");
  EXPECT_EQ(screen.at(1, 1).attr, 2);
  EXPECT_EQ(screen.at(2, 1).attr, 1);
  EXPECT_EQ(screen.at(5, 1).attr, 1);  // a second marked letter is not highlighted
}

TEST(Screen, WritesAreClippedAndRegionsRestore) {
  Screen screen(2);
  screen.write(78, 1, "abcdef", 0x1f);
  screen.put(0, 1, 'x', 0);
  screen.put(1, 3, 'x', 0);
  // Corners outside the screen are cut back: columns -5 to 3 and rows 2 to 9 become columns 1 to 3
  // of row 2.
  screen.fill(-5, 2, 3, 9, '#', 0x20);
  screen.setAttr(79, 1, 10, 0x4e);
  EXPECT_EQ(shownRows(screen), std::string(77, ' ') + "abc\n###\n");
  EXPECT_EQ(screen.at(78, 1).attr, 0x1f);
  EXPECT_EQ(screen.at(80, 1).attr, 0x4e);
  const Screen::Region region = screen.save(1, 1, 80, 2);
  screen.clear();
  screen.restore(region);
  EXPECT_EQ(shownRows(screen), std::string(77, ' ') + "abc\n###\n");
}

}  // namespace
}  // namespace talvex::screen
