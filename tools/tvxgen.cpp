// tvxgen DIR N [--seed S] [--user NAME]: makes DIR a complete data base holding N synthetic
// transactions.
//
// DIR gets what a new data base holds, from the installer's builder (DREC.FIL, PACKADD.FIL,
// TRACK.FIL with its counters record, the five description tables and CONFILE.TXT, the tables
// and CONFILE.TXT hidden), with VAT used at 17.5 and the user name NAME (default "TALVEX
// synthetic data"). Its tables are then filled in: a few accounts, some dozens of types in type groups, two hundred customers
// and suppliers, VAT rates and descriptions, and the substitute lists TPGROUP.TXT and
// AGROUP.TXT. DREC.FIL then receives N records (live and deleted together), stored through the
// record store the way the program stores them: plain entries under their reference or the next
// record number, transfer pairs, standing orders and standing transfers with entries posted from
// them, edited entries with their superseded copies, deleted entries, a few summary records and
// entries to be invoiced, dated over 2020 to 2025, with VAT at the base rate, typed or coded.
//
// The same N, seed and user name give the same bytes in every file: nothing depends on the clock
// (the installation date recorded is 01/01/2020). The counters record ends with the record
// identifier and standing-order counters the stored transactions took.
//
// DIR is a host directory; it is made when missing, and one that already holds DREC.FIL is
// refused (a data base is never overwritten). The data directory recorded in the counters record
// is DIR's DOS name when DIR lies on a drive (TALVEX_DRIVE_x / TALVEX_HOME) and the name fits in
// 11 characters; otherwise it is C:\ and the first 8 characters of DIR's own name, and a note on
// standard error says which drive mapping makes that name right.
//
// Exit status: 0 done, 1 a file could not be made or written (the message names it), 2 bad
// arguments; --help and --version answer on standard output with 0. N may be 0 to 1,500,000
// (record numbers stop at 999999, and the plain entries that take one must find a free one).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/data_base_builder.h"
#include "platform/command_line.h"
#include "platform/dos_file.h"
#include "platform/file_size_limit.h"
#include "platform/text.h"
#include "shell/control_settings.h"
#include "store/record_file.h"
#include "transactions/record/dates.h"
#include "transactions/record/transaction_record.h"

namespace {

using talvex::transactions::TransactionRecord;
namespace tx = talvex::transactions;
namespace store = talvex::store;
namespace platform = talvex::platform;

constexpr std::int64_t kMaxTransactions = 1500000;
constexpr int kMaxRecordNumber = 999999;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "tvxgen: %s\n", what.c_str());
  std::exit(1);
}

// splitmix64: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // lo..hi inclusive.
  int between(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  // True `percent` times in 1000... per mille, for the rarer kinds.
  bool perMille(int chance) { return between(0, 999) < chance; }

 private:
  std::uint64_t state_;
};

// ---- Tables ----------------------------------------------------------------------------------


struct TypeInfo {
  const char* name;
  int group;      // entry number in the type group table
  bool incoming;  // the usual direction
  int vatRule;    // 0 base rate, 1 no VAT, 2 zero rated, 3 exempt
  const char* substitute;
};

// Type group table: entry numbers used below.
const char* const kTypeGroups[] = {"", "Sales", "Purchases", "Overheads", "Motor", "Premises",
                                   "Wages", "Capital", "VAT", "B-forward"};
constexpr int kGroupVat = 8;
constexpr int kGroupBroughtForward = 9;

