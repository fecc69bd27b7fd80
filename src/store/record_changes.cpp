// The changing operations of the store: add, delete, update (see store/operations.h).
#include <array>
#include <cstring>

#include "store/format.h"
#include "store/operations.h"

namespace talvex::store {

using namespace format;

// Offset 1 is the link back and offset 5 the link forward. The header is read first, so a link
// that does not lead to a readable record fails before anything is staged there.
bool RecordStore::Impl::patchLink(RecordFile& f, std::int32_t recordPos, int offset, std::int32_t v) {
  RecordHeader h;
  if (!records_.readHeader(f, recordPos, h)) return false;
  std::vector<std::uint8_t> b(4);
  putI32(b.data(), v);
  return batch_.patch(f, recordPos + offset, std::move(b));
}

bool RecordStore::Impl::addRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  lastReadLength = 0;
  RecordFile* fp = selectForData(h, data);
  if (!fp) return false;
  RecordFile& f = *fp;
  if (!f.writable) {
    setStatus(ReadOnly);
    return false;
  }
  const std::vector<std::uint8_t> rec = storedForm(f, data);
  if (!totalLengthFits(f, rec.size())) {
    setStatus(BadLength);
    return false;
  }
  begin(f);
  const int current = f.currentKey;
  // All keys are looked up before anything is staged. Each lookup also leaves its path, which the
  // insert below starts from, as that key's tree does not change in between.
  for (int k = 0; k < f.keyCount(); ++k) {
    f.setCurrentKey(k);
    const int found = index_.lookup(f, buildKey(f.key(), rec));
    if (found < 0) return abort(f, false);
    if (found > 0) {
      batch_.restoreCursor(f);
      batch_.clear();
      // The lookup moved this onto the record that already holds the key; clearing it means no
      // record is current after a refused add. A clash on key 2 reports DuplicateOnAdd + 2.
      f.currentRecordPosition = 0;
      setStatus(DuplicateOnAdd + k);
      return false;
    }
  }
  f.setCurrentKey(current);
  const std::int32_t pos = f.endOfFile;
  const std::vector<std::uint8_t> bytes = recordBytes(f, 0, 0, 0, rec);
  if (!batch_.append(f, bytes)) return abort(f, false);
  // The new record is current; storage order goes on from the record last read.
  f.currentRecordPosition = pos;
  f.currentStatus = 0;
  f.prevLink = 0;
  f.nextLink = 0;
  // insert enters whatever f.currentRecordPosition names, so the record is appended and made
  // current first. Nodes that insert adds then come after it in the file.
  for (int k : keysInChangeOrder(f, current)) {
    f.setCurrentKey(k);
    if (!index_.insert(f, rec, false)) return abort(f, false);
  }
  f.setCurrentKey(current);
  if (!batch_.commit(f, cache_)) return abort(f, false);
  f.continueHint = 0;
  f.keyWalkEnded = false;
  return finishChange(f);
}

