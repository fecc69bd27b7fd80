#include "reports/listing_fetch.h"

#include <algorithm>
#include <cstring>

#include "reports/extraction.h"
#include "shell/transaction_access.h"

namespace talvex::reports {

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
    if (lines_[i].size() >= 6) order_.push_back(i);
  }
  // Ascending identifiers; the record identifier is the line's last 6 characters.
  auto id = [this](std::size_t i) {
    const std::string& l = lines_[i];
    return std::string_view(l).substr(l.size() - 6);
  };
  std::sort(order_.begin(), order_.end(),
            [&id](std::size_t a, std::size_t b) { return id(a) < id(b) || (id(a) == id(b) && a < b); });
  for (std::size_t i : order_) {
    if (shell::findTransaction(std::string(id(i))) <= 0) continue;
    std::memcpy(records_[i].data(), shell::lastTransactionBytes(), records_[i].size());
    found_[i] = true;
  }
}

}  // namespace talvex::reports
