/*
 * Drives message boxes, prompt boxes and the critical error line from scripted keys, and compares
 * pictures, return codes and the screen left behind. A test calls start(), which installs a
 * console, paints it and keeps a copy; the dialog then consumes the script, and
 * expectScreenRestored() compares the live console with that copy. Expected pictures come from
 * dotsWith(), and attrAt() reads colours from a snapshot taken with attributes.
 */
#include "screen/dialogs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "screen/scripted_backend.h"
#include "screen_test_util.h"

namespace talvex::screen {
namespace {

// A console over `keys` whose screen is all dots, so that boxes and their removal show.
class DialogTest : public ::testing::Test {
 protected:
  // The cursor is placed off the corner and made visible so that a dialog which moves or hides it
  // is noticed. The copy is taken last, after the dots are painted. Tests may call this
  // repeatedly, and each call starts from a new script and a new background.
  ScriptedBackend& start(const std::string& keys, bool attrs = false) {
    ScriptedBackend& backend = installScriptedConsole(keys, attrs);
    console().screen().fill(1, 1, kColumns, 25, '.', makeAttr(kLightGray, kBlack));
    console().setCursor(7, 3);
    console().showCursor(true);
    before_ = console().screen();
    return backend;
  }
  void TearDown() override { installConsole(nullptr); }

  // ASSERT_EQ leaves this function at the first differing cell, so a box left on screen gives one
  // message instead of hundreds; the calling test carries on.
  void expectScreenRestored() {
    const Screen& now = console().screen();
    for (int r = 1; r <= 25; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        ASSERT_EQ(now.at(c, r), before_.at(c, r)) << "cell " << c << "," << r;
      }
    }
    EXPECT_EQ(console().cursorCol(), 7);
    EXPECT_EQ(console().cursorRow(), 3);
    EXPECT_TRUE(console().cursorVisible());
  }

