/*
 * Turns the text of a VAT rate into a number, takes the VAT contained in a gross amount and
 * formats it for display. The text form of computeVat parses first and hands the number to the
 * numeric form, so both share one formula and one rounding.
 */
#include "transactions/record/vat.h"

#include <cstdlib>

#include "screen/form_field.h"

namespace talvex::transactions {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool parseVatRate(const std::string& text, double& rate) {
  std::string s;
  for (char c : text) {
    if (c != ' ') s += c;
  }
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  int digits = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    if (isDigit(s[i])) {
      ++digits;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // A lone sign or point gets through the loop without a digit, so "-" and "." are refused here,
  // before strtod could turn them into 0.
  if (digits == 0) return false;
  rate = std::strtod(s.c_str(), nullptr);
  return true;
}

double computeVat(double rate, double gross) {
  double divisor = 100.0 + rate;
  if (divisor == 0) return 0;
  double vat = gross / divisor * rate;
  // Written with 4 decimals and read back, so the stored VAT is the one shown to 4 places.
  return std::strtod(screen::formatReal(vat, 4).c_str(), nullptr);
}

double computeVat(const std::string& rateText, double gross) {
  double rate = 0;
  if (!parseVatRate(rateText, rate)) return 0;
  return computeVat(rate, gross);
}

std::string vatAmountText(double vat) {
  std::string text = screen::formatReal(vat, 2);
  if (text.size() < 12) text.resize(12, ' ');
  return text;
}

}  // namespace talvex::transactions
