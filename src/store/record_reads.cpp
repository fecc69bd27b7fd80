// The reading operations of the store: find, key order, storage order, count (see
// store/operations.h).
#include <algorithm>
#include <cstring>

#include "store/format.h"
#include "store/operations.h"

namespace talvex::store {

using namespace format;

// The descent leaves the position it found in f.currentRecordPosition, and the record is read from
// there and made current. Clearing continueHint and keyWalkEnded lets byKey go on from the found
// key, even if an earlier walk had ended. A key text longer than the key length is cut, so with
// 8-byte keys the ninth character plays no part.
std::int16_t RecordStore::Impl::findRecord(RecordFileHandle h, std::span<std::uint8_t> out,
                                           std::string_view keyText) {
  lastReadLength = 0;
  RecordFile* fp = select(h);
  if (!fp) return 0;
  RecordFile& f = *fp;
  begin(f);
  std::string key(keyText.substr(0, std::min<std::size_t>(keyText.size(), f.keyLength())));
  const int r = index_.descend(f, key);
  if (r < 0) return abort(f, std::int16_t{0});
  f.continueHint = 0;
  f.keyWalkEnded = false;
  if (r == 0) {
    batch_.clear();
    setStatus(KeyNotFound);
    return 0;
  }
  RecordHeader hd;
  std::vector<std::uint8_t> data;
  if (!records_.readRecord(f, f.currentRecordPosition, hd, data)) return abort(f, std::int16_t{0});
  makeCurrent(f, f.currentRecordPosition, hd);
  batch_.clear();
  if (!deliver(out, data)) {
    setStatus(fault_.code);
    return 0;
  }
  // The index entry alone does not prove a match: the key is built again from the record's own
  // data and compared. On a mismatch the record is already current and deliver has already run, so
  // the caller must go by the status and not by the buffer.
  if (compareKeys(f.keyType(), f.keyLength(), key, buildKey(f.key(), data)) != 0) {
    setStatus(KeyNotFound);
    return 0;
  }
  return static_cast<std::int16_t>(hd.dataLength);
}

// A first call drops the current record so that the walk starts at the root; a later call goes on
// from the cursor. Once keyWalkEnded is set, further calls report EndOfKeyOrder without touching
// the file, until a first call or findRecord clears it.
std::int16_t RecordStore::Impl::byKey(RecordFileHandle h, std::span<std::uint8_t> out, bool first) {
  lastReadLength = 0;
  RecordFile* fp = select(h);
  if (!fp) return 0;
  RecordFile& f = *fp;
  if (first) {
    f.keyWalkEnded = false;
    f.currentRecordPosition = 0;
  } else if (f.keyWalkEnded) {
    setStatus(EndOfKeyOrder);
    return 0;
  }
  begin(f);
  if (f.currentRecordPosition == 0) {
    // Without a current record there is no cursor to go on from, so this also serves a call that
    // did not ask for the first record. The node is stored negated, the same sign that marks child
    // nodes in tree entries.
    f.cursorNode = -f.key().rootPosition;
    f.cursorClass = 0;
  } else if (f.continueHint == 2) {
    f.cursorClass = static_cast<std::int16_t>(f.cursorClass - 1);
  }
  RecordHeader hd;
  std::vector<std::uint8_t> data;
  int r = index_.step(f, hd, data);
  // A failed delivery is folded into the failure path, where the fault code separates a small
  // buffer, which keeps the walk alive, from errors that end it.
  if (r > 0 && !deliver(out, data)) r = -1;
  if (r < 0) {
    if (fault_.code == BufferTooSmall) {  // the record is current; the walk may go on
      batch_.clear();
      setStatus(BufferTooSmall);
      return 0;
    }
    f.keyWalkEnded = true;
    return abort(f, std::int16_t{0});
  }
  batch_.clear();
  if (r == 0) {
    setStatus(EndOfKeyOrder);
    return 0;
  }
  return static_cast<std::int16_t>(r);
}

// ---- storage order, count ---------------------------------------------------------------------

const std::uint8_t* RecordStore::Impl::buffered(RecordFile& f, std::int64_t pos, std::int64_t n,
                                                bool backward) {
  // Comparing n with the bytes left also covers a pos beyond the end, since the difference is then
  // negative. With endOfFile 1000 and pos 996, 4 bytes pass and 5 fail.
  if (pos < 0 || n > f.endOfFile - pos) {
    fault_.fail(DamagedFile);
    return nullptr;
  }
  const std::uint8_t* bytes = f.readAhead.read(*f.file, pos, n, backward, f.endOfFile);
  if (!bytes) fault_.fail(ReadFailed);
  return bytes;
}

// The lengths in front must agree with the total stored in the last two bytes. In a file without
// links, 20 data and 3 slack bytes give a size of 30, so the total is read at pos + 28 and must be
// 30.
bool RecordStore::Impl::bufferedHeader(RecordFile& f, std::int64_t pos, RecordHeader& h) {
  const int prefix = f.recordPrefix();
  const std::uint8_t* p = buffered(f, pos, 5 + prefix, false);
  if (!p) return false;
  if (!decodeRecordHeader(f, p, f.endOfFile - pos, h)) return fault_.fail(DamagedFile);
  const std::uint8_t* tail = buffered(f, pos + h.size - 2, 2, false);
  if (!tail) return false;
  if (getI16(tail) != h.size) return fault_.fail(DamagedFile);
  return true;
}

// The status byte of a node is the digit of its key, so '2' means keys[2]. Call it after
// isNodeStatus has accepted the byte, because a byte below '0' would give a negative index. The
// result is 0 for a key the file does not have, which callers treat as damage.
int RecordStore::Impl::nodeSizeFor(const RecordFile& f, std::uint8_t b) const {
  const int k = b - '0';
  return k < f.keyCount() ? nodeSize(f.layout.keys[k].keyType) : 0;
}

// Walks the file by physical position, stepping over index nodes and returning deleted records
// too. It reads through buffered and not through the write batch, so it resets the fault code
// itself.
std::int16_t RecordStore::Impl::inFile(RecordFileHandle h, std::span<std::uint8_t> out,
                                       bool forward, bool restart) {
  lastReadLength = 0;
  RecordFile* fp = select(h);
  if (!fp) return 0;
  RecordFile& f = *fp;
  fault_.code = Ok;
  if (restart) {
    f.storageWalkEnded = false;
  } else if (f.storageWalkEnded) {
    setStatus(forward ? EndOfFile : StartOfFile);
    return 0;
  }
  std::int64_t pos;
  if (forward) {
    // After the record whose data was read last; from the start when none was read.
    const bool fromStart = restart || f.currentRecordPosition == 0 || f.nextRecordPosition == 0;
    pos = fromStart ? f.firstDataPosition() : f.nextRecordPosition;
  } else {
    pos = (restart || f.currentRecordPosition == 0) ? f.endOfFile : f.currentRecordPosition;
  }
  // Damage ends the walk: later calls without restart get the plain end status and do not run into
  // the same bytes again.
  auto damaged = [&](int code) -> std::int16_t {
    f.storageWalkEnded = true;
    setStatus(code == Ok ? DamagedFile : code);
    return 0;
  };
  if (pos < f.firstDataPosition() || pos > f.endOfFile) return damaged(DamagedFile);
  RecordHeader hd;
  for (;;) {
    if (forward) {
      if (pos >= f.endOfFile) {
        // Reaching the end leaves the current record alone and does not set storageWalkEnded, so a
        // call in the other direction can still start from that record.
        setStatus(EndOfFile);
        return 0;
      }
      const std::uint8_t* b = buffered(f, pos, 1, false);
      if (!b) return damaged(fault_.code);
      if (isNodeStatus(*b)) {
        // A node that runs past the end is a cut file, not the end of the walk.
        const int size = nodeSizeFor(f, *b);
        if (size == 0 || size > f.endOfFile - pos) return damaged(DamagedFile);
        pos += size;
        continue;
      }
      if (!bufferedHeader(f, pos, hd)) return damaged(fault_.code);
      break;
    }
    if (pos <= f.firstDataPosition()) {
      setStatus(StartOfFile);
      return 0;
    }
    if (pos - 2 < f.firstDataPosition()) return damaged(DamagedFile);
    const std::uint8_t* t = buffered(f, pos - 2, 2, true);
    if (!t) return damaged(fault_.code);
    // Going backward, the total in the last two bytes is what finds the start: at pos 1000 the
    // bytes at 998 hold 30, so the item begins at 970. The bounds are checked before pos moves.
    const int total = getI16(t);
    if (total < kRecordOverhead || pos - total < f.firstDataPosition()) return damaged(DamagedFile);
    pos -= total;
    const std::uint8_t* b = buffered(f, pos, 1, true);
    if (!b) return damaged(fault_.code);
    if (isNodeStatus(*b)) {
      if (nodeSizeFor(f, *b) != total) return damaged(DamagedFile);
      continue;
    }
    if (!bufferedHeader(f, pos, hd)) return damaged(fault_.code);
    // The header must describe an item that ends exactly where this step began. A header at 970
    // giving 25 bytes would end at 995 and not at 1000.
    if (hd.size != total) return damaged(DamagedFile);
    break;
  }
  // The record becomes current before the empty and buffer checks, so after either status the next
  // call moves past it.
  makeCurrent(f, static_cast<std::int32_t>(pos), hd);
  if (hd.dataLength <= 0) {
    setStatus(EmptyRecord);
    return 0;
  }
  if (static_cast<std::size_t>(hd.dataLength) > out.size()) {
    setStatus(BufferTooSmall);
    return 0;
  }
  const std::uint8_t* d = buffered(f, pos + 5 + f.recordPrefix(), hd.dataLength, !forward);
  if (!d) return damaged(fault_.code);
  std::memcpy(out.data(), d, hd.dataLength);
  lastReadLength = hd.dataLength;
  const int n = hd.dataLength;
  // A deleted record is told apart by sign: 40 data bytes return -40, while lastReadLength stays
  // 40.
  return static_cast<std::int16_t>((hd.status & kDeleted) ? -n : n);
}

// Mode 0 counts every record, a positive mode those not deleted, a negative mode the deleted ones.
// The current record and the storage walk are not moved.
std::int32_t RecordStore::Impl::countRecords(RecordFileHandle h, std::int16_t mode) {
  lastReadLength = 0;
  RecordFile* fp = select(h);
  if (!fp) return 0;
  RecordFile& f = *fp;
  fault_.code = Ok;
  std::int32_t count = 0;
  std::int64_t pos = f.firstDataPosition();
  const int prefix = f.recordPrefix();
  while (pos < f.endOfFile) {
    const std::uint8_t* b = buffered(f, pos, 1, false);
    if (!b) break;
    if (isNodeStatus(*b)) {
      const int size = nodeSizeFor(f, *b);
      if (size == 0 || size > f.endOfFile - pos) {
        fault_.code = DamagedFile;
        break;
      }
      pos += size;
      continue;
    }
    const std::uint8_t* p = buffered(f, pos, 5 + prefix, false);
    if (!p) break;
    const bool deleted = (p[0] & kDeleted) != 0;
    const int dataLength = getI16(p + 1 + prefix);
    const int slackLength = getI16(p + 3 + prefix);
    const std::int64_t size = static_cast<std::int64_t>(prefix) + dataLength + slackLength + kRecordOverhead;
    if (dataLength < 0 || slackLength < 0 || size > f.endOfFile - pos) {
      fault_.code = DamagedFile;
      break;
    }
    const std::uint8_t* tail = buffered(f, pos + size - 2, 2, false);
    if (!tail) break;
    if (getI16(tail) != size) {
      fault_.code = DamagedFile;
      break;
    }
    if (mode == 0 || (mode > 0 && !deleted) || (mode < 0 && deleted)) ++count;
    pos += size;
  }
  // The status is Ok when the loop reached the end of the file. After a failure the count still
  // comes back, covering the records before the bad spot.
  setStatus(fault_.code);
  return count;
}

}  // namespace talvex::store
