// The listing fetch: lines back in their own order with the transactions they name, whatever
// the batch sizes, the order of the identifiers and where their records lie in the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/critical_error.h"
#include "platform/dos_file.h"
#include "platform/io_fault.h"

#include "report_fixture.h"
#include "reports/extraction.h"
#include "reports/listing_fetch.h"
#include "shell/transaction_access.h"

namespace talvex::reports {
namespace {

using testing::ReportTest;

class ListingFetchTest : public ReportTest {};

// Lines read at a time, and lines located at a time.
const std::vector<std::pair<std::size_t, std::size_t>> kBatchSizes = {
    {1, 1}, {3, 7}, {8, 5}, {2, 100}, {kListingBatch, kListingLocateBatch}};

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
  for (const auto& [batch, locateBatch] : kBatchSizes) {
    SCOPED_TRACE(::testing::Message() << batch << " / " << locateBatch);
    extraction = ExtractionState{};
    extraction.memoryLines = lines;
    ListingFetcher fetcher(batch, locateBatch);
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

TEST_F(ListingFetchTest, WorkFileLinesGetTheirTransactionsWhereverTheRecordsLie) {
  // Identifiers with letter prefixes and plain ones, stored in turn, so that each prefix is
  // spread over the whole file; one is deleted, and the amount of each names it.
  const char prefixes[] = {'C', '0', 'D', 'E', '0', 'S'};
  std::vector<transactions::TransactionRecord> records;
  std::map<std::string, double> amounts;
  for (int n = 1; n <= 60; ++n) {
    transactions::TransactionRecord r = tx(n, day(1, 1, 2004), 1 + n % 3, 3, 1, n, 0, true);
    r.recordId = std::string(1, prefixes[n % 6]) + std::string(5 - std::to_string(n).size(), '0') +
                 std::to_string(n);
    records.push_back(r);
    amounts[r.recordId] = n;
  }
  store(records);
  ASSERT_TRUE(shell::openTransactions());
  ASSERT_GT(shell::findTransaction("D00044"), 0);
  ASSERT_TRUE(shell::deleteCurrentTransaction());
  amounts.erase("D00044");
  // Work lines in listing order: every record by account, then a deleted, a missing, a repeated
  // and a short identifier.
  std::vector<std::string> lines;
  for (int account = 1; account <= 3; ++account) {
    for (int n = 60; n >= 1; --n) {
      if (1 + n % 3 == account)
        lines.push_back(std::to_string(account) + "     " + records[n - 1].recordId);
    }
  }
  for (const char* id : {"D00044", "Z00001", "C00006", "C00006", "0"})
    lines.push_back(std::string("4     ") + id);
  // The look-ahead reads its own TEMPREP.TXT; then it finds none; then its first read fails
  // (it asks nothing: the read it gives up is the main reader's to meet).
  enum class LookAhead { kReads, kNoFile, kReadFails };
  int asked = 0;
  platform::setCriticalErrorHandler([&asked](const platform::CriticalError&) {
    ++asked;
    return false;
  });
  for (LookAhead lookAhead : {LookAhead::kReads, LookAhead::kNoFile, LookAhead::kReadFails}) {
    for (const auto& [batch, locateBatch] : kBatchSizes) {
      SCOPED_TRACE(::testing::Message()
                   << static_cast<int>(lookAhead) << ": " << batch << " / " << locateBatch);
      platform::TextWriter out;
      ASSERT_TRUE(out.create("TEMPREP.TXT").ok());
      for (const std::string& l : lines) out.writeLine(l);
      out.writeLine(std::string(1, kEndMarker));
      ASSERT_TRUE(out.close().ok());
      extraction = ExtractionState{};
      extraction.chunkNumber = 2;
      openWorkFile();
      // Without its file the look-ahead locates nothing: every line is found on its own.
      if (lookAhead == LookAhead::kNoFile) std::filesystem::remove("TEMPREP.TXT");
      bool failed = false;
      if (lookAhead == LookAhead::kReadFails) {
        platform::setFaultInjector([&failed](platform::FaultPoint point, const std::string& host) {
          if (point != platform::FaultPoint::kRead || failed ||
              host.find("TEMPREP.TXT") == std::string::npos)
            return 0;
          failed = true;
          return EIO;
        });
      }
      ListingFetcher fetcher(batch, locateBatch);
      std::string got;
      transactions::TransactionRecord record;
      bool found = false;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(fetcher.next(got, record, found)) << i;
        ASSERT_EQ(got, lines[i]);
        const auto stored =
            got.size() >= 6 ? amounts.find(got.substr(got.size() - 6)) : amounts.end();
        ASSERT_EQ(found, stored != amounts.end()) << got;
        if (found) {
          EXPECT_EQ(record.recordId, stored->first);
          EXPECT_DOUBLE_EQ(record.amount, stored->second);
        }
      }
      EXPECT_FALSE(fetcher.next(got, record, found));
      closeWorkFile();
      platform::setFaultInjector(nullptr);
      EXPECT_EQ(failed, lookAhead == LookAhead::kReadFails);
      EXPECT_EQ(asked, 0);
    }
  }
  platform::setCriticalErrorHandler(nullptr);
  shell::closeTransactions();
}

}  // namespace
}  // namespace talvex::reports
