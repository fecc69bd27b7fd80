// The listing fetch: lines back in their own order with the transactions they name, whatever
// the batch size and the order of the identifiers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_fixture.h"
#include "reports/extraction.h"
#include "reports/listing_fetch.h"
#include "shell/transaction_access.h"

namespace talvex::reports {
namespace {

using testing::ReportTest;

class ListingFetchTest : public ReportTest {};

TEST_F(ListingFetchTest, LinesComeBackInOrderWithTheirTransactions) {
  std::vector<transactions::TransactionRecord> records;
  for (int n : {5, 1, 9, 3, 7}) records.push_back(tx(n, day(1, 1, 2004), 2, 3, 1, n, 0, true));
  store(records);
  // Work lines as a listing makes them: a sort field, then the identifier in the last 6.
  auto line = [](const std::string& front, int n) {
    return front + transactions::formatRecordId(n);
  };
  const std::vector<std::string> lines = {
      line("2     9", 9), line("2     1", 1), "abc",           line("3     4", 4),
      line("3     7", 7), line("3     7", 7), line("1     3", 3), line("1     5", 5)};
  // What each line must come back with: the identifier of its transaction, or none.
  const std::vector<std::string> expected = {
      transactions::formatRecordId(9), transactions::formatRecordId(1), "", "",
      transactions::formatRecordId(7), transactions::formatRecordId(7),
      transactions::formatRecordId(3), transactions::formatRecordId(5)};
  ASSERT_TRUE(shell::openTransactions());
  for (std::size_t batch : {std::size_t{1}, std::size_t{3}, std::size_t{8}, kListingBatch}) {
    SCOPED_TRACE(batch);
    extraction = ExtractionState{};
    extraction.memoryLines = lines;
    ListingFetcher fetcher(batch);
    std::string got;
    transactions::TransactionRecord record;
    bool found = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_TRUE(fetcher.next(got, record, found)) << i;
      EXPECT_EQ(got, lines[i]);
      EXPECT_EQ(found, !expected[i].empty()) << i;
      if (found) {
        EXPECT_EQ(record.recordId, expected[i]);
        EXPECT_DOUBLE_EQ(record.amount, std::stod(expected[i]));
      }
    }
    EXPECT_FALSE(fetcher.next(got, record, found));
  }
  shell::closeTransactions();
}

}  // namespace
}  // namespace talvex::reports
