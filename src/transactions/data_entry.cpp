/*
 * Runs the entry form that creates, edits, deletes and posts transactions, and carries out the
 * commands that create them. A command picks an EntryMode and runs one EntryForm, which builds its
 * fields, fills them from shell::currentTransaction and then loops over the button codes the form
 * returns. Codes and a chosen VAT go into the record as soon as they are picked, while typed
 * fields are copied only at OK by formToRecord. A PresenceString collects which required items are
 * there and decides whether OK may end the loop. An accepted entry is stored by the finish
 * callback while the form is still on the screen. The carry-forward globals then pass codes and
 * direction on to the next creating form.
 */
#include "transactions/data_entry.h"

#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/clock.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "screen/form.h"
#include "screen/pick_list.h"
#include "screen/window.h"
#include "shell/address_book.h"
#include "shell/command_id.h"
#include "shell/messages.h"
#include "shell/transaction_access.h"
#include "tables/description_tables.h"
#include "tables/pick_list_offer.h"
#include "tables/table_maintenance.h"
#include "transactions/record/dates.h"
#include "transactions/transfers.h"
#include "transactions/record/vat.h"

namespace talvex::transactions {

bool carryForward = false;
EntryMode entryMode = EntryMode::kNone;

bool rememberedDirection = false;
int foundCount = 0;

// Any further state that outlives a form has to be reset here too, or it would leak into the next
// session of commands.
void resetEntryState() {
  carryForward = false;
  entryMode = EntryMode::kNone;
  rememberedDirection = false;
  foundCount = 0;
}

namespace {

using screen::Form;
using screen::Key;
using screen::KeyAnswer;
using shell::currentTransaction;
using tables::descriptionTables;

// The creating modes start from a cleaned record, build its flags from zero at OK and put the
// carried codes back on Cancel. The other modes work on a record that was already loaded. A new
// mode that creates records must be listed here for all of that to apply.
bool isCreating(EntryMode mode) {
  return mode == EntryMode::kAdd || mode == EntryMode::kTransfer ||
         mode == EntryMode::kNewStandingOrder || mode == EntryMode::kNewStandingTransfer;
}

bool isStandingCreation(EntryMode mode) {
  return mode == EntryMode::kNewStandingOrder || mode == EntryMode::kNewStandingTransfer;
}


std::int32_t todayJulian() {
  platform::DosDate d = platform::today();
  return julianDay(d.day, d.month, d.year);
}

}  // namespace

// ---- PresenceString ----

PresenceString PresenceString::initial(EntryMode mode, bool prefilled, bool noVat) {
  PresenceString p;
  // Only the items a mode cannot ask for, or already holds, are preset. For example, a Transfer
  // that is not prefilled turns "1110101000011" into "1110111001011", which leaves account (4),
  // quantity or value (9) and direction (11) to be supplied.
  if (mode == EntryMode::kTransfer || isStandingCreation(mode) || prefilled) p.set(6);
  if (prefilled) p.set(4);
  if (noVat || prefilled || mode == EntryMode::kTransfer) p.set(10);
  return p;
}

void PresenceString::set(int position, bool present) {
  // Positions outside 1 to 13 are ignored. Without this test position 0 would become a huge
  // unsigned index after the subtraction.
  if (position < 1 || position > 13) return;
  text_[static_cast<std::size_t>(position - 1)] = present ? '1' : '0';
}

bool PresenceString::at(int position) const {
  if (position < 1 || position > 13) return false;
  return text_[static_cast<std::size_t>(position - 1)] == '1';
}

// ---- From the form into the record ----

std::string normaliseReference(const std::string& text, EntryMode mode, TransactionRecord& record,
                               int standingOrderCounter) {
  // Leading spaces go first, so that a typed " *S/05" cannot become a "*S/" identifier either.
  std::size_t first = text.find_first_not_of(' ');
  // A text of nothing but spaces becomes empty here and is padded to six spaces further down.
  std::string result = first == std::string::npos ? std::string() : text.substr(first);
  // A typed "*S/05" becomes "*s/05", so the "*S/" test on recordId below does not take it for a
  // standing order.
  if (isCreating(mode) && result.rfind("*S/", 0) == 0) result[1] = 's';
  // This must come before the "*S/" test below, which then leaves an identifier with that prefix
  // alone instead of replacing it with the typed reference.
  if (isStandingCreation(mode)) record.recordId = standingOrderId(standingOrderCounter);
  result = platform::paddedTo(result, 6).substr(0, 6);
  // Edit and Delete work on a stored record, so its identifier must survive even when the
  // reference is changed.
  bool editing = mode == EntryMode::kEdit || mode == EntryMode::kDelete;
  if (record.recordId.rfind("*S/", 0) != 0 && !editing) record.recordId = result;
  return result;
}

void formToRecord(const EntryFields& fields, EntryMode mode, const shell::ControlSettings& settings,
                  int standingOrderCounter, TransactionRecord& record, PresenceString& presence) {
  std::int32_t jdn = record.date;
  // The text is compared before it is parsed because two-digit years are ambiguous. A loaded date
  // in 1975 is shown with the year 75, which parseDate would read as 2075; an untouched field
  // therefore keeps the original day number.
  if (fields.offeredDate != 0 && fields.date == formatDate(fields.offeredDate)) {
    record.date = fields.offeredDate;
  } else if (parseDate(fields.date, jdn)) {
    record.date = jdn;
  }
  record.description = fields.description.substr(0, kDescriptionMax);
  record.reference = normaliseReference(fields.reference, mode, record, standingOrderCounter);
  record.quantity = static_cast<std::int32_t>(fields.quantity);
  if (record.quantity != 0) presence.set(9);
  record.amount = fields.value;
  if (record.amount != 0) presence.set(9);
  // Zero means that nothing was typed, so a VAT already put into the record by chooseVat is kept.
  if (fields.vatActual != 0) {
    record.vat = fields.vatActual;
    presence.set(10);
  }
  // Only a creating mode takes the direction from the field here. In the other modes the typed
  // text reaches the finish callback through EntryOutcome::inOut. An empty field counts as
  // incoming for the moment, but position 11 then stays missing and the entry is not accepted.
  if (isCreating(mode)) {
    record.flags = 0;
    record.isIncoming = fields.inOut != "o";
    if (record.isIncoming) record.flags |= kFlagIncoming;
  }
  record.auditMark = fields.audit.empty() ? std::string(" ") : fields.audit.substr(0, 1);
  if (!settings.noInvoicing && !record.isInvoiced) {
    if (fields.invoice == "y") {
      // Only the "y" branch writes toBeInvoiced, so the caller must clear it first, as
      // EntryForm::run does just before this call.
      record.toBeInvoiced = true;
      record.flags |= kFlagToBeInvoiced;
    } else {
      record.flags &= static_cast<std::uint8_t>(~kFlagToBeInvoiced);
    }
  }
  // This has to follow the reset of flags to 0 above, which would otherwise wipe the bit.
  if (mode == EntryMode::kNewStandingTransfer) record.flags |= kFlagTransferPart;
  if (fields.inOut == "i" || fields.inOut == "o") presence.set(11);
}

void autoVatType(TransactionRecord& record, int vatPaymentEntry, int vatReceiptEntry) {
  // An entry that is VAT in full gets its type without a pick. With an amount and VAT of 120.00 on
  // an incoming record and a receipt entry of 5, typeCode becomes 5. It runs before the record is
  // stored and overrides a type picked in the form.
  if (record.vat != record.amount || record.amount == 0) return;
  if (vatPaymentEntry == 0 && vatReceiptEntry == 0) return;
  record.typeCode =
      static_cast<std::uint8_t>(record.isIncoming ? vatReceiptEntry : vatPaymentEntry);
}

// ---- Texts ----

std::string entryTitle(EntryMode mode, bool toBeInvoiced) {
  // The invoice title wins over every mode, which is why toBeInvoiced must still hold its old
  // value when the form is built.
  if (toBeInvoiced) return "INVOICE data: ";
  switch (mode) {
    case EntryMode::kTransfer: return "TRANSFER data: ";
    case EntryMode::kNewStandingOrder: return "NEW Standing order: ";
    case EntryMode::kNewStandingTransfer: return "NEW S/O transfer: ";
    case EntryMode::kEdit: return "EDIT DATA: ";
    case EntryMode::kRunStandingOrder: return "Running S/O: ";
    default: return "Data Input: ";
  }
}

std::string okHelpLine(EntryMode mode, bool transferPart) {
  switch (mode) {
    case EntryMode::kTransfer: return "First Transfer part created";
    case EntryMode::kDelete:
      return transferPart ? "TRANSFER DELETE - you will need the record pair"
                          : "The selected record will be removed";
    case EntryMode::kRunStandingOrder: return "S/O data transaction created/posted";
    default: return "Data will be added to your database";
  }
}

std::string pickListTitle(const std::string& name) {
  // Cutting to 14 first keeps the unsigned subtraction below from wrapping. "Vat" leaves 11
  // dashes, 5 on the left and 6 on the right, giving "-----Vat------".
  std::string title = name.substr(0, 14);
  std::size_t dashes = 14 - title.size();
  std::size_t left = dashes / 2;
  return std::string(left, '-') + title + std::string(dashes - left, '-');
}

// ---- Sounds and storing ----

void successChirp() {
  platform::tone(800, 40);
  platform::tone(550, 30);
}

bool addTransaction() {
  if (!shell::storeNewTransaction()) return false;
  successChirp();
  return true;
}

// ---- The pick lists ----

namespace {

// Help numbers of the fields; the form knows its fields by them.
constexpr int kHelpDate = 1;
// For the four code fields the help number is also the item's position in PresenceString, and
// pickList and newEntry rely on that. VAT does not follow the pattern: its help number is 11 but
// its position is 10. The four numbers must also stay consecutive, since onKey tests them as a
// range and picked_ is indexed from the first.
constexpr int kHelpAccount = 4;
constexpr int kHelpCustSupp = 5;
constexpr int kHelpType = 6;
constexpr int kHelpTypeGroup = 7;
constexpr int kHelpValue = 9;
constexpr int kHelpVat = 11;

// Button codes of the form.
constexpr int kCodeAccount = kHelpAccount;
// The code buttons return their own help number, so run can hand the code straight to pickList.
// The codes from 100 up keep clear of these.
constexpr int kCodeCustSupp = kHelpCustSupp;
constexpr int kCodeType = kHelpType;
constexpr int kCodeTypeGroup = kHelpTypeGroup;
constexpr int kCodeVat = kHelpVat;
constexpr int kCodeOk = 100;
constexpr int kCodeCancel = 101;
constexpr int kCodeInsert = 102;

constexpr int kPickCol = 51;
constexpr int kPickRow = 3;
constexpr int kHelpCol = 7;
constexpr int kHelpRow = 23;
constexpr int kHelpWidth = 68;
constexpr int kNameCol = 21;
constexpr int kNameWidth = 20;

// The code field (by its help number) on form row `row`; 0 for a row without one.
int codeFieldOfRow(int row) {
  // These rows repeat the ones used in build and codeTable, so moving a code field means changing
  // all three places.
  switch (row) {
    case 8: return kHelpAccount;
    case 10: return kHelpCustSupp;
    case 11: return kHelpType;
    case 12: return kHelpTypeGroup;
    default: return 0;
  }
}

std::string pickHelpLine() {
  std::string line = "use ";
  // Characters 24 and 25 are the up and down arrows of the PC character set.
  line += static_cast<char>(24);
  line += static_cast<char>(25);
  line += " to select then Return";
  // Padded over the prompt row, so no part of the form's help line stays beside it.
  line.resize(kHelpWidth, ' ');
  return line;
}

screen::PickListOptions pickOptions(const std::string& name) {
  screen::PickListOptions options;
  options.col = kPickCol;
  options.row = kPickRow;
  options.title = pickListTitle(name);
  options.helpLine = pickHelpLine();
  options.helpCol = kHelpCol;
  options.helpRow = kHelpRow;
  return options;
}

}  // namespace

int pickFromOffer(const tables::PickListOffer& offer, const std::string& name, int escEntry,
                  int initial) {
  screen::PickListOptions options = pickOptions(name);
  options.initial = initial;
  screen::PickResult result = screen::runPickList(offer.lines, options);
  // A chosen line is translated from its place in the offer to its table entry number, because a
  // filtered offer does not list the table in plain order. After Esc the caller decides: pickList
  // passes 1, which it treats as no pick, while the VAT list passes -1 and so takes the
  // highlighted line.
  if (result.picked()) return tables::chosenEntry(offer, result.index);
  if (escEntry >= 0) return escEntry;
  return tables::chosenEntry(offer, result.index);
}

tables::PickListOffer wholeTable(const tables::DescriptionTable& table) {
  tables::PickListOffer offer;
  offer.lines = table.entries();
  // entryNumbers runs parallel to lines and counts from 1, so line index 0 stands for entry 1.
  for (int n = 1; n <= table.count(); ++n) offer.entryNumbers.push_back(n);
  return offer;
}

std::string chooseVatFromList(double gross) {
  const tables::DescriptionTable& vat = descriptionTables.vat;
  int n = pickFromOffer(wholeTable(vat), "Vat", -1);
  // Entry numbers start at 1, so anything lower is taken as the first VAT entry.
  if (n < 1) n = 1;
  std::string text = tables::entryText(vat, n);
  double rate = 0;
  // The text of the entry decides what is stored: one that reads as a rate gives an amount worked
  // out from gross, and any other gives the code for its number. The record is updated here, and
  // the returned text is only for display.
  if (parseVatRate(text, rate)) {
    currentTransaction.vat = computeVat(rate, gross);
    return vatAmountText(currentTransaction.vat);
  }
  currentTransaction.vat = vatCodeValue(n);
  return text.substr(0, 12);
}

// ---- The form ----

namespace {

// The values a creating form starts from, put back when it is cancelled (an OK that found the
// entry incomplete has already copied the form into the record).
struct CarriedValues {
  std::string description;
  std::int16_t accountCode = 0;
  std::int16_t custSuppCode = 0;
  std::uint8_t typeCode = 0;
  std::uint8_t typeGroupCode = 0;
  bool isIncoming = false;

