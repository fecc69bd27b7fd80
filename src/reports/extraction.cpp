#include "reports/extraction.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/runtime_error.h"
#include "platform/text.h"
#include "screen/screen.h"
#include "selection/selection_criteria.h"
#include "shell/control_settings.h"
#include "shell/transaction_access.h"
#include "transactions/record/dates.h"

namespace talvex::reports {

ReportSettings reportSettings;
ExtractionState extraction;
int mergeFanIn = kMergeFanIn;

namespace {

using transactions::TransactionRecord;


char columnLetter(const ReportInstructions& r, int column) {
  switch (column) {
    case kDateColumn: return r.dateColumn;
    case kAccountColumn: return r.accountColumn;
    case kCustSuppColumn: return r.custSuppColumn;
    case kClassColumn: return r.custSuppClassColumn;
    case kVatRateColumn: return r.vatRateColumn;
    case kTypeColumn: return r.typeColumn;
    case kTypeGroupColumn: return r.typeGroupColumn;
    case kCheckColumn: return r.checkColumn;
    default: return 'x';
  }
}

void appendNumber(std::string& out, std::int64_t n) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  out.append(buffer, result.ptr);
}

// n right-aligned in `width` digits filled with "0" (a negative number keeps its "-" first).
void appendZeroFilled(std::string& out, std::int64_t n, int width) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, n < 0 ? -n : n);
  int digits = static_cast<int>(result.ptr - buffer);
  if (n < 0) {
    out += '-';
    --width;
  }
  for (int i = digits; i < width; ++i) out += '0';
  out.append(buffer, result.ptr);
}

// A whole number from a key field: leading spaces allowed, anything else that does not convert
// gives 0.
std::int64_t fieldNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::int64_t value = 0;
  auto result = std::from_chars(text.data() + i, text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return 0;
  return value;
}

double figureNumber(std::string_view text) {
  if (text.empty() || text.size() > 40) return 0;
  // The figures this extraction writes convert exactly as strtod would; anything else (leading
  // spaces, a sign "+", hexadecimal) goes the long way.
  double quick = 0;
  auto parsed = std::from_chars(text.data(), text.data() + text.size(), quick);
  if (parsed.ec == std::errc() && parsed.ptr == text.data() + text.size()) {
    return std::isfinite(quick) ? quick : 0;
  }
  char buffer[48];
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  char* end = nullptr;
  double v = std::strtod(buffer, &end);
  if (end != buffer + text.size() || !std::isfinite(v)) return 0;
  return v;
}

double roundCents(double v) {
  const double x = std::fabs(v) * 100.0;
  // Values within a billionth of a cent of a half are taken as the half they stand for, so
  // 2.675 (stored a hair below) rounds to 2.68 as its decimal value says.
  const double n = std::floor(x + 0.5 + 1e-9);
  return v < 0 ? -n / 100.0 : n / 100.0;
}


// ---- Chunks and merges --------------------------------------------------------------------

std::string collName(int n) { return "COLL" + std::to_string(n) + ".TXT"; }
std::string mergName(int n) { return "MERG" + std::to_string(n) + ".TXT"; }

struct WorkFiles {
  std::vector<std::string> made;  // every chunk and merge file this run created
};
WorkFiles workFiles;

[[noreturn]] void workFileError(const platform::IoStatus& status, const char* what,
                                const std::string& name) {
  removeWorkFiles();
  platform::endWithRuntimeError(status, what, name);
}

void check(const platform::IoStatus& status, const char* what, const std::string& name) {
  if (!status.ok()) workFileError(status, what, name);
}

// The first 8 bytes of `size` bytes at `data` (fewer padded with zero bytes) as one number:
// two texts whose numbers differ are ordered as their numbers; equal numbers decide nothing.
std::uint64_t leadingBytes(const char* data, std::size_t size) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    v = (v << 8) | (i < size ? static_cast<unsigned char>(data[i]) : 0u);
  }
  return v;
}