// Type table from entry 4 on (1 is blank, 2 and 3 the VAT entries).
const TypeInfo kTypes[] = {
    {"Sales", 1, true, 0, "Income"},         {"Fees", 1, true, 0, "Income"},
    {"Commission", 1, true, 0, "Income"},    {"Interest", 1, true, 3, "Income"},
    {"Rent Recvd", 1, true, 3, "Income"},    {"Refunds", 1, true, 0, "Income"},
    {"Stock", 2, false, 0, "Direct Costs"},  {"Materials", 2, false, 0, "Direct Costs"},
    {"Carriage", 2, false, 0, "Direct Costs"}, {"Packaging", 2, false, 0, "Direct Costs"},
    {"Subcontract", 2, false, 0, "Direct Costs"}, {"Telephone", 3, false, 0, "Overheads"},
    {"Postage", 3, false, 2, "Overheads"},   {"Stationery", 3, false, 0, "Overheads"},
    {"Insurance", 3, false, 3, "Overheads"}, {"Advertising", 3, false, 0, "Overheads"},
    {"Accountancy", 3, false, 0, "Overheads"}, {"Bank Charges", 3, false, 3, "Overheads"},
    {"Computer", 3, false, 0, "Overheads"},  {"Subscription", 3, false, 0, "Overheads"},
    {"Training", 3, false, 0, "Overheads"},  {"Sundries", 3, false, 0, "Overheads"},
    {"Fuel", 4, false, 0, "Motor"},          {"Repairs", 4, false, 0, "Motor"},
    {"Road Tax", 4, false, 1, "Motor"},      {"Parking", 4, false, 0, "Motor"},
    {"Car Hire", 4, false, 0, "Motor"},      {"Tyres", 4, false, 0, "Motor"},
    {"Rent", 5, false, 3, "Premises"},       {"Rates", 5, false, 1, "Premises"},
    {"Electricity", 5, false, 0, "Premises"}, {"Gas", 5, false, 0, "Premises"},
    {"Water", 5, false, 2, "Premises"},      {"Cleaning", 5, false, 0, "Premises"},
    {"Maintenance", 5, false, 0, "Premises"}, {"Wages", 6, false, 1, "Staff"},
    {"Ni Contribs", 6, false, 1, "Staff"},   {"Pension", 6, false, 1, "Staff"},
    {"Drawings", 6, false, 1, "Staff"},      {"Equipment", 7, false, 0, "Capital"},
    {"Furniture", 7, false, 0, "Capital"},   {"Vehicles", 7, false, 0, "Capital"},
    {"Loan", 7, true, 1, "Capital"},         {"Capital In", 7, true, 1, "Capital"},
};
constexpr int kFirstOwnType = 4;
constexpr int kTypeCount = kFirstOwnType - 1 + static_cast<int>(std::size(kTypes));

struct AccountInfo {
  const char* name;
  const char* substitute;
  int weight;  // how often entries use it
};
const AccountInfo kAccounts[] = {{"", "Others", 0},
                                 {"Bank Current", "Bank", 60},
                                 {"Bank Deposit", "Bank", 5},
                                 {"Cash", "Cash", 15},
                                 {"Visa Card", "Cards", 12},
                                 {"Petty Cash", "Cash", 6},
                                 {"Loan Account", "Loans", 2}};
constexpr int kAccountCount = static_cast<int>(std::size(kAccounts));

const char* const kSurnames[] = {
    "Adams", "Baker", "Brown", "Carter", "Clark", "Cooper", "Davies", "Dixon", "Evans", "Fisher",
    "Foster", "Green", "Hall", "Harris", "Hill", "Hughes", "Jackson", "James", "Jones", "King",
    "Lewis", "Martin", "Mason", "Miller", "Moore", "Morgan", "Morris", "Murphy", "Owen", "Parker",
    "Patel", "Phillips", "Price", "Reed", "Roberts", "Rogers", "Scott", "Shaw", "Smith", "Stone",
    "Taylor", "Turner", "Walker", "Ward", "Watson", "White", "Wilson", "Wood", "Wright", "Young"};
const char* const kFirmSuffixes[] = {"", " Ltd", " & Co", " Bros"};
constexpr int kCustSuppCount = 1 + static_cast<int>(std::size(kSurnames) * std::size(kFirmSuffixes));

const char* const kVatLines[] = {"17.5", "No Vat", "Zero Rated", "Exempt", "Outside Vat"};
constexpr double kBaseRate = 17.5;
constexpr int kVatNoVat = 2;
constexpr int kVatZeroRated = 3;
constexpr int kVatExempt = 4;

void writeLines(const char* name, const std::vector<std::string>& lines) {
  const platform::IoStatus status = platform::writeTextLines(name, lines);
  if (!status.ok()) fail(std::string("writing ") + name + ": " + status.message());
}

// The customer/supplier line of entry n >= 2: name (12), a space, the kind.
std::string custSuppLine(int n) {
  const int i = n - 2;
  const std::size_t surnames = std::size(kSurnames);
  std::string name = std::string(kSurnames[static_cast<std::size_t>(i) % surnames]) +
                     kFirmSuffixes[static_cast<std::size_t>(i) / surnames];
  static const char kKinds[] = {'c', 's', 'c', 's', 'c', 's', 'o', 'e'};
  return platform::fitted(name.substr(0, 12), 12) + " " + kKinds[i % 8];
}