  // The list fills the members in their order of declaration. Both 16-bit codes have the same
  // type, as do both 8-bit ones, so swapping a pair would still compile.
  static CarriedValues of(const TransactionRecord& r) {
    return {r.description, r.accountCode, r.custSuppCode, r.typeCode, r.typeGroupCode,
            r.isIncoming};
  }
  // Amount, VAT, reference and date need no restoring, because the next creating form sets or
  // offers them afresh.
  void restore(TransactionRecord& r) const {
    r.description = description;
    r.accountCode = accountCode;
    r.custSuppCode = custSuppCode;
    r.typeCode = typeCode;
    r.typeGroupCode = typeGroupCode;
    r.isIncoming = isIncoming;
  }
};

// A carried code that names no entry of its table (the form could not show it) is dropped, so
// that a stored record only holds codes the user saw.
void dropCodesBeyondTables(TransactionRecord& r) {
  // Entries count from 1, so a code equal to the count is still valid. In a table of 5 entries,
  // code 5 stays and code 7 becomes 0.
  const tables::DescriptionTables& t = descriptionTables;
  if (r.accountCode > t.accounts.count()) r.accountCode = 0;
  if (r.custSuppCode > t.custSupp.count()) r.custSuppCode = 0;
  if (r.typeCode > t.types.count()) r.typeCode = 0;
  if (r.typeGroupCode > t.typeGroups.count()) r.typeGroupCode = 0;
}

// One run of the form over shell::currentTransaction, meant to be used once per object. build must
// come before prefill, since prefill writes to the fields by the indices build stores, and both
// need frame_ to be open.
class EntryForm {
 public:
  explicit EntryForm(EntryMode mode) : mode_(mode) {}
  EntryOutcome run(const std::function<void(const EntryOutcome&)>& finish);

