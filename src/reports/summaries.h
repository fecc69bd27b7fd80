// Summary reports: consecutive work lines with equal keys are added up into a group, printed
// when the key changes; a sub-total follows when the most significant column changes (and more
// than one line was printed since the last); the grand totals end the report. A balance report
// ends with its summary of Income, Expenditure, Assets and Debts.
//
// The state lives in `output` ("reports/report_output.h"); the report run resets it.
//
// A balance line of type 0 in type group 0 has no name, so its summary entry has no label and
// counts in none of Income, Expenditure, Assets and Debts (it is still printed with its figures).
#pragma once

namespace talvex::reports {

// Sets output.changedColumns and output.topChanged from output.line and output.groupKeys.
void compareGroupKeys();
// output.groupKeys := the keys of output.line.
void rememberKeys();
// Adds the line's figures to the group sums and the sub-totals.
void addToGroup();
// The line's figures become the group sums; they are added to the sub-totals.
void startGroup();
// The quantity, VAT and value columns of the group (for printGroupLine), added to the totals.
void appendFigures();
void printSubtotal();
void printTotals();
// The balance summary: merges entries with equal labels and prints the four figures.
void printBalanceSummary();

// The loop of a summary or balance report, from the first line (already read and started)
// to the totals.
void runSummaryLoop();

}  // namespace talvex::reports
