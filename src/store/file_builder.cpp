/*
 * Builds an indexed record file by appending to one that has no records yet. New records and index
 * nodes collect in a window in memory at the end of the file; windowStart_ separates them from
 * what is already written. Older nodes that change are kept in a node cache and in held_, and go
 * out later in position order. The calls run open, then add for each record, then finish, which
 * alone syncs and closes the file. An add plans its insert for every key before it appends
 * anything, so a duplicate key leaves the file being built as it was.
 */
#include "store/file_builder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "store/format.h"
#include "store/records.h"

namespace talvex::store {

using namespace format;

RecordFileBuilder::RecordFileBuilder(Limits limits) : limits_(limits) {
  // A limit of 0 is raised to 1; readBehind divides by readBlockBytes and readBlocks, so neither
  // may be 0.
  limits_.windowBytes = std::max<std::size_t>(limits_.windowBytes, 1);
  limits_.heldNodes = std::max<std::size_t>(limits_.heldNodes, 1);
  // The number of cached nodes is rounded up to a power of two: 1000 becomes 1024, and 0 becomes
  // 1.
  std::size_t nodes = 1;
  while (nodes < limits_.cachedNodes) nodes <<= 1;
  limits_.cachedNodes = nodes;
  limits_.readBlocks = std::max<std::size_t>(limits_.readBlocks, 1);
  limits_.readBlockBytes = std::max<std::size_t>(limits_.readBlockBytes, 1);
}

namespace {
// Held nodes closer than this go out in one write with the bytes between them, up to
// kSpanBytes a write.
constexpr std::int64_t kSpanGap = 4096;
constexpr std::int64_t kSpanBytes = 1 << 20;
}  // namespace

RecordFileBuilder::~RecordFileBuilder() = default;

// Records the status and returns false so callers can return it directly. The builder stays
// usable, unlike after failBuilder.
bool RecordFileBuilder::fail(RecordFileStatus code) {
  status_ = code;
  return false;
}

// For failures that may leave the index half changed in memory. Unwritten data is discarded, later
// adds are refused with WriteFailed, and finish closes the file without writing more. References
// into window_ or held_ are dead afterwards, so callers return at once.
bool RecordFileBuilder::failBuilder(RecordFileStatus code) {
  failed_ = true;
  window_.clear();
  itemStarts_.clear();
  held_.clear();
  return fail(code);
}

bool RecordFileBuilder::open(FileLayer& files, std::string_view name) {
  // All state of an earlier build goes first, and file_ is filled only after the last check, so a
  // failed open leaves no file attached.
  file_ = RecordFile{};
  failed_ = false;
  window_.clear();
  itemStarts_.clear();
  held_.clear();
  nodeCache_.assign(limits_.cachedNodes, CachedNode{});
  changedInCache_ = 0;
  lastPath_.assign(kMaxKeys, Path{});
  blockStart_.assign(limits_.readBlocks, -1);
  blockLength_.assign(limits_.readBlocks, 0);
  blocks_.clear();
  std::unique_ptr<StoreFile> file = files.open(recordFileName(name), true);
  if (!file) return fail(CannotOpen);
  std::int64_t size = 0;
  if (!file->size(size)) return fail(CannotOpen);
  if (size == 0) return fail(EmptyFile);
  if (size < kHeaderSize) return fail(NotRecordFile);
  // Positions are signed 32-bit numbers, and index entries use the sign, so a larger file cannot
  // be addressed.
  if (size > 0x7fffffff) return fail(DamagedFile);
  std::uint8_t header[kHeaderSize];
  if (!file->readAt(0, header, kHeaderSize)) return fail(ReadFailed);
  Layout layout;
  if (parseHeader(header, layout) != Ok) return fail(NotRecordFile);
  const int tableBytes = layout.tableBytes;
  if (tableBytes <= 0 || tableBytes % 2 != 0 || kHeaderSize + static_cast<std::int64_t>(tableBytes) > size)
    return fail(DamagedFile);
  std::vector<std::uint8_t> raw(tableBytes);
  if (!file->readAt(kHeaderSize, raw.data(), raw.size())) return fail(ReadFailed);
  std::vector<std::int16_t> words(tableBytes / 2);
  for (std::size_t w = 0; w < words.size(); ++w) words[w] = getI16(&raw[2 * w]);
  if (!parseKeyTable(words, size, layout).empty()) return fail(DamagedFile);
  // Only a file that ends exactly where its data would begin is without records; anything longer
  // is refused.
  if (size != layout.firstDataPosition) return fail(FileExists);
  file_.layout = std::move(layout);
  file_.file = std::move(file);
  file_.writable = true;
  // endOfFile counts the bytes waiting in the window as well, so it equals windowStart_ plus the
  // window's size.
  file_.endOfFile = static_cast<std::int32_t>(size);
  windowStart_ = size;
  window_.reserve(limits_.windowBytes + 4096);
  status_ = Ok;
  return true;
}

// Reads bytes already written, through a cache of file blocks. These are the bytes on disk,
// without the changes still held in memory, so nodeBehind looks in the node cache and held_ before
// it comes here.
bool RecordFileBuilder::readBehind(std::int64_t pos, std::uint8_t* out, std::size_t n) {
  const std::int64_t blockBytes = static_cast<std::int64_t>(limits_.readBlockBytes);
  if (blocks_.empty()) blocks_.resize(limits_.readBlocks * limits_.readBlockBytes);
  while (n > 0) {
    if (pos < 0 || pos >= windowStart_) return failBuilder(DamagedFile);
    const std::int64_t start = pos - pos % blockBytes;
    const std::size_t slot =
        static_cast<std::size_t>((static_cast<std::uint64_t>(start / blockBytes) * 0x9E3779B97F4A7C15ull) >> 40) %
        limits_.readBlocks;
    const std::size_t offset = static_cast<std::size_t>(pos - start);
    const std::size_t take = std::min<std::size_t>(n, limits_.readBlockBytes - offset);
    std::uint8_t* block = blocks_.data() + slot * limits_.readBlockBytes;
    // A block read while the written part ended inside it is short. Once the window has moved on,
    // a request past its held length reads it again.
    if (blockStart_[slot] != start || blockLength_[slot] < offset + take) {
      const std::size_t length =
          static_cast<std::size_t>(std::min<std::int64_t>(blockBytes, windowStart_ - start));
      // The slot stays empty until the read succeeds, so a failed read cannot leave an old
      // position over new bytes.
      blockStart_[slot] = -1;
      if (length < offset + take) return failBuilder(DamagedFile);
      if (!file_.file->readAt(start, block, length)) return failBuilder(ReadFailed);
      blockStart_[slot] = start;
      blockLength_[slot] = length;
    }
    std::memcpy(out, block + offset, take);
    out += take;
    pos += static_cast<std::int64_t>(take);
    n -= take;
  }
  return true;
}

// Finds a node behind the window: first in its cache slot, then in held_, then on disk. The
// pointer may be to a cache slot that the next call reuses, so callers use it at once.
Node* RecordFileBuilder::nodeBehind(int k, std::int32_t pos, bool change) {
  CachedNode& slot = cacheSlot(pos);
  if (slot.pos == pos) {
    if (slot.key != k) {
      failBuilder(DamagedFile);
      return nullptr;
    }
    if (change && !slot.changed) {
      slot.changed = true;
      ++changedInCache_;
    }
    return &slot.node;
  }
  // A node in held_ is changed in place and not copied back to the cache, so there is never a
  // second copy with different entries. It needs no flag, since everything in held_ gets written.
  if (!held_.empty()) {
    auto held = held_.find(pos);
    if (held != held_.end()) {
      if (held->second.key != k) {
        failBuilder(DamagedFile);
        return nullptr;
      }
      return &held->second.node;
    }
  }
  const int fan = file_.fanOutOf(k);
  const int size = 4 * fan + 3;
  std::uint8_t raw[4 * kMaxFanOut + 3];
  if (!readBehind(pos, raw, static_cast<std::size_t>(size))) return nullptr;
  // A node is the key number as a digit, the entries of 4 bytes each and its own size in 2 bytes.
  // With a fan-out of 10 that is 43 bytes, and both ends must agree.
  if (raw[0] != '0' + k || getI16(raw + size - 2) != size) {
    failBuilder(DamagedFile);
    return nullptr;
  }
  if (slot.pos >= 0 && slot.changed) {  // its changes are kept until they are written
    held_.emplace(slot.pos, HeldNode{slot.key, slot.node});
    --changedInCache_;
  }
  slot.pos = pos;
  slot.key = k;
  slot.changed = change;
  if (change) ++changedInCache_;
  slot.node = Node{};
  for (int i = 0; i < fan; ++i) slot.node.e[i] = getI32(raw + 1 + 4 * i);
  return &slot.node;
}

// Reads entry c of a node, in the window or behind it. A positive value is a record's position, a
// negative one the negated position of a child node, and 0 a free entry.
bool RecordFileBuilder::entry(int k, std::int32_t pos, int c, std::int32_t& value) {
  if (pos >= windowStart_) {
    value = getI32(window_.data() + (pos - windowStart_) + 1 + 4 * c);
    return true;
  }
  const Node* node = nodeBehind(k, pos, false);
  if (!node) return false;
  value = node->e[c];
  return true;
}

// A change in the window needs no bookkeeping because the window is written anyway; behind it the
// node must be marked as changed or the new entry would be lost.
bool RecordFileBuilder::setEntry(int k, std::int32_t pos, int c, std::int32_t value) {
  if (pos >= windowStart_) {
    putI32(window_.data() + (pos - windowStart_) + 1 + 4 * c, value);
    return true;
  }
  Node* node = nodeBehind(k, pos, true);
  if (!node) return false;
  node->e[c] = value;
  return true;
}

// Appends an empty node at endOfFile, so a caller that needs its position must take endOfFile
// beforehand. Growing the window may move its bytes, so pointers into it do not survive this call.
void RecordFileBuilder::appendNode(int k, std::int32_t parent) {
  const int fan = file_.fanOutOf(k);
  const int size = 4 * fan + 3;
  const std::size_t at = window_.size();
  itemStarts_.push_back(at);
  window_.resize(at + size, 0);
  std::uint8_t* p = window_.data() + at;
  p[0] = static_cast<std::uint8_t>('0' + k);
  putI32(p + 1, parent);
  putI16(p + size - 2, size);
  file_.endOfFile += size;
}

// The index stores positions, not keys, so the key of the record found at an entry is rebuilt from
// its data.
bool RecordFileBuilder::occupantKey(int k, std::int32_t pos, std::string& key) {
  const std::int64_t room = static_cast<std::int64_t>(file_.endOfFile) - pos;
  const int prefix = file_.recordPrefix();
  RecordHeader h;
  if (pos >= windowStart_) {
    const std::uint8_t* p = window_.data() + (pos - windowStart_);
    if (room < 5 + prefix || !decodeRecordHeader(file_, p, room, h)) return failBuilder(DamagedFile);
    key = buildKey(file_.layout.keys[k], std::span<const std::uint8_t>(p + 5 + prefix, h.dataLength));
    return true;
  }
  // Behind the window: the record is on disk (a record never straddles the window's start).
  std::uint8_t head[5 + kLinkBytes];
  if (room < 5 + prefix) return failBuilder(DamagedFile);
  if (!readBehind(pos, head, static_cast<std::size_t>(5 + prefix))) return false;
  if (!decodeRecordHeader(file_, head, room, h)) return failBuilder(DamagedFile);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(h.dataLength));
  if (!data.empty() && !readBehind(pos + 5 + prefix, data.data(), data.size())) return false;
  key = buildKey(file_.layout.keys[k], data);
  return true;
}

