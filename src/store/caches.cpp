/*
 * Sits between the record store and the file so that repeated reads cost less. Each cache answers
 * from memory when the bytes or node asked for are held, and the two byte caches otherwise read
 * from the StoreFile passed in. Stale data is the risk: nothing here notices a change of the file,
 * so the code that writes must call the drop methods or put the new node.
 */
#include "store/caches.h"

#include <algorithm>
#include <cstring>

namespace talvex::store {

NodeCache::NodeCache(std::size_t slots) : slots_(std::max<std::size_t>(slots, 1)) {}

bool NodeCache::get(int table, std::int32_t pos, int key, Node& out) const {
  const Node* held = find(table, pos, key);
  if (!held) return false;
  out = *held;
  return true;
}

const Node* NodeCache::find(int table, std::int32_t pos, int key) const {
  const Slot& s = slots_[index(table, pos, key)];
  // Different nodes can share a slot, so all three parts of the identity must match. A put simply
  // replaces whatever the slot held.
  if (s.table != table || s.pos != pos || s.key != key) return nullptr;
  return &s.node;
}

void NodeCache::put(int table, std::int32_t pos, int key, const Node& node) {
  Slot& s = slots_[index(table, pos, key)];
  s.table = table;
  s.pos = pos;
  s.key = key;
  s.node = node;
}

void NodeCache::dropTable(int table) {
  for (Slot& s : slots_) {
    if (s.table == table) s.table = -1;
  }
}

std::size_t NodeCache::index(int table, std::int32_t pos, int key) const {
  std::uint32_t h = static_cast<std::uint32_t>(pos) * 2654435761u;
  h ^= static_cast<std::uint32_t>(table) * 40503u + static_cast<std::uint32_t>(key) * 97u;
  return (h >> 7) % slots_.size();
}

bool BlockCache::read(StoreFile& file, std::int64_t pos, std::uint8_t* out, std::int64_t n,
                      std::int64_t limit) {
  if (starts_.empty()) {
    starts_.assign(kBlocks, -1);
    lengths_.assign(kBlocks, 0);
    bytes_.resize(kBlocks * static_cast<std::size_t>(kBlockBytes));
  }
  while (n > 0) {
    // A range is served block by block: pos 4090 with n 10 takes 6 bytes from the first block and
    // 4 from the next.
    const std::int64_t start = pos - pos % kBlockBytes;
    const std::size_t slot = static_cast<std::size_t>(start / kBlockBytes) % kBlocks;
    const std::int64_t offset = pos - start;
    const std::int64_t take = std::min(n, kBlockBytes - offset);
    // A block cached at the end of the file may be short; asking past its held length is a miss
    // and reads it again.
    if (starts_[slot] != start || lengths_[slot] < offset + take) {
      if (std::min(kBlockBytes, limit - start) < offset + take) return false;
      if (!fill(file, start, limit)) return false;
    }
    std::memcpy(out, bytes_.data() + slot * kBlockBytes + offset, static_cast<std::size_t>(take));
    out += take;
    pos += take;
    n -= take;
  }
  return true;
}

bool BlockCache::fill(StoreFile& file, std::int64_t start, std::int64_t limit) {
  const std::int64_t block = start / kBlockBytes;
  const std::size_t slot = static_cast<std::size_t>(block) % kBlocks;
  // The two blocks before this one still held: the reads are moving forward through the file.
  // (One is not enough: a find that reads an index node and then the record just after it
  // would read a run each time.)
  const std::size_t before = (slot + kBlocks - 1) % kBlocks;
  const std::size_t twoBefore = (slot + kBlocks - 2) % kBlocks;
  std::int64_t run = 1;
  // The run is one read into adjacent slots, so it stops at the last slot instead of wrapping:
  // from slot 60 at most 4 blocks are read.
  if (start >= 2 * kBlockBytes && starts_[before] == start - kBlockBytes &&
      starts_[twoBefore] == start - 2 * kBlockBytes)
    run = std::min<std::int64_t>(kRunBlocks, static_cast<std::int64_t>(kBlocks - slot));
  const std::int64_t length = std::min(run * kBlockBytes, limit - start);
  run = (length + kBlockBytes - 1) / kBlockBytes;
  // The slots are marked empty before the read, because a failed read may have overwritten part of
  // their bytes.
  for (std::int64_t i = 0; i < run; ++i) starts_[slot + i] = -1;
  if (!file.readAt(start, bytes_.data() + slot * kBlockBytes, static_cast<std::size_t>(length)))
    return false;
  for (std::int64_t i = 0; i < run; ++i) {
    starts_[slot + i] = start + i * kBlockBytes;
    lengths_[slot + i] = std::min(kBlockBytes, length - i * kBlockBytes);
  }
  return true;
}

void BlockCache::dropRange(std::int64_t pos, std::int64_t n) {
  for (std::int64_t& start : starts_) {
    // The overlap is tested against the full block size, so a short last block is dropped too when
    // bytes are appended within it.
    if (start >= 0 && start < pos + n && pos < start + kBlockBytes) start = -1;
  }
}

void BlockCache::dropAll() {
  for (std::int64_t& start : starts_) start = -1;
}

const std::uint8_t* ReadAhead::read(StoreFile& file, std::int64_t pos, std::int64_t n,
                                    bool backward, std::int64_t fileSize) {
  const std::int64_t have = static_cast<std::int64_t>(bytes_.size());
  if (pos >= start_ && pos + n <= start_ + have) return bytes_.data() + (pos - start_);
  // Walking backward, the buffer ends at the requested range: pos 100000 with n 74 starts at
  // 34538, so the records before it are already held.
  const std::int64_t start = backward ? std::max<std::int64_t>(0, pos + n - kBytes) : pos;
  const std::int64_t len = std::min<std::int64_t>(std::max(kBytes, n), fileSize - start);
  bytes_.resize(static_cast<std::size_t>(len));
  if (!file.readAt(start, bytes_.data(), bytes_.size())) {
    bytes_.clear();
    return nullptr;
  }
  start_ = start;
  return bytes_.data() + (pos - start);
}

}  // namespace talvex::store
