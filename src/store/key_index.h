// The key index: one character-class search tree per key, and its four moves on the current
// key of an open file: descend (exact lookup), insert, remove and step (key order).
//
// A node has one entry per class of the key type (class 0 links to the parent): 0 empty, > 0 a
// record's position, < 0 a child node's negated position. A record sits at the shallowest
// entry where its key's classes part from every other key's; insert pushes an occupant down
// through new nodes until the two keys part, remove folds a node left with one record entry
// back into its parent. The walk state is the file's cursor (cursorNode, cursorClass).
//
// Nodes are read through the running write batch (so an operation sees the nodes it changed)
// and the node cache, and checked: a node must carry its key's status byte and size, and a child
// link must lead to a later non-root node of the same key that names the node it came from as
// its parent. Every change is staged in the write batch; nothing here writes the file. A failing
// move returns false (or -1) with the fault set (102 for a damaged tree).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "store/caches.h"
#include "store/open_file.h"
#include "store/records.h"
#include "store/write_batch.h"

namespace talvex::store {

// An entry of a node: the node (as -position) and the class in it.
struct EntryPlace {
  std::int32_t node = 0;
  std::int16_t cls = 0;
};

// Keys in the order add, delete and update work them: the other keys ascending, `current` last.
std::vector<int> keysInChangeOrder(const RecordFile& f, int current);

class KeyIndex {
 public:
  KeyIndex(WriteBatch& batch, NodeCache& cache, RecordReader& records, Fault& fault)
      : batch_(batch), cache_(cache), records_(records), fault_(fault) {}

  // The exact descent on the current key: 1 when it ends at an entry holding a record (now
  // f.currentRecordPosition), 0 at an empty entry or a child link past the key's end, -1 on a
  // fault. Remembers where it ended, for insert.
  int descend(RecordFile& f, const std::string& key);
  // dataLength of the stored record whose key equals key, else 0; -1 on a fault.
  int lookup(RecordFile& f, const std::string& key);
  // Enters f.currentRecordPosition (whose contents are `record`) in the current key's tree,
  // from where the last descend ended or, with fromRoot (or none), from the root.
  bool insert(RecordFile& f, std::span<const std::uint8_t> record, bool fromRoot);
  // Clears the cursor entry of key k (the current key) and folds single entries back up; when
  // k is the key the operation started on, leaves f.continueHint for nextByKey.
  bool remove(RecordFile& f, int k);
  // The next record after the cursor in ascending key order: read into h and data and made
  // current; returns its dataLength. 0 past the last entry (cursor unchanged); -1 on a fault.
  int step(RecordFile& f, RecordHeader& h, std::vector<std::uint8_t>& data);
  // Where the current key's tree holds the record at pos under its key `key`; false (102) when
  // the entry the key leads to is not that record's.
  bool locate(RecordFile& f, const std::string& key, std::int32_t pos, EntryPlace& where);
  // Forgets where the last descend on key k ended.
  void forgetPath(int k) { pathSet_[k] = false; }

  // The cursor node: loaded into the working node, changed there, stored back (staged in the
  // batch; a node at the file's end is a new one).
  bool loadCursorNode(RecordFile& f) { return fetchNode(f, f.currentKey, -f.cursorNode, working_); }
  Node& workingNode() { return working_; }
  bool storeCursorNode(RecordFile& f);

 private:
  struct PathEntry {
    std::int32_t node = 0;
    std::int16_t cls = 0;
    std::int16_t depth = 0;
  };

  // The node at pos of key k as the running operation sees it, checked.
  bool fetchNode(RecordFile& f, int k, std::int32_t pos, Node& out);
  // The same node where the batch or the cache holds it (else read into fetched_), not
  // copied; nullptr on a fault. Valid until the next fetch.
  const Node* viewNode(RecordFile& f, int k, std::int32_t pos);
  // Follows a child link from the cursor node.
  bool enterChild(RecordFile& f, std::int32_t link);
  // Moves the cursor from its node up to the parent, onto the entry that links to the child.
  bool enterParent(RecordFile& f);

  WriteBatch& batch_;
  NodeCache& cache_;
  RecordReader& records_;
  Fault& fault_;
  Node working_;
  Node fetched_;  // a node viewNode read from the file
  std::array<PathEntry, format::kMaxKeys> searchPath_{};
  std::array<bool, format::kMaxKeys> pathSet_{};
};

}  // namespace talvex::store
