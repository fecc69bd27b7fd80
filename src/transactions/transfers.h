// Transfers between accounts and standing orders: what Transfer (109), New Standing order (110),
// New Transfer order (111) and Run S/Os (108) do once the entry form was accepted.
//
// A transfer is two records, the legs: the first in the form's account and direction, the
// second in the account chosen after OK with the opposite direction, both with bit 2 set and no
// type or type group. A standing order is a model entry stored under "*S/nnn" (nnn the
// standing-order counter); a standing transfer is one with bit 2 set whose typeCode holds the
// destination account. Posting a standing order stores an ordinary entry (or, for a standing
// transfer, the two legs) under "S" + the first five characters of the next record number; the
// master itself is never rewritten.
//
// Pairs are stored whole or not at all: when the second leg cannot be stored, the first is
// deleted again (the store's own message says why). A New Transfer order without a destination
// (Esc or the blank entry in the second-account list), or with fewer than two real accounts,
// stores nothing, as Transfer does. The all-VAT type rule is not applied to a New Transfer order:
// its typeCode holds the destination account. A standing order beyond number 999, which would not
// fit the three digits of its identifier, is refused before the form opens.
// REQUIRES: DREC.FIL open; a console is installed or started.
#pragma once

#include <string>
#include <vector>

#include "shell/transaction_access.h"

namespace talvex::transactions {

// " Now the transfer account ", then the account pick list offering entry 1 and every account
// whose first 12 characters differ from those of `firstAccount` (each with its three-digit
// number; the whole table when only entry 1 would be left). Returns the entry chosen; Esc
// counts as entry 1 (no second account).
int chooseTransferAccount(int firstAccount);

// After OK in Transfer: " Accounts required " with fewer than two real accounts; else the
// beep, the second account, and the two legs. Clears carryForward when both were stored.
void finishTransfer();

// After OK in New Standing order / New Transfer order: stores the master (and for a transfer
// order first asks for the destination). Returns the master's identifier when it was stored,
// empty when not; the caller shows " Repeat ID ... installed " once the form has closed.
std::string finishNewStandingOrder(bool transferOrder);

// When the amount was changed from `oldAmount`, VAT is in use, the VAT is still `oldVat` and
// that was an amount: the beep, the VAT pick list for the new amount, and a pause of 600 ms.
void vatFollowUp(double oldVat, double oldAmount);

// Posts shell::currentTransaction, a standing-order master as changed in the form: the VAT
// follow-up, then one entry or the two legs of a standing transfer.
void postStandingOrder(double oldVat, double oldAmount);

// The identifiers of the standing-order masters on file, *S/001 to the counter - 1, in order.
std::vector<std::string> gatherStandingOrders();

// True when the next standing order would not fit three digits (its number would pass 999).
bool standingOrdersFull();

inline constexpr char kAccountsRequiredMessage[] = " Accounts required ";
inline constexpr char kTransferAccountMessage[] = " Now the transfer account ";
inline constexpr char kNoStandingOrdersMessage[] = " No S/orders on file ";
inline constexpr const char* kStandingOrdersFullMessage = shell::kNoStandingOrderIdMessage;

}  // namespace talvex::transactions
