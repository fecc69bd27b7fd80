// The pull-down menu bar: the definition format, keys, and what it draws.
#include "screen/menu_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/scripted_backend.h"

namespace talvex::screen {
namespace {

struct ParseCase {
  std::string definition;
  int ordinal;
  bool isTitle;
  std::string text, help;
  int command, barKey;
  char hot;
  bool disabled;
};

TEST(MenuDefinition, FieldsOfEachEntryForm) {
  const std::vector<ParseCase> cases = {
      // A title with one separator: help runs to the end, the command is the ordinal.
      {"\\ Data  \"Database Maintenence", 4, true, " Data  ", "Database Maintenence", 4, 0, 0, false},
      // The first entry is a title even without the marker.
      {" First\"help", 1, true, " First", "help", 1, 0, 0, false},
      {" ~A~dd Data...    \"Construct\"101\"97", 5, false, " ~A~dd Data...    ", "Construct", 101, 97, 'A', false},
      // Only the first marked letter counts, upper-cased.
      {" e~x~it ~Q~\"Leave\"107", 3, false, " e~x~it ~Q~", "Leave", 107, 0, 'X', false},
      {" Introduction   \" \"51", 44, false, " Introduction   ", " ", 51, 0, 0, false},
      // Numbers that are not plain decimals count as 0.
      {" Bad\"h\"12x", 2, false, " Bad", "h", 0, 0, 0, false},
      {" Spaced\"h\" 12\" 97", 2, false, " Spaced", "h", 0, 0, 0, false},
      {" Huge\"h\"65536\"70000", 2, false, " Huge", "h", 0, 0, 0, false},
      {" Empty\"h\"\"", 2, false, " Empty", "h", 0, 0, 0, false},
      // Disabled marker after the title marker, and on an item.
      {"\\_ Off\"gone", 9, true, " Off", "gone", 9, 0, 0, true},
      {"_ ~N~ope\"no\"300", 10, false, " ~N~ope", "no", 300, 0, 'N', true},
      // No separator at all: all text, empty help, the ordinal.
      {" Plain", 6, false, " Plain", "", 6, 0, 0, false},
      // A backslash later in the text is text.
      {" A\\B\"h\"7", 2, false, " A\\B", "h", 7, 0, 0, false},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.definition);
    ParsedDefinition p = parseMenuDefinition(c.definition, c.ordinal);
    EXPECT_EQ(p.isTitle, c.isTitle);
    EXPECT_EQ(p.entry.text, c.text);
    EXPECT_EQ(p.entry.help, c.help);
    EXPECT_EQ(p.entry.command, c.command);
    EXPECT_EQ(p.entry.barKey, c.barKey);
    EXPECT_EQ(p.entry.hotLetter, c.hot);
    EXPECT_EQ(p.entry.disabled, c.disabled);
  }
}

// A small menu: two titles, a disabled item, a disabled title, a bar key.
const std::vector<std::string> kDefinitions = {
    "\\ One \"first title",
    " ~A~lpha \"alpha help\"11\"97",
    "_ ~B~eta  \"beta help\"12",
    " ~G~amma \"gamma help\"13",
    "\\ Two \"second title",
    " ~D~elta    \"delta help\"21",
    " ~E~psilon  \"epsilon help\"22\"114",
    "\\_ Off \"off title",
    " ~Z~eta \"zeta\"31",
};

// A 25-row screen like the desktop: a blue top row, a shaded middle, a status row.
Screen desktop() {
  Screen s(25);
  s.fill(1, 1, 80, 1, ' ', 0x1F);
  s.fill(1, 2, 80, 24, 176, 0x0F);
  s.fill(1, 25, 80, 25, ' ', 0x1F);
  s.write(65, 25, "Records=0", 0x1F);
  return s;
}

struct MenuRun {
  int result;
  std::vector<std::string> screens;  // the screen at each key read, as UTF-8 text
  Screen after;
};

// Runs the menu with `keys`; fails the test when the keys run out.
MenuRun runMenu(MenuBar& menu, const std::vector<Key>& keys, bool openAtOnce = true) {
  MenuRun run{0, {}, desktop()};
  std::size_t next = 0;
  run.result = menu.activate(run.after, openAtOnce, [&]() -> Key {
    run.screens.push_back(screenText(run.after));
    if (next == keys.size()) throw KeysExhausted();
    return keys[next++];
  });
  return run;
}

std::string shade(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "░";
  return out;
}

std::string row(const std::string& screen, int r) {
  std::size_t start = 0;
  for (int i = 1; i < r; ++i) start = screen.find('\n', start) + 1;
  return screen.substr(start, screen.find('\n', start) - start);
}

TEST(MenuBar, BuildsTitlesAndItems) {
  MenuBar menu(kDefinitions);
  ASSERT_EQ(menu.titles().size(), 3u);
  EXPECT_EQ(menu.titles()[0].items.size(), 3u);
  EXPECT_EQ(menu.titles()[1].items.size(), 2u);
  EXPECT_TRUE(menu.titles()[2].entry.disabled);
  EXPECT_EQ(menu.titleColumn(0), 1);
  EXPECT_EQ(menu.titleColumn(1), 6);
  EXPECT_EQ(menu.titleColumn(2), 11);
}

TEST(MenuBar, OpensAtOnceAndShowsTheItemHelpCentred) {
  MenuBar menu(kDefinitions);
  MenuRun run = runMenu(menu, {kEnter});
  EXPECT_EQ(run.result, 11);
  const std::string& s = run.screens.at(0);
  EXPECT_EQ(row(s, 1), " One  Two  Off" + std::string(66, ' '));
  EXPECT_EQ(row(s, 2), "┌───────┐" + shade(71));
  EXPECT_EQ(row(s, 3), "│ Alpha │" + shade(71));
  EXPECT_EQ(row(s, 4), "│ Beta  │" + shade(71));
  EXPECT_EQ(row(s, 5), "│ Gamma │" + shade(71));
  EXPECT_EQ(row(s, 6), "└───────┘" + shade(71));
  EXPECT_EQ(row(s, 7), shade(80));
  // "alpha help" (10 characters) centred: columns 36-45.
  EXPECT_EQ(row(s, 25), std::string(35, ' ') + "alpha help" + std::string(19, ' ') +
                            "Records=0" + std::string(7, ' '));
}

TEST(MenuBar, AttributesOfHighlightHotLetterAndDisabledItem) {
  MenuBar menu(kDefinitions);
  Screen shown;
  std::size_t reads = 0;
  Screen s = desktop();
  menu.activate(s, true, [&]() -> Key {
    if (reads++ == 0) shown = s;
    return kEsc;
  });
  // Highlighted item and its hot letter differ from the plain item and its hot letter.
  const Attr selected = shown.at(3, 3).attr;
  const Attr selectedHot = shown.at(2, 3).attr;
  const Attr plain = shown.at(3, 5).attr;
  const Attr plainHot = shown.at(2, 5).attr;
  EXPECT_NE(selected, plain);
  EXPECT_NE(selectedHot, selected);
  EXPECT_NE(plainHot, plain);
  // The disabled item shows no hot letter colour and differs from an enabled one.
  EXPECT_EQ(shown.at(2, 4).attr, shown.at(3, 4).attr);
  EXPECT_NE(shown.at(3, 4).attr, plain);
  // The bar keeps the row's colour except for the current title.
  EXPECT_EQ(shown.at(7, 1).attr, 0x1F);
  EXPECT_NE(shown.at(2, 1).attr, 0x1F);
}

TEST(MenuBar, ArrowsSkipDisabledItemsAndTitles) {
  MenuBar menu(kDefinitions);
  // Down from Alpha skips the disabled Beta and reaches Gamma.
  EXPECT_EQ(runMenu(menu, {kDown, kEnter}).result, 13);
  // Up from Alpha wraps to Gamma.
  EXPECT_EQ(runMenu(menu, {kUp, kEnter}).result, 13);
  // End, Home.
  EXPECT_EQ(runMenu(menu, {kEnd, kHome, kEnter}).result, 11);
  // Right moves to Two; Right again skips the disabled Off and wraps to One.
  EXPECT_EQ(runMenu(menu, {kRight, kDown, kEnter}).result, 22);
  EXPECT_EQ(menu.currentTitle(), 1);
  EXPECT_EQ(runMenu(menu, {kRight, kEnter}).result, 11);
  EXPECT_EQ(runMenu(menu, {kLeft, kEnter}).result, 21);
}

TEST(MenuBar, HotLettersChooseWithinTheOpenPullDown) {
  MenuBar menu(kDefinitions);
  EXPECT_EQ(runMenu(menu, {'g'}).result, 13);
  EXPECT_EQ(runMenu(menu, {'G'}).result, 13);
  // The disabled item's letter, and a letter of another menu, do nothing.
  EXPECT_EQ(runMenu(menu, {'b', 'd', kEsc, kEsc}).result, MenuBar::kNoChoice);
}

TEST(MenuBar, BarKeysActOnlyOnTheBarAndCompareExactly) {
  MenuBar menu(kDefinitions);
  // Esc closes the pull-down; on the bar 97 chooses Alpha at once.
  EXPECT_EQ(runMenu(menu, {kEsc, 'a'}).result, 11);
  // 114 belongs to an item of another title: it chooses without opening that menu.
  MenuRun r = runMenu(menu, {kEsc, 'r'});
  EXPECT_EQ(r.result, 22);
  // Upper-case A is not 97; Esc on the bar leaves without a choice.
  EXPECT_EQ(runMenu(menu, {kEsc, 'A', kEsc}).result, MenuBar::kNoChoice);
  // Inside a pull-down the bar key is just a letter: 'r' is no hot letter of One.
  EXPECT_EQ(runMenu(menu, {'r', kEsc, kEsc}).result, MenuBar::kNoChoice);
}

TEST(MenuBar, BarHelpAndOpeningFromTheBar) {
  MenuBar menu(kDefinitions);
  MenuRun run = runMenu(menu, {kRight, kEnter, kEnter}, false);
  EXPECT_EQ(run.result, 21);
  // Closed at first: the title help shows, no pull-down.
  EXPECT_NE(row(run.screens[0], 25).find("first title"), std::string::npos);
  EXPECT_EQ(row(run.screens[0], 2), shade(80));
  EXPECT_NE(row(run.screens[1], 25).find("second title"), std::string::npos);
  EXPECT_NE(row(run.screens[2], 25).find("delta help"), std::string::npos);
}

TEST(MenuBar, LeavesTheScreenAsItFoundItExceptTheBar) {
  MenuBar menu(kDefinitions);
  MenuRun run = runMenu(menu, {kDown, kRight, kEnter});
  Screen expected = desktop();
  menu.drawBar(expected);
  EXPECT_EQ(screenText(run.after), screenText(expected));
  EXPECT_EQ(screenAttrText(run.after), screenAttrText(expected));
}

TEST(MenuBar, KeepsItsCurrentTitleBetweenActivations) {
  MenuBar menu(kDefinitions);
  runMenu(menu, {kRight, kEnter});
  MenuRun again = runMenu(menu, {kEnter});
  EXPECT_EQ(again.result, 21);
  EXPECT_EQ(row(again.screens[0], 3), shade(5) + "│ Delta    │" + shade(63));
}

TEST(MenuBar, PullDownStaysOnTheScreenAtTheRightEdge) {
  std::vector<std::string> defs = {"\\" + std::string(70, 'x') + "\"t", " item\"h\"1",
                                   "\\ Far\"f", " a long item text here\"h\"5"};
  MenuBar menu(defs);
  MenuRun run = runMenu(menu, {kRight, kEnter});
  EXPECT_EQ(run.result, 5);
  // The box is 24 wide: it is moved left to end at column 80.
  EXPECT_EQ(row(run.screens.at(1), 3), shade(56) + "│ a long item text here│");
}

}  // namespace
}  // namespace talvex::screen