// The descent and uniqueness check of addRecord (lookup), then where its insert will enter the
// record: from where the descent ended, or from the root when the descent ran out of key bytes
// on a child link.
bool RecordFileBuilder::plan(int k, std::span<const std::uint8_t> rec, Plan& p) {
  const KeySpec& ks = file_.layout.keys[k];
  const int type = ks.keyType;
  p.key = buildKey(ks, rec);
  p.occupant = 0;
  p.newNodes = 0;
  const int n = std::min<int>(static_cast<int>(p.key.size()), ks.keyLength);
  const int maxDepth = ks.keyLength + 1;
  // The descent of the key before ended at depth f; only the entry it ended at has changed
  // since, so where this key shares its first L classes with that one (L < f), the nodes down
  // to depth L + 1 are those that descent passed through.
  Path& last = lastPath_[k];
  int from = 1;
  if (last.valid) {
    // If the last descent ended at depth 4 and this key shares its first 3 classes, the search
    // starts at the node of depth 4; sharing only 1, it starts at depth 2.
    const int limit = std::min(n, last.depth - 1);
    int shared = 0;
    while (shared < limit &&
           classOf(type, keyByte(p.key, shared + 1)) == classOf(type, keyByte(last.key, shared + 1)))
      ++shared;
    from = shared + 1;
  } else {
    last.nodes.assign(static_cast<std::size_t>(maxDepth) + 2, 0);
    last.nodes[1] = ks.rootPosition;
  }
  // The saved nodes are overwritten below, so the path counts as invalid until this descent ends
  // at a record or a free entry. Otherwise the next key starts from the root.
  last.valid = false;
  std::int32_t node = last.nodes[from];
  bool pathSet = false;
  std::int32_t e = 0;
  for (int d = from; d <= n + 1; ++d) {
    last.nodes[d] = node;
    // One step past its last byte the key is looked up under class 1: a key of 6 bytes uses its
    // bytes at depths 1 to 6 and class 1 at depth 7.
    const int c = d <= n ? classOf(type, keyByte(p.key, d)) : 1;
    if (!entry(k, node, c, e)) return false;
    if (e >= 0) {
      p.node = node;
      p.cls = c;
      p.depth = d;
      pathSet = true;
      last.valid = true;
      last.depth = d;
      last.key = p.key;
      break;
    }
    if (d == n + 1) break;
    node = -e;
  }
  if (pathSet && e > 0) {
    if (!occupantKey(k, e, p.occupantKey)) return false;
    // Nothing has been appended yet, so a duplicate is reported with the key's number and the
    // builder can take further records.
    if (compareKeys(type, ks.keyLength, p.key, p.occupantKey) == 0)
      return fail(DuplicateOnAdd + k);
  }
  if (!pathSet) {
    node = ks.rootPosition;
    int d = 1;
    int c = classOf(type, keyByte(p.key, d));
    if (!entry(k, node, c, e)) return false;
    while (e < 0) {
      node = -e;
      // Limits the descent to the depth the key length allows, so links that form a loop end here
      // as damage.
      if (++d > maxDepth) return failBuilder(DamagedFile);
      c = classOf(type, keyByte(p.key, d));
      if (!entry(k, node, c, e)) return false;
    }
    p.node = node;
    p.cls = c;
    p.depth = d;
    if (e > 0 && !occupantKey(k, e, p.occupantKey)) return false;
  }
  if (e > 0) {
    p.occupant = e;
    int d = p.depth;
    // A record must lie under the class of its own key at this depth; if not, the push-down in
    // enter would put it in the wrong place.
    if (classOf(type, keyByte(p.occupantKey, d)) != p.cls) return failBuilder(DamagedFile);
    // Counts the nodes enter will append, one for each depth at which the keys agree. Met at depth
    // 3, agreeing at 3 and 4 and parting at 5, they need two.
    while (classOf(type, keyByte(p.occupantKey, d)) == classOf(type, keyByte(p.key, d))) {
      if (d > maxDepth) return failBuilder(DamagedFile);  // equal keys: the tree is damaged
      ++p.newNodes;
      ++d;
    }
  }
  return true;
}

