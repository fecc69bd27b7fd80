#include "reports/listing_fetch.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "platform/critical_error.h"
#include "shell/transaction_access.h"

namespace talvex::reports {

namespace {

// A line to locate: its identifier's 6 bytes as a number that orders as the bytes do (high 2
// bytes, low 4), and its place among the lines located together.
struct LocateEntry {
  std::uint32_t high = 0;
  std::uint32_t low = 0;
  std::uint32_t line = 0;
  bool operator<(const LocateEntry& o) const {
    return std::tie(high, low, line) < std::tie(o.high, o.low, o.line);
  }
};

LocateEntry locateEntry(const std::string& line, std::uint32_t place) {
  const auto byte = [&line](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(line[line.size() - 6 + i]));
  };
  return {byte(0) << 8 | byte(1), byte(2) << 24 | byte(3) << 16 | byte(4) << 8 | byte(5), place};
}

std::string identifierOf(const std::string& line) { return line.substr(line.size() - 6); }

}  // namespace

ListingFetcher::ListingFetcher(std::size_t batch, std::size_t locateBatch)
    : batch_(batch < 1 ? 1 : batch),
      locateBatch_(std::max<std::size_t>(locateBatch / batch_, 1) * batch_) {}

bool ListingFetcher::next(std::string& line, transactions::TransactionRecord& record,
                          bool& found) {
  if (next_ == count_) {
    if (endOfLines_) return false;
    fillBatch();
    if (count_ == 0) return false;
  }
  line.swap(lines_[next_]);
  found = found_[next_];
  if (found) transactions::unpackTransaction(records_[next_].data(), records_[next_].size(), record);
  ++next_;
  return true;
}

void ListingFetcher::locateAhead() {
  positionsFrom_ = linesRead_;
  positions_.clear();
  std::vector<LocateEntry> entries;
  {
    // A read that fails here only leaves lines unlocated; readWorkLine meets it again and
    // reports it as it always does, so nothing is asked twice.
    const platform::CriticalErrorsCancelled quiet;
    std::string line;
    while (positions_.size() < locateBatch_ && ahead_.next(line)) {
      if (line.size() >= 6)
        entries.push_back(locateEntry(line, static_cast<std::uint32_t>(positions_.size())));
      positions_.push_back(0);
    }
  }
  std::sort(entries.begin(), entries.end());
  std::string id(6, ' ');
  for (const LocateEntry& e : entries) {
    for (int i = 0; i < 2; ++i) id[i] = static_cast<char>(e.high >> (8 * (1 - i)));
    for (int i = 0; i < 4; ++i) id[2 + i] = static_cast<char>(e.low >> (8 * (3 - i)));
    positions_[e.line] = shell::locateTransaction(id);
  }
}

void ListingFetcher::fillBatch() {
  if (linesRead_ == positionsFrom_ + locateBatch_ || linesRead_ == 0) locateAhead();
  // The batch's room grows with the lines read, so a short listing holds only what it has; it
  // is made at once for the lines the look-ahead saw.
  const std::uint64_t seen = positions_.size();
  const std::uint64_t done = linesRead_ - positionsFrom_;
  const std::size_t expected =
      seen > done ? static_cast<std::size_t>(std::min<std::uint64_t>(batch_, seen - done)) : 0;
  lines_.reserve(expected);
  order_.reserve(expected);
  count_ = 0;
  next_ = 0;
  while (count_ < batch_) {
    if (count_ == lines_.size()) lines_.emplace_back();
    if (!readWorkLine(lines_[count_])) break;
    ++count_;
  }
  if (count_ < batch_) endOfLines_ = true;
  if (records_.size() < count_) {
    records_.resize(count_);
    found_.resize(count_);
  }
  // The located records in ascending positions; the rest are found one by one.
  order_.clear();
  std::vector<std::size_t> unlocated;
  for (std::size_t i = 0; i < count_; ++i) {
    found_[i] = false;
    if (lines_[i].size() < 6) continue;
    const std::uint64_t place = linesRead_ + i - positionsFrom_;
    const std::int32_t position = place < positions_.size() ? positions_[place] : 0;
    if (position > 0) {
      order_.push_back(static_cast<std::uint64_t>(position) << 32 | i);
    } else {
      unlocated.push_back(i);
    }
  }
  linesRead_ += count_;
  std::sort(order_.begin(), order_.end());
  for (std::uint64_t entry : order_) {
    const std::size_t i = static_cast<std::uint32_t>(entry);
    const std::string id = identifierOf(lines_[i]);
    if (shell::readTransactionAt(static_cast<std::int32_t>(entry >> 32), id) > 0) {
      std::memcpy(records_[i].data(), shell::lastTransactionBytes(), records_[i].size());
      found_[i] = true;
    } else {
      unlocated.push_back(i);
    }
  }
  shell::takeLastTransaction();
  for (std::size_t i : unlocated) {
    if (shell::findTransaction(identifierOf(lines_[i])) <= 0) continue;
    std::memcpy(records_[i].data(), shell::lastTransactionBytes(), records_[i].size());
    found_[i] = true;
  }
}

}  // namespace talvex::reports
