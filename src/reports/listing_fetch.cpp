#include "reports/listing_fetch.h"

#include <algorithm>
#include <cstring>

#include "reports/extraction.h"
#include "shell/transaction_access.h"

namespace talvex::reports {

namespace {

// The line's last 6 bytes as one number that orders as the bytes do.
std::uint64_t identifierKey(const std::string& line) {
  std::uint64_t key = 0;
  for (std::size_t i = line.size() - 6; i < line.size(); ++i)
    key = key << 8 | static_cast<unsigned char>(line[i]);
  return key;
}

}  // namespace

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

void ListingFetcher::fillBatch() {
  if (lines_.empty()) {
    lines_.resize(batch_);
    records_.resize(batch_);
    found_.resize(batch_);
    order_.reserve(batch_);
  }
  count_ = 0;
  next_ = 0;
  while (count_ < batch_ && readWorkLine(lines_[count_])) ++count_;
  if (count_ < batch_) endOfLines_ = true;
  order_.clear();
  for (std::size_t i = 0; i < count_; ++i) {
    found_[i] = false;
    if (lines_[i].size() >= 6) order_.push_back({identifierKey(lines_[i]), i});
  }
  // Ascending identifiers (the line's last 6 characters), a line's place breaking ties.
  std::sort(order_.begin(), order_.end());
  std::string id;
  for (const auto& [key, i] : order_) {
    id.assign(lines_[i], lines_[i].size() - 6, 6);
    if (shell::findTransaction(id) <= 0) continue;
    std::memcpy(records_[i].data(), shell::lastTransactionBytes(), records_[i].size());
    found_[i] = true;
  }
}

}  // namespace talvex::reports
