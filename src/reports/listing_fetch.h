// Listing fetch: the work lines of a listing with the transactions they name, found a batch at
// a time.
//
// A listing's work lines come in listing order, and the record identifiers at their ends (their
// last 6 characters) are spread over the whole of DREC.FIL: found one by one in that order,
// nearly every find reads its index nodes and its record from the file again. The fetcher reads
// up to kListingBatch work lines ahead, finds their transactions in ascending identifier order,
// so that neighbouring finds share index nodes and blocks of the file, and then hands the lines
// back in their own order, each with its transaction, or with none when no record has its
// identifier (or the line is shorter than 6 characters). The transactions are found as
// shell::findTransaction finds them and kept as the bytes it read them from; nothing else about
// a line or a record changes.
//
// Memory: one batch of lines and of transactions held as their 74 bytes (about 28 MiB),
// allocated once per fetcher.
// REQUIRES: DREC.FIL open (shell::openTransactions) and the work lines ready to be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "transactions/record/transaction_record.h"

namespace talvex::reports {

inline constexpr std::size_t kListingBatch = 262144;

class ListingFetcher {
 public:
  // `batch` lines read ahead at most (at least 1).
  explicit ListingFetcher(std::size_t batch = kListingBatch) : batch_(batch < 1 ? 1 : batch) {}

  // The next work line into `line` and its transaction into `record`, with `found` false when
  // there is none. False after the last work line.
  bool next(std::string& line, transactions::TransactionRecord& record, bool& found);

 private:
  void fillBatch();

  std::size_t batch_;
  std::vector<std::string> lines_;
  std::vector<transactions::PackedTransaction> records_;
  std::vector<bool> found_;
  std::vector<std::pair<std::uint64_t, std::size_t>> order_;  // identifier, line
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  bool endOfLines_ = false;
};

}  // namespace talvex::reports