// Merges the sorted runs `inputs` (oldest first) into `target` in one pass, whole lines compared
// as bytes (lines that compare equal are the same bytes, so their order cannot show), then
// deletes the inputs. With `endMarker` the end-marker line follows the last line.
void mergeRuns(const std::vector<std::string>& inputs, const std::string& target,
               bool endMarker) {
  std::vector<std::unique_ptr<platform::TextReader>> readers;
  std::vector<std::string> heads(inputs.size());
  readers.reserve(inputs.size());
  for (const std::string& name : inputs) {
    readers.push_back(std::make_unique<platform::TextReader>());
    check(readers.back()->open(name), "opening", name);
    readers.back()->setReadSize(kMergeReadBytes);
  }
  platform::TextWriter out;
  workFiles.made.push_back(target);
  check(out.create(target), "creating", target);
  // A tournament of losers over the runs: tree[0] is the run whose line comes next, each inner
  // node the run that lost there; an exhausted run loses to every other, the older run wins
  // among equal lines. Each line written costs one match per level.
  const std::size_t k = inputs.size();
  std::vector<bool> exhausted(k, false);
  std::vector<std::uint64_t> leads(k, 0);
  auto advance = [&](std::size_t i) {
    if (readers[i]->readLine(heads[i])) {
      leads[i] = leadingBytes(heads[i].data(), heads[i].size());
    } else {
      check(readers[i]->status(), "reading", inputs[i]);
      exhausted[i] = true;
    }
  };
  for (std::size_t i = 0; i < k; ++i) advance(i);
  auto before = [&](std::size_t a, std::size_t b) {
    if (exhausted[a] || exhausted[b]) return !exhausted[a];
    if (leads[a] != leads[b]) return leads[a] < leads[b];
    const int c = heads[a].compare(heads[b]);
    return c != 0 ? c < 0 : a < b;
  };
  constexpr std::size_t kEmpty = static_cast<std::size_t>(-1);
  std::vector<std::size_t> tree(k, kEmpty);
  // Plays run s from its leaf up to the top, leaving the loser of each match at its node.
  auto replay = [&](std::size_t s) {
    for (std::size_t t = (s + k) / 2; t > 0; t /= 2) {
      if (tree[t] == kEmpty) {  // only while the tournament is being filled
        tree[t] = s;
        return;
      }
      if (before(tree[t], s)) std::swap(s, tree[t]);
    }
    tree[0] = s;
  };
  for (std::size_t i = 0; i < k; ++i) replay(i);
  while (k > 0 && !exhausted[tree[0]]) {
    const std::size_t i = tree[0];
    out.writeLine(heads[i]);
    advance(i);
    replay(i);
  }
  if (endMarker) out.writeLine(std::string(1, kEndMarker));
  for (auto& reader : readers) reader->close();
  check(out.close(), "writing", target);
  for (const std::string& name : inputs) check(platform::deleteFile(name), "deleting", name);
}

// Builds the work lines, keeps at most one chunk in memory and merges the spilled chunks.
class LineCollector {
 public:
  void reset(bool wholeLines) {
    count_ = 0;
    wholeLines_ = wholeLines;
    compareLength_ = -1;
    levels_.clear();
    nextMerge_ = 2;
  }

  int compareLength() const { return compareLength_ < 0 ? 0 : compareLength_; }

  void add(const std::string& line) {
    if (compareLength_ < 0 && !wholeLines_ && !line.empty()) {
      std::size_t slash = line.find('/');
      compareLength_ = slash == std::string::npos ? static_cast<int>(std::string::npos >> 1)
                                                  : static_cast<int>(slash);
    }
    if (count_ == slots_.size()) slots_.emplace_back();
    slots_[count_].assign(line);
    ++count_;
  }
  std::size_t count() const { return count_; }

  // Sorts the lines in memory by their key (listing lines whole).
  // Each line is sorted with the number of its first 8 compared bytes, which decides most
  // comparisons without looking at the line.
  void sortLines() {
    const std::size_t k = (wholeLines_ || compareLength_ < 0)
                              ? std::string::npos
                              : static_cast<std::size_t>(compareLength_);
    entries_.resize(count_);
    for (std::size_t i = 0; i < count_; ++i) {
      const std::string& line = slots_[i];
      entries_[i] = {leadingBytes(line.data(), std::min(line.size(), k)), &line};
    }
    std::sort(entries_.begin(), entries_.end(), [k](const SortEntry& a, const SortEntry& b) {
      if (a.lead != b.lead) return a.lead < b.lead;
      const std::size_t la = std::min(a.line->size(), k), lb = std::min(b.line->size(), k);
      const int c = std::memcmp(a.line->data(), b.line->data(), std::min(la, lb));
      return c != 0 ? c < 0 : la < lb;
    });
    order_.resize(count_);
    for (std::size_t i = 0; i < count_; ++i) order_[i] = entries_[i].line;
  }

  // Writes the sorted chunk as COLLn.TXT. Runs wait in levels: chunks in level 0, merges of
  // mergeFanIn chunks in level 1, merges of mergeFanIn of those in level 2, and so on; a level
  // that fills is merged into one run of the level above, so each line is copied once per
  // level and at most mergeFanIn - 1 runs of each level wait (few files in the directory,
  // where every new name is looked up). The last chunk is left to finishMerge.
  void spill(int chunkNumber, bool last) {
    const std::string name = collName(chunkNumber);
    platform::TextWriter out;
    workFiles.made.push_back(name);
    check(out.create(name), "creating", name);
    for (const std::string* line : order_) out.writeLine(*line);
    check(out.close(), "writing", name);
    count_ = 0;
    addRun(name, 0, !last);
  }

