// store_bench: the record store and SQLite doing the same work, side by side.
//
//   store_bench [--sizes N1,N2,...] [--repeat R]      (defaults 100000,1000000 and 3)
//
// For each N and each engine a child process (this program again, with --child) builds a fresh
// data base in a temporary directory and runs these steps, each timed once by Google Benchmark:
//
//   add                    N records keyed by formatRecordId(2 .. N+1), the identifiers the
//                          system issues, in that order, one transaction (SQLite) or one flush
//                          (ours: flushRecordFile, i.e. fsync) for the whole step
//   find_random            every stored key once, in a fixed pseudo-random order
//   walk_key_order         all records in ascending key order
//   walk_storage_order     all records in storage order (SQLite: rowid order)
//   count_records          countRecords(h, 0) / SELECT count(*)
//   delete_tenth           every tenth record (identifier number ending in 0)
//   update_in_place_tenth  every tenth record (ending in 1) rewritten with 74 new bytes
//   update_growing_tenth   every tenth record (ending in 2) rewritten with 100 bytes, so it
//                          moves to the end of our file
//
// With --repeat R every timed child runs R times and each figure is the best of them (the
// machine may be busy with other work). Our store's child also times countRecords against one plain sequential read of the same
// file (best of five each, file in the page cache for both). Each child reports its peak
// resident memory (VmHWM) at the end. The parent prints one table:
//
//   operation N ours_ms sqlite_ms ratio
//
// then countRecords against the plain read, the peaks, and, from a third child that runs the
// same steps on a store over a counting file layer ("ours-io", not timed), how many reads and
// writes of the file each step made: each is one system call of the POSIX layer, which is where
// most of our store's time goes. Last comes the list of targets missed (ours/sqlite <= 1.0,
// countRecords within 2x of the plain read, peak under 32 MiB and not growing with N).
//
// The store's bulk mode (setBulkWrites: writes held in memory and written out at each flush, or
// whenever about 1 MiB is held) runs the same steps in children of its own ("ours-bulk", timed,
// and "ours-bulk-io", counted). Its rows follow the default ones, named after the writing steps
// with "_bulk" appended (add_bulk, ...), against the same SQLite figures; the steps that only
// read are the same code in both modes and get no rows of their own.
//
// The SQLite peer: one table `t(k TEXT PRIMARY KEY, v BLOB)`, the 6-character identifier as k,
// the 74-byte record as v, SQLite's default settings (rollback journal, synchronous FULL), one
// transaction per step. Every step checks its results (counts, key order, record bytes); a
// wrong result fails the run instead of being timed.
//
// Identifiers have 6 characters, so formatRecordId(1000000) and formatRecordId(1000001) are both
// cut to "100000", a key already stored: at N = 1,000,000 both stores refuse those two adds as
// duplicates (checked), and the later steps work on the 999,998 distinct records.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "store/file_layer.h"
#include "store/record_file.h"
#include "transactions/record/transaction_record.h"

namespace talvex::bench {
namespace {

namespace st = talvex::store;

constexpr int kRecordLength = 74;
constexpr int kGrownLength = 100;
constexpr std::int64_t kLargestRecordNumber = 999999;

// ---- the work ---------------------------------------------------------------------------------

// A bijection of [0, m) that looks random: a four-round Feistel network over the smallest
// even-bit power of two >= m, walked until it lands inside the range. Needs no memory, so it
// adds nothing to the peaks being measured.
class Shuffle {
 public:
  explicit Shuffle(std::uint32_t m) : m_(m) {
    while ((1u << (2 * half_)) < m_) ++half_;
    mask_ = (1u << half_) - 1;
  }
  std::uint32_t at(std::uint32_t j) const {
    std::uint32_t x = j;
    do {
      x = permute(x);
    } while (x >= m_);
    return x;
  }

 private:
  std::uint32_t permute(std::uint32_t x) const {
    std::uint32_t left = x >> half_;
    std::uint32_t right = x & mask_;
    static constexpr std::uint32_t kRoundKeys[4] = {0x9e3779b9u, 0x7f4a7c15u, 0x85ebca6bu, 0xc2b2ae35u};
    for (std::uint32_t k : kRoundKeys) {
      std::uint32_t f = (right ^ k) * 0x27d4eb2du;
      f ^= f >> 15;
      const std::uint32_t next = left ^ (f & mask_);
      left = right;
      right = next;
    }
    return (left << half_) | right;
  }
  std::uint32_t m_;
  std::uint32_t half_ = 1;
  std::uint32_t mask_ = 1;
};

struct Workload {
  std::int64_t n = 0;
  // Identifier numbers 2 .. lastDistinct give distinct keys; later ones repeat one of them.
  std::int64_t lastDistinct = 0;
  std::int64_t distinct() const { return lastDistinct - 1; }
  std::int64_t refusedAdds() const { return n - distinct(); }