void writeTables() {
  std::vector<std::string> lines;
  lines.push_back(std::string(14, ' '));
  lines.push_back("VAT Payment   ");
  lines.push_back("VAT Receipt   ");
  for (const TypeInfo& t : kTypes) lines.push_back(platform::fitted(t.name, 12));
  writeLines("TTYPE.TXT", lines);

  lines.assign(1, std::string(14, ' '));
  for (std::size_t g = 1; g < std::size(kTypeGroups); ++g) lines.push_back(platform::fitted(kTypeGroups[g], 12));
  writeLines("TSTYPE.TXT", lines);

  lines.assign(1, std::string(14, ' '));
  for (int n = 2; n <= kCustSuppCount; ++n) lines.push_back(custSuppLine(n));
  writeLines("TCSID.TXT", lines);

  lines.clear();
  for (const char* v : kVatLines) lines.push_back(platform::fitted(v, 12));
  writeLines("TVAT.TXT", lines);

  lines.assign(1, std::string(14, ' '));
  for (int a = 1; a < kAccountCount; ++a) lines.push_back(platform::fitted(kAccounts[a].name, 12));
  writeLines("TACTYPE.TXT", lines);

  // Substitute lists: one line per entry, line 1 for the blank entry.
  lines.assign(3, platform::fitted("Others", 12));
  for (const TypeInfo& t : kTypes) lines.push_back(platform::fitted(t.substitute, 12));
  writeLines("TPGROUP.TXT", lines);
  lines.clear();
  for (const AccountInfo& a : kAccounts) lines.push_back(platform::fitted(a.substitute, 12));
  writeLines("AGROUP.TXT", lines);
}

// ---- Transactions file ----------------------------------------------------------------

// Stores transactions as the program does: a taken identifier moves the record to the next free
// record number, and after each store the next free number is ready as the next default
// reference.
class TransactionWriter {
 public:
  TransactionWriter() : taken_(kMaxRecordNumber + 1, false) {
    handle_ = store::openRecordFile("DREC", true, 0);
    if (handle_ == 0) fail("opening DREC.FIL: status " + std::to_string(store::recordFileStatus()));
    // Writes are held and written out in large pieces (the bytes are the same); any failure
    // shows at the latest at the flush in finish().
    if (!store::setBulkWrites(handle_, true))
      fail("opening DREC.FIL: record store status " + std::to_string(store::recordFileStatus()));
    nextFree_ = 2;  // a fresh data base has issued 1
  }

  // The identifier the next plain entry gets by default.
  std::string nextNumberId() const { return tx::formatRecordId(nextFree_); }
  // The counter as TRACK.FIL keeps it: 1 in a data base with nothing stored, else the number
  // allocated after the last store.
  std::int32_t idCounter() const { return stored_ == 0 ? 1 : nextFree_; }
  std::int64_t stored() const { return stored_; }
  std::int64_t deleted() const { return deleted_; }

  // Adds `r` (its recordId as given; empty means the next record number). Afterwards
  // `lastStored()` holds the bytes written, and the record is current in the file.
  void store(TransactionRecord& r) {
    if (r.recordId.empty()) r.recordId = takeNumber();
    for (;;) {
      bytes_ = tx::packTransaction(r);
      if (store::addRecord(handle_, bytes_)) break;
      const int status = store::recordFileStatus();
      if (status < store::DuplicateOnAdd || status > store::DuplicateOnAdd + 9) {
        fail("adding to DREC.FIL: record store status " + std::to_string(status));
      }
      r.recordId = takeNumber();
    }
    markIfNumber(r.recordId, true);
    ++stored_;
    advance();
  }

  // Rewrites the record just stored with new values.
  void rewriteLast(const TransactionRecord& r) {
    bytes_ = tx::packTransaction(r);
    if (!store::updateRecord(handle_, bytes_)) {
      fail("rewriting in DREC.FIL: record store status " + std::to_string(store::recordFileStatus()));
    }
  }

  // Deletes the record just stored (or rewritten).
  void deleteLast(const TransactionRecord& r) {
    if (!store::deleteRecord(handle_, bytes_)) {
      fail("deleting in DREC.FIL: record store status " + std::to_string(store::recordFileStatus()));
    }
    markIfNumber(r.recordId, false);
    ++deleted_;
  }

