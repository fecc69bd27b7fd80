// The entry form through which every transaction is created and changed, in the seven entry
// modes, and the Add command (101) from start to end.
//
// The form works on shell::currentTransaction. It opens with the defaults of its mode (a record
// loaded by the find handler, the codes carried forward from the last Add, or empty codes),
// takes the fields, picks codes from the description tables and works out the VAT, and ends on
// OK with a complete entry (the record then holds the form's values) or on Cancel (Esc).
// OK with an incomplete entry beeps, shows " Data entry incomplete, please check " and runs the
// form again with everything typed so far, the cursor on the first missing item (account,
// direction, type, value, VAT, in the form's order). A pick list opened by typing a letter
// starts on the first entry that begins with it. Ins on the row of a code field (account,
// customer/supplier, type, type group) adds a new entry to its table; elsewhere it does nothing.
//
// Completeness is kept in `PresenceString`, 13 characters "0"/"1", one per item that must be
// present; the entry is complete when it reads "1111111011111":
//   1 date, 2 description, 3 reference (always present), 4 account, 5 customer/supplier
//   (optional), 6 type, 7 type group (optional), 8 never, 9 quantity or value, 10 VAT,
//   11 direction, 12 audit, 13 invoice (always present).
//
// Not errors: a taken identifier (the record is stored under the next free one), a VAT table
// entry that is not a number (it gives a VAT code), an entry 1 of the VAT table that is not a
// number ("b" then computes a VAT of 0).
// REQUIRES (the form and the commands): a console is installed or started; DREC.FIL open for
// anything that stores.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shell/command_id.h"
#include "shell/control_settings.h"
#include "tables/description_tables.h"
#include "tables/pick_list_offer.h"
#include "transactions/record/transaction_record.h"

namespace talvex::transactions {

// ---- Entry state the main loop sets around commands ----

// The mode the entry form runs in; each is chosen by one command number.
enum class EntryMode : std::uint8_t {
  kNone,
  kAdd,                  // 101
  kEdit,                 // 102
  kDelete,               // 103
  kRunStandingOrder,     // 108
  kTransfer,             // 109
  kNewStandingOrder,     // 110
  kNewStandingTransfer,  // 111
};

// The mode of command `command`; kNone for a command that does not run the entry form.
constexpr EntryMode entryModeFor(shell::CommandId command) {
  using shell::CommandId;
  switch (command) {
    case CommandId::kAddData: return EntryMode::kAdd;
    case CommandId::kFindEdit: return EntryMode::kEdit;
    case CommandId::kFindDelete: return EntryMode::kDelete;
    case CommandId::kRunStandingOrders: return EntryMode::kRunStandingOrder;
    case CommandId::kTransfer: return EntryMode::kTransfer;
    case CommandId::kNewStandingOrder: return EntryMode::kNewStandingOrder;
    case CommandId::kNewTransferOrder: return EntryMode::kNewStandingTransfer;
    default: return EntryMode::kNone;
  }
}

// The next Add form keeps the codes and direction of the last stored entry.
extern bool carryForward;
// The mode of the form the running command opens.
extern EntryMode entryMode;

// The data-entry working state as at start-up: no carry-forward, no entry mode, the remembered
// direction outgoing, no entries found.
void resetEntryState();

// ---- Entry state kept between forms ----

// isIncoming of the last entry stored by Add, New Standing order or New Transfer order; the
// direction the next creating form starts from.
extern bool rememberedDirection;
// Records found for the form by the find handler (0 in the creating modes). A record is loaded
// when it is not 0.
extern int foundCount;

// ---- Completeness ----

class PresenceString {
 public:
  static constexpr char kInitial[] = "1110101000011";
  static constexpr char kComplete[] = "1111111011111";

  // The string a form starts with in `mode`: kInitial, with position 6 (type) present in
  // Transfer, NewStandingOrder, NewStandingTransfer and when prefilled, position 4 (account)
  // when prefilled, position 10 (VAT) when VAT is not used, when prefilled or in Transfer.
  static PresenceString initial(EntryMode mode, bool prefilled, bool noVat);

  // Positions count from 1. REQUIRES: 1 <= position <= 13.
  void set(int position, bool present = true);
  bool at(int position) const;
  bool complete() const { return text_ == kComplete; }
  const std::string& text() const { return text_; }

