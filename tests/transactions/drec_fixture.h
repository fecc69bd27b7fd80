// A data base for the tests of View & scan, the quick sums and the reference search: a
// temporary data directory (through the services fixture) holding DREC.FIL with the given
// transactions, small description tables in memory and no selection.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../shell/services_fixture.h"
#include "selection/selection_criteria.h"
#include "store/record_file.h"
#include "tables/description_tables.h"
#include "transactions/record/dates.h"
#include "transactions/record/transaction_record.h"

namespace talvex::transactions::testing {

class DrecTest : public shell::testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    tables::DescriptionTables& t = tables::descriptionTables;
    for (const char* e : {"", "Bank", "Cash"}) t.accounts.append(e);
    for (const char* e : {"", "Sales", "Rent", "Wages"}) t.types.append(e);
    for (const char* e : {"", "Income", "Costs"}) t.typeGroups.append(e);
    for (const char* e : {"", "Smith        c", "Jones        s"}) t.custSupp.append(e);
    for (const char* e : {"17.5", "No Vat", "Zero Rated"}) t.vat.append(e);
    makeDrec();
  }

  // A plain outgoing entry under identifier `id` (also its reference) dated 15/04/1995.
  static TransactionRecord entry(const std::string& id, double amount, std::uint8_t flags = 0) {
    TransactionRecord r;
    r.recordId = (id + "      ").substr(0, 6);
    r.reference = r.recordId;
    r.description = "entry " + id;
    r.date = julianDay(15, 4, 1995);
    r.auditMark = " ";
    r.amount = amount;
    r.flags = flags;
    return r;
  }

  // Adds the records to DREC.FIL in order.
  static void store(const std::vector<TransactionRecord>& records) {
    store::RecordFileHandle h = store::openRecordFile("DREC", true, 0);
    ASSERT_NE(h, 0);
    for (const TransactionRecord& r : records) {
      ASSERT_TRUE(store::addRecord(h, packTransaction(r))) << r.recordId;
    }
    ASSERT_TRUE(store::closeRecordFile(h));
  }
};

}  // namespace talvex::transactions::testing
