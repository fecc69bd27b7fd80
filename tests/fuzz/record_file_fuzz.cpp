// libFuzzer target: the input is a record file. Opens it, walks it both ways and in key order,
// finds keys, counts, verifies, salvages and makes a few changes, all on an in-memory copy. Any
// crash, read outside the file or a buffer, or a walk that does not end is a fault.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "store/file_layer.h"
#include "store/record_file.h"
#include "store/salvage.h"
#include "store/verify.h"

namespace {

using namespace talvex::store;

class MemoryFile : public StoreFile {
 public:
  explicit MemoryFile(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  bool readAt(std::int64_t pos, void* buf, std::size_t n) override {
    if (pos < 0 || static_cast<std::uint64_t>(pos) + n > bytes_.size()) return false;
    std::memcpy(buf, bytes_.data() + pos, n);
    return true;
  }
  bool writeAt(std::int64_t pos, const void* buf, std::size_t n) override {
    if (pos < 0 || pos > (1 << 24)) return false;
    if (static_cast<std::uint64_t>(pos) + n > bytes_.size()) bytes_.resize(pos + n);
    std::memcpy(bytes_.data() + pos, buf, n);
    return true;
  }
  bool size(std::int64_t& n) override {
    n = static_cast<std::int64_t>(bytes_.size());
    return true;
  }
  bool truncate(std::int64_t n) override {
    bytes_.resize(static_cast<std::size_t>(n));
    return true;
  }
  bool sync() override { return true; }

 private:
  std::vector<std::uint8_t>& bytes_;
};

class MemoryLayer : public FileLayer {
 public:
  explicit MemoryLayer(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  bool exists(const std::string&) override { return true; }
  std::unique_ptr<StoreFile> open(const std::string&, bool) override {
    return std::make_unique<MemoryFile>(bytes_);
  }
  std::unique_ptr<StoreFile> create(const std::string&) override { return nullptr; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::vector<std::uint8_t> bytes_;
};

void mustEnd(long steps, long bound, const char* what) {
  if (steps > bound) {
    std::fprintf(stderr, "%s did not end after %ld steps\n", what, steps);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1 << 16)) return 0;
  MemoryLayer files(std::vector<std::uint8_t>(data, data + size));
  (void)verifyRecordFile(files, "F.FIL");
  {
    std::unique_ptr<StoreFile> file = files.open("F.FIL", false);
    (void)salvageRecordFile(*file);
  }

  RecordStore store(files, 16);
  const RecordFileHandle h = store.openRecordFile("F.FIL", true, 0);
  if (h == 0) return 0;
  const long bound = static_cast<long>(files.size()) + 100;
  // A buffer as large as any record, and a small one, so both limits are exercised.
  std::vector<std::uint8_t> buf(kMaxDataLength);
  std::vector<std::uint8_t> small(16);

  long steps = 0;
  for (store.firstInFile(h, buf); store.recordFileStatus() != EndOfFile; store.nextInFile(h, buf))
    mustEnd(++steps, bound, "storage order forwards");
  steps = 0;
  for (store.lastInFile(h, small); store.recordFileStatus() != StartOfFile; store.previousInFile(h, small))
    mustEnd(++steps, bound, "storage order backwards");
  steps = 0;
  std::vector<std::string> keys;
  for (int n = store.firstByKey(h, buf); n > 0 || store.recordFileStatus() == BufferTooSmall;
       n = store.nextByKey(h, buf)) {
    mustEnd(++steps, bound, "key order");
    if (n > 0 && keys.size() < 8) keys.push_back(store.keyOf(h, std::span<const std::uint8_t>(buf.data(), n)));
  }
  (void)store.countRecords(h, 0);
  (void)store.countRecords(h, -1);
  keys.push_back(std::string(reinterpret_cast<const char*>(data), size < 6 ? size : 6));
  for (const std::string& k : keys) (void)store.findRecord(h, buf, k);

  // Changes on the in-memory copy: delete and update what was found, add a record.
  if (!keys.empty() && store.findRecord(h, buf, keys[0]) > 0) {
    const int n = store.findRecord(h, buf, keys[0]);
    std::vector<std::uint8_t> rec(buf.begin(), buf.begin() + n);
    std::vector<std::uint8_t> grown = rec;
    grown.resize(rec.size() + 40, 0x41);
    (void)store.updateRecord(h, grown);
    (void)store.deleteRecord(h, grown);
  }
  std::vector<std::uint8_t> added(data, data + (size < 80 ? size : 80));
  if (added.empty()) added.push_back(1);
  (void)store.addRecord(h, added);
  steps = 0;
  for (int n = store.firstByKey(h, buf); n > 0; n = store.nextByKey(h, buf)) mustEnd(++steps, bound, "key order after changes");
  store.closeRecordFile(h);
  (void)verifyRecordFile(files, "F.FIL");
  return 0;
}
