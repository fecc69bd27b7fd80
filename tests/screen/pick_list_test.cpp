// Pick lists over scripted keys: the window, the highlight, filters, scrolling and the hook.
#include "screen/pick_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widget_harness.h"

namespace talvex::screen {
namespace {

using testing::rows;
using testing::screenRows;
using testing::snapshots;

// The blank entry 0 can be highlighted and picked like the others. Cash and Car loan share their
// first letter, which the tests of letter jumps and of the filter depend on.
const std::vector<std::string> kAccounts = {"              ", "Bank          ", "Cash          ",
                                            "Visa card     ", "Car loan      "};

PickListOptions accountList() {
  PickListOptions o;
  o.col = 51;
  o.row = 3;
  o.title = "---Account----";
  // Codes 24 and 25 are the up and down arrows of CP437, so the snapshot shows them as ↑↓.
  o.helpLine = std::string("use ") + char(24) + char(25) + " to select then Return";
  o.helpCol = 7;
  o.helpRow = 23;
  return o;
}

TEST(PickList, ShowsTheEntriesInATitledWindowAndRestoresTheScreen) {
  auto& backend = installScriptedConsole("<Snap><Down><Down><Snap><Enter>");
  console().screen().write(7, 23, "an earlier help line that is longer", makeAttr(kWhite, kBlue));
  PickResult r = runPickList(kAccounts, accountList());
  EXPECT_TRUE(r.picked());
  EXPECT_EQ(r.index, 2);

  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 2u);
  // The inside is 16 columns wide although the entries have 14: the title also has 14 and needs a
  // line character on either side of it.
  EXPECT_EQ(rows(snaps[0], 3, 9),
            "                                                  ┌─---Account----─┐\n"
            "                                                  │                │\n"
            "                                                  │Bank            │\n"
            "                                                  │Cash            │\n"
            "                                                  │Visa card       │\n"
            "                                                  │Car loan        │\n"
            "                                                  └────────────────┘");
  EXPECT_EQ(rows(snaps[0], 23, 23), "      use ↑↓ to select then Return longer");

  // Closed: the window is gone and the earlier help line is back.
  EXPECT_EQ(screenRows(3, 9), "\n\n\n\n\n\n");
  // The list must save what its help line covers, not merely blank it, for this text to come back
  // whole.
  EXPECT_EQ(screenRows(23, 23), "      an earlier help line that is longer");
}

TEST(PickList, HighlightColourFollowsTheCursor) {
  installScriptedConsole("<Down><Down><Enter>");
  PickListOptions o = accountList();
  std::vector<Attr> seen;
  o.keyHook = [&](Key&, int highlighted) {
    // Column 52 is the first one inside the frame at 51, and row 4 is the first entry's, below the
    // frame at row 3. Adding the highlighted index works because the whole list fits without
    // scrolling.
    seen.push_back(console().screen().at(52, 4 + highlighted).attr);
    return KeyAnswer::notHandled();
  };
  runPickList(kAccounts, o);
  // The hook runs once for each of the three keys, before the key takes effect, so it looks at
  // entries 0, 1 and 2 in turn.
  EXPECT_EQ(seen, std::vector<Attr>(3, o.highlight));
}

TEST(PickList, KeysChooseLeaveAndJumpByLetter) {
  // Up and Down stop at the ends, whereas a letter searches on from the entry after the highlight
  // and wraps round. From 0, "c" finds Cash at 2, a second one Car loan at 4, a third Cash again.
  // Letter case does not matter. Since Esc also returns an index, a caller has to look at the
  // outcome to know whether anything was picked.
  struct {
    const char* keys;
    int initial;
    PickResult::Outcome outcome;
    int index;
  } cases[] = {
      {"<Enter>", 0, PickResult::kPicked, 0},
      {"<End><Enter>", 0, PickResult::kPicked, 4},
      {"<End><Down><Enter>", 0, PickResult::kPicked, 4},
      {"<Up><Enter>", 0, PickResult::kPicked, 0},
      {"<Esc>", 3, PickResult::kLeft, 3},     // Esc tells where the highlight was
      {"c<Enter>", 0, PickResult::kPicked, 2},
      {"cc<Enter>", 0, PickResult::kPicked, 4},  // the next entry with that letter
      {"ccc<Enter>", 0, PickResult::kPicked, 2},  // and round again
      {"V<Enter>", 0, PickResult::kPicked, 3},
      {"z<Enter>", 1, PickResult::kPicked, 1},    // no entry: stays
      {"<Enter>", 9, PickResult::kPicked, 0},     // an initial out of range starts at the top
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    installScriptedConsole(c.keys);
    PickListOptions o = accountList();
    o.initial = c.initial;
    PickResult r = runPickList(kAccounts, o);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.index, c.index);
  }
}

