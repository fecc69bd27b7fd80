#include "transactions/find_edit.h"

#include <cmath>
#include <vector>

#include "platform/sound.h"
#include "platform/text.h"
#include "screen/dialogs.h"
#include "screen/form.h"
#include "screen/window.h"
#include "shell/command_id.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "shell/transaction_access.h"
#include "tables/description_tables.h"
#include "transactions/data_entry.h"
#include "transactions/data_entry.h"
#include "transactions/transfers.h"

namespace talvex::transactions {

namespace {

using shell::currentTransaction;

constexpr char kBlankKey[] = "      ";

long long pence(double amount) { return std::llround(amount * 100.0); }


bool isCurrent(const std::string& id) { return currentTransaction.recordId == id; }

// Makes the record with identifier `id` the current record of DREC.FIL and of
// currentTransaction. False when there is none.
bool findExactly(const std::string& id) { return shell::findTransaction(id) != 0 && isCurrent(id); }

// updateCurrentTransaction of currentTransaction's values, on the record of its recordId (found
// again first, so the rewrite lands on that record whatever the form did meanwhile); the success
// chirp when it was rewritten.
bool rewriteTransaction() {
  TransactionRecord edited = currentTransaction;
  bool found = findExactly(edited.recordId);
  currentTransaction = edited;
  if (!found || !shell::updateCurrentTransaction()) return false;
  successChirp();
  return true;
}

// deleteCurrentTransaction, then " Record ID " + recordId + " deleted ".
bool removeTransaction() {
  if (!shell::deleteCurrentTransaction()) return false;
  shell::showMessage(" Record ID " + currentTransaction.recordId + " deleted ");
  return true;
}

void finishEdit(const TransactionRecord& asFound, const EntryOutcome& outcome, double oldVat,
                double oldAmount) {
  TransactionRecord& r = currentTransaction;
  vatFollowUp(oldVat, oldAmount);
  const bool wasIncoming = asFound.isIncoming;
  const bool turnedOut = outcome.inOut == "o" && wasIncoming;
  const bool turnedIn = outcome.inOut == "i" && !wasIncoming;
  // A code taken away (entry 1 or Esc in its list) is a change as much as one picked.
  const bool codeChanged = r.accountCode != asFound.accountCode ||
                           r.custSuppCode != asFound.custSuppCode ||
                           r.typeCode != asFound.typeCode ||
                           r.typeGroupCode != asFound.typeGroupCode;
  const bool changed = outcome.codePicked || codeChanged ||
                       pence(r.amount) != pence(asFound.amount) || r.date != asFound.date ||
                       turnedOut || turnedIn;
  if (turnedIn) {
    r.flags |= kFlagIncoming;
    r.isIncoming = true;
  }
  if (turnedOut) {
    r.flags &= static_cast<std::uint8_t>(~kFlagIncoming);
    r.isIncoming = false;
  }
  // After the direction change, so that an all-VAT entry turned round gets the VAT type of its
  // new direction. A standing transfer's typeCode is its destination account, never a VAT type.
  if (!r.isStandingTransfer) {
    autoVatType(r, tables::descriptionTables.vatPaymentEntry,
                tables::descriptionTables.vatReceiptEntry);
  }
  if (!changed || r.isStandingOrder || shell::controlSettings.noEditCopies) {
    rewriteTransaction();
    return;
  }
  if (!rewriteTransaction()) return;
  r = asFound;
  r.flags |= kFlagEdited;
  r.isEdited = true;
  if (addTransaction()) return;
  // The old version could not be kept: put it back, so that no change stands without its copy.
  if (findExactly(asFound.recordId)) {
    r = asFound;
    shell::updateCurrentTransaction();
  }
}

void finishDelete() {
  TransactionRecord& r = currentTransaction;
  if (!r.isTransferPart || r.isStandingTransfer) {
    if (findExactly(r.recordId)) removeTransaction();
    return;
  }
  shell::savedTransaction = r;
  const TransactionRecord first = r;
  const std::string key = platform::fitted(askReference(ReferencePurpose::kPartner), 6);
  // The partner must be the other leg: same amount and date, another account, neither edited
  // nor invoiced, and itself a leg of a transfer (never a plain entry that happens to match).
  bool valid = findExactly(key) && pence(r.amount) == pence(first.amount) &&
               r.accountCode != first.accountCode && r.date == first.date && !r.isEdited &&
               !r.isInvoiced && r.isTransferPart && !r.isStandingOrder;
  if (!valid) {
    shell::showMessage(kNotValidPairMessage);
    return;
  }
  if (!removeTransaction()) return;
  if (findExactly(first.recordId)) removeTransaction();
}

// Runs the form in `mode` on the record `id` (already current when `fromView`), then finishes
// as the mode requires.
void processOne(const std::string& id, EntryMode mode, bool fromView) {
  if (!fromView && !findExactly(id)) return;
  TransactionRecord& r = currentTransaction;
  const TransactionRecord asFound = r;
  const double oldVat = r.vat;
  const double oldAmount = r.amount;
  shell::savedTransaction = r;
  entryMode = mode;
  runEntryForm(mode, [&](const EntryOutcome& outcome) {
    switch (mode) {
      case EntryMode::kEdit: finishEdit(asFound, outcome, oldVat, oldAmount); break;
      case EntryMode::kDelete: finishDelete(); break;
      case EntryMode::kRunStandingOrder: postStandingOrder(oldVat, oldAmount); break;
      default: break;
    }
  });
}

void processList(const std::vector<std::string>& list, EntryMode mode, bool fromView) {
  if (list.empty()) {
    platform::errorBeep();
    shell::showMessage(kNotFoundMessage);
    return;
  }
  if (list.size() >= 2) {
    shell::showMessage("   CAUTION, " + std::to_string(list.size()) + " located ");
  }
  foundCount = static_cast<int>(list.size());
  for (const std::string& id : list) processOne(id, mode, fromView);
  foundCount = 0;
}

// Asks for the search reference and gathers what it finds into `list`. False when the user
// abandoned (nothing typed).
bool search(bool forDelete, std::vector<std::string>& list) {
  std::string text = askReference(ReferencePurpose::kSearch);
  std::size_t first = text.find_first_not_of(' ');
  const std::string searchKey = platform::fitted(first == std::string::npos ? "" : text.substr(first), 6);
  if (searchKey == kBlankKey) return false;
  if (findExactly(searchKey) && mayBePicked(currentTransaction, forDelete)) {
    list.push_back(searchKey);
    return true;
  }
  enum { kProceed = 1, kExit = 2 };
  int choice = 0;
  while (choice != kProceed && choice != kExit) {
    choice = screen::promptBox(" Tab to select ", {"     ID not found ", " - search references? "},
                               {{" ~P~roceed ", kProceed}, {" E~x~it ", kExit}});
  }
  if (choice == kExit) return true;
  const TransactionRecord& r = currentTransaction;
  for (int length = shell::firstTransactionByKey(); length != 0;
       length = shell::nextTransactionByKey()) {
    if (length < 0) continue;
    const bool sameReference = r.reference.size() == 6 ? r.reference == searchKey
                                                         : platform::fitted(r.reference, 6) == searchKey;
    if (!sameReference || r.isEdited || r.isInvoiced) continue;
    if (r.isTransferPart && !forDelete) continue;
    list.push_back(r.recordId);
  }
  return true;
}

}  // namespace

std::string askReference(ReferencePurpose purpose) {
  screen::Window window(20, 14, 55, 20, "Ref/ID/File input");
  const char* line1 = purpose == ReferencePurpose::kSearch    ? "  Enter record search reference"
                      : purpose == ReferencePurpose::kPartner ? "  Now the ID of the Transfer pair"
                                                              : "  Drive+Directory, ie D:/NEWFILE";
  window.write(1, 1, line1);
  window.write(1, 2, "    or press enter to abandon:");
  window.write(13, 4, ":");
  screen::Form form;
  form.setStyle(screen::formStyleOn(window.style()));
  // A directory may be typed with spaces, which do not count (Switch File removes them and
  // keeps 11 characters), so its field takes the rest of the line.
  const int length = purpose == ReferencePurpose::kDirectory ? 20 : 11;
  int field = form.addText(window.screenCol(14), window.screenRow(4), length, length);
  int code = form.run();
  std::string text = code == screen::kFormEsc ? std::string() : form.text(field);
  if (purpose != ReferencePurpose::kDirectory) text = text.substr(0, 6);
  return text;
}

bool mayBePicked(const TransactionRecord& record, bool forDelete) {
  if (record.isEdited || record.isInvoiced) return false;
  return !record.isTransferPart || forDelete || record.isStandingOrder;
}

void findEditDelete() {
  if (shell::refuseWithoutCounters()) return;
  if (shell::idCounter == 1) return;
  const shell::CommandId command = shell::currentCommand;
  EntryMode mode = command == shell::CommandId::kFindDelete          ? EntryMode::kDelete
                   : command == shell::CommandId::kRunStandingOrders ? EntryMode::kRunStandingOrder
                                                                     : EntryMode::kEdit;
  std::vector<std::string> list;
  if (mode == EntryMode::kRunStandingOrder) {
    shell::currentCommand = shell::CommandId::kFindEdit;
    if (shell::standingOrderCounter == 1) shell::showMessage(kNoStandingOrdersMessage);
    list = gatherStandingOrders();
  } else if (!search(mode == EntryMode::kDelete, list)) {
    return;
  }
  processList(list, mode, false);
  shell::currentCommand = command;
}

bool editShownRecord() {
  if (!mayBePicked(currentTransaction, false)) return false;
  const shell::CommandId command = shell::currentCommand;
  shell::currentCommand = shell::CommandId::kFindEdit;
  processList({currentTransaction.recordId}, EntryMode::kEdit, true);
  shell::currentCommand = command;
  return true;
}

}  // namespace talvex::transactions