  explicit Workload(std::int64_t count)
      : n(count), lastDistinct(std::min<std::int64_t>(count + 1, kLargestRecordNumber)) {}

  static std::string key(std::int64_t number) { return transactions::formatRecordId(number); }

  // The record of identifier `number`, shaped like a transaction: byte 0 the identifier's
  // length byte, bytes 1..6 the identifier (the key), then bytes that depend on number and
  // version.
  static void record(std::int64_t number, int version, int length, std::uint8_t* out) {
    const std::string k = key(number);
    out[0] = 6;
    std::memcpy(out + 1, k.data(), 6);
    for (int i = 7; i < length; ++i)
      out[i] = static_cast<std::uint8_t>((number * 31 + i * 7 + version * 101) & 0xff);
  }

  bool deletedByStep(std::int64_t number) const { return number % 10 == 0; }
  bool updatedInPlace(std::int64_t number) const { return number % 10 == 1; }
  bool updatedGrowing(std::int64_t number) const { return number % 10 == 2; }
  std::int64_t countWhere(bool (Workload::*pick)(std::int64_t) const) const {
    std::int64_t c = 0;
    for (std::int64_t i = 2; i <= lastDistinct; ++i) c += (this->*pick)(i) ? 1 : 0;
    return c;
  }
};

// Sums every byte read so that no read can be optimised away.
std::uint64_t checksum(const std::uint8_t* p, std::size_t n) {
  std::uint64_t s = 0;
  for (std::size_t i = 0; i < n; ++i) s += p[i];
  return s;
}

std::string sformat(const char* fmt, auto... args) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// One engine's implementation of every step. Each step returns "" when its results were right,
// else what went wrong.
class Engine {
 public:
  virtual ~Engine() = default;
  virtual std::string open() = 0;
  virtual std::string add() = 0;
  virtual std::string findRandom() = 0;
  virtual std::string walkKeyOrder() = 0;
  virtual std::string walkStorageOrder() = 0;
  virtual std::string count() = 0;
  virtual std::string deleteTenth() = 0;
  virtual std::string updateInPlaceTenth() = 0;
  virtual std::string updateGrowingTenth() = 0;
  virtual std::string close() = 0;
  std::uint64_t sink = 0;
};

// ---- our record store ---------------------------------------------------------------------------

class OurStore : public Engine {
 public:
  OurStore(st::RecordStore& store, const Workload& w, bool bulk = false)
      : s_(store), w_(w), buf_(256), bulk_(bulk) {}

  std::string open() override {
    static const std::int16_t kDrecKey[] = {3, 6, 1, -1};
    if (!s_.createRecordFile("DREC", false, 1, kDrecKey))
      return sformat("createRecordFile status %d", s_.recordFileStatus());
    h_ = s_.openRecordFile("DREC", true, 0);
    if (h_ == 0) return sformat("openRecordFile status %d", s_.recordFileStatus());
    if (bulk_ && !s_.setBulkWrites(h_, true)) return sformat("setBulkWrites status %d", s_.recordFileStatus());
    return "";
  }

  std::string add() override {
    std::uint8_t rec[kRecordLength];
    std::int64_t refused = 0;
    for (std::int64_t i = 2; i <= w_.n + 1; ++i) {
      Workload::record(i, 0, kRecordLength, rec);
      if (!s_.addRecord(h_, rec)) {
        if (s_.recordFileStatus() != st::DuplicateOnAdd) return sformat("add %" PRId64 ": status %d", i, s_.recordFileStatus());
        ++refused;
      }
    }
    if (refused != w_.refusedAdds()) return sformat("%" PRId64 " adds refused", refused);
    return flush();
  }

  std::string findRandom() override {
    const Shuffle order(static_cast<std::uint32_t>(w_.distinct()));
    for (std::int64_t j = 0; j < w_.distinct(); ++j) {
      const std::int64_t number = 2 + order.at(static_cast<std::uint32_t>(j));
      const std::string k = Workload::key(number);
      if (s_.findRecord(h_, buf_, k) != kRecordLength || std::memcmp(buf_.data() + 1, k.data(), 6) != 0)
        return sformat("find %" PRId64 ": status %d", number, s_.recordFileStatus());
      sink += buf_[kRecordLength - 1];
    }
    return "";
  }

  std::string walkKeyOrder() override {
    std::int64_t seen = 0;
    char last[6] = {};
    for (int len = s_.firstByKey(h_, buf_); len > 0; len = s_.nextByKey(h_, buf_)) {
      if (seen > 0 && std::memcmp(last, buf_.data() + 1, 6) >= 0) return "keys out of order";
      std::memcpy(last, buf_.data() + 1, 6);
      sink += checksum(buf_.data(), static_cast<std::size_t>(len));
      ++seen;
    }
    if (s_.recordFileStatus() != st::EndOfKeyOrder) return sformat("key walk ended with %d", s_.recordFileStatus());
    if (seen != w_.distinct()) return sformat("key walk saw %" PRId64, seen);
    return "";
  }

