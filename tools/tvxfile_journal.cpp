/*
 * Turns a book into a plain-text journal in two passes. In the first, Journal::visit joins
 * neighbouring transfer legs, and take() classifies each record, adds it to the category totals
 * and hands it to an external sort under a byte key. In the second, write() prints the header and
 * then reads the sorted items back and formats them. Two passes are needed because the header's
 * counts and open directives, and the choice between Income and Expenses, depend on all the
 * records. journalCommand drives the sequence: arguments, book, output, walk, endOfRecords, write,
 * finish.
 */
#include "tvxfile_journal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <set>

#include "export_book.h"
#include "external_sort.h"
#include "screen/cp437.h"
#include "transactions/record/dates.h"

namespace talvex::tools {

namespace {

using transactions::TransactionRecord;

enum class Style { kLedger, kBeancount };

constexpr char kUsage[] =
    "usage: tvxfile journal DIR-OR-DREC.FIL [--format ledger|beancount] [--from YYYY-MM-DD] "
    "[--to YYYY-MM-DD] [-o FILE]\n";
// This name and the account names below are written as they stand in both formats, without
// cleanName, so their parts must suit the stricter one: a capital first and no spaces.
constexpr char kUngrouped[] = "Ungrouped";
constexpr char kTransfers[] = "Equity:Transfers";
constexpr char kUnassigned[] = "Equity:Unassigned";
constexpr char kVatOutput[] = "Liabilities:VAT:Output";
constexpr char kVatInput[] = "Liabilities:VAT:Input";
constexpr char kCurrency[] = "GBP";

// ---- Names --------------------------------------------------------------------------------

std::string ledgerName(const std::string& cp437) {
  std::string out;
  for (char c : screen::cp437ToUtf8(cp437)) {
    // A colon separates account levels in the journal, so one inside a table text would create an
    // extra level.
    if (c == ':') c = '-';
    // Drops leading spaces and the second and later spaces of a run. Two spaces in a row would end
    // the account name when ledger reads a posting.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  // A leading bracket would make a posting virtual.
  if (!out.empty() && (out[0] == '(' || out[0] == '[')) out[0] = '-';
  return out;
}

// The ASCII letters of a CP437 letter with an accent ("" for other bytes above 127).
const char* asciiLetters(unsigned char c) {
  static const char* const accented[] = {
      "C", "u", "e", "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "A", "A",   // 80-8F
      "E", "ae", "AE", "o", "o", "o", "u", "u", "y", "O", "U", "", "", "", "", "",      // 90-9F
      "a", "i", "o", "u", "n", "N"};                                                  // A0-A5
  if (c >= 0x80 && c <= 0xA5) return accented[c - 0x80];
  if (c == 0xE1) return "ss";
  return "";
}

// Works in two steps: bytes above 127 become ASCII letters first, then the text is cut into words.
// "van hire/2nd" becomes "Van-Hire-2nd": the space and the slash each set wordStart, and the next
// letter or digit adds the hyphen.
std::string beancountName(const std::string& cp437) {
  std::string letters;
  for (char c : cp437) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      letters += c;
    } else {
      const std::string ascii = asciiLetters(u);
      // A byte without ASCII letters becomes a space, so it separates words instead of joining its
      // neighbours.
      letters += ascii.empty() ? std::string(" ") : ascii;
    }
  }
  std::string out;
  bool wordStart = true;
  for (char c : letters) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit) {
      wordStart = true;
      continue;
    }
    // The hyphen is added only when another word follows, so a name has no leading, trailing or
    // doubled hyphen.
    if (wordStart && !out.empty()) out += '-';
    if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out += c;
    wordStart = false;
  }
  return out;
}

std::string cleanName(const std::string& cp437, Style style) {
  return style == Style::kLedger ? ledgerName(cp437) : beancountName(cp437);
}

std::string numbered(const std::string& name, int code, Style style) {
  return name + (style == Style::kLedger ? " " : "-") + std::to_string(code);
}

