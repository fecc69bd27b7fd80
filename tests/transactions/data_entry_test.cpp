// The entry form's rules (VAT, references, completeness, the copy into the record) and the Add
// command driven through scripted keys.
#include <gtest/gtest.h>

#include "entry_fixture.h"
#include "transactions/record/vat.h"

namespace talvex::transactions::testing {
namespace {

// ---- VAT ----

TEST(Vat, ComputedVatIsRoundedToFourDecimals) {
  // The gross already contains the VAT, so the expected amount is gross * rate / (100 + rate):
  // 117.50 at 17.5 gives 17.5, and 10.00 at 17.5 gives 1.48936, rounded to 1.4894. Spaces around
  // the rate are ignored, and a word or an empty rate gives 0. A rate of -100 would make the
  // divisor 0 and must also give 0. A negative gross keeps its sign.
  struct Case { const char* rate; double gross; double vat; } cases[] = {
      {"17.5", 117.50, 17.5},     {"15", 100.00, 13.0435},  {"17.5        ", 10.00, 1.4894},
      {"  20 ", 120.00, 20.0},    {"Exempt", 100.00, 0.0}, {"", 100.00, 0.0},
      {"-100", 50.00, 0.0},       {"15", -100.00, -13.0435},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(computeVat(std::string(c.rate), c.gross), c.vat) << c.rate << " " << c.gross;
  }
}

// Spaces are dropped even between digits, so "1 7.5" reads as 17.5. At least one digit is
// required, with at most one point and an optional leading minus; exponent notation is refused and
// counts as a word, like "No Vat".
TEST(Vat, RateTextIsANumberOnlyWhenItReadsAsOne) {
  struct Case { const char* text; bool number; double rate; } cases[] = {
      {"17.5", true, 17.5}, {"1 7.5", true, 17.5}, {".5", true, 0.5}, {"15.", true, 15},
      {"-2", true, -2},     {"No Vat", false, 0},  {"1e3", false, 0}, {"1.2.3", false, 0},
      {"   ", false, 0},    {"-", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects -99, so a parser that reports a number without writing the rate fails the
    // comparison below. The rate is compared only for texts that are numbers.
    double rate = -99;
    EXPECT_EQ(parseVatRate(c.text, rate), c.number) << c.text;
    if (c.number) {
      EXPECT_DOUBLE_EQ(rate, c.rate) << c.text;
    }
  }
}

// ---- References and identifiers ----

TEST(NormaliseReference, FollowsTheModeRules) {
  // The reference comes back as the return value, cut or padded to six characters, while the
  // identifier is changed inside the record. Add and Transfer use the reference as the identifier
  // too. The two standing modes build the identifier from the number passed in, and Edit, Delete
  // and Run keep the one the record had. A typed "*S/" is lowered to "*s/" when an entry is
  // created, so it cannot look like a standing order's identifier; Edit leaves it as typed.
  struct Case {
    EntryMode mode;
    const char* typed;
    const char* idBefore;
    const char* reference;
    const char* recordId;
  } cases[] = {
      {EntryMode::kAdd, "*S/12", "7     ", "*s/12 ", "*s/12 "},
      {EntryMode::kAdd, " *S/05", "7     ", "*s/05 ", "*s/05 "},  // leading spaces do not count
      {EntryMode::kTransfer, "  *S/1", "7     ", "*s/1  ", "*s/1  "},
      {EntryMode::kAdd, "  CHQ9", "7     ", "CHQ9  ", "CHQ9  "},
      {EntryMode::kTransfer, "CHEQUE123", "7     ", "CHEQUE", "CHEQUE"},
      {EntryMode::kNewStandingOrder, "RENT", "7     ", "RENT  ", "*S/004"},
      {EntryMode::kNewStandingTransfer, "*S/9", "7     ", "*s/9  ", "*S/004"},
      {EntryMode::kEdit, "NEWREF", "1234  ", "NEWREF", "1234  "},
      {EntryMode::kEdit, "*S/12", "1234  ", "*S/12 ", "1234  "},
      {EntryMode::kDelete, "X", "CHQ1  ", "X     ", "CHQ1  "},
      {EntryMode::kRunStandingOrder, "RENT", "*S/002", "RENT  ", "*S/002"},
  };
  for (const Case& c : cases) {
    TransactionRecord r;
    r.recordId = c.idBefore;
    // This call must come before the identifier check, because it is what writes recordId. The 4
    // shows up only in the two standing rows, as "*S/004".
    EXPECT_EQ(normaliseReference(c.typed, c.mode, r, 4), c.reference) << c.typed;
    EXPECT_EQ(r.recordId, c.recordId) << c.typed;
  }
  // The number is padded to three digits, so together with "*S/" it fills the six characters of an
  // identifier exactly.
  EXPECT_EQ(standingOrderId(1), "*S/001");
  EXPECT_EQ(standingOrderId(999), "*S/999");
}

TEST(PickListTitle, CentredInFourteenWithTheOddDashOnTheRight) {
  // "Account" has 7 letters, which leaves 7 dashes: 3 go on the left and 4 on the right.
  // "Cust/Supp." has 10 and splits evenly into 2 and 2.
  EXPECT_EQ(pickListTitle("Account"), "---Account----");
  EXPECT_EQ(pickListTitle("Cust/Supp."), "--Cust/Supp.--");
  EXPECT_EQ(pickListTitle("Item Type"), "--Item Type---");
  EXPECT_EQ(pickListTitle("Vat"), "-----Vat------");
}

// ---- Completeness and the copy into the record ----

TEST(Presence, InitialStringPerModeAndSetting) {
  // A 0 is an item still to be supplied. Counted from 1, positions 4, 6 and 10 are the ones that
  // mode and settings change: prefilled codes set all three, switching VAT off sets 10 alone, a
  // transfer sets 6 and 10, and a new standing order sets only 6. Positions 8, 9 and 11 start at 0
  // in every row here and are left for formToRecord to mark.
  struct Case { EntryMode mode; bool prefilled; bool noVat; const char* text; } cases[] = {
      {EntryMode::kAdd, false, false, "1110101000011"},
      {EntryMode::kAdd, true, false, "1111111001011"},
      {EntryMode::kAdd, false, true, "1110101001011"},
      {EntryMode::kTransfer, false, false, "1110111001011"},
      {EntryMode::kNewStandingOrder, false, false, "1110111000011"},
      {EntryMode::kEdit, true, false, "1111111001011"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PresenceString::initial(c.mode, c.prefilled, c.noVat).text(), c.text);
  }
}

TEST(FormToRecord, MarksQuantityValueAndDirectionAndSetsTheFlags) {
  shell::ControlSettings settings;
  // Either a quantity or a value is enough, but the direction is required on its own account. Bit
  // 0x01 is the incoming mark and 0x10 the invoice mark. An outgoing entry with "y" gives 0x10, or
  // 0x00 when invoicing is switched off, and stays complete either way.
  struct Case {
    long quantity;
    double value;
    const char* inOut;
    const char* invoice;
    bool noInvoicing;
    bool complete;
    std::uint8_t flags;
  } cases[] = {
      {0, 0, "i", "n", false, false, 0x01},  // neither quantity nor value
      {3, 0, "i", "n", false, true, 0x01},   // a quantity alone will do
      {0, 9.99, "", "n", false, false, 0x01},  // no direction: incomplete, read as incoming
      {0, 9.99, "o", "y", false, true, 0x10},
      {0, 9.99, "o", "y", true, true, 0x00},  // invoicing off: no mark
  };
  for (const Case& c : cases) {
    settings.noInvoicing = c.noInvoicing;
    TransactionRecord r;
    r.recordId = "5     ";
    // Every bit starts set, so a row passes only if Add rebuilds the flags from the form instead
    // of adding to what the record held.
    r.flags = 0xFF;
    PresenceString p = PresenceString::initial(EntryMode::kAdd, false, false);
    // These are the positions that initial() leaves at 0 in this mode and that formToRecord does
    // not mark. Without them no row could be complete, whatever its quantity, value and direction.
    p.set(4);
    p.set(6);
    p.set(10);
    EntryFields f;
    f.date = "31/12/19";
    f.reference = "5";
    f.quantity = c.quantity;
    f.value = c.value;
    f.inOut = c.inOut;
    f.invoice = c.invoice;
    formToRecord(f, EntryMode::kAdd, settings, 1, r, p);
    EXPECT_EQ(p.complete(), c.complete) << p.text();
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.date, julianDay(31, 12, 2019));
    EXPECT_EQ(r.auditMark, " ");
  }
}

TEST(FormToRecord, KeepsTheOfferedDateWhileTheFieldShowsIt) {
  shell::ControlSettings settings;
  TransactionRecord r;
  PresenceString p;
  EntryFields f;
  // The same form is copied three times: first with text that matches the offered date, then with
  // another date, then empty.
  f.offeredDate = julianDay(15, 1, 2026);
  f.date = "15/01/26";
  formToRecord(f, EntryMode::kEdit, settings, 1, r, p);
  EXPECT_EQ(r.date, julianDay(15, 1, 2026));
  f.date = "16/01/26";  // typed: a two-digit year below 80 is 20yy
  formToRecord(f, EntryMode::kEdit, settings, 1, r, p);
  EXPECT_EQ(r.date, julianDay(16, 1, 2026));
  // Clearing the field does not fall back to the offered date. An empty date stands for 1 January
  // 1980, the same rule parseDate follows.
  f.date = "";
  formToRecord(f, EntryMode::kEdit, settings, 1, r, p);
  EXPECT_EQ(r.date, kJanuaryFirst1980);
}

TEST(AutoVatType, AWholeValueOfVatIsAVatReceiptOrPayment) {
  TransactionRecord r;
  // VAT equal to the whole amount means the entry is nothing but VAT, so the type chosen by the
  // user is replaced. The second argument is the payment type for outgoing entries and the third
  // the receipt type for incoming ones.
  r.amount = 20;
  r.vat = 20;
  r.typeCode = 4;
  r.isIncoming = true;
  autoVatType(r, 2, 3);
  EXPECT_EQ(r.typeCode, 3);
  r.isIncoming = false;
  autoVatType(r, 2, 3);
  EXPECT_EQ(r.typeCode, 2);
  r.typeCode = 4;
  autoVatType(r, 0, 0);  // no VAT types in the table
  EXPECT_EQ(r.typeCode, 4);
  // VAT of 3.5 in an amount of 20 is an ordinary entry and keeps its type.
  r.vat = 3.5;
  autoVatType(r, 2, 3);
  EXPECT_EQ(r.typeCode, 4);
  // Here amount and VAT are equal as well, but both are 0. Equality alone must not turn an entry
  // without a value into a VAT one.
  r.amount = r.vat = 0;
  autoVatType(r, 2, 3);
  EXPECT_EQ(r.typeCode, 4);
}

// ---- Add ----

using AddTest = EntryTest;

TEST_F(AddTest, StoresTheEntryWithItsVatChirpsAndCarriesTheCodesForward) {
  // addKeys ends on Vat actual; the Tab moves on to the VAT button, where "b" works out the VAT at
  // the table's first rate: 17.5 of 117.50.
  std::string screens = run(101, addKeys("Widgets", 'b', "i", 's', "117.50") + "<Tab>b<F10>");
  auto all = records();
  ASSERT_EQ(all.size(), 1u);
  const TransactionRecord& r = all.begin()->second;
  EXPECT_EQ(r.recordId, "1     ");
  EXPECT_EQ(r.reference, "1     ");
  EXPECT_EQ(r.description, "Widgets");
  EXPECT_EQ(r.date, julianDay(15, 1, 2026));  // today, offered and kept
  EXPECT_EQ(r.accountCode, 2);
  EXPECT_EQ(r.typeCode, 4);
  EXPECT_DOUBLE_EQ(r.amount, 117.5);
  EXPECT_NEAR(r.vat, 17.5, 1e-9);
  EXPECT_EQ(r.flags, kFlagIncoming);
  // This pair of tones marks a stored entry; a refusal sounds as "tone 800 150" instead.
  EXPECT_NE(soundLog().find("tone 800 40\ntone 550 30\n"), std::string::npos);
  // The entry used number 1 for its identifier, so the counter has to move on both in memory and
  // in TRACK.FIL, or the next entry would be offered the same number.
  EXPECT_EQ(shell::idCounter, 2);
  EXPECT_EQ(trackRecord().idCounter, 2);
  EXPECT_TRUE(carryForward);

  // The next Add offers the carried account, type and direction with a fresh reference.
  screens = run(101, "<Snap><Esc>");
  // The space after the 2 keeps a longer number such as 20 from matching.
  EXPECT_NE(screens.find("Reference 2 "), std::string::npos) << screens;
  EXPECT_NE(screens.find("Account Bank"), std::string::npos);
  EXPECT_NE(screens.find("Type Sales"), std::string::npos);
  EXPECT_NE(screens.find("In/Out(i or o) i"), std::string::npos);
  EXPECT_EQ(records().size(), 1u);
}

TEST_F(AddTest, VatKeysAndTableEntriesGiveAmountsOrCodes) {
  // A table entry that is a rate stores an amount. An entry that is a word stores vatCodeValue of
  // its position in the same field, so No Vat, entry 2, is kept as code 2 and not as a VAT of 0.
  struct Case { std::string vatKeys; double vat; const char* shown; } cases[] = {
      {"<Tab>b", 17.5, "Vat 17.50"},
      {"<Tab>n", vatCodeValue(2), "Vat No Vat"},
      {"<Tab>z", vatCodeValue(3), "Vat Zero Rated"},
      {"<Tab><Enter><Down><Down><Down><Enter>", 13.0435, "Vat 13.04"},  // entry 4: 15
      {"<Tab><Enter><End><Enter>", vatCodeValue(5), "Vat Exempt"},     // a word: its code
      {"5.00<Tab>b", 5.0, "Vat actual 5.00"},  // typed VAT: the button does nothing
  };
  for (const Case& c : cases) {
    // The 15 percent row needs a gross of 100 to give 13.0435; the remaining rows use 117.50, of
    // which 17.5 percent VAT is exactly 17.50.
    std::string value = c.vat == 13.0435 ? "100" : "117.50";
    std::string screens = run(101, addKeys("x", 'b', "o", 's', value) + c.vatKeys + "<Snap><F10>");
    EXPECT_NE(screens.find(c.shown), std::string::npos) << c.vatKeys << "\n" << screens;
    // The entry just stored is the one under the identifier before the current one.
    auto all = records();
    const std::string id = formatRecordId(shell::idCounter - 1);
    // The lookup is guarded because all[id] would insert an empty record for a missing identifier
    // and the comparisons would then run against that.
    bool found = all.count(id) == 1;
    if (found) {
      EXPECT_NEAR(all[id].vat, c.vat, 1e-9) << c.vatKeys;
      // Amounts and codes share one field, so the decoded code is compared too: an amount must not
      // read back as a code, nor a code as an amount.
      EXPECT_EQ(vatCodeOf(all[id].vat), vatCodeOf(c.vat)) << c.vatKeys;
    }
    EXPECT_TRUE(found) << c.vatKeys;
  }
}

TEST_F(AddTest, IncompleteEntriesAreRefusedWithTheMessage) {
  // An empty string passed to addKeys simply tabs past that field. The last two rows spell out
  // their keys because they skip the account, or leave the type list with Esc, which must not
  // count as a choice.
  struct Case { std::string keys; const char* why; } cases[] = {
      {addKeys("x", 'b', "", 's', "10") + "<Tab>b<F10>", "no In/Out"},
      {addKeys("x", 'b', "i", 's', "") + "<Tab>b<F10>", "neither quantity nor value"},
      {addKeys("x", 'b', "i", 's', "10") + "<F10>", "no VAT chosen"},
      {"<Tab>x<Tab><Tab><Tab>i<Tab><Tab>s<Down><Enter><Tab><Tab><Tab>10<Tab><Tab>b<F10>",
       "no account"},
      {"<Tab>x<Tab><Tab>b<Down><Enter><Tab>i<Tab><Tab>s<Esc><Tab><Tab><Tab>10<Tab><Tab>b<F10>",
       "Esc in the type list"},
  };
  for (const Case& c : cases) {
    // Enter closes the message and Esc leaves the form, which must still be open after the
    // refusal. Had F10 ended the command, run would report the keys left over.
    std::string screens = run(101, c.keys + "<Snap><Enter><Esc>");
    EXPECT_NE(screens.find(kIncompleteMessage), std::string::npos) << c.why << "\n" << screens;
    EXPECT_TRUE(records().empty()) << c.why;
  }
  // A quantity without a value is complete.
  run(101, "<Tab>x<Tab><Tab>b<Down><Enter><Tab>i<Tab><Tab>s<Down><Enter><Tab><Tab>3<Tab><Tab><Tab>"
           "b<F10>");
  ASSERT_EQ(records().size(), 1u);
  EXPECT_EQ(records().begin()->second.quantity, 3);
}

TEST_F(AddTest, FieldsRefuseWhatTheirKindDoesNotAllow) {
  // 31/02/95 is no date: F10 beeps, keeps the cursor in the field and says why on the prompt
  // line until the next key; letters and a ninth digit before the point are refused in Value;
  // Esc then leaves without storing anything.
  std::string screens = run(101, "310295<F10><Snap><Right><Snap><Tab><Snap><Esc>");
  // The bad date stops F10 before completeness is looked at, so the incomplete message must not
  // appear although the rest of the form is empty.
  EXPECT_EQ(screens.find(kIncompleteMessage), std::string::npos);
  EXPECT_NE(screens.find("Date(ddmmyy) 31/02/95"), std::string::npos) << screens;
  std::vector<std::string> shots;
  for (std::size_t at = screens.find("=== snapshot"); at != std::string::npos;) {
    const std::size_t next = screens.find("=== snapshot", at + 1);
    // For the last snapshot next is npos. The length is then far too large, and substr cuts it at
    // the end of the text.
    shots.push_back(screens.substr(at, next - at));
    at = next;
  }
  ASSERT_EQ(shots.size(), 3u);
  const std::string reason = "Invalid date: 02/1995 has 28 days, not 31";
  EXPECT_NE(shots[0].find(reason), std::string::npos) << shots[0];
  // The first key after the refusal clears the reason and brings the usual prompt back. Trying to
  // leave the field with Tab checks the date again and shows the reason once more.
  EXPECT_EQ(shots[1].find(reason), std::string::npos) << shots[1];
  EXPECT_NE(shots[1].find("Data Input: Enter or leave date."), std::string::npos);
  EXPECT_NE(shots[2].find(reason), std::string::npos) << shots[2];
  // Seven steps back from the date go round the end of the form to Value. Of the keys typed there
  // the "x" and the "8" are dropped while the point and the 5 still go in, which leaves 1234567.5.
  screens = run(101, "<S-Tab><S-Tab><S-Tab><S-Tab><S-Tab><S-Tab><S-Tab>x12345678.5<Snap><Esc>");
  EXPECT_NE(screens.find("Value 1234567.5 "), std::string::npos) << screens;
  EXPECT_NE(soundLog().find("tone 800 150"), std::string::npos);
  EXPECT_TRUE(records().empty());
}

TEST_F(AddTest, AWholeValueOfVatIsStoredAsAVatReceipt) {
  // The second 20.00 is typed straight into Vat actual. It equals the value, so the Sales type
  // picked from the list is replaced when the entry is stored.
  run(101, addKeys("vat", 'b', "i", 's', "20.00") + "20.00<F10>");
  auto all = records();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.begin()->second.typeCode, tables::descriptionTables.vatReceiptEntry);
  EXPECT_DOUBLE_EQ(all.begin()->second.vat, 20.0);
}

TEST_F(AddTest, ATakenReferenceGetsTheNextFreeIdentifierAndKeepsTheReference) {
  store(entry("CHQ1  ", "CHQ1  ", 5));  // idCounter moves to 2, 3 is offered next
  run(101, "<Tab>x<Tab>CHQ1<Tab>b<Down><Enter><Tab>i<Tab><Tab>s<Down><Enter><Tab><Tab><Tab>10"
           "<Tab><Tab>b<F10>");
  auto all = records();
  ASSERT_EQ(all.size(), 2u);
  // Normally a typed reference becomes the identifier as well. CHQ1 is already taken, so the new
  // entry goes under the next number and only its reference stays CHQ1; the older record must come
  // through unchanged.
  ASSERT_TRUE(all.count("3     "));
  EXPECT_EQ(all["3     "].reference, "CHQ1  ");
  EXPECT_EQ(all["CHQ1  "].description, "entry CHQ1  ");
}

TEST_F(AddTest, StartLettersFilterThePickListsAndF3MultipliesTheValue) {
  // "m" offers entry 1, Materials and Misc with their numbers; "q" (no type) the whole table.
  std::string screens = run(101, "<Tab><Tab><Tab><Tab><Tab><Tab>m<Snap><Esc>q<Snap><Esc><Esc>");
  EXPECT_NE(screens.find("Materials     0005"), std::string::npos) << screens;
  EXPECT_NE(screens.find("Misc          0006"), std::string::npos);
  // The list filtered by letter prints the entry number as four digits and the whole table does
  // not. Sales with 0004 would therefore mean that the filter let it through, even though Sales
  // does appear in the second snapshot.
  EXPECT_EQ(screens.find("Sales         0004"), std::string::npos);
  EXPECT_NE(screens.find("--Item Type---"), std::string::npos);
  EXPECT_NE(screens.find("│Sales         0 │"), std::string::npos);  // the whole table

  // "+" opens the whole list in Add; Alt+C then leaves the form.
  screens = run(101, "<Tab><Tab><Tab><Tab><Tab><Tab>+<Snap><Down><Down><Down><Down><Enter><Snap><A-c>");
  EXPECT_NE(screens.find("│Materials     0 │"), std::string::npos) << screens;
  // Four steps down from the blank first entry reach entry 5, Materials.
  EXPECT_NE(screens.find("Type Materials"), std::string::npos);
  EXPECT_TRUE(records().empty());

  // With quantity 4 and 2.50 typed as the value, F3 replaces the value by their product, 10.00,
  // and the quantity is kept.
  run(101, "<Tab>x<Tab><Tab>b<Down><Enter><Tab>i<Tab><Tab>s<Down><Enter><Tab><Tab>4<Tab>2.50"
           "<F3><Tab>b<F10>");
  auto all = records();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_DOUBLE_EQ(all.begin()->second.amount, 10.0);
  EXPECT_EQ(all.begin()->second.quantity, 4);
}

TEST_F(AddTest, InvoiceTitleAfterAnInvoicedEntryAndTheReferenceStarS) {
  run(101, addKeys("inv", 'b', "i", 's', "10") + "<Tab>b<Tab><Tab>y<F10>");
  std::string screens = run(101, "<Snap><Esc>");
  // The title remembers that the previous entry was invoiced, but the invoice answer itself starts
  // again at "n".
  EXPECT_NE(screens.find("INVOICE data: Enter or leave date."), std::string::npos) << screens;
  EXPECT_NE(screens.find("Invoice?(yn) n"), std::string::npos);

  // Account, direction and type are only tabbed past: they are carried forward from the invoiced
  // entry, and without them this one would be refused as incomplete.
  run(101, "<Tab>x<Tab>*S/12<Tab><Tab><Tab><Tab><Tab><Tab><Tab>10<Tab><Tab>z<F10>");
  auto all = records();
  ASSERT_TRUE(all.count("*s/12 "));
  EXPECT_EQ(all["*s/12 "].reference, "*s/12 ");
  // The lowered "*s/" keeps the entry an ordinary one, although the user typed the form of a
  // standing order's identifier.
  EXPECT_FALSE(all["*s/12 "].isStandingOrder);
  EXPECT_EQ(all["1     "].flags, kFlagIncoming | kFlagToBeInvoiced);
}

TEST_F(AddTest, TheLastRecordReadLeavesNoKindBehind) {
  // A record read last (by View & scan, say) that is invoiced must not stop the new entry's
  // invoice mark.
  shell::currentTransaction.isInvoiced = true;
  shell::currentTransaction.isTransferPart = true;
  run(101, addKeys("inv", 'b', "i", 's', "10") + "<Tab>b<Tab><Tab>y<F10>");
  auto all = records();
  ASSERT_EQ(all.size(), 1u);
  // The flags are compared as a whole, so neither of the two stale marks set above may reach the
  // stored record.
  EXPECT_EQ(all.begin()->second.flags, kFlagIncoming | kFlagToBeInvoiced);
}

TEST_F(AddTest, InsAddsATableEntryOnTheSpot) {
  run(101, "<Tab>x<Tab><Tab>b<Down><Enter><Tab>i<Tab><Tab><Ins>Fuel oil<Enter><Tab><Tab><Tab>10"
           "<Tab><Tab>b<F10>");
  auto all = records();
  ASSERT_EQ(all.size(), 1u);
  // The type table has six entries, the blank one included, so the new text becomes entry 7 and is
  // selected at once. Its words are capitalised and it is padded to 14 characters.
  EXPECT_EQ(all.begin()->second.typeCode, 7);
  EXPECT_EQ(tables::entryText(tables::descriptionTables.types, 7), "Fuel Oil      ");
}

TEST_F(AddTest, WithOneAccountEveryFormOpensWithIt) {
  // SetUp has already loaded three accounts, so the shortened file takes effect only after the
  // tables are loaded again. The blank first entry does not count as an account, which makes Bank,
  // entry 2, the only one.
  writeTable("TACTYPE.TXT", {"", "Bank"});
  tables::loadDescriptionTables();
  run(101, "<Tab>x<Tab><Tab><Tab>o<Tab><Tab>s<Down><Enter><Tab><Tab><Tab>10<Tab><Tab>b<F10>");
  auto all = records();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.begin()->second.accountCode, 2);
  EXPECT_EQ(all.begin()->second.flags, 0);
}

TEST_F(AddTest, WithoutVatTheVatFieldsAreLeftOut) {
  shell::controlSettings.noVat = true;
  // With VAT off its completeness mark is set from the start, so F10 straight after the value is
  // accepted.
  std::string screens = run(101, "<Snap>" + addKeys("x", 'b', "i", 's', "10") + "<F10>");
  EXPECT_EQ(screens.find("Vat actual"), std::string::npos);
  auto all = records();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all.begin()->second.vat, 0);
}

TEST_F(AddTest, AFailedStoreLeavesNothingAndTheCountersAsTheyWere) {
  limitFileSize(0);
  // Enter closes the message and also ends the command; if the form were still waiting for input,
  // run would report that the keys ran out.
  std::string screens = run(101, addKeys("x", 'b', "i", 's', "10") + "<Tab>b<F10><Snap><Enter>");
  EXPECT_NE(screens.find("Unable to store"), std::string::npos) << screens;
  EXPECT_TRUE(records().empty());
  // The number is used up only by a successful store, so the next attempt is offered 1 again, and
  // the failed entry's codes are not carried forward.
  EXPECT_EQ(trackRecord().idCounter, 1);
  EXPECT_FALSE(carryForward);
}

}  // namespace
}  // namespace talvex::transactions::testing
