// The operations of the record store (RecordStore::Impl): the state of one store and the
// operations the public methods of RecordStore wrap.
//
// Each operation selects the handle's open file, works through the write batch (changing
// operations) or reads directly (walks, counts), and sets the store's status once at its end.
// A changing operation that fails leaves neither the file nor the handle changed: the batch is
// dropped (or undone by commit) and the cursor state saved at its start is put back.
//   record_file.cpp     create, open, flush, close, bulk writes, the current record's header
//   record_changes.cpp  add, delete, update
//   record_reads.cpp    find, key order, storage order, count
//   record_locate.cpp   find in two steps: locate in the index, read at the position
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/caches.h"
#include "store/file_layer.h"
#include "store/key_index.h"
#include "store/open_file.h"
#include "store/record_file.h"
#include "store/records.h"
#include "store/write_batch.h"

namespace talvex::store {

class RecordStore::Impl {
 public:
  Impl(RecordStore& owner, FileLayer& files, std::size_t cacheNodes)
      : owner_(owner), files_(files), cache_(cacheNodes) {}

  bool createRecordFile(std::string_view name, bool withChainLinks, std::int16_t keyCount,
                        std::span<const std::int16_t> desc);
  RecordFileHandle openRecordFile(std::string_view name, bool writable, std::int16_t keyNumber);
  bool flushRecordFile(RecordFileHandle h);
  bool closeRecordFile(RecordFileHandle h);
  bool setBulkWrites(RecordFileHandle h, bool on, const WriteBehindLimits& limits);
  bool addRecord(RecordFileHandle h, std::span<const std::uint8_t> data);
  std::int16_t findRecord(RecordFileHandle h, std::span<std::uint8_t> data, std::string_view key);
  std::int32_t locateRecord(RecordFileHandle h, std::string_view key);
  std::int16_t readRecordAt(RecordFileHandle h, std::int32_t position, std::span<std::uint8_t> out,
                            std::string_view key);
  std::int16_t byKey(RecordFileHandle h, std::span<std::uint8_t> data, bool first);
  bool deleteRecord(RecordFileHandle h, std::span<const std::uint8_t> data);
  bool updateRecord(RecordFileHandle h, std::span<const std::uint8_t> data);
  std::int16_t inFile(RecordFileHandle h, std::span<std::uint8_t> data, bool forward, bool restart);
  std::int32_t countRecords(RecordFileHandle h, std::int16_t mode);
  std::int32_t currentRecordPosition(RecordFileHandle h);
  bool currentRecordInfo(RecordFileHandle h, RecordInfo& info);
  std::string keyOf(RecordFileHandle h, std::span<const std::uint8_t> data);

  // Drops a half-done operation after an exception (no memory).
  void abandon();

  // Bytes the last call copied into the caller's buffer.
  std::int32_t lastReadLength = 0;

 private:
  void setStatus(RecordFileStatus s) { owner_.status_ = s; }
  // The open file of h for an operation; a handle whose bulk writes failed only closes.
  RecordFile* select(RecordFileHandle h);
  // select for an add or update of `data`: 15 (nothing selected) when its length is 0 or past
  // kMaxDataLength.
  RecordFile* selectForData(RecordFileHandle h, std::span<const std::uint8_t> data);
  // Whether delete or update may change f's current record; sets the status when not.
  bool currentMayChange(const RecordFile& f);
  // Starts a changing operation (or a lookup through the index) on f.
  void begin(RecordFile& f) {
    batch_.begin(f);
    lastReadLength = 0;
  }
  // Ends a failed operation: nothing of it stays, the status says why.
  template <typename T>
  T abort(RecordFile& f, T result) {
    batch_.restoreCursor(f);
    batch_.clear();
    setStatus(fault_.code == Ok ? DamagedFile : fault_.code);
    return result;
  }
  // Ends a changing operation that committed: with bulk writes on, held writes that filled up
  // are written out now; when that fails the operation reports 101 (the file is back as the
  // last writing out left it, and the handle only closes).
  bool finishChange(RecordFile& f);
  // Copies a record into the caller's buffer; 103 when it does not fit.
  bool deliver(std::span<std::uint8_t> out, const std::vector<std::uint8_t>& data);
  // Rewrites a chain link (at offset 1 or 5) of the data record at recordPos.
  bool patchLink(RecordFile& f, std::int32_t recordPos, int offset, std::int32_t v);

  // Storage order reads through the file's read-ahead buffer; nullptr on a fault.
  const std::uint8_t* buffered(RecordFile& f, std::int64_t pos, std::int64_t n, bool backward);
  // The header of the data record at pos, checked, through the read-ahead buffer.
  bool bufferedHeader(RecordFile& f, std::int64_t pos, RecordHeader& h);
  // Size of the node whose status byte is b, or 0 when no key has that number.
  int nodeSizeFor(const RecordFile& f, std::uint8_t b) const;

  RecordStore& owner_;
  FileLayer& files_;
  std::vector<std::unique_ptr<RecordFile>> table_;
  Fault fault_;
  NodeCache cache_;
  WriteBatch batch_{fault_};
  RecordReader records_{batch_, fault_};
  KeyIndex index_{batch_, cache_, records_, fault_};
};

}  // namespace talvex::store
