// A complete small data base in a temporary TALVEX_HOME for the maintenance tests: C:\TALVEX is
// the current directory and holds CONFILE.TXT, TRACK.FIL, DREC.FIL, PACKADD.FIL and the five
// tables; drive A (the floppy) is a directory that a test makes when it wants one inserted.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../shell/services_fixture.h"
#include "platform/dos_file.h"
#include "screen/scripted_backend.h"
#include "selection/selection_criteria.h"
#include "shell/address_book.h"
#include "shell/control_settings.h"
#include "shell/transaction_access.h"
#include "store/file_layer.h"
#include "store/record_file.h"
#include "store/verify.h"
#include "tables/description_tables.h"
#include "transactions/record/dates.h"
#include "transactions/record/transaction_record.h"

namespace talvex::maintenance::testing {

using Records = std::map<std::string, transactions::PackedTransaction>;

class MaintenanceTest : public shell::testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
  }

  // Writes the data base files; `counter` goes into TRACK.FIL.
  void makeDataBase(std::int32_t counter = 50, const std::string& directory = "C:\\TALVEX") {
    writeFile("CONFILE.TXT", "0000000000010000\r\n");
    makeTrack(counter, 1, "A. User", directory);
    makeDrec();
    ASSERT_TRUE(store::createRecordFile("PACKADD", false, 1, shell::kAddressFileKey));
    writeLines("TTYPE.TXT", {"", "VAT Payment", "VAT Receipt", "Sales", "Rent"});
    writeLines("TSTYPE.TXT", {"", "Trading"});
    writeLines("TCSID.TXT", {"", "Smith       c"});
    writeLines("TVAT.TXT", {"17.5", "No Vat", "Zero Rated"});
    writeLines("TACTYPE.TXT", {"", "Bank", "Cash"});
  }

  // Reads the control settings and tables as the start-up does.
  void loadDataBase() {
    shell::loadControlSettings();
    shell::controlSettings.helpDirectory = shell::controlSettings.dataDirectory;
    tables::loadDescriptionTables();
  }

  // Copies the data base to the root of drive B, makes that the current directory and loads it
  // with counters that name B:\ as the data directory (counter 50).
  void moveDataBaseToDriveB() {
    std::filesystem::create_directories(root() + "/B");
    for (const auto& entry : std::filesystem::directory_iterator(dataPath())) {
      std::filesystem::copy(entry.path(), root() + "/B/" + entry.path().filename().string());
    }
    std::filesystem::current_path(root() + "/B");
    std::filesystem::remove("TRACK.FIL");
    makeTrack(50, 1, "A. User", "B:\\");
    loadDataBase();
  }

  static void writeLines(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    writeFile(name, text);
  }

  // The host directory of drive A: a floppy in the drive once it exists.
  std::string floppyPath(const std::string& name = "") const {
    return root() + "/A" + (name.empty() ? "" : "/" + name);
  }
  void insertFloppy() { std::filesystem::create_directories(floppyPath()); }

  static transactions::TransactionRecord tx(const std::string& id, std::int32_t date,
                                            std::int16_t account, std::uint8_t type,
                                            double amount, bool incoming, double vat = 0,
                                            std::int32_t quantity = 0, std::uint8_t flags = 0) {
    transactions::TransactionRecord r;
    r.recordId = id;
    r.recordId.resize(6, ' ');
    r.description = "entry " + id;
    r.reference = "REF";
    r.reference.resize(6, ' ');
    r.auditMark = " ";
    r.date = date;
    r.accountCode = account;
    r.typeCode = type;
    r.typeGroupCode = 2;
    r.amount = amount;
    r.vat = vat;
    r.quantity = quantity;
    r.flags = static_cast<std::uint8_t>(flags | (incoming ? transactions::kFlagIncoming : 0));
    return r;
  }

  // Adds the records to DREC.FIL in order.
  static void addTransactions(const std::vector<transactions::TransactionRecord>& records) {
    store::RecordFileHandle h = store::openRecordFile("DREC", true, 0);
    ASSERT_NE(h, 0);
    for (const transactions::TransactionRecord& r : records) {
      ASSERT_TRUE(store::addRecord(h, transactions::packTransaction(r))) << r.recordId;
    }
    ASSERT_TRUE(store::closeRecordFile(h));
  }

  // `count` numbered transactions (identifiers 1 upwards), every `deleteEvery`-th deleted
  // again (0: none). Returns the live ones by identifier.
  Records makeTransactions(int count, int deleteEvery) {
    Records live;
    std::vector<transactions::TransactionRecord> records;
    for (int n = 1; n <= count; ++n) {
      records.push_back(tx(transactions::formatRecordId(n), transactions::kJanuaryFirst1980 + n,
                           static_cast<std::int16_t>(2 + n % 2), static_cast<std::uint8_t>(3 + n % 2),
                           n * 1.25, n % 3 == 0, n * 0.1, n % 7));
    }
    addTransactions(records);
    for (const auto& r : records) live[r.recordId] = transactions::packTransaction(r);
    if (deleteEvery > 0) {
      for (int n = deleteEvery; n <= count; n += deleteEvery) {
        std::string id = transactions::formatRecordId(n);
        deleteRecordId(id);
        live.erase(id);
      }
    }
    return live;
  }

  // The live records of a record file (a DOS name), read through a store of their own.
  static Records liveRecords(const std::string& dosName, int* deleted = nullptr) {
    store::PosixFileLayer files;
    store::RecordStore s(files);
    Records live;
    store::RecordFileHandle h = s.openRecordFile(dosName, false, 0);
    EXPECT_NE(h, 0) << dosName << " does not open, status " << s.recordFileStatus();
    if (h == 0) return live;
    std::vector<std::uint8_t> buffer(store::kMaxDataLength);
    if (deleted) *deleted = 0;
    for (int n = s.firstInFile(h, buffer); n != 0; n = s.nextInFile(h, buffer)) {
      if (n < 0) {
        if (deleted) ++*deleted;
        continue;
      }
      transactions::PackedTransaction bytes{};
      std::copy(buffer.begin(), buffer.begin() + std::min<int>(n, 74), bytes.begin());
      live[std::string(reinterpret_cast<const char*>(bytes.data()) + 1, 6)] = bytes;
    }
    EXPECT_EQ(s.recordFileStatus(), store::EndOfFile) << dosName;
    s.closeRecordFile(h);
    return live;
  }

  // tvxfile verify's result for a record file (0 sound).
  static int verifyResult(const std::string& dosName) {
    store::PosixFileLayer files;
    store::VerifyReport report = store::verifyRecordFile(files, dosName);
    for (const std::string& fault : report.faults) ADD_FAILURE() << dosName << ": " << fault;
    return report.result;
  }

  // Runs `body` in a child process and returns its wait status. The child ends with status 0
  // when `body` returns, 3 when the key script ran out.
  static int runInChild(const std::function<void()>& body) {
    pid_t pid = fork();
    if (pid == 0) {
      int status = 0;
      try {
        body();
      } catch (const screen::KeysExhausted&) {
        status = 3;
      }
      _exit(status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
};

// How many of the kept snapshots show `text`.
inline int snapshotsShowing(const screen::ScriptedBackend& keys, const std::string& text) {
  int n = 0;
  const std::string& all = keys.snapshotText();
  std::size_t at = all.find("=== snapshot");
  while (at != std::string::npos) {
    std::size_t next = all.find("=== snapshot", at + 1);
    std::string one = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (one.find(text) != std::string::npos) ++n;
    at = next;
  }
  return n;
}

}  // namespace talvex::maintenance::testing
