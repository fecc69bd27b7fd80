/*
 * Walks the stored transactions one at a time in a small window and lets the user mark, look up or
 * edit the one shown. viewAndScan opens the file and runs the window pass by pass; a pass ends
 * either for good or with a request to edit, after which the window is built anew. The window
 * keeps its own copy of the record, while stepping, marking and editing work through
 * shell::currentTransaction, so the two must be brought together again after a step that finds
 * nothing. backFromEdit carries the record's identifier from one pass to the next.
 */
#include "transactions/view_scan.h"

#include <optional>

#include "platform/sound.h"
#include "platform/text.h"
#include "screen/form_field.h"
#include "screen/window.h"
#include "selection/selection_criteria.h"
#include "shell/address_book.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "shell/transaction_access.h"
#include "store/record_file.h"
#include "transactions/find_edit.h"
#include "transactions/quick_sums.h"

namespace talvex::transactions {

std::string backFromEdit;

namespace {

const std::string kViewTitle =
    " \x18\x19 to move, Enter=finish, F2=Edit, F3='c', F4='p', F5=Address ";

// Writes `text` into `row` from column `col` (1-based), cut at the row's end.
void place(std::string& row, int col, const std::string& text) {
  // The row never grows. Column 64 of a 75-character row is index 63 and leaves 12 places: "Ref: "
  // takes five, so a longer reference shows its first seven characters.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(col - 1) + i;
    if (at >= row.size()) break;
    row[at] = text[i];
  }
}


// How one pass of the window ended.
enum class Leave { kFinished, kEdit };

class ViewWindow {
 public:
  ViewWindow() : window_(2, 10, 79, 15, kViewTitle) {}

  // Shows the record in currentTransaction, which is DREC.FIL's current record.
  void show(const TransactionRecord& record) {
    shown_ = record;
    redraw();
  }
  bool showing() const { return shown_.has_value(); }
  const TransactionRecord& shown() const { return *shown_; }
  void close() { window_.close(); }

  void redraw() {
    if (!shown_) return;
    const std::array<std::string, 4> rows =
        viewRows(*shown_, tables::descriptionTables, !shell::controlSettings.noVat);
    for (int row = 1; row <= 4; ++row) window_.write(1, row, rows[static_cast<std::size_t>(row - 1)]);
  }

 private:
  screen::Window window_;
  std::optional<TransactionRecord> shown_;
};

// Steps back (or forward) to the next live record that passes the selection. False when none
// is left in that direction: currentTransaction then holds whatever the walk last read.
bool stepToPassing(bool back) {
  for (;;) {
    const int length = back ? shell::previousLiveTransaction() : shell::nextLiveTransaction();
    const int end = back ? store::StartOfFile : store::EndOfFile;
    // At the end the access layer may have stepped back onto a live record already passed over.
    if (length <= 0 || shell::navigationStatus() == end) return false;
    // A record that fails the selection just sends the loop round again, so one key press may read
    // many records and leave currentTransaction far from the one shown.
    if (selection::passesSelection()) return true;
  }
}

// Makes `record` the current record of DREC.FIL and of currentTransaction again.
void restore(const TransactionRecord& record) {
  // A successful lookup has already read the record into currentTransaction; the copy is put back
  // by hand only when the lookup fails.
  if (shell::findTransaction(record.recordId) <= 0) shell::currentTransaction = record;
}

// Finds the record to open on: the one just edited, else the newest that passes.
bool openingRecord() {
  if (!backFromEdit.empty()) {
    // The identifier is taken and cleared first, so it serves one opening only. The edited record
    // is shown even if it no longer passes the selection; if it cannot be found, the search for
    // the newest one takes over.
    const std::string id = backFromEdit;
    backFromEdit.clear();
    if (shell::findTransaction(id) > 0) return true;
  }
  if (shell::lastLiveTransaction() <= 0) return false;
  if (selection::passesSelection()) return true;
  return stepToPassing(true);
}

void toggleMark(ViewWindow& view, bool checked) {
  const TransactionRecord& shown = view.shown();
  shell::currentTransaction = shown;
  // Any mark other than "c" or "p" counts as blank. F3 on " " gives "c", but F3 on "p" gives " ",
  // so going from p to c takes two presses.
  const bool blank = shown.auditMark != "c" && shown.auditMark != "p";
  shell::currentTransaction.auditMark = blank ? (checked ? "c" : "p") : " ";
  if (shell::updateCurrentTransaction()) {
    platform::errorBeep();
    view.show(shell::currentTransaction);
    return;
  }
  // The view still holds the old record because show was not called, so the redraw after the
  // message gives the mark as it was.
  shell::currentTransaction = shown;
  shell::showMessage(kMarkNotSavedMessage);
  view.redraw();
}

// One pass of the window, from opening to Enter, Esc or an accepted F2.
Leave runWindow() {
  ViewWindow view;
  if (openingRecord()) view.show(shell::currentTransaction);
  screen::Console& console = screen::console();
  for (;;) {
    const screen::Key key = console.readKey();
    if (key == screen::kEnter || key == screen::kEsc) {
      view.close();
      return Leave::kFinished;
    }
    if (!view.showing()) continue;
    // A copy, since stepping overwrites currentTransaction and show replaces the record that
    // view.shown() refers to.
    const TransactionRecord shown = view.shown();
    switch (key) {
      case screen::kUp:
      case screen::kDown:
        if (stepToPassing(key == screen::kUp)) {
          view.show(shell::currentTransaction);
        } else {
          restore(shown);
          view.redraw();
        }
        break;
      case screen::kF3:
      case screen::kF4:
        if (!shown.isEdited) toggleMark(view, key == screen::kF3);
        break;
      case screen::kF5:
        if (!shown.isEdited && shown.custSuppCode > 1) {
          shell::showAddressForm(tables::entryText(tables::descriptionTables.custSupp,
                                                   shown.custSuppCode));
        }
        view.redraw();
        break;
      case screen::kF2:
        if (mayBePicked(shown, false)) {
          view.close();
          shell::currentTransaction = shown;
          shell::savedTransaction = shown;
          backFromEdit = shown.recordId;
          return Leave::kEdit;
        }
        break;
      default:
        view.redraw();
        break;
    }
  }
}

}  // namespace

