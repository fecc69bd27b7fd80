// Issue 15, tables and their addresses. Text files: a misreading never destroys a table file. A TTYPE.TXT with CR line
// ends was read as one line and rewritten at start-up with three entries; a last line without
// its line end had the next added entry glued onto it; a 0-byte table file made the first added
// entry entry 1, the "none" placeholder; a rewrite from a reading that took only part of a file
// (TTYPE.TXT past 254 lines, a misread substitute file) dropped the rest. Addresses: two
// customer names differing only in spacing shared one address record, filing one overwriting
// the other's; a rename onto a key holding a stale record left it shown.
#include <gtest/gtest.h>

#include "maintenance_fixture.h"
#include "platform/dos_file.h"
#include "tables/description_tables.h"
#include "shell/address_book.h"
#include "tables/table_maintenance.h"

namespace talvex::tables {
namespace {

using testing::MaintenanceTest;

const std::string kBlank14(14, ' ');

std::string fourteen(const std::string& text) { return (text + std::string(14, ' ')).substr(0, 14); }

TEST_F(MaintenanceTest, TableWithCrLineEndsLoadsEveryLineAndKeepsThem) {
  install();
  // Forty-four names and no VAT lines, ended by CR alone; start-up adds the two VAT lines.
  std::string bytes = kBlank14 + "\r";
  std::vector<std::string> expected{kBlank14};
  for (int n = 1; n <= 44; ++n) {
    bytes += "Type " + std::to_string(n) + "\r";
    expected.push_back(fourteen("Type " + std::to_string(n)));
  }
  writeRaw("TTYPE.TXT", bytes);
  reload();
  expected.push_back("VAT Payment   ");
  expected.push_back("VAT Receipt   ");
  EXPECT_EQ(descriptionTables.types.count(), 47);
  EXPECT_EQ(fileLines("TTYPE.TXT"), expected);
  EXPECT_EQ(descriptionTables.vatPaymentEntry, 46);
}

TEST_F(MaintenanceTest, AnEntryAddedAfterALastLineWithoutItsLineEndIsALineOfItsOwn) {
  struct Case {
    int command;  // the menu number
    const char* file;
    TableKind kind;
    std::string lastLine;  // the file's last line, without its line end
    std::string keys;
    std::string added;     // the new entry's 14 characters
  } cases[] = {
      {401, "TTYPE.TXT", TableKind::kTypes, "VAT Receipt   ", "fuel<F10>", fourteen("Fuel")},
      {402, "TSTYPE.TXT", TableKind::kTypeGroups, "Office", "home<F10>", fourteen("Home")},
      {403, "TCSID.TXT", TableKind::kCustSupp, "Smith        c", "jones<Tab>s<F10><Esc>",
       "Jones        s"},
      {404, "TVAT.TXT", TableKind::kVat, "Zero Rated  ", "exempt<F10>", fourteen("Exempt")},
      {405, "TACTYPE.TXT", TableKind::kAccounts, "Bank", "cash<F10>", fourteen("Cash")},
  };
  install();
  for (const Case& c : cases) {
    std::string bytes = readRaw(c.file);
    if (c.kind == TableKind::kTypes || c.kind == TableKind::kVat) {
      bytes.resize(bytes.size() - 2);  // the installer's last line loses its CR LF
    } else {
      bytes += c.lastLine;
    }
    writeRaw(c.file, bytes);
  }
  reload();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const int count = descriptionTables.table(c.kind).count();
    run(c.command, c.keys);
    reload();
    const DescriptionTable& table = descriptionTables.table(c.kind);
    ASSERT_EQ(table.count(), count + 1);
    EXPECT_EQ(entryText(table, count), fourteen(c.lastLine));
    EXPECT_EQ(entryText(table, count + 1), c.added);
  }
}

TEST_F(MaintenanceTest, AnEmptyTableFileKeepsItsBlankFirstEntry) {
  install();
  writeRaw("TSTYPE.TXT", "");
  writeRaw("TACTYPE.TXT", "");
  reload();
  ASSERT_EQ(descriptionTables.typeGroups.count(), 1);
  run(402, "office<F10>");
  run(405, "bank<F10>");
  reload();
  EXPECT_EQ(fileLines("TSTYPE.TXT"), (std::vector<std::string>{kBlank14, "Office      "}));
  EXPECT_EQ(fileLines("TACTYPE.TXT"), (std::vector<std::string>{kBlank14, "Bank        "}));
  EXPECT_EQ(entryText(descriptionTables.accounts, 2), fourteen("Bank"));
}

TEST_F(MaintenanceTest, RenamingATypeKeepsTheLinesPastThoseALoadTakes) {
  install();
  std::vector<std::string> lines{kBlank14, "VAT Payment   ", "VAT Receipt   "};
  for (int n = 4; n <= 300; ++n) lines.push_back(fourteen("Type " + std::to_string(n)));
  writeRaw("TTYPE.TXT", crlf(lines));
  reload();
  ASSERT_EQ(descriptionTables.types.count(), 254);
  run(401, "replace it<F10><Enter>type 7<F10><Enter>fuel oil<F10>");
  lines[6] = fourteen("Fuel Oil");
  EXPECT_EQ(fileLines("TTYPE.TXT"), lines);
}

TEST_F(MaintenanceTest, SubstituteFileWithCrLineEndsIsFiledWhole) {
  install(false);
  writeRaw("TTYPE.TXT", crlf({kBlank14, "Fuel", "Oil", "Coal"}));
  writeRaw("TPGROUP.TXT", "Others      \rHeating     \rHeating     \rSolid       \r");
  reload(false);
  EXPECT_EQ(descriptionTables.typeGroupMap.groupText(3), "2");
  run(406, "<Down><Down>Fuels<F10>");  // the third edit line: Coal
  EXPECT_EQ(fileLines("TPGROUP.TXT"),
            (std::vector<std::string>{"Others      ", "Heating     ", "Heating     ",
                                      "Fuels       "}));
}

TEST_F(MaintenanceTest, ANameDifferingOnlyInSpacingIsADuplicateOfTheFirstsAddressKey) {
  install();
  run(403, "smith j<Tab>c<F10>Smith and Sons<F10>");
  const std::string before = readRaw("TCSID.TXT");
  // "Smith  J c" (two spaces) has the address key of "Smith J c": refused, the form stays
  // open (Esc leaves).
  run(403, "smith  j<Tab>c<F10><Snap><Enter><Esc>");
  EXPECT_EQ(readRaw("TCSID.TXT"), before);
  const auto taken = shots();
  ASSERT_EQ(taken.size(), 1u);
  bool said = false;
  for (const std::string& row : taken[0]) said = said || row.find("Duplicate entry") != std::string::npos;
  EXPECT_TRUE(said);
  // Another kind is another key.
  run(403, "smith j<Tab>s<F10><Esc>");
  EXPECT_EQ(fileLines("TCSID.TXT").back(), "Smith J      s");
  // A rename onto another entry's key is refused too; the entry's own key is no clash.
  run(403, "replace it<F10><Enter>smith j<Tab>s<F10><Enter>smith  j<Tab>c<F10><Enter><Esc>");
  EXPECT_EQ(fileLines("TCSID.TXT").back(), "Smith J      s");
  run(403, "replace it<F10><Enter>smith j<Tab>c<F10><Enter>smith  j<Tab>c<F10>");
  EXPECT_EQ(fileLines("TCSID.TXT")[1], "Smith  J     c");
  ASSERT_GT(shell::findAddress("SmithJc"), 0);  // the same key: the address stays
  EXPECT_EQ(shell::addressRecord.name, "Smith and Sons");
  shell::closeAddressFile();
}

TEST_F(MaintenanceTest, RenameOntoAKeyHoldingAStaleAddressReplacesIt) {
  install();
  run(403, "jones<Tab>s<F10>J Jones Ltd<F10>");
  // A record under Browns that no entry names (its entry renamed away by hand, say).
  ASSERT_EQ(shell::findAddress("Browns"), 0);
  shell::addressRecord.name = "Stale Brown";
  ASSERT_TRUE(shell::addAddress());
  shell::closeAddressFile();
  run(403, "replace it<F10><Enter>jones<Tab>s<F10><Enter>brown<Tab>s<F10>");
  EXPECT_EQ(fileLines("TCSID.TXT").back(), "Brown        s");
  EXPECT_EQ(shell::findAddress("Joness"), 0);
  ASSERT_GT(shell::findAddress("Browns"), 0);
  EXPECT_EQ(shell::addressRecord.name, "J Jones Ltd");
  shell::closeAddressFile();
}

}  // namespace
}  // namespace talvex::tables