// The account-name component of every entry of a table (index = code); entries sharing a name,
// or sharing one of `reserved`, and empty ones get their number.
std::vector<std::string> componentNames(const tables::DescriptionTable& table,
                                        const std::string& fallback, Style style,
                                        const std::set<std::string>& reserved = {}) {
  // Slots 0 and 1 stay empty, because codes below 2 mean no entry; Names::pick does not return
  // them.
  std::vector<std::string> names(static_cast<std::size_t>(table.count()) + 1);
  std::map<std::string, int> uses;
  // Counts the cleaned names before changing one, so that all entries sharing a name get a number,
  // the first included. Cleaning can itself make names equal: in ledger style "A:B" and "A-B" both
  // become "A-B", and both are numbered.
  for (int code = 2; code <= table.count(); ++code) {
    names[static_cast<std::size_t>(code)] = cleanName(entryName(table, code), style);
    ++uses[names[static_cast<std::size_t>(code)]];
  }
  for (int code = 2; code <= table.count(); ++code) {
    std::string& name = names[static_cast<std::size_t>(code)];
    if (name.empty()) {
      name = numbered(fallback, code, style);
    } else if (uses[name] > 1 || reserved.count(name) != 0) {
      name = numbered(name, code, style);
    }
  }
  return names;
}

// Account-name components by table code, prepared once so that the same code gives the same name
// throughout the journal.
struct Names {
  std::vector<std::string> accounts, types, groups, substitutes;

  // Returns a reference either into the list or to spare, which takes the made-up name of a code
  // outside the list. The caller must keep spare alive, and copy the result before using spare for
  // another pick.
  static const std::string& pick(const std::vector<std::string>& list, int code,
                                 std::string& spare, const char* fallback, Style style) {
    if (code >= 2 && code < static_cast<int>(list.size())) return list[static_cast<std::size_t>(code)];
    spare = numbered(fallback, code, style);
    return spare;
  }
};

// ---- The book in entries -----------------------------------------------------------------

// A category: type group and type, each 0 for none.
int categoryIndex(int group, int type) { return group * 256 + type; }

// With 0 for a missing part, {0, 0} stands for neither group nor type, which is posted to
// Equity:Transfers.
struct Category {
  int group = 0, type = 0;
};

// Codes below 2 are all folded to 0, so records without a type share one category whichever low
// code they hold.
Category categoryOf(const TransactionRecord& r) {
  return {r.typeGroupCode >= 2 ? r.typeGroupCode : 0, r.typeCode >= 2 ? r.typeCode : 0};
}

// Why a record is listed as a comment instead of posted.
enum class Listing : std::uint8_t { kPosted, kPair, kStandingOrder, kEdited, kTooLarge, kBadDate };

// The excluded kinds are handled on their own: take() lists standing orders and edited copies as
// comments, and summaries and invoiced records are posted as single entries.
bool transferCandidate(const TransactionRecord& r) {
  return r.isTransferPart && !r.isStandingOrder && !r.isSummary && !r.isEdited && !r.isInvoiced;
}

// The conditions are what allows writePair to print one title and one gross for both legs: equal
// dates and amounts, and opposite directions, so that the two postings cancel out.
bool legsPair(const TransactionRecord& a, const TransactionRecord& b) {
  return transferCandidate(a) && transferCandidate(b) && a.date == b.date &&
         a.amount == b.amount && a.vat == b.vat && a.accountCode >= 2 && b.accountCode >= 2 &&
         a.accountCode != b.accountCode && a.isIncoming != b.isIncoming;
}

// Sort item: key (date, record identifier in natural order, storage sequence), listing, then
// the packed record and its transfer partner.
constexpr std::size_t kKeySize = 4 + 18 + 4;
// Sort items have a fixed size, so there is room for two packed records in each; the second half
// stays zero when there is no partner.
constexpr std::size_t kItemSize = kKeySize + 1 + 2 * transactions::kTransactionRecordSize;
constexpr std::size_t kChunkItems = 50000;