  // Merges every waiting run, oldest first, the end marker last, and returns the result's name.
  std::string finishMerge() {
    std::vector<std::string> waiting;
    for (std::size_t level = levels_.size(); level-- > 0;) {
      waiting.insert(waiting.end(), levels_[level].begin(), levels_[level].end());
    }
    const std::string target = mergName(nextMerge_++);
    mergeRuns(waiting, target, true);
    mergeNames.push_back(target);
    levels_.clear();
    return target;
  }

  const std::vector<const std::string*>& sorted() const { return order_; }
  std::vector<std::string> mergeNames;

 private:
  void addRun(const std::string& name, std::size_t level, bool mayMerge) {
    if (levels_.size() <= level) levels_.resize(level + 1);
    levels_[level].push_back(name);
    if (!mayMerge || levels_[level].size() < static_cast<std::size_t>(std::max(2, mergeFanIn))) {
      return;
    }
    const std::string target = mergName(nextMerge_++);
    mergeRuns(levels_[level], target, false);
    mergeNames.push_back(target);
    levels_[level].clear();
    addRun(target, level + 1, true);
  }

  struct SortEntry {
    std::uint64_t lead;
    const std::string* line;
  };
  std::vector<std::string> slots_;
  std::vector<SortEntry> entries_;
  std::vector<const std::string*> order_;
  std::size_t count_ = 0;
  bool wholeLines_ = false;
  int compareLength_ = -1;
  std::vector<std::vector<std::string>> levels_;  // runs not merged yet, by level, oldest first
  int nextMerge_ = 2;
};

LineCollector collector;
std::unique_ptr<platform::TextReader> workReader;

// ---- Progress ---------------------------------------------------------------------------

// The indicator's state; every extraction starts it again.
int progressStep = 0;
long progressShown = 0;

void showProgress(long builtLines) {
  if (builtLines % 9 != 0 || !screen::consoleStarted()) return;
  static const char kSpinner[4] = {'/', static_cast<char>(196), '\\', '|'};
  int& step = progressStep;
  long& shown = progressShown;
  std::string text = "Wait! ";
  text += kSpinner[step];
  step = (step + 1) % 4;
  screen::console().screen().write(7, 23, text, screen::makeAttr(screen::kWhite, screen::kBlue));
  // A terminal is refreshed every hundredth indicator step, enough to show it turning.
  if (++shown % 100 == 1) screen::console().refresh();
}

void showSorting() {
  if (!screen::consoleStarted()) return;
  screen::console().screen().write(12, 23, " SORTING",
                                   screen::makeAttr(screen::kWhite, screen::kBlue));
  screen::console().refresh();
}

}  // namespace

// ---- Options ------------------------------------------------------------------------------

bool columnPresent(const ReportInstructions& r, int column) {
  return column >= 1 && column <= 8 && columnLetter(r, column) != 'x';
}

int keyWidth(const ReportInstructions& r, const ReportSettings& s, int column) {
  switch (column) {
    case kCheckColumn: return 1;
    case kTypeGroupColumn: return s.typeGroupWidth;
    case kTypeColumn: return s.typeWidth;
    case kVatRateColumn: return 2;
    case kClassColumn: return 1;
    case kCustSuppColumn: return s.custSuppWidth;
    case kAccountColumn: return s.accountWidth;
    case kDateColumn: {
      const char d = platform::lowerAscii(r.dateColumn);
      return (d == 'm' || d == 'n' || d == 'a') ? 4 : 6;
    }
    default: return 0;
  }
}

