/*
 * Sums transactions by table entry, lists the description tables and searches transactions by
 * reference or amount, each as text lines for a scroll list. quickSums and tableBrowsing take the
 * command, call a line builder and show its lines, or a message when the file did not open. The
 * builders that read transactions walk the file through shell::currentTransaction, which each read
 * refreshes, and close it before they format the result. Sums are held as whole cents, so totals
 * agree with the printed lines.
 */
#include "transactions/quick_sums.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "platform/text.h"
#include "screen/form_field.h"
#include "screen/scroll_list.h"
#include "selection/selection_criteria.h"
#include "shell/messages.h"
#include "shell/transaction_access.h"
#include "transactions/find_edit.h"

namespace talvex::transactions {
namespace {

// The limits differ because a minus sign takes one of the kFigureWidth characters: 9999999.99 and
// -999999.99 are both exactly 10 long.
constexpr std::int64_t kMaxCents = 999999999;   // 9999999.99
constexpr std::int64_t kMinCents = -99999999;   // -999999.99
constexpr int kFigureWidth = 10;

std::string rightJustify(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string money(double value) { return rightJustify(screen::formatReal(value, 2), kFigureWidth); }

screen::ListWindow listWindow(int col1, int col2, const std::string& title) {
  screen::ListWindow where;
  where.col1 = col1;
  where.row1 = 4;
  where.col2 = col2;
  where.row2 = 22;
  where.title = title;
  return where;
}

// Must stay in step with quickSumCode, whose result is used as an entry number in the table chosen
// here.
const tables::DescriptionTable& quickSumTable(shell::CommandId command) {
  const tables::DescriptionTables& t = tables::descriptionTables;
  switch (command) {
    case shell::CommandId::kQuickType: return t.types;
    case shell::CommandId::kQuickGroupType: return t.typeGroups;
    case shell::CommandId::kQuickAccount: return t.accounts;
    default: return t.custSupp;
  }
}

// The code of `record` that quick sum `command` adds it under.
int quickSumCode(shell::CommandId command, const TransactionRecord& record) {
  switch (command) {
    case shell::CommandId::kQuickType: return record.typeCode;
    case shell::CommandId::kQuickGroupType: return record.typeGroupCode;
    case shell::CommandId::kQuickAccount: return record.accountCode;
    default: return record.custSuppCode;
  }
}

const char* quickSumTitle(shell::CommandId command) {
  switch (command) {
    case shell::CommandId::kQuickType: return " Quick Type ";
    case shell::CommandId::kQuickGroupType: return " Quick GroupType ";
    case shell::CommandId::kQuickAccount: return " Quick Account ";
    default: return " Quick Customer ";
  }
}

// The number a typed reference stands for: its text without spaces read as a decimal number
// (digits, a sign, a point, an exponent), 0 when it is not one.
double typedValue(const std::string& typed) {
  std::string digits;
  for (char c : typed) {
    if (c == ' ') continue;
    // Filters before strtod, which would also accept inf, nan and hexadecimal numbers.
    if (std::string_view("0123456789+-.eE").find(c) == std::string_view::npos) return 0;
    digits += c;
  }
  if (digits.empty()) return 0;
  char* end = nullptr;
  const double value = std::strtod(digits.c_str(), &end);
  // strtod stops at the first character it cannot use, so it must have reached the end: 12-3
  // passes the filter but gives 0 here.
  if (end != digits.c_str() + digits.size() || !std::isfinite(value)) return 0;
  return value;
}

std::int64_t centsOf(double value) {
  return std::llround(std::fabs(value) * 100.0) * (value < 0 ? -1 : 1);
}


bool startsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void MoneySum::add(double amount) {
  // Overflow is final: later amounts of the opposite sign do not bring the figure back.
  if (overflowed_) return;
  // The bound keeps the sum in millionths inside 64 bits: 1e12 becomes 1e18, and the cents already
  // held add at most about 1e13.
  if (!std::isfinite(amount) || std::fabs(amount) > 1e12) {
    overflowed_ = true;
    return;
  }
  // In millionths, as the figure's decimal text rounds: the amount to six decimals, then the
  // whole sum half away from zero to the cent.
  const std::int64_t millionths = cents_ * 10000 + std::llround(amount * 1e6);
  // With 100 cents held, adding 0.005 gives 1005000 millionths, and (1005000 + 5000) / 10000 is
  // 101, so 1.01. Each addition rounds, so fractions of a cent do not build up: 0.004 added twice
  // to zero stays 0.00.
  const std::int64_t magnitude = (std::llabs(millionths) + 5000) / 10000;
  cents_ = millionths < 0 ? -magnitude : magnitude;
  if (cents_ > kMaxCents || cents_ < kMinCents) overflowed_ = true;
}

void MoneySum::add(const MoneySum& other) {
  if (overflowed_) return;
  if (other.overflowed_) {
    overflowed_ = true;
    return;
  }
  cents_ += other.cents_;
  if (cents_ > kMaxCents || cents_ < kMinCents) overflowed_ = true;
}

std::string MoneySum::figure() const {
  if (overflowed_) return kOverflowFigure;
  const std::int64_t magnitude = std::llabs(cents_);
  std::string text = std::to_string(magnitude / 100) + "." +
                     (magnitude % 100 < 10 ? "0" : "") + std::to_string(magnitude % 100);
  // The sign comes from cents_ because the whole part can lose it: -5 cents has whole part 0 and
  // must read -0.05.
  if (cents_ < 0) text.insert(text.begin(), '-');
  return rightJustify(text, kFigureWidth);
}

bool quickSumLines(shell::CommandId command, std::vector<std::string>& lines) {
  lines.clear();
  const tables::DescriptionTable& table = quickSumTable(command);
  // The type and account sums have no line for uncoded records: code 0 is skipped, and code 1
  // lands in a slot that is neither printed nor totalled.
  const bool withNoEntry = command == shell::CommandId::kQuickGroupType || command == shell::CommandId::kQuickCustomer;
  // Each leg of a transfer changes its own account, so legs count there; the other sums leave them
  // out.
  const bool countTransfers = command == shell::CommandId::kQuickAccount;
  const int count = table.count();
  // Index n - 1 is entry n's line; the no-entry line follows the entries.
  std::vector<MoneySum> values(static_cast<std::size_t>(count) + 1);
  std::vector<MoneySum> vats(values.size());
  const std::size_t noEntry = static_cast<std::size_t>(count);

  if (!shell::openTransactions()) return false;
  const TransactionRecord& r = shell::currentTransaction;
  for (int length = shell::firstTransactionByKey(); length > 0;
       length = shell::nextTransactionByKey()) {
    if (!selection::passesSelection()) continue;
    if (r.isTransferPart && !countTransfers) continue;
    if (r.isStandingOrder || r.isEdited) continue;
    const int code = quickSumCode(command, r);
    std::size_t line;
    // Codes 0 and 1 both count as no entry here, so this test must precede the range test, which
    // would accept 1.
    if (withNoEntry && code < 2) {
      line = noEntry;
    } else if (code >= 1 && code <= count) {
      line = static_cast<std::size_t>(code - 1);
    } else {
      continue;
    }
    // A vat that is not positive, or for which vatCodeOf is not 0, adds nothing to the VAT column,
    // while the record's amount still counts.
    const double vat = r.vat > 0 && vatCodeOf(r.vat) == 0 ? r.vat : 0.0;
    const double sign = r.isIncoming ? 1.0 : -1.0;
    values[line].add(sign * r.amount);
    vats[line].add(sign * vat);
  }
  shell::closeTransactions();

  MoneySum totalValue, totalVat;
  // The headings end where the figures do: 17 + 6 is column 23, as is 12 of name, a space and a
  // 10-wide figure; Vat ends at 33.
  lines.push_back(std::string(17, ' ') + "Amount" + std::string(7, ' ') + "Vat");
  for (int n = 2; n <= count; ++n) {
    const std::size_t i = static_cast<std::size_t>(n - 1);
    lines.push_back(tables::entryText(table, n).substr(0, 12) + " " + values[i].figure() +
                    vats[i].figure());
    totalValue.add(values[i]);
    totalVat.add(vats[i]);
  }
  if (withNoEntry) {
    lines.push_back("* No entry   " + values[noEntry].figure() + vats[noEntry].figure());
    totalValue.add(values[noEntry]);
    totalVat.add(vats[noEntry]);
  }
  lines.push_back(std::string(13, ' ') + totalValue.figure() + totalVat.figure());
  return true;
}

std::vector<std::string> browseTableLines(const tables::DescriptionTables& t) {
  struct Block {
    const tables::DescriptionTable* table;
    const char* title;
    int first;
  };
  const Block blocks[] = {{&t.accounts, "Accounts", 2},
                          {&t.types, "Types", 2},
                          {&t.typeGroups, "Typegroup", 2},
                          {&t.custSupp, "Cust/Supp.", 2},
                          {&t.vat, "VAT", 1}};
  const std::string dashes(14, '-');
  std::vector<std::string> lines;
  for (const Block& block : blocks) {
    lines.push_back(" ");
    lines.push_back(dashes);
    lines.push_back(shell::centreText(block.title, 14));
    lines.push_back(dashes);
    // Matters for VAT, which starts at entry 1: with a single entry its block shows only the
    // heading.
    if (block.table->count() > 1) {
      for (int n = block.first; n <= block.table->count(); ++n) {
        lines.push_back(tables::entryText(*block.table, n));
      }
    }
  }
  return lines;
}

ReferenceSearchResult referenceSearchLines(const std::string& typed) {
  ReferenceSearchResult result;
  if (typed.empty()) return result;
  const std::string upper = platform::upperAscii(typed);
  const double value = typedValue(typed);
  // Stays signed, while record amounts are compared by magnitude: 12.5 gives 1250 and matches
  // 12.50 in either direction, but -12.5 gives -1250 and does not.
  const std::int64_t valueCents = centsOf(value);

  if (!shell::openTransactions()) {
    result.opened = false;
    return result;
  }
  std::vector<std::string> matches;
  const TransactionRecord& r = shell::currentTransaction;
  auto matchesCurrent = [&]() {
    if (!selection::passesSelection()) return false;
    const bool byReference =
        !r.isEdited && (startsWith(r.reference, typed) || startsWith(r.reference, upper));
    // A value of 0 also stands for text that is not a number, so it switches the amount test off.
    const bool byValue = value != 0 && valueCents == std::llabs(centsOf(r.amount));
    return byReference || byValue;
  };
  auto matchLine = [&r]() {
    const double shown = r.isIncoming ? r.amount : -r.amount;
    return " " + r.reference + "  " + r.recordId + money(shown);
  };
  // The lines are sorted, so the order of reading shows only when more than 500 match: the file
  // is read in storage order (sequential reads), and only then again in key order for the
  // first 500.
  bool tooMany = false;
  for (int length = shell::firstTransactionInFile(); length != 0 && !tooMany;
       length = shell::nextTransactionInFile()) {
    if (length < 0 || !matchesCurrent()) continue;
    // Set by match 501, not 500: with exactly 500 matches the first pass is complete and its lines
    // are kept.
    tooMany = static_cast<int>(matches.size()) == kReferenceSearchLimit;
    if (!tooMany) matches.push_back(matchLine());
  }
  if (tooMany) {
    // The lines so far came in storage order; keeping them would list records twice.
    matches.clear();
    for (int length = shell::firstTransactionByKey(); length > 0;
         length = shell::nextTransactionByKey()) {
      if (!matchesCurrent()) continue;
      if (static_cast<int>(matches.size()) == kReferenceSearchLimit) {
        result.stopped = true;
        break;
      }
      matches.push_back(matchLine());
    }
  }
  shell::closeTransactions();

  // Lines begin with the reference, then the record identifier, so text order sorts by these. The
  // heading goes in afterwards to stay on top.
  std::sort(matches.begin(), matches.end());
  result.lines.push_back(" Ref:    Rec.ID   Amount");
  result.lines.insert(result.lines.end(), matches.begin(), matches.end());
  return result;
}

void quickSums(shell::CommandId command) {
  // Commands outside this numeric range must stop here, as the helpers would treat them as
  // customer/supplier sums.
  if (command < shell::CommandId::kQuickType || command > shell::CommandId::kQuickCustomer) return;
  std::vector<std::string> lines;
  if (!quickSumLines(command, lines)) {
    shell::showMessage(kNoTransactionFileMessage);
    return;
  }
  screen::showScrollList(lines, listWindow(20, 55, quickSumTitle(command)));
}

void tableBrowsing(shell::CommandId command) {
  if (command == shell::CommandId::kBrowseTables) {
    screen::showScrollList(browseTableLines(tables::descriptionTables),
                           listWindow(32, 47, " Tables "));
    return;
  }
  if (command != shell::CommandId::kReferenceSearch) return;
  // At most 6 characters, empty after Esc. Typed spaces are kept and take part in the reference
  // match, though typedValue drops them.
  const std::string typed = askReference(ReferencePurpose::kSearch);
  const ReferenceSearchResult result = referenceSearchLines(typed);
  if (!result.opened) {
    shell::showMessage(kNoTransactionFileMessage);
    return;
  }
  if (result.stopped) shell::showMessage(kStoppedAt500Message);
  screen::showScrollList(result.lines, listWindow(26, 53, " Ref-search "));
}

}  // namespace talvex::transactions