// Puts the most significant byte first, so that comparing bytes from the left gives numeric order:
// 255 is 00 00 00 FF and 256 is 00 00 01 00.
void putBigEndian(std::uint8_t* p, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) {
    p[i] = static_cast<std::uint8_t>(v & 0xff);
    v >>= 8;
  }
}

// The identifier as prefix, digit run (as a number) and rest, each in 6 bytes.
void putIdKey(std::uint8_t* p, const std::string& recordId) {
  std::string id = recordId;
  while (!id.empty() && id.back() == ' ') id.pop_back();
  // The zero fill makes a shorter prefix or rest sort before a longer one that begins with the
  // same characters.
  std::memset(p, 0, 18);
  std::size_t i = 0;
  for (; i < id.size() && !(id[i] >= '0' && id[i] <= '9'); ++i) p[i] = static_cast<std::uint8_t>(id[i]);
  std::uint32_t number = 0;
  for (; i < id.size() && id[i] >= '0' && id[i] <= '9'; ++i) number = number * 10 + static_cast<std::uint32_t>(id[i] - '0');
  // Filled from the last digit back and padded with "0" characters: 999 becomes 000999 and 1000
  // becomes 001000, so byte order follows the number. An identifier without digits gets 000000
  // here.
  for (int d = 5; d >= 0; --d) {
    p[6 + d] = static_cast<std::uint8_t>('0' + number % 10);
    number /= 10;
  }
  for (std::size_t j = 0; i < id.size() && j < 6; ++i, ++j) p[12 + j] = static_cast<std::uint8_t>(id[i]);
}

// The from and to fields are day numbers as made by julianDay, and count only when the matching
// have flag is set; without a flag that side of the period is open.
struct Options {
  Style style = Style::kLedger;
  bool haveFrom = false, haveTo = false;
  std::int32_t from = 0, to = 0;
};

// Leaves jdn untouched when it returns false.
bool parseIsoDate(const std::string& text, std::int32_t& jdn) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // Checking each position for a digit first means that std::stoi below cannot throw or accept a
  // sign or a space.
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const int year = std::stoi(text.substr(0, 4));
  const int month = std::stoi(text.substr(5, 2));
  const int day = std::stoi(text.substr(8, 2));
  // Refuses dates with the right shape that are not in the calendar, such as 2001-02-30, before a
  // day number is made from them.
  if (!transactions::isValidDate(day, month, year)) return false;
  jdn = transactions::julianDay(day, month, year);
  return true;
}

bool writableDate(std::int32_t jdn) {
  const transactions::CalendarDate d = transactions::calendarDate(jdn);
  return d.year >= 1 && d.year <= 9999;
}

// Call visit for each record, then endOfRecords once, then write once. The book and the stream are
// held by reference and must outlive the object.
class Journal {
 public:
  Journal(const Book& book, const Options& options, std::ostream& out)
      : book_(book), options_(options), out_(out) {
    // One slot for each pair of group and type from 0 to 255; group 3 with type 7 is slot 3 * 256
    // + 7 = 775.
    categorySums_.assign(256 * 256, 0);
    leafUsed_.assign(256 * 256, false);
    assetUsed_.assign(32768, false);
    const Style s = options.style;
    names_.accounts = componentNames(book.tables.accounts, "Account", s);
    names_.types = componentNames(book.tables.types, "Type", s);
    // A type group whose own name is "Ungrouped" gets its number, or its postings would mix with
    // those of records that have no group.
    names_.groups = componentNames(book.tables.typeGroups, "Group", s, {kUngrouped});
    substitutes_ = book.tables.typeSubstitutes.present;
    if (substitutes_) {
      const auto& list = book.tables.typeSubstitutes.names;
      // Indexed by type, not by substitute group, so that categoryAccount can look the name up
      // with the record's type code.
      names_.substitutes.resize(static_cast<std::size_t>(book.tables.types.count()) + 1);
      for (int t = 2; t <= book.tables.types.count(); ++t) {
        const int g = book.tables.typeGroupMap.groupOf(t);
        // Group numbers count from 1 and the list from 0. A group outside the list gives an empty
        // text, which becomes "Substitute" with the group number.
        std::string raw = g >= 1 && g <= static_cast<int>(list.size())
                              ? list[static_cast<std::size_t>(g - 1)].substr(0, 12)
                              : "";
        std::string name = cleanName(trimmed(raw), s);
        names_.substitutes[static_cast<std::size_t>(t)] =
            name.empty() ? numbered("Substitute", g, s) : name;
      }
    }
  }