  void finish(std::int64_t expected) {
    const std::int32_t counted = store::countRecords(handle_, 0);
    if (counted != expected) {
      fail("DREC.FIL holds " + std::to_string(counted) + " records, expected " +
           std::to_string(expected));
    }
    if (!store::flushRecordFile(handle_) || !store::closeRecordFile(handle_)) {
      fail("closing DREC.FIL: record store status " + std::to_string(store::recordFileStatus()));
    }
  }

 private:
  // A number-form identifier (digits without a leading zero, then spaces, 6 in all) stands
  // for its number; any other identifier for none (0).
  static int numberOf(const std::string& id) {
    if (id.size() != 6 || id[0] < '1' || id[0] > '9') return 0;
    int n = 0;
    std::size_t i = 0;
    while (i < id.size() && id[i] >= '0' && id[i] <= '9') n = n * 10 + (id[i++] - '0');
    while (i < id.size() && id[i] == ' ') ++i;
    return i == id.size() ? n : 0;
  }
  void markIfNumber(const std::string& id, bool isTaken) {
    const int n = numberOf(id);
    if (n >= 1 && n <= kMaxRecordNumber) taken_[static_cast<std::size_t>(n)] = isTaken;
  }
  std::string takeNumber() {
    if (taken_[static_cast<std::size_t>(nextFree_)]) advance();
    return tx::formatRecordId(nextFree_);
  }
  // The next free record number after the current one, wrapping after 999999.
  void advance() {
    for (int tries = 0; tries < kMaxRecordNumber; ++tries) {
      nextFree_ = nextFree_ >= kMaxRecordNumber ? 1 : nextFree_ + 1;
      if (!taken_[static_cast<std::size_t>(nextFree_)]) return;
    }
    fail("no free record number left");
  }

  store::RecordFileHandle handle_ = 0;
  std::vector<bool> taken_;
  std::int32_t nextFree_ = 2;
  std::int64_t stored_ = 0;
  std::int64_t deleted_ = 0;
  tx::PackedTransaction bytes_{};
};

// ---- Transactions ----------------------------------------------------------------------------

double roundTo(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;  // half away from zero
}

struct StandingOrder {
  TransactionRecord master;
};

class Generator {
 public:
  Generator(std::uint64_t seed, std::int64_t count) : random_(seed), count_(count) {
    firstDay_ = tx::julianDay(1, 1, 2020);
    lastDay_ = tx::julianDay(31, 12, 2025);
  }

  void run(TransactionWriter& writer) {
    while (writer.stored() < count_) {
      const std::int64_t left = count_ - writer.stored();
      const std::int32_t date = dateFor(writer.stored());
      const int roll = random_.between(0, 999);
      if (roll < 15 && masters_.size() < 150) {
        standingOrderMaster(writer, date);
      } else if (roll < 75 && !masters_.empty() && left >= 2) {
        postStandingOrder(writer, date);
      } else if (roll < 115 && left >= 2) {
        transfer(writer, date);
      } else if (roll < 145 && left >= 2) {
        edited(writer, date);
      } else if (roll < 165) {
        TransactionRecord r = plainEntry(writer, date);
        writer.store(r);
        writer.deleteLast(r);
      } else if (roll < 168) {
        summary(writer);
      } else {
        TransactionRecord r = plainEntry(writer, date);
        writer.store(r);
      }
    }
  }

  std::uint16_t standingOrderCounter() const { return standingOrderCounter_; }

 private:
  std::int32_t dateFor(std::int64_t index) {
    const std::int64_t span = lastDay_ - firstDay_;
    std::int64_t day = firstDay_ + (count_ > 0 ? index * span / count_ : 0) + random_.between(-5, 5);
    day = std::clamp<std::int64_t>(day, firstDay_, lastDay_);
    return static_cast<std::int32_t>(day);
  }

  int pickAccount() {
    int roll = random_.between(0, 99);
    for (int a = 1; a < kAccountCount; ++a) {
      if (roll < kAccounts[a].weight) return a + 1;
      roll -= kAccounts[a].weight;
    }
    return 2;
  }

  // Amounts from 0.10 to about 10,000.00, most of them small.
  double pickAmount() {
    static const int kScale[] = {1, 10, 100};
    const std::int64_t cents = static_cast<std::int64_t>(random_.between(10, 9999)) *
                                   kScale[random_.between(0, 2)] / 10 * 10 +
                               random_.between(0, 99);
    return static_cast<double>(cents) / 100.0;
  }