bool RecordStore::Impl::deleteRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  lastReadLength = 0;
  RecordFile* fp = select(h);
  if (!fp) return false;
  RecordFile& f = *fp;
  if (!currentMayChange(f)) return false;
  begin(f);
  const std::int32_t pos = f.currentRecordPosition;
  const std::uint8_t status = static_cast<std::uint8_t>(f.currentStatus | kDeleted);
  const int current = f.currentKey;
  if (!(f.currentStatus & kUnindexed)) {
    // The keys come from the caller's copy; when that copy does not lead to this record's
    // entry (it is not the record as last read), the stored contents are used instead, so an
    // entry of another record is never removed.
    std::vector<std::uint8_t> stored;
    bool haveStored = false;
    for (int k : keysInChangeOrder(f, current)) {
      f.setCurrentKey(k);
      // Comparing positions proves the entry without reading the record, so a descent is enough
      // here. remove then works on the cursor that this descent leaves.
      int r = index_.descend(f, buildKey(f.key(), data));
      if (r < 0) return abort(f, false);
      if (r == 0 || f.currentRecordPosition != pos) {
        // The stored contents are read once for all keys, though each later key still tries the
        // caller's copy first.
        if (!haveStored) {
          RecordHeader sh;
          f.currentRecordPosition = pos;
          if (!records_.readRecord(f, pos, sh, stored)) return abort(f, false);
          haveStored = true;
        }
        r = index_.descend(f, buildKey(f.key(), stored));
        if (r < 0) return abort(f, false);
        if (r == 0 || f.currentRecordPosition != pos) return abort(f, false);  // not in the tree
      }
      if (!index_.remove(f, k)) return abort(f, false);
    }
    f.setCurrentKey(current);
  }
  // The trees let go of the record before it is marked, so no tree ever refers to a deleted
  // record, even after a crash between the writes.
  f.currentRecordPosition = pos;
  if (!batch_.patch(f, pos, {status})) return abort(f, false);
  if (f.recordPrefix()) {
    // With records at 100, 200 and 300 chained, deleting 200 sets the forward link of 100 to 300
    // and the back link of 300 to 100.
    if (f.prevLink != 0 && !patchLink(f, f.prevLink, 5, f.nextLink)) return abort(f, false);
    if (f.nextLink != 0 && !patchLink(f, f.nextLink, 1, f.prevLink)) return abort(f, false);
    if (f.prevLink == 0) {
      // A chain head: every member goes with it.
      const std::int64_t limit = (f.endOfFile - f.firstDataPosition()) / (kLinkBytes + kRecordOverhead) + 1;
      std::int32_t p = f.nextLink;
      for (std::int64_t steps = 0; p != 0; ++steps) {
        if (steps > limit || p == pos) return abort(f, false);  // the chain loops
        RecordHeader m;
        if (!records_.readHeader(f, p, m)) return abort(f, false);
        if (!batch_.patch(f, p, {static_cast<std::uint8_t>(kDeleted | kUnindexed)})) return abort(f, false);
        p = m.nextLink;
      }
    }
  }
  f.currentStatus = status;
  // remove left this for nextByKey; it is kept here and set again so that it outlives the commit.
  const std::int16_t hint = f.continueHint;
  if (!batch_.commit(f, cache_)) return abort(f, false);
  f.continueHint = hint;
  f.keyWalkEnded = false;
  return finishChange(f);
}

