// tvxgen and `tvxfile transactions`, run as the programs they are.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "shell/control_settings.h"
#include "shell/transaction_access.h"
#include "store/record_file.h"
#include "tables/description_tables.h"
#include "transactions/record/transaction_record.h"

namespace talvex::transactions {
namespace {

namespace fs = std::filesystem;

// The tools of the build this test belongs to: TALVEX_BUILD_DIR, else three levels above the
// test program (BUILD/tests/transactions/tvxgen_test).
std::string tool(const char* name) {
  // The variable wins over the program's own place, for builds laid out differently.
  if (const char* build = std::getenv("TALVEX_BUILD_DIR")) {
    return std::string(build) + "/tools/" + name;
  }
  std::error_code error;
  // The error_code form does not throw. If the link cannot be read, self is empty and the result
  // is the relative path tools/NAME, which SetUp then looks for. Normally
  // /b/tests/transactions/tvxgen_test leads to /b/tools/NAME.
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return (self.parent_path().parent_path().parent_path() / "tools" / name).string();
}

// A file that cannot be opened reads as "", just like an empty one, so a comparison of two files
// says nothing about whether they exist. Binary mode keeps CR LF and zero bytes as they are.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The newline that ends the text adds no extra line: "a\nb\n" gives two lines and "" gives none,
// so the size can be compared directly with a number of records.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Unlike splitLines this keeps empty fields, including a last one: "a\t\tb" gives three and ""
// gives one. Columns therefore keep their index when a value is blank.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed assertion ends SetUp at once, but TearDown still runs. That is why the tools are
    // looked for before anything is created and why TearDown tests root_.
    ASSERT_TRUE(fs::exists(tool("tvxgen")) && fs::exists(tool("tvxfile")))
        << "tvxgen and tvxfile are not built in " << tool("");
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/talvex-tvxgen-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    ASSERT_EQ(setenv("TALVEX_HOME", (root_ / "home").c_str(), 1), 0);
    oldCwd_ = fs::current_path();
  }
  void TearDown() override {
    if (root_.empty()) return;  // SetUp stopped before making it
    // Several tests move into root_. The process has to leave it before it is removed, or the next
    // SetUp could not read its current directory.
    fs::current_path(oldCwd_);
    unsetenv("TALVEX_DRIVE_C");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Runs a shell command line; its standard output goes to `out`. Returns the exit status.
  int run(const std::string& command, std::string* out = nullptr) {
    const fs::path outFile = root_ / "out.txt";
    // Both files are written afresh by each command, so lastError_ speaks of the latest one only.
    // The redirections stand at the end and would apply to only the last of several commands
    // joined in one line.
    const std::string line = command + " >" + outFile.string() + " 2>" + (root_ / "err.txt").string();
    const int status = std::system(line.c_str());
    if (out) *out = readFile(outFile);
    lastError_ = readFile(root_ / "err.txt");
    // A program killed by a signal gives -1, which no exit status can equal, so a crash is never
    // taken for an expected refusal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int generate(const fs::path& dir, int count, int seed) {
    return run(tool("tvxgen") + " " + dir.string() + " " + std::to_string(count) + " --seed " +
               std::to_string(seed));
  }

  fs::path root_;
  fs::path oldCwd_;
  std::string lastError_;
};

TEST_F(ToolsTest, SameSeedGivesTheSameBytes) {
  // The same directory name under two parents: the recorded data directory is C:\DB in both.
  const fs::path a = root_ / "one" / "DB";
  const fs::path b = root_ / "two" / "DB";
  const fs::path c = root_ / "three" / "DB";
  ASSERT_EQ(generate(a, 3000, 5), 0) << lastError_;
  ASSERT_EQ(generate(b, 3000, 5), 0) << lastError_;
  ASSERT_EQ(generate(c, 3000, 6), 0) << lastError_;
  int files = 0;
  // The walk follows the first directory. A file missing from the second reads as "" and so
  // differs from any file that has contents.
  for (const auto& entry : fs::directory_iterator(a)) {
    const fs::path name = entry.path().filename();
    EXPECT_EQ(readFile(a / name), readFile(b / name)) << name;
    ++files;
  }
  EXPECT_EQ(files, 11);  // 3 record files, 5 tables, CONFILE.TXT and 2 substitute lists
  // Without this a generator that ignored its seed would pass.
  EXPECT_NE(readFile(a / "DREC.FIL"), readFile(c / "DREC.FIL"));
}

TEST_F(ToolsTest, MakesACompleteDataBaseThatLoads) {
  const fs::path db = root_ / "home" / "C" / "GEN";
  // Only the parent is made; the generator creates the data base directory itself.
  fs::create_directories(db.parent_path());
  ASSERT_EQ(generate(db, 2500, 1), 0) << lastError_;
  // The file names used below, such as TRACK, DREC and TPGROUP.TXT, carry no directory and are
  // looked up in the current one.
  fs::current_path(db);

  // Tables as the start-up loads them.
  tables::DescriptionTables t;
  tables::TableLoadFailure failure;
  ASSERT_TRUE(tables::loadDescriptionTablesStatus(t, true, "C:\\GEN", failure).ok()) << failure.file;
  EXPECT_EQ(t.vatPaymentEntry, 2);
  EXPECT_EQ(t.vatReceiptEntry, 3);
  EXPECT_GE(t.types.count(), 30);
  EXPECT_GE(t.custSupp.count(), 200);
  EXPECT_GE(t.accounts.count(), 4);
  // Entry texts are padded to 14 characters, so the eight spaces belong to the value.
  EXPECT_EQ(tables::entryText(t.vat, 2), "No Vat        ");
  EXPECT_TRUE(t.typeGroupMap.built());
  // A map built for a different number of entries would leave some codes without a group.
  EXPECT_EQ(t.typeGroupMap.size(), t.types.count());
  EXPECT_EQ(t.accountGroupMap.size(), t.accounts.count());
  // The tenth character is the one loadBook tests in tools/export_book.cpp; being 0, it means that
  // VAT is in use.
  EXPECT_EQ(readFile(db / "CONFILE.TXT"), "0000000000010000\r\n");
  platform::setHidden("TPGROUP.TXT", true);  // probe: does this file system keep attributes?
  if (platform::isHidden("TPGROUP.TXT")) {
    // The probe's mark is taken off again, and the other names are checked only where the mark was
    // kept. Elsewhere the hidden attribute cannot be tested at all.
    platform::setHidden("TPGROUP.TXT", false);
    for (const char* name : {"TVAT.TXT", "TTYPE.TXT", "TSTYPE.TXT", "TCSID.TXT", "TACTYPE.TXT",
                             "CONFILE.TXT"}) {
      EXPECT_TRUE(platform::isHidden(name)) << name;
    }
  }

  // The counters record names the directory and a free next record number.
  const store::RecordFileHandle track = store::openRecordFile("TRACK", false, 0);
  // Handle 0 means that the file did not open.
  ASSERT_NE(track, 0);
  shell::CountersBytes bytes{};
  // findRecord returns the length of the record it found, or 0 for none, as the search for the
  // free number below relies on.
  ASSERT_EQ(store::findRecord(track, bytes, shell::kCountersKey), shell::kCountersRecordSize);
  store::closeRecordFile(track);
  const shell::CountersRecord counters = shell::unpackCountersRecord(bytes);
  EXPECT_EQ(counters.dataDirectory, "C:\\GEN");
  EXPECT_GT(counters.idCounter, 1);
  EXPECT_GE(counters.standingOrderCounter, 1);

  const store::RecordFileHandle drec = store::openRecordFile("DREC", false, 0);
  ASSERT_NE(drec, 0);
  EXPECT_EQ(store::countRecords(drec, 0), 2500);
  PackedTransaction record{};
  // If the counter pointed at a number in use, the first entry made in the generated data base
  // would collide with an existing id.
  EXPECT_EQ(store::findRecord(drec, record, formatRecordId(counters.idCounter)), 0)
      << "the next record number is free";
  store::closeRecordFile(drec);
}

TEST_F(ToolsTest, TransactionsListsEveryRecordDecoded) {
  const fs::path db = root_ / "db";
  ASSERT_EQ(generate(db, 3000, 3), 0) << lastError_;
  std::string live, all;
  ASSERT_EQ(run(tool("tvxfile") + " transactions " + db.string(), &live), 0) << lastError_;
  // Given as a file here and as a directory above: the program takes both.
  ASSERT_EQ(run(tool("tvxfile") + " transactions --all " + (db / "DREC.FIL").string(), &all), 0);
  const std::vector<std::string> liveLines = splitLines(live);
  const std::vector<std::string> allLines = splitLines(all);
  EXPECT_EQ(allLines.size(), 3000u);
  int deleted = 0;
  std::map<std::string, int> labels;
  std::set<std::string> ids;
  // Allows the years 2020 to 2025 only.
  const std::regex date(R"(\d\d/\d\d/20(2[0-5]))");
  const std::regex amount(R"(-?\d+\.\d\d)");
  // VAT appears either as an amount with four decimals or as "code N", when the record holds a VAT
  // code in place of an amount.
  const std::regex vat(R"(-?\d+\.\d{4}|code \d+)");
  for (const std::string& line : allLines) {
    const std::vector<std::string> f = fields(line);
    // An assertion, because the indexes below would run past the end of a shorter line.
    ASSERT_EQ(f.size(), 15u) << line;
    if (f[0] == "deleted") {
      ++deleted;
      // Deleted lines are only counted, so an id shared with a deleted record is not reported as a
      // duplicate.
      continue;
    }
    ASSERT_EQ(f[0], "live") << line;
    EXPECT_EQ(f[1].size(), 6u) << line;
    // insert reports false when the id is already in the set.
    EXPECT_TRUE(ids.insert(f[1]).second) << "duplicate id " << f[1];
    EXPECT_TRUE(std::regex_match(f[3], date)) << line;
    EXPECT_TRUE(std::regex_match(f[9], amount)) << line;
    EXPECT_TRUE(std::regex_match(f[10], vat)) << line;
    EXPECT_EQ(f[12].size(), 2u) << line;
    ++labels[f[13]];
  }
  EXPECT_GT(deleted, 0);
  EXPECT_EQ(liveLines.size(), allLines.size() - static_cast<std::size_t>(deleted));
  for (const char* label : {"", "*Edited record*", "*Part Transfer* ", "*Ready Invoice*",
                            "*Summary record*"}) {
    // A label that never occurred is created here with a count of 0 and fails the check. The space
    // after "*Part Transfer*" is part of the label.
    EXPECT_GT(labels[label], 0) << '"' << label << '"';
  }
  EXPECT_GT(labels["*Standing Order*"] + labels["*S/O  Transfer*"], 0);
}

TEST_F(ToolsTest, TransactionsDecodesEachFieldExactly) {
  fs::create_directories(root_ / "hand");
  fs::current_path(root_ / "hand");
  ASSERT_TRUE(store::createRecordFile("DREC", false, 1, shell::kTransactionFileKey));
  const store::RecordFileHandle h = store::openRecordFile("DREC", true, 0);
  ASSERT_NE(h, 0);
  TransactionRecord r;
  r.recordId = "*S/007";
  r.reference = "CHQ101";
  // The literal is split because a hex escape takes in every hex digit that follows: "\x9C5" would
  // be read as one escape. In the listing the pound sign comes out as UTF-8 and the tab as a
  // circle, since a real tab would start a new column.
  r.description = "Fuel \x9C" "5 off\ttab";  // CP437 pound sign and a tab byte
  // A leap day in a century year, which a simplified calendar rule would get wrong.
  r.date = julianDay(29, 2, 2000);
  r.accountCode = 3;
  r.custSuppCode = 1204;
  r.typeCode = 4;
  r.typeGroupCode = 0;
  r.quantity = -7;
  r.amount = -1234.5;
  // Stored in the same field as an amount, but listed as "code 2"; the second record's 18.3862
  // keeps its four decimals.
  r.vat = vatCodeValue(2);
  r.auditMark = "p";
  r.flags = kFlagTransferPart | kFlagIncoming;
  PackedTransaction bytes = packTransaction(r);
  ASSERT_TRUE(store::addRecord(h, bytes));
  r.recordId = "2     ";
  r.description = "Rent";
  r.amount = -0.001;  // shows as 0.00, not -0.00
  r.vat = 18.3862;
  r.auditMark = "";
  r.flags = kFlagToBeInvoiced;
  bytes = packTransaction(r);
  ASSERT_TRUE(store::addRecord(h, bytes));
  // Added and then deleted, so that it stays in the file as a deleted record: --all must show it
  // and the plain listing must not.
  r.recordId = "3     ";
  bytes = packTransaction(r);
  ASSERT_TRUE(store::addRecord(h, bytes));
  ASSERT_TRUE(store::deleteRecord(h, bytes));
  // Closed before the program starts, so that the other process reads a finished file.
  ASSERT_TRUE(store::closeRecordFile(h));

  std::string out;
  ASSERT_EQ(run(tool("tvxfile") + " transactions --all .", &out), 0) << lastError_;
  EXPECT_EQ(out,
            "live\t*S/007\tCHQ101\t29/02/2000\t3\t1204\t4\t0\t-7\t-1234.50\tcode 2\tp\t05\t"
            "*S/O  Transfer*\tFuel \u00a35 off\u25cbtab\n"
            "live\t2     \tCHQ101\t29/02/2000\t3\t1204\t4\t0\t-7\t0.00\t18.3862\t\t10\t"
            "*Ready Invoice*\tRent\n"
            "deleted\t3     \tCHQ101\t29/02/2000\t3\t1204\t4\t0\t-7\t0.00\t18.3862\t\t10\t"
            "*Ready Invoice*\tRent\n");
  // Of the three records the deleted one drops out when --all is not given.
  ASSERT_EQ(run(tool("tvxfile") + " transactions DREC.FIL", &out), 0);
  EXPECT_EQ(splitLines(out).size(), 2u);
}

TEST_F(ToolsTest, TransactionsReportsRecordsThatAreNotTransactions) {
  fs::create_directories(root_ / "bad");
  fs::current_path(root_ / "bad");
  ASSERT_TRUE(store::createRecordFile("DREC", false, 1, shell::kTransactionFileKey));
  const store::RecordFileHandle h = store::openRecordFile("DREC", true, 0);
  ASSERT_NE(h, 0);
  // The leading 6 is the length of the key, then come its six characters and three bytes of data:
  // 1 + 6 + 3 = 10, the length that the message must name.
  const std::uint8_t shortRecord[] = {6, 'S', 'H', 'O', 'R', 'T', ' ', 1, 2, 3};
  ASSERT_TRUE(store::addRecord(h, shortRecord));
  TransactionRecord r;
  r.recordId = "9     ";
  const PackedTransaction bytes = packTransaction(r);
  ASSERT_TRUE(store::addRecord(h, bytes));
  ASSERT_TRUE(store::closeRecordFile(h));
  // The listing is asked for by directory, so the program has to find the file whatever the case
  // of its name.
  fs::rename("DREC.FIL", "drec.fil");  // a data base written in lower case

  std::string out;
  // Status 1 means that the listing ran but met records it could not decode; status 2 below means
  // that it could not start, for want of a file or an argument.
  EXPECT_EQ(run(tool("tvxfile") + " transactions .", &out), 1);
  EXPECT_NE(lastError_.find("10 bytes long, not a transaction"), std::string::npos) << lastError_;
  EXPECT_EQ(splitLines(out).size(), 1u);  // the sound record is still listed

  EXPECT_EQ(run(tool("tvxfile") + " transactions " + (root_ / "nothing").string(), &out), 2);
  EXPECT_EQ(run(tool("tvxfile") + " transactions", &out), 2);
}

TEST_F(ToolsTest, GeneratorRefusesBadArgumentsAndExistingDataBases) {
  // In turn: no count, a count with a letter after it, a count above the limit, and two options
  // without their value.
  EXPECT_EQ(run(tool("tvxgen") + " " + (root_ / "x").string()), 2);
  EXPECT_EQ(run(tool("tvxgen") + " " + (root_ / "x").string() + " 12a"), 2);
  EXPECT_EQ(run(tool("tvxgen") + " " + (root_ / "x").string() + " 1500001"), 2);
  EXPECT_EQ(run(tool("tvxgen") + " " + (root_ / "x").string() + " 5 --seed"), 2);
  EXPECT_EQ(run(tool("tvxgen") + " " + (root_ / "x").string() + " 5 --user"), 2);
  const fs::path db = root_ / "db";
  ASSERT_EQ(generate(db, 10, 1), 0);
  const std::string before = readFile(db / "DREC.FIL");
  // The arguments are in order this time, so the status is 1 and not 2, and the records of the
  // first run must stay byte for byte.
  EXPECT_EQ(generate(db, 20, 2), 1);
  EXPECT_NE(lastError_.find("already holds a data base"), std::string::npos) << lastError_;
  EXPECT_EQ(readFile(db / "DREC.FIL"), before);
  // An empty data base is a fresh one: counter 1, no records.
  const fs::path empty = root_ / "empty";
  ASSERT_EQ(generate(empty, 0, 1), 0);
  std::string out;
  ASSERT_EQ(run(tool("tvxfile") + " transactions --all " + empty.string(), &out), 0);
  EXPECT_EQ(out, "");
}

TEST_F(ToolsTest, UserOptionNamesTheBookKeeperInTheCountersRecord) {
  const fs::path db = root_ / "home" / "C" / "NAMED";
  fs::create_directories(db.parent_path());
  ASSERT_EQ(run(tool("tvxgen") + " " + db.string() +
                " 0 --user 'Upton Joinery and Sons of Norfolk Ltd'"),
            0)
      << lastError_;
  // The 55-byte counters record after TRACK.FIL's header, key table and root (415 bytes) and
  // the record's own 7-byte head: key, user name cut to 25, 1 January 2020 (Julian day
  // 2458850), record counter 1 and standing-order counter 1 of a data base with nothing stored.
  const std::string track = readFile(db / "TRACK.FIL");
  // 7 bytes of head and 55 of counters make the 62.
  ASSERT_EQ(track.size(), 415u + 62u);
  // Lengths are passed wherever a piece contains zero bytes, as a plain literal would end at the
  // first one. "\x08" stands apart from "C:" because C is a hex digit and would join the escape.
  // The pieces add up to 55: 7 for the key, 26 for the name, 4 for the date, 4 for the counter, 9
  // for the directory, 3 of padding and 2 for the last counter.
  const std::string expected = std::string("\x06     1") + "\x19" "Upton Joinery and Sons of" +
                               std::string("\xe2\x84\x25\x00", 4) +
                               std::string("\x01\x00\x00\x00", 4) + "\x08" "C:\\NAMED" +
                               std::string(3, '\0') + std::string("\x01\x00", 2);
  // Bytes 420 to 474 of the 477.
  EXPECT_EQ(track.substr(415 + 5, 55), expected);
}

}  // namespace
}  // namespace talvex::transactions
