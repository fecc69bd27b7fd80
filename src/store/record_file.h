// Keyed record files: the programming interface of the record store.
//
// A record file holds variable-length data records and one character-class search tree per key
// (up to 10 keys), all in one append-only file (layout in "store/format.h"). Callers hold a
// 16-bit handle (0 = failed) and own every buffer: the store copies into and out of them and
// keeps no reference after a call returns. After every call `recordFileStatus()` gives the
// status code of that call; callers test it by number.
//
// Module state: one `RecordStore` object holds the open-file table (handle h is slot h - 1; the
// lowest empty slot is reused; the table grows one slot at a time and never shrinks), the
// status of the last call and the index working state shared by every handle. The free
// functions below work on the program's default store, whose files go through the POSIX file
// layer (DOS names resolved by src/platform). Tests build their own store over another layer.
//
// Names: a name without a "." gets ".fil" appended ("DREC" opens DREC.FIL); names are DOS names
// (case-blind, relative to the current directory unless they carry a drive).
//
// Every key of a file is unique: keys equal class for class are duplicates (status 40 + k on
// add, 30 + k on update). Keys of type 0 fold case and treat all digits as one class, type 2
// folds case, type 3 tells apart every printable byte.
//
// Failed reads and writes. Every read and write is checked. A failed or short read makes the
// operation return false / 0 with `ReadFailed`; a failed write returns false with `WriteFailed`.
// Each changing operation (add, update, delete) first computes all its writes in memory, then
// writes them in a fixed order: the bytes appended at the end of the file first, then the few
// in-place rewrites. If any write fails, the rewrites already made are written back with their
// old bytes and the file is cut back to its old length, so the file holds exactly what it held
// before. If the repairs fail too, or the program dies between the writes, the order still
// holds: no tree refers to bytes not yet written or to a deleted record (trees let go of a
// record before it is marked deleted, and are pointed at a moved record's new copy before the
// old one is marked), so what is left is at worst appended bytes and live records no tree refers
// to; only an in-place update that changes a key can be left half done.
//
// Bulk writes (`setBulkWrites(h, true)`, off by default). For bulk work a program owns, such as
// generating or copying a data base: the handle's writes are held in memory (every read, walk
// and count of the handle sees them) and written out at `flushRecordFile`, at
// `closeRecordFile`, at `setBulkWrites(h, false)`, and whenever about 1 MiB or 4096 changes of
// bytes already written are held. Writing out keeps the order above (appended bytes first,
// then the changes in the order they were made); at flush, close and switching off it ends with
// an fsync, when the held writes fill up it does not (those bytes become durable at the next
// flush, as every write does without bulk writes). The bytes on disk in the end are the same as
// without bulk writes. What it changes is when a failed write shows:
// - an operation still returns false with 101 when the writing out it set off fails; flush,
//   close and switching off return false with 101 when theirs fails;
// - a failed writing out puts the file back as the last successful one left it (the last
//   flush, or the last writing out when the held writes filled up): everything done through
//   the handle since then is lost, including operations that returned true. If the file cannot
//   be put back, or the program dies while writing out, what is left is what a crash between the
//   writes of one operation at a time could leave, plus appended bytes no tree refers to;
// - after a failure the handle refuses every operation with 101 until it is closed
//   (closeRecordFile closes it and returns false with 101); open the file again to go on;
// - writes held when a store is destroyed with the handle still open are lost, as in a crash.
// So a caller that must know each record is stored flushes after it, as without bulk writes.
//
// More on these decisions, and on the caches (nodes, record blocks, read-ahead), in
// src/store/README.md.
//
// Damaged files. No read or walk trusts the file: positions outside the file, child links that do
// not lead to a later node of the same key whose parent is the node they came from, lengths that
// run outside the file or a record longer than the caller's buffer never crash and never loop;
// the call returns 0 / false with `DamagedFile` (or `BufferTooSmall`). After a damaged step a
// storage-order walk ends (the next step gives 19 / 21) and a key-order walk ends (26).
//
// Not an error: reading deleted and unindexed records in storage order (negative result for a
// deleted one); the same file opened under two handles (they do not see each other's appends,
// so callers open a file once at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/write_behind.h"