  // Pass 1: every live record in storage order.
  void visit(const TransactionRecord& r) {
    // Holds back one candidate leg until the next record is known. With legs A, B and C where only
    // B and C match, B sends A off alone and becomes the pending leg, and C then completes the
    // pair.
    if (havePending_) {
      havePending_ = false;
      if (legsPair(pending_, r)) {
        take(pending_, &r);
        return;
      }
      take(pending_, nullptr);
    }
    if (transferCandidate(r)) {
      pending_ = r;
      havePending_ = true;
      return;
    }
    take(r, nullptr);
  }

  // A candidate that was the last record is still waiting here; without this call it would be
  // missing from the journal.
  void endOfRecords() {
    if (havePending_) take(pending_, nullptr);
    havePending_ = false;
  }

  // Pass 2: the header, then the entries in order.
  bool write(std::ostream& err) {
    // The header uses the counts, flags and sums of the first pass, so every record must have been
    // taken before this point.
    writeHeader();
    std::array<std::uint8_t, kItemSize> item{};
    TransactionRecord a, b;
    while (sort_.next(item.data())) {
      const auto listing = static_cast<Listing>(item[kKeySize]);
      const std::uint8_t* first = item.data() + kKeySize + 1;
      transactions::unpackTransaction(first, transactions::kTransactionRecordSize, a);
      if (listing == Listing::kPair) {
        transactions::unpackTransaction(first + transactions::kTransactionRecordSize,
                                        transactions::kTransactionRecordSize, b);
        writePair(a, b);
      } else if (listing == Listing::kPosted) {
        writeEntry(a);
      } else {
        writeComment(a, listing);
      }
    }
    // The loop stops as soon as next() returns false; failed() tells a sorting failure from the
    // normal end.
    if (sort_.failed()) {
      err << "tvxfile: the temporary file for sorting the entries failed\n";
      return false;
    }
    return true;
  }

 private:
  bool inPeriod(std::int32_t date) const {
    return (!options_.haveFrom || date >= options_.from) && (!options_.haveTo || date <= options_.to);
  }