// The insert of addRecord: the occupant pushed down through new nodes until the two keys part,
// then the record entered.
bool RecordFileBuilder::enter(int k, const Plan& p, std::int32_t recordPos) {
  // With the occupant 900 in node 500, one shared class and endOfFile 2000, node 2000 is appended
  // with parent entry -500, node 500's entry becomes -2000, and node 2000 then takes 900 and the
  // new record under two classes. Without an occupant, only the final entry is set.
  const int type = file_.layout.keys[k].keyType;
  std::int32_t node = p.node;
  int c = p.cls;
  if (p.occupant > 0) {
    int d = p.depth;
    int oc = c, nc = c;
    for (;;) {
      oc = classOf(type, keyByte(p.occupantKey, d));
      nc = classOf(type, keyByte(p.key, d));
      if (oc != nc) break;
      const std::int32_t q = file_.endOfFile;
      appendNode(k, -node);
      if (!setEntry(k, node, oc, -q)) return false;
      node = q;
      ++d;
    }
    if (!setEntry(k, node, oc, p.occupant)) return false;
    c = nc;
  }
  return setEntry(k, node, c, recordPos);
}

// Memory can run out after part of a record or its nodes went into the window, so the whole build
// is failed, not just this add.
bool RecordFileBuilder::add(std::span<const std::uint8_t> data) {
  try {
    return addRecord(data);
  } catch (const std::bad_alloc&) {
    return failBuilder(OutOfMemory);
  }
}