namespace talvex::store {

class FileLayer;
struct RecordFile;

// The 16-bit handle callers hold; 0 = failed.
using RecordFileHandle = std::int16_t;

// Module-wide status code of the last operation.
using RecordFileStatus = int;

inline constexpr RecordFileStatus Ok = 0;
inline constexpr RecordFileStatus FileExists = 1;         // create: a file of that name exists
inline constexpr RecordFileStatus CannotOpen = 2;         // create/open: the file system refused
inline constexpr RecordFileStatus NotRecordFile = 3;      // open: signature not TK, UK, TL, UL
inline constexpr RecordFileStatus BadKeyNumber = 4;       // open: key number < 0 or >= keyCount
inline constexpr RecordFileStatus EmptyFile = 6;          // open: the file is 0 bytes long
inline constexpr RecordFileStatus OutOfMemory = 7;        // any: no memory for a working buffer
inline constexpr RecordFileStatus BadHandle = 9;          // handle < 1, beyond the table, closed
inline constexpr RecordFileStatus ReadOnly = 12;          // add/update/delete on a read-only open
inline constexpr RecordFileStatus BadKeyDescription = 13; // create: bad key count/type/segment
inline constexpr RecordFileStatus BadLength = 15;         // add/update: length < 1 or too long
inline constexpr RecordFileStatus KeyNotFound = 17;       // find: no record has the key
inline constexpr RecordFileStatus EmptyRecord = 18;       // a read met dataLength <= 0
inline constexpr RecordFileStatus EndOfFile = 19;         // storage order: nothing further
inline constexpr RecordFileStatus NoCurrentRecord = 20;   // update/delete without current record
inline constexpr RecordFileStatus StartOfFile = 21;       // storage order: nothing earlier
inline constexpr RecordFileStatus RecordLocked = 22;      // update/delete of a Locked record
inline constexpr RecordFileStatus EndOfKeyOrder = 26;     // key order: nothing further
inline constexpr RecordFileStatus RecordDeleted = 28;     // update/delete of a Deleted record
inline constexpr RecordFileStatus DuplicateOnUpdate = 30; // + k: new key k equals another's
inline constexpr RecordFileStatus DuplicateOnAdd = 40;    // + k: key k of the new record exists
// Codes of this store beyond the classic set (DOS run-time error numbers where they exist):
inline constexpr RecordFileStatus ReadFailed = 100;       // a read failed or came up short
inline constexpr RecordFileStatus WriteFailed = 101;      // a write or sync failed
inline constexpr RecordFileStatus DamagedFile = 102;      // the file's structure is inconsistent
inline constexpr RecordFileStatus BufferTooSmall = 103;   // the record does not fit the buffer

// Largest data part of one record (dataLength is an int16).
inline constexpr int kMaxDataLength = 32767;

// Index nodes the default store keeps in memory (about 3.3 MB).
inline constexpr std::size_t kDefaultCacheNodes = 8192;

// The stored header of a data record, for tools and tests.
struct RecordInfo {
  std::int32_t position = 0;
  std::uint8_t status = 0;
  std::int32_t prevLink = 0;
  std::int32_t nextLink = 0;
  std::int16_t dataLength = 0;
  std::int16_t slackLength = 0;
  std::int16_t totalLength = 0;
};

// One program-wide copy of the record store's state. Not thread-safe; operations must not
// interleave (they share the node cache and search paths).
class RecordStore {
 public:
  // REQUIRES: `files` outlives the store. cacheNodes index nodes (about 400 bytes each) are kept
  // in memory between calls; at least one. The bytes on disk do not depend on it.
  explicit RecordStore(FileLayer& files, std::size_t cacheNodes = kDefaultCacheNodes);
  ~RecordStore();
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;

  RecordFileStatus recordFileStatus() const { return status_; }

  // Makes a new empty record file and leaves it closed. keyDescription holds, for each key in
  // turn, its type word (0..3) and then (length >= 1, offset >= 0) pairs ended by a negative
  // word; DREC.FIL is {3, 6, 1, -1}. False with 13 for a bad description, 1 when the name
  // already exists (nothing written), 2 when creating or writing fails (a failed write leaves
  // the part-written file), 7 without memory.
  bool createRecordFile(std::string_view name, bool withChainLinks, std::int16_t keyCount,
                        std::span<const std::int16_t> keyDescription);

