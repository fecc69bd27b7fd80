// Find & Edit, Find & Delete and the edit from View & scan through scripted keys.
#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "shell/address_book.h"
#include "store/record_file.h"

namespace talvex::transactions::testing {
namespace {

using FindEditTest = EntryTest;

// Tabs from the date to the Value field of an Edit form (nothing withheld).
const std::string kToValue = "<Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab>";

TEST_F(FindEditTest, AnIdentifierOpensTheRecordAtOnceAndADescriptionEditKeepsNoCopy) {
  store(entry("CHQ101", "CHQ101", 10));
  // The text typed is the record's identifier, so the form opens without the question about
  // searching references. Identifier and reference are the same here, so no separate "ID:" is
  // shown.
  std::string screens = run(102, "CHQ101<Enter><Snap><Tab>New text<F10>");
  EXPECT_NE(screens.find("EDIT DATA: Enter or leave date."), std::string::npos) << screens;
  EXPECT_EQ(screens.find("ID:"), std::string::npos);
  auto all = records();
  // A new description leaves the figures alone, so the record is rewritten in place and no second
  // one appears.
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all["CHQ101"].description, "New text");
  EXPECT_NE(soundLog().find("tone 800 40"), std::string::npos);
}

TEST_F(FindEditTest, ANewAmountKeepsTheOldVersionAsAnEditedRecord) {
  store(entry("1234  ", "CHQ7  ", 10));  // found by its number, not its reference
  std::string screens = run(102, "1234<Enter><Snap>" + kToValue + "12<F10>");
  // The identifier is displayed because it differs from the reference, CHQ7.
  EXPECT_NE(screens.find("ID:1234"), std::string::npos) << screens;
  auto all = records();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_DOUBLE_EQ(all["1234  "].amount, 12.0);
  EXPECT_EQ(all["1234  "].flags, kFlagIncoming);
  // The edited record keeps its own identifier and the old version is stored under a new number.
  // The counter has already moved past that number, hence the minus 1.
  const std::string copyId = formatRecordId(shell::idCounter - 1);
  ASSERT_TRUE(all.count(copyId)) << copyId;
  EXPECT_DOUBLE_EQ(all[copyId].amount, 10.0);
  EXPECT_EQ(all[copyId].reference, "CHQ7  ");
  EXPECT_EQ(kindLabel(all[copyId]), "*Edited record*");

  // The kept version can no longer be found, not even by its identifier.
  screens = run(102, copyId.substr(0, 1) + "<Enter><Snap>p<Snap><Enter>");
  EXPECT_NE(screens.find(kNotFoundMessage), std::string::npos) << screens;
}

TEST_F(FindEditTest, WhenTheOldVersionCannotBeKeptTheEditIsUndone) {
  store(entry("A1    ", "A1    ", 10));
  limitFileSize(0);  // the rewrite fits in place; the copy would have to grow the file
  // The new amount is written before the copy of the old version is attempted. When the copy
  // fails, the first write has to be taken back, so the record must show 10 again and not 12.
  std::string screens = run(102, "A1<Enter>" + kToValue + "12<F10><Snap><Enter>");
  unlimitFileSize();
  EXPECT_NE(screens.find("Unable to store"), std::string::npos) << screens;
  auto all = records();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_DOUBLE_EQ(all["A1    "].amount, 10.0);
}

TEST_F(FindEditTest, WhatCountsAsAChange) {
  // Reference and quantity may change without a copy; account, direction and date may not. Picking
  // an account counts even if it is the same one, whereas an amount is compared by value, so
  // typing 10.00 over 10 is no change.
  struct Case { std::string keys; bool copy; const char* what; } cases[] = {
      {"<Tab><Tab>NEWREF<F10>", false, "reference"},
      {kToValue + "<S-Tab>5<F10>", false, "quantity"},
      {"<Tab><Tab><Tab><Enter><Down><Enter><F10>", true, "the same account picked again"},
      {"<Tab><Tab><Tab><Tab>o<F10>", true, "direction"},
      {"16/01/96<F10>", true, "date"},
      {kToValue + "10.00<F10>", false, "the same amount typed again"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Four spaces fill the identifier to six characters as long as the case number has one digit.
    const std::string id = "E" + std::to_string(++n) + "    ";
    store(entry(id, "R" + std::to_string(n) + "    ", 10, 2, kFlagIncoming | kFlagToBeInvoiced));
    // Records and copies from earlier cases stay in the file, so each case is judged by how much
    // the count grows.
    std::size_t before = records().size();
    run(102, id.substr(0, 2) + "<Enter>" + c.keys);
    auto all = records();
    EXPECT_EQ(all.size(), before + (c.copy ? 1 : 0)) << c.what;
    // The invoice mark stays whatever else changed.
    EXPECT_TRUE(all[id].flags & kFlagToBeInvoiced) << c.what;
  }
  // E4 is the direction case: it was stored as incoming and to be invoiced, and was turned to
  // outgoing.
  EXPECT_EQ(records()["E4    "].flags, kFlagToBeInvoiced);  // only the incoming bit went
}

TEST_F(FindEditTest, AnAllVatEntryTurnedRoundGetsTheVatTypeOfItsNewDirection) {
  TransactionRecord r = entry("V1    ", "V1    ", 20);  // incoming
  // VAT equal to the amount makes this an entry of nothing but VAT, so changing the direction must
  // also swap receipt for payment.
  r.vat = 20;
  r.typeCode = 3;  // VAT Receipt
  store(r);
  run(102, "V1<Enter><Tab><Tab><Tab><Tab>o<F10>");
  auto all = records();
  EXPECT_EQ(all["V1    "].flags, 0);
  EXPECT_EQ(all["V1    "].typeCode, 2);  // VAT Payment
}

TEST_F(FindEditTest, WithheldFieldsAreSkippedByRecordKind) {
  // Tabs from the date to Value: nine in a plain edit; a summary record withholds Type Group
  // (and Invoice), a standing transfer its Account, Type and Type Group.
  TransactionRecord summary = entry("SUM1  ", "SUM1  ", 10, 2, kFlagSummary | kFlagIncoming);
  // In a standing transfer typeCode holds the destination account, here 3, and not an item type.
  // That is why the field is withheld and must survive the edit.
  TransactionRecord sweep = entry("*S/001", "SWEEP ", 10, 2, kFlagTransferPart);
  sweep.typeCode = 3;
  store(summary);
  store(sweep);
  // Tab passes over withheld fields, so eight Tabs reach Value here and six in the standing
  // transfer below. If a field were wrongly offered, the amount would land in another one and the
  // checks on it would fail.
  run(102, "SUM1<Enter><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab>21<F10>");
  run(102, "*S/001<Enter><Tab><Tab><Tab><Tab><Tab><Tab>22<F10>");
  auto all = records();
  EXPECT_DOUBLE_EQ(all["SUM1  "].amount, 21.0);
  EXPECT_DOUBLE_EQ(all["*S/001"].amount, 22.0);
  EXPECT_EQ(all["*S/001"].typeCode, 3);  // the destination stays
  EXPECT_EQ(all["*S/001"].accountCode, 2);
}

TEST_F(FindEditTest, NoCopiesWhenSwitchedOffOrForAStandingOrder) {
  store(entry("A1    ", "A1    ", 10));
  store(entry("*S/001", "RENT  ", 30));
  shell::controlSettings.noEditCopies = true;
  run(102, "A1<Enter>" + kToValue + "11<F10>");
  // Copies are switched on again first, so the missing copy of the second record is due to its
  // being a standing order and not to the setting.
  shell::controlSettings.noEditCopies = false;
  run(102, "*S/001<Enter>" + kToValue + "31<F10>");
  auto all = records();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_DOUBLE_EQ(all["A1    "].amount, 11.0);
  EXPECT_DOUBLE_EQ(all["*S/001"].amount, 31.0);
}

TEST_F(FindEditTest, AReferenceScanFindsEveryEntryWithIt) {
  for (const char* id : {"10    ", "11    ", "12    "}) store(entry(id, "CHQ5  ", 5));
  // The transfer leg has the same reference, so it tells the two searches apart: Find & Edit
  // counts 3 and Find & Delete counts 4.
  TransactionRecord leg = entry("13    ", "CHQ5  ", 5, 2, kFlagTransferPart);
  store(leg);
  // Here "p" goes ahead with the search. After the count is confirmed the located records are
  // offered one after another, so it takes three Esc keys to leave, and four in the delete below.
  std::string screens = run(102, "CHQ5<Enter><Snap>p<Snap><Enter><Esc><Esc><Esc>");
  EXPECT_NE(screens.find(" - search references? "), std::string::npos) << screens;
  EXPECT_NE(screens.find("   CAUTION, 3 located "), std::string::npos);
  // Find & Delete also finds the transfer leg.
  screens = run(103, "CHQ5<Enter>p<Snap><Enter><Esc><Esc><Esc><Esc>");
  EXPECT_NE(screens.find("   CAUTION, 4 located "), std::string::npos) << screens;
  // Exit at the prompt: not found.
  screens = run(102, "CHQ5<Enter>x<Snap><Enter>");
  EXPECT_NE(screens.find(kNotFoundMessage), std::string::npos);
  EXPECT_EQ(records().size(), 4u);
}

TEST_F(FindEditTest, NothingTypedEndsSilently) {
  store(entry("A1    ", "A1    ", 10));
  std::string screens = run(102, "<Enter>");
  EXPECT_EQ(screens.find(kNotFoundMessage), std::string::npos);
  // Leaving the prompt empty is a way out and not a failed search, so there is neither a message
  // nor the refusal beep.
  EXPECT_EQ(soundLog().find("tone 800 150"), std::string::npos);
}

TEST_F(FindEditTest, DeletingAPlainEntry) {
  store(entry("A1    ", "A1    ", 10));
  std::string screens = run(103, "A1<Enter><Snap><Enter><Snap><Enter>");
  EXPECT_NE(screens.find("The selected record will be removed"), std::string::npos) << screens;
  EXPECT_NE(screens.find(" Record ID A1     deleted "), std::string::npos);
  EXPECT_TRUE(records().empty());
  // Quantity and value both 0: incomplete, nothing deleted.
  store(entry("B1    ", "B1    ", 0));
  // Deleting goes through the same completeness rule as storing, and an entry with neither
  // quantity nor value fails it.
  screens = run(103, "B1<Enter><Enter><Snap><Enter><Tab><Enter>");
  EXPECT_NE(screens.find(kIncompleteMessage), std::string::npos) << screens;
  EXPECT_EQ(records().size(), 1u);
}

TEST_F(FindEditTest, ATransferLegGoesOnlyWithItsValidPartner) {
  // T1 and T2 form the valid pair: both are transfer legs with the same date and amount, on
  // different accounts, one outgoing and one incoming.
  store(entry("T1    ", "T1    ", 50, 2, kFlagTransferPart));
  store(entry("T2    ", "T1    ", 50, 3, kFlagTransferPart | kFlagIncoming));
  store(entry("T3    ", "T3    ", 50, 2, kFlagTransferPart | kFlagIncoming));  // same account
  store(entry("T4    ", "T4    ", 50, 4, kFlagIncoming));  // not a transfer leg
  // T5 is dated a day later and also runs in the same direction as T1, so it cannot be the other
  // half.
  TransactionRecord later = entry("T5    ", "T5    ", 50, 3, kFlagTransferPart);
  later.date += 1;
  store(later);
  store(entry("T6    ", "T6    ", 49.99, 3, kFlagTransferPart | kFlagIncoming));  // another amount
  for (const char* partner : {"T3", "T4", "T5", "T6", "NONE"}) {
    std::string screens =
        run(103, "T1<Enter><Snap><Enter>" + std::string(partner) + "<Enter><Snap><Enter>");
    EXPECT_NE(screens.find("TRANSFER DELETE - you will need the record pair"), std::string::npos);
    EXPECT_NE(screens.find(kNotValidPairMessage), std::string::npos) << partner;
    // A refused partner must leave both records in place, since removing one leg alone would
    // unbalance the accounts.
    EXPECT_EQ(records().size(), 6u) << partner;
  }
  // Find & Edit does not take a transfer leg.
  std::string screens = run(102, "T1<Enter>x<Enter>");
  // T1 is passed over as an identifier, so the reference question comes up instead, and "x" leaves
  // it.
  EXPECT_EQ(records().size(), 6u);
  screens = run(103, "T1<Enter><Enter>T2<Enter><Snap><Enter><Snap><Enter>");
  EXPECT_NE(screens.find(" Record ID T2     deleted "), std::string::npos) << screens;
  EXPECT_NE(screens.find(" Record ID T1     deleted "), std::string::npos);
  auto all = records();
  EXPECT_EQ(all.size(), 4u);
  EXPECT_FALSE(all.count("T1    "));
  EXPECT_FALSE(all.count("T2    "));
}

TEST_F(FindEditTest, AStandingTransferMasterIsDeletedAlone) {
  TransactionRecord m = entry("*S/001", "SWEEP ", 50, 2, kFlagTransferPart);
  m.typeCode = 3;
  store(m);
  // No partner is typed. If the master were treated as an ordinary transfer leg, the command would
  // ask for one and the script would not fit.
  run(103, "*S/001<Enter><Enter><Enter>");
  EXPECT_TRUE(records().empty());
}

TEST_F(FindEditTest, F2OnCustSuppShowsTheAddressOfTheRecordsCustomer) {
  // The address file is created empty, so F2 has a file to open but finds no address stored for
  // the customer.
  ASSERT_TRUE(store::createRecordFile("PACKADD", false, 1, shell::kAddressFileKey));
  TransactionRecord r = entry("A1    ", "A1    ", 10);
  r.custSuppCode = 2;
  store(r);
  // The first Esc closes the address form and the second the edit form, which must still show the
  // customer; nothing is stored.
  std::string screens = run(102, "A1<Enter><Tab><Tab><Tab><Tab><Tab><F2><Snap><Esc><Esc>");
  EXPECT_NE(screens.find(" Tab to fields, F10 to file, Esc to leave "), std::string::npos)
      << screens;
  EXPECT_NE(screens.find("Cust/Supp. SMITH J      c"), std::string::npos);
  EXPECT_EQ(records()["A1    "].description, "entry A1    ");
}

TEST_F(FindEditTest, EditFromViewTakesTheShownRecord) {
  store(entry("V1    ", "V1    ", 10));
  store(entry("V2    ", "V2    ", 20, 2, kFlagTransferPart));
  // The script is installed directly instead of through run, because editShownRecord works inside
  // a command that is already going on.
  screen::installScriptedConsole(kToValue + "15<F10>");
  shell::currentCommand = shell::CommandId::kViewAndScan;
  ASSERT_TRUE(shell::openTransactions());
  // The record found last is the one that gets edited, so the file has to be open and the record
  // located before the call.
  ASSERT_GT(shell::findTransaction("V1    "), 0);
  EXPECT_TRUE(editShownRecord());
  EXPECT_EQ(shell::currentCommand, shell::CommandId::kViewAndScan);
  ASSERT_GT(shell::findTransaction("V2    "), 0);
  // The script has no keys left by now, so the refusal must come before any form is opened.
  EXPECT_FALSE(editShownRecord());  // a transfer leg may not be edited
  shell::closeTransactions();
  auto all = records();
  EXPECT_DOUBLE_EQ(all["V1    "].amount, 15.0);
  EXPECT_EQ(all.size(), 3u);  // with the edited copy
}

}  // namespace
}  // namespace talvex::transactions::testing
