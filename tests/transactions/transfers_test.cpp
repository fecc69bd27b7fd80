// Transfer, New Standing order, New Transfer order and Run S/Os through scripted keys.
#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "transactions/transfers.h"

namespace talvex::transactions::testing {
namespace {

using TransferTest = EntryTest;

// A transfer form from the date: reference, account by letter (the list opens on the first
// account with it), In/Out, value; then F10, the " Now the transfer account " message and the
// second account (`down` lines into the list).
std::string transferKeys(const std::string& reference, char account, const std::string& inOut,
                         const std::string& value, int down) {
  // With "TR1", 'b', "o", "50.00" and 1 this ends in
  // "<Tab>o<Tab><Tab><Tab>50.00<F10><Snap><Enter><Snap><Down><Enter>". The three tabs step over
  // the fields between In/Out and the value. The last key must stay "<Enter>":
  // NothingIsStoredWithoutTwoAccounts cuts off exactly those seven characters to put another key
  // in their place.
  std::string keys = "<Tab>Move<Tab>" + reference + "<Tab>" + std::string(1, account) +
                     "<Enter><Tab>" + inOut + "<Tab><Tab><Tab>" + value +
                     "<F10><Snap><Enter><Snap>";
  for (int i = 0; i < down; ++i) keys += "<Down>";
  return keys + "<Enter>";
}

TEST_F(TransferTest, StoresTwoLegsInOppositeDirections) {
  // Set beforehand so that the last check shows the transfer clearing it; left false, that check
  // would pass whatever the code did.
  carryForward = true;
  std::string screens = run(109, transferKeys("TR1", 'b', "o", "50.00", 1));
  EXPECT_NE(screens.find(kTransferAccountMessage), std::string::npos);
  EXPECT_NE(screens.find("Cash          0003"), std::string::npos) << screens;
  EXPECT_EQ(screens.find("Bank          0002"), std::string::npos);  // not the first account
  auto all = records();
  ASSERT_EQ(all.size(), 2u);
  // Both legs carry the reference TR1, but only one record can have it as its id, so the second
  // leg is filed under a number, padded to six characters.
  const TransactionRecord& first = all["TR1   "];
  const TransactionRecord& second = all["2     "];
  EXPECT_EQ(first.accountCode, 2);
  // "o" makes the chosen account the paying side, so this leg lacks kFlagIncoming and the other
  // leg must have it. With "i" the two swap, as the next test shows.
  EXPECT_EQ(first.flags, kFlagTransferPart);
  EXPECT_EQ(second.accountCode, 3);
  EXPECT_EQ(second.flags, kFlagTransferPart | kFlagIncoming);
  for (const TransactionRecord* r : {&first, &second}) {
    EXPECT_EQ(r->reference, "TR1   ");
    EXPECT_DOUBLE_EQ(r->amount, 50.0);
    EXPECT_EQ(r->typeCode, 0);
    EXPECT_EQ(kindLabel(*r), "*Part Transfer* ");
  }
  EXPECT_FALSE(carryForward);
}

TEST_F(TransferTest, ATakenReferenceStoresBothLegsUnderNumbers) {
  // The record takes the id TR1 before the transfer starts, so neither leg can be filed under its
  // reference.
  store(entry("TR1   ", "TR1   ", 5));
  run(109, transferKeys("TR1", 'c', "i", "50", 1));
  auto all = records();
  ASSERT_EQ(all.size(), 3u);
  // The first account is now Cash and the direction is in, so Cash receives and Bank pays. The
  // single <Down> reached Cash in the previous test and reaches Bank here, because the list leaves
  // out whichever account was chosen first.
  EXPECT_EQ(all["3     "].accountCode, 3);
  EXPECT_EQ(all["3     "].flags, kFlagTransferPart | kFlagIncoming);
  EXPECT_EQ(all["4     "].accountCode, 2);  // Bank: Cash is not offered
  EXPECT_EQ(all["4     "].flags, kFlagTransferPart);
}

TEST_F(TransferTest, NothingIsStoredWithoutTwoAccounts) {
  // Esc in the second-account list.
  std::string keys = transferKeys("TR1", 'b', "o", "50", 0);
  // Drops the closing "<Enter>" and escapes instead. By then the first account and the value are
  // already entered, so this shows that the first leg is not stored ahead of the choice of the
  // second.
  run(109, keys.substr(0, keys.size() - 7) + "<Esc>");
  EXPECT_TRUE(records().empty());
  // One real account only.
  writeTable("TACTYPE.TXT", {"", "Bank"});
  // The tables are held in memory, so the rewritten account file has no effect on the form until
  // it is loaded again.
  tables::loadDescriptionTables();
  std::string screens =
      run(109, "<Tab>Move<Tab><Tab><Tab>o<Tab><Tab><Tab>50<F10><Snap><Enter>");
  EXPECT_NE(screens.find(kAccountsRequiredMessage), std::string::npos) << screens;
  EXPECT_TRUE(records().empty());
}

TEST_F(TransferTest, APairIsStoredWholeOrNotAtAll) {
  // A disc that fills up at every point of the two stores, 16 bytes further each time, until
  // the transfer goes through.
  bool refused = false;
  // A refused round must leave the record count as it was, so the next round tries the same
  // transfer with 16 bytes more. The loop returns at the first success.
  for (long room = 0; room < 4000; room += 16) {
    std::size_t before = records().size();
    limitFileSize(room);
    run(109, transferKeys("", 'b', "o", "50", 1) + "<Enter>", false);
    // Lifted before the recount, so that the limit bears on the transfer alone.
    unlimitFileSize();
    std::size_t after = records().size();
    // A count of before + 1 would be a lone leg: money that leaves one account and arrives in no
    // other.
    ASSERT_TRUE(after == before || after == before + 2) << room << ": " << before << " -> "
                                                        << after;
    if (after == before) refused = true;
    if (after == before + 2) {
      EXPECT_TRUE(refused);  // the disc really did refuse some of them
      // The counter in memory and the one saved in the track record must agree after the refused
      // attempts as well, or a later session would number its records from a different place.
      EXPECT_EQ(trackRecord().idCounter, shell::idCounter);
      return;
    }
  }
  // Reached only when all 250 rounds, from 0 to 3984 bytes, were refused.
  ADD_FAILURE() << "the transfer never went through";
}

TEST_F(TransferTest, FirstStandingOrderIsStarS001AndMovesTheCounter) {
  std::string keys = "<Tab>Rent<Tab>RENT<Tab>b<Down><Enter><Tab>o<Tab><Tab><Tab><Tab><Tab>30"
                     "<Tab><Tab>n<F10><Snap><Enter>";
  std::string screens = run(110, keys);
  EXPECT_NE(screens.find(" Repeat ID *S/001 installed "), std::string::npos) << screens;
  auto all = records();
  // The lookups below use operator[], which would quietly add an empty record for a missing id, so
  // presence is asserted first.
  ASSERT_TRUE(all.count("*S/001"));
  EXPECT_EQ(all["*S/001"].reference, "RENT  ");
  EXPECT_EQ(kindLabel(all["*S/001"]), "*Standing Order*");
  EXPECT_EQ(shell::standingOrderCounter, 2);
  EXPECT_EQ(trackRecord().standingOrderCounter, 2);
  // The same form again, with the same reference, does not clash: the id comes from the counter,
  // which now stands at 2.
  run(110, keys);
  EXPECT_TRUE(records().count("*S/002"));
}

TEST_F(TransferTest, NoStandingOrderBeyondNumber999) {
  // An id has six characters, "*S/" and three digits. 999 is the last number that fits; 1000 would
  // need a seventh.
  shell::standingOrderCounter = 1000;
  std::string screens = run(110, "<Snap><Enter>");
  EXPECT_NE(screens.find(kStandingOrdersFullMessage), std::string::npos) << screens;
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(shell::standingOrderCounter, 1000);
}

TEST_F(TransferTest, NewTransferOrderKeepsTheDestinationOrStoresNothing) {
  std::string form = "<Tab>Sweep<Tab><Tab>b<Down><Enter><Tab>o<Tab><Tab><Tab>50<Tab><Tab>n<F10>"
                     "<Enter>";
  // Giving up at the destination must not use up a number: the counter stays at 1, and the
  // completed form below therefore still becomes *S/001.
  run(111, form + "<Esc>");  // no destination
  EXPECT_TRUE(records().empty());
  EXPECT_EQ(shell::standingOrderCounter, 1);
  std::string screens = run(111, form + "<Down><Down><Enter><Snap><Enter>");
  EXPECT_NE(screens.find(" Repeat ID *S/001 installed "), std::string::npos) << screens;
  auto all = records();
  ASSERT_TRUE(all.count("*S/001"));
  EXPECT_EQ(all["*S/001"].flags, kFlagTransferPart);
  // A standing transfer is one record, not two legs. Its typeCode holds the code of the
  // destination account instead of a type, and kFlagTransferPart is what tells the two uses apart.
  EXPECT_EQ(all["*S/001"].typeCode, 4);  // Card
  EXPECT_EQ(kindLabel(all["*S/001"]), "*S/O  Transfer*");
  // A value that is all VAT does not turn the destination into a VAT type.
  run(111, "<Tab>Sweep<Tab><Tab>b<Down><Enter><Tab>o<Tab><Tab><Tab>50<Tab>50<F10><Enter>"
           "<Down><Enter><Enter>");
  all = records();
  ASSERT_TRUE(all.count("*S/002"));
  // One <Down> picks account 3. The code must survive even though VAT and value are both 50.
  EXPECT_EQ(all["*S/002"].typeCode, 3);  // Cash
  EXPECT_DOUBLE_EQ(all["*S/002"].vat, 50.0);
}

TEST_F(TransferTest, RunSOsPostsEachMasterOnFileAndLeavesTheMastersAlone) {
  TransactionRecord m1 = entry("*S/001", "RENT  ", 30, 2, 0);
  m1.date = julianDay(1, 6, 2025);
  TransactionRecord m2 = entry("*S/002", "GONE  ", 40, 2, 0);
  TransactionRecord m3 = entry("*S/003", "RATES ", 12, 3, kFlagToBeInvoiced);
  store(m1);
  store(m2);
  store(m3);
  // Leaves a gap in the numbers, so the run has to step over a missing master and go on to *S/003
  // instead of stopping at *S/002.
  deleteRecordId("*S/002");
  // The counter names the next free number: 4 means that 1 to 3 have been issued. Two of them are
  // still on file, hence "2 located".
  shell::standingOrderCounter = 4;
  std::string screens = run(108, "<Snap><Enter><Snap><F10><F10>");
  EXPECT_NE(screens.find("   CAUTION, 2 located "), std::string::npos) << screens;
  EXPECT_NE(screens.find("Running S/O: Enter or leave date."), std::string::npos);
  auto all = records();
  // Two masters left and two posted entries.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all["*S/001"].date, julianDay(1, 6, 2025));
  int posted = 0;
  for (auto& [id, r] : all) {
    // Ids of posted entries begin with 'S', those of masters with '*'.
    if (id[0] != 'S') continue;
    ++posted;
    EXPECT_EQ(r.date, julianDay(15, 1, 2026)) << id;
    if (r.reference == "RENT  ") {
      EXPECT_DOUBLE_EQ(r.amount, 30.0);
      // The label depends on the id as well as the flags: flags of 0 give "*Standing Order*" under
      // *S/001 and nothing once posted. In the same way *S/003 is a "*Standing Invoice*" and its
      // posting a "*Ready Invoice*".
      EXPECT_EQ(kindLabel(r), "");
    } else {
      EXPECT_EQ(r.reference, "RATES ");
      EXPECT_EQ(kindLabel(r), "*Ready Invoice*");
    }
  }
  EXPECT_EQ(posted, 2);
  EXPECT_EQ(kindLabel(all["*S/003"]), "*Standing Invoice*");
}

TEST_F(TransferTest, RunSOsWithNoneOnFile) {
  // An ordinary entry keeps the file from being empty, so the message must come from finding no
  // master.
  store(entry("A     ", "A     ", 1));
  std::string screens = run(108, "<Snap><Enter><Snap><Enter>");
  EXPECT_NE(screens.find(kNoStandingOrdersMessage), std::string::npos);
  EXPECT_NE(screens.find(kNotFoundMessage), std::string::npos);
  EXPECT_NE(soundLog().find("tone 800 150"), std::string::npos);
}

TEST_F(TransferTest, PostingAStandingTransferStoresBothLegs) {
  // Pays from account 2 into account 4, the destination being held in typeCode.
  TransactionRecord m = entry("*S/001", "SWEEP ", 50, 2, kFlagTransferPart);
  m.typeCode = 4;
  store(m);
  shell::standingOrderCounter = 2;
  run(108, "<F10>");
  auto all = records();
  ASSERT_EQ(all.size(), 3u);
  std::vector<TransactionRecord> legs;
  for (auto& [id, r] : all) {
    if (id[0] == 'S') legs.push_back(r);
  }
  ASSERT_EQ(legs.size(), 2u);
  // The ids do not tell which leg is which, so the paying leg is picked out by its account. If
  // neither leg had account 2, the next check would fail.
  const TransactionRecord& out = legs[0].accountCode == 2 ? legs[0] : legs[1];
  const TransactionRecord& in = legs[0].accountCode == 2 ? legs[1] : legs[0];
  EXPECT_EQ(out.accountCode, 2);
  EXPECT_EQ(out.flags, kFlagTransferPart);
  EXPECT_EQ(in.accountCode, 4);
  EXPECT_EQ(in.flags, kFlagTransferPart | kFlagIncoming);
  EXPECT_EQ(out.typeCode, 0);
  // The destination code 4 has become this leg's account and must not remain as a type in either
  // leg.
  EXPECT_EQ(in.typeCode, 0);
  EXPECT_EQ(kindLabel(in), "*Part Transfer* ");
}

TEST_F(TransferTest, AChangedAmountChoosesTheVatAgain) {
  // 117.50 is 100 plus 17.5% VAT. Doubling it to 235 makes 200 plus 35, so the stored 17.50 no
  // longer fits and the VAT has to be worked out anew.
  TransactionRecord m = entry("*S/001", "RENT  ", 117.5, 2, 0);
  m.vat = 17.5;
  store(m);
  shell::standingOrderCounter = 2;
  // Date, description, reference, quantity, value: the rest is withheld.
  std::string screens = run(108, "<Tab><Tab><Tab><Tab>235<F10><Snap><Enter>");
  EXPECT_NE(screens.find("-----Vat------"), std::string::npos) << screens;
  EXPECT_NE(soundLog().find("pause 600"), std::string::npos);
  int posted = 0;
  for (auto& [id, r] : records()) {
    if (id[0] != 'S') continue;
    ++posted;
    EXPECT_DOUBLE_EQ(r.amount, 235.0);
    EXPECT_NEAR(r.vat, 35.0, 1e-9);
  }
  EXPECT_EQ(posted, 1);
  EXPECT_DOUBLE_EQ(records()["*S/001"].amount, 117.5);  // the master keeps its own values
}

}  // namespace
}  // namespace talvex::transactions::testing
