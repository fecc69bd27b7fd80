/*
 * Checks the description tables end to end: the fixture tests write table files as raw bytes, run
 * a load, reload, save or append on them, then compare the entries in memory with the bytes left
 * on disk. Both sides matter because a load can itself rewrite TTYPE.TXT when its VAT lines are
 * gone. Entries are numbered from 1 and hold 14 characters of text plus a mark at character 15,
 * which the files do not store. The last two tests work on a table in memory and on the digit
 * count, without files.
 */
#include "tables/description_tables.h"

#include <gtest/gtest.h>

#include "table_fixture.h"

namespace talvex::tables {
namespace {

using testing::TableDirectory;

const std::string kBlank14(14, ' ');
// The form an entry has in memory: 14 characters of text, then the mark, "0" when it is not set.
const std::string kBlankEntry = kBlank14 + "0";

// The tables and the failure record last for a whole test, so a test that loads in a loop loads
// over the earlier contents. The exact counts it expects also prove that a load replaces the old
// entries and does not add to them.
class DescriptionTablesTest : public TableDirectory {
 protected:
  // The argument says whether VAT is in use; only then may a load add the VAT lines to the type
  // table.
  platform::IoStatus load(bool vat = true) {
    return loadDescriptionTablesStatus(tables_, vat, kDataDirectory, failure_);
  }
  DescriptionTables tables_;
  // Filled by a load that fails, with the name of the file and the step that went wrong.
  TableLoadFailure failure_;
};

TEST_F(DescriptionTablesTest, FreshInstallationWithVat) {
  writeFreshInstallation(true);
  const std::string typesBefore = readRaw("TTYPE.TXT");
  ASSERT_TRUE(load().ok());
  ASSERT_EQ(tables_.types.count(), 3);
  EXPECT_EQ(tables_.types.entry(1), kBlankEntry);
  // "VAT Payment" has 11 characters, so three spaces fill the text to 14 and the mark follows at
  // 15.
  EXPECT_EQ(tables_.types.entry(2), "VAT Payment   0");
  EXPECT_EQ(tables_.vatPaymentEntry, 2);
  EXPECT_EQ(tables_.vatReceiptEntry, 3);
  EXPECT_EQ(tables_.typeGroups.count(), 1);
  EXPECT_EQ(tables_.custSupp.count(), 1);
  EXPECT_EQ(tables_.accounts.count(), 1);
  ASSERT_EQ(tables_.vat.count(), 3);
  EXPECT_EQ(tables_.vat.entry(1), "17.5          0");
  EXPECT_EQ(tables_.vat.entry(3), "Zero Rated    0");
  // A fresh installation gives no substitute names, so no map is built.
  EXPECT_FALSE(tables_.typeGroupMap.built());
  EXPECT_FALSE(tables_.typeSubstitutes.present);
  EXPECT_EQ(readRaw("TTYPE.TXT"), typesBefore);  // nothing to add, nothing rewritten
}

// The type file has no VAT lines here either, but with VAT out of use the load must leave it so.
// An entry number of 0 means that there is no such entry, as real ones start at 1.
TEST_F(DescriptionTablesTest, WithoutVatOnlyTheBlankTypeAndNoRewrite) {
  writeFreshInstallation(false);
  ASSERT_TRUE(load(false).ok());
  EXPECT_EQ(tables_.types.count(), 1);
  EXPECT_EQ(tables_.vatPaymentEntry, 0);
  EXPECT_EQ(tables_.vatReceiptEntry, 0);
  EXPECT_EQ(readRaw("TTYPE.TXT"), crlf({kBlank14}));
}

TEST_F(DescriptionTablesTest, LostVatLinesComeBackAtTheEndAndTheFileIsRewrittenHidden) {
  writeFreshInstallation(true);
  // Neither VAT line is left, so the load appends both after "Fuel Oil", as entries 3 and 4. The
  // rewrite also brings each line to 14 characters and CR LF.
  writeRaw("TTYPE.TXT", "              \nFuel Oil\n");  // LF line ends, a short line
  platform::setHidden("TTYPE.TXT", true);
  ASSERT_TRUE(load().ok());
  ASSERT_EQ(tables_.types.count(), 4);
  EXPECT_EQ(tables_.types.entry(2), "Fuel Oil      0");
  EXPECT_EQ(tables_.types.entry(3), "VAT Payment   0");
  EXPECT_EQ(tables_.types.entry(4), "VAT Receipt   0");
  EXPECT_EQ(tables_.vatPaymentEntry, 3);
  EXPECT_EQ(tables_.vatReceiptEntry, 4);
  EXPECT_EQ(readRaw("TTYPE.TXT"),
            crlf({kBlank14, "Fuel Oil      ", "VAT Payment   ", "VAT Receipt   "}));
  if (attributesWork()) {
    // The hidden state is asked of the other tables and CONFILE.TXT too, not just of the file that
    // was rewritten.
    for (const char* name : {"TTYPE.TXT", "TVAT.TXT", "TSTYPE.TXT", "TCSID.TXT", "TACTYPE.TXT",
                             "CONFILE.TXT"}) {
      EXPECT_TRUE(platform::isHidden(name)) << name;
    }
  }
}

TEST_F(DescriptionTablesTest, VatSpecialEntryRules) {
  struct Case {
    std::vector<std::string> lines;
    // Entry numbers expected after the load, 0 where no line matches.
    int payment, receipt;
    int countAfterLoad;  // with VAT in use
  };
  // In the fourth case "VAT Paymen" has a space as its 11th character and does not match, while
  // "VAT Receipts" does on its first 11. One special entry is therefore found, and the count stays
  // at 4. In the last case neither is found, so two lines become four.
  const Case cases[] = {
      // Only one missing: nothing is added.
      {{kBlank14, "VAT Payment   "}, 2, 0, 2},
      {{kBlank14, "Rent", "VAT Receipt   "}, 0, 3, 3},
      // A later match replaces an earlier one.
      {{kBlank14, "VAT Payment", "VAT Receipt", "VAT Payment 2"}, 4, 3, 4},
      // The first 11 characters decide; case matters.
      {{kBlank14, "Vat Payment", "VAT Paymen", "VAT Receipts"}, 0, 4, 4},
      // Neither: both added.
      {{kBlank14, "VAT Refund"}, 3, 4, 4},
  };
  for (const Case& c : cases) {
    writeFreshInstallation(true);
    writeRaw("TTYPE.TXT", crlf(c.lines));
    ASSERT_TRUE(load().ok());
    EXPECT_EQ(tables_.vatPaymentEntry, c.payment) << c.lines.back();
    EXPECT_EQ(tables_.vatReceiptEntry, c.receipt) << c.lines.back();
    EXPECT_EQ(tables_.types.count(), c.countAfterLoad) << c.lines.back();
  }
}

// The limit belongs to the type table alone. The other files here are longer than 254 lines and
// must load whole.
TEST_F(DescriptionTablesTest, TypeTableStopsAt254LinesOthersLoadEverything) {
  writeFreshInstallation(true);
  std::vector<std::string> lines{kBlank14, "VAT Payment   ", "VAT Receipt   "};
  for (int i = 4; i <= 300; ++i) lines.push_back("Type " + std::to_string(i));
  writeRaw("TTYPE.TXT", crlf(lines));
  std::vector<std::string> customers{kBlank14};
  for (int i = 2; i <= 1200; ++i) customers.push_back("Cust " + std::to_string(i) + " c");
  writeRaw("TCSID.TXT", crlf(customers));
  writeRaw("TACTYPE.TXT", crlf(std::vector<std::string>(300, "Account")));
  ASSERT_TRUE(load().ok());
  EXPECT_EQ(tables_.types.count(), 254);
  EXPECT_EQ(entryText(tables_.types, 254), "Type 254      ");
  EXPECT_EQ(tables_.custSupp.count(), 1200);
  EXPECT_EQ(tables_.accounts.count(), 300);
  // A width is the number of digits in the highest entry number: 1200 needs four, 300 and 254 need
  // three.
  EXPECT_EQ(tables_.widths.custSupp, 4);
  EXPECT_EQ(tables_.widths.accounts, 3);
  EXPECT_EQ(tables_.widths.types, 3);
}

TEST_F(DescriptionTablesTest, FullTypeTableWithoutVatLinesIsLeftAlone) {
  // The two lines are added only when the next load still takes both of them: a load takes 254
  // lines of TTYPE.TXT, so from 253 entries on the file is left as it is.
  struct Case {
    // Lines in the file before the load, the blank first one included.
    int entries;
    bool added;
  } cases[] = {{252, true}, {253, false}, {254, false}};
  for (const Case& c : cases) {
    writeFreshInstallation(true);
    std::vector<std::string> lines{kBlank14};
    for (int i = 2; i <= c.entries; ++i) lines.push_back("Type " + std::to_string(i));
    writeRaw("TTYPE.TXT", crlf(lines));
    ASSERT_TRUE(load().ok()) << c.entries;
    if (!c.added) {
      EXPECT_EQ(tables_.types.count(), c.entries);
      // Memory and file must both be unchanged, since a partial addition could show in just one of
      // them.
      EXPECT_EQ(readRaw("TTYPE.TXT"), crlf(lines)) << c.entries;
      continue;
    }
    EXPECT_EQ(tables_.types.count(), c.entries + 2);
    ASSERT_TRUE(load().ok()) << c.entries;  // the next load finds both, and adds nothing
    EXPECT_EQ(tables_.types.count(), c.entries + 2);
    EXPECT_EQ(tables_.vatPaymentEntry, c.entries + 1);
    EXPECT_EQ(tables_.vatReceiptEntry, c.entries + 2);
  }
}

TEST_F(DescriptionTablesTest, LinesAreCutPaddedAndKeepTheirBytes) {
  writeFreshInstallation(true);
  // The line ends are mixed on purpose: CR LF, a bare LF, and none after the last line. Each must
  // still end its own line.
  writeRaw("TSTYPE.TXT",
           "\r\nA very long group name indeed\r\nMotor\n\x9C" "Pounds \xE1\x82\r\nNo line end");
  // In "Jones Brother c" the letter is character 15, so the cut to 14 drops it and leaves a space
  // as the 14th. In the Brown line the "s" is character 14 and survives, while the text after it
  // goes.
  writeRaw("TCSID.TXT", crlf({kBlank14, "Jones Brother c", "Smith", "Brown        s extra"}));
  ASSERT_TRUE(load().ok());
  ASSERT_EQ(tables_.typeGroups.count(), 5);
  EXPECT_EQ(tables_.typeGroups.entry(1), kBlankEntry);  // an empty line is the blank entry
  EXPECT_EQ(tables_.typeGroups.entry(2), "A very long gr0");
  EXPECT_EQ(tables_.typeGroups.entry(3), "Motor         0");
  EXPECT_EQ(tables_.typeGroups.entry(4), "\x9CPounds \xE1\x82    0");  // CP437 bytes as they are
  EXPECT_EQ(tables_.typeGroups.entry(5), "No line end   0");
  ASSERT_EQ(tables_.custSupp.count(), 4);
  EXPECT_EQ(tables_.custSupp.entry(2), "Jones Brother 0");  // 14 characters, then the mark
  EXPECT_EQ(tables_.custSupp.entry(2)[13], ' ');
  EXPECT_EQ(tables_.custSupp.entry(3), "Smith         0");  // the mark stays at character 15
  EXPECT_EQ(tables_.custSupp.entry(4), "Brown        s0");
  EXPECT_EQ(tables_.custSupp.entry(4)[13], 's');
}

// A file of 0 bytes must give one entry, not none, because entry 1 is the blank one and real
// entries start after it.
TEST_F(DescriptionTablesTest, EmptyFilesGiveTheBlankEntry) {
  writeFreshInstallation(true);
  writeRaw("TSTYPE.TXT", "");
  writeRaw("TACTYPE.TXT", "");
  ASSERT_TRUE(load().ok());
  ASSERT_EQ(tables_.typeGroups.count(), 1);
  EXPECT_EQ(tables_.typeGroups.entry(1), kBlankEntry);
  EXPECT_EQ(tables_.accounts.count(), 1);
}

// Only lower case names are written here, so each table and the substitute file must be found
// under a name that differs in case from the one the program uses.
TEST_F(DescriptionTablesTest, LowerCaseFileNamesLoad) {
  writeRaw("tvat.txt", crlf({"15.0", "No Vat", "Zero Rated"}));
  writeRaw("ttype.txt", crlf({kBlank14, "VAT Payment", "VAT Receipt", "Rent"}));
  writeRaw("tstype.txt", crlf({kBlank14}));
  writeRaw("tcsid.txt", crlf({kBlank14}));
  writeRaw("tactype.txt", crlf({kBlank14, "Bank"}));
  writeRaw("tpgroup.txt", crlf({"Others", "Others", "Others", "Premises"}));
  ASSERT_TRUE(load().ok());
  EXPECT_EQ(tables_.types.count(), 4);
  EXPECT_EQ(entryText(tables_.vat, 1), "15.0          ");
  EXPECT_EQ(tables_.accounts.count(), 2);
  EXPECT_TRUE(tables_.typeGroupMap.built());
  // "Premises" first appears at entry 4, and a group takes the number of its first entry.
  EXPECT_EQ(tables_.typeGroupMap.groupOf(4), 4);
}

TEST_F(DescriptionTablesTest, MissingTableIsAnErrorNamingTheFile) {
  for (const char* missing : {"TSTYPE.TXT", "TTYPE.TXT", "TVAT.TXT", "TACTYPE.TXT", "TCSID.TXT"}) {
    // Writing the installation again puts back the file removed in the previous round, so that
    // exactly one is missing each time.
    writeFreshInstallation(true);
    std::filesystem::remove(dir_ / missing);
    const platform::IoStatus status = load();
    EXPECT_EQ(status.code, platform::kFileNotFound) << missing;
    EXPECT_EQ(failure_.file, missing);
    EXPECT_EQ(failure_.what, "reading");
  }
}

TEST_F(DescriptionTablesTest, TablesAreReadInTheirOrder) {
  // With every table missing, each load fails on the next table of the order; the VAT lines of
  // the type table are written before the VAT table is read.
  const std::vector<std::string> order{"TSTYPE.TXT", "TTYPE.TXT", "TVAT.TXT", "TACTYPE.TXT",
                                       "TCSID.TXT"};
  // Each round supplies the file on which the load has just failed, so the next load gets one
  // table further.
  for (const std::string& next : order) {
    EXPECT_EQ(load().code, platform::kFileNotFound) << next;
    EXPECT_EQ(failure_.file, next);
    writeRaw(next, next == "TVAT.TXT" ? crlf({"17.5", "No Vat", "Zero Rated"}) : crlf({kBlank14}));
    if (next == "TTYPE.TXT") {
      // This load fails on TVAT.TXT, yet TTYPE.TXT already has its two VAT lines: a failed load
      // may have changed a file on disk.
      EXPECT_EQ(load().code, platform::kFileNotFound);
      EXPECT_EQ(readRaw("TTYPE.TXT"), crlf({kBlank14, "VAT Payment   ", "VAT Receipt   "}));
    }
  }
  EXPECT_TRUE(load().ok());
}

TEST_F(DescriptionTablesTest, SubstituteFilesAreLoadedWithTheirMaps) {
  writeFreshInstallation(true);
  writeRaw("TTYPE.TXT", crlf({kBlank14, "VAT Payment", "VAT Receipt", "Fuel", "Oil"}));
  // Entries 2 and 3 share "Others" and form group 2; entries 4 and 5 share "Heating" and form
  // group 4. Entry 1 is also "Others" but stays alone in group 1.
  writeRaw("TPGROUP.TXT", crlf({"Others      ", "Others      ", "Others      ", "Heating     ",
                                "Heating     "}));
  writeRaw("TACTYPE.TXT", crlf({kBlank14, "Bank", "Cash", "Visa"}));
  writeRaw("AGROUP.TXT", crlf({"Others", "Money", "Money"}));  // one line short
  ASSERT_TRUE(load().ok());
  ASSERT_TRUE(tables_.typeSubstitutes.present);
  EXPECT_EQ(tables_.typeSubstitutes.names.size(), 5u);
  EXPECT_EQ(tables_.typeGroupMap.groupOf(1), 1);
  EXPECT_EQ(tables_.typeGroupMap.groupOf(3), 2);  // the VAT lines share "Others"
  EXPECT_EQ(tables_.typeGroupMap.groupOf(4), 4);
  EXPECT_EQ(tables_.typeGroupMap.groupOf(5), 4);
  // The map is as long as the accounts table, four entries, and not as the file with its three
  // names.
  ASSERT_EQ(tables_.accountGroupMap.size(), 4);
  EXPECT_EQ(tables_.accountGroupMap.groupOf(3), 2);
  EXPECT_EQ(tables_.accountGroupMap.groupOf(4), 4);  // no line: a group of its own
}

TEST_F(DescriptionTablesTest, SaveRewritesFourteenCharactersPerEntryAndHidesAgain) {
  writeFreshInstallation(true);
  ASSERT_TRUE(load().ok());
  // Twelve characters are passed; the table pads them to 14, and the save writes them so.
  tables_.types.append("Fuel Oil    ");
  tables_.types.setMark(2, true);  // marks live only in memory
  ASSERT_TRUE(saveDescriptionTableStatus(tables_.types, TableKind::kTypes, kDataDirectory).ok());
  EXPECT_EQ(readRaw("TTYPE.TXT"),
            crlf({kBlank14, "VAT Payment   ", "VAT Receipt   ", "Fuel Oil      "}));
  // The append works on the file alone and is not given the table, so the new entry reaches memory
  // with the load further down. The line is written at the 12 characters passed, without padding.
  ASSERT_TRUE(appendTableLineStatus("TVAT.TXT", "Exempt      ", kDataDirectory).ok());
  EXPECT_EQ(readRaw("TVAT.TXT"),
            crlf({"17.5        ", "No Vat      ", "Zero Rated  ", "Exempt      "}));
  if (attributesWork()) {
    EXPECT_TRUE(platform::isHidden("TVAT.TXT"));
    EXPECT_TRUE(platform::isHidden("TTYPE.TXT"));
    EXPECT_TRUE(platform::isHidden("CONFILE.TXT"));
  }
  ASSERT_TRUE(load().ok());
  EXPECT_EQ(tables_.types.entry(2), "VAT Payment   0");  // the mark is back to 0
  EXPECT_EQ(tables_.vat.count(), 4);
}

TEST_F(DescriptionTablesTest, ReloadingOneTableRecomputesWhatDependsOnIt) {
  writeFreshInstallation(true);
  ASSERT_TRUE(load().ok());
  std::vector<std::string> accounts{kBlank14};
  for (int i = 2; i <= 12; ++i) accounts.push_back("Account " + std::to_string(i));
  writeRaw("TACTYPE.TXT", crlf(accounts));
  // Both files are changed before the first reload. Each reload reads just the table it is asked
  // for, so the type changes must wait for theirs.
  writeRaw("TTYPE.TXT", crlf({kBlank14, "Rent", "VAT Receipt"}));
  // Twelve accounts need two digits. The type table still has three entries, one digit, but its
  // width follows the wider accounts.
  ASSERT_TRUE(reloadTableStatus(tables_, TableKind::kAccounts).ok());
  EXPECT_EQ(tables_.accounts.count(), 12);
  EXPECT_EQ(tables_.widths.accounts, 2);
  EXPECT_EQ(tables_.widths.types, 2);  // raised to the accounts width
  ASSERT_TRUE(reloadTableStatus(tables_, TableKind::kTypes).ok());
  EXPECT_EQ(tables_.types.count(), 3);  // nothing added by a reload
  // The VAT entry numbers are found anew: Payment was entry 2 after the load, but that line now
  // says "Rent", so it falls back to 0.
  EXPECT_EQ(tables_.vatPaymentEntry, 0);
  EXPECT_EQ(tables_.vatReceiptEntry, 3);
  std::filesystem::remove(dir_ / "TSTYPE.TXT");
  // A reload reports a missing file by its status, without a failure record to name it.
  EXPECT_EQ(reloadTableStatus(tables_, TableKind::kTypeGroups).code, platform::kFileNotFound);
}

TEST_F(DescriptionTablesTest, WithoutADataDirectoryTheCurrentDirectoryIsHiddenAgain) {
  // No counters read: the attribute change works on the files of the current directory.
  if (!attributesWork()) GTEST_SKIP() << "no extended attributes here";
  writeFreshInstallation(true);
  ASSERT_TRUE(appendTableLineStatus("TACTYPE.TXT", "Bank", "").ok());
  // The appended name stays at its four characters in the file; padding happens when it is loaded.
  EXPECT_EQ(readRaw("TACTYPE.TXT"), crlf({kBlank14, "Bank"}));
  for (const char* name : {"TTYPE.TXT", "TACTYPE.TXT", "CONFILE.TXT"}) {
    EXPECT_TRUE(platform::isHidden(name)) << name;
  }
}

// Text of up to 14 characters is padded and gets the mark "0". Longer text is cut to 15, so its
// own 15th character becomes the mark, as the "1" of the Smith line does.
TEST(DescriptionTable, EntriesAndMarks) {
  DescriptionTable t;
  t.append("");
  t.append("Rent");
  t.append("Jones       c1");  // 14 characters: the mark is added
  t.append("Jones       s1");
  t.append("Smith        c1xyz");  // longer: cut to 15, its own mark kept
  EXPECT_EQ(t.entry(1), kBlankEntry);
  EXPECT_EQ(t.entry(2), "Rent          0");
  EXPECT_EQ(t.entry(3), "Jones       c10");
  EXPECT_EQ(t.entry(5), "Smith        c1");
  EXPECT_TRUE(t.marked(5));
  EXPECT_FALSE(t.marked(2));
  t.setMark(2, true);
  EXPECT_TRUE(t.marked(2));
  // Replacing an entry also clears the mark set just before, because the new text is short and
  // gets "0".
  t.replace(2, "Rates");
  EXPECT_EQ(t.entry(2), "Rates         0");
  EXPECT_EQ(entryText(t, 2), "Rates         ");
  // Numbers outside 1 to 5 give blank text and not an error: below the first entry, one past the
  // last, and negative.
  EXPECT_EQ(entryText(t, 0), kBlank14);
  EXPECT_EQ(entryText(t, 6), kBlank14);
  EXPECT_EQ(entryText(t, -3), kBlank14);
}

// Zero still takes one digit, and the count rises exactly at 10 and 1000.
TEST(DescriptionTable, DecimalDigits) {
  EXPECT_EQ(decimalDigits(0), 1);
  EXPECT_EQ(decimalDigits(9), 1);
  EXPECT_EQ(decimalDigits(10), 2);
  EXPECT_EQ(decimalDigits(255), 3);
  EXPECT_EQ(decimalDigits(1000), 4);
}

}  // namespace
}  // namespace talvex::tables