  std::string walkStorageOrder() override {
    std::int64_t seen = 0;
    for (int len = s_.firstInFile(h_, buf_); len != 0; len = s_.nextInFile(h_, buf_)) {
      if (len < 0) continue;
      sink += checksum(buf_.data(), static_cast<std::size_t>(len));
      ++seen;
    }
    if (s_.recordFileStatus() != st::EndOfFile) return sformat("storage walk ended with %d", s_.recordFileStatus());
    if (seen != w_.distinct()) return sformat("storage walk saw %" PRId64, seen);
    return "";
  }

  std::string count() override {
    const std::int32_t c = s_.countRecords(h_, 0);
    if (s_.recordFileStatus() != st::Ok || c != w_.distinct()) return sformat("countRecords %d status %d", c, s_.recordFileStatus());
    return "";
  }

  // One plain sequential read of the whole file, the yardstick of countRecords.
  std::string plainRead() {
    const int fd = ::open("DREC.FIL", O_RDONLY);
    if (fd < 0) return sformat("open DREC.FIL: %s", std::strerror(errno));
    std::vector<std::uint8_t> block(64 * 1024);
    std::int64_t total = 0;
    for (;;) {
      const ssize_t got = ::read(fd, block.data(), block.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ::close(fd);
        return sformat("read DREC.FIL: %s", std::strerror(errno));
      }
      if (got == 0) break;
      sink += block[0];
      total += got;
    }
    ::close(fd);
    if (total == 0) return "DREC.FIL is empty";
    return "";
  }

  std::string deleteTenth() override {
    for (std::int64_t i = 2; i <= w_.lastDistinct; ++i) {
      if (!w_.deletedByStep(i)) continue;
      if (s_.findRecord(h_, buf_, Workload::key(i)) != kRecordLength) return sformat("find %" PRId64 " for delete", i);
      if (!s_.deleteRecord(h_, std::span<const std::uint8_t>(buf_.data(), kRecordLength)))
        return sformat("delete %" PRId64 ": status %d", i, s_.recordFileStatus());
    }
    return flush();
  }

  std::string updateInPlaceTenth() override { return updateTenth(&Workload::updatedInPlace, kRecordLength); }
  std::string updateGrowingTenth() override { return updateTenth(&Workload::updatedGrowing, kGrownLength); }

  std::string close() override {
    const std::int64_t live = w_.distinct() - w_.countWhere(&Workload::deletedByStep);
    const std::int32_t c = s_.countRecords(h_, 1);
    if (c != live) return sformat("%d live records at the end, expected %" PRId64, c, live);
    if (!s_.closeRecordFile(h_)) return sformat("closeRecordFile status %d", s_.recordFileStatus());
    return "";
  }

 private:
  std::string flush() {
    if (!s_.flushRecordFile(h_)) return sformat("flushRecordFile status %d", s_.recordFileStatus());
    return "";
  }

  std::string updateTenth(bool (Workload::*pick)(std::int64_t) const, int length) {
    std::uint8_t rec[kGrownLength];
    for (std::int64_t i = 2; i <= w_.lastDistinct; ++i) {
      if (!(w_.*pick)(i)) continue;
      if (s_.findRecord(h_, buf_, Workload::key(i)) != kRecordLength) return sformat("find %" PRId64 " for update", i);
      Workload::record(i, length, length, rec);
      if (!s_.updateRecord(h_, std::span<const std::uint8_t>(rec, static_cast<std::size_t>(length))))
        return sformat("update %" PRId64 ": status %d", i, s_.recordFileStatus());
    }
    return flush();
  }

  st::RecordStore& s_;
  const Workload& w_;
  std::vector<std::uint8_t> buf_;
  bool bulk_ = false;
  st::RecordFileHandle h_ = 0;
};

// Counts the calls the store makes on its files: the "ours-io" run uses it to show where the
// time of each step goes (every read and write is one system call of the POSIX layer).
struct IoCounts {
  std::int64_t reads = 0, writes = 0, syncs = 0, readBytes = 0, writeBytes = 0;
};

class CountingFile : public st::StoreFile {
 public:
  CountingFile(std::unique_ptr<st::StoreFile> inner, IoCounts& counts)
      : inner_(std::move(inner)), counts_(counts) {}
  bool readAt(std::int64_t pos, void* buf, std::size_t n) override {
    ++counts_.reads;
    counts_.readBytes += static_cast<std::int64_t>(n);
    return inner_->readAt(pos, buf, n);
  }
  bool writeAt(std::int64_t pos, const void* buf, std::size_t n) override {
    ++counts_.writes;
    counts_.writeBytes += static_cast<std::int64_t>(n);
    return inner_->writeAt(pos, buf, n);
  }
  bool size(std::int64_t& bytes) override { return inner_->size(bytes); }
  bool truncate(std::int64_t bytes) override { return inner_->truncate(bytes); }
  bool sync() override {
    ++counts_.syncs;
    return inner_->sync();
  }