bool RecordFileBuilder::addRecord(std::span<const std::uint8_t> data) {
  if (!isOpen()) return fail(BadHandle);
  if (failed_) return fail(WriteFailed);
  if (data.empty() || data.size() > static_cast<std::size_t>(kMaxDataLength)) return fail(BadLength);
  // A record shorter than the key fields is stored padded (the short-record rule).
  std::vector<std::uint8_t> padded;
  if (static_cast<int>(data.size()) < file_.layout.keyFieldEnd) {
    padded = storedForm(file_, data);
    data = padded;
  }
  if (!totalLengthFits(file_, data.size())) return fail(BadLength);
  const int keyCount = file_.keyCount();
  plans_.resize(keyCount);
  const int prefix = file_.recordPrefix();
  const std::int64_t total = static_cast<std::int64_t>(prefix) + static_cast<std::int64_t>(data.size()) + kRecordOverhead;
  std::int64_t grows = total;
  // Every key is planned before the first byte is appended: a duplicate on a later key must not
  // leave the record entered under earlier ones. Each plan also gives the nodes its key will add.
  for (int k = 0; k < keyCount; ++k) {
    if (!plan(k, data, plans_[k])) return false;
    grows += static_cast<std::int64_t>(plans_[k].newNodes) * nodeSize(file_.layout.keys[k].keyType);
  }
  // The sum is taken in 64 bits and checked before anything grows, so endOfFile and the positions
  // derived from it cannot overflow.
  if (file_.endOfFile + grows > std::numeric_limits<std::int32_t>::max()) return fail(WriteFailed);

  // The record as addRecord writes it: status 0, no chain links, no slack.
  const std::int32_t pos = file_.endOfFile;
  const std::size_t at = window_.size();
  itemStarts_.push_back(at);
  window_.resize(at + static_cast<std::size_t>(total), 0);
  std::uint8_t* p = window_.data() + at;
  putI16(p + 1 + prefix, static_cast<std::int32_t>(data.size()));
  std::memcpy(p + 5 + prefix, data.data(), data.size());
  putI16(p + total - 2, static_cast<std::int32_t>(total));
  file_.endOfFile += static_cast<std::int32_t>(total);
  // The keys in addRecord's order on key 0: the others ascending, then key 0.
  for (int k = 1; k <= keyCount; ++k) {
    // With three keys the order is 1, 2, 0; with a single key the remainder is 0 at once.
    if (!enter(k % keyCount, plans_[k % keyCount], pos)) return false;
  }
  // About a quarter of the limit stays in memory, so the newest nodes can still be changed without
  // going through the node cache.
  if (window_.size() > limits_.windowBytes && !writeOut(limits_.windowBytes / 4)) return false;
  if (changedNodes() >= limits_.heldNodes && !writeHeldNodes()) return false;
  status_ = Ok;
  return true;
}

