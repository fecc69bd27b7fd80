/*
 * Runs the table commands 401 to 405 with scripted keys and compares the table files, the tables
 * in memory, screen snapshots and the sound log. A submitted text is normalised and then added at
 * the end, refused as a duplicate, or taken as a step of a rename, which
 * maintenanceState.renameStage tracks between submissions. The tests that work on files begin with
 * install, and their key scripts include the keys that answer messages. The Ins pop-up and
 * addTypeGroupEntry are checked against the same tables.
 */
#include "tables/table_maintenance.h"

#include <gtest/gtest.h>

#include "maintenance_fixture.h"
#include "platform/dos_file.h"
#include "shell/address_book.h"
#include "app/main_loop.h"
#include "tables/group_map.h"

namespace talvex::tables {
namespace {

using testing::MaintenanceTest;

const std::string kBlank14(14, ' ');

// ---- Normalising ----

TEST(NormaliseEntryText, NumbersWordsAndVat) {
  // A text that is a number once its spaces are gone is rounded to one decimal. Other texts are
  // words: each starts with a capital and goes on in small letters, and a leading vat becomes VAT.
  // Both are cut or filled to 12 characters. A lone minus or point has no digit and 1.2.3 has two
  // points, so these count as words.
  struct Case {
    std::string typed, stored;
  } cases[] = {
      {"fuel oil", "Fuel Oil    "},
      {"HEATING OIL", "Heating Oil "},
      {"vat refund", "VAT Refund  "},
      {"Vatable", "VATable     "},
      {"12.345", "12.3        "},
      {"17.50", "17.5        "},
      {"12.35", "12.4        "},  // half away from zero on the decimal digits
      {"9.95", "10.0        "},
      {"-2.25", "-2.3        "},
      {".5", "0.5         "},
      {"-.5", "-0.5        "},
      {"5.", "5.0         "},
      {"1 2.3 4", "12.3        "},  // spaces go before the number test
      {"-", "-           "},
      {".", ".           "},
      {"1.2.3", "1.2.3       "},
      {"a long description here", "A Long Descr"},
      {"two  spaces", "Two  Spaces "},
      {"replace it", "Replace It  "},
      {"repv 17.5", "Repv 17.5   "},
      {"caf\x82 au lait", "Caf\x82 Au Lait"},  // bytes above 127 keep their value
      {"\x9a" "bel", "\x9a" "bel        "},
      {"", "            "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(normaliseEntryText(c.typed), c.stored) << "typed: " << c.typed;
  }
}

// ---- The Tables form, one added entry per command ----

struct AddCase {
  int command;  // the menu number
  std::string keys;
  TableKind table;
  std::string line;  // the new last line of the file
};

TEST_F(MaintenanceTest, EachCommandAddsItsNormalisedEntryAtTheEnd) {
  const AddCase cases[] = {
      {401, "fuel oil<F10>", TableKind::kTypes, "Fuel Oil    "},
      {401, "12.345<F10>", TableKind::kTypes, "12.3        "},
      {401, "vat refund<Tab><Enter>", TableKind::kTypes, "VAT Refund  "},
      {402, "heating<A-o>", TableKind::kTypeGroups, "Heating     "},
      {404, "exempt<F10>", TableKind::kVat, "Exempt      "},
      {405, "bank<F10>", TableKind::kAccounts, "Bank        "},
  };
  for (const AddCase& c : cases) {
    install();
    const int before = descriptionTables.table(c.table).count();
    run(c.command, c.keys);
    const std::vector<std::string> lines = fileLines(tableFileName(c.table));
    ASSERT_EQ(static_cast<int>(lines.size()), before + 1) << c.keys;
    EXPECT_EQ(lines.back(), c.line) << c.keys;
    EXPECT_EQ(descriptionTables.table(c.table).count(), before + 1) << c.keys;
    // In memory the text is filled to 14 characters and followed by a 0, so the 12-character line
    // needs two more spaces before the 0.
    EXPECT_EQ(descriptionTables.table(c.table).entry(before + 1), c.line + "  0") << c.keys;
    if (attributesWork()) {
      EXPECT_TRUE(platform::isHidden(tableFileName(c.table))) << c.keys;
    }
    // Each case needs an empty directory for its install. The current directory is removed here as
    // well, so it must be entered again although its path is the same.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
}

TEST_F(MaintenanceTest, FormShowsEveryFieldWithOnlyTheChosenOneTakingInput) {
  install();
  // Three Tabs go from the text to OK, to Cancel and back to the text, so the second snapshot must
  // show the prompt of the text field again.
  run(401, "<Snap><Tab><Tab><Tab><Snap><Esc>");
  const auto s = shots();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(screen::testing::rows(s[0], 5, 14),
            "    │         Type:                    │\n"
            "    │                                  │\n"
            "    │   Type Group:                    │\n"
            "    │                                  │\n"
            "    │    Cust/Supp:                    │\n"
            "    │       c,s,o,e                    │\n"
            "    │                                  │\n"
            "    │          Vat:                    │\n"
            "    │                                  │\n"
            "    │      Account:                    │")
      << screen::testing::rows(s[0], 1, 25);
  EXPECT_NE(s[0][18].find("OK"), std::string::npos);
  EXPECT_NE(s[0][18].find("Cancel"), std::string::npos);
  EXPECT_NE(s[0][22].find(" Enter new Type, check carefully before 'OK'"), std::string::npos);
  // Tab goes round OK and Cancel only: the other fields never get the cursor.
  EXPECT_NE(s[1][22].find(" Enter new Type, check carefully before 'OK'"), std::string::npos);
  EXPECT_EQ(descriptionTables.types.count(), 3);
}

TEST_F(MaintenanceTest, HelpKeyShowsTheTablesHelpPage) {
  install();
  writeRaw("HELPB.TVX", crlf({"How to add to the tables"}));
  run(403, "<F1><Snap><Esc><Esc>");
  const auto s = shots();
  ASSERT_EQ(s.size(), 1u);
  bool shown = false;
  for (const std::string& row : s[0]) {
    shown |= row.find("How to add to the tables") != std::string::npos;
  }
  EXPECT_TRUE(shown);
}

TEST_F(MaintenanceTest, WithoutVatTheVatFieldIsLeftOutAndVatCommandDoesNothing) {
  install(false);
  run(404, "");  // reads no key
  run(401, "<Snap><Esc>");
  const auto s = shots();
  // Snapshot rows count from 0: index 11 is screen row 12, where the form with VAT shows its Vat
  // field. That row is left empty, and Account keeps its place on row 14.
  EXPECT_EQ(s[0][11].find("Vat:"), std::string::npos) << s[0][11];
  EXPECT_NE(s[0][13].find("Account:"), std::string::npos);
}

TEST_F(MaintenanceTest, EmptyTextKeepsTheFormOpenAndCancelAddsNothing) {
  install();
  const std::string before = readRaw("TTYPE.TXT");
  // Both an empty text and one of spaces only are refused. The snapshot proves that the form is
  // still reading keys after the second F10.
  run(401, "<F10>   <F10><Snap><Esc>");
  EXPECT_EQ(shots().size(), 1u);
  EXPECT_EQ(readRaw("TTYPE.TXT"), before);
  run(401, "oil<Tab><Tab><Enter>");  // the Cancel button
  EXPECT_EQ(readRaw("TTYPE.TXT"), before);
  EXPECT_EQ(descriptionTables.types.count(), 3);
}

TEST_F(MaintenanceTest, LongerTextIsCutWithoutABeep) {
  install();
  screen::testing::BeepCounter beeps;
  run(405, "electricity board account<F10>");
  EXPECT_EQ(beeps.count(), 0);
  EXPECT_EQ(fileLines("TACTYPE.TXT").back(), "Electricity ");
  run(401, "1 234 567 890 123.4<F10>");  // the first 14 characters hold 1234567890 only
  // The input is cut to 14 characters before its spaces are removed, so .4 is lost. The ten digits
  // left gain a decimal and fill the 12 characters exactly.
  EXPECT_EQ(fileLines("TTYPE.TXT").back(), "1234567890.0");
}

TEST_F(MaintenanceTest, DuplicateShowsTheMessageAndKeepsTheFormOpen) {
  install();
  run(401, "fuel oil<F10>");
  const std::string before = readRaw("TTYPE.TXT");
  // The comparison uses the normalised text, so FUEL OIL matches the stored Fuel Oil. Enter
  // answers the message, and the same form then takes diesel.
  run(401, "FUEL OIL<F10><Snap><Enter>diesel<F10>");
  const auto s = shots();
  ASSERT_EQ(s.size(), 1u);
  bool shown = false;
  for (const std::string& row : s[0]) shown |= row.find("Duplicate entry, not inserted") != std::string::npos;
  EXPECT_TRUE(shown);
  EXPECT_EQ(fileLines("TTYPE.TXT"),
            (std::vector<std::string>{kBlank14, "VAT Payment   ", "VAT Receipt   ", "Fuel Oil    ",
                                      "Diesel      "}));
  EXPECT_NE(readRaw("TTYPE.TXT"), before);
}

TEST_F(MaintenanceTest, RenameKeepsTheEntryNumberInThreeSteps) {
  install();
  run(401, "fuel oil<F10>");
  run(401, "diesel<F10>");
  // A rename takes three submissions: the words replace it, the old name and the new name. Each of
  // the first two is answered by a message, which Enter dismisses before the next text is typed.
  run(401,
      "replace it<F10><Snap><Enter>"  // " Enter the name to be changed "
      "fuel oil<F10><Snap><Enter>"    // " Now replacement text "
      "heating oil<F10>");
  const auto s = shots();
  ASSERT_EQ(s.size(), 2u);
  auto shows = [](const std::vector<std::string>& shot, const std::string& text) {
    for (const std::string& row : shot) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(shows(s[0], " Enter the name to be changed "));
  EXPECT_TRUE(shows(s[1], " Now replacement text "));
  // A rename writes the whole table back with 14-character lines, so Diesel is wider here than the
  // 12 characters its add wrote. An add leaves the other lines at the width they had.
  EXPECT_EQ(fileLines("TTYPE.TXT"),
            (std::vector<std::string>{kBlank14, "VAT Payment   ", "VAT Receipt   ",
                                      "Heating Oil   ", "Diesel        "}));
  EXPECT_EQ(descriptionTables.types.entry(4), "Heating Oil   0");
  EXPECT_EQ(descriptionTables.types.count(), 5);
  // One tone for each of the two rename messages; the plain adds before them make no sound.
  EXPECT_EQ(soundLog(), "tone 400 250\ntone 400 250\n");
}

TEST_F(MaintenanceTest, RenameOfAMissingNameEndsWithoutAChange) {
  install();
  run(401, "fuel oil<F10>");
  const std::string before = readRaw("TTYPE.TXT");
  // No third text is asked for, because petrol is not in the table and the second step ends the
  // command. The stage must return to 0, or the next command would take its text as part of this
  // rename.
  run(401, "replace it<F10><Enter>petrol<F10><Enter>");
  EXPECT_EQ(readRaw("TTYPE.TXT"), before);
  EXPECT_EQ(maintenanceState.renameStage, 0);
  // The next command starts as an add again.
  run(401, "petrol<F10>");
  EXPECT_EQ(fileLines("TTYPE.TXT").back(), "Petrol      ");
}

TEST_F(MaintenanceTest, RenameToAnExistingNameIsADuplicate) {
  install();
  run(401, "fuel oil<F10>");
  run(401, "diesel<F10>");
  const std::string before = readRaw("TTYPE.TXT");
  // The new name diesel already belongs to entry 5, so it is refused. Enter answers the message
  // and Esc leaves the form, which is still open.
  run(401, "replace it<F10><Enter>fuel oil<F10><Enter>diesel<F10><Enter><Esc>");
  EXPECT_EQ(readRaw("TTYPE.TXT"), before);
}

TEST_F(MaintenanceTest, FullTableBeepsAndEndsTheCommand) {
  install();
  std::vector<std::string> accounts{kBlank14};
  for (int n = 2; n <= 255; ++n) accounts.push_back("Account " + std::to_string(n));
  writeRaw("TACTYPE.TXT", crlf(accounts));
  std::vector<std::string> types{kBlank14};
  // Types are full at 254 entries, one fewer than accounts. The count starts at 2 because the
  // blank line is entry 1.
  for (int n = 2; n <= 254; ++n) types.push_back("Type " + std::to_string(n));
  writeRaw("TTYPE.TXT", crlf(types));
  reload();
  ASSERT_EQ(descriptionTables.accounts.count(), 255);
  const std::string accountsBefore = readRaw("TACTYPE.TXT");
  const std::string typesBefore = readRaw("TTYPE.TXT");
  run(405, "one more<F10>");  // no key after the submission: the form is gone
  run(401, "one more<F10>");
  EXPECT_EQ(readRaw("TACTYPE.TXT"), accountsBefore);
  EXPECT_EQ(readRaw("TTYPE.TXT"), typesBefore);
  EXPECT_EQ(soundLog(), "tone 800 150\ntone 600 100\ntone 800 150\ntone 600 100\n");
}

// A rename adds nothing, so a full table still takes one: 254 types and 255 type groups.
TEST_F(MaintenanceTest, RenameInAFullTableReplacesTheEntry) {
  install();
  std::vector<std::string> types{kBlank14, "VAT Payment   ", "VAT Receipt   "};
  // The lines are made 14 characters wide because the rename writes them so and the whole file is
  // compared afterwards. Type 4 gets all 8 spaces, while Type 254 would reach 16 and is cut.
  for (int n = 4; n <= 254; ++n) types.push_back(("Type " + std::to_string(n) + "        ").substr(0, 14));
  writeRaw("TTYPE.TXT", crlf(types));
  std::vector<std::string> groups{kBlank14};
  for (int n = 2; n <= 255; ++n) groups.push_back(("Group " + std::to_string(n) + "        ").substr(0, 14));
  writeRaw("TSTYPE.TXT", crlf(groups));
  reload();
  ASSERT_EQ(descriptionTables.types.count(), 254);
  ASSERT_EQ(descriptionTables.typeGroups.count(), 255);
  run(401, "replace it<F10><Enter>type 7<F10><Enter>fuel oil<F10>");
  run(402, "replace it<F10><Enter>group 255<F10><Enter>heating<F10>");
  // Entry n is element n - 1 of the vector: entry 7 is element 6 and entry 255 is element 254.
  types[6] = "Fuel Oil      ";
  groups[254] = "Heating       ";
  EXPECT_EQ(fileLines("TTYPE.TXT"), types);
  EXPECT_EQ(fileLines("TSTYPE.TXT"), groups);
  EXPECT_EQ(descriptionTables.types.entry(7), "Fuel Oil      0");
  EXPECT_EQ(descriptionTables.typeGroups.entry(255), "Heating       0");
  EXPECT_EQ(soundLog().find("tone 800 150"), std::string::npos) << soundLog();
}

TEST_F(MaintenanceTest, StandardVatRateThroughRepv) {
  install();
  // Repv with a number replaces entry 1 instead of adding an entry. The rate is 17.5 already, but
  // the file is still written again, which shows in its lines growing from 12 to 14 characters.
  run(404, "repv 17.5<F10>");
  EXPECT_EQ(fileLines("TVAT.TXT"),
            (std::vector<std::string>{"17.5          ", "No Vat        ", "Zero Rated    "}));
  run(404, "repv 8<F10>");
  EXPECT_EQ(descriptionTables.vat.entry(1), "8.0           0");
  const std::string before = readRaw("TVAT.TXT");
  run(404, "repv abc<F10>");  // not a number: nothing changes, the command ends
  EXPECT_EQ(readRaw("TVAT.TXT"), before);
  EXPECT_EQ(descriptionTables.vat.count(), 3);
}

TEST_F(MaintenanceTest, VatDescriptionsAreComparedFromEntryFour) {
  install();
  // Entry 1 holds a word here instead of a rate, so that a comparison with it would show up as a
  // duplicate.
  writeRaw("TVAT.TXT", crlf({"Exempt      ", "No Vat      ", "Zero Rated  "}));
  reload();
  run(404, "zero rated<F10>");  // entry 3 is never compared, so this is no duplicate
  run(404, "exempt<F10>");      // nor is entry 1
  run(404, "exempt<F10><Enter><Esc>");  // but entry 5 is
  EXPECT_EQ(fileLines("TVAT.TXT"),
            (std::vector<std::string>{"Exempt      ", "No Vat      ", "Zero Rated  ", "Zero Rated  ",
                                      "Exempt      "}));
}

TEST_F(MaintenanceTest, AddingATypeOrAccountExtendsAnExistingSubstituteFile) {
  install();
  writeRaw("TPGROUP.TXT", crlf({"Others      ", "Others      ", "Fuel        "}));
  reload();
  run(401, "oil<F10>");
  EXPECT_EQ(fileLines("TPGROUP.TXT"),
            (std::vector<std::string>{"Others      ", "Others      ", "Fuel        ", "Others      "}));
  ASSERT_EQ(descriptionTables.typeSubstitutes.names.size(), 4u);
  // Entry 4 joins the group of entry 2, the first from there on named Others, while Fuel stands
  // alone as group 3.
  EXPECT_EQ(descriptionTables.typeGroupMap.groupOf(4), 2);
  EXPECT_EQ(descriptionTables.typeGroupMap.groupOf(3), 3);
  // Without AGROUP.TXT an account adds no substitute file.
  run(405, "bank<F10>");
  EXPECT_FALSE(platform::fileExists("AGROUP.TXT"));
}

// ---- Customers and suppliers ----

TEST_F(MaintenanceTest, SameNameAsSupplierAndAsCustomerMakesTwoEntries) {
  install();
  run(403, "jones<Tab>s<F10><Snap><Esc>");  // the address form opens: Esc leaves it
  const auto s = shots();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_NE(s[0][10].find(" Tab to fields, F10 to file, Esc to leave "), std::string::npos);
  run(403, "JONES<Tab>C<F10><Esc>");
  run(403, "Jones<Tab>s<F10><Enter><Esc>");  // a duplicate of the supplier
  run(403, "smith<F10><Esc>");               // no kind: '-'
  // The kind is the 14th character of the entry and takes part in the comparison, so Jones with s
  // and Jones with c are two entries. A typed C is stored as c, and a missing kind as a minus.
  EXPECT_EQ(fileLines("TCSID.TXT"),
            (std::vector<std::string>{kBlank14, "Jones        s", "Jones        c", "Smith        -"}));
  EXPECT_EQ(descriptionTables.custSupp.entry(3), "Jones        c0");
  EXPECT_EQ(descriptionTables.custSupp.count(), 4);
  EXPECT_EQ(descriptionTables.custSupp.entry(4), "Smith        -0");
}

TEST_F(MaintenanceTest, NameAboveAsciiRoundTripsThroughTheFile) {
  install();
  // The string is split after 9a because b and e are hex digits too and would be read as part of
  // the escape.
  run(403, "\x9a" "ber<Tab>c<F10><Esc>");
  EXPECT_EQ(fileLines("TCSID.TXT").back(), "\x9a" "ber         c");
  reload();
  EXPECT_EQ(descriptionTables.custSupp.entry(2), "\x9a" "ber         c0");
}

TEST_F(MaintenanceTest, NewCustomerFilesItsAddressAndRenameMovesIt) {
  install();
  run(403, "jones<Tab>s<F10>J Jones Ltd<Tab>1 High St<F10>");
  // The address key is the entry's name without spaces followed by its kind: Jones with s gives
  // Joness. A successful findAddress leaves its record in addressRecord, so the checks on that
  // record must follow before another search.
  ASSERT_GT(shell::findAddress("Joness"), 0);
  EXPECT_EQ(shell::addressRecord.name, "J Jones Ltd");
  shell::closeAddressFile();

  // The kind is part of the entry, so both the old and the new name are given with it. The last
  // step opens no address form, and the script therefore ends without the Esc that an add needs.
  run(403,
      "replace it<F10><Enter>"
      "jones<Tab>s<F10><Enter>"
      "jones bros<Tab>s<F10>");
  EXPECT_EQ(fileLines("TCSID.TXT"), (std::vector<std::string>{kBlank14, "Jones Bros   s"}));
  EXPECT_EQ(shell::findAddress("Joness"), 0);
  ASSERT_GT(shell::findAddress("JonesBross"), 0);
  EXPECT_EQ(shell::addressRecord.address1, "1 High St");
  EXPECT_EQ(shell::addressRecord.addressKey, "JonesBross   ");
  shell::closeAddressFile();
}

// ---- The Ins pop-up ----

TEST_F(MaintenanceTest, InsPopUpAddsThroughTheTablesAddRoutine) {
  install();
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap>diesel<Enter>");
  const NewEntry diesel = askNewEntry(TableKind::kTypes);
  EXPECT_EQ(diesel.number, 4);
  EXPECT_EQ(diesel.text, "Diesel        ");
  const auto s = screen::testing::snapshots(keys);
  EXPECT_NE(s[0][9].find(" table update "), std::string::npos);
  EXPECT_NE(s[0][11].find("input new entry"), std::string::npos);
  // These are the tones a full table makes, but here the entry is added, so the tones alone do not
  // mean a refusal.
  EXPECT_EQ(soundLog(), "tone 800 150\ntone 600 100\n");

  screen::installScriptedConsole("gas<Esc>");
  EXPECT_FALSE(askNewEntry(TableKind::kTypes).added());
  screen::installScriptedConsole("diesel<Enter><Enter>");  // duplicate message, then OK
  const NewEntry duplicate = askNewEntry(TableKind::kTypes);
  EXPECT_EQ(duplicate.number, 0);
  EXPECT_EQ(duplicate.text, "");
  screen::installScriptedConsole("<Enter>");
  EXPECT_FALSE(askNewEntry(TableKind::kAccounts).added());
  EXPECT_EQ(descriptionTables.types.count(), 4);
  EXPECT_EQ(descriptionTables.accounts.count(), 1);

  screen::installScriptedConsole("brown<Enter><Esc>");  // no kind; the address form follows
  const NewEntry brown = askNewEntry(TableKind::kCustSupp);
  EXPECT_EQ(brown.text, "Brown        -");
  EXPECT_EQ(brown.number, 2);
}

TEST_F(MaintenanceTest, BlockDeleteArgumentAddsWithTheRenameStageReset) {
  install();
  // A stage left over from a rename must not affect this call, or B-forward would be taken as a
  // rename step instead of a new entry.
  maintenanceState.renameStage = 1;
  EXPECT_EQ(addTypeGroupEntry("B-forward").number, 2);
  EXPECT_EQ(fileLines("TSTYPE.TXT").back(), "B-forward   ");  // a word follows a space only
  screen::installScriptedConsole("<Enter>");  // the duplicate message
  EXPECT_EQ(addTypeGroupEntry("B-forward").number, 0);
  EXPECT_EQ(descriptionTables.typeGroups.count(), 2);
}

TEST_F(MaintenanceTest, TypesAndAccountsMakeTheDataBaseSetUp) {
  install();
  app::loopServices() = app::defaultLoopServices();
  // The three types of a fresh installation do not count as set up. A fourth type alone is not
  // enough either: an account beyond the blank one is needed too.
  app::defaultTypeCount = 3;  // with VAT
  EXPECT_FALSE(app::tablesSetUp());
  run(401, "sales<F10>");
  EXPECT_FALSE(app::tablesSetUp());  // no account yet
  run(405, "bank<F10>");
  EXPECT_TRUE(app::tablesSetUp());  // Add Data now runs
}

// ---- A table file that cannot be written ----

using MaintenanceDeathTest = MaintenanceTest;

TEST_F(MaintenanceDeathTest, FailedWriteEndsWithTheRuntimeErrorAndLeavesTheFile) {
  // In this style the child process runs the test again from its start up to the tested statement.
  // The fault injector is set inside that statement, so it acts in the child only and the parent
  // can still read the file.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  install();
  run(401, "fuel oil<F10>");
  const std::string before = readRaw("TTYPE.TXT");
  // Every write and rename fails (disk full) once the command runs.
  auto failTypes = [](platform::FaultPoint point, const std::string&) {
    // Only writes and renames get the error number; the 0 for other points lets reading go on as
    // usual.
    return point == platform::FaultPoint::kWrite || point == platform::FaultPoint::kRename ? 28 : 0;
  };
  EXPECT_EXIT(
      {
        platform::setFaultInjector(failTypes);
        screen::installScriptedConsole("diesel<F10>");
        maintainTable(shell::CommandId::kTypeTable);
      },
      ::testing::ExitedWithCode(101), "Runtime error 101: writing TTYPE.TXT");
  // Replacing an entry must end with the same error and exit code as adding one.
  EXPECT_EXIT(
      {
        platform::setFaultInjector(failTypes);
        screen::installScriptedConsole("replace it<F10><Enter>fuel oil<F10><Enter>gas<F10>");
        maintainTable(shell::CommandId::kTypeTable);
      },
      ::testing::ExitedWithCode(101), "Runtime error 101: writing TTYPE.TXT");
  EXPECT_EQ(readRaw("TTYPE.TXT"), before);
}

}  // namespace
}  // namespace talvex::tables
