/*
 * Puts up the form that sets what reports may see and writes the outcome into the shared
 * `selectionCriteria`. `setSelection` runs the form in a loop. A list button goes through
 * `listButton` and `runList`, which change the table marks and one flag at once, while the typed
 * fields are copied only when OK or Cancel ends the form. Collection of the selected-record list
 * is then requested or cleared, and `removeSelection` switches an active selection off again.
 */
#include "selection/selection.h"

#include "platform/sound.h"
#include "screen/form.h"
#include "screen/marking_list.h"
#include "screen/window.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "transactions/record/dates.h"

namespace talvex::selection {
namespace {

// Codes the selection form ends with.
constexpr int kAccept = 1;
// `setSelection` takes a code other than `kAccept` and `kAbandon` for a list button, so a new way
// to leave the form must be handled there too.
constexpr int kAbandon = 2;
constexpr int kAccountList = 3;
constexpr int kCustSuppList = 4;
constexpr int kTypeList = 5;
constexpr int kTypeGroupList = 6;

// The space after \x19 ends the hex escape; a hex digit in its place would be read as part of the
// character code.
const std::string kListHelp =
    " Press enter for list; \x18\x19 to items, enter to mark, PF10 to finish";

// One marking list: the table it marks, its window title, the flag it sets and the row of its
// button (where "SET" goes).
struct ListButton {
  tables::TableKind table;
  const char* title;
  // A pointer to member lets `runList` set the right flag for four tables with one statement.
  bool SelectionCriteria::*flag;
  // The screen row, which must equal the row given to `addButton` in `setSelection`. For Account,
  // 8 less the frame's top 3 gives inside row 5, which is screen row 8 again.
  int row;
};

ListButton listButton(int code) {
  switch (code) {
    case kAccountList:
      return {tables::TableKind::kAccounts, " Accounts ", &SelectionCriteria::accountsMarked, 8};
    case kCustSuppList:
      return {tables::TableKind::kCustSupp, " Customers/Suppliers. ",
              &SelectionCriteria::custSuppMarked, 9};
    case kTypeList:
      return {tables::TableKind::kTypes, " Types ", &SelectionCriteria::typesMarked, 11};
    // Takes `kTypeGroupList` and also any code without a case of its own, so a further list needs
    // a case above.
    default:
      return {tables::TableKind::kTypeGroups, " Type Groups ",
              &SelectionCriteria::typeGroupsMarked, 12};
  }
}

// Runs the marking list of one table and applies its outcome.
void runList(const ListButton& button, screen::Window& frame) {
  tables::DescriptionTable& table = tables::descriptionTables.table(button.table);
  std::vector<std::string> entries;
  std::vector<bool> initial;
  for (int n = 1; n <= table.count(); ++n) {
    entries.push_back(tables::entryText(table, n));
    // Entry n sits at index n - 1 in both vectors. Entry 1 is offered unmarked whatever the table
    // holds for it.
    initial.push_back(n >= 2 && table.marked(n));
  }
  screen::ListWindow where;
  where.col1 = 43;
  where.row1 = 3;
  where.col2 = 76;
  where.row2 = 20;
  where.title = button.title;
  const screen::MarkingResult result = screen::runMarkingList(entries, where, initial, 1);
  // The marks go into the table as soon as the list closes; a later Cancel on the selection form
  // does not take them back.
  const bool any = applyMarks(table, result.marks);
  selectionCriteria.*button.flag = any;
  // Column 24 of the screen row, written inside the frame that starts at column 5, row 3.
  frame.write(24 - frame.left(), button.row - frame.top(), any ? "SET" : "   ");
}

// The date of a date field: 01/01/1980 when it is empty.
std::int32_t fieldDate(const screen::Form& form, int field) {
  screen::DateValue date;
  // 0 cannot stand for an empty field here, because a single empty date must still compare as a
  // real day. A typed 01/01/1980 is therefore the same as no date.
  if (!form.dateValue(field, date)) return transactions::kJanuaryFirst1980;
  return transactions::julianDay(date.day, date.month, date.year);
}

std::string keep(const std::string& text) {
  return text.size() > kDescriptionMax ? text.substr(0, kDescriptionMax) : text;
}

}  // namespace

bool applyMarks(tables::DescriptionTable& table, const std::vector<bool>& marks) {
  bool any = false;
  if (table.count() >= 1) table.setMark(1, false);
  for (int n = 2; n <= table.count(); ++n) {
    // With 5 entries and only 3 marks, entries 2 and 3 read indexes 1 and 2, and entries 4 and 5
    // are unmarked because the size test stops the read.
    const std::size_t index = static_cast<std::size_t>(n - 1);
    const bool marked = index < marks.size() && marks[index];
    table.setMark(n, marked);
    any = any || marked;
  }
  return any;
}

std::string buildReportDescription(const SelectionCriteria& criteria) {
  std::string text;
  if (criteria.firstDate != 0 && criteria.secondDate != 0) {
    text = transactions::formatDate(criteria.firstDate) + " to " +
           transactions::formatDate(criteria.secondDate);
  }
  // Each part brings its own comma, so the parts need not know which came before. Without dates,
  // accounts and types give ",A/C,Type", and the first comma is dropped below.
  if (criteria.accountsMarked) text = keep(text + ",A/C");
  if (criteria.custSuppMarked || !criteria.kindLetter.empty()) text = keep(text + ",Cust/Supp");
  if (criteria.typesMarked) text = keep(text + ",Type");
  if (criteria.typeGroupsMarked) text = keep(text + ",GroupType");
  if (criteria.quantityOnly == "q") text = keep(text + ",Qty");
  if (!criteria.auditLetter.empty()) text = keep(text + ",Check");
  if (!text.empty() && text[0] == ',') text.erase(0, 1);
  text = "(Selection:=" + text + ")";
  // The size test also keeps the unsigned subtraction from wrapping. "(Selection:=A/C,Type)" has
  // 21 characters and gets 52 spaces. With every part present the text has 20 + 39 + 13 = 72, so a
  // new part longer than 7 would lose the closing parenthesis to the final cut.
  if (text.size() < kDescriptionWidth) text.insert(0, kDescriptionWidth - text.size(), ' ');
  return keep(text);
}

void removeSelection() {
  if (shell::refuseWithoutCounters()) return;
  if (!selectionCriteria.selectionActive) return;
  // The marked flags and `quantityOnly` keep their values; `passesSelection` ignores them while
  // this is false, and `setSelection` writes them anew before it activates a selection.
  selectionCriteria.selectionActive = false;
  shell::showMessage(kRemovedMessage);
  selectionCriteria.reportDescription.clear();
  clearCollectRequest();
  selectionCriteria.auditLetter.clear();
  selectionCriteria.kindLetter.clear();
  selectionCriteria.firstDate = 0;
  selectionCriteria.secondDate = 0;
  selectionCriteria.selectionMarker = " ";
}

void setSelection() {
  if (shell::refuseWithoutCounters()) return;
  const bool customers = !shell::controlSettings.noCustomers;

  // Cleared before the form opens, so only a list used this time can restrict the selection. Marks
  // left in a table by an earlier selection still show when its list opens, but count only after
  // that.
  selectionCriteria.accountsMarked = false;
  selectionCriteria.typesMarked = false;
  selectionCriteria.typeGroupsMarked = false;
  selectionCriteria.custSuppMarked = false;

  screen::Window frame(5, 3, 76, 20, "TAB or TAB+Shift field to field");
  // Declared after `frame`, so that it is also destroyed first if the function is left early.
  screen::Window prompt(5, 22, 76, 24, "Prompt");

  screen::Form form;
  form.setStyle(screen::formStyleOn(frame.style()));
  form.setHelpPosition(7, 23, 68);

  const int first = form.addDate(21, 5, "Date1(ddmmyy)");
  form.setHelp(first, " Enter first of two dates. PF1 for help.", 14);
  const int second = form.addDate(21, 6, "Date2(ddmmyy)");
  form.setHelp(second, " Enter second of two dates. PF1 for help.", 14);
  const int accounts = form.addButton(13, 8, "Account", kAccountList);
  form.setHelp(accounts, kListHelp, 15);
  // Stays -1 when the field is left out; the loop below then stores an empty kind letter instead
  // of asking the form.
  int kind = -1;
  if (customers) {
    const int custSupp = form.addButton(10, 9, "Cust/Supp.", kCustSuppList);
    form.setHelp(custSupp, kListHelp, 16);
    // Both cases are listed because `passesSelection` compares the letter exactly.
    kind = form.addChar(21, 10, "CcSsOoEen", "c,s,o,e,n");
    form.setHelp(kind, " You may restrict selection to c,s,o,e (n=no code)", 25);
  }
  const int types = form.addButton(16, 11, "Type", kTypeList);
  form.setHelp(types, kListHelp, 17);
  const int typeGroups = form.addButton(10, 12, "Type Group", kTypeGroupList);
  form.setHelp(typeGroups, kListHelp, 18);
  const int quantity = form.addChar(21, 13, "q", "Valid Qty(q)");
  form.setHelp(quantity, " enter q if restricted to Qty used records only", 19);
  const int audit = form.addChar(21, 15, "cpn", "Audit(cpn)");
  form.setHelp(audit, " enter check character - or n for none - for check data", 19);
  const int describe = form.addChar(34, 17, "yn", "Describe on reports?(y/n)");
  form.setHelp(describe, " y to show selection guide on reports", 19);
  const auto [ok, cancel] = form.addOkCancel(11, 25, 19, kAccept, kAbandon);
  form.setHelp(ok, " Selection information will be established");
  form.setHelp(cancel, " Selection will be switched off and all data visible");
  form.setText(describe, "n");
  form.setCurrent(first);

  int code = 0;
  for (;;) {
    code = form.run();
    if (code != kAccept && code != kAbandon) {
      runList(listButton(code), frame);
      continue;
    }
    // Stored before the dates are checked; if they are refused, the next pass overwrites these
    // values, and the loop ends only after a pass that is accepted.
    selectionCriteria.auditLetter = form.text(audit);
    selectionCriteria.kindLetter = kind >= 0 ? form.text(kind) : std::string();
    selectionCriteria.quantityOnly = form.text(quantity);
    selectionCriteria.firstDate = fieldDate(form, first);
    selectionCriteria.secondDate = fieldDate(form, second);
    // `passesSelection` knows "no range" only as 0. Left as they are, two default dates would shut
    // out every record after 01/01/1980.
    if (selectionCriteria.firstDate == transactions::kJanuaryFirst1980 &&
        selectionCriteria.secondDate == transactions::kJanuaryFirst1980) {
      selectionCriteria.firstDate = 0;
      selectionCriteria.secondDate = 0;
    }
    // Equal dates pass and select a single day.
    if (selectionCriteria.secondDate < selectionCriteria.firstDate) {
      platform::errorBeep();
      continue;
    }
    break;
  }
  const bool describeOnReports = form.text(describe) == "y";
  // Closed in reverse order of opening, as each window puts back the cells it saved, and before
  // the message is shown.
  prompt.close();
  frame.close();

  if (code == kAbandon) {
    selectionCriteria.selectionMarker = " ";
    selectionCriteria.selectionActive = false;
    clearCollectRequest();
    return;
  }
  selectionCriteria.reportDescription.clear();
  if (describeOnReports) selectionCriteria.reportDescription = buildReportDescription(selectionCriteria);
  // A built description is never empty, since even without criteria it holds "(Selection:=)" and
  // padding. The marker thus depends on the Describe field alone.
  selectionCriteria.selectionMarker = selectionCriteria.reportDescription.empty() ? "(S)" : "";
  // Drops the list collected under the previous selection, whose identifiers need not pass the new
  // one.
  requestCollection();
  selectionCriteria.selectionActive = true;
  shell::showMessage(kEstablishedMessage);
}

void selectionCommand(shell::CommandId command) {
  if (command == shell::CommandId::kSetSelection) setSelection();
  if (command == shell::CommandId::kRemoveSelection) removeSelection();
}

}  // namespace talvex::selection
