/*
 * Files addresses through the form with a scripted keyboard, then reads them back from PACKADD.FIL
 * by key. The form takes the 14-character entry text, while findAddress and moveAddress take the
 * key made from it by dropping the spaces. findAddress fills the shared addressRecord and leaves
 * the file open; updateAddress and deleteAddress act on the record found, so a successful look-up
 * has to come first, and closeAddressFile ends the work. Packing is checked on bytes alone,
 * without a file.
 */
#include "shell/address_book.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "../screen/widget_harness.h"
#include "services_fixture.h"
#include "store/record_file.h"

namespace talvex::shell {
namespace {

using testing::ServicesTest;


class AddressBookTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    ASSERT_TRUE(store::createRecordFile("PACKADD", false, 1, kAddressFileKey));
  }
  void TearDown() override {
    // A look-up leaves the file open, and several tests end on one, so it is closed before the
    // base class's own TearDown.
    closeAddressFile();
    ServicesTest::TearDown();
  }
  // Runs the form for an entry with a scripted keyboard; returns the snapshots taken.
  std::vector<std::vector<std::string>> form(const std::string& entry, const std::string& keys) {
    // The console must be in place before the form reads a key. Keys left over mean that the form
    // ended sooner than the script expected.
    screen::ScriptedBackend& backend = screen::installScriptedConsole(keys);
    showAddressForm(entry);
    EXPECT_EQ(backend.keysLeft(), 0u);
    return screen::testing::snapshots(backend);
  }
  // Live and deleted records of PACKADD.FIL.
  static void counts(int& live, int& all) {
    // Opens a handle of its own. The counts come back through references because ASSERT_NE can
    // only be used in a function returning void.
    store::RecordFileHandle h = store::openRecordFile("PACKADD", false, 0);
    ASSERT_NE(h, 0);
    live = store::countRecords(h, 1);
    all = store::countRecords(h, 0);
    store::closeRecordFile(h);
  }
};

// The kind letter stays in the key and moves up against the name, so "SMITH J" with c becomes
// SMITHJc and six spaces. Twelve letters and a kind fill the 13 exactly.
TEST(AddressKey, SpacesRemovedAndPaddedToThirteen) {
  EXPECT_EQ(addressKeyOf("SMITH J      c"), "SMITHJc      ");
  EXPECT_EQ(addressKeyOf("SMITH J      s"), "SMITHJs      ");
  EXPECT_EQ(addressKeyOf("Abcdefghijkl c"), "Abcdefghijklc");
  EXPECT_EQ(addressKeyOf(std::string(14, ' ')), std::string(13, ' '));
}

TEST(AddressPacking, RealLengthAndRoundTrip) {
  AddressRecord empty;
  empty.addressKey = "SMITHJc";
  const std::vector<std::uint8_t> bytes = packAddress(empty);
  // One length byte and 13 key characters make 14; six more length bytes, all 0, stand for the
  // empty name, three address lines, postcode and telephone.
  ASSERT_EQ(bytes.size(), 20u);
  EXPECT_EQ(bytes[0], 13);
  EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 14), "SMITHJc      ");
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 14, bytes.end()),
            std::vector<std::uint8_t>(6, 0));

  AddressRecord full;
  full.addressKey = "Joness       ";
  full.name = std::string(40, 'n');  // cut to 35
  full.address1 = std::string(35, '1');
  full.address2 = "Mill Lane";
  full.address3 = std::string(35, '3');
  full.postcode = "AB12 3CDEFG";  // cut to 9
  full.telephone = std::string(15, '7');
  const std::vector<std::uint8_t> packed = packAddress(full);
  // 158 bytes: the texts are counted as cut, and the first 9 is "Mill Lane".
  EXPECT_EQ(packed.size(), 20u + 35 + 35 + 9 + 35 + 9 + 15);
  AddressRecord back;
  ASSERT_TRUE(unpackAddress(packed, back));
  EXPECT_EQ(back.name, std::string(35, 'n'));
  EXPECT_EQ(back.address2, "Mill Lane");
  EXPECT_EQ(back.postcode, "AB12 3CDE");
  EXPECT_EQ(back.telephone, full.telephone);

  full.address2 = std::string(35, '2');
  // With all four long lines full this is 20 + 4 x 35 + 9 + 15 = 184 bytes, the largest record
  // there can be.
  EXPECT_EQ(packAddress(full).size(), static_cast<std::size_t>(kMaxAddressRecord));
}

TEST(AddressPacking, DamagedLengthsNeverReadPastTheBytes) {
  AddressRecord r;
  r.addressKey = "Key";
  r.name = "Name";
  std::vector<std::uint8_t> bytes = packAddress(r);
  bytes[14] = 200;  // name length beyond its width and the record
  AddressRecord back;
  EXPECT_FALSE(unpackAddress(bytes, back));
  EXPECT_LE(back.name.size(), 35u);
  EXPECT_FALSE(unpackAddress(std::span<const std::uint8_t>(bytes.data(), 5), back));
}