 private:
  std::unique_ptr<st::StoreFile> inner_;
  IoCounts& counts_;
};

class CountingFileLayer : public st::FileLayer {
 public:
  explicit CountingFileLayer(st::FileLayer& inner) : inner_(inner) {}
  bool exists(const std::string& dosName) override { return inner_.exists(dosName); }
  std::unique_ptr<st::StoreFile> open(const std::string& dosName, bool writable) override {
    return wrap(inner_.open(dosName, writable));
  }
  std::unique_ptr<st::StoreFile> create(const std::string& dosName) override {
    return wrap(inner_.create(dosName));
  }
  IoCounts counts;

 private:
  std::unique_ptr<st::StoreFile> wrap(std::unique_ptr<st::StoreFile> f) {
    if (!f) return nullptr;
    return std::make_unique<CountingFile>(std::move(f), counts);
  }
  st::FileLayer& inner_;
};

// ---- SQLite -------------------------------------------------------------------------------------

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }
  std::string error() const { return sqlite3_errmsg(db_); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

class Sqlite : public Engine {
 public:
  explicit Sqlite(const Workload& w) : w_(w), buf_(256) {}
  ~Sqlite() override {
    if (db_) sqlite3_close(db_);
  }

  std::string open() override {
    if (sqlite3_open("bench.db", &db_) != SQLITE_OK) return "sqlite3_open failed";
    return exec("CREATE TABLE t(k TEXT PRIMARY KEY, v BLOB)");
  }

  std::string add() override {
    return inTransaction([&]() -> std::string {
      Statement ins(db_, "INSERT INTO t(k, v) VALUES(?, ?)");
      if (!ins) return ins.error();
      std::uint8_t rec[kRecordLength];
      std::int64_t refused = 0;
      for (std::int64_t i = 2; i <= w_.n + 1; ++i) {
        Workload::record(i, 0, kRecordLength, rec);
        sqlite3_bind_text(ins.get(), 1, reinterpret_cast<const char*>(rec + 1), 6, SQLITE_STATIC);
        sqlite3_bind_blob(ins.get(), 2, rec, kRecordLength, SQLITE_STATIC);
        const int rc = sqlite3_step(ins.get());
        sqlite3_reset(ins.get());
        if (rc == SQLITE_CONSTRAINT) {
          ++refused;
        } else if (rc != SQLITE_DONE) {
          return sformat("insert %" PRId64 ": %s", i, sqlite3_errmsg(db_));
        }
      }
      if (refused != w_.refusedAdds()) return sformat("%" PRId64 " inserts refused", refused);
      return "";
    });
  }

  std::string findRandom() override {
    return inTransaction([&]() -> std::string {
      Statement sel(db_, "SELECT v FROM t WHERE k = ?");
      if (!sel) return sel.error();
      const Shuffle order(static_cast<std::uint32_t>(w_.distinct()));
      for (std::int64_t j = 0; j < w_.distinct(); ++j) {
        const std::int64_t number = 2 + order.at(static_cast<std::uint32_t>(j));
        const std::string k = Workload::key(number);
        sqlite3_bind_text(sel.get(), 1, k.data(), 6, SQLITE_STATIC);
        if (sqlite3_step(sel.get()) != SQLITE_ROW || sqlite3_column_bytes(sel.get(), 0) != kRecordLength) {
          sqlite3_reset(sel.get());
          return sformat("select %" PRId64 ": %s", number, sqlite3_errmsg(db_));
        }
        std::memcpy(buf_.data(), sqlite3_column_blob(sel.get(), 0), kRecordLength);
        sqlite3_reset(sel.get());
        if (std::memcmp(buf_.data() + 1, k.data(), 6) != 0) return sformat("select %" PRId64 ": wrong record", number);
        sink += buf_[kRecordLength - 1];
      }
      return "";
    });
  }

  std::string walkKeyOrder() override { return walk("SELECT k, v FROM t ORDER BY k", true); }
  std::string walkStorageOrder() override { return walk("SELECT k, v FROM t", false); }

  std::string count() override {
    return inTransaction([&]() -> std::string {
      Statement sel(db_, "SELECT count(*) FROM t");
      if (!sel) return sel.error();
      if (sqlite3_step(sel.get()) != SQLITE_ROW) return sel.error();
      const std::int64_t c = sqlite3_column_int64(sel.get(), 0);
      if (c != w_.distinct()) return sformat("count(*) %" PRId64, c);
      return "";
    });
  }

  std::string deleteTenth() override {
    return inTransaction([&]() -> std::string {
      Statement del(db_, "DELETE FROM t WHERE k = ?");
      if (!del) return del.error();
      for (std::int64_t i = 2; i <= w_.lastDistinct; ++i) {
        if (!w_.deletedByStep(i)) continue;
        const std::string k = Workload::key(i);
        sqlite3_bind_text(del.get(), 1, k.data(), 6, SQLITE_STATIC);
        const int rc = sqlite3_step(del.get());
        sqlite3_reset(del.get());
        if (rc != SQLITE_DONE || sqlite3_changes(db_) != 1) return sformat("delete %" PRId64 ": %s", i, sqlite3_errmsg(db_));
      }
      return "";
    });
  }

  std::string updateInPlaceTenth() override { return updateTenth(&Workload::updatedInPlace, kRecordLength); }
  std::string updateGrowingTenth() override { return updateTenth(&Workload::updatedGrowing, kGrownLength); }

  std::string close() override {
    const std::int64_t live = w_.distinct() - w_.countWhere(&Workload::deletedByStep);
    Statement sel(db_, "SELECT count(*) FROM t");
    if (!sel || sqlite3_step(sel.get()) != SQLITE_ROW) return "final count failed";
    const std::int64_t c = sqlite3_column_int64(sel.get(), 0);
    if (c != live) return sformat("%" PRId64 " rows at the end, expected %" PRId64, c, live);
    return "";
  }

 private:
  std::string exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string why = err ? err : "sqlite3_exec failed";
      sqlite3_free(err);
      return why;
    }
    return "";
  }