void normaliseOptions(ReportInstructions& r, ReportSettings& s, bool accountGroupFile,
                      bool typeGroupFile, bool vatInUse) {
  s = ReportSettings{};
  s.vatInUse = vatInUse;
  // 1. Date.
  if (r.dateColumn == 'w' || r.dateColumn == 'W') {
    s.weekMode = true;
    if (r.dateColumn == 'W') s.sortPriority = 1;
    r.dateColumn = 'm';
  }
  if (r.dateColumn == 'A' || r.dateColumn == 'M' || r.dateColumn == 'D' || r.dateColumn == 'N') {
    s.sortPriority = 1;
  }
  r.dateColumn = platform::lowerAscii(r.dateColumn);
  // 2. Account.
  if (r.accountColumn == 'g' || r.accountColumn == 'G') {
    r.accountColumn = r.accountColumn == 'g' ? 'p' : 'P';
    s.groupAccounts = accountGroupFile;
  }
  if (r.accountColumn == 'P' || r.accountColumn == 'I') s.sortPriority = 2;
  r.accountColumn = platform::lowerAscii(r.accountColumn);
  // 3. Customer/supplier, class, VAT rate.
  if (r.custSuppColumn == 'P') s.sortPriority = 3;
  r.custSuppColumn = platform::lowerAscii(r.custSuppColumn);
  if (r.custSuppClassColumn == 'P') s.sortPriority = 4;
  r.custSuppClassColumn = platform::lowerAscii(r.custSuppClassColumn);
  if (r.vatRateColumn == 'P') s.sortPriority = 5;
  r.vatRateColumn = platform::lowerAscii(r.vatRateColumn);
  // 4. Type, type group.
  if (r.typeColumn == 'g' || r.typeColumn == 'G') {
    r.typeColumn = r.typeColumn == 'g' ? 'p' : 'P';
    s.groupTypes = typeGroupFile;
  }
  if (r.typeColumn == 'P' || r.typeColumn == 'I') s.sortPriority = 6;
  r.typeColumn = platform::lowerAscii(r.typeColumn);
  if (r.typeGroupColumn == 'P' || r.typeGroupColumn == 'I') s.sortPriority = 7;
  r.typeGroupColumn = platform::lowerAscii(r.typeGroupColumn);
  // 5. Net values, check.
  s.nettMode = r.nettValues == 'n' && r.valueLayout != 'c';
  if (r.checkColumn == 'P') s.sortPriority = 8;
  r.checkColumn = platform::lowerAscii(r.checkColumn);
  // 6. Balance.
  if (r.isBalance) s.sortPriority = 0;
  // 7. Reference and record identifier (not folded).
  if (r.referenceColumn == 'E') s.sortPriority = kReferenceColumn;
  if (r.recordIdColumn == 'E') s.sortPriority = kRecordIdColumn;
  // 8. Name of a net report.
  if (s.nettMode && r.reportName.empty()) r.reportName = "Nett of VAT";
  // 9. Flags.
  s.hasQuantities = r.quantityLayout != 'n';
  s.hasValues = r.valueLayout != 'n';
  s.hasVat = r.vatLayout != 'n' || r.valueLayout == 'c';
  s.noFigures = r.quantityLayout == 'n' && r.valueLayout == 'n' && r.vatLayout == 'n';
  s.excludeEdits = platform::lowerAscii(r.referenceColumn) == 'e' || platform::lowerAscii(r.recordIdColumn) == 'e';
  s.listingBreakColumn = s.sortPriority;
}

void normaliseOptions() {
  normaliseOptions(reportInstructions, reportSettings, platform::fileExists("AGROUP.TXT"),
                   platform::fileExists("TPGROUP.TXT"), !shell::controlSettings.noVat);
}

void planKey(const ReportInstructions& r, ReportSettings& s, const tables::CodeWidths& widths,
             int typeGroupCount) {
  for (int c = 1; c <= 8; ++c) s.keyParts[c] = columnPresent(r, c) && c != s.sortPriority;
  if (s.sortPriority != 0) {
    s.topColumn = s.sortPriority;
  } else {
    s.topColumn = 1;
    for (int c = 8; c >= 2; --c) {
      if (columnPresent(r, c)) {
        s.topColumn = c;
        break;
      }
    }
  }
  s.accountWidth = widths.accounts;
  s.typeWidth = std::max(widths.types, widths.accounts);
  s.typeGroupWidth = widths.typeGroups;
  if (r.isBalance && s.vatInUse) {
    s.typeGroupWidth = std::max(s.typeGroupWidth, tables::decimalDigits(typeGroupCount + 1));
  }
  s.custSuppWidth = widths.custSupp;
}

void planKey() {
  planKey(reportInstructions, reportSettings, tables::descriptionTables.widths,
          tables::descriptionTables.typeGroups.count());
}

// ---- Key fields -------------------------------------------------------------------------

int weekNumber(std::int32_t date) {
  const transactions::CalendarDate day = transactions::calendarDate(date);
  const std::int32_t jan1 = transactions::julianDay(1, 1, day.year);
  const int w = static_cast<int>((jan1 + 1) % 7);  // 0 Sunday ... 6 Saturday
  const std::int32_t start = jan1 - (w - 1);
  return static_cast<int>((date + 7 - start) / 7);
}

std::string dateKey(char letter, bool weekMode, std::int32_t date, std::int32_t today) {
  letter = platform::lowerAscii(letter);
  std::string key;
  if (letter == 'a') {
    const std::int64_t band = (static_cast<std::int64_t>(today) - date) / 30 * 30;
    key = platform::rightAligned(std::to_string(band), 4).substr(0, 4);
    return key;
  }
  const transactions::CalendarDate d = transactions::calendarDate(date);
  const int yy = d.year % 100;
  if (weekMode) {
    appendZeroFilled(key, yy, 2);
    appendZeroFilled(key, weekNumber(date), 2);
    return key;
  }
  if (letter != 'n') appendZeroFilled(key, yy, 2);
  appendZeroFilled(key, d.month, 2);
  if (letter != 'm') appendZeroFilled(key, d.day, 2);
  return key;
}

