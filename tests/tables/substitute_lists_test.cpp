/*
 * Drives the substitute list editors for types (406) and accounts (407) with scripted keys and
 * checks the screen, the files and the tables in memory. An editor shows one line per table entry
 * from entry 2 on, a 12-character name before the entry's text. F10 files the names in TPGROUP.TXT
 * or AGROUP.TXT, and Esc drops the edits. Entries with equal names form one group, numbered by the
 * first of them counted from entry 2. The last tests call the window and line builders directly,
 * without a console.
 */
#include "tables/substitute_lists.h"

#include <gtest/gtest.h>

#include "maintenance_fixture.h"
#include "platform/dos_file.h"
#include "shell/report_flags.h"

namespace talvex::tables {
namespace {

using testing::MaintenanceTest;

const std::string kBlank14(14, ' ');
const std::string kOthers = "Others      ";

class SubstituteTest : public MaintenanceTest {
 protected:
  // A fresh installation with these accounts after the blank one.
  void withAccounts(const std::vector<std::string>& names) {
    install();
    std::vector<std::string> lines{kBlank14};
    lines.insert(lines.end(), names.begin(), names.end());
    // The account file is replaced after install, so reload must follow for the tables in memory
    // to match it.
    writeRaw("TACTYPE.TXT", crlf(lines));
    reload();
  }
};

TEST_F(SubstituteTest, FirstUseWithFourAccountsCreatesTheFileAndShowsThreeLines) {
  withAccounts({"Bank", "Cash", "Visa"});
  shell::groupAccounts = true;
  run(407, "<Snap><Esc>");
  // Leaving with Esc still leaves a new file with a line for each of the four entries, the blank
  // one included.
  EXPECT_EQ(fileLines("AGROUP.TXT"), (std::vector<std::string>(4, kOthers)));
  EXPECT_FALSE(shell::groupAccounts);
  const auto s = shots();
  ASSERT_EQ(s.size(), 1u);
  // Three edit lines plus one empty row inside a frame from column 26, rows 3 to 8.
  EXPECT_EQ(s[0][2].substr(s[0][2].find("┌")), "┌Substitute   A/C list      ┐");
  // Columns 26 to 54: the frame around three edit lines and one empty row.
  EXPECT_EQ(s[0][3], std::string(25, ' ') + "│Others      =Bank          │");
  EXPECT_EQ(s[0][4], std::string(25, ' ') + "│Others      =Cash          │");
  EXPECT_EQ(s[0][5], std::string(25, ' ') + "│Others      =Visa          │");
  EXPECT_EQ(s[0][6], std::string(25, ' ') + "│                           │");
  EXPECT_EQ(s[0][7], std::string(25, ' ') + "└───────────────────────────┘");
  bool prompt = false;
  for (const std::string& row : s[0]) {
    prompt |= row.find("Account substitute, PF10 to action, Esc. to leave") != std::string::npos;
  }
  EXPECT_TRUE(prompt);
  ASSERT_TRUE(descriptionTables.accountGroupMap.built());
  // Entry 1 is named Others too, yet entry 4 is in group 2: entry 1 does not count when an equal
  // name is looked for.
  EXPECT_EQ(descriptionTables.accountGroupMap.groupOf(4), 2);
}

TEST_F(SubstituteTest, FrameIsDrawnInAttributeFifteen) {
  withAccounts({"Bank"});
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><Esc>", true);
  editSubstitutes(shell::CommandId::kAccountSubstitutes);
  const auto attrs = screen::testing::snapshotAttrs(keys);
  ASSERT_EQ(attrs.size(), 1u);
  EXPECT_EQ(screen::testing::attrAt(attrs[0], 26, 3), 15);
  EXPECT_EQ(screen::testing::attrAt(attrs[0], 54, 4), 15);
  EXPECT_EQ(screen::testing::attrAt(attrs[0], 40, 6), 15);  // bottom edge: 1 line + 1 row + 4
}

TEST_F(SubstituteTest, TypedNamesAreFiledAndGroupTheEntries) {
  withAccounts({"Bank", "Cash", "Visa", "Amex"});
  // Typing overwrites the name that is there, so Money needs a space after it to cover the s of
  // Others. Home returns to the first column before the next name is typed.
  run(407, "Money <Down><Home>Money <Down><Home>Cards <Down><Home>cards <F10>");
  EXPECT_EQ(fileLines("AGROUP.TXT"), (std::vector<std::string>{kOthers, "Money       ", "Money       ",
                                                                "Cards       ", "cards       "}));
  const GroupMap& map = descriptionTables.accountGroupMap;
  EXPECT_EQ(map.groupOf(1), 1);
  EXPECT_EQ(map.groupOf(2), 2);
  EXPECT_EQ(map.groupOf(3), 2);
  EXPECT_EQ(map.groupOf(4), 4);
  EXPECT_EQ(map.groupOf(5), 5);  // names are compared as they are, case included
  EXPECT_EQ(descriptionTables.accountSubstitutes.names[1], "Money       ");
}

TEST_F(SubstituteTest, EscAfterEditingLeavesTheFileUnchanged) {
  withAccounts({"Bank", "Cash", "Visa"});
  run(407, "<Esc>");
  const std::string before = readRaw("AGROUP.TXT");
  run(407, "Money<Down>Money<Esc>");
  EXPECT_EQ(readRaw("AGROUP.TXT"), before);
  EXPECT_EQ(descriptionTables.accountSubstitutes.names[1], kOthers);
  EXPECT_EQ(descriptionTables.accountGroupMap.groupOf(3), 2);
}

TEST_F(SubstituteTest, OnlyTheBlankTypeDoesNothing) {
  install(false);
  run(406, "");  // reads no key
  EXPECT_FALSE(platform::fileExists("TPGROUP.TXT"));
}

TEST_F(SubstituteTest, TypeListWithHeatingGroup) {
  install(false);
  writeRaw("TTYPE.TXT", crlf({kBlank14, "Fuel", "Oil"}));
  reload(false);
  shell::groupTypes = true;
  run(406, "<Snap>Heating<Down><Home>Heating<F10>");
  EXPECT_FALSE(shell::groupTypes);
  EXPECT_EQ(fileLines("TPGROUP.TXT"),
            (std::vector<std::string>{kOthers, "Heating     ", "Heating     "}));
  EXPECT_EQ(descriptionTables.typeGroupMap.groupText(3), "2");
  EXPECT_EQ(shots()[0][2].substr(shots()[0][2].find("┌")), "┌Substitute   Type list     ┐");
}

TEST_F(SubstituteTest, AddingAFifthAccountExtendsTheFile) {
  withAccounts({"Bank", "Cash", "Visa"});
  // This run creates AGROUP.TXT; adding an account extends that file but does not create it.
  run(407, "<Esc>");
  run(405, "amex<F10>");
  const std::vector<std::string> lines = fileLines("AGROUP.TXT");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.back(), kOthers);
  EXPECT_EQ(descriptionTables.accountGroupMap.size(), 5);
}

TEST_F(SubstituteTest, ShortFileGetsALinePerEntryWhenFiled) {
  withAccounts({"Bank", "Cash", "Visa"});
  // Two lines serve four entries here. Entry 3 ends up with a blank name, and two Downs go from
  // entry 2 to entry 4, where Cards is typed.
  writeRaw("AGROUP.TXT", crlf({kOthers, "Money"}));
  reload();
  run(407, "<Down><Down>Cards<F10>");
  EXPECT_EQ(fileLines("AGROUP.TXT"),
            (std::vector<std::string>{kOthers, "Money       ", "            ", "Cards       "}));
}

TEST(SubstituteListWindow, HeightIsLinesPlusOneUpToSixteenRows) {
  struct Case {
    // Up to 16 lines the bottom edge is at lines + 5: the top edge at 3, the lines, an empty row,
    // then the edge, so 15 lines end at 20. From 17 lines on it stays at 20.
    int lines, bottom;
  } cases[] = {{1, 6}, {3, 8}, {15, 20}, {16, 21}, {17, 20}, {200, 20}};
  for (const Case& c : cases) {
    const screen::ListWindow w = substituteListWindow(c.lines, true);
    EXPECT_EQ(w.col1, 26);
    EXPECT_EQ(w.col2, 54);
    EXPECT_EQ(w.row1, 3);
    EXPECT_EQ(w.row2, c.bottom) << c.lines << " lines";
  }
}

TEST(SubstituteEditLines, NameEqualsSignAndEntryText) {
  DescriptionTable table;
  table.append(std::string(14, ' '));
  table.append("Fuel Oil");
  table.append("Diesel");
  SubstituteList list;
  list.present = true;
  // The first name belongs to entry 1, which gets no line. The second is cut to 12 characters, and
  // entry 3 has no name in the list, so its name is blank.
  list.names = {kOthers, "Heating long name"};
  EXPECT_EQ(substituteEditLines(list, table),
            (std::vector<std::string>{"Heating long=Fuel Oil    ", "            =Diesel      "}));
  EXPECT_EQ(substituteEditLines(list, table)[0].size(), 25u);
}

}  // namespace
}  // namespace talvex::tables