 private:
  std::string text_ = kInitial;
};

// ---- From the form into the record ----

// The values of the form's fields as typed.
struct EntryFields {
  std::string date;         // "dd/mm/yy", or empty (01/01/1980)
  std::int32_t offeredDate = 0;  // the date the form offered (0: none); kept when the field
                                 // still shows it, whatever century its two-digit year reads as
  std::string description;
  std::string reference;
  long quantity = 0;
  double value = 0;         // the gross amount, 2 decimals
  double vatActual = 0;     // a typed VAT, 0 when none (always 0 when VAT is not used)
  std::string inOut;        // "i", "o" or empty
  std::string audit;        // "c", "p", " " or empty
  std::string invoice;      // "y", "n" or empty
};

// The reference to store for the typed `text`, in `mode`; also sets `record.recordId`:
//  1. a text beginning "*S/" in Add, Transfer, NewStandingOrder or NewStandingTransfer gets a
//     small "s" as its second character (only the program makes "*S/" identifiers); leading
//     spaces do not count, so " *S/05" is altered too and cannot become a standing order's
//     identifier once its spaces are removed;
//  2. in NewStandingOrder and NewStandingTransfer, recordId := standingOrderId(counter);
//  3. leading spaces removed, then padded with spaces or cut to 6 characters;
//  4. unless recordId begins "*S/" or the mode is Edit or Delete, recordId := the result.
std::string normaliseReference(const std::string& text, EntryMode mode, TransactionRecord& record,
                               int standingOrderCounter);

// Copies `fields` into `record` and marks what is present (run at every OK):
// date (the offered date itself while the field still shows it: a loaded record's date outside
// 1980-2079 would otherwise read back in the other century from its two-digit year),
// description, reference (normaliseReference), quantity and amount (position 9 when
// either is not 0), a typed VAT (position 10), in the creating modes the flags from scratch
// with bit 0 from In/Out ("o" outgoing, anything else incoming), the audit mark (" " when
// empty), the invoice mark unless invoicing is off or the record is invoiced, bit 2 in
// NewStandingTransfer, and position 11 when In/Out is "i" or "o". The codes and a chosen VAT
// are already in the record. An invalid date text leaves `date` as it was.
void formToRecord(const EntryFields& fields, EntryMode mode, const shell::ControlSettings& settings,
                  int standingOrderCounter, TransactionRecord& record, PresenceString& presence);

// When vat equals amount, amount is not 0 and either VAT type entry exists: typeCode becomes
// the VAT receipt entry for an incoming record, the VAT payment entry otherwise.
void autoVatType(TransactionRecord& record, int vatPaymentEntry, int vatReceiptEntry);

// ---- Texts of the form ----

// The title of the form in `mode`: "Data Input: ", "TRANSFER data: ", "NEW Standing order: ",
// "NEW S/O transfer: ", "EDIT DATA: ", "Running S/O: "; "INVOICE data: " whenever
// `toBeInvoiced` is set.
std::string entryTitle(EntryMode mode, bool toBeInvoiced);
// The OK button's help line in `mode` (Delete: by whether the record is a transfer leg).
std::string okHelpLine(EntryMode mode, bool transferPart);
// A pick list's title: `name` centred in 14 characters filled out with "-", the odd one on the
// right ("---Account----").
std::string pickListTitle(const std::string& name);

inline constexpr char kIncompleteMessage[] = " Data entry incomplete, please check ";

// ---- Running the form ----

// What the form ended with.
struct EntryOutcome {
  bool accepted = false;    // OK with a complete entry; the record holds the form's values
  bool codePicked = false;  // an account, customer/supplier, type or type group was picked or
                            // added in the form (even the same one again)
  std::string inOut;        // the In/Out field at OK
};

// Runs the entry form in `mode` on shell::currentTransaction (opening it as that mode requires).
// When the entry is accepted, `finish` (when given) runs while the form is still on the
// screen; it does what the mode does after OK. The form is closed when this returns.
EntryOutcome runEntryForm(EntryMode mode,
                          const std::function<void(const EntryOutcome&)>& finish = {});

// The VAT pick list (title "Vat", the whole VAT table; Esc takes the highlighted entry): a rate
// entry sets vat to computeVat(rate, gross), any other entry n the VAT code n. Returns the text
// shown on the form's VAT row for the choice.
std::string chooseVatFromList(double gross);

// A table pick list at column 51, row 3, titled pickListTitle(name), with the help line "use "
// + the two arrows + " to select then Return" on the prompt row, the highlight first on line
// `initial`. Returns the entry number of the line chosen, or after Esc `escEntry` (-1: the
// entry highlighted when Esc was pressed).
int pickFromOffer(const tables::PickListOffer& offer, const std::string& name, int escEntry,
                  int initial = 0);
// The offer of a whole table: every entry string, with its plain entry number.
tables::PickListOffer wholeTable(const tables::DescriptionTable& table);

// The success chirp: 800 Hz for 40 ms, then 550 Hz for 30 ms.
void successChirp();
// shell::storeNewTransaction, then the success chirp when it stored the record.
bool addTransaction();

// The data-entry handler of commands 101, 109, 110 and 111 (the mode from the entry mode the
// main loop set, or from shell::currentCommand).
void dataEntryCommand();

}  // namespace talvex::transactions