namespace {

// What the first 12 characters of a VAT table entry read as: a rate when, without spaces, they
// are a number and nothing else.
struct EntryRate {
  std::string text;  // the 12 characters
  bool isRate = false;
  double rate = 0;
};

// The rate of entry n whose text is `entry`, read again only when that entry's text changed
// since the last look (the table is the same from one record to the next).
const EntryRate& entryRate(int n, const std::string& entry) {
  static std::vector<EntryRate> known;
  if (known.size() < static_cast<std::size_t>(n)) known.resize(static_cast<std::size_t>(n));
  EntryRate& e = known[static_cast<std::size_t>(n - 1)];
  const std::string_view text = std::string_view(entry).substr(0, 12);
  if (e.text == text) return e;  // (a new entry has the empty text, which is no rate)
  e.text = std::string(text);
  const std::string digits = withoutSpaces(e.text);
  char* end = nullptr;
  e.rate = digits.empty() ? 0 : std::strtod(digits.c_str(), &end);
  e.isRate = !digits.empty() && end == digits.c_str() + digits.size();
  return e;
}

}  // namespace

std::string vatRateCode(double amount, double vat, tables::DescriptionTable& vatTable) {
  if (vat == 0) return "00";
  int code = 0;
  if (std::fabs(vat) < 0.009) {
    code = transactions::vatCodeOf(vat);
  } else {
    const double net = amount - vat;
    double rate = net == 0 ? 100.0 : std::fabs(vat) * (100.0 / std::fabs(net));
    rate = std::floor(rate * 10.0 + 0.5) / 10.0;
    for (int n = 1; n <= vatTable.count() && code == 0; ++n) {
      const EntryRate& e = entryRate(n, vatTable.entry(n));
      if (e.isRate && std::fabs(e.rate - rate) <= 0.05 + 1e-9) code = n;
    }
    if (code == 0) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.1f", rate);
      std::string entry = buffer;
      entry.resize(12, ' ');
      vatTable.append(entry + "  0");
      code = vatTable.count();
    }
  }
  std::string out;
  appendZeroFilled(out, code, 2);
  return out;
}

char custSuppClass(int custSuppCode, bool incoming, const tables::DescriptionTable& custSupp) {
  if (custSuppCode < 2) return '-';
  char c = tables::entryText(custSupp, custSuppCode)[13];
  if (c == 'e' && !incoming) c = 'f';
  return c;
}

void normaliseVat(TransactionRecord& t, bool nettMode) {
  if (t.vat <= 0.009) {
    t.vat = 0;
  } else {
    t.vat = roundCents(t.vat);
  }
  if (nettMode && t.vat > 0.009 && t.vat != t.amount) t.amount -= t.vat;
}

void appendMoney(std::string& out, double v) {
  if (!std::isfinite(v)) v = 0;
  if (std::fabs(v) >= 1e15) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.2f", v);
    out += buffer;
    return;
  }
  const double r = roundCents(v);
  std::int64_t cents = static_cast<std::int64_t>(std::llround(std::fabs(r) * 100.0));
  if (cents != 0 && r < 0) out += '-';
  appendNumber(out, cents / 100);
  out += '.';
  const int c = static_cast<int>(cents % 100);
  out += static_cast<char>('0' + c / 10);
  out += static_cast<char>('0' + c % 10);
}

void appendKeyPart(std::string& out, const ReportInstructions& r, const ReportSettings& s,
                   const TransactionRecord& t, const std::string& dateKeyText,
                   const std::string& vatCode, char classLetter) {
  auto field = [&](int column) {
    switch (column) {
      case kCheckColumn: out += t.auditMark.empty() ? ' ' : t.auditMark[0]; break;
      case kTypeGroupColumn: appendZeroFilled(out, t.typeGroupCode, s.typeGroupWidth); break;
      case kTypeColumn: appendZeroFilled(out, t.typeCode, s.typeWidth); break;
      case kVatRateColumn: out += vatCode; break;
      case kClassColumn: out += classLetter; break;
      case kCustSuppColumn: appendZeroFilled(out, t.custSuppCode, s.custSuppWidth); break;
      case kAccountColumn: appendZeroFilled(out, t.accountCode, s.accountWidth); break;
      case kDateColumn: out += dateKeyText; break;
      default: break;
    }
  };
  if (s.sortPriority >= 1 && s.sortPriority <= 8 && columnPresent(r, s.sortPriority)) {
    field(s.sortPriority);
  }
  for (int c = 8; c >= 1; --c) {
    if (s.keyParts[c]) field(c);
  }
}

