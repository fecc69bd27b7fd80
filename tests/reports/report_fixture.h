// A data base for the report tests: the services fixture's temporary data directory, small
// description tables in memory and transactions stored in DREC.FIL through the record store.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../shell/services_fixture.h"
#include "reports/extraction.h"
#include "reports/report_instructions.h"
#include "selection/selection_criteria.h"
#include "store/record_file.h"
#include "tables/description_tables.h"
#include "transactions/record/dates.h"
#include "transactions/record/transaction_record.h"

namespace talvex::reports::testing {

class ReportTest : public shell::testing::ServicesTest {
 public:
  static std::int32_t day(int d, int m, int y) { return transactions::julianDay(d, m, y); }

  // A transaction with identifier n: incoming when `incoming`, the other fields as given.
  static transactions::TransactionRecord tx(int n, std::int32_t date, int account, int type,
                                            int group, double amount, double vat, bool incoming,
                                            int quantity = 0, int custSupp = 0) {
    transactions::TransactionRecord r;
    r.recordId = transactions::formatRecordId(n);
    r.reference = transactions::formatRecordId(n);
    r.description = "entry " + std::to_string(n);
    r.auditMark = " ";
    r.date = date;
    r.accountCode = static_cast<std::int16_t>(account);
    r.typeCode = static_cast<std::uint8_t>(type);
    r.typeGroupCode = static_cast<std::uint8_t>(group);
    r.custSuppCode = static_cast<std::int16_t>(custSupp);
    r.quantity = quantity;
    r.amount = amount;
    r.vat = vat;
    r.flags = incoming ? transactions::kFlagIncoming : 0;
    transactions::unpackFlags(r);
    return r;
  }

  // Every work line of the last extraction, in the order readWorkLine gives them.
  static std::vector<std::string> readAll() {
    if (extraction.chunkNumber > 1) openWorkFile();
    extraction.endOfWork = false;
    std::vector<std::string> lines;
    std::string line;
    while (readWorkLine(line)) lines.push_back(line);
    closeWorkFile();
    return lines;
  }

 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    setenv("TALVEX_TODAY", "2005-03-20", 1);
    tables::DescriptionTables& t = tables::descriptionTables;
    for (const char* e : {"", "Bank", "Cash", "Visa"}) t.accounts.append(e);
    for (const char* e : {"", "VAT Payment", "VAT Receipt", "Sales", "Stock"}) t.types.append(e);
    for (const char* e : {"", "Income", "Purchases"}) t.typeGroups.append(e);
    for (const char* e : {"", "Acme         c", "Bolt         e"}) t.custSupp.append(e);
    for (const char* e : {"17.5", "No Vat", "Zero Rated"}) t.vat.append(e);
    t.widths = tables::computeCodeWidths(t);
  }
  void TearDown() override {
    removeWorkFiles();
    unsetenv("TALVEX_TODAY");
    ServicesTest::TearDown();
  }

  static void store(const std::vector<transactions::TransactionRecord>& records) {
    if (!exists("DREC.FIL")) makeDrec();
    store::RecordFileHandle h = store::openRecordFile("DREC", true, 0);
    ASSERT_NE(h, 0);
    for (const auto& r : records) {
      ASSERT_TRUE(store::addRecord(h, transactions::packTransaction(r))) << r.recordId;
    }
    ASSERT_TRUE(store::closeRecordFile(h));
  }

  // Options in file order, then settles them as the report run does.
  static void settle(const std::string& options, bool listing = false, bool balance = false) {
    reportInstructions = ReportInstructions{};
    setOptionFields(reportInstructions, options);
    reportInstructions.isListing = listing;
    reportInstructions.isBalance = balance;
    normaliseOptions();
    planKey();
  }

  // Names of the chunk, merge and work files in the data directory.
  std::vector<std::string> workFilesLeft() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dataPath())) {
      const std::string n = e.path().filename().string();
      if (n.rfind("COLL", 0) == 0 || n.rfind("MERG", 0) == 0 || n == "TEMPREP.TXT") {
        names.push_back(n);
      }
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace talvex::reports::testing