  std::string inTransaction(const std::function<std::string()>& body) {
    std::string why = exec("BEGIN");
    if (!why.empty()) return why;
    why = body();
    if (!why.empty()) {
      exec("ROLLBACK");
      return why;
    }
    return exec("COMMIT");
  }

  std::string walk(const char* sql, bool ordered) {
    return inTransaction([&]() -> std::string {
      Statement sel(db_, sql);
      if (!sel) return sel.error();
      std::int64_t seen = 0;
      char last[6] = {};
      int rc;
      while ((rc = sqlite3_step(sel.get())) == SQLITE_ROW) {
        const int len = sqlite3_column_bytes(sel.get(), 1);
        if (len < 7 || len > static_cast<int>(buf_.size())) return "row of a wrong length";
        std::memcpy(buf_.data(), sqlite3_column_blob(sel.get(), 1), static_cast<std::size_t>(len));
        if (ordered && seen > 0 && std::memcmp(last, buf_.data() + 1, 6) >= 0) return "keys out of order";
        std::memcpy(last, buf_.data() + 1, 6);
        sink += checksum(buf_.data(), static_cast<std::size_t>(len));
        ++seen;
      }
      if (rc != SQLITE_DONE) return sel.error();
      if (seen != w_.distinct()) return sformat("walk saw %" PRId64, seen);
      return "";
    });
  }

  std::string updateTenth(bool (Workload::*pick)(std::int64_t) const, int length) {
    return inTransaction([&]() -> std::string {
      Statement upd(db_, "UPDATE t SET v = ? WHERE k = ?");
      if (!upd) return upd.error();
      std::uint8_t rec[kGrownLength];
      for (std::int64_t i = 2; i <= w_.lastDistinct; ++i) {
        if (!(w_.*pick)(i)) continue;
        Workload::record(i, length, length, rec);
        sqlite3_bind_blob(upd.get(), 1, rec, length, SQLITE_STATIC);
        sqlite3_bind_text(upd.get(), 2, reinterpret_cast<const char*>(rec + 1), 6, SQLITE_STATIC);
        const int rc = sqlite3_step(upd.get());
        sqlite3_reset(upd.get());
        if (rc != SQLITE_DONE || sqlite3_changes(db_) != 1) return sformat("update %" PRId64 ": %s", i, sqlite3_errmsg(db_));
      }
      return "";
    });
  }

  const Workload& w_;
  std::vector<std::uint8_t> buf_;
  sqlite3* db_ = nullptr;
};

// ---- child: one engine, one size, timed by Google Benchmark ----------------------------------

struct Step {
  const char* name;
  std::function<std::string()> run;
  int repetitions = 1;
};

const char* const kOperations[] = {"add",          "find_random",  "walk_key_order",        "walk_storage_order",
                                   "count_records", "delete_tenth", "update_in_place_tenth", "update_growing_tenth"};
// The steps that write, shown once more for the bulk mode.
const char* const kWritingOperations[] = {"add", "delete_tenth", "update_in_place_tenth", "update_growing_tenth"};

// Keeps the fastest real time (ms) of each benchmark's runs, and the first error.
class CollectingReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.run_name.function_name;
      if (run.error_occurred) {
        if (error.empty()) error = name + ": " + run.error_message;
        continue;
      }
      const double ms = run.GetAdjustedRealTime();  // in the benchmark's unit, milliseconds
      auto it = bestMs.find(name);
      if (it == bestMs.end() || ms < it->second) bestMs[name] = ms;
    }
  }
  std::map<std::string, double> bestMs;
  std::string error;
};