WorkLineFields parseWorkLine(std::string_view line, const ReportInstructions& r,
                             const ReportSettings& s) {
  WorkLineFields f;
  std::size_t pos = 0;
  auto take = [&](int column) {
    const std::size_t width = static_cast<std::size_t>(keyWidth(r, s, column));
    std::string_view text = pos < line.size() ? line.substr(pos, width) : std::string_view();
    pos += width;
    switch (column) {
      case kCheckColumn: f.check = text.empty() ? ' ' : text[0]; break;
      case kClassColumn: f.classLetter = text.empty() ? ' ' : text[0]; break;
      case kTypeGroupColumn: f.typeGroup = static_cast<int>(fieldNumber(text)); break;
      case kTypeColumn: f.type = static_cast<int>(fieldNumber(text)); break;
      case kVatRateColumn: f.vatRate = static_cast<int>(fieldNumber(text)); break;
      case kCustSuppColumn: f.custSupp = static_cast<int>(fieldNumber(text)); break;
      case kAccountColumn: f.account = static_cast<int>(fieldNumber(text)); break;
      case kDateColumn: f.dateKey = fieldNumber(text); break;
      default: break;
    }
  };
  if (s.sortPriority >= 1 && s.sortPriority <= 8 && columnPresent(r, s.sortPriority)) {
    take(s.sortPriority);
  }
  for (int c = 8; c >= 1; --c) {
    if (s.keyParts[c]) take(c);
  }
  // Figures: the rest split at each "/", taken one after the other.
  std::size_t slash = line.find('/', std::min(pos, line.size()));
  auto nextFigure = [&]() {
    if (slash == std::string_view::npos) return 0.0;
    const std::size_t next = line.find('/', slash + 1);
    const std::string_view part = line.substr(
        slash + 1, next == std::string_view::npos ? std::string_view::npos : next - slash - 1);
    slash = next;
    return figureNumber(part);
  };
  if (s.hasQuantities) {
    f.quantityIn = static_cast<std::int64_t>(nextFigure());
    f.quantityOut = static_cast<std::int64_t>(nextFigure());
  }
  if (s.hasValues) {
    f.valueIn = nextFigure();
    f.valueOut = nextFigure();
  }
  if (s.hasVat) {
    f.vatIn = nextFigure();
    f.vatOut = nextFigure();
  }
  return f;
}

// ---- The extraction -----------------------------------------------------------------------

namespace {

struct AccountBalance {
  double in = 0, out = 0;
  bool changed = false;
};

// A code beyond its table (the table was shortened after the entry was made) is keyed as the
// blank entry 1, as a listing prints it, so that it keeps to its field's width and the fields
// after it keep their meaning; a VAT rate code beyond the VAT table keys as "00" (no rate).
// The type code of a standing transfer holds an account number and is checked against the
// account table.
int codeWithinTable(int code, int entryCount) { return code < 0 || code > entryCount ? 1 : code; }

void keyCodesWithinTables(TransactionRecord& t, const tables::DescriptionTables& tables,
                          std::string& vatCode) {
  t.accountCode =
      static_cast<std::int16_t>(codeWithinTable(t.accountCode, tables.accounts.count()));
  t.custSuppCode =
      static_cast<std::int16_t>(codeWithinTable(t.custSuppCode, tables.custSupp.count()));
  t.typeCode = static_cast<std::uint8_t>(codeWithinTable(
      t.typeCode, t.isStandingTransfer ? tables.accounts.count() : tables.types.count()));
  t.typeGroupCode =
      static_cast<std::uint8_t>(codeWithinTable(t.typeGroupCode, tables.typeGroups.count()));
  if (!vatCode.empty() && fieldNumber(vatCode) > tables.vat.count()) vatCode = "00";
}

// Builds the work line of `t` (a copy of the record read) into `line`; false when the record
// gives no line.
bool buildLine(TransactionRecord& t, const ReportInstructions& r, const ReportSettings& s,
               tables::DescriptionTables& tables, std::int32_t today, std::string& line,
               std::vector<AccountBalance>& balances, double& vatOutgoing, double& vatIncoming) {
  line.clear();
  const bool passes = selection::passesSelection(t, false, selection::selectionCriteria,
                                                 shell::controlSettings, tables);
  if (!passes) return false;
  if (r.isListing) {
    if (s.excludeEdits && (t.isEdited || t.isStandingOrder)) return false;
  } else if (t.isStandingOrder || t.isEdited) {
    return false;
  }
  // Grouping.
  if (s.groupTypes && t.typeCode > 1) {
    t.typeCode = static_cast<std::uint8_t>(tables.typeGroupMap.groupOf(t.typeCode));
  }
  if (s.groupAccounts && t.accountCode > 1) {
    t.accountCode = static_cast<std::int16_t>(tables.accountGroupMap.groupOf(t.accountCode));
  }
  const bool needDate = columnPresent(r, kDateColumn);
  const std::string dateText = needDate ? dateKey(r.dateColumn, s.weekMode, t.date, today) : "";
  std::string vatCode =
      columnPresent(r, kVatRateColumn) ? vatRateCode(t.amount, t.vat, tables.vat) : "";
  const char classLetter = columnPresent(r, kClassColumn)
                               ? custSuppClass(t.custSuppCode, t.isIncoming, tables.custSupp)
                               : ' ';
  keyCodesWithinTables(t, tables, vatCode);

  if (r.isListing) {
    if (s.sortPriority >= 1 && s.sortPriority <= 8 && columnPresent(r, s.sortPriority)) {
      ReportSettings primaryOnly = s;
      for (bool& part : primaryOnly.keyParts) part = false;
      appendKeyPart(line, r, primaryOnly, t, dateText, vatCode, classLetter);
    }
    const std::string ref = platform::rightAligned(withoutSpaces(t.reference), 6);
    if (r.referenceColumn == 'E' || r.referenceColumn == 'P') line = ref;
    if (r.recordIdColumn == 'E' || r.recordIdColumn == 'P') {
      line = platform::rightAligned(withoutSpaces(t.recordId), 6);
    }
    line += ref;
    std::string id = t.recordId;
    id.resize(6, ' ');
    line += id;
    return true;
  }

  appendKeyPart(line, r, s, t, dateText, vatCode, classLetter);
  normaliseVat(t, s.nettMode);

  if (r.isBalance) {
    // The account digits become "0"s: the account is the last key part of a balance key.
    if (s.keyParts[kAccountColumn] && line.size() >= static_cast<std::size_t>(s.accountWidth)) {
      std::fill(line.end() - s.accountWidth, line.end(), '0');
    }
    const double net = (s.vatInUse && t.vat > 0.009) ? t.amount - t.vat : t.amount;
    if (t.isIncoming) {
      line += "/0/";
      appendMoney(line, net);
      vatIncoming += t.vat;
    } else {
      line += '/';
      appendMoney(line, net);
      line += "/0";
      vatOutgoing += t.vat;
    }
    if (t.accountCode >= 2 && t.accountCode <= static_cast<int>(balances.size()) + 1) {
      AccountBalance& b = balances[static_cast<std::size_t>(t.accountCode - 2)];
      (t.isIncoming ? b.in : b.out) += t.amount;
      b.changed = true;
    }
    return true;
  }

  auto pair = [&](auto in, auto out, bool money) {
    auto put = [&](auto v) {
      line += '/';
      if (money) {
        appendMoney(line, static_cast<double>(v));
      } else {
        appendNumber(line, static_cast<std::int64_t>(v));
      }
    };
    if (t.isIncoming) {
      put(in);
      line += "/0";
    } else {
      line += "/0";
      put(out);
    }
  };
  if (s.hasQuantities) pair(t.quantity, t.quantity, false);
  if (s.hasValues) pair(t.amount, t.amount, true);
  if (s.hasVat) pair(t.vat, t.vat, true);
  return true;
}

}  // namespace

