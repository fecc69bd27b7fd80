// The operations on handles (create, open, flush, close, bulk writes, the current record),
// the steps every operation shares, RecordStore over its Impl, and the default store.
#include "store/record_file.h"

#include <cstring>
#include <new>

#include "store/file_layer.h"
#include "store/format.h"
#include "store/operations.h"
#include "store/write_behind.h"

namespace talvex::store {

using namespace format;

// ---- shared steps ------------------------------------------------------------------------------

RecordFile* RecordStore::Impl::select(RecordFileHandle h) {
  // The range test runs before the table is indexed. An emptied slot holds a null pointer, so a
  // closed handle fails the same way as one that was never given out. With two slots, handles 1
  // and 2 pass the range test and 3 does not.
  if (h < 1 || h > static_cast<int>(table_.size()) || !table_[h - 1]) {
    setStatus(BadHandle);
    return nullptr;
  }
  RecordFile* f = table_[h - 1].get();
  // A handle whose held writes failed is refused here, before the status becomes Ok.
  // closeRecordFile does its own lookup so that such a handle can still be closed.
  if (f->bulk && f->bulk->failed()) {
    setStatus(WriteFailed);
    return nullptr;
  }
  // Setting Ok here lets callers such as flushRecordFile and currentRecordPosition return straight
  // after select without touching the status again.
  setStatus(Ok);
  return f;
}

// The length is tested before the handle, so a bad length on a bad handle reports 15, not 9.
RecordFile* RecordStore::Impl::selectForData(RecordFileHandle h,
                                             std::span<const std::uint8_t> data) {
  if (data.empty() || data.size() > static_cast<std::size_t>(kMaxDataLength)) {
    setStatus(BadLength);
    return nullptr;
  }
  return select(h);
}

// Checks that an update or delete may go ahead. The order of the tests decides which status wins:
// a deleted record on a read-only handle reports 28, and a locked one on a read-only handle
// reports 12.
bool RecordStore::Impl::currentMayChange(const RecordFile& f) {
  if (f.currentStatus & kDeleted) {
    setStatus(RecordDeleted);
    return false;
  }
  if (f.currentRecordPosition == 0) {
    setStatus(NoCurrentRecord);
    return false;
  }
  if (!f.writable) {
    setStatus(ReadOnly);
    return false;
  }
  if (f.currentStatus & kLocked) {
    setStatus(RecordLocked);
    return false;
  }
  return true;
}

// Last step of a change. Ok is set only after writeOutIfFull has succeeded, so a failure there
// makes the whole operation return false with 101.
bool RecordStore::Impl::finishChange(RecordFile& f) {
  if (!f.writeOutIfFull()) {
    setStatus(WriteFailed);
    return false;
  }
  setStatus(Ok);
  return true;
}

// The size test comes before the copy, so a record that does not fit leaves the caller's buffer
// and lastReadLength untouched. The failure goes into fault_, not into the status, so the caller
// must carry it over.
bool RecordStore::Impl::deliver(std::span<std::uint8_t> out, const std::vector<std::uint8_t>& data) {
  if (data.size() > out.size()) return fault_.fail(BufferTooSmall);
  std::memcpy(out.data(), data.data(), data.size());
  lastReadLength = static_cast<std::int32_t>(data.size());
  return true;
}

// Drops the pending batch after an operation ran out of memory. The cursor is put back before
// clear(), because restoring it needs the file the batch still names.
void RecordStore::Impl::abandon() {
  if (batch_.active() && batch_.file()) batch_.restoreCursor(*batch_.file());
  batch_.clear();
}

// A result of 0 has two meanings that only the status tells apart: Ok when the handle has no
// current record, an error code when select refused the handle.
std::int32_t RecordStore::Impl::currentRecordPosition(RecordFileHandle h) {
  RecordFile* f = select(h);
  return f ? f->currentRecordPosition : 0;
}

bool RecordStore::Impl::currentRecordInfo(RecordFileHandle h, RecordInfo& info) {
  RecordFile* f = select(h);
  if (!f) return false;
  if (f->currentRecordPosition == 0) {
    setStatus(NoCurrentRecord);
    return false;
  }
  // fault_ is shared between operations, and the failure branch below copies its code into the
  // status, so it starts from Ok here.
  fault_.code = Ok;
  RecordHeader hd;
  std::uint8_t tail[2];
  // The header has to be read first because hd.size locates the tail. The total length is the last
  // two bytes of the record: a record at 100 with size 40 has it at 138 and 139.
  if (!records_.readHeader(*f, f->currentRecordPosition, hd) ||
      !batch_.read(*f, f->currentRecordPosition + hd.size - 2, tail, 2)) {
    setStatus(fault_.code);
    return false;
  }
  // The caller's struct is filled only once both reads have succeeded, so a failed call leaves it
  // as it was.
  info.position = f->currentRecordPosition;
  info.status = hd.status;
  info.prevLink = hd.prevLink;
  info.nextLink = hd.nextLink;
  info.dataLength = static_cast<std::int16_t>(hd.dataLength);
  info.slackLength = static_cast<std::int16_t>(hd.slackLength);
  info.totalLength = getI16(tail);
  return true;
}

// The key is built from the bytes the caller passes, not from the current record in the file. A
// refused handle gives an empty string, with the reason in the status.
std::string RecordStore::Impl::keyOf(RecordFileHandle h, std::span<const std::uint8_t> data) {
  RecordFile* f = select(h);
  return f ? buildKey(f->key(), data) : std::string();
}

// ---- create, open, flush, close ---------------------------------------------------------------

bool RecordStore::Impl::createRecordFile(std::string_view name, bool withChainLinks,
                                         std::int16_t keyCount,
                                         std::span<const std::int16_t> desc) {
  lastReadLength = 0;
  // Set in advance so that each plain "return false" during the parsing below reports 13.
  setStatus(BadKeyDescription);
  if (keyCount < 1 || keyCount > kMaxKeys) return false;
  struct Key {
    int type;
    std::vector<Segment> segments;
  };
  std::vector<Key> keys;
  std::size_t i = 0;
  int totalSegments = 0;
  // Walks the flat description with i. For {3, 6, 1, -1} it takes type 3, then the segment of
  // length 6 at offset 1, then the end word, leaving i at 4.
  for (int k = 0; k < keyCount; ++k) {
    if (i >= desc.size()) return false;
    Key key{desc[i++], {}};
    if (key.type < 0 || key.type > 3) return false;
    int keyLength = 0;
    for (;;) {
      if (i >= desc.size()) return false;
      // The end word is tested before a pair is demanded, so it may be the very last word of the
      // description.
      if (desc[i] < 0) {
        ++i;
        break;
      }
      if (i + 1 >= desc.size()) return false;
      Segment s{desc[i], desc[i + 1]};
      i += 2;
      // The sum is computed as int, so two int16 words cannot overflow it. Offset 32766 with
      // length 1 gives 32767 and passes; offset 32767 with length 1 is refused.
      if (s.length < 1 || s.offset < 0 || s.offset + s.length > kMaxDataLength) return false;
      keyLength += s.length;
      key.segments.push_back(s);
    }
    if (key.segments.empty() || keyLength > kMaxKeyLength) return false;
    totalSegments += static_cast<int>(key.segments.size());
    keys.push_back(std::move(key));
  }
  // Each key takes three words (root position, type, segment count) and each segment two (length,
  // offset). One key with one segment needs 2 * (3 + 2) = 10 bytes.
  const int tableBytes = 2 * (3 * keyCount + 2 * totalSegments);
  // The table size is stored in the header as an int16 word.
  if (tableBytes > 32767) return false;

  const std::string fileName = recordFileName(name);
  // Looked up only after the description has passed, so a bad description reports 13 even when the
  // name is taken.
  if (files_.exists(fileName)) {
    setStatus(FileExists);
    return false;
  }
  std::vector<std::uint8_t> bytes(kHeaderSize + tableBytes, 0);
  bytes[0] = withChainLinks ? 'U' : 'T';
  bytes[1] = 'K';
  putI16(&bytes[2], keyCount);
  putI16(&bytes[4], tableBytes);
  // The first root node starts right behind the table. Inside the table all 6-byte key entries
  // come first, then the segments of all keys in one run: with two keys the segments begin 12
  // bytes into the table. seg therefore carries on from key to key.
  int root = kHeaderSize + tableBytes;
  std::size_t seg = kHeaderSize + 6 * keyCount;
  for (int k = 0; k < keyCount; ++k) {
    putI16(&bytes[kHeaderSize + 6 * k], root);
    putI16(&bytes[kHeaderSize + 6 * k + 2], keys[k].type);
    putI16(&bytes[kHeaderSize + 6 * k + 4], static_cast<int>(keys[k].segments.size()));
    for (const Segment& s : keys[k].segments) {
      putI16(&bytes[seg], s.length);
      putI16(&bytes[seg + 2], s.offset);
      seg += 4;
    }
    root += nodeSize(keys[k].type);
  }
  // The status is still the 13 set at the top. Nothing has been written to disk yet, so positions
  // already put into the buffer do no harm.
  if (root > 32767) return false;  // root positions are int16 words
  // Appends one empty root node per key. Key order and nodeSize must match the loop above, or the
  // nodes would not land on the root positions stored in the table. Each node starts with its
  // key's digit ('0' for key 0) and ends with its own size in two bytes.
  for (int k = 0; k < keyCount; ++k) {
    const int size = nodeSize(keys[k].type);
    const std::size_t at = bytes.size();
    bytes.resize(at + size, 0);
    bytes[at] = static_cast<std::uint8_t>('0' + k);
    putI16(&bytes[at + size - 2], size);
  }
  auto file = files_.create(fileName);
  if (!file) {
    setStatus(CannotOpen);
    return false;
  }
  if (!file->writeAt(0, bytes.data(), bytes.size())) {
    setStatus(CannotOpen);
    return false;
  }
  setStatus(Ok);
  return true;
}

RecordFileHandle RecordStore::Impl::openRecordFile(std::string_view name, bool writable,
                                                   std::int16_t keyNumber) {
  lastReadLength = 0;
  // The upper bound of the key number has to wait until the header gives keyCount, but a negative
  // one can be refused without opening the file.
  if (keyNumber < 0) {
    setStatus(BadKeyNumber);
    return 0;
  }
  setStatus(Ok);
  // Stops at the lowest empty slot, or at table_.size() when every slot is in use.
  std::size_t slot = 0;
  while (slot < table_.size() && table_[slot]) ++slot;
  // The handle is slot + 1 in an int16, so slot 32766 gives the largest handle, 32767.
  if (slot >= 32767) {
    setStatus(OutOfMemory);
    return 0;
  }
  // The new file stays owned by this local until the end, so each early return below closes it and
  // leaves the table unchanged.
  auto f = std::make_unique<RecordFile>();
  f->file = files_.open(recordFileName(name), writable);
  if (!f->file) {
    setStatus(CannotOpen);
    return 0;
  }
  std::int64_t size = 0;
  if (!f->file->size(size)) {
    setStatus(CannotOpen);
    return 0;
  }
  if (size == 0) {
    setStatus(EmptyFile);
    return 0;
  }
  if (size < kHeaderSize) {
    setStatus(NotRecordFile);
    return 0;
  }
  if (size > 0x7fffffff) {
    setStatus(DamagedFile);  // positions are int32
    return 0;
  }
  std::uint8_t header[kHeaderSize];
  if (!f->file->readAt(0, header, kHeaderSize)) {
    setStatus(ReadFailed);
    return 0;
  }
  if (parseHeader(header, f->layout) != Ok) {
    setStatus(NotRecordFile);
    return 0;
  }
  // Key numbers count from 0: a file with two keys accepts 0 and 1 and refuses 2.
  if (f->layout.keyCount <= keyNumber) {
    setStatus(BadKeyNumber);
    return 0;
  }
  const int tableBytes = f->layout.tableBytes;
  // The table is read as 16-bit words, so an odd size cannot be right. It must also end inside the
  // file before a buffer of that size is allocated and read.
  if (tableBytes <= 0 || tableBytes % 2 != 0 || kHeaderSize + static_cast<std::int64_t>(tableBytes) > size) {
    setStatus(DamagedFile);
    return 0;
  }
  std::vector<std::uint8_t> raw(tableBytes);
  if (!f->file->readAt(kHeaderSize, raw.data(), raw.size())) {
    setStatus(ReadFailed);
    return 0;
  }
  std::vector<std::int16_t> words(tableBytes / 2);
  for (std::size_t w = 0; w < words.size(); ++w) words[w] = getI16(&raw[2 * w]);
  // An empty result means the table was accepted. The root position used for the cursor below
  // relies on this having succeeded.
  if (!parseKeyTable(words, size, f->layout).empty()) {
    setStatus(DamagedFile);
    return 0;
  }
  f->writable = writable;
  f->endOfFile = static_cast<std::int32_t>(size);
  f->tableSlot = static_cast<std::int16_t>(slot);
  f->setCurrentKey(keyNumber);
  // The cursor starts as the negated root position of the chosen key, so a root at 300 gives -300.
  f->cursorNode = -f->layout.keys[keyNumber].rootPosition;
  // The node cache is keyed by slot number, and slots are reused. Nodes cached for an earlier file
  // in this slot must not be taken for nodes of the new one.
  cache_.dropTable(static_cast<int>(slot));
  if (slot == table_.size()) table_.emplace_back();
  table_[slot] = std::move(f);
  return static_cast<RecordFileHandle>(slot + 1);
}

bool RecordStore::Impl::flushRecordFile(RecordFileHandle h) {
  lastReadLength = 0;
  RecordFile* f = select(h);
  if (!f) return false;
  // A read-only handle has nothing to sync and succeeds at once. With bulk writes on, f->file is
  // the WriteBehindFile, so the sync goes through it.
  if (f->writable && !f->file->sync()) {
    setStatus(WriteFailed);
    return false;
  }
  return true;
}

bool RecordStore::Impl::closeRecordFile(RecordFileHandle h) {
  lastReadLength = 0;
  // Repeats the handle test of select instead of calling it, because select refuses a handle with
  // failed bulk writes and it could then never be closed.
  if (h < 1 || h > static_cast<int>(table_.size()) || !table_[h - 1]) {
    setStatus(BadHandle);
    return false;
  }
  RecordFile* f = table_[h - 1].get();
  // Bulk writes still held are written out and made durable; a failure is reported, and the
  // handle is closed either way.
  const bool applied = !f->bulk || (f->writable ? f->bulk->apply(true) : !f->bulk->failed());
  // The slot number is read through f, so this has to come before the reset that destroys f.
  cache_.dropTable(f->tableSlot);
  table_[h - 1].reset();
  setStatus(applied ? Ok : WriteFailed);
  return applied;
}

bool RecordStore::Impl::setBulkWrites(RecordFileHandle h, bool on, const WriteBehindLimits& limits) {
  lastReadLength = 0;
  RecordFile* f = select(h);
  if (!f) return false;
  // A non-null bulk pointer is what marks the mode as on. Switching on a second time returns here,
  // so the limits of the first call stay in force.
  if (on == (f->bulk != nullptr)) return true;
  if (on) {
    std::int64_t end = 0;
    if (!f->file->size(end)) {
      setStatus(ReadFailed);
      return false;
    }
    // The wrapper takes over the real file and then becomes f->file itself. f->bulk is only a
    // second, non-owning pointer to that same object, so the two must change together.
    auto wrapped = std::make_unique<WriteBehindFile>(std::move(f->file), end, limits);
    f->bulk = wrapped.get();
    f->file = std::move(wrapped);
    return true;
  }
  // When this fails the wrapper stays in place and the handle remains in bulk mode.
  if (!f->bulk->apply(true)) {
    setStatus(WriteFailed);
    return false;
  }
  // The real file must be taken out first: assigning to f->file destroys the wrapper that f->bulk
  // points to, which is also why that pointer is cleared before.
  std::unique_ptr<StoreFile> inner = f->bulk->release();
  f->bulk = nullptr;
  f->file = std::move(inner);
  return true;
}

// ---- RecordStore --------------------------------------------------------------------------------

RecordStore::RecordStore(FileLayer& files, std::size_t cacheNodes)
    : impl_(std::make_unique<Impl>(*this, files, cacheNodes)) {}
// Defined here and not in the header, because deleting the Impl needs its full type and the header
// only declares it.
RecordStore::~RecordStore() = default;

bool RecordStore::createRecordFile(std::string_view name, bool withChainLinks, std::int16_t keyCount,
                                   std::span<const std::int16_t> keyDescription) {
  // Creating and opening never touch the batch, so they catch bad_alloc themselves and need no
  // abandon().
  try {
    return impl_->createRecordFile(name, withChainLinks, keyCount, keyDescription);
  } catch (const std::bad_alloc&) {
    status_ = OutOfMemory;
    return false;
  }
}

RecordFileHandle RecordStore::openRecordFile(std::string_view name, bool writable,
                                             std::int16_t keyNumber) {
  try {
    return impl_->openRecordFile(name, writable, keyNumber);
  } catch (const std::bad_alloc&) {
    status_ = OutOfMemory;
    return 0;
  }
}

bool RecordStore::flushRecordFile(RecordFileHandle h) { return impl_->flushRecordFile(h); }

bool RecordStore::setBulkWrites(RecordFileHandle h, bool on, WriteBehindLimits limits) {
  return guarded([&] { return impl_->setBulkWrites(h, on, limits); }, false);
}

// Runs one operation; running out of memory ends it with status 7 and nothing of it kept.
template <typename Fn, typename R>
R RecordStore::guarded(Fn fn, R failed) {
  // R comes from the failed argument, which is why callers pass std::int16_t{0} and not a plain 0.
  // Exceptions other than bad_alloc pass through.
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    impl_->abandon();
    status_ = OutOfMemory;
    return failed;
  }
}
bool RecordStore::closeRecordFile(RecordFileHandle h) { return impl_->closeRecordFile(h); }

