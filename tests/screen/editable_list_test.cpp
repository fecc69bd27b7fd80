// Editable lists: typing over the editable part of lines, F10 files, Esc gives the lines back.
#include "screen/editable_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widget_harness.h"

namespace talvex::screen {
namespace {

using testing::rows;
using testing::screenRows;
using testing::snapshots;

// Substitute lines: a 12-character group name, "=", the entry's text.
const std::vector<std::string> kLines = {"Others      =Fuel        ", "Others      =Oil         ",
                                         "Others      =Rent        "};

// The frame takes columns 26 and 54 and rows 3 and 7, which leaves 27 columns and 3 rows inside.
// The 25-character lines of kLines therefore fit without scrolling.
ListWindow substituteWindow() {
  ListWindow w;
  w.col1 = 26;
  w.row1 = 3;
  w.col2 = 54;
  w.row2 = 7;
  w.title = "Substitute   Type list     ";
  w.style.frameAttr = 15;
  return w;
}

// Only the 12 columns before the equals sign can be typed over; the rest of each line is shown but
// not edited. Inserting and deleting lines is not switched on here, which a later test relies on.
EditableListOptions groupPart() {
  EditableListOptions o;
  o.editWidth = 12;
  return o;
}

TEST(EditableList, TypesOverTheEditablePartAndFilesOnF10) {
  // Heating is longer than Others, so typing over it leaves no old letters behind. Home puts the
  // cursor back in the first column before the second word is typed.
  auto& backend = installScriptedConsole("Heating<Down><Home>Heating<Snap><F10>");
  EditableResult r = runEditableList(kLines, substituteWindow(), groupPart());
  EXPECT_TRUE(r.filed());
  EXPECT_EQ(r.lines, (std::vector<std::string>{"Heating     =Fuel        ",
                                               "Heating     =Oil         ",
                                               "Others      =Rent        "}));
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(rows(snaps[0], 3, 7),
            "                         ┌Substitute   Type list     ┐\n"
            "                         │Heating     =Fuel          │\n"
            "                         │Heating     =Oil           │\n"
            "                         │Others      =Rent          │\n"
            "                         └───────────────────────────┘");
  // The text starts at column 27, so seven letters leave the cursor at 34; the second line is on
  // row 5.
  EXPECT_EQ(backend.snapshotText().substr(0, 38), "=== snapshot 1 rows=25 cursor=34,5 ===");
  // Five empty rows joined by four newlines: the window is gone once the call returns.
  EXPECT_EQ(screenRows(3, 7), "\n\n\n\n");
}

TEST(EditableList, TheCursorsLineIsHighlighted) {
  auto& backend = installScriptedConsole("<Down><Snap><F10>", true);
  ListWindow w = substituteWindow();
  runEditableList(kLines, w, groupPart());
  auto attrs = testing::snapshotAttrs(backend);
  ASSERT_EQ(attrs.size(), 1u);
  // Columns 27 and 53 are the first and last inside the frame, so the highlight covers the full
  // width and not just the 12 columns that can be edited.
  EXPECT_EQ(testing::attrAt(attrs[0], 27, 5), groupPart().current);
  EXPECT_EQ(testing::attrAt(attrs[0], 53, 5), groupPart().current);
  EXPECT_EQ(testing::attrAt(attrs[0], 27, 4), w.style.text);
  EXPECT_EQ(testing::attrAt(attrs[0], 26, 3), 15);  // the frame in the attribute asked for
}

TEST(EditableList, EditingKeysStayInsideTheEditablePart) {
  // Every case works within 12 columns. In the first, A to K fill eleven of them and L to P each
  // land on the twelfth, so P remains. End goes just after the last nonblank character, column 7
  // for Others. Del pulls the group name left and fills column 12 with a blank, which keeps the
  // equals sign in place. At the first column Left and Backspace do nothing.
  struct {
    const char* keys;
    const char* line0;
  } cases[] = {
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKP=Fuel        "},  // the last column is typed over
      {"<End>s", "Otherss     =Fuel        "},
      {"<End><BS><BS>", "Othe        =Fuel        "},
      {"<Del><Del>", "hers        =Fuel        "},        // "=" and the text stay put
      {"<Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right><Right>"
       "<Right>x",
       "Others     x=Fuel        "},
      {"<Left><BS>X", "Xthers      =Fuel        "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    installScriptedConsole(std::string(c.keys) + "<F10>");
    EditableResult r = runEditableList(kLines, substituteWindow(), groupPart());
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], c.line0);
    EXPECT_EQ(r.lines[1], kLines[1]);
  }
}

TEST(EditableList, EscGivesTheLinesBackUnchanged) {
  // Two lines are changed before Esc, so edits on a line the cursor has already left must be
  // dropped too.
  installScriptedConsole("Changed<Down>More<Esc>");
  EditableResult r = runEditableList(kLines, substituteWindow(), groupPart());
  EXPECT_FALSE(r.filed());
  EXPECT_EQ(r.lines, kLines);
}

TEST(EditableList, InsertAndDeleteLinesWhenAllowed) {
  EditableListOptions o;
  o.insertDelete = true;
  // Ins opens an empty line above the current one, giving new, one, two, three. Two Downs from new
  // reach two, which Ctrl-Y removes.
  installScriptedConsole("<Ins>new<Down><Down><C-y><F10>");
  EditableResult r = runEditableList({"one", "two", "three"}, substituteWindow(), o);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"new", "one", "three"}));

  // With inserting and deleting off, both keys are ignored and x replaces the first letter of one.
  // The result is not padded to the 12 columns of the editable part.
  installScriptedConsole("<Ins><C-y>x<F10>");
  r = runEditableList({"one"}, substituteWindow(), groupPart());  // not allowed: typed over
  EXPECT_EQ(r.lines, (std::vector<std::string>{"xne"}));

  // Ctrl-Y on an empty list must do no harm, and Ins must still be able to make the first line.
  installScriptedConsole("<C-y><Ins>a<F10>");
  r = runEditableList({}, substituteWindow(), o);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"a"}));
}

TEST(EditableList, ScrollsDownAndSideways) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 6; ++i) lines.push_back(std::string(30, 'a' + i - 1));
  auto& backend = installScriptedConsole("<End><PgDn><End><Snap><Esc>");
  EditableListOptions o;
  o.editWidth = 30;
  runEditableList(lines, substituteWindow(), o);
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 1u);
  // Three rows shown; the cursor at column 30 of line 6 shifts the view three columns.
  EXPECT_EQ(rows(snaps[0], 4, 6),
            "                         │ddddddddddddddddddddddddddd│\n"
            "                         │eeeeeeeeeeeeeeeeeeeeeeeeeee│\n"
            "                         │fffffffffffffffffffffffffff│");
}

}  // namespace
}  // namespace talvex::screen