void extractWorkLines() {
  const ReportInstructions& r = reportInstructions;
  const ReportSettings& s = reportSettings;
  tables::DescriptionTables& tables = tables::descriptionTables;
  selection::SelectionCriteria& criteria = selection::selectionCriteria;
  selection::SelectedRecordList& list = selection::selectedRecordList;

  extraction = ExtractionState{};
  workFiles.made.clear();
  progressStep = 0;
  progressShown = 0;
  collector.reset(r.isListing);
  collector.mergeNames.clear();
  const platform::DosDate d = platform::today();
  const std::int32_t today = transactions::julianDay(d.day, d.month, d.year);

  const bool opened = shell::openTransactions();
  const bool fromList = list.inUse;
  std::vector<std::string> sourceIds;
  if (fromList) sourceIds = list.recordIds;

  std::vector<AccountBalance> balances;
  if (r.isBalance) {
    balances.resize(static_cast<std::size_t>(std::max(0, tables.accounts.count() - 1)));
  }
  double vatOutgoing = 0, vatIncoming = 0;

  bool collecting = criteria.collectRequested && criteria.selectionActive;
  std::vector<std::string> collected;

  std::string line;
  line.reserve(96);
  TransactionRecord t;
  long built = 0;
  std::size_t nextId = 0;

  // The lines are sorted afterwards, so the order records are read in shows nowhere except in
  // a collected list: without one, the file is read in storage order (sequential reads).
  const bool inStorageOrder = !fromList && !collecting;
  auto nextRecord = [&](bool first) -> bool {
    if (!opened) return false;
    if (fromList) {
      while (nextId < sourceIds.size()) {
        if (shell::findTransaction(sourceIds[nextId++]) > 0) return true;
      }
      return false;
    }
    for (;;) {
      int length = 0;
      if (inStorageOrder) {
        length = first ? shell::firstTransactionInFile() : shell::nextTransactionInFile();
      } else {
        length = first ? shell::firstTransactionByKey() : shell::nextTransactionByKey();
      }
      first = false;
      if (length == 0) return false;
      if (length > 0) return true;
    }
  };

  for (bool more = nextRecord(true); more; more = nextRecord(false)) {
    t = shell::currentTransaction;
    if (collecting && selection::passesSelection(t, false, criteria, shell::controlSettings,
                                                 tables)) {
      collected.push_back(t.recordId);
    }
    if (!buildLine(t, r, s, tables, today, line, balances, vatOutgoing, vatIncoming)) continue;
    ++built;
    showProgress(built);
    collector.add(line);
    if (collector.count() == static_cast<std::size_t>(kChunkLines)) {
      if (collecting) {
        collecting = false;
        collected.clear();
        selection::discardSelectedRecordList();
        criteria.collectRequested = false;
      }
      showSorting();
      collector.sortLines();
      collector.spill(extraction.chunkNumber, false);
      ++extraction.chunkNumber;
    }
  }

  if (collecting) {
    criteria.collectRequested = false;
    list.recordIds = std::move(collected);
    list.inUse = !list.recordIds.empty();
  }
  if (r.isListing) reportSettings.sortPriority = 0;
  shell::closeTransactions();

  extraction.dataAvailable = collector.count() > 0 || extraction.chunkNumber > 1;

  if (r.isBalance) {
    const int totalWidth = s.typeGroupWidth + s.typeWidth + s.accountWidth;
    for (std::size_t i = 0; i < balances.size(); ++i) {
      if (!balances[i].changed) continue;
      line.clear();
      appendZeroFilled(line, static_cast<std::int64_t>(i) + 2, totalWidth);
      line += '/';
      appendMoney(line, balances[i].in);
      line += '/';
      appendMoney(line, balances[i].out);
      collector.add(line);
    }
    if (s.vatInUse && extraction.dataAvailable) {
      tables.typeGroups.append(kVatTotalsEntry);
      extraction.vatTotalsAdded = true;
      line.clear();
      std::string n = std::to_string(tables.typeGroups.count());
      n.resize(static_cast<std::size_t>(s.typeGroupWidth), '0');
      line += n.substr(0, static_cast<std::size_t>(s.typeGroupWidth));
      line.append(static_cast<std::size_t>(s.typeWidth + s.accountWidth), '0');
      line += '/';
      appendMoney(line, vatOutgoing);
      line += '/';
      appendMoney(line, vatIncoming);
      collector.add(line);
    }
  }

  if (extraction.chunkNumber == 1) {
    showSorting();
    collector.sortLines();
    extraction.memoryLines.reserve(collector.sorted().size());
    for (const std::string* l : collector.sorted()) extraction.memoryLines.push_back(*l);
  } else {
    collector.sortLines();
    collector.spill(extraction.chunkNumber, true);
    ++extraction.chunkNumber;
    const std::string last = collector.finishMerge();
    check(platform::deleteIfExists(kWorkFile), "deleting", kWorkFile);
    check(platform::renameFile(last, kWorkFile), "renaming", last);
    workFiles.made.push_back(kWorkFile);
  }
  extraction.compareLength = collector.compareLength();
  extraction.mergeNames = collector.mergeNames;
}