  double vatFor(double amount, int rule) {
    if (rule == 1) return tx::vatCodeValue(kVatNoVat);
    if (rule == 2) return tx::vatCodeValue(kVatZeroRated);
    if (rule == 3) return tx::vatCodeValue(kVatExempt);
    const int roll = random_.between(0, 99);
    if (roll < 80) return roundTo(amount * kBaseRate / (100.0 + kBaseRate), 4);
    if (roll < 90) return roundTo(amount * kBaseRate / (100.0 + kBaseRate), 2);  // typed
    if (roll < 95) return tx::vatCodeValue(kVatZeroRated);
    return 0;
  }

  // A reference of a letter and five digits; every 100000 numbers the letter moves on (C, D, ...
  // for cheques), so references stay unique for the first 500000 of each kind.
  static std::string numbered(const char* letters, std::int64_t number) {
    char text[8];
    std::snprintf(text, sizeof text, "%c%05d", letters[(number / 100000) % 5],
                  static_cast<int>(number % 100000));
    return text;
  }

  std::string reference(TransactionWriter& writer) {
    const int roll = random_.between(0, 99);
    if (roll < 40) return numbered("CDEFG", cheque_++);
    if (roll < 55) return numbered("IJKLM", invoice_++);
    return writer.nextNumberId();
  }

  TransactionRecord plainEntry(TransactionWriter& writer, std::int32_t date) {
    TransactionRecord r;
    static const TypeInfo kVatPayment{"VAT Payment", kGroupVat, false, 1, "Others"};
    static const TypeInfo kVatReceipt{"VAT Receipt", kGroupVat, true, 1, "Others"};
    const int t = random_.between(0, static_cast<int>(std::size(kTypes)) - 1);
    const bool vatMovement = random_.perMille(8);
    const bool receipt = random_.between(0, 3) == 0;
    const TypeInfo& type = vatMovement ? (receipt ? kVatReceipt : kVatPayment) : kTypes[t];
    r.typeCode = static_cast<std::uint8_t>(vatMovement ? (receipt ? 3 : 2) : kFirstOwnType + t);
    r.typeGroupCode = static_cast<std::uint8_t>(type.group + 1);
    r.accountCode = static_cast<std::int16_t>(pickAccount());
    r.date = date;
    r.reference = reference(writer);
    r.recordId = r.reference;  // a taken reference moves to the next record number
    r.amount = pickAmount();
    r.vat = vatFor(r.amount, type.vatRule);
    r.quantity = random_.between(0, 99) < 15 ? random_.between(1, 500) : 0;
    const int mark = random_.between(0, 9);
    r.auditMark = mark < 5 ? "c" : (mark < 7 ? "p" : " ");
    r.flags = (type.incoming ? tx::kFlagIncoming : 0);
    std::string who;
    if (random_.between(0, 99) < 75) {
      r.custSuppCode = static_cast<std::int16_t>(random_.between(2, kCustSuppCount));
      who = custSuppLine(r.custSuppCode).substr(0, 12);
      while (!who.empty() && who.back() == ' ') who.pop_back();
    } else {
      r.custSuppCode = 1;
    }
    r.description = std::string(type.name) + (who.empty() ? "" : " - " + who);
    if (random_.perMille(10)) r.description += " \x9C" "cash";  // the pound sign of CP437
    if (type.incoming && r.custSuppCode > 1 && random_.between(0, 99) < 8) {
      r.flags |= tx::kFlagToBeInvoiced;
    }
    if (random_.perMille(3)) r.flags |= tx::kFlagInvoiced;
    return r;
  }

  void transfer(TransactionWriter& writer, std::int32_t date) {
    TransactionRecord r;
    r.date = date;
    r.accountCode = static_cast<std::int16_t>(pickAccount());
    int other = pickAccount();
    if (other == r.accountCode) other = r.accountCode == 2 ? 3 : 2;
    r.reference = numbered("TUVWX", transfer_++);
    r.recordId = r.reference;
    r.description = "Transfer";
    r.amount = pickAmount();
    r.custSuppCode = 1;
    r.auditMark = " ";
    const bool incoming = random_.between(0, 1) == 1;
    r.flags = tx::kFlagTransferPart | (incoming ? tx::kFlagIncoming : 0);
    writer.store(r);
    r.recordId = writer.nextNumberId();
    r.accountCode = static_cast<std::int16_t>(other);
    r.flags = tx::kFlagTransferPart | (incoming ? 0 : tx::kFlagIncoming);
    writer.store(r);
  }