  // Records one record (and its partner leg) for the entries.
  void take(const TransactionRecord& r, const TransactionRecord* partner) {
    // A record outside the period leaves no trace in the counts, the category sums or the first
    // date. Testing one leg is enough for a pair, since both have the same date.
    if (!inPeriod(r.date)) return;
    Listing listing = partner != nullptr ? Listing::kPair : Listing::kPosted;
    Cents gross = 0, vat = 0;
    // The order of the tests decides the reason given: an edited copy with an unwritable date is
    // listed as edited.
    if (r.isStandingOrder) {
      listing = Listing::kStandingOrder;
    } else if (r.isEdited) {
      listing = Listing::kEdited;
    } else if (!writableDate(r.date)) {
      listing = Listing::kBadDate;
    } else if (!toCents(r.amount, gross) || !toCents(r.vat, vat)) {
      listing = Listing::kTooLarge;
    }
    // A record that gets here as posted has passed toCents, so gross is set for the sums below.
    if (listing == Listing::kPosted || listing == Listing::kPair) {
      ++entries_;
      // The earliest posted date, which need not belong to the first record, because records
      // arrive in storage order.
      if (!haveFirstDate_ || r.date < firstDate_) firstDate_ = r.date;
      haveFirstDate_ = true;
      markAsset(r.accountCode);
      if (partner != nullptr) {
        markAsset(partner->accountCode);
      } else {
        // Only a single record touches a category; a pair moves the gross between two asset
        // accounts and has no net or VAT posting.
        const Cents vatCents = reportedVatCents(r, book_.vatInUse);
        const Cents net = gross - vatCents;
        const Category c = categoryOf(r);
        if (c.group == 0 && c.type == 0) {
          transfersUsed_ = true;
        } else {
          // Adds up with the sign of the category posting: 100 in and 30 out give -100 + 30 = -70,
          // a credit, so the category goes under Income.
          categorySums_[static_cast<std::size_t>(categoryIndex(c.group, c.type))] += r.isIncoming ? -net : net;
          leafUsed_[static_cast<std::size_t>(categoryIndex(c.group, c.type))] = true;
        }
        if (vatCents != 0) (r.isIncoming ? vatOutputUsed_ : vatInputUsed_) = true;
      }
    } else {
      ++notPosted_;
    }

    std::array<std::uint8_t, kItemSize> item{};
    // Flipping the sign bit makes negative day numbers sort before positive ones: -1 becomes
    // 7FFFFFFF and 0 becomes 80000000.
    putBigEndian(item.data(), static_cast<std::uint32_t>(r.date) ^ 0x80000000u);
    putIdKey(item.data() + 4, r.recordId);
    // The running number keeps records with the same date and identifier in storage order.
    putBigEndian(item.data() + 22, sequence_++);
    // Stands right after the key, so it travels with the item without affecting the order.
    item[kKeySize] = static_cast<std::uint8_t>(listing);
    // The record is packed into the item here, so neither r nor the partner pointer is needed
    // after this call.
    const auto packed = transactions::packTransaction(r);
    std::memcpy(item.data() + kKeySize + 1, packed.data(), packed.size());
    if (partner != nullptr) {
      const auto other = transactions::packTransaction(*partner);
      std::memcpy(item.data() + kKeySize + 1 + packed.size(), other.data(), other.size());
    }
    sort_.add(item.data());
  }

  // Notes which accounts will be posted to, so that writeHeader can open them before the first
  // entry is written.
  void markAsset(int code) {
    if (code >= 2) {
      assetUsed_[static_cast<std::size_t>(code)] = true;
    } else {
      unassignedUsed_ = true;
    }
  }

  std::string assetAccount(int code) const {
    if (code < 2) return kUnassigned;
    std::string spare;
    return "Assets:" + Names::pick(names_.accounts, code, spare, "Account", options_.style);
  }

  // Valid only after the first pass, because the sign of the finished sum picks the root. A sum of
  // 0 goes under Expenses. The same category gives the same name in the header and in the entries.
  std::string categoryAccount(const Category& c) const {
    if (c.group == 0 && c.type == 0) return kTransfers;
    const Cents sum = categorySums_[static_cast<std::size_t>(categoryIndex(c.group, c.type))];
    std::string spare;
    std::string name = sum < 0 ? "Income:" : "Expenses:";
    name += c.group == 0 ? std::string(kUngrouped)
                         : Names::pick(names_.groups, c.group, spare, "Group", options_.style);
    if (c.type != 0) {
      if (substitutes_) {
        // One spare serves all the picks, because each result is copied into name before the next
        // pick can overwrite it.
        name += ":" + Names::pick(names_.substitutes, c.type, spare, "Substitute", options_.style);
      }
      name += ":" + Names::pick(names_.types, c.type, spare, "Type", options_.style);
    }
    return name;
  }

  std::string payee(const TransactionRecord& r) const {
    return r.custSuppCode >= 2 ? entryName(book_.tables.custSupp, r.custSuppCode) : "";
  }

  std::string vatCodeName(const TransactionRecord& r) const {
    const int code = transactions::vatCodeOf(r.vat);
    // Empty when the field holds an amount, or when VAT is switched off for the book; writeTags
    // then leaves out the tag.
    if (code == 0 || !book_.vatInUse) return "";
    const std::string name = trimmed(entryName(book_.tables.vat, code));
    return name.empty() ? "code " + std::to_string(code) : name;
  }