// Writes the window out but for (about) its last `keep` bytes, cut at the start of a record or
// node so that everything behind the window is whole on disk.
bool RecordFileBuilder::writeOut(std::size_t keep) {
  // With items at 0, 100, 180 and 260, a window of 300 bytes and keep 100, wanted is 200 and the
  // cut falls at 180. The 120 bytes left start with the item that was at 180, and the starts
  // become 0 and 80.
  const std::size_t wanted = window_.size() > keep ? window_.size() - keep : 0;
  auto after = std::upper_bound(itemStarts_.begin(), itemStarts_.end(), wanted);
  if (after == itemStarts_.begin()) return true;
  const std::size_t cut = *std::prev(after);
  // The first item alone reaches past the wanted cut, so nothing is written and the window stays
  // over its limit for now.
  if (cut == 0) return true;
  if (!file_.file->writeAt(windowStart_, window_.data(), cut)) return failBuilder(WriteFailed);
  window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(cut));
  itemStarts_.erase(itemStarts_.begin(), std::prev(after));
  for (std::size_t& s : itemStarts_) s -= cut;
  windowStart_ += static_cast<std::int64_t>(cut);
  return true;
}

// The changed nodes go out in position order, those close together in one write with the bytes
// between them (read back as they are on disk).
bool RecordFileBuilder::writeHeldNodes() {
  // The list points into nodeCache_ and held_, so neither may change until the last span is
  // written.
  std::vector<Changed> order;
  order.reserve(changedNodes());
  for (const CachedNode& slot : nodeCache_) {
    if (slot.pos >= 0 && slot.changed) order.push_back({slot.pos, slot.key, &slot.node});
  }
  for (const auto& [pos, held] : held_) order.push_back({pos, held.key, &held.node});
  std::sort(order.begin(), order.end(), [](const Changed& a, const Changed& b) { return a.pos < b.pos; });
  std::vector<Changed> group;
  std::int64_t from = 0, to = 0;
  for (const Changed& c : order) {
    const std::int64_t end = c.pos + nodeSize(file_.layout.keys[c.key].keyType);
    // After a node ending at 1043, one at 5000 joins the same write, as the gap is 3957; one at
    // 5200 begins a new write.
    if (!group.empty() && (c.pos - to > kSpanGap || end - from > kSpanBytes)) {
      if (!writeSpan(from, to, group)) return false;
      group.clear();
    }
    if (group.empty()) from = c.pos;
    group.push_back(c);
    to = end;
  }
  if (!group.empty() && !writeSpan(from, to, group)) return false;
  held_.clear();
  // The nodes stay cached as unchanged copies of what is now on disk, so later descents still find
  // them.
  for (CachedNode& slot : nodeCache_) slot.changed = false;
  changedInCache_ = 0;
  return true;
}