  // Opens a record file; keyNumber becomes the current key (used by find and key order) for
  // the life of the handle. A read-only open (writable false) opens the host file read-only.
  // 0 with 4 (bad key number), 2 (cannot open), 6 (0 bytes), 3 (not a record file),
  // 102 (key table damaged or outside the file), 100 (read failed), 7 (no memory).
  RecordFileHandle openRecordFile(std::string_view name, bool writable, std::int16_t keyNumber);

  // Makes everything written so far durable (writes out held bulk writes, then fsync). False
  // with 9 or 101.
  bool flushRecordFile(RecordFileHandle h);

  // Closes the file, drops its cached nodes, empties the slot. False with 9; with bulk writes
  // on, writes out and fsyncs what is held first, and returns false with 101 (the handle is
  // closed all the same) when that fails or an earlier writing out failed.
  bool closeRecordFile(RecordFileHandle h);

  // Switches bulk writes on or off for the handle (see "Bulk writes" above; `limits` sets when
  // held writes are written out). Switching off writes out and fsyncs what is held. True when
  // already in that mode. False with 9, 101 (writing out failed, or an earlier one did), 100
  // (the file's size cannot be read), 7.
  bool setBulkWrites(RecordFileHandle h, bool on, WriteBehindLimits limits = {});

  // Appends a record and enters it in every key's tree. The new record becomes current and the
  // key-order cursor stands at its entry; nextInFile still goes on after the record read last. A
  // record shorter than the key fields is padded with zero bytes (the short-record rule). False
  // with 15 (below 1 byte, or a totalLength past 32767: more than 32760 data bytes, 32752 with
  // chain links), 9, 12, 40 + k (file unchanged, no current record), 7, 100, 101, 102.
  bool addRecord(RecordFileHandle h, std::span<const std::uint8_t> data);

  // Exact lookup on the current key (a key longer than keyLength is cut). Returns dataLength
  // with 0 when found. 0 with 17 when not: if the search ended at a record with another key,
  // that record is in `data` and is current; if it ended at an empty entry, nothing changes.
  std::int16_t findRecord(RecordFileHandle h, std::span<std::uint8_t> data, std::string_view key);

  // Finds in two steps, for callers that find many keys and read the records in storage order
  // (fewer passes over the file than finding them in key order). locateRecord descends the
  // current key's index as findRecord does and gives the position of the record at the entry
  // the key leads to, without reading it; that record may still have another key (an entry
  // holds only as much of a key as tells it apart from the others), which readRecordAt tells.
  // Changes nothing: neither the current record nor the key-order cursor. 0 with 17 when the
  // entry is empty; 0 with 9, 100, 102 as findRecord. The index gives no record length: that
  // is in the record's own header.
  std::int32_t locateRecord(RecordFileHandle h, std::string_view key);
  // The rest of findRecord: reads the record at `position` (from locateRecord for the same key,
  // with no change of the file since) and checks it as findRecord does; the record becomes
  // current, as after a storage-order read (the key-order cursor does not move). dataLength
  // with 0 when its key equals `key`; 0 with 17 when not (the record is in `data` and current),
  // 103 (current, nothing copied); 18, 100, 102 (a position outside the file, or bytes there
  // that do not read as a data record) with nothing changed.
  std::int16_t readRecordAt(RecordFileHandle h, std::int32_t position, std::span<std::uint8_t> data,
                            std::string_view key);

  // Key order on the current key. firstByKey starts before the smallest key; nextByKey goes on
  // after the cursor (like firstByKey when there is no current record). The record reached is
  // read into `data` and becomes current. Past the last entry: 0 with 26, cursor and current
  // record unchanged. A read of a record that does not fit `data`: 0 with 103, the record is
  // current, nothing copied.
  std::int16_t firstByKey(RecordFileHandle h, std::span<std::uint8_t> data);
  std::int16_t nextByKey(RecordFileHandle h, std::span<std::uint8_t> data);

  // Deletes the current record. `data` should be its contents as last read (the keys to remove
  // are built from it; when it does not lead to this record's entries the stored contents are
  // used). The record stays current, marked deleted, and nextByKey goes on with the record that
  // followed it. False with 9, 28, 20, 12, 22, 100, 101, 102.
  bool deleteRecord(RecordFileHandle h, std::span<const std::uint8_t> data);