void openWorkFile() {
  workReader = std::make_unique<platform::TextReader>();
  check(workReader->open(kWorkFile), "opening", kWorkFile);
}

void closeWorkFile() {
  if (workReader) workReader->close();
  workReader.reset();
}

bool readWorkLine(std::string& line) {
  if (extraction.endOfWork) return false;
  if (extraction.chunkNumber == 1) {
    if (extraction.nextMemoryLine >= extraction.memoryLines.size()) {
      extraction.endOfWork = true;
      extraction.memoryLines.clear();
      return false;
    }
    line = extraction.memoryLines[extraction.nextMemoryLine++];
    return true;
  }
  if (!workReader || !workReader->readLine(line)) {
    if (workReader) check(workReader->status(), "reading", kWorkFile);
    extraction.endOfWork = true;
    return false;
  }
  // The end marker is the file's last line; a line of the same byte before it is a work line.
  if (line.size() == 1 && line[0] == kEndMarker && workReader->atEnd()) {
    check(workReader->status(), "reading", kWorkFile);
    extraction.endOfWork = true;
    return false;
  }
  return true;
}

bool WorkLineLookahead::next(std::string& line) {
  if (ended_) return false;
  if (extraction.chunkNumber == 1) {
    if (nextMemoryLine_ >= extraction.memoryLines.size()) {
      ended_ = true;
      return false;
    }
    line = extraction.memoryLines[nextMemoryLine_++];
    return true;
  }
  if (!reader_) {
    reader_ = std::make_unique<platform::TextReader>();
    if (!reader_->open(kWorkFile).ok()) {
      ended_ = true;
      reader_.reset();
      return false;
    }
  }
  if (!reader_->readLine(line) || (line.size() == 1 && line[0] == kEndMarker && reader_->atEnd())) {
    ended_ = true;
    reader_.reset();
    return false;
  }
  return true;
}

void removeWorkFiles() {
  closeWorkFile();
  for (const std::string& name : workFiles.made) platform::deleteIfExists(name);
  workFiles.made.clear();
}

}  // namespace talvex::reports
