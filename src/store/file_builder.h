// Builds a new record file in one pass from records given in the order they are to be stored,
// for a copy that is written as a whole and used only once complete (the compacting copy of
// Backup).
//
// Contract:
// - open() takes a record file that holds no records yet, as createRecordFile leaves it (header,
//   key table and empty roots). add() appends one record and enters it in every key's tree
//   exactly as addRecord does on a handle whose current key is 0: the file finish() leaves is,
//   byte for byte, the file that adding the same records one by one with addRecord would leave
//   (records in the order given, each followed by the nodes its entry made; the same refusals).
// - The newest part of the file (`Limits::windowBytes`) is held in memory and changed there;
//   older bytes are written out in large sequential writes. Nodes behind the window that a later
//   record changes are held in memory and written out in position order once
//   `Limits::heldNodes` of them are held, and at finish(); nodes that lie close together go out
//   in one write with the bytes between them. What is read back from behind the window (nodes on
//   a descent, the key of a record pushed down) is read in blocks and kept in a small cache.
//   Memory does not grow with the file.
// - Until finish() returns true the file on disk is not a record file to rely on: its trees may
//   be out of date. After a failed read or write (status 100 / 101), or no memory for its work
//   (7), the builder refuses every further call with 101; finish() then closes the file and
//   returns false.
// - REQUIRES: nothing else writes the file while it is built.
// - The destructor writes nothing: what was not written out is lost, as in a crash.
//
// Status codes are those of the record store ("store/record_file.h"): open gives 2 (cannot
// open), 6 (empty file), 3 (not a record file), 102 (damaged header or key table), 1 (the file
// already holds records or nodes), 100; add gives 15, 40 + k (a key of the record is taken:
// nothing added), 101 (past 2 GiB - 1: nothing added), 7, 100, 101, 102, and 9 when not open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/caches.h"
#include "store/file_layer.h"
#include "store/open_file.h"
#include "store/record_file.h"

namespace talvex::store {

class RecordFileBuilder {
 public:
  struct Limits {
    std::size_t windowBytes = 1 << 20;    // the newest bytes of the file held in memory
    std::size_t heldNodes = 8192;         // changed nodes behind the window held before writing
    std::size_t cachedNodes = 1024;       // nodes behind the window kept (rounded up to a power of two)
    std::size_t readBlocks = 16;          // blocks read back from behind the window, kept
    std::size_t readBlockBytes = 1 << 16; // the size of one
  };

  RecordFileBuilder() : RecordFileBuilder(Limits{}) {}
  explicit RecordFileBuilder(Limits limits);
  ~RecordFileBuilder();
  RecordFileBuilder(const RecordFileBuilder&) = delete;
  RecordFileBuilder& operator=(const RecordFileBuilder&) = delete;

  // Opens the record file `name` (".fil" added when it has no dot) of `files` for building.
  bool open(FileLayer& files, std::string_view name);
  bool isOpen() const { return file_.file != nullptr; }
  // Appends a record and enters it in every key's tree.
  bool add(std::span<const std::uint8_t> data);
  // Writes out everything held, syncs the file and closes it. False with 101 when a write or the
  // sync fails or the builder failed before (the file is closed either way), 9 when not open.
  bool finish();
  // The status of the last call.
  RecordFileStatus status() const { return status_; }

 private:
  // A node behind the window: in the node cache (changed since written, or as on disk) or, a
  // changed one the cache had to make room for, in the held map.
  struct HeldNode {
    int key = 0;
    Node node;
  };
  struct CachedNode {
    std::int32_t pos = -1;
    int key = 0;
    bool changed = false;
    Node node;
  };

  // Where the descent of one key ended and what its entry needs (worked out before anything
  // changes, so a refused record changes nothing).
  struct Plan {
    std::string key;
    std::int32_t node = 0;  // the node position
    int cls = 0;
    int depth = 0;
    std::int32_t occupant = 0;  // the record pushed down, 0 when none
    std::string occupantKey;
    int newNodes = 0;
  };

  // The descent of the key last planned, per key: the node at each depth down to where it ended.
  struct Path {
    bool valid = false;
    int depth = 0;
    std::string key;
    std::vector<std::int32_t> nodes;  // nodes[d] at depth d, nodes[1] the root
  };

  bool fail(RecordFileStatus code);
  bool failBuilder(RecordFileStatus code);
  bool addRecord(std::span<const std::uint8_t> data);
  bool plan(int k, std::span<const std::uint8_t> rec, Plan& p);
  bool enter(int k, const Plan& p, std::int32_t recordPos);
  bool occupantKey(int k, std::int32_t pos, std::string& key);

  // Entry c of the node at pos of key k; false on a failed read.
  bool entry(int k, std::int32_t pos, int c, std::int32_t& value);
  bool setEntry(int k, std::int32_t pos, int c, std::int32_t value);
  // The node at pos of key k behind the window (read into the node cache when not at hand),
  // marked changed when `change`; nullptr on a fault.
  Node* nodeBehind(int k, std::int32_t pos, bool change);
  CachedNode& cacheSlot(std::int32_t pos) {
    return nodeCache_[(static_cast<std::uint32_t>(pos) * 2654435761u >> 7) & (nodeCache_.size() - 1)];
  }
  std::size_t changedNodes() const { return changedInCache_ + held_.size(); }
  // Reads n bytes at pos behind the window (on disk, not counting held nodes) through the
  // block cache.
  bool readBehind(std::int64_t pos, std::uint8_t* out, std::size_t n);
  void appendNode(int k, std::int32_t parent);
  bool writeOut(std::size_t keep);
  // Writes out every changed node behind the window.
  bool writeHeldNodes();
  struct Changed {
    std::int32_t pos = 0;
    int key = 0;
    const Node* node = nullptr;
  };
  // Writes [from, to) of the file as it stands behind the window, the changed nodes included.
  bool writeSpan(std::int64_t from, std::int64_t to, const std::vector<Changed>& nodes);

  Limits limits_;
  RecordFile file_;  // layout, host file and end of file
  RecordFileStatus status_ = Ok;
  bool failed_ = false;
  std::int64_t windowStart_ = 0;        // file position of window_[0]
  std::vector<std::uint8_t> window_;    // bytes [windowStart_, end of file)
  std::vector<std::size_t> itemStarts_; // where each record and node of the window starts
  std::unordered_map<std::int32_t, HeldNode> held_;
  std::vector<CachedNode> nodeCache_;
  std::size_t changedInCache_ = 0;
  std::vector<std::int64_t> blockStart_;  // per read block slot: file position, -1 empty
  std::vector<std::size_t> blockLength_;
  std::vector<std::uint8_t> blocks_;
  std::vector<Plan> plans_;
  std::vector<Path> lastPath_;
};

}  // namespace talvex::store