TEST(PickList, FilterShowsSomeEntriesAndReturnsTheirOwnIndexes) {
  auto& backend = installScriptedConsole("<Snap><Down><Enter>");
  PickListOptions o = accountList();
  o.title = "Cust";
  // Keeps entries 0, 2 and 4. One Down moves to the second line shown, and the result is 2, the
  // index in the full list, not the position 1 among the lines shown.
  o.filter = [](const std::string& e) { return e[0] == ' ' || e[0] == 'C'; };
  PickResult r = runPickList(kAccounts, o);
  EXPECT_EQ(r.index, 2);
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 1u);
  // With a short title the entries set the width: "Cust" and its two line characters need 6
  // columns, the entries 14.
  EXPECT_EQ(rows(snaps[0], 3, 7),
            "                                                  ┌─────Cust─────┐\n"
            "                                                  │              │\n"
            "                                                  │Cash          │\n"
            "                                                  │Car loan      │\n"
            "                                                  └──────────────┘");
}

TEST(PickList, LongListsScrollWithinTheirRows) {
  std::vector<std::string> entries;
  for (int i = 1; i <= 30; ++i) entries.push_back("Entry " + std::to_string(i));
  auto& backend =
      installScriptedConsole("<End><Snap><PgUp><Snap><Home><PgDn><Down><Snap><Enter>");
  PickListOptions o;
  o.col = 10;
  o.row = 2;
  o.title = "T";
  o.maxRows = 4;
  PickResult r = runPickList(entries, o);
  // Entry numbers start at 1 and indexes at 0, so Entry 6 is index 5.
  EXPECT_EQ(r.index, 5);
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 3u);
  EXPECT_EQ(rows(snaps[0], 3, 6),
            "         │Entry 27│\n         │Entry 28│\n         │Entry 29│\n         │Entry 30│");
  EXPECT_EQ(rows(snaps[1], 3, 6),
            "         │Entry 23│\n         │Entry 24│\n         │Entry 25│\n         │Entry 26│");
  EXPECT_EQ(rows(snaps[2], 3, 6),
            "         │Entry 5 │\n         │Entry 6 │\n         │Entry 7 │\n         │Entry 8 │");
}

TEST(PickList, WindowMovesLeftToStayOnTheScreen) {
  auto& backend = installScriptedConsole("<Snap><Esc>");
  PickListOptions o;
  // The window needs 14 columns and would run from 75 to 88. It is moved left to start at 67,
  // hence the 66 spaces before the frame.
  o.col = 75;
  o.row = 3;
  PickResult r = runPickList({"Twelve chars"}, o);
  EXPECT_EQ(r.outcome, PickResult::kLeft);
  EXPECT_EQ(r.index, 0);
  // 12 characters and the frame end on column 80.
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(rows(snaps[0], 3, 5), std::string(66, ' ') + "┌────────────┐\n" +
                                      std::string(66, ' ') + "│Twelve chars│\n" +
                                      std::string(66, ' ') + "└────────────┘");
}

TEST(PickList, HookSeesKeysFirstAndCanEndTheList) {
  installScriptedConsole("<Down>x<Ins>");
  PickListOptions o = accountList();
  std::vector<int> highlights;
  o.keyHook = [&](Key& key, int highlighted) {
    // Recorded before the key is acted on: Down is seen at 0, then "x" and Ins at 1.
    highlights.push_back(highlighted);
    if (key == kInsert) return KeyAnswer::end(55);
    // A handled key goes no further, so the list does not take "x" as a letter to jump to.
    if (key == 'x') return KeyAnswer::handled();
    return KeyAnswer::notHandled();
  };
  PickResult r = runPickList(kAccounts, o);
  EXPECT_EQ(r.outcome, PickResult::kEnded);
  EXPECT_EQ(r.code, 55);
  // A list ended by the hook still reports the highlight, next to the hook's own code.
  EXPECT_EQ(r.index, 1);
  EXPECT_EQ(highlights, (std::vector<int>{0, 1, 1}));
}

TEST(PickList, NothingShownMeansNothingToPick) {
  // With no entry shown, Enter picks nothing and Down has nowhere to go, so the list runs on until
  // Esc.
  installScriptedConsole("<Enter><Down><Esc>");
  PickListOptions o = accountList();
  o.filter = [](const std::string&) { return false; };
  PickResult r = runPickList(kAccounts, o);
  EXPECT_EQ(r.outcome, PickResult::kLeft);
  // With no highlight to report the index is -1, so it must be checked before it is used as a
  // subscript.
  EXPECT_EQ(r.index, -1);
}

}  // namespace
}  // namespace talvex::screen
