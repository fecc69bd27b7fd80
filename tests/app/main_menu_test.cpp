// The program's menu definition, the desktop around it, and the Memory message as shown.
#include "app/main_menu.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "screen/scripted_backend.h"
#include "app/main_loop.h"

namespace talvex::app {

using namespace shell;  // the services the loop drives
namespace {

using screen::MenuBar;
using screen::MenuEntry;

// The 61 definitions match the next test's tables: 7 titles plus 54 items. Adding or removing an
// entry therefore means changing kMenuDefinitionCount and those tables together.
TEST(MainMenu, SixtyOneDefinitionsOfAtMostEightyCharacters) {
  const auto& defs = mainMenuDefinitions();
  ASSERT_EQ(defs.size(), static_cast<std::size_t>(kMenuDefinitionCount));
  for (const std::string& d : defs) EXPECT_LE(d.size(), 80u) << d;
}

TEST(MainMenu, TitlesItemsCommandsAndBarKeys) {
  MenuBar menu(mainMenuDefinitions());
  const auto& titles = menu.titles();
  ASSERT_EQ(titles.size(), 7u);
  // The spaces are part of each label, so the comparison fails if the padding changes.
  const std::vector<std::string> titleTexts = {" \xF0 ", " Data  ", " Reports  ", " Selection  ",
                                               " Tables  ", " Utility  ", " Help  "};
  // Commands are listed in item order, not numeric order: 109 follows 101, and 503 comes before
  // 502. A command may serve two items, as 107 does in the first two menus. The last row passes
  // over 68, the topic number of the first-steps page.
  const std::vector<std::vector<int>> commands = {
      {50, 107},
      {101, 109, 102, 103, 108, 104, 105, 106, 110, 111, 107},
      {201, 207},
      {301, 302},
      {401, 402, 403, 404, 405, 406, 407},
      {503, 502, 504, 505, 506, 507, 508, 509, 510, 511, 512},
      {51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 69, 70},
  };
  // Collects just the items that have a bar key, so the comparison below also fails when an item
  // gains one unexpectedly. If two items shared a key, the later would replace the earlier here.
  std::map<int, int> barKeys;
  for (std::size_t t = 0; t < titles.size(); ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(titles[t].entry.text, titleTexts[t]);
    EXPECT_FALSE(titles[t].entry.disabled);
    std::vector<int> got;
    for (const MenuEntry& item : titles[t].items) {
      got.push_back(item.command);
      EXPECT_FALSE(item.disabled);
      if (item.barKey) barKeys[item.barKey] = item.command;
      if (t == 6) {
        EXPECT_EQ(item.help, " ");
        EXPECT_EQ(item.hotLetter, 0);
      } else if (item.command != 50) {  // About has no hot letter
        EXPECT_NE(item.hotLetter, 0) << item.text;
      }
    }
    EXPECT_EQ(got, commands[t]);
  }
  EXPECT_EQ(barKeys, (std::map<int, int>{{97, 101}, {114, 201}}));
  // Indexes count from 0 in the order of the commands table: titles[5].items[10] is command 512
  // and titles[1].items[7] is command 106.
  EXPECT_EQ(titles[0].entry.help, "Who, what, where");
  EXPECT_EQ(titles[4].entry.help, "Maintain data contol & description tables");
  EXPECT_EQ(titles[5].items[10].help, "Switches too and from 43/50 lines on report display");
  EXPECT_EQ(titles[1].items[7].help, "Return the data held on your back-up disk.");
  // The three items whose hot letter is R, each in its own menu.
  EXPECT_EQ(titles[5].items[7].hotLetter, 'R');
  EXPECT_EQ(titles[1].items[4].hotLetter, 'R');
  EXPECT_EQ(titles[2].items[0].hotLetter, 'R');
  EXPECT_EQ(titles[0].items[1].hotLetter, 'X');
}

// The desktop row by row, as CP437 text.
std::string rowOf(const screen::Screen& s, int row) { return s.rowText(row); }

TEST(Desktop, RowsColumnsAndAttributes) {
  screen::Screen s(25);
  paintDesktop(s, 5, 3, 1995, false, 0);
  // Day and month carry no leading zeros. The row adds up to the full width: 69 + 8 + 3 = 80.
  EXPECT_EQ(rowOf(s, 1), std::string(69, ' ') + "5:3:1995" + std::string(3, ' '));
  for (int r = 2; r <= 24; ++r) EXPECT_EQ(rowOf(s, r), std::string(80, '\xB0')) << r;
  EXPECT_EQ(rowOf(s, 25), std::string(8, ' ') + "\xB3" + std::string(55, ' ') + "Records=0" +
                              std::string(7, ' '));
  // One row stands for each band: 1 for the top line, 12 for the background, 25 for the bottom
  // line. The column comes first in at(), and both coordinates start at 1.
  for (int c = 1; c <= 80; ++c) {
    EXPECT_EQ(s.at(c, 1).attr, 0x1F);
    EXPECT_EQ(s.at(c, 12).attr, 0x0F);
    EXPECT_EQ(s.at(c, 25).attr, 0x1F);
  }
}

TEST(Desktop, SelectionMarkerCountAndDates) {
  struct Case {
    int day, month, year;
    bool selection;
    std::int32_t count;
    std::string top, bottom;
  };
  const std::vector<Case> cases = {
      {1, 1, 1996, true, 1234, "1:1:1996", " *SEL*  \xB3"},
      {31, 12, 2026, false, 12345678, "31:12:2026", std::string(8, ' ') + "\xB3"},
  };
  for (const Case& c : cases) {
    screen::Screen s(25);
    paintDesktop(s, c.day, c.month, c.year, c.selection, c.count);
    // The date starts at offset 69 and owns the last 11 columns, so "31:12:2026" leaves one space
    // and "1:1:1996" leaves three.
    EXPECT_EQ(rowOf(s, 1).substr(69, c.top.size()), c.top);
    EXPECT_EQ(rowOf(s, 1).substr(69 + c.top.size()), std::string(11 - c.top.size(), ' '));
    EXPECT_EQ(rowOf(s, 25).substr(0, 9), c.bottom);
    // The count owns the last 16 columns, 8 of them for "Records=": 1234 is followed by four
    // spaces, 12345678 by none. A new case must stay within eight digits, because the padding
    // length is unsigned and would wrap.
    EXPECT_EQ(rowOf(s, 25).substr(64), ("Records=" + std::to_string(c.count)).append(
                                           16 - 8 - std::to_string(c.count).size(), ' '));
  }
}

TEST(MemoryCommand, MessageWindowShowsTheNumber) {
  // The script must be installed before the window opens. Snap captures the screen while the
  // message is up and Enter then closes it; keysLeft() at the end shows that both were consumed.
  screen::ScriptedBackend& backend = screen::installScriptedConsole("<Snap><Enter>");
  showFreeMemory();
  const std::string shown = backend.lastScreen();
  EXPECT_TRUE(std::regex_search(shown, std::regex("TALVEX message"))) << shown;
  // The amount varies by machine, so just its form is checked: at least one digit, with no leading
  // zero.
  EXPECT_TRUE(std::regex_search(shown, std::regex(" Free Memory is [1-9][0-9]* Bytes "))) << shown;
  EXPECT_EQ(backend.keysLeft(), 0u);
}

}  // namespace
}  // namespace talvex::app