// Runs every step in `workDir` (made and removed by the parent, so nothing is left behind even
// when a child dies).
int runChild(const std::string& engineName, std::int64_t n, const std::string& workDir,
             const std::string& resultPath) {
  ::setenv("TALVEX_HOME", workDir.c_str(), 1);
  if (::chdir(workDir.c_str()) != 0) {
    std::perror("bench: chdir");
    return 1;
  }

  const Workload work(n);
  // "ours" is the store exactly as the programs use it; "ours-io" is the same store over a
  // counting file layer (its times are not reported, only its calls).
  st::PosixFileLayer posix;
  CountingFileLayer counting(posix);
  std::unique_ptr<st::RecordStore> countedStore;
  std::unique_ptr<Engine> engine;
  const bool bulk = engineName == "ours-bulk" || engineName == "ours-bulk-io";
  if (engineName == "ours" || engineName == "ours-bulk") {
    engine = std::make_unique<OurStore>(st::defaultRecordStore(), work, bulk);
  } else if (engineName == "ours-io" || engineName == "ours-bulk-io") {
    countedStore = std::make_unique<st::RecordStore>(counting);
    engine = std::make_unique<OurStore>(*countedStore, work, bulk);
  } else if (engineName == "sqlite") {
    engine = std::make_unique<Sqlite>(work);
  } else {
    std::fprintf(stderr, "bench: unknown engine %s\n", engineName.c_str());
    return 2;
  }
  if (std::string why = engine->open(); !why.empty()) {
    std::fprintf(stderr, "bench: %s: %s\n", engineName.c_str(), why.c_str());
    return 1;
  }

  Engine& e = *engine;
  std::vector<Step> steps = {
      {"add", [&] { return e.add(); }},
      {"find_random", [&] { return e.findRandom(); }},
      {"walk_key_order", [&] { return e.walkKeyOrder(); }},
      {"walk_storage_order", [&] { return e.walkStorageOrder(); }},
      {"count_records", [&] { return e.count(); }},
  };
  if (auto* ours = dynamic_cast<OurStore*>(engine.get())) {
    steps.push_back({"count_best_of_5", [&] { return e.count(); }, 5});
    steps.push_back({"plain_read_best_of_5", [ours] { return ours->plainRead(); }, 5});
  }
  steps.push_back({"delete_tenth", [&] { return e.deleteTenth(); }});
  steps.push_back({"update_in_place_tenth", [&] { return e.updateInPlaceTenth(); }});
  steps.push_back({"update_growing_tenth", [&] { return e.updateGrowingTenth(); }});

  std::map<std::string, IoCounts> io;
  for (const Step& s : steps) {
    const std::function<std::string()>* run = &s.run;
    IoCounts* stepIo = &io[s.name];
    benchmark::RegisterBenchmark(s.name,
                                 [run, stepIo, &counting](benchmark::State& state) {
                                   for (auto _ : state) {
                                     const IoCounts before = counting.counts;
                                     const std::string why = (*run)();
                                     const IoCounts& after = counting.counts;
                                     stepIo->reads = after.reads - before.reads;
                                     stepIo->writes = after.writes - before.writes;
                                     stepIo->syncs = after.syncs - before.syncs;
                                     stepIo->readBytes = after.readBytes - before.readBytes;
                                     stepIo->writeBytes = after.writeBytes - before.writeBytes;
                                     if (!why.empty()) {
                                       state.SkipWithError(why.c_str());
                                       break;
                                     }
                                   }
                                 })
        ->Iterations(1)
        ->Repetitions(s.repetitions)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  }
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::ClearRegisteredBenchmarks();
  benchmark::DoNotOptimize(e.sink);

  std::string why = reporter.error;
  if (why.empty()) why = engine->close();
  engine.reset();
  if (!why.empty()) {
    std::fprintf(stderr, "bench: %s N=%" PRId64 ": %s\n", engineName.c_str(), n, why.c_str());
    return 1;
  }

  std::vector<std::pair<std::string, std::string>> rows;
  for (const auto& [name, ms] : reporter.bestMs) rows.emplace_back(name, sformat("%.3f", ms));
  if (countedStore) {
    for (const auto& [name, c] : io)
      rows.emplace_back("io_" + name, sformat("%" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64, c.reads,
                                             c.writes, c.syncs, c.readBytes, c.writeBytes));
  }
  rows.emplace_back("peak_kib", std::to_string(peakResidentKiB()));
  if (::chdir("/") != 0) std::perror("bench: chdir /");
  if (!writeResults(resultPath, rows)) {
    std::fprintf(stderr, "bench: cannot write %s\n", resultPath.c_str());
    return 1;
  }
  return 0;
}

// ---- parent: every size, both engines, one table -------------------------------------------

double valueOf(const std::map<std::string, std::string>& r, const std::string& name) {
  auto it = r.find(name);
  return it == r.end() ? -1.0 : std::strtod(it->second.c_str(), nullptr);
}

