/*
 * Collects an operation's changes in memory and plays them out to the file in one go. Appended
 * bytes grow in a buffer that stands for the file from its old end on, while patches and changed
 * nodes are held with their old content and noted in order_ as they are made. Until clear(),
 * f.endOfFile equals startEnd_ plus the buffer's size, and positions on either side of startEnd_
 * are handled differently throughout. A failed commit() does not clear the batch or restore the
 * cursor; both are left to the caller.
 */
#include "store/write_batch.h"

#include <algorithm>
#include <cstring>

namespace talvex::store {

using namespace format;

void WriteBatch::begin(RecordFile& f) {
  clear();
  active_ = true;
  file_ = &f;
  startEnd_ = f.endOfFile;
  // The values are matched by position to the fields of CursorState, so their order must follow
  // its declaration; two swapped fields of the same type would still compile.
  saved_ = CursorState{f.currentRecordPosition, f.nextRecordPosition, f.cursorNode, f.endOfFile,
                       f.prevLink,           f.nextLink,           f.cursorClass, f.continueHint,
                       f.currentKey,         f.currentStatus};
  fault_.code = Ok;
}

// saved_ is left alone, so restoreCursor() still works after this.
void WriteBatch::clear() {
  active_ = false;
  file_ = nullptr;
  appended_.clear();
  nodes_.clear();
  patches_.clear();
  order_.clear();
}

void WriteBatch::restoreCursor(RecordFile& f) const {
  f.currentRecordPosition = saved_.currentRecordPosition;
  f.nextRecordPosition = saved_.nextRecordPosition;
  f.cursorNode = saved_.cursorNode;
  f.endOfFile = saved_.endOfFile;
  f.prevLink = saved_.prevLink;
  f.nextLink = saved_.nextLink;
  f.cursorClass = saved_.cursorClass;
  f.continueHint = saved_.continueHint;
  f.currentStatus = saved_.currentStatus;
  f.currentKey = saved_.currentKey;
}

bool WriteBatch::read(RecordFile& f, std::int64_t pos, void* buf, std::int64_t n) {
  if (pos < 0 || n < 0 || n > f.endOfFile - pos) return fault_.fail(DamagedFile);
  auto* out = static_cast<std::uint8_t*>(buf);
  const std::int64_t end = pos + n;
  // Below split bytes come from the file, from there on out of appended_. With startEnd_ 1000, a
  // read of 20 bytes at 990 takes 10 from each.
  const std::int64_t split = active_ ? startEnd_ : f.endOfFile;
  if (pos < split) {
    const std::int64_t len = std::min(end, split) - pos;
    if (!f.blocks.read(*f.file, pos, out, len, split)) return fault_.fail(ReadFailed);
    if (active_) {
      // Laid over in the order they were made, so where patches overlap the latest wins.
      for (const PendingPatch& p : patches_) {
        const std::int64_t lo = std::max<std::int64_t>(pos, p.pos);
        const std::int64_t hi =
            std::min<std::int64_t>(pos + len, p.pos + static_cast<std::int64_t>(p.bytes.size()));
        if (lo < hi) std::memcpy(out + (lo - pos), p.bytes.data() + (lo - p.pos), hi - lo);
      }
    }
  }
  if (end > split) {
    const std::int64_t from = std::max(pos, split);
    std::memcpy(out + (from - pos), appended_.data() + (from - split), end - from);
  }
  return true;
}

bool WriteBatch::roomFor(const RecordFile& f, std::int64_t n) {
  if (f.endOfFile + n > 0x7fffffff) return fault_.fail(WriteFailed);
  return true;
}

bool WriteBatch::append(RecordFile& f, const std::vector<std::uint8_t>& bytes) {
  if (!roomFor(f, static_cast<std::int64_t>(bytes.size()))) return false;
  appended_.insert(appended_.end(), bytes.begin(), bytes.end());
  f.endOfFile += static_cast<std::int32_t>(bytes.size());
  return true;
}

bool WriteBatch::patch(RecordFile& f, std::int32_t pos, std::vector<std::uint8_t> bytes) {
  const auto n = static_cast<std::int64_t>(bytes.size());
  if (pos < f.firstDataPosition() || n > f.endOfFile - pos) return fault_.fail(DamagedFile);
  // Appended bytes are not on disk yet, so they are changed in the buffer and need no old bytes or
  // place in order_.
  if (pos >= startEnd_) {
    std::memcpy(appended_.data() + (pos - startEnd_), bytes.data(), bytes.size());
    return true;
  }
  if (pos + n > startEnd_) return fault_.fail(DamagedFile);
  PendingPatch p;
  p.pos = pos;
  p.old.resize(bytes.size());
  // Must come before the patch joins patches_, so that old includes earlier patches but not this
  // one. If a byte goes from 1 to 2 to 3, undoing newest first writes 2, then 1.
  if (!read(f, pos, p.old.data(), n)) return false;
  p.bytes = std::move(bytes);
  patches_.push_back(std::move(p));
  order_.push_back({false, static_cast<std::int32_t>(patches_.size() - 1)});
  return true;
}

PendingNode* WriteBatch::heldNode(std::int32_t pos) {
  auto it = nodes_.find(pos);
  return it == nodes_.end() ? nullptr : &it->second;
}

bool WriteBatch::appendNode(RecordFile& f, int k, const Node& node) {
  const int size = nodeSize(f.layout.keys[k].keyType);
  if (!roomFor(f, size)) return false;
  PendingNode pn;
  pn.key = k;
  pn.isNew = true;
  pn.cur = node;
  // The node is keyed by the end of the file before it moves. The zero bytes added below only
  // reserve its place; commit() fills them from cur, so later changes to cur still count.
  nodes_.emplace(f.endOfFile, pn);
  appended_.resize(appended_.size() + size);
  f.endOfFile += size;
  return true;
}

// For a node not yet held: emplace keeps an existing entry, so further changes go into cur through
// heldNode(). Its place in order_ is that of the first change.
void WriteBatch::changeNode(std::int32_t pos, int k, const Node& orig, const Node& cur) {
  PendingNode pn;
  pn.key = k;
  pn.orig = orig;
  pn.cur = cur;
  nodes_.emplace(pos, pn);
  order_.push_back({true, pos});
}

bool WriteBatch::commit(RecordFile& f, NodeCache& cache) {
  // New nodes are encoded only now, when cur is final. With 12 entries a node takes 1 + 48 + 2 =
  // 51 bytes.
  for (auto& [pos, pn] : nodes_) {
    if (!pn.isNew) continue;
    const int fan = f.fanOutOf(pn.key);
    std::uint8_t* p = appended_.data() + (pos - startEnd_);
    p[0] = static_cast<std::uint8_t>('0' + pn.key);
    for (int i = 0; i < fan; ++i) putI32(p + 1 + 4 * i, pn.cur.e[i]);
    putI16(p + 1 + 4 * fan, 4 * fan + 3);
  }
  if (!appended_.empty() && !f.writeAt(startEnd_, appended_.data(), appended_.size())) {
    (void)f.truncate(startEnd_);  // best effort; the bytes are unreferenced anyway
    return fault_.fail(WriteFailed);
  }
  struct Applied {
    std::int64_t pos;
    std::vector<std::uint8_t> old;
  };
  std::vector<Applied> applied;
  for (const Rewrite& r : order_) {
    std::int64_t pos;
    std::vector<std::uint8_t> now, old;
    if (r.isNode) {
      // Only the entries that changed are written.
      const PendingNode& pn = nodes_.at(r.which);
      // Narrows to the span from the first to the last changed entry. If 3 and 5 differ, lo is 3
      // and hi 6, so 12 bytes are written at the node's position plus 13, the unchanged entry 4
      // among them.
      int lo = 0, hi = f.fanOutOf(pn.key);
      while (lo < hi && pn.orig.e[lo] == pn.cur.e[lo]) ++lo;
      while (hi > lo && pn.orig.e[hi - 1] == pn.cur.e[hi - 1]) --hi;
      if (lo == hi) continue;
      pos = r.which + 1 + 4 * lo;
      now.resize(4 * (hi - lo));
      old.resize(4 * (hi - lo));
      for (int i = lo; i < hi; ++i) {
        putI32(now.data() + 4 * (i - lo), pn.cur.e[i]);
        putI32(old.data() + 4 * (i - lo), pn.orig.e[i]);
      }
    } else {
      const PendingPatch& p = patches_[r.which];
      pos = p.pos;
      now = p.bytes;
      old = p.old;
    }
    // Noted before the write, so that a rewrite that fails halfway is put back too.
    applied.push_back({pos, old});
    if (!f.writeAt(pos, now.data(), now.size(), old.data())) {
      // Put back what was written, newest first. If that fails too nothing more can be done
      // here: the operation reports the failed write either way.
      for (auto it = applied.rbegin(); it != applied.rend(); ++it)
        (void)f.writeAt(it->pos, it->old.data(), it->old.size());
      if (!appended_.empty()) (void)f.truncate(startEnd_);
      return fault_.fail(WriteFailed);
    }
  }
  // The cache is updated only after every write succeeded, and before clear() empties nodes_.
  for (const auto& [pos, pn] : nodes_) cache.put(f.tableSlot, pos, pn.key, pn.cur);
  f.readAhead.drop();
  clear();
  return true;
}

}  // namespace talvex::store
