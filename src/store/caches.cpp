#include "store/caches.h"

#include <algorithm>
#include <cstring>

namespace talvex::store {

NodeCache::NodeCache(std::size_t slots) : slots_(std::max<std::size_t>(slots, 1)) {}

bool NodeCache::get(int table, std::int32_t pos, int key, Node& out) const {
  const Slot& s = slots_[index(table, pos, key)];
  if (s.table != table || s.pos != pos || s.key != key) return false;
  out = s.node;
  return true;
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
  if (blocks_.empty()) blocks_.resize(kBlocks);
  while (n > 0) {
    const std::int64_t start = pos - pos % kBlockBytes;
    Block& b = blocks_[static_cast<std::size_t>(start / kBlockBytes) % kBlocks];
    const std::int64_t offset = pos - start;
    const std::int64_t take = std::min(n, kBlockBytes - offset);
    if (b.start != start || b.length < offset + take) {
      const std::int64_t length = std::min(kBlockBytes, limit - start);
      if (length < offset + take) return false;
      b.start = -1;
      if (!file.readAt(start, b.bytes.data(), static_cast<std::size_t>(length))) return false;
      b.start = start;
      b.length = length;
    }
    std::memcpy(out, b.bytes.data() + offset, static_cast<std::size_t>(take));
    out += take;
    pos += take;
    n -= take;
  }
  return true;
}

void BlockCache::dropRange(std::int64_t pos, std::int64_t n) {
  for (Block& b : blocks_) {
    if (b.start >= 0 && b.start < pos + n && pos < b.start + kBlockBytes) b.start = -1;
  }
}

void BlockCache::dropAll() {
  for (Block& b : blocks_) b.start = -1;
}

const std::uint8_t* ReadAhead::read(StoreFile& file, std::int64_t pos, std::int64_t n,
                                    bool backward, std::int64_t fileSize) {
  const std::int64_t have = static_cast<std::int64_t>(bytes_.size());
  if (pos >= start_ && pos + n <= start_ + have) return bytes_.data() + (pos - start_);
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
