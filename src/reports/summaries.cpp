/*
 * Adds up consecutive work lines with equal keys and prints each group, with sub-totals, grand
 * totals and the four closing figures of a balance report. All steps share `output`:
 * runSummaryLoop compares the line just read with groupKeys, then either adds it to groupSums or
 * prints the finished group and starts the next. That order matters, because printing needs the
 * old keys and sums that rememberKeys and startGroup overwrite. Sub-totals grow as lines are read,
 * grand totals only when appendFigures prints a group. The loop does not call printTotals itself.
 */
#include "reports/summaries.h"

#include <algorithm>
#include <cstdlib>

#include "reports/report_output.h"
#include "screen/form_field.h"

namespace talvex::reports {

namespace {

// A column without a key of its own counts as unchanged, so it cannot break a group.
bool differs(int column, const WorkLineFields& a, const WorkLineFields& b) {
  switch (column) {
    case kCheckColumn: return a.check != b.check;
    case kTypeGroupColumn: return a.typeGroup != b.typeGroup;
    case kTypeColumn: return a.type != b.type;
    case kVatRateColumn: return a.vatRate != b.vatRate;
    case kClassColumn: return a.classLetter != b.classLetter;
    case kCustSuppColumn: return a.custSupp != b.custSupp;
    case kAccountColumn: return a.account != b.account;
    case kDateColumn: return a.dateKey != b.dateKey;
    default: return false;
  }
}

// An amount with two decimals right-aligned in 10; a wider one is kept whole.
std::string amount10(double v) {
  std::string t;
  appendMoney(t, v);
  // The size test also guards the subtraction, which is unsigned and would wrap for a text wider
  // than 10.
  if (t.size() < 10) t = std::string(10 - t.size(), ' ') + t;
  return t;
}

// Adds the line's values and VAT to the sub-totals (layout "c": gross and nett).
void addValuesToSubtotals(const WorkLineFields& l) {
  Figures& sub = output.subtotals;
  if (reportInstructions.valueLayout == 'c') {
    // With 120.00 in, nothing out and 20.00 VAT in, valueIn grows by 120.00 and valueOut by
    // 100.00. In this layout valueOut holds the nett figure, not money going out.
    sub.valueIn += l.valueIn - l.valueOut;
    sub.valueOut += l.valueIn - l.valueOut - l.vatIn + l.vatOut;
  } else {
    sub.valueIn += l.valueIn;
    sub.valueOut += l.valueOut;
  }
  if (reportSettings.hasVat && reportInstructions.valueLayout != 'c') {
    sub.vatIn += l.vatIn;
    sub.vatOut += l.vatOut;
  }
}

// The figures of `f` after `labelBlank`, as a sub-total or total line shows them.
void appendTotalColumns(const Figures& f) {
  const ReportInstructions& r = reportInstructions;
  const ReportSettings& s = reportSettings;
  // The order quantity, VAT, value is the one appendFigures uses, so the totals stand under the
  // columns they add up.
  if (s.hasQuantities) {
    appendQuantityColumns(r.quantityLayout, f.quantityIn, f.quantityOut,
                          f.quantityIn - f.quantityOut);
  }
  if (s.hasVat && r.valueLayout != 'c') {
    appendMoneyColumns(r.vatLayout, f.vatIn, f.vatOut, f.vatIn - f.vatOut);
  }
  // In layout "c" the third argument is gross less nett: 120.00 and 100.00 give the VAT, 20.00.
  if (s.hasValues) appendMoneyColumns(r.valueLayout, f.valueIn, f.valueOut, f.valueIn - f.valueOut);
}

bool exporting() { return reportInstructions.destination == Destination::kExport; }
bool printing() { return reportInstructions.destination == Destination::kPrinter; }

}  // namespace

void compareGroupKeys() {
  output.changedColumns = 0;
  output.topChanged = false;
  for (int c = kCheckColumn; c >= kDateColumn; --c) {
    // Keys that the report does not show are skipped, so lines differing only in those stay in one
    // group.
    if (!columnPresent(reportInstructions, c)) continue;
    if (differs(c, output.line, output.groupKeys)) {
      ++output.changedColumns;
      if (c == reportSettings.topColumn) output.topChanged = true;
    }
  }
}

// Copies the keys only. The figures of the line reach the group through startGroup, which runs
// next in the loop.
void rememberKeys() {
  WorkLineFields& g = output.groupKeys;
  const WorkLineFields& l = output.line;
  g.dateKey = l.dateKey;
  g.account = l.account;
  g.custSupp = l.custSupp;
  g.classLetter = l.classLetter;
  g.vatRate = l.vatRate;
  g.type = l.type;
  g.typeGroup = l.typeGroup;
  g.check = l.check;
}

// groupSums keep the plain in and out figures in every layout, while the value sub-totals are
// converted to gross and nett on the way in. appendFigures does that conversion for the group when
// it prints.
void addToGroup() {
  const WorkLineFields& l = output.line;
  Figures& g = output.groupSums;
  g.quantityIn += l.quantityIn;
  g.quantityOut += l.quantityOut;
  g.valueIn += l.valueIn;
  g.valueOut += l.valueOut;
  g.vatIn += l.vatIn;
  g.vatOut += l.vatOut;
  output.subtotals.quantityIn += l.quantityIn;
  output.subtotals.quantityOut += l.quantityOut;
  addValuesToSubtotals(l);
}

void startGroup() {
  const WorkLineFields& l = output.line;
  const ReportSettings& s = reportSettings;
  Figures& g = output.groupSums;
  // Assigning replaces the sums of the group before. The sub-totals are added to instead, because
  // they run on over several groups until printSubtotal clears them.
  if (s.hasQuantities) {
    g.quantityIn = l.quantityIn;
    g.quantityOut = l.quantityOut;
    output.subtotals.quantityIn += l.quantityIn;
    output.subtotals.quantityOut += l.quantityOut;
  }
  if (s.hasValues) {
    g.valueIn = l.valueIn;
    g.valueOut = l.valueOut;
  }
  if (s.hasVat && !reportInstructions.isBalance) {
    g.valueIn = l.valueIn;
    g.valueOut = l.valueOut;
    g.vatIn = l.vatIn;
    g.vatOut = l.vatOut;
  }
  if (s.hasValues || s.hasVat) addValuesToSubtotals(l);
}

// Call this once per printed group: besides appending text it adds to the grand totals and, in a
// listing, to the running totals, so a second call would count the group twice.
void appendFigures() {
  const ReportInstructions& r = reportInstructions;
  const ReportSettings& s = reportSettings;
  const Figures& g = output.groupSums;
  const bool listing = r.isListing;
  // A listing line that does not count still shows its own figures, but leaves the running and
  // grand totals alone. After a running quantity of 100, a counted line of 30 in shows 130 and an
  // uncounted one shows 100.
  const bool counts = !listing || output.listedCounts;
  Figures& total = output.grandTotals;

  if (s.hasQuantities) {
    std::int64_t third = g.quantityIn - g.quantityOut;
    if (listing) {
      if (counts) output.runningQuantity += g.quantityIn - g.quantityOut;
      third = output.runningQuantity;
    }
    appendQuantityColumns(r.quantityLayout, g.quantityIn, g.quantityOut, third);
    if (counts) {
      total.quantityIn += g.quantityIn;
      total.quantityOut += g.quantityOut;
    }
  }
  if (s.hasVat && r.valueLayout != 'c') {
    double third = g.vatIn - g.vatOut;
    if (listing) {
      if (counts) output.runningVat += g.vatIn - g.vatOut;
      third = output.runningVat;
    }
    appendMoneyColumns(r.vatLayout, g.vatIn, g.vatOut, third);
    if (counts) {
      total.vatIn += g.vatIn;
      total.vatOut += g.vatOut;
    }
  }
  if (s.hasValues) {
    double in = g.valueIn, out = g.valueOut;
    if (r.valueLayout == 'c') {
      in = g.valueIn - g.valueOut;
      // `in` is already gross here: 120.00 less 20.00 VAT in gives 100.00 nett.
      out = in - g.vatIn + g.vatOut;
    }
    double third = in - out;
    if (listing) {
      // Clearing first makes the third column gross less nett of this line alone, or zero for an
      // uncounted line, instead of a sum over the lines before.
      if (r.valueLayout == 'c') output.runningValue = 0;
      if (counts) output.runningValue += in - out;
      third = output.runningValue;
    }
    appendMoneyColumns(r.valueLayout, in, out, third);
    if (counts) {
      // Adds the converted amounts, so in layout "c" the totals hold gross and nett, as
      // appendTotalColumns expects.
      total.valueIn += in;
      total.valueOut += out;
    }
  }
  // Taken from the unconverted sums, so the balance amount does not depend on the value layout.
  if (r.isBalance) output.balanceAmount = g.valueIn - g.valueOut;
}

void printSubtotal() {
  const ReportInstructions& r = reportInstructions;
  if (output.groupLineCount > 1 && !exporting() && !reportSettings.noFigures) {
    sendPrinterCodes(output.subtotalStartCodes);
    useHeaderColour(true);
    std::string line = r.labelBlank;
    // Overwrites nine blanks with nine characters, so the width stays and the figures keep their
    // columns. In a blank of 30 the word starts at index 17 and four blanks follow it.
    if (line.size() >= 13) line.replace(line.size() - 13, 9, "Sub-total");
    output.outputLine = line;
    appendTotalColumns(output.subtotals);
    emitLine();
    sendPrinterCodes(output.subtotalEndCodes);
    if (printing()) emitLine();
    useHeaderColour(false);
  }
  // Cleared even when nothing was printed; otherwise a block of one line would leak into the next
  // sub-total.
  output.subtotals = Figures{};
  output.groupLineCount = 0;
}

void printTotals() {
  ReportInstructions& r = reportInstructions;
  const ReportSettings& s = reportSettings;
  sendPrinterCodes(output.subtotalStartCodes);
  if (!exporting()) {
    emitLine();
    if (!r.isListing) {
      output.outputLine = r.labelBlank;
      appendTotalColumns(output.grandTotals);
      emitLine();
      if (r.valueLayout == 'b' && !s.hasVat && !s.hasQuantities) {
        // `r` refers to the shared instructions, so the layout remains "t" after this second
        // totals line.
        r.valueLayout = 't';
        output.outputLine = r.labelBlank;
        appendMoneyColumns('t', output.grandTotals.valueIn, output.grandTotals.valueOut, 0);
        emitLine();
      }
    }
  }
  output.grandTotals = Figures{};
  output.subtotals = Figures{};
  pageCheck();
  emitLine();
  if (r.isBalance && !exporting()) printBalanceSummary();
  sendPrinterCodes(output.subtotalEndCodes);
}

void printBalanceSummary() {
  // With 66 lines a page, the summary starts on a new page once more than 33 are used.
  if (printing() && output.linesOnPage > printLines / 2) {
    finishPage();
    printPageHeader();
  }
  // Entries with equal labels are added up; each label then counts by its total. The figures
  // are worked out from the amounts themselves, whatever their width as text.
  std::vector<BalanceEntry>& list = output.balanceList;
  // The loop below compares neighbours only, so equal labels must be brought together first.
  std::stable_sort(list.begin(), list.end(),
                   [](const BalanceEntry& a, const BalanceEntry& b) { return a.label < b.label; });
  if (list.size() > 2) {
    for (std::size_t i = 0; i < list.size();) {
      const std::string& label = list[i].label;
      double x = 0;
      // `j` passes at least entry `i` itself, so setting `i` to `j` at the end always moves on.
      std::size_t j = i;
      for (; j < list.size() && list[j].label == label; ++j) x += list[j].amount;
      if (label.size() >= 13 && label[12] == 'a') {
        // The sign is tested after merging: an account with 50.00 and -80.00 adds 30.00 to the
        // debts and nothing to the assets.
        if (x < 0) {
          output.debts += -x;
        } else {
          output.assets += x;
        }
      } else if (label.size() >= 13 && label[12] == ' ') {
        // For types, more out than in is income: -200.00 adds 200.00 to it.
        if (x < 0) {
          output.income += -x;
        } else {
          output.expenditure += x;
        }
      }
      pageCheck();
      i = j;
    }
    emitLine();
    const std::pair<const char*, double> lines[4] = {{"Income", output.income},
                                                     {"Expenditure", output.expenditure},
                                                     {"Assets", output.assets},
                                                     {"Debts", output.debts}};
    for (const auto& [label, value] : lines) {
      std::string text = label;
      // Labels fill 14 columns and amounts 10, which lines the four figures up.
      text.resize(14, ' ');
      output.outputLine = text + amount10(value);
      emitLine();
      pageCheck();
    }
  }
  if (reportInstructions.destination != Destination::kScreen) finishPage();
  // Only the list is emptied. The four figures are added to, never set here, so they rely on the
  // reset at the start of a run.
  list.clear();
}

void runSummaryLoop() {
  const ReportInstructions& r = reportInstructions;
  std::string text;
  for (;;) {
    if (output.failed) return;
    const bool more = readWorkLine(text);
    if (more) {
      output.line = parseWorkLine(text, r, reportSettings);
      compareGroupKeys();
    }
    // The end of the input acts like a key change, so the last group is printed too. Lines A 10, A
    // 5, B 7 print A 15 at the change and B 7 at the end.
    if (!more || output.changedColumns != 0) {
      printGroupLine();
      // In a balance, going from an account to account 0 also closes the block, even when the top
      // column is unchanged.
      const bool lastAccount = r.isBalance && more && output.groupKeys.account > 0 &&
                               output.line.account == 0;
      // The new line is not yet in the sub-totals, since startGroup adds it further down.
      if (!more || output.topChanged || lastAccount) printSubtotal();
      if (output.breakPending) emitLine();
      if (!more) return;
      rememberKeys();
      startGroup();
    } else {
      addToGroup();
    }
  }
}

}  // namespace talvex::reports