bool RecordStore::addRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  return guarded([&] { return impl_->addRecord(h, data); }, false);
}
std::int16_t RecordStore::findRecord(RecordFileHandle h, std::span<std::uint8_t> data,
                                     std::string_view key) {
  return guarded([&] { return impl_->findRecord(h, data, key); }, std::int16_t{0});
}
std::int32_t RecordStore::locateRecord(RecordFileHandle h, std::string_view key) {
  return guarded([&] { return impl_->locateRecord(h, key); }, std::int32_t{0});
}
std::int16_t RecordStore::readRecordAt(RecordFileHandle h, std::int32_t position,
                                       std::span<std::uint8_t> data, std::string_view key) {
  return guarded([&] { return impl_->readRecordAt(h, position, data, key); }, std::int16_t{0});
}
// firstByKey and nextByKey share byKey; the flag true starts over and false goes on from the
// cursor.
std::int16_t RecordStore::firstByKey(RecordFileHandle h, std::span<std::uint8_t> data) {
  return guarded([&] { return impl_->byKey(h, data, true); }, std::int16_t{0});
}
std::int16_t RecordStore::nextByKey(RecordFileHandle h, std::span<std::uint8_t> data) {
  return guarded([&] { return impl_->byKey(h, data, false); }, std::int16_t{0});
}
bool RecordStore::deleteRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  return guarded([&] { return impl_->deleteRecord(h, data); }, false);
}
bool RecordStore::updateRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  return guarded([&] { return impl_->updateRecord(h, data); }, false);
}
// The four storage-order calls share inFile. The first flag is the direction (true is forward),
// the second starts from that direction's end of the file instead of going on: previousInFile is
// false, false.
std::int16_t RecordStore::firstInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return guarded([&] { return impl_->inFile(h, data, true, true); }, std::int16_t{0});
}
std::int16_t RecordStore::nextInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return guarded([&] { return impl_->inFile(h, data, true, false); }, std::int16_t{0});
}
std::int16_t RecordStore::lastInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return guarded([&] { return impl_->inFile(h, data, false, true); }, std::int16_t{0});
}
std::int16_t RecordStore::previousInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return guarded([&] { return impl_->inFile(h, data, false, false); }, std::int16_t{0});
}
std::int32_t RecordStore::countRecords(RecordFileHandle h, std::int16_t mode) {
  return guarded([&] { return impl_->countRecords(h, mode); }, std::int32_t{0});
}

