// The four rows View & scan shows for a record. The keys of the window are covered by the
// scripted sessions (view_scan_*.keys).
#include "transactions/view_scan.h"

#include <gtest/gtest.h>

#include "drec_fixture.h"

namespace talvex::transactions {
namespace {

using testing::DrecTest;

// Checks the full width of 75 before cutting, so that the expected rows can be written without
// their padding and a row of the wrong length still fails.
std::array<std::string, 4> trimmed(const std::array<std::string, 4>& rows) {
  std::array<std::string, 4> out;
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i].size(), 75u) << i;
    // A blank row has no last character to find and becomes "".
    const std::size_t end = rows[i].find_last_not_of(' ');
    out[i] = end == std::string::npos ? "" : rows[i].substr(0, end + 1);
  }
  return out;
}

TEST_F(DrecTest, RowsOfAPostedStandingOrderToBeInvoiced) {
  // The leading S marks a posted standing order, so the fourth row reads "*Ready Invoice*";
  // kFlagIncoming gives IN(DR), and a record without it shows OUT(CR).
  TransactionRecord r = entry("S1234", 117.5, kFlagIncoming | kFlagToBeInvoiced);
  r.reference = "CHQ1  ";
  r.description = "Paid rent";
  r.vat = 17.5;
  r.quantity = 3;
  r.accountCode = 2;
  r.custSuppCode = 2;
  r.typeCode = 2;
  r.typeGroupCode = 2;
  unpackFlags(r);
  const std::array<std::string, 4> expected = {
      "15/04/95  Paid rent                       Check( ) [ID S1234 ] Ref: CHQ1",
      "Value 117.50       Vat 17.50                  Qty. 3            IN(DR)",
      "Bank                    Smith        c        Sales / Income",
      "                             *Ready Invoice*",
  };
  EXPECT_EQ(trimmed(viewRows(r, tables::descriptionTables, true)), expected);
}

TEST_F(DrecTest, RowsOfAStandingTransferWithAVatCode) {
  TransactionRecord r = entry("*S/003", 50, kFlagTransferPart);
  r.reference = "3     ";
  r.description = "Standing transfer";
  r.date = julianDay(1, 4, 1995);
  r.auditMark = "p";
  // A code in place of an amount: the row shows the VAT table's own text, "Zero Rated", and no
  // figure.
  r.vat = vatCodeValue(3);
  r.accountCode = 2;
  // In a standing transfer this code is looked up among the accounts, so the type column shows
  // Cash and no group.
  r.typeCode = 3;  // the destination account, Cash
  unpackFlags(r);
  const std::array<std::string, 4> expected = {
      "01/04/95  Standing transfer               Check(p) [ID *S/003] Ref: 3",
      "Value 50.00        Vat Zero Rated             Qty. 0            OUT(CR)",
      "Bank                                          Cash",
      "                             *S/O  Transfer*",
  };
  EXPECT_EQ(trimmed(viewRows(r, tables::descriptionTables, true)), expected);
}

TEST_F(DrecTest, RowsWithoutVatAndWithoutCodes) {
  TransactionRecord r = entry("7", 12);
  // The record does hold VAT, yet the expected row leaves that column blank when the last argument
  // is false.
  r.vat = 2;
  r.typeCode = 2;  // no group: the name and three spaces
  unpackFlags(r);
  // Kept untrimmed, because the check at column 46 is about the spaces that follow the name.
  const std::array<std::string, 4> rows = viewRows(r, tables::descriptionTables, false);
  EXPECT_EQ(trimmed(rows)[0], "15/04/95  entry 7                         Check( )             Ref: 7");
  EXPECT_EQ(trimmed(rows)[1], "Value 12.00                                   Qty. 0            OUT(CR)");
  EXPECT_EQ(rows[2].substr(46, 9), "Sales    ");
  EXPECT_EQ(trimmed(rows)[2], std::string(46, ' ') + "Sales");
  EXPECT_EQ(trimmed(rows)[3], "");

  r.typeCode = 1;  // no type: nothing at all, not even the group
  r.typeGroupCode = 2;
  // Code 1 in all three columns must leave the row entirely blank.
  r.accountCode = 1;
  r.custSuppCode = 1;
  EXPECT_EQ(trimmed(viewRows(r, tables::descriptionTables, true))[2], "");
}

}  // namespace
}  // namespace talvex::transactions