  // Rewrites the current record: in place when it fits dataLength + slackLength (the bytes given
  // up become slack), else appended at the end with the old copy marked deleted (the new copy is
  // current; nextInFile goes on after the record read last). False with 15 (as for add, when it
  // moves), 9, 28, 20, 12, 22, 30 + k (nothing written), 7, 100, 101, 102.
  bool updateRecord(RecordFileHandle h, std::span<const std::uint8_t> data);

  // Storage order, skipping index nodes. Result: dataLength for a live record, -dataLength for
  // a deleted one, 0 for none (19 at the end, 21 at the start) or error (18, 103, 100, 102).
  // nextInFile goes on just after the record whose data was read last (by any read), from the
  // first record when there is no current record or none was read; previousInFile goes back
  // from the current record, from the end when there is none.
  std::int16_t firstInFile(RecordFileHandle h, std::span<std::uint8_t> data);
  std::int16_t nextInFile(RecordFileHandle h, std::span<std::uint8_t> data);
  std::int16_t lastInFile(RecordFileHandle h, std::span<std::uint8_t> data);
  std::int16_t previousInFile(RecordFileHandle h, std::span<std::uint8_t> data);

  // Counts data records in storage order: mode 0 all, mode > 0 those not deleted, mode < 0 only
  // deleted ones. Changes neither the current record nor the cursor. 0 with 9; on a damaged
  // file the count so far with 102 (or 100).
  std::int32_t countRecords(RecordFileHandle h, std::int16_t mode);

  // Position of the current record (0 = none), for tools and tests.
  std::int32_t currentRecordPosition(RecordFileHandle h);
  // The stored header of the current record. False with 20 when there is none, 100 or 102.
  bool currentRecordInfo(RecordFileHandle h, RecordInfo& info);
  // The key string of the handle's current key built from a record's contents.
  std::string keyOf(RecordFileHandle h, std::span<const std::uint8_t> data);
  // Bytes the last call copied into the caller's buffer (0 when none), for tools and tests.
  std::int32_t lastReadLength() const;

 private:
  class Impl;
  template <typename Fn, typename R>
  R guarded(Fn fn, R failed);
  std::unique_ptr<Impl> impl_;
  RecordFileStatus status_ = Ok;
  friend class Impl;
};

// The program's default store over the POSIX file layer.
RecordStore& defaultRecordStore();

// The operations on the default store.
RecordFileStatus recordFileStatus();
bool createRecordFile(std::string_view name, bool withChainLinks, std::int16_t keyCount,
                      std::span<const std::int16_t> keyDescription);
RecordFileHandle openRecordFile(std::string_view name, bool writable, std::int16_t keyNumber);
bool flushRecordFile(RecordFileHandle h);
bool closeRecordFile(RecordFileHandle h);
bool setBulkWrites(RecordFileHandle h, bool on);
bool addRecord(RecordFileHandle h, std::span<const std::uint8_t> data);
std::int16_t findRecord(RecordFileHandle h, std::span<std::uint8_t> data, std::string_view key);
std::int32_t locateRecord(RecordFileHandle h, std::string_view key);
std::int16_t readRecordAt(RecordFileHandle h, std::int32_t position, std::span<std::uint8_t> data,
                          std::string_view key);
std::int16_t firstByKey(RecordFileHandle h, std::span<std::uint8_t> data);
std::int16_t nextByKey(RecordFileHandle h, std::span<std::uint8_t> data);
bool deleteRecord(RecordFileHandle h, std::span<const std::uint8_t> data);
bool updateRecord(RecordFileHandle h, std::span<const std::uint8_t> data);
std::int16_t firstInFile(RecordFileHandle h, std::span<std::uint8_t> data);
std::int16_t nextInFile(RecordFileHandle h, std::span<std::uint8_t> data);
std::int16_t lastInFile(RecordFileHandle h, std::span<std::uint8_t> data);
std::int16_t previousInFile(RecordFileHandle h, std::span<std::uint8_t> data);
std::int32_t countRecords(RecordFileHandle h, std::int16_t mode);

}  // namespace talvex::store