  void standingOrderMaster(TransactionWriter& writer, std::int32_t date) {
    TransactionRecord r = plainEntry(writer, date);
    std::string number = std::to_string(standingOrderCounter_);  // below 999: three digits
    number.insert(0, 3 - std::min<std::size_t>(3, number.size()), '0');
    r.recordId = "*S/" + number;
    r.flags &= static_cast<std::uint8_t>(~tx::kFlagInvoiced);
    if (random_.between(0, 4) == 0) {  // a standing transfer
      int destination = pickAccount();
      if (destination == r.accountCode) destination = r.accountCode == 2 ? 3 : 2;
      r.flags = tx::kFlagTransferPart | (r.flags & tx::kFlagIncoming);
      r.typeCode = static_cast<std::uint8_t>(destination);
      r.typeGroupCode = 0;
      r.custSuppCode = 1;
      r.vat = 0;
      r.description = "Standing transfer";
    }
    writer.store(r);
    ++standingOrderCounter_;
    masters_.push_back({r});
  }

  // "S" and the first five characters of the next record number.
  static std::string postedId(const TransactionWriter& writer) {
    return "S" + writer.nextNumberId().substr(0, 5);
  }

  void postStandingOrder(TransactionWriter& writer, std::int32_t date) {
    const StandingOrder& order =
        masters_[static_cast<std::size_t>(random_.between(0, static_cast<int>(masters_.size()) - 1))];
    TransactionRecord r = order.master;
    r.date = date;
    r.auditMark = " ";
    r.recordId = postedId(writer);
    if (!(r.flags & tx::kFlagTransferPart)) {
      writer.store(r);
      return;
    }
    const int destination = r.typeCode;
    r.typeCode = 0;
    writer.store(r);
    r.accountCode = static_cast<std::int16_t>(destination);
    r.flags ^= tx::kFlagIncoming;
    r.recordId = postedId(writer);
    writer.store(r);
  }

  // An entry changed after it was stored, with its superseded version kept as an edited record.
  void edited(TransactionWriter& writer, std::int32_t date) {
    TransactionRecord r = plainEntry(writer, date);
    writer.store(r);
    TransactionRecord old = r;
    r.amount = pickAmount();
    const int t = r.typeCode - kFirstOwnType;
    r.vat = vatFor(r.amount, t >= 0 ? kTypes[t].vatRule : 1);
    r.description = r.description.substr(0, 25) + " (ed)";
    writer.rewriteLast(r);
    old.recordId = writer.nextNumberId();
    old.flags |= tx::kFlagEdited;
    writer.store(old);
  }

  void summary(TransactionWriter& writer) {
    TransactionRecord r;
    r.date = firstDay_;
    r.accountCode = static_cast<std::int16_t>(pickAccount());
    const int t = random_.between(0, static_cast<int>(std::size(kTypes)) - 1);
    r.typeCode = static_cast<std::uint8_t>(kFirstOwnType + t);
    r.typeGroupCode = kGroupBroughtForward + 1;
    r.reference = "B/F   ";
    r.recordId = writer.nextNumberId();
    r.description = "Brought forward";
    r.custSuppCode = 1;
    r.auditMark = " ";
    r.amount = pickAmount() * 10;
    r.vat = 0;
    r.flags = tx::kFlagSummary | (kTypes[t].incoming ? tx::kFlagIncoming : 0);
    writer.store(r);
  }

  Random random_;
  std::int64_t count_;
  std::int32_t firstDay_;
  std::int32_t lastDay_;
  std::int64_t cheque_ = 100;
  std::int64_t invoice_ = 1;
  std::int64_t transfer_ = 1;
  std::uint16_t standingOrderCounter_ = 1;
  std::vector<StandingOrder> masters_;
};

// The counters record the builder wrote, given the counters the stored transactions took.
void updateCounters(std::int32_t idCounter, std::uint16_t standingOrders) {
  namespace shell = talvex::shell;
  const store::RecordFileHandle h = store::openRecordFile("TRACK", true, 0);
  shell::CountersBytes bytes{};
  if (h == 0 || store::findRecord(h, bytes, shell::kCountersKey) != shell::kCountersRecordSize) {
    fail("reading TRACK.FIL: record store status " + std::to_string(store::recordFileStatus()));
  }
  shell::CountersRecord counters = shell::unpackCountersRecord(bytes);
  counters.idCounter = idCounter;
  counters.standingOrderCounter = standingOrders;
  bytes = shell::packCountersRecord(counters);
  if (!store::updateRecord(h, bytes) || !store::flushRecordFile(h) || !store::closeRecordFile(h)) {
    fail("writing TRACK.FIL: record store status " + std::to_string(store::recordFileStatus()));
  }
}


