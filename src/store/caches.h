// The read caches of the record store: index nodes, record blocks and the read-ahead buffer.
//
// None of them decides what the file holds; each only spares reads. The node cache holds clean
// nodes of every open file (the write batch puts a node back in only once it is on disk); the
// block cache and the read-ahead buffer belong to one open file and are dropped wherever the
// store writes (see RecordFile::writeAt), so they always hold the bytes on disk. Memory does not
// grow with the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "store/file_layer.h"
#include "store/format.h"

namespace talvex::store {

// One index node in memory: e[0] is the parentEntry, e[1 .. fanOut-1] the class entries.
struct Node {
  std::array<std::int32_t, format::kMaxFanOut> e{};
};

// A direct-mapped cache of clean index nodes, keyed by (table slot, position, key number).
class NodeCache {
 public:
  // At least one slot.
  explicit NodeCache(std::size_t slots);

  // True with the node in `out` when it is held.
  bool get(int table, std::int32_t pos, int key, Node& out) const;
  // The held node itself, or nullptr; valid until the next put or drop.
  const Node* find(int table, std::int32_t pos, int key) const;
  void put(int table, std::int32_t pos, int key, const Node& node);
  // Forgets every node of one table slot (its file was closed, or the slot reused).
  void dropTable(int table);

 private:
  struct Slot {
    int table = -1;
    std::int32_t pos = 0;
    int key = 0;
    Node node;
  };
  std::size_t index(int table, std::int32_t pos, int key) const;
  std::vector<Slot> slots_;
};

// Recently read 4 KiB blocks of one file, direct-mapped (64 blocks, 256 KiB), for record reads.
// A miss reads one block or, when the two blocks just before it are held (the reads move
// forward through the file, as a batch of finds in key order does), a run of up to 16 blocks in
// one read.
class BlockCache {
 public:
  static constexpr std::int64_t kBlockBytes = 4096;
  static constexpr std::size_t kBlocks = 64;
  static constexpr std::int64_t kRunBlocks = 16;

  // Reads [pos, pos + n) of a file whose readable part ends at `limit`; a miss fills the block
  // (or the run). False when the range runs past `limit` or the read fails.
  bool read(StoreFile& file, std::int64_t pos, std::uint8_t* out, std::int64_t n, std::int64_t limit);
  void dropRange(std::int64_t pos, std::int64_t n);
  void dropAll();

 private:
  // Reads the block at `start` (and the run after it) into its slots; the bytes read end at
  // `limit` at the latest. False when the read fails.
  bool fill(StoreFile& file, std::int64_t start, std::int64_t limit);

  // Slot i holds the bytes [starts_[i], starts_[i] + lengths_[i]) at bytes_[i * kBlockBytes];
  // start -1 = empty.
  std::vector<std::int64_t> starts_;
  std::vector<std::int64_t> lengths_;
  std::vector<std::uint8_t> bytes_;
};

// The 64 KiB read-ahead buffer of one file for storage-order walks and counting.
class ReadAhead {
 public:
  static constexpr std::int64_t kBytes = 64 * 1024;

  // Bytes [pos, pos + n) of a file of `fileSize` bytes, read ahead in the walk's direction.
  // REQUIRES: 0 <= pos and pos + n <= fileSize. nullptr when the read fails.
  const std::uint8_t* read(StoreFile& file, std::int64_t pos, std::int64_t n, bool backward,
                           std::int64_t fileSize);
  void drop() { bytes_.clear(); }

 private:
  std::int64_t start_ = 0;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace talvex::store
