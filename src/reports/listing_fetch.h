// Listing fetch: the work lines of a listing with the transactions they name, found a batch at
// a time.
//
// A listing's work lines come in listing order, and the record identifiers at their ends (their
// last 6 characters) are spread over the whole of DREC.FIL: found one by one in that order,
// nearly every find reads its index nodes and its record from the file again. So the fetcher
// finds them in two steps (shell::locateTransaction, shell::readTransactionAt):
// - a look-ahead reader of the work lines takes the identifiers of the next kListingLocateBatch
//   lines and locates them in ascending identifier order, so that neighbouring look-ups share
//   index nodes: one pass through the index for that many lines. Only positions are kept;
// - the lines themselves are read kListingBatch at a time, their records read in ascending
//   positions (one forward pass through the file per batch), and handed back in the lines' own
//   order, each with its transaction, or with none when no record has its identifier (or the
//   line is shorter than 6 characters).
// Every answer is the one shell::findTransaction gives: a line without a located position, or
// whose record at its position does not have its identifier, is found with findTransaction
// itself, so the look-ahead only decides how fast a line is found. The transactions are kept as
// the bytes they were read from; nothing else about a line or a record changes. DREC.FIL must
// not change while a fetcher is in use.
//
// Memory: one batch of lines (as many as the listing has, kListingBatch at most) and of
// transactions held as their 74 bytes, the located positions (4 bytes a line) and, while
// locating, 12 bytes a line; about 50 MiB at most with the defaults.
// REQUIRES: DREC.FIL open (shell::openTransactions) and the work lines ready to be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "reports/extraction.h"
#include "transactions/record/transaction_record.h"

namespace talvex::reports {

inline constexpr std::size_t kListingBatch = 262144;
inline constexpr std::size_t kListingLocateBatch = 1048576;

class ListingFetcher {
 public:
  // `batch` lines read ahead at most (at least 1); the lines located in one pass, `locateBatch`,
  // are made a whole number of batches (at least one).
  explicit ListingFetcher(std::size_t batch = kListingBatch,
                          std::size_t locateBatch = kListingLocateBatch);

  // The next work line into `line` and its transaction into `record`, with `found` false when
  // there is none. False after the last work line.
  bool next(std::string& line, transactions::TransactionRecord& record, bool& found);

 private:
  void fillBatch();
  // Locates the transactions of the next located batch of lines, from the look-ahead reader.
  void locateAhead();

  std::size_t batch_;
  std::size_t locateBatch_;
  std::vector<std::string> lines_;
  std::vector<transactions::PackedTransaction> records_;
  std::vector<bool> found_;
  std::vector<std::uint64_t> order_;  // position << 32 | line in the batch
  std::size_t count_ = 0;
  std::size_t next_ = 0;
  bool endOfLines_ = false;

  WorkLineLookahead ahead_;
  std::vector<std::int32_t> positions_;  // of the located lines from line positionsFrom_ on
  std::uint64_t positionsFrom_ = 0;
  std::uint64_t linesRead_ = 0;  // work lines read into batches so far
};

}  // namespace talvex::reports
