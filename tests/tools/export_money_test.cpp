/*
 * Checks how amounts become whole cents and text for the export, and when a record's VAT field
 * counts as an amount.
 */
#include <gtest/gtest.h>

#include "export_book.h"

namespace talvex::tools {
namespace {

TEST(ExportMoneyTest, CentsRoundAsTheReportsAndPrintWithTwoDecimals) {
  // In binary 2.675 is held as slightly less than that, and it must still round up to 2.68.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0.00"},          {0.05, "0.05"},       {-0.05, "-0.05"},   {117.5, "117.50"},
      {2.675, "2.68"},      {-2.675, "-2.68"},    {0.004, "0.00"},    {1234567.891, "1234567.89"},
      // Beyond 64-bit cents (9.2e16): the wide path.
      {1e20, "100000000000000000000.00"}, {-3e22, "-30000000000000000000000.00"},
  };
  for (const Case& c : cases) {
    Cents cents = 0;
    ASSERT_TRUE(toCents(c.value, cents)) << c.value;
    EXPECT_EQ(centsText(cents), c.text) << c.value;
  }
  Cents cents = 0;
  // Amounts past the limit are refused in either sign and reported by the result.
  EXPECT_FALSE(toCents(2 * kLargestPostedAmount, cents));
  EXPECT_FALSE(toCents(-2 * kLargestPostedAmount, cents));
}

TEST(ExportMoneyTest, ReportedVatIsAnAmountAboveTheCodeLimitWhileVatIsInUse) {
  transactions::TransactionRecord r;
  r.vat = 17.5;
  EXPECT_EQ(centsText(reportedVatCents(r, true)), "17.50");
  EXPECT_EQ(reportedVatCents(r, false), 0);
  // Zero, negative and very small values give no VAT even while VAT is in use.
  for (double v : {0.00002, 0.009, -1.0, 0.0}) {
    r.vat = v;
    EXPECT_EQ(reportedVatCents(r, true), 0) << v;
  }
}

}  // namespace
}  // namespace talvex::tools