// Keeps, for every figure, the smaller time (the larger peak) of two runs.
void keepBest(std::map<std::string, std::string>& best, const std::map<std::string, std::string>& run) {
  for (const auto& [name, value] : run) {
    auto it = best.find(name);
    if (it == best.end()) {
      best[name] = value;
    } else if (name.rfind("io_", 0) != 0) {
      const double old = std::strtod(it->second.c_str(), nullptr);
      const double now = std::strtod(value.c_str(), nullptr);
      if (name == "peak_kib" ? now > old : now < old) it->second = value;
    }
  }
}

int runAll(const std::vector<std::int64_t>& sizes, int repeats) {
  TempDir results("talvex-bench-results");
  if (results.path().empty()) {
    std::perror("bench: mkdtemp");
    return 1;
  }
  struct Figures {
    std::int64_t n;
    std::map<std::string, std::string> ours, sqlite, io, bulk, bulkIo;
  };
  std::vector<Figures> all;
  for (std::int64_t n : sizes) {
    Figures f{n, {}, {}, {}, {}, {}};
    for (int round = 0; round < repeats; ++round) {
      for (const char* engine : {"ours", "sqlite", "ours-bulk", "ours-io", "ours-bulk-io"}) {
        const std::string name = engine;
        if (round > 0 && (name == "ours-io" || name == "ours-bulk-io")) continue;  // counts do not vary
        const std::string out = results.path() + "/" + engine + "-" + std::to_string(n);
        const std::string work = out + ".work";
        if (::mkdir(work.c_str(), 0700) != 0) {
          std::perror("bench: mkdir");
          return 1;
        }
        std::fprintf(stderr, "bench: %s N=%" PRId64 " ...\n", engine, n);
        const int status = runSelf({"--child", engine, std::to_string(n), work, out});
        std::error_code ec;
        std::filesystem::remove_all(work, ec);
        if (status != 0) {
          std::fprintf(stderr, "bench: the %s run with N=%" PRId64 " failed\n", engine, n);
          return 1;
        }
        keepBest(name == "ours"        ? f.ours
                 : name == "sqlite"    ? f.sqlite
                 : name == "ours-bulk" ? f.bulk
                 : name == "ours-io"   ? f.io
                                       : f.bulkIo,
                 readResults(out));
      }
    }
    all.push_back(std::move(f));
  }

  std::vector<std::string> misses;
  std::printf("\nRecord store against SQLite (times in ms, ratio = ours / sqlite%s)\n",
              repeats > 1 ? sformat("; best of %d runs", repeats).c_str() : "");
  std::printf("%-22s %8s %10s %10s %7s\n", "operation", "N", "ours_ms", "sqlite_ms", "ratio");
  for (const Figures& f : all) {
    for (const char* op : kOperations) {
      const double ours = valueOf(f.ours, op);
      const double lite = valueOf(f.sqlite, op);
      const double ratio = lite > 0 ? ours / lite : 0;
      std::printf("%-22s %8" PRId64 " %10.1f %10.1f %7.2f\n", op, f.n, ours, lite, ratio);
      if (!(ratio <= 1.0)) misses.push_back(sformat("%s at N=%" PRId64 " (ratio %.2f)", op, f.n, ratio));
    }
  }
  for (const Figures& f : all) {
    for (const char* op : kWritingOperations) {
      const std::string name = std::string(op) + "_bulk";
      const double ours = valueOf(f.bulk, op);
      const double lite = valueOf(f.sqlite, op);
      const double ratio = lite > 0 ? ours / lite : 0;
      std::printf("%-22s %8" PRId64 " %10.1f %10.1f %7.2f\n", name.c_str(), f.n, ours, lite, ratio);
      if (!(ratio <= 1.0)) misses.push_back(sformat("%s at N=%" PRId64 " (ratio %.2f)", name.c_str(), f.n, ratio));
    }
  }

  std::printf("\ncountRecords against one plain sequential read of DREC.FIL (best of 5 each)\n");
  std::printf("%-22s %8s %10s %10s %7s\n", "operation", "N", "count_ms", "read_ms", "ratio");
  for (const Figures& f : all) {
    const double count = valueOf(f.ours, "count_best_of_5");
    const double read = valueOf(f.ours, "plain_read_best_of_5");
    const double ratio = read > 0 ? count / read : 0;
    std::printf("%-22s %8" PRId64 " %10.1f %10.1f %7.2f\n", "count_vs_plain_read", f.n, count, read, ratio);
    if (!(ratio <= 2.0)) misses.push_back(sformat("countRecords at N=%" PRId64 " is %.2fx a plain read", f.n, ratio));
  }

  std::printf("\nPeak resident memory of each run (MiB)\n");
  std::printf("%-22s %8s %10s %10s\n", "memory", "N", "ours_mib", "sqlite_mib");
  double firstPeak = -1;
  for (const Figures& f : all) {
    const double ours = valueOf(f.ours, "peak_kib") / 1024.0;
    const double lite = valueOf(f.sqlite, "peak_kib") / 1024.0;
    std::printf("%-22s %8" PRId64 " %10.1f %10.1f\n", "peak_rss", f.n, ours, lite);
    if (!(ours < 32.0)) misses.push_back(sformat("peak memory %.1f MiB at N=%" PRId64, ours, f.n));
    if (firstPeak < 0) firstPeak = ours;
    // "Does not grow with N": within 1 MiB of the smallest size's peak.
    else if (ours > firstPeak + 1.0) misses.push_back(sformat("peak memory grows: %.1f MiB at N=%" PRId64, ours, f.n));
  }
  double firstBulkPeak = -1;
  for (const Figures& f : all) {
    const double ours = valueOf(f.bulk, "peak_kib") / 1024.0;
    const double lite = valueOf(f.sqlite, "peak_kib") / 1024.0;
    std::printf("%-22s %8" PRId64 " %10.1f %10.1f\n", "peak_rss_bulk", f.n, ours, lite);
    if (!(ours < 32.0)) misses.push_back(sformat("bulk mode: peak memory %.1f MiB at N=%" PRId64, ours, f.n));
    if (firstBulkPeak < 0) firstBulkPeak = ours;
    else if (ours > firstBulkPeak + 1.0)
      misses.push_back(sformat("bulk mode: peak memory grows: %.1f MiB at N=%" PRId64, ours, f.n));
  }

  std::printf("\nFile calls of our store per step (one system call each; per record of the step)\n");
  std::printf("%-22s %8s %10s %10s %6s %9s %9s\n", "operation", "N", "reads", "writes", "syncs", "reads/rec",
              "writes/rec");
  auto ioRows = [](const Figures& f, const std::map<std::string, std::string>& io, const auto& ops, const char* suffix) {
    const Workload w(f.n);
    for (const char* op : ops) {
      auto it = io.find(std::string("io_") + op);
      if (it == io.end()) continue;
      long long reads = 0, writes = 0, syncs = 0;
      std::sscanf(it->second.c_str(), "%lld %lld %lld", &reads, &writes, &syncs);
      const std::string name = op;
      double records = static_cast<double>(w.distinct());
      if (name == "add") records = static_cast<double>(w.n);
      if (name == "count_records") records = 1;
      if (name == "delete_tenth") records = static_cast<double>(w.countWhere(&Workload::deletedByStep));
      if (name == "update_in_place_tenth") records = static_cast<double>(w.countWhere(&Workload::updatedInPlace));
      if (name == "update_growing_tenth") records = static_cast<double>(w.countWhere(&Workload::updatedGrowing));
      std::printf("%-22s %8" PRId64 " %10lld %10lld %6lld %9.2f %9.2f\n", (name + suffix).c_str(), f.n, reads, writes,
                  syncs, reads / records, writes / records);
    }
  };
  for (const Figures& f : all) ioRows(f, f.io, kOperations, "");
  for (const Figures& f : all) ioRows(f, f.bulkIo, kWritingOperations, "_bulk");

  if (misses.empty()) {
    std::printf("\ntargets: all met (ratios <= 1.0, count within 2x of a plain read, peak < 32 MiB and flat)\n");
  } else {
    std::printf("\ntargets missed:\n");
    for (const std::string& m : misses) std::printf("  %s\n", m.c_str());
  }
  return 0;
}

