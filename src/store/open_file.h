// One open record file, as every part of the store sees it, and the fault of a running step.
//
// A RecordFile is the state behind one handle: the host file (wrapped in a WriteBehindFile while
// bulk writes are on), the parsed header and key table, the handle's current key, its key-order
// cursor and current record, the end of the file as the running operation sees it, and the
// file's read caches. The layout is parsed once at open and only read after; the accessors give
// what the store needs of it for the current key. Every write of the store goes through writeAt
// and truncate, which drop what the read caches hold of the bytes they change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "store/caches.h"
#include "store/file_layer.h"
#include "store/format.h"
#include "store/record_file.h"
#include "store/write_behind.h"

namespace talvex::store {

// Why the running step failed: the status its operation reports. Steps return false (or -1)
// after setting it.
struct Fault {
  RecordFileStatus code = Ok;
  bool fail(RecordFileStatus c) {
    code = c;
    return false;
  }
};

struct RecordFile {
  std::unique_ptr<StoreFile> file;
  WriteBehindFile* bulk = nullptr;  // `file` itself while bulk writes are on
  format::Layout layout;
  bool writable = false;
  std::int16_t tableSlot = 0;  // handle - 1, the node cache's key for this file
  std::int32_t endOfFile = 0;  // the file's size, including what the running operation appended

  // Key order: the current key and the cursor (node as -position, class in it).
  std::int16_t currentKey = 0;
  std::int32_t cursorNode = 0;
  std::int16_t cursorClass = 0;
  // Left by a delete whose fold moved the one remaining entry up onto the cursor: 2 when that
  // entry follows the deleted record (nextByKey reads it next), 1 when it comes before; else 0.
  std::int16_t continueHint = 0;
  bool keyWalkEnded = false;  // a key-order walk met a damaged step (26 until restarted)

  // The current record (position 0 = none), and where storage order goes on: just after the
  // record whose data was read last (0 = none read yet). Add and a moving update leave it.
  std::int32_t currentRecordPosition = 0;
  std::int32_t nextRecordPosition = 0;
  std::uint8_t currentStatus = 0;
  std::int32_t prevLink = 0;
  std::int32_t nextLink = 0;
  bool storageWalkEnded = false;  // a storage-order walk met a damaged step (19 / 21)

  BlockCache blocks;
  ReadAhead readAhead;

  void setCurrentKey(int k) { currentKey = static_cast<std::int16_t>(k); }
  const format::KeySpec& key() const { return layout.keys[currentKey]; }
  int keyType() const { return key().keyType; }
  int keyLength() const { return key().keyLength; }
  int keyCount() const { return layout.keyCount; }
  int recordPrefix() const { return layout.recordPrefix(); }
  int firstDataPosition() const { return layout.firstDataPosition; }
  int fanOutOf(int k) const { return format::fanOut(layout.keys[k].keyType); }
  int classOf(std::uint8_t b) const { return format::classOf(keyType(), b); }

  // `old` (when given) is what the n bytes replace, which spares bulk writes reading it back.
  bool writeAt(std::int64_t pos, const std::uint8_t* bytes, std::size_t n,
               const std::uint8_t* old = nullptr) {
    blocks.dropRange(pos, static_cast<std::int64_t>(n));
    readAhead.drop();
    if (bulk && old) return bulk->writeChange(pos, bytes, old, n);
    return file->writeAt(pos, bytes, n);
  }
  bool truncate(std::int64_t size) {
    blocks.dropAll();
    readAhead.drop();
    return file->truncate(size);
  }

  // Bulk writes are written out between operations, once the held writes fill up (durable at
  // the next flush, like every write without bulk writes).
  bool writeOutIfFull() { return !bulk || !bulk->full() || bulk->apply(false); }
};

}  // namespace talvex::store