std::array<std::string, 4> viewRows(const TransactionRecord& r, const tables::DescriptionTables& t,
                                    bool vatInUse) {
  std::array<std::string, 4> rows;
  // Rows start as spaces and fields are placed from left to right, so a later field overwrites the
  // tail of an earlier one that is too long. A 40-character description starting at column 11
  // reaches column 50 and loses its last eight characters to "Check(c)" at 43.
  for (std::string& row : rows) row.assign(kViewRowWidth, ' ');

  place(rows[0], 1, formatDate(r.date));
  place(rows[0], 11, r.description);
  place(rows[0], 43, "Check(" + r.auditMark + ")");
  if (r.recordId != r.reference) place(rows[0], 52, "[ID " + r.recordId + "]");
  place(rows[0], 64, "Ref: " + r.reference);

  place(rows[1], 1, "Value " + screen::formatReal(r.amount, 2));
  if (vatInUse) {
    const int code = vatCodeOf(r.vat);
    const std::string vat =
        code != 0 ? tables::entryText(t.vat, code).substr(0, 12) : screen::formatReal(r.vat, 2);
    place(rows[1], 20, "Vat " + vat);
  }
  place(rows[1], 47, "Qty. " + std::to_string(r.quantity));
  place(rows[1], 65, r.isIncoming ? "IN(DR)" : "OUT(CR)");

  if (r.accountCode > 1) place(rows[2], 1, tables::entryText(t.accounts, r.accountCode).substr(0, 12));
  if (r.custSuppCode > 1) place(rows[2], 25, tables::entryText(t.custSupp, r.custSuppCode));
  if (r.typeCode > 1) {
    const tables::DescriptionTable& typeTable = r.isStandingTransfer ? t.accounts : t.types;
    std::string text = platform::trimmedRight(tables::entryText(typeTable, r.typeCode));
    if (r.typeGroupCode > 1) {
      text += " / " + platform::trimmedRight(tables::entryText(t.typeGroups, r.typeGroupCode));
    } else {
      text += "   ";
    }
    place(rows[2], 47, text);
  }

  place(rows[3], 30, platform::paddedTo(kindLabel(r), 18));
  return rows;
}

void viewAndScan() {
  if (shell::refuseWithoutCounters()) return;
  for (;;) {
    if (!shell::openTransactions()) {
      // Otherwise the identifier left by an edit would decide where a later View & scan opens.
      backFromEdit.clear();
      shell::showMessage(kNoTransactionFileMessage);
      return;
    }
    const Leave leave = runWindow();
    if (leave == Leave::kFinished) {
      shell::closeTransactions();
      return;
    }
    // The file is closed after the edit as well, so the next round starts with openTransactions
    // just as the first did.
    editShownRecord();
    shell::closeTransactions();
  }
}

}  // namespace talvex::transactions