std::vector<std::int64_t> parseSizes(const std::string& text) {
  std::vector<std::int64_t> sizes;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    char* end = nullptr;
    const long long v = std::strtoll(item.c_str(), &end, 10);
    if (end == item.c_str() || *end != '\0' || v < 10 || v > 9000000) return {};
    sizes.push_back(v);
  }
  return sizes;
}

}  // namespace
}  // namespace talvex::bench

int main(int argc, char** argv) {
  using namespace talvex::bench;
  if (argc == 6 && std::string(argv[1]) == "--child") {
    int bmArgc = 1;
    benchmark::Initialize(&bmArgc, argv);
    char* end = nullptr;
    const long long n = std::strtoll(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0' || n < 10) return 2;
    return runChild(argv[2], n, argv[4], argv[5]);
  }
  std::vector<std::int64_t> sizes = {100000, 1000000};
  int repeats = 3;
  for (int i = 1; i < argc; i += 2) {
    const std::string opt = argv[i];
    if (i + 1 >= argc) {
      sizes.clear();
    } else if (opt == "--sizes") {
      sizes = parseSizes(argv[i + 1]);
    } else if (opt == "--repeat") {
      char* end = nullptr;
      const long v = std::strtol(argv[i + 1], &end, 10);
      if (end == argv[i + 1] || *end != '\0' || v < 1 || v > 20) sizes.clear();
      repeats = static_cast<int>(v);
    } else {
      sizes.clear();
    }
    if (sizes.empty()) break;
  }
  if (sizes.empty()) {
    std::fprintf(stderr, "usage: %s [--sizes N1,N2,...] [--repeat R]   (N from 10 to 9000000, R 1 to 20)\n",
                 argv[0]);
    return 2;
  }
  return runAll(sizes, repeats);
}