  // Text for a ledger header line: no comment start, no payee/note separator in the payee.
  static std::string ledgerText(const std::string& cp437, bool isPayee) {
    std::string out = screen::cp437ToUtf8(trimmed(cp437));
    for (char& c : out) {
      if (c == ';') c = ',';
      if (isPayee && c == '|') c = '/';
    }
    return out;
  }

  static std::string quoted(const std::string& cp437) {
    std::string out = "\"";
    for (char c : screen::cp437ToUtf8(trimmed(cp437))) {
      // Inside a beancount string a quote would end the text and a backslash starts an escape, so
      // both get a backslash in front.
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }

  void writeHeader() {
    out_ << "; TALVEX book exported by tvxfile journal: " << entries_ << " entries";
    if (notPosted_ != 0) out_ << ", " << notPosted_ << " records not posted (listed as comments)";
    out_ << "\n";
    // Ledger format ends its header here, since it gets no currency option and no open directives.
    if (options_.style != Style::kBeancount) {
      out_ << "\n";
      return;
    }
    out_ << "option \"operating_currency\" \"" << kCurrency << "\"\n\n";
    // The set removes duplicates and fixes the order of the open lines, so the order in which
    // records were met does not show in the output.
    std::set<std::string> accounts;
    for (int code = 2; code < static_cast<int>(assetUsed_.size()); ++code) {
      if (assetUsed_[static_cast<std::size_t>(code)]) accounts.insert(assetAccount(code));
    }
    if (unassignedUsed_) accounts.insert(kUnassigned);
    if (transfersUsed_) accounts.insert(kTransfers);
    if (vatOutputUsed_) accounts.insert(kVatOutput);
    if (vatInputUsed_) accounts.insert(kVatInput);
    // Undoes categoryIndex: slot 775 gives group 775 / 256 = 3 and type 775 % 256 = 7.
    for (int i = 0; i < static_cast<int>(leafUsed_.size()); ++i) {
      if (leafUsed_[static_cast<std::size_t>(i)]) accounts.insert(categoryAccount({i / 256, i % 256}));
    }
    if (!haveFirstDate_) return;
    const std::string opened = isoDate(firstDate_);
    // Beancount rejects a posting to an account that is not yet open, so all of them open on the
    // earliest posted date.
    for (const std::string& account : accounts) out_ << opened << " open " << account << "\n";
    if (!accounts.empty()) out_ << "\n";
  }

  void writeTitle(const TransactionRecord& r) {
    const bool ledger = options_.style == Style::kLedger;
    const char mark = r.auditMark == "c" ? '*' : r.auditMark == "p" ? '!' : ' ';
    out_ << isoDate(r.date);
    if (ledger) {
      if (mark != ' ') out_ << ' ' << mark;
      std::string code = screen::cp437ToUtf8(trimmed(r.reference));
      // The code is written between parentheses, so its own become square brackets: A(1) is
      // printed as (A[1]).
      for (char& c : code) {
        if (c == '(') c = '[';
        if (c == ')') c = ']';
      }
      if (!code.empty()) out_ << " (" << code << ")";
      const std::string who = ledgerText(payee(r), true);
      const std::string what = ledgerText(r.description, false);
      // The separator appears only when payee and narrative are both present; a narrative alone
      // follows a single space.
      if (!who.empty()) out_ << ' ' << who << (what.empty() ? "" : " | ");
      else if (!what.empty()) out_ << ' ';
      out_ << what << "\n";
    } else {
      out_ << ' ' << (mark == ' ' ? std::string("txn") : std::string(1, mark));
      const std::string who = payee(r);
      if (!who.empty()) out_ << ' ' << quoted(who);
      // Beancount takes a single string as the narration and the first of two as the payee, so the
      // narrative is written even when it is empty.
      out_ << ' ' << quoted(r.description) << "\n";
    }
  }

  void writeTag(const std::string& key, const std::string& value, bool text) {
    if (options_.style == Style::kLedger) {
      out_ << "    ; " << key << ": " << value << "\n";
    } else {
      out_ << "  " << key << ": " << (text ? quoted(value) : value) << "\n";
    }
  }

  void writeTags(const TransactionRecord& r, const TransactionRecord* partner) {
    writeTag("id", screen::cp437ToUtf8(trimmed(r.recordId)), true);
    if (partner != nullptr) writeTag("transfer", screen::cp437ToUtf8(trimmed(partner->recordId)), true);
    const std::string ref = trimmed(r.reference);
    // In ledger format the reference already stands in the title as the code.
    if (options_.style == Style::kBeancount && !ref.empty()) writeTag("ref", screen::cp437ToUtf8(ref), true);
    if (r.quantity != 0) writeTag("quantity", std::to_string(r.quantity), false);
    const std::string vat = vatCodeName(r);
    if (!vat.empty()) writeTag("vat", screen::cp437ToUtf8(vat), true);
    const std::string kind = kindWords(r);
    if (!kind.empty()) writeTag("kind", kind, true);
  }

  void writePosting(const std::string& account, Cents amount) {
    std::string figure = centsText(amount);
    if (options_.style == Style::kBeancount) figure += std::string(" ") + kCurrency;
    const std::string indent = options_.style == Style::kLedger ? "    " : "  ";
    const std::size_t used = indent.size() + account.size() + figure.size();
    // Lines the figures up to end at column 60: an indent of 4, an account of 20 and a figure of 6
    // use 30, leaving a gap of 30. Longer lines keep two spaces, the least that ledger accepts
    // between an account and its amount.
    const std::size_t gap = used + 2 <= 60 ? 60 - used : 2;
    out_ << indent << account << std::string(gap, ' ') << figure << "\n";
  }

  // An outgoing 120.00 with 20.00 VAT gives -120.00 on the asset, 100.00 on the category and 20.00
  // on input VAT, which add up to zero.
  void writeEntry(const TransactionRecord& r) {
    Cents gross = 0;
    // The result needs no test, because take() marks a record as posted only when toCents accepted
    // its amount.
    toCents(r.amount, gross);
    const Cents vat = reportedVatCents(r, book_.vatInUse);
    const Cents sign = r.isIncoming ? 1 : -1;
    writeTitle(r);
    writeTags(r, nullptr);
    writePosting(assetAccount(r.accountCode), sign * gross);
    // The category gets the net, unless the whole amount is VAT (a zero entry keeps its posting).
    if (gross - vat != 0 || vat == 0) writePosting(categoryAccount(categoryOf(r)), -sign * (gross - vat));
    if (vat != 0) writePosting(r.isIncoming ? kVatOutput : kVatInput, -sign * vat);
    out_ << "\n";
  }

  // Date, payee and narrative come from the leg stored first; the second leg appears through its
  // identifier in the transfer tag and through its own posting.
  void writePair(const TransactionRecord& a, const TransactionRecord& b) {
    Cents gross = 0;
    toCents(a.amount, gross);
    writeTitle(a);
    writeTags(a, &b);
    writePosting(assetAccount(a.accountCode), (a.isIncoming ? 1 : -1) * gross);
    writePosting(assetAccount(b.accountCode), (b.isIncoming ? 1 : -1) * gross);
    out_ << "\n";
  }

  void writeComment(const TransactionRecord& r, Listing listing) {
    const char* why = listing == Listing::kStandingOrder ? "standing-order master"
                      : listing == Listing::kEdited      ? "superseded by an edit"
                      : listing == Listing::kBadDate     ? "date outside years 1 to 9999"
                                                         : "amount too large";
    out_ << "; not posted (" << why << "): ";
    // A date that cannot be written as four-digit years is given as its raw day number.
    out_ << (writableDate(r.date) ? isoDate(r.date) : "day " + std::to_string(r.date));
    out_ << " id " << screen::cp437ToUtf8(trimmed(r.recordId));
    const std::string ref = trimmed(r.reference);
    if (!ref.empty()) out_ << " ref " << screen::cp437ToUtf8(ref);
    out_ << ' ' << assetAccount(r.accountCode) << (r.isIncoming ? " in " : " out ");
    Cents gross = 0, vat = 0;
    if (toCents(r.amount, gross) && toCents(r.vat, vat)) {
      out_ << centsText(gross);
      // A VAT code is not money, so a figure is shown only when the field holds an amount.
      if (transactions::vatCodeOf(r.vat) == 0 && vat != 0) out_ << " vat " << centsText(vat);
    } else {
      char text[64];
      // Without cents the raw values are printed with six significant digits, which keeps huge
      // numbers short.
      std::snprintf(text, sizeof text, "%.6g vat %.6g", r.amount, r.vat);
      out_ << text;
    }
    // For a standing transfer typeCode is the destination account.
    if (r.isStandingTransfer) out_ << " to " << assetAccount(r.typeCode);
    const std::string kind = kindWords(r);
    if (!kind.empty()) out_ << " [" << kind << "]";
    const std::string what = screen::cp437ToUtf8(trimmed(r.description));
    if (!what.empty()) out_ << ' ' << what;
    out_ << "\n\n";
  }

  const Book& book_;
  Options options_;
  std::ostream& out_;
  Names names_;
  bool substitutes_ = false;
  ExternalSort sort_{kItemSize, kKeySize, kChunkItems};
  std::uint32_t sequence_ = 0;
  // A copy, because the record passed to visit is needed again when the next one arrives.
  TransactionRecord pending_;
  bool havePending_ = false;
  std::vector<Cents> categorySums_;  // by categoryIndex(group, type)
  // Kept apart from the sums, because a category that was posted to can add up to 0 and still
  // needs its open directive.
  std::vector<bool> leafUsed_, assetUsed_;
  bool transfersUsed_ = false, unassignedUsed_ = false, vatOutputUsed_ = false, vatInputUsed_ = false;
  bool haveFirstDate_ = false;
  std::int32_t firstDate_ = 0;
  long long entries_ = 0, notPosted_ = 0;
};

}  // namespace