TEST_F(AddressBookTest, FilingAddsThenUpdatesInPlaceOrMovesWhenGrown) {
  // The three tabs pass over add2 and add3 to the postcode. The snapshot comes before any typing,
  // so it shows empty fields. The record takes 20 + 10 + 11 + 7 + 9 = 57 bytes.
  auto s = form("SMITH J      c", "<Snap>Smith & Co<Tab>1 Mill Lane<Tab><Tab><Tab>AB1 2CD<Tab>01234 567<F10>");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(screen::testing::rows(s[0], 11, 19),
            "                    ┌── Tab to fields, F10 to file, Esc to leave ───┐\n"
            "                    │    Name                                       │\n"
            "                    │    add1                                       │\n"
            "                    │    add2                                       │\n"
            "                    │    add3                                       │\n"
            "                    │   Pcode            telephone                  │\n"
            "                    │                                               │\n"
            "                    │           PF10 to file, Esc to leave          │\n"
            "                    └───────────────────────────────────────────────┘");
  ASSERT_GT(findAddress("SMITHJc"), 0);
  EXPECT_EQ(addressRecord.addressKey, "SMITHJc      ");
  EXPECT_EQ(addressRecord.name, "Smith & Co");
  EXPECT_EQ(addressRecord.address1, "1 Mill Lane");
  EXPECT_EQ(addressRecord.postcode, "AB1 2CD");
  EXPECT_EQ(addressRecord.telephone, "01234 567");
  closeAddressFile();

  // The stored texts come back into the form; a shorter record is rewritten in place.
  s = form("SMITH J      c", "<Snap><Tab>1 Mill<F10>");
  EXPECT_NE(s[0][11].find("Smith & Co"), std::string::npos);
  EXPECT_NE(s[0][15].find("AB1 2CD"), std::string::npos);
  int live = 0, all = 0;
  counts(live, all);
  EXPECT_EQ(live, 1);
  EXPECT_EQ(all, 1);
  ASSERT_GT(findAddress("SMITHJc"), 0);
  // Typing in a field just entered replaces its text, so "1 Mill" took the place of the longer
  // line and the record shrank from 57 to 52 bytes.
  EXPECT_EQ(addressRecord.address1, "1 Mill");
  closeAddressFile();

  // A longer one is moved: the old copy stays behind, deleted.
  form("SMITH J      c", "<Tab><Tab>The Old Mill House, Long Lane<F10>");
  counts(live, all);
  EXPECT_EQ(live, 1);
  // The 29 added characters make 81 bytes, more than the old place held, so the address went into
  // a second record.
  EXPECT_EQ(all, 2);
  ASSERT_GT(findAddress("SMITHJc"), 0);
  EXPECT_EQ(addressRecord.address2, "The Old Mill House, Long Lane");
  EXPECT_EQ(addressRecord.name, "Smith & Co");
}

TEST_F(AddressBookTest, CustomerAndSupplierOfOneNameHaveTheirOwnRecords) {
  form("SMITH J      c", "Customer<F10>");
  form("SMITH J      s", "Supplier<F10>");
  ASSERT_GT(findAddress("SMITHJs"), 0);
  EXPECT_EQ(addressRecord.name, "Supplier");
  ASSERT_GT(findAddress("SMITHJc"), 0);
  EXPECT_EQ(addressRecord.name, "Customer");
}

TEST_F(AddressBookTest, EmptyFormFilesATwentyByteRecord) {
  form("Brown        -", "<F10>");
  // findAddress returns the record's length in bytes, or 0 when the key is not there.
  EXPECT_EQ(findAddress("Brown-"), kMinAddressRecord);
}

TEST_F(AddressBookTest, EscLeavesTheFileUnchanged) {
  form("Brown        -", "Brown Ltd<F10>");
  const std::string before = readFile(dataPath("PACKADD.FIL"));
  form("Brown        -", "Other<Tab>Street<Esc>");
  form("Green        c", "Green<Esc>");
  EXPECT_EQ(readFile(dataPath("PACKADD.FIL")), before);
}

TEST_F(AddressBookTest, ViewAndScanPlacesTheFormFourRowsLower) {
  currentCommand = CommandId::kViewAndScan;
  auto s = form("Brown        -", "<Snap><Esc>");
  // Index 10 is screen row 11, where the frame's top stands otherwise; here it is index 14.
  EXPECT_EQ(s[0][10].find("Tab to fields"), std::string::npos);
  EXPECT_NE(s[0][14].find(" Tab to fields, F10 to file, Esc to leave "), std::string::npos);
  EXPECT_NE(s[0][15].find("Name"), std::string::npos);
  EXPECT_NE(s[0][21].find("PF10 to file, Esc to leave"), std::string::npos);
  // The corner takes three bytes in UTF-8, hence a substr of 3 after 20 spaces of one byte each.
  EXPECT_EQ(s[0][22].substr(20, 3), "└");
}