  Screen before_;
};

// A whole screen of dots with `box` (UTF-8 rows) placed at column `col`, row `row`.
std::string dotsWith(const std::vector<std::string>& box, int col, int width, int row) {
  std::string out;
  for (int r = 1; r <= 25; ++r) {
    // Index into the box: with row 10, screen row 10 gives 0, and rows above it give negative
    // numbers and stay dots.
    const int i = r - row;
    if (i >= 0 && i < static_cast<int>(box.size())) {
      // The width is passed in columns because box[i].size() counts bytes, and a line-drawing
      // character takes three in UTF-8. Column 31 and width 20 give 30 dots, the box, then 30
      // dots.
      out += std::string(col - 1, '.') + box[i] + std::string(80 - (col - 1) - width, '.') + "\n";
    } else {
      out += std::string(80, '.') + "\n";
    }
  }
  return out;
}

// The attribute of cell (col,row) in the only snapshot of `text` (written with attributes).
int attrAt(const std::string& text, int col, int row) {
  std::istringstream in(text);
  std::string line;
  // Skips the header line, the 25 text rows and the attribute rows before the one wanted, which
  // the last read leaves in line.
  for (int i = 0; i < 1 + 25 + row; ++i) std::getline(in, line);
  // Each cell is two hex digits, so column 34 starts at offset 66.
  return std::stoi(line.substr(2 * (col - 1), 2), nullptr, 16);
}

TEST_F(DialogTest, MessageBoxIsCentredAndSizedForItsLines) {
  // The snapshot must come before Enter, while the box is still open.
  ScriptedBackend& backend = start("<Snap><Enter>");
  messageBox(" TALVEX message ", {"", "Disk full", ""});
  // The title sets the width here: 16 characters and one line character on each side make 18
  // inside, 20 with the frame. That leaves 30 columns on each side, so the box starts at column
  // 31; its 6 rows leave 9 above and 10 below, so it starts at row 10.
  const std::string h18 = [] {
    std::string s;
    for (int i = 0; i < 18; ++i) s += "\u2550";
    return s;
  }();
  EXPECT_EQ(backend.lastScreen(),
            dotsWith({"\u2554\u2550 TALVEX message \u2550\u2557",
                      "\u2551                  \u2551",
                      "\u2551 Disk full        \u2551",
                      "\u2551                  \u2551",
                      "\u2551        OK        \u2551",
                      "\u255A" + h18 + "\u255D"},
                     31, 20, 10));
  expectScreenRestored();
}

TEST_F(DialogTest, MessageBoxClosesOnItsButtonOrEsc) {
  for (const char* keys : {"<Enter>", "<Esc>", "o", "O", "<A-o>", "xy<F1><Enter>"}) {
    ScriptedBackend& backend = start(keys);
    messageBox(" TALVEX help ", {"line"});
    // Catches a box that closes too early: if x closed it in the last script, three keys would be
    // left over.
    EXPECT_EQ(backend.keysLeft(), 0u) << keys;
    expectScreenRestored();
  }
}

TEST_F(DialogTest, PromptBoxReturnsTheCodeOfTheChosenButton) {
  // The tildes enclose the hot letter and are not shown; the number is the code promptBox returns
  // for that button.
  const std::vector<PromptButton> buttons = {{" ~P~roceed ", 3}, {" ~A~bort ", 4}};
  struct Case {
    const char* keys;
    int focus;
    int result;
  };
  // Focus moves in a ring, so two Tabs return to the first button and Shift-Tab from it reaches
  // the last. A starting focus of 9 lands on the last of the two buttons. Keys that mean nothing,
  // such as z, are passed over.
  const Case cases[] = {
      {"<Enter>", 0, 3},          {"<Tab><Enter>", 0, 4},   {"<Tab><Tab><Enter>", 0, 3},
      {"<S-Tab><Enter>", 0, 4},   {"<Right><Enter>", 0, 4}, {"<Right><Left><Enter>", 0, 3},
      {"<Enter>", 1, 4},          {"<Enter>", 9, 4},        {"a", 0, 4},
      {"A", 0, 4},                {"<A-a>", 0, 4},          {"p", 1, 3},
      {"<Esc>", 0, kPromptEscaped}, {"zq<F1><Up>P", 1, 3},
  };
  for (const auto& c : cases) {
    start(c.keys);
    EXPECT_EQ(promptBox(" WARNING ", {" If you want to continue use proceed "}, buttons, c.focus),
              c.result)
        << c.keys << " focus " << c.focus;
    expectScreenRestored();
  }
  // The last argument replaces kPromptEscaped as the result of Esc.
  start("<Esc>");
  EXPECT_EQ(promptBox(" Tab to select ", {" "}, buttons, 0, 4), 4);
}

TEST_F(DialogTest, PromptBoxShowsButtonsWithFocusAndHotLetters) {
  ScriptedBackend& backend = start("<Tab><Snap><Esc>", true);
  promptBox(" Tab to select ", {"     ID not found ", " - search references? "},
            {{" ~P~roceed ", 3}, {" E~x~it ", 4}});
  // inside 24 wide (the longest line + 2), 3 rows: columns 28-53, rows 11-15.
  const std::string h24 = [] {
    std::string s;
    for (int i = 0; i < 24; ++i) s += "\u2550";
    return s;
  }();
  EXPECT_EQ(backend.lastScreen(),
            dotsWith({"\u2554\u2550\u2550\u2550\u2550 Tab to select \u2550\u2550\u2550\u2550\u2550\u2557",
                      "\u2551      ID not found      \u2551",
                      "\u2551  - search references?  \u2551",
                      "\u2551    Proceed    Exit     \u2551",
                      "\u255A" + h24 + "\u255D"},
                     28, 26, 11));
  const std::string& text = backend.snapshotText();
  EXPECT_EQ(attrAt(text, 33, 14), palette::kButtonHot);           // P of Proceed
  EXPECT_EQ(attrAt(text, 34, 14), palette::kButton);              // r
  EXPECT_EQ(attrAt(text, 44, 14), palette::kButtonFocused);       // E of Exit, focused
  EXPECT_EQ(attrAt(text, 45, 14), palette::kButtonFocusedHot);    // x
  EXPECT_EQ(attrAt(text, 29, 12), palette::kDialogText);
  expectScreenRestored();
}

TEST_F(DialogTest, AScriptThatRunsOutEndsTheBoxInsteadOfHanging) {
  // Neither z closes the box, so the next read finds the script empty and the exception leaves
  // through messageBox.
  start("zz");
  EXPECT_THROW(messageBox(" t ", {"x"}), KeysExhausted);
}

TEST_F(DialogTest, CriticalErrorLineTakesEnterOrEsc) {
  const std::string line = "Drive not ready reading drive A:  Enter = retry, Esc = cancel";
  ScriptedBackend& backend = start("<Snap>x<F1><Enter>");
  EXPECT_TRUE(criticalErrorPrompt(line));
  // The last 81 characters are the bottom row: 80 columns and the newline.
  EXPECT_EQ(backend.lastScreen().substr(backend.lastScreen().size() - 81),
            line + std::string(80 - line.size(), ' ') + "\n");
  expectScreenRestored();
  start("a<Esc>");
  EXPECT_FALSE(criticalErrorPrompt(line));
  expectScreenRestored();
}

}  // namespace
}  // namespace talvex::screen