bool RecordFileBuilder::writeSpan(std::int64_t from, std::int64_t to, const std::vector<Changed>& nodes) {
  std::vector<std::uint8_t> span(static_cast<std::size_t>(to - from));
  // A single node fills its span completely, so only a group needs the bytes between its nodes
  // read first.
  if (nodes.size() > 1 && !readBehind(from, span.data(), span.size())) return false;
  for (const Changed& c : nodes) {
    const int fan = file_.fanOutOf(c.key);
    std::uint8_t* p = span.data() + (c.pos - from);
    p[0] = static_cast<std::uint8_t>('0' + c.key);
    for (int i = 0; i < fan; ++i) putI32(p + 1 + 4 * i, c.node->e[i]);
    putI16(p + 1 + 4 * fan, 4 * fan + 3);
  }
  if (!file_.file->writeAt(from, span.data(), span.size())) return failBuilder(WriteFailed);
  // The read blocks hold the bytes as they are on disk now.
  for (std::size_t slot = 0; slot < blockStart_.size(); ++slot) {
    const std::int64_t start = blockStart_[slot];
    if (start < 0) continue;
    // Only the part of the block inside the span is patched. Without this, a node that left the
    // cache would be read back later with its old entries.
    const std::int64_t lo = std::max(start, from);
    const std::int64_t hi = std::min<std::int64_t>(start + static_cast<std::int64_t>(blockLength_[slot]), to);
    if (lo < hi)
      std::memcpy(blocks_.data() + slot * limits_.readBlockBytes + (lo - start), span.data() + (lo - from),
                  static_cast<std::size_t>(hi - lo));
  }
  return true;
}

// Writes what is left, syncs and closes. The file is closed and the memory given up whether or not
// this succeeds, so another build needs a new open.
bool RecordFileBuilder::finish() {
  if (!isOpen()) return fail(BadHandle);
  bool done = !failed_;
  // The window is written before the changed nodes, so the new records and nodes that their
  // entries point to are already in the file.
  if (done && !window_.empty() && !file_.file->writeAt(windowStart_, window_.data(), window_.size()))
    done = false;
  if (done) {
    windowStart_ += static_cast<std::int64_t>(window_.size());
    window_.clear();
    itemStarts_.clear();
    try {
      // The sync comes after both writes, so true covers the records, the new nodes and the
      // changed ones alike.
      done = writeHeldNodes() && file_.file->sync();
    } catch (const std::bad_alloc&) {
      done = false;
    }
  }
  file_.file.reset();
  window_.clear();
  itemStarts_.clear();
  held_.clear();
  nodeCache_.assign(nodeCache_.size(), CachedNode{});
  changedInCache_ = 0;
  blocks_.clear();
  blocks_.shrink_to_fit();
  failed_ = false;
  if (!done) return fail(WriteFailed);
  status_ = Ok;
  return true;
}

}  // namespace talvex::store