 private:
  void build(bool prefilled);
  void prefill(bool prefilled);
  KeyAnswer onKey(Form& form, Key& key);
  void onChange(Form& form, int field);
  void pickList(int helpNumber);
  void newEntry(int row);
  void chooseVat();
  EntryFields fields() const;
  int firstMissingField() const;
  void writeName(int row, const std::string& text);
  void setCode(int helpNumber, int code);

  EntryMode mode_;
  Form form_;
  std::unique_ptr<screen::Window> frame_;
  std::unique_ptr<screen::Window> prompt_;
  PresenceString presence_;
  // The key that opened a code or VAT button, or 0 for a plain Enter. onKey sets it, and pickList
  // or chooseVat uses it and clears it again.
  int pendingPickKey_ = 0;
  // Indexed by help number minus kHelpAccount: account, customer/supplier, type, type group.
  bool picked_[4] = {false, false, false, false};
  std::string custSuppName_;
  std::int32_t offeredDate_ = 0;

  // Indices of the fields within form_. The value -1 means the field was not added, which happens
  // to both VAT fields when VAT is not used.
  int date_ = -1, description_ = -1, reference_ = -1, account_ = -1, inOut_ = -1;
  int custSupp_ = -1, type_ = -1, typeGroup_ = -1, quantity_ = -1, value_ = -1;
  int vatActual_ = -1, vat_ = -1, audit_ = -1, invoice_ = -1, ok_ = -1, cancel_ = -1;
};

void EntryForm::writeName(int row, const std::string& text) {
  // The name is padded to the full width so that a shorter one wipes out the rest of a longer one.
  // It goes straight to the screen beside the button and is not part of the form.
  std::string shown = text.substr(0, kNameWidth);
  shown.resize(kNameWidth, ' ');
  screen::console().screen().write(kNameCol, row, shown, frame_->style().text);
}

void EntryForm::build(bool prefilled) {
  const shell::ControlSettings& settings = shell::controlSettings;
  TransactionRecord& r = currentTransaction;
  const std::string title = entryTitle(mode_, r.toBeInvoiced);
  form_.setStyle(screen::formStyleOn(frame_->style()));
  form_.setHelpPosition(kHelpCol, kHelpRow, kHelpWidth);

  auto addButtons = [&] {
    ok_ = form_.addButton(11, 19, "   ~O~K   ", kCodeOk);
    form_.setHelp(ok_, okHelpLine(mode_, r.isTransferPart));
    cancel_ = form_.addButton(25, 19, " ~C~ancel ", kCodeCancel);
    form_.setCancels(cancel_, true);
    form_.setHelp(cancel_, mode_ == EntryMode::kDelete ? "Abbandon - data not deleted"
                                                       : "Abbandon - no data added");
  };
  // Delete adds the two buttons ahead of the data fields, and the other modes add them after. The
  // two conditions must stay opposite, so that each button is added exactly once.
  if (mode_ == EntryMode::kDelete) addButtons();

  date_ = form_.addDate(21, 5, "Date(ddmmyy)");
  form_.setHelp(date_, title + "Enter or leave date. PF1 for help.", kHelpDate);
  // A loaded or carried description of, say, 28 characters would not fit the 25 columns beside the
  // label, so it gets 30 columns and no label.
  if (prefilled && r.description.size() > 25) {
    description_ = form_.addText(8, 6, 30, kDescriptionMax);
  } else {
    description_ = form_.addText(13, 6, 25, kDescriptionMax, "Desc");
  }
  form_.setHelp(description_, "Description up to 30 characters", 2);
  reference_ = form_.addText(21, 7, 6, kReferenceMax, "Reference");
  form_.setHelp(reference_, "Use as shown - or enter your own reference, cheque number etc.", 3);
  const std::string pick = "Enter; start character a-z; or INS for ";
  account_ = form_.addButton(13, 8, "Account", kCodeAccount);
  form_.setHelp(account_, pick + "Account list", kHelpAccount);
  inOut_ = form_.addChar(21, 9, "io", "In/Out(i or o)");
  form_.setHelp(inOut_, "Incoming(i) or Outgoing(o) ?", 12);
  custSupp_ = form_.addButton(10, 10, "Cust/Supp.", kCodeCustSupp);
  form_.setHelp(custSupp_, pick + "Cust/Supp. list", kHelpCustSupp);
  type_ = form_.addButton(16, 11, "Type", kCodeType);
  form_.setHelp(type_, pick + "Type list", kHelpType);
  typeGroup_ = form_.addButton(10, 12, "Type Group", kCodeTypeGroup);
  form_.setHelp(typeGroup_, pick + "Type Group list", kHelpTypeGroup);
  quantity_ = form_.addInteger(21, 13, 7, "Quantity");
  form_.setHelp(quantity_, "Enter Quantity", 8);
  value_ = form_.addReal(21, 14, 7, 2, "Value");
  form_.setHelp(value_, "Enter 2 decimal value", kHelpValue);
  // Without VAT both indices stay -1, which fields and firstMissingField check before using them.
  if (!settings.noVat) {
    vatActual_ = form_.addReal(21, 15, 6, 2, "Vat actual");
    form_.setHelp(vatActual_, "Enter VAT & avoid calculation process", 10);
    vat_ = form_.addButton(17, 16, "Vat", kCodeVat);
    form_.setHelp(vat_, "Enter shows VAT table or z=Zero,n=No VAT,b=Base rate", kHelpVat);
  }
  audit_ = form_.addChar(20, 17, "pc", "Audit(cp)");
  form_.setHelp(audit_, "Signal checked/paid with a c or p", 13);
  invoice_ = form_.addChar(36, 17, "yn", "Invoice?(yn)");
  form_.setHelp(invoice_, "Signal 'y' if to be Invoiced", 13);
  if (mode_ != EntryMode::kDelete) addButtons();

  // Withheld fields.
  auto withhold = [&](std::initializer_list<int> fields) {
    for (int f : fields) form_.setEnabled(f, false);
  };
  switch (mode_) {
    case EntryMode::kTransfer:
    // The type is withheld here, so position 6 could never be filled by a pick;
    // PresenceString::initial presets it for both modes.
    case EntryMode::kNewStandingTransfer: withhold({type_, typeGroup_, invoice_}); break;
    case EntryMode::kEdit:
      if (r.isSummary) withhold({typeGroup_, invoice_});
      // In a standing transfer typeCode holds an account number, as prefill shows, so a pick from
      // the type table would overwrite it with an unrelated entry.
      if (r.isStandingTransfer) withhold({account_, type_, typeGroup_});
      break;
    case EntryMode::kDelete:
      // The loop needs every field to exist already, including the buttons it spares.
      for (int f = 0; f < form_.fieldCount(); ++f) {
        if (f != ok_ && f != cancel_) form_.setEnabled(f, false);
      }
      break;
    case EntryMode::kRunStandingOrder:
      withhold({account_, inOut_, custSupp_, type_, typeGroup_, invoice_});
      break;
    default: break;
  }
  if (settings.noInvoicing) form_.setEnabled(invoice_, false);

  // The hooks capture this object's address, so an EntryForm must stay where it is once it has
  // been built.
  form_.setKeyHook([this](Form& form, Key& key) { return onKey(form, key); });
  form_.setChangeHook([this](Form& form, int field) { onChange(form, field); });
}

void EntryForm::prefill(bool prefilled) {
  const shell::ControlSettings& settings = shell::controlSettings;
  TransactionRecord& r = currentTransaction;
  const tables::DescriptionTables& t = descriptionTables;
  bool loaded = foundCount != 0;

  presence_ = PresenceString::initial(mode_, prefilled, settings.noVat);

  // Running a standing order offers today's date although a record is loaded. The date is
  // remembered so that formToRecord can tell whether the field was changed.
  std::int32_t date = loaded && mode_ != EntryMode::kRunStandingOrder ? r.date : todayJulian();
  offeredDate_ = date;
  form_.setText(date_, formatDate(date));
  form_.setText(description_, prefilled ? r.description : std::string());
  if (isCreating(mode_)) {
    // The next free identifier is offered as the reference too. If the user leaves it alone,
    // normaliseReference makes it the recordId again.
    r.reference = formatRecordId(shell::idCounter);
    r.recordId = r.reference;
  }
  form_.setText(reference_, r.reference);
  // Codes above 1 count as real picks, so a table of two entries holds a single account to choose,
  // and it is filled in without asking.
  if (t.accounts.count() == 2) {
    r.accountCode = 2;
    presence_.set(4);
  }
  // This only shows the direction. Position 11 is marked at OK, from the text then in the field.
  form_.setText(inOut_, prefilled ? std::string(r.isIncoming ? "i" : "o") : std::string());
  if (loaded) {
    form_.setInt(quantity_, r.quantity);
    form_.setReal(value_, r.amount);
  }
  form_.setText(audit_, loaded ? r.auditMark : std::string(" "));
  form_.setText(invoice_, loaded && r.toBeInvoiced ? "y" : "n");

  // The names of the codes already held.
  custSuppName_.clear();
  if (prefilled) {
    if (r.vat != 0) {
      // The vat field holds either an amount or a code for a table entry. vatCodeOf gives 0 for an
      // amount, which is then shown as a number.
      int code = vatCodeOf(r.vat);
      if (code != 0) {
        writeName(16, tables::entryText(t.vat, code).substr(0, 12));
      } else {
        writeName(16, vatAmountText(r.vat));
      }
    }
    if (r.isStandingTransfer) {
      if (r.typeCode > 1) writeName(11, tables::entryText(t.accounts, r.typeCode) + "(A/C)");
    } else if (r.typeCode > 1) {
      writeName(11, tables::entryText(t.types, r.typeCode));
    }
    if (r.typeGroupCode > 1) writeName(12, tables::entryText(t.typeGroups, r.typeGroupCode));
    if (r.custSuppCode > 1) {
      custSuppName_ = tables::entryText(t.custSupp, r.custSuppCode);
      writeName(10, custSuppName_);
    }
  }
  // This is outside the prefilled block so that the single account chosen above is named on an
  // otherwise empty form as well.
  if (r.accountCode >= 2) writeName(8, tables::entryText(t.accounts, r.accountCode));

  // The identifier is shown only when it differs from the reference, which already has a field of
  // its own on this row.
  if ((mode_ == EntryMode::kEdit || mode_ == EntryMode::kDelete) && r.recordId != r.reference) {
    std::string id = (r.isStandingOrder ? "S/O:" : "ID:") + r.recordId;
    screen::console().screen().write(28, 7, id, frame_->style().text);
  }
  for (bool& p : picked_) p = false;
}

// Some keys are turned into Enter by changing key and answering notHandled, so the form presses
// the button itself and run receives that button's code. Typing "m" on the customer/supplier
// button stores 'm', ends the form with code 5 and makes pickList ask for the entries under 'M'.
KeyAnswer EntryForm::onKey(Form& form, Key& key) {
  int current = form.current();
  int help = current >= 0 ? form.field(current).helpNumber : 0;
  bool codeField = help >= kHelpAccount && help <= kHelpTypeGroup &&
                   form.field(current).kind == screen::FieldKind::kButton;
  if (codeField && key >= 'a' && key <= 'z') {
    pendingPickKey_ = key;
    key = screen::kEnter;
    return KeyAnswer::notHandled();
  }
  // A plus sign is not a letter, so pickList answers it with the whole table.
  if (codeField && key == '+' &&
      (mode_ == EntryMode::kAdd || isStandingCreation(mode_))) {
    pendingPickKey_ = key;
    key = screen::kEnter;
    return KeyAnswer::notHandled();
  }
  if (help == kHelpVat && (key == 'b' || key == 'n' || key == 'z')) {
    pendingPickKey_ = key;
    key = screen::kEnter;
    return KeyAnswer::notHandled();
  }
  // Any other key drops the remembered one, so that a later plain Enter is not taken for an old
  // letter.
  pendingPickKey_ = 0;
  // F3 treats the value as a unit price: 2.50 with a quantity of 4 becomes 10.00 and the cursor
  // moves on. With no quantity the value is left alone, since multiplying would make it 0.
  if (help == kHelpValue && key == screen::kF3) {
    long quantity = form.intValue(quantity_);
    if (quantity != 0) {
      form.setReal(value_, form.realValue(value_) * static_cast<double>(quantity));
      form.moveCurrent(+1);
    }
    return KeyAnswer::handled();
  }
  if (help == kHelpCustSupp && key == screen::kF2 && mode_ == EntryMode::kEdit &&
      currentTransaction.custSuppCode > 1) {
    shell::showAddressForm(custSuppName_);
    return KeyAnswer::handled();
  }
  // This ends the form's run rather than adding the entry inside the hook. run then calls newEntry
  // for the current row and starts the form again.
  if (key == screen::kInsert) {
    // A new entry for the code field of the cursor's row; elsewhere Ins does nothing.
    if (current >= 0 && codeFieldOfRow(form.field(current).row) != 0) {
      return KeyAnswer::end(kCodeInsert);
    }
    return KeyAnswer::handled();
  }
  return KeyAnswer::notHandled();
}

void EntryForm::onChange(Form& form, int field) {
  if (field != inOut_) return;
  if (mode_ != EntryMode::kAdd && !isStandingCreation(mode_)) return;
  std::string v = form.text(inOut_);
  // The trailing spaces bring the word to the 11 characters of "EXPENDITURE", so that switching
  // direction leaves no letters behind.
  if (v == "i") screen::console().screen().write(25, 9, "INCOME     ", frame_->style().text);
  if (v == "o") screen::console().screen().write(25, 9, "EXPENDITURE", frame_->style().text);
}

void EntryForm::setCode(int helpNumber, int code) {
  TransactionRecord& r = currentTransaction;
  switch (helpNumber) {
    case kHelpAccount: r.accountCode = static_cast<std::int16_t>(code); break;
    case kHelpCustSupp: r.custSuppCode = static_cast<std::int16_t>(code); break;
    // Type and type group codes are kept in 8 bits, so the entry numbers of those two tables must
    // not exceed 255.
    case kHelpType: r.typeCode = static_cast<std::uint8_t>(code); break;
    case kHelpTypeGroup: r.typeGroupCode = static_cast<std::uint8_t>(code); break;
    default: break;
  }
}

struct CodeTable {
  const tables::DescriptionTable* table;
  const char* name;
  int row;
};

CodeTable codeTable(int helpNumber) {
  const tables::DescriptionTables& t = descriptionTables;
  switch (helpNumber) {
    case kHelpAccount: return {&t.accounts, "Account", 8};
    case kHelpCustSupp: return {&t.custSupp, "Cust/Supp.", 10};
    case kHelpType: return {&t.types, "Item Type", 11};
    default: return {&t.typeGroups, "Type Group", 12};
  }
}

void EntryForm::pickList(int helpNumber) {
  CodeTable ct = codeTable(helpNumber);
  // Account and type are required, so they count as missing until a real entry is picked. Leaving
  // the list with Esc therefore undoes an earlier pick. The other two codes are optional and their
  // positions stay set.
  if (helpNumber == kHelpAccount) presence_.set(4, false);
  if (helpNumber == kHelpType) presence_.set(6, false);
  tables::PickListOffer offer;
  if (pendingPickKey_ >= 'a' && pendingPickKey_ <= 'z') {
    offer = tables::pickListOffer(*ct.table, static_cast<char>(pendingPickKey_ - 'a' + 'A'));
  } else {
    offer = wholeTable(*ct.table);
  }
  // Opened by a letter, the list starts on the first entry that begins with it.
  const int initial = offer.filtered && offer.lines.size() > 1 ? 1 : 0;
  // Esc returns entry 1, and entry 1 means no pick: the code becomes 0 and the name is blanked.
  int n = pickFromOffer(offer, ct.name, 1, initial);
  setCode(helpNumber, 0);
  if (n > 1) {
    setCode(helpNumber, n);
    writeName(ct.row, tables::entryText(*ct.table, n));
    presence_.set(helpNumber);
    picked_[helpNumber - kHelpAccount] = true;
  } else {
    writeName(ct.row, "");
  }
  pendingPickKey_ = 0;
}

void EntryForm::newEntry(int row) {
  int helpNumber = codeFieldOfRow(row);
  if (helpNumber == 0) return;
  // askNewEntry sounds the beep itself.
  tables::TableKind kind = helpNumber == kHelpAccount ? tables::TableKind::kAccounts
                           : helpNumber == kHelpCustSupp ? tables::TableKind::kCustSupp
                           : helpNumber == kHelpType ? tables::TableKind::kTypes
                                                     : tables::TableKind::kTypeGroups;
  const tables::NewEntry added = tables::askNewEntry(kind);
  // Unlike leaving a pick list, giving up here keeps the code that was set before.
  if (!added.added()) return;
  setCode(helpNumber, added.number);
  writeName(row, added.text);
  presence_.set(helpNumber);
  picked_[helpNumber - kHelpAccount] = true;
}

void EntryForm::chooseVat() {
  const tables::DescriptionTable& vat = descriptionTables.vat;
  double gross = form_.realValue(value_);
  TransactionRecord& r = currentTransaction;
  // The keys rely on fixed places in the VAT table: "b" computes from the rate in entry 1, "n"
  // stores the code of entry 2 and "z" that of entry 3.
  if (pendingPickKey_ == 'b') {
    r.vat = computeVat(tables::entryText(vat, 1), gross);
    writeName(16, vatAmountText(r.vat));
  } else if (pendingPickKey_ == 'n' || pendingPickKey_ == 'z') {
    int n = pendingPickKey_ == 'n' ? 2 : 3;
    r.vat = vatCodeValue(n);
    writeName(16, tables::entryText(vat, n).substr(0, 12));
  } else {
    writeName(16, chooseVatFromList(gross));
  }
  // Every path above leaves a VAT in the record, even Esc in the list, which takes the highlighted
  // entry.
  presence_.set(10);
  pendingPickKey_ = 0;
}

// The field of the first item the completeness check found missing, in the form's order: the
// account, the direction, the type, the value (for quantity or value), the VAT.
int EntryForm::firstMissingField() const {
  struct Item { int position; int field; } items[] = {
      {4, account_}, {11, inOut_}, {6, type_}, {9, value_}, {10, vat_},
  };
  for (const Item& item : items) {
    // The index test skips an item whose field was not added, so the cursor is never sent to field
    // -1.
    if (!presence_.at(item.position) && item.field >= 0) return item.field;
  }
  return form_.current();
}

EntryFields EntryForm::fields() const {
  EntryFields f;
  f.date = form_.text(date_);
  f.offeredDate = offeredDate_;
  f.description = form_.text(description_);
  f.reference = form_.text(reference_);
  f.quantity = form_.intValue(quantity_);
  f.value = form_.realValue(value_);
  f.vatActual = vatActual_ >= 0 ? form_.realValue(vatActual_) : 0;
  f.inOut = form_.text(inOut_);
  f.audit = form_.text(audit_);
  f.invoice = form_.text(invoice_);
  return f;
}

EntryOutcome EntryForm::run(const std::function<void(const EntryOutcome&)>& finish) {
  TransactionRecord& r = currentTransaction;
  if (isCreating(mode_)) {
    // Clearing the count means that only carryForward can make a creating form prefilled.
    foundCount = 0;
    r.amount = 0;
    r.vat = 0;
    r.auditMark = " ";
    r.isIncoming = rememberedDirection;
    // The new entry has none of the kind bits of whatever record was read last (its flags are
    // built from scratch at OK); only toBeInvoiced stays, which titles the form.
    r.isEdited = r.isTransferPart = r.isSummary = r.isInvoiced = false;
    r.isStandingOrder = r.isStandingTransfer = false;
    if (!carryForward) {
      r.accountCode = 0;
      r.typeCode = 0;
      r.typeGroupCode = 0;
      r.custSuppCode = 0;
    }
    // Codes are dropped before CarriedValues takes its copy, so that Cancel cannot bring an
    // unknown code back.
    dropCodesBeyondTables(r);
  }
  bool prefilled = foundCount != 0 || carryForward;
  // What Cancel puts back: the codes carried into this form, not the picks made in it.
  const CarriedValues carried = CarriedValues::of(r);

  // Both windows must be open before build and prefill, which take their style from frame_ and
  // write over it.
  frame_ = std::make_unique<screen::Window>(5, 3, 76, 20, "TAB or TAB+Shift field to field");
  prompt_ = std::make_unique<screen::Window>(5, 22, 76, 24, "Prompt");
  build(prefilled);
  prefill(prefilled);

  EntryOutcome outcome;
  // Each pass runs the form until a button or key ends it. Picks, new entries and an incomplete OK
  // go round again with the typed text kept; only a complete OK or Cancel leaves the loop.
  for (;;) {
    int code = form_.run();
    // Picking from the type list clears position 6, but the type is optional in a new standing
    // order, so it is marked again before OK can test it.
    if (isStandingCreation(mode_)) presence_.set(6);
    if (code >= kCodeAccount && code <= kCodeTypeGroup) {
      pickList(code);
    } else if (code == kCodeInsert) {
      int current = form_.current();
      if (current >= 0) newEntry(form_.field(current).row);
    } else if (code == kCodeVat) {
      // A typed actual VAT takes precedence, so the VAT button does nothing until that field is
      // back at 0.
      if (form_.realValue(vatActual_) == 0) chooseVat();
    } else if (code == kCodeOk || code == screen::kFormF10) {
      r.toBeInvoiced = false;
      EntryFields f = fields();
      formToRecord(f, mode_, shell::controlSettings, shell::standingOrderCounter, r, presence_);
      if (presence_.complete()) {
        outcome.accepted = true;
        outcome.inOut = f.inOut;
        break;
      }
      platform::errorBeep();
      shell::showMessage(kIncompleteMessage);
      form_.setCurrent(firstMissingField());
    } else if (code == kCodeCancel || code == screen::kFormEsc) {
      // Clearing the mark keeps it from giving the next creating form the invoice title.
      r.toBeInvoiced = false;
      if (isCreating(mode_)) carried.restore(r);
      break;
    }
  }
  outcome.codePicked = picked_[0] || picked_[1] || picked_[2] || picked_[3];
  // The callback must run before the windows are closed below, in the reverse of the order they
  // were opened.
  if (outcome.accepted && finish) finish(outcome);
  prompt_.reset();
  frame_.reset();
  return outcome;
}

}  // namespace

EntryOutcome runEntryForm(EntryMode mode, const std::function<void(const EntryOutcome&)>& finish) {
  EntryForm form(mode);
  return form.run(finish);
}

// ---- The commands ----

namespace {

void finishAdd() {
  TransactionRecord& r = currentTransaction;
  autoVatType(r, descriptionTables.vatPaymentEntry, descriptionTables.vatReceiptEntry);
  // When the record was not stored, the carry-forward state stays as it was and the description is
  // kept.
  if (!addTransaction()) return;
  carryForward = true;
  rememberedDirection = r.isIncoming;
  // The next Add is prefilled through carryForward, and would otherwise offer the old description
  // along with the codes.
  r.description.clear();
}

}  // namespace

void dataEntryCommand() {
  // A mode set by the main loop goes before the one derived from the command number. Edit, Delete
  // and running a standing order may come out of this too and are turned away by the next test.
  EntryMode mode = entryMode != EntryMode::kNone ? entryMode
                                                 : entryModeFor(shell::currentCommand);
  if (!isCreating(mode)) return;
  if (shell::refuseWithoutCounters()) return;
  // From here on the command counts as Add; the form still runs as a transfer because mode was
  // worked out beforehand.
  if (mode == EntryMode::kTransfer) shell::currentCommand = shell::CommandId::kAddData;
  switch (mode) {
    case EntryMode::kAdd:
      runEntryForm(mode, [](const EntryOutcome&) { finishAdd(); });
      break;
    case EntryMode::kTransfer:
      runEntryForm(mode, [](const EntryOutcome&) { finishTransfer(); });
      break;
    case EntryMode::kNewStandingOrder:
    case EntryMode::kNewStandingTransfer: {
      // The limit is checked before the form opens, so that nobody fills in an order that cannot
      // be installed.
      if (standingOrdersFull()) {
        shell::showMessage(kStandingOrdersFullMessage);
        return;
      }
      bool transferOrder = mode == EntryMode::kNewStandingTransfer;
      std::string master;
      // Capturing by reference works because runEntryForm calls the function before it returns.
      // After a Cancel it is not called, so master stays empty and no message follows.
      runEntryForm(mode, [&](const EntryOutcome&) {
        master = finishNewStandingOrder(transferOrder);
      });
      if (!master.empty()) shell::showMessage(" Repeat ID " + master + " installed ");
      break;
    }
    default: break;
  }
}

}  // namespace talvex::transactions