std::int32_t RecordStore::currentRecordPosition(RecordFileHandle h) {
  return impl_->currentRecordPosition(h);
}
bool RecordStore::currentRecordInfo(RecordFileHandle h, RecordInfo& info) {
  return impl_->currentRecordInfo(h, info);
}
std::string RecordStore::keyOf(RecordFileHandle h, std::span<const std::uint8_t> data) {
  return impl_->keyOf(h, data);
}
std::int32_t RecordStore::lastReadLength() const { return impl_->lastReadLength; }

// ---- the default store ------------------------------------------------------------------------

RecordStore& defaultRecordStore() {
  // Function-local statics are built on the first call and destroyed in reverse order, so files
  // outlives the store that refers to it. Keep files declared first.
  static PosixFileLayer files;
  static RecordStore store(files);
  return store;
}

// Reports on the default store only; calls on another RecordStore do not show here. Read it before
// the next call, which overwrites it.
RecordFileStatus recordFileStatus() { return defaultRecordStore().recordFileStatus(); }
bool createRecordFile(std::string_view name, bool withChainLinks, std::int16_t keyCount,
                      std::span<const std::int16_t> keyDescription) {
  return defaultRecordStore().createRecordFile(name, withChainLinks, keyCount, keyDescription);
}
// The handle is a slot number in the default store's table. Passed to another RecordStore, it
// would select whatever file sits in the same slot there.
RecordFileHandle openRecordFile(std::string_view name, bool writable, std::int16_t keyNumber) {
  return defaultRecordStore().openRecordFile(name, writable, keyNumber);
}
bool flushRecordFile(RecordFileHandle h) { return defaultRecordStore().flushRecordFile(h); }
bool closeRecordFile(RecordFileHandle h) { return defaultRecordStore().closeRecordFile(h); }
// Takes no limits, so the default store uses the default WriteBehindLimits.
bool setBulkWrites(RecordFileHandle h, bool on) { return defaultRecordStore().setBulkWrites(h, on); }
bool addRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  return defaultRecordStore().addRecord(h, data);
}
std::int16_t findRecord(RecordFileHandle h, std::span<std::uint8_t> data, std::string_view key) {
  return defaultRecordStore().findRecord(h, data, key);
}
std::int32_t locateRecord(RecordFileHandle h, std::string_view key) {
  return defaultRecordStore().locateRecord(h, key);
}
std::int16_t readRecordAt(RecordFileHandle h, std::int32_t position, std::span<std::uint8_t> data,
                          std::string_view key) {
  return defaultRecordStore().readRecordAt(h, position, data, key);
}
std::int16_t firstByKey(RecordFileHandle h, std::span<std::uint8_t> data) {
  return defaultRecordStore().firstByKey(h, data);
}
std::int16_t nextByKey(RecordFileHandle h, std::span<std::uint8_t> data) {
  return defaultRecordStore().nextByKey(h, data);
}
bool deleteRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  return defaultRecordStore().deleteRecord(h, data);
}
bool updateRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  return defaultRecordStore().updateRecord(h, data);
}
std::int16_t firstInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return defaultRecordStore().firstInFile(h, data);
}
std::int16_t nextInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return defaultRecordStore().nextInFile(h, data);
}
std::int16_t lastInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return defaultRecordStore().lastInFile(h, data);
}
std::int16_t previousInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return defaultRecordStore().previousInFile(h, data);
}
std::int32_t countRecords(RecordFileHandle h, std::int16_t mode) {
  return defaultRecordStore().countRecords(h, mode);
}

}  // namespace talvex::store
