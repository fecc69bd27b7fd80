// VAT arithmetic of data entry: the VAT contained in a VAT-inclusive amount, the rate a VAT
// table entry holds, and the VAT codes written into `vat` for entries that hold no rate.
//
// Amounts are gross: VAT is contained in them, not added to them. A computed VAT is rounded to
// 4 decimals (half away from zero); a VAT typed by the user is kept as typed (2 decimals).
#pragma once

#include <string>

namespace talvex::transactions {

// Reads the rate of a VAT table entry: the text with every space removed, when that is a plain
// decimal number ("17.5", "15", "-2", ".5", "17."). False for anything else (an empty text, a
// word such as "Exempt", "1e3", two points), `rate` unchanged.
bool parseVatRate(const std::string& text, double& rate);

// The VAT contained in `gross` at `rate` percent: gross / (100 + rate) x rate, rounded to 4
// decimals. 117.50 at 17.5 gives 17.5; 100 at 15 gives 13.0435. A rate of -100 (no divisor)
// gives 0.
double computeVat(double rate, double gross);
// The same from the text of a VAT table entry; a text that is not a number gives 0.
double computeVat(const std::string& rateText, double gross);

// The 12-character text shown for a VAT amount: 2 decimals, padded with spaces to 12.
std::string vatAmountText(double vat);

}  // namespace talvex::transactions