int journalCommand(const std::vector<std::string>& args, std::ostream& err) {
  ExportArguments parsed;
  std::string problem;
  if (!parseExportArguments(args, {"--format", "--from", "--to"}, parsed, problem)) {
    err << "tvxfile journal: " << problem << "\n" << kUsage;
    return 2;
  }
  Options options;
  for (const auto& [name, value] : parsed.options) {
    if (name == "--format") {
      if (value == "ledger") options.style = Style::kLedger;
      else if (value == "beancount") options.style = Style::kBeancount;
      else {
        err << "tvxfile journal: --format is ledger or beancount, not '" << value << "'\n" << kUsage;
        return 2;
      }
    } else {
      // The parser was given just three option names, so what is not --format is --from or --to.
      std::int32_t date = 0;
      if (!parseIsoDate(value, date)) {
        err << "tvxfile journal: " << name << " needs a date YYYY-MM-DD, not '" << value << "'\n";
        return 2;
      }
      if (name == "--from") {
        options.haveFrom = true;
        options.from = date;
      } else {
        options.haveTo = true;
        options.to = date;
      }
    }
  }

  Book book;
  if (!loadBook(parsed.database, book, problem)) {
    err << "tvxfile journal: " << problem << "\n";
    return 2;
  }
  for (const std::string& warning : book.warnings) err << "tvxfile journal: " << warning << "\n";
  ExportOutput output;
  if (!output.open(parsed.output, book, problem)) {
    err << "tvxfile journal: " << problem << "\n";
    return 2;
  }
  Journal journal(book, options, output.stream());
  const int walked = walkTransactions(
      book.recordFile, false, [&](const TransactionRecord& r, bool) { journal.visit(r); }, err);
  // Nothing has been written by the journal yet, since visit only collects.
  if (walked == 2) return 2;
  journal.endOfRecords();
  const bool written = journal.write(err);
  // The output is finished even when write() failed, so both problems can be reported.
  if (!output.finish(problem)) {
    err << "tvxfile journal: " << problem << "\n";
    return 1;
  }
  // A failed sort gives 1; otherwise the result of the walk is passed on as the exit status.
  return written ? walked : 1;
}

}  // namespace talvex::tools
