#include "transactions/transfers.h"

#include <cmath>
#include <functional>

#include "platform/sound.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "shell/transaction_access.h"
#include "tables/description_tables.h"
#include "tables/pick_list_offer.h"
#include "transactions/data_entry.h"
#include "transactions/data_entry.h"

namespace talvex::transactions {

namespace {

using shell::currentTransaction;
using tables::descriptionTables;

constexpr int kLastStandingOrder = 999;

// Money compared as shown: in whole pence.
long long pence(double amount) { return std::llround(amount * 100.0); }

// Makes sure no record holds currentTransaction's recordId, moving it on to the next free
// record identifier when one does, so that the store keeps the identifier it is given and the
// caller knows under which one the record went.
void claimFreeId() {
  TransactionRecord keep = currentTransaction;
  bool taken = shell::findTransaction(keep.recordId) != 0;
  currentTransaction = keep;
  if (taken) shell::allocateRecordId();
}

// Stores currentTransaction as the first leg, lets `secondLeg` turn it into the second leg and
// stores that. When the second cannot be stored the first is deleted again, so a pair is on file
// whole or not at all. Returns true when both were stored.
bool storeLegs(const std::function<void()>& secondLeg) {
  claimFreeId();
  const std::string firstId = currentTransaction.recordId;
  if (!addTransaction()) return false;
  secondLeg();
  if (addTransaction()) return true;
  TransactionRecord keep = currentTransaction;
  if (shell::findTransaction(firstId) != 0 && currentTransaction.recordId == firstId) {
    shell::deleteCurrentTransaction();
  }
  currentTransaction = keep;
  return false;
}

std::string postedId() { return "S" + formatRecordId(shell::idCounter).substr(0, 5); }

}  // namespace

int chooseTransferAccount(int firstAccount) {
  shell::showMessage(kTransferAccountMessage);
  const tables::DescriptionTable& accounts = descriptionTables.accounts;
  const std::string firstName = tables::entryText(accounts, firstAccount).substr(0, 12);
  tables::PickListOffer offer;
  if (accounts.count() >= 1) {
    offer.lines.push_back(tables::filteredLine(accounts, 1));
    offer.entryNumbers.push_back(1);
  }
  for (int n = 2; n <= accounts.count(); ++n) {
    if (tables::entryText(accounts, n).substr(0, 12) == firstName) continue;
    offer.lines.push_back(tables::filteredLine(accounts, n));
    offer.entryNumbers.push_back(n);
  }
  if (offer.lines.size() <= 1) offer = wholeTable(accounts);
  int chosen = pickFromOffer(offer, "Account", 1);
  currentTransaction.accountCode = static_cast<std::int16_t>(firstAccount);
  return chosen;
}

void finishTransfer() {
  TransactionRecord& r = currentTransaction;
  if (descriptionTables.accounts.count() < 3) {
    shell::showMessage(kAccountsRequiredMessage);
    return;
  }
  r.recordId = r.reference;
  r.flags |= kFlagTransferPart;
  platform::errorBeep();
  const int first = r.accountCode;
  const int second = chooseTransferAccount(first);
  if (first < 2 || second < 2) return;
  const bool firstIncoming = r.isIncoming;
  bool stored = storeLegs([&] {
    r.flags = static_cast<std::uint8_t>((firstIncoming ? 0 : kFlagIncoming) | kFlagTransferPart);
    r.accountCode = static_cast<std::int16_t>(second);
  });
  if (stored) carryForward = false;
}

std::string finishNewStandingOrder(bool transferOrder) {
  TransactionRecord& r = currentTransaction;
  if (transferOrder) {
    if (descriptionTables.accounts.count() < 3) {
      shell::showMessage(kAccountsRequiredMessage);
      return {};
    }
    const int source = r.accountCode;
    const int destination = chooseTransferAccount(source);
    if (destination < 2 || destination == source) return {};
    r.typeCode = static_cast<std::uint8_t>(destination);
    r.typeGroupCode = 0;
  } else {
    // A standing transfer's typeCode is its destination account, never a VAT type.
    autoVatType(r, descriptionTables.vatPaymentEntry, descriptionTables.vatReceiptEntry);
  }
  if (!addTransaction()) return {};
  // The identifier it was stored under: the store moves a master whose number is taken on to
  // the next free one.
  const std::string master = shell::storedRecordId();
  // A standing transfer's typeCode is its destination account: the next Add carries no type
  // from it (its form showed none).
  if (transferOrder) r.typeCode = 0;
  carryForward = true;
  rememberedDirection = r.isIncoming;
  r.description.clear();
  return master;
}

void vatFollowUp(double oldVat, double oldAmount) {
  TransactionRecord& r = currentTransaction;
  if (pence(r.amount) == pence(oldAmount)) return;
  if (shell::controlSettings.noVat) return;
  // Only a VAT amount is worked out again; a VAT code stays what it is.
  if (r.vat != oldVat || oldVat == 0 || vatCodeOf(oldVat) != 0) return;
  platform::errorBeep();
  chooseVatFromList(r.amount);
  platform::pause(600);
}

void postStandingOrder(double oldVat, double oldAmount) {
  TransactionRecord& r = currentTransaction;
  vatFollowUp(oldVat, oldAmount);
  r.recordId = postedId();
  if (!r.isStandingTransfer) {
    if (r.toBeInvoiced) r.flags |= kFlagToBeInvoiced;
    addTransaction();
    return;
  }
  const int destination = r.typeCode;
  if (destination < 2) {
    // A master without a destination (not made by this program) would post a leg without an
    // account.
    shell::showMessage(kAccountsRequiredMessage);
    return;
  }
  r.typeCode = 0;
  r.flags |= kFlagTransferPart;
  storeLegs([&] {
    r.accountCode = static_cast<std::int16_t>(destination);
    r.flags ^= kFlagIncoming;
    r.recordId = postedId();
  });
}

std::vector<std::string> gatherStandingOrders() {
  std::vector<std::string> list;
  for (int n = 1; n < shell::standingOrderCounter && n <= kLastStandingOrder; ++n) {
    const std::string key = standingOrderId(n);
    if (shell::findTransaction(key) != 0 && currentTransaction.recordId == key) {
      list.push_back(key);
    }
  }
  return list;
}

bool standingOrdersFull() { return shell::standingOrderCounter > kLastStandingOrder; }

}  // namespace talvex::transactions