TEST_F(AddressBookTest, UpdateAndDeleteNeedTheRecordThatWasLookedFor) {
  form("Brown        -", "Brown Ltd<F10>");
  // The look-up of a missing key may stop on Brown's record: it must not be overwritten.
  EXPECT_EQ(findAddress("Brows-"), 0);
  addressRecord.name = "Overwritten";
  EXPECT_FALSE(updateAddress());
  EXPECT_FALSE(deleteAddress());
  closeAddressFile();
  ASSERT_GT(findAddress("Brown-"), 0);
  EXPECT_EQ(addressRecord.name, "Brown Ltd");
  EXPECT_TRUE(deleteAddress());
  closeAddressFile();
  EXPECT_EQ(findAddress("Brown-"), 0);
  closeAddressFile();
  EXPECT_FALSE(addAddress());  // no file open
}

// Issue 15: a record already under the new key is stale (its entry was renamed away or never
// existed): it used to stay shown for the renamed customer, the real address orphaned under the
// old key. The moved address replaces it.
TEST_F(AddressBookTest, MoveReplacesAStaleRecordUnderTheNewKey) {
  form("Brown        -", "Brown Ltd<F10>");
  form("Green        -", "Green Ltd<F10>");
  // Brown's text is filed under the new key; the earlier Green record and the one under the old
  // key are both deleted, which leaves one live record.
  EXPECT_TRUE(moveAddress("Brown-", "Green-"));
  EXPECT_EQ(findAddress("Brown-"), 0);
  ASSERT_GT(findAddress("Green-"), 0);
  EXPECT_EQ(addressRecord.name, "Brown Ltd");
  EXPECT_EQ(addressRecord.addressKey, "Green-       ");
  closeAddressFile();
  int live = 0, all = 0;
  counts(live, all);
  EXPECT_EQ(live, 1);

  EXPECT_TRUE(moveAddress("Green-", "Black-"));
  EXPECT_EQ(findAddress("Green-"), 0);
  ASSERT_GT(findAddress("Black-"), 0);
  EXPECT_EQ(addressRecord.name, "Brown Ltd");
  closeAddressFile();
  EXPECT_FALSE(moveAddress("Nobody-", "Black-"));
  EXPECT_FALSE(moveAddress("Black-", "Black-"));  // the same key: the record stays
  ASSERT_GT(findAddress("Black-"), 0);
  closeAddressFile();
}

// Issue 15: with PACKADD.FIL missing or damaged the form took the address and F10 closed it as
// if filed. Now the user is told, before typing anything, and nothing is made.
TEST_F(AddressBookTest, MissingOrDamagedFileSaysSoInsteadOfTakingTheAddress) {
  std::filesystem::remove(dataPath("PACKADD.FIL"));
  EXPECT_EQ(findAddress("Brown-"), 0);
  EXPECT_FALSE(addAddress());
  closeAddressFile();
  auto shots = form("Brown        -", "<Snap><Enter>");
  ASSERT_EQ(shots.size(), 1u);
  bool said = false;
  for (const std::string& row : shots[0]) {
    said = said || row.find(kNoAddressFileMessage) != std::string::npos;
    EXPECT_EQ(row.find("Tab to fields"), std::string::npos);
  }
  EXPECT_TRUE(said);
  EXPECT_FALSE(exists(dataPath("PACKADD.FIL")));

  // 300 bytes that are no record file: the same message must come, and the bytes must stay as they
  // are.
  writeFile(dataPath("PACKADD.FIL"), std::string(300, 'x'));
  shots = form("Brown        -", "<Snap><Enter>");
  ASSERT_EQ(shots.size(), 1u);
  said = false;
  for (const std::string& row : shots[0]) {
    said = said || row.find(kNoAddressFileMessage) != std::string::npos;
  }
  EXPECT_TRUE(said);
  EXPECT_EQ(readFile(dataPath("PACKADD.FIL")), std::string(300, 'x'));
}

// Issue 15: an address that cannot be written (a full disc: no file may grow) is said after F10.
TEST_F(AddressBookTest, AnAddressThatCannotBeWrittenIsSaidNotFiled) {
  // By default SIGXFSZ ends the process when a write passes the size limit; ignored, it lets the
  // write fail with an error the program can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit before = limit;
  // The limit is the file's present size, so writes inside it still work and only growth fails.
  // Just the soft limit is lowered, which lets the process raise it again afterwards.
  limit.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(dataPath("PACKADD.FIL")));
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  auto shots = form("Brown        -", "Brown Ltd<F10><Snap><Enter>");
  // The limit holds for the whole process, so it is put back before the outcome is checked.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
  ASSERT_EQ(shots.size(), 1u);
  bool said = false;
  for (const std::string& row : shots[0]) {
    said = said || row.find(kAddressNotFiled) != std::string::npos;
  }
  EXPECT_TRUE(said);
  EXPECT_EQ(findAddress("Brown-"), 0);
}

}  // namespace
}  // namespace talvex::shell