// The DOS name recorded as the data directory (see the top of this file).
std::string dataDirectoryFor(const std::filesystem::path& dir) {
  const std::string dos = platform::currentDirectory();
  if (!dos.empty() && dos.size() <= 11) return dos;
  std::string name = platform::upperAscii(dir.filename().string()).substr(0, 8);
  std::string clean;
  for (char c : name) {
    if (c != ' ' && c != '\\') clean += c;
  }
  const std::string chosen = "C:\\" + clean;
  std::fprintf(stderr,
               "tvxgen: note: %s is not on a drive under an 11-character name; the data directory "
               "recorded is %s, which is right when TALVEX_DRIVE_C is %s\n",
               dir.string().c_str(), chosen.c_str(), dir.parent_path().string().c_str());
  return chosen;
}

bool parseNumber(const char* text, std::uint64_t limit, std::uint64_t& value) {
  if (*text == '\0') return false;
  value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    if (value > limit) return false;
  }
  return true;
}

std::string usageText() {
  return "usage: tvxgen DIR N [--seed S] [--user NAME]\n"
         "                     make DIR a data base of N synthetic transactions (N from 0 to " +
         std::to_string(kMaxTransactions) +
         ";\n"
         "                     the same S gives the same bytes; NAME is the user name)\n"
         "       tvxgen --help | --version\n";
}

int usage() { return platform::usageError(usageText()); }

}  // namespace

int main(int argc, char** argv) {
  platform::ignoreFileSizeLimitSignal();
  if (const auto answered = platform::answerHelpOrVersion({argv + 1, argv + argc}, "tvxgen", usageText())) {
    return *answered;
  }
  std::vector<std::string> positional;
  std::uint64_t seed = 1;
  std::string userName = "TALVEX synthetic data";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seed") {
      if (i + 1 >= argc || !parseNumber(argv[i + 1], UINT64_MAX / 10, seed)) return usage();
      ++i;
    } else if (arg == "--user") {
      if (i + 1 >= argc) return usage();
      userName = argv[++i];
    } else if (platform::looksLikeOption(arg)) {
      return usage();
    } else {
      positional.push_back(arg);
    }
  }
  std::uint64_t count = 0;
  if (positional.size() != 2 || positional[0].empty() ||
      !parseNumber(positional[1].c_str(), kMaxTransactions, count)) {
    return usage();
  }

  const auto started = std::chrono::steady_clock::now();
  std::error_code error;
  const std::filesystem::path dir = std::filesystem::absolute(positional[0], error);
  if (error) fail(positional[0] + ": " + error.message());
  std::filesystem::create_directories(dir, error);
  if (error) fail("making " + dir.string() + ": " + error.message());
  if (chdir(dir.c_str()) != 0) fail("entering " + dir.string() + ": " + std::strerror(errno));
  if (platform::fileExists("DREC.FIL")) {
    fail(dir.string() + " already holds a data base (DREC.FIL); it is left as it is");
  }
  const std::string dataDirectory = dataDirectoryFor(dir);

  talvex::installer::DataBaseContent content;
  content.userName = userName;
  content.installDay = tx::julianDay(1, 1, 2020);
  content.installDirectory = dataDirectory;
  const talvex::installer::BuildResult built = talvex::installer::buildDataBase("", content);
  if (built.outcome == talvex::installer::BuildOutcome::kFailed) {
    fail(built.what + " " + built.dosName + ": " + built.status.message());
  }
  writeTables();

  TransactionWriter writer;
  Generator generator(seed, static_cast<std::int64_t>(count));
  generator.run(writer);
  writer.finish(static_cast<std::int64_t>(count));
  updateCounters(writer.idCounter(), generator.standingOrderCounter());

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("tvxgen: %s: %lld transactions (%lld deleted), data directory %s, %.2f s\n",
              dir.string().c_str(), static_cast<long long>(writer.stored()),
              static_cast<long long>(writer.deleted()), dataDirectory.c_str(), seconds);
  return 0;
}