// Every key is checked and its old entry located while the trees are still unchanged; then the
// record is written, the trees are changed, and for a moved record the chain and the old copy come
// last. oldEntry carries the places found in the first pass over to the tree changes.
bool RecordStore::Impl::updateRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  lastReadLength = 0;
  RecordFile* fp = selectForData(h, data);
  if (!fp) return false;
  RecordFile& f = *fp;
  if (!currentMayChange(f)) return false;
  const bool indexed = !(f.currentStatus & kUnindexed);
  std::vector<std::uint8_t> rec =
      indexed ? storedForm(f, data) : std::vector<std::uint8_t>(data.begin(), data.end());
  if (rec.size() > static_cast<std::size_t>(kMaxDataLength)) {
    setStatus(BadLength);
    return false;
  }
  begin(f);
  const std::int32_t pos = f.currentRecordPosition;
  RecordHeader old;
  std::vector<std::uint8_t> oldData;
  if (!records_.readRecord(f, pos, old, oldData)) return abort(f, false);
  // A record of 80 bytes with 20 of slack can take 100 bytes in place; 101 make it move to the end
  // of the file.
  const bool moving = static_cast<int>(rec.size()) > old.dataLength + old.slackLength;
  if (moving && !totalLengthFits(f, rec.size())) {
    // Undone by hand and not through abort, which would report the fault's code or DamagedFile in
    // place of BadLength.
    batch_.restoreCursor(f);
    batch_.clear();
    setStatus(BadLength);
    return false;
  }
  const int current = f.currentKey;
  std::array<bool, kMaxKeys> changed{};
  std::array<EntryPlace, kMaxKeys> oldEntry{};  // node 0: the key's entry stays as it is
  if (indexed) {
    for (int k = f.keyCount() - 1; k >= 0; --k) {
      f.setCurrentKey(k);
      index_.forgetPath(k);
      const std::string oldKey = buildKey(f.key(), oldData);
      const std::string newKey = buildKey(f.key(), rec);
      changed[k] = compareKeys(f.keyType(), f.keyLength(), oldKey, newKey) != 0;
      // An unchanged key is not looked up, because the search would find this very record and
      // refuse the update as a duplicate.
      if (changed[k]) {
        const int found = index_.lookup(f, newKey);
        if (found < 0) return abort(f, false);
        if (found > 0) {
          batch_.restoreCursor(f);
          batch_.clear();
          setStatus(DuplicateOnUpdate + k);
          return false;
        }
      }
      // When the record moves, an unchanged key needs its entry too, since that entry holds the
      // old position.
      if (changed[k] || moving) {
        // Where the old entry sits: it must be this record's own entry.
        if (!index_.locate(f, oldKey, pos, oldEntry[k])) return abort(f, false);
      }
    }
    f.setCurrentKey(current);
    f.cursorNode = batch_.saved().cursorNode;
    f.cursorClass = batch_.saved().cursorClass;
    f.currentRecordPosition = pos;
  }
  if (moving) {
    const std::int32_t newPos = f.endOfFile;
    const std::vector<std::uint8_t> bytes =
        recordBytes(f, static_cast<std::uint8_t>(f.currentStatus & ~kDeleted), f.prevLink,
                    f.nextLink, rec);
    if (!batch_.append(f, bytes)) return abort(f, false);
    f.currentRecordPosition = newPos;  // storage order goes on from the record last read
  } else {
    const int prefix = f.recordPrefix();
    const int n = static_cast<int>(rec.size());
    // Data and slack keep their total, so whatever follows the record stays in place: 80 and 20
    // cut down to 70 gives a slack of 30. Both lengths and the data go into one patch.
    if (n != old.dataLength) {
      std::vector<std::uint8_t> b(4 + n);
      putI16(b.data(), n);
      putI16(b.data() + 2, old.slackLength + old.dataLength - n);
      std::memcpy(b.data() + 4, rec.data(), n);
      if (!batch_.patch(f, pos + 1 + prefix, std::move(b))) return abort(f, false);
    } else {
      if (!batch_.patch(f, pos + 5 + prefix, rec)) return abort(f, false);
    }
  }
  if (indexed) {
    for (int k : keysInChangeOrder(f, current)) {
      if (oldEntry[k].node == 0) continue;
      f.setCurrentKey(k);
      f.cursorNode = oldEntry[k].node;
      f.cursorClass = oldEntry[k].cls;
      if (!index_.loadCursorNode(f)) return abort(f, false);
      if (changed[k]) {
        if (!index_.remove(f, k)) return abort(f, false);
        // Starts from the root, because remove may just have folded away the node where the lookup
        // of the new key ended.
        if (!index_.insert(f, rec, true)) return abort(f, false);
      } else {
        // The key is the same and only the record moved, so the tree keeps its shape and just the
        // position in the entry changes.
        index_.workingNode().e[f.cursorClass] = f.currentRecordPosition;
        if (!index_.storeCursorNode(f)) return abort(f, false);
      }
    }
    f.setCurrentKey(current);
  }
  if (moving) {
    // The old copy is marked deleted only after the trees and the chain point at the new one.
    const std::int32_t newPos = f.currentRecordPosition;
    if (f.recordPrefix()) {
      if (f.prevLink != 0 && !patchLink(f, f.prevLink, 5, newPos)) return abort(f, false);
      if (f.nextLink != 0 && !patchLink(f, f.nextLink, 1, newPos)) return abort(f, false);
    }
    if (!batch_.patch(f, pos, {static_cast<std::uint8_t>(f.currentStatus | kDeleted)})) return abort(f, false);
  }
  if (!batch_.commit(f, cache_)) return abort(f, false);
  f.continueHint = 0;
  f.keyWalkEnded = false;
  return finishChange(f);
}

}  // namespace talvex::store
