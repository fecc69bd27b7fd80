// A data base for the data-entry tests: DREC.FIL, TRACK.FIL and the five table files in a
// temporary C:\TALVEX, loaded as the program loads them, and a way to run one command with a
// key script and read back what DREC.FIL then holds.
//
// Tables: accounts Bank (2), Cash (3), Card (4); types VAT Payment (2), VAT Receipt (3),
// Sales (4), Materials (5), Misc (6); type groups Office (2); customers/suppliers SMITH J c (2);
// VAT 17.5 (1), No Vat (2), Zero Rated (3), 15 (4), Exempt (5).
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../shell/services_fixture.h"
#include "app/main_loop.h"
#include "screen/scripted_backend.h"
#include "shell/command_id.h"
#include "shell/control_settings.h"
#include "shell/transaction_access.h"
#include "tables/description_tables.h"
#include "transactions/data_entry.h"
#include "transactions/find_edit.h"

namespace talvex::transactions::testing {

class EntryTest : public shell::testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    setenv("TALVEX_TODAY", "2026-01-15", 1);
    makeDrec();
    makeTrack(1, 1, "A. User", "C:\\TALVEX");
    writeTable("TACTYPE.TXT", {"", "Bank", "Cash", "Card"});
    writeTable("TTYPE.TXT", {"", "VAT Payment", "VAT Receipt", "Sales", "Materials", "Misc"});
    writeTable("TSTYPE.TXT", {"", "Office"});
    writeTable("TCSID.TXT", {"", "SMITH J      c"});
    writeTable("TVAT.TXT", {"17.5", "No Vat", "Zero Rated", "15", "Exempt"});
    writeFile(dataPath("CONFILE.TXT"), "0000000000000000\r\n");
    shell::loadControlSettings();
    tables::loadDescriptionTables();
  }

  void TearDown() override {
    unlimitFileSize();
    shell::closeTransactions();
    unsetenv("TALVEX_TODAY");
    ServicesTest::TearDown();
  }

  void writeTable(const std::string& name, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& l : lines) bytes += l + "\r\n";
    writeFile(dataPath(name), bytes);
  }

  // Runs the command of menu number `menuNumber` through the main program's own dispatch (the
  // DREC bracket and the carry-forward rule included) with `keys`; returns every snapshot's
  // screen text and the final one, joined.
  std::string run(int menuNumber, const std::string& keys, bool allKeys = true) {
    screen::ScriptedBackend& backend = screen::installScriptedConsole(keys);
    shell::currentCommand = shell::commandFor(menuNumber);
    try {
      app::dispatchCommand(shell::currentCommand);
    } catch (const screen::KeysExhausted&) {
      ADD_FAILURE() << "keys ran out:\n" << backend.lastScreen();
    }
    shell::closeTransactions();  // when the keys ran out inside the bracket
    if (allKeys) {
      EXPECT_EQ(backend.keysLeft(), 0u) << "keys left over:\n" << backend.lastScreen();
    }
    return backend.snapshotText();
  }

  // A full disc: no file of this process may grow beyond DREC.FIL's size now plus `extra`
  // bytes (writes past it fail). TearDown lifts the limit.
  void limitFileSize(long extra) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(std::filesystem::file_size(dataPath("DREC.FIL")) + extra);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  static void unlimitFileSize() {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_FSIZE, &limit);
  }

  // The live records of DREC.FIL by recordId.
  static std::map<std::string, TransactionRecord> records() {
    std::map<std::string, TransactionRecord> out;
    EXPECT_TRUE(shell::openTransactions());
    for (int n = shell::firstTransactionByKey(); n != 0; n = shell::nextTransactionByKey()) {
      if (n > 0) out[shell::currentTransaction.recordId] = shell::currentTransaction;
    }
    shell::closeTransactions();
    return out;
  }

  // Stores `r` directly (flags and recordId as given).
  static void store(TransactionRecord r) {
    ASSERT_TRUE(shell::openTransactions());
    shell::currentTransaction = r;
    ASSERT_TRUE(shell::storeNewTransaction());
    shell::closeTransactions();
  }

  static TransactionRecord entry(const std::string& id, const std::string& ref, double amount,
                                 int account = 2, std::uint8_t flags = kFlagIncoming) {
    TransactionRecord r;
    r.recordId = id;
    r.reference = ref;
    r.description = "entry " + id;
    r.date = julianDay(10, 1, 2026);
    r.accountCode = static_cast<std::int16_t>(account);
    r.auditMark = " ";
    r.typeCode = 4;
    r.amount = amount;
    r.flags = flags;
    return r;
  }
};

// Keys of an Add form from the date: description, the account by its letter (second line of
// the filtered list), In/Out, the type by its letter, the value; the cursor ends on Vat actual.
inline std::string addKeys(const std::string& description, char account, const std::string& inOut,
                           char type, const std::string& value) {
  return "<Tab>" + description + "<Tab><Tab>" + std::string(1, account) + "<Down><Enter><Tab>" +
         inOut + "<Tab><Tab>" + std::string(1, type) + "<Down><Enter><Tab><Tab><Tab>" + value +
         "<Tab>";
}

}  // namespace talvex::transactions::testing
