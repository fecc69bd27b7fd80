// The writes of one changing operation (add, update, delete), held until it commits.
//
// An operation first works out all its writes in memory: bytes appended at the end of the file
// (the new record, new nodes), nodes it changed, and small in-place rewrites ("patches": a
// status byte, a chain link, a record's data). Reads inside the operation go through read(), so
// the operation sees the file as its writes will leave it. Nothing reaches the file before
// commit().
//
// Ordering contract of commit():
//   1. the appended bytes, in one write;
//   2. the in-place rewrites (changed nodes and patches together), in the order the operation
//      made them; of a changed node only the run of entries that changed is written.
// The operations make their changes in an order that no crash between two writes can hurt (a
// tree lets go of a record before the record is marked deleted, and points at a moved record's
// new copy before the old copy is marked), and commit keeps that order. When a write fails, the
// rewrites already made are written back with their old bytes, newest first, and the file is cut
// back to its old length, so it holds exactly what it held before; commit returns false with 101
// and the caller puts back the handle's cursor state saved at begin(). After a successful commit
// the node cache holds the nodes as written.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "store/caches.h"
#include "store/open_file.h"

namespace talvex::store {

// The fields of a RecordFile an operation may change, put back when it fails.
struct CursorState {
  std::int32_t currentRecordPosition = 0, nextRecordPosition = 0, cursorNode = 0, endOfFile = 0,
               prevLink = 0, nextLink = 0;
  std::int16_t cursorClass = 0, continueHint = 0, currentKey = 0;
  std::uint8_t currentStatus = 0;
};

// A node the running operation changed or made: orig as on disk (unused for a new one), cur as
// it is to be written.
struct PendingNode {
  int key = 0;
  bool isNew = false;
  Node orig;
  Node cur;
};

class WriteBatch {
 public:
  // Failed steps report into `fault`.
  explicit WriteBatch(Fault& fault) : fault_(fault) {}

  // Starts an operation on f: no pending writes, f's cursor state saved.
  void begin(RecordFile& f);
  // Drops every pending write (the operation ended).
  void clear();
  bool active() const { return active_; }
  RecordFile* file() const { return file_; }
  const CursorState& saved() const { return saved_; }
  // Puts f's cursor state back as begin() found it.
  void restoreCursor(RecordFile& f) const;

  // Reads n bytes at pos as the file stands inside the running operation (through f's block
  // cache); outside an operation, as on disk. False with 102 outside the file, 100.
  bool read(RecordFile& f, std::int64_t pos, void* buf, std::int64_t n);
  // Positions are int32: false with 101 when n more bytes would take the file past 2 GiB - 1.
  bool roomFor(const RecordFile& f, std::int64_t n);
  // Appends bytes at f.endOfFile (which moves on).
  bool append(RecordFile& f, const std::vector<std::uint8_t>& bytes);
  // Rewrites bytes in place, in the file as it stood before the operation or in the part it
  // appended. False with 102 for a range in the header or key table, or one that straddles the
  // old end.
  bool patch(RecordFile& f, std::int32_t pos, std::vector<std::uint8_t> bytes);

  // The pending node at pos, or nullptr.
  PendingNode* heldNode(std::int32_t pos);
  // A new node of key k at the end of the file (f.endOfFile moves on past it).
  bool appendNode(RecordFile& f, int k, const Node& node);
  // A change of the node of key k at pos from orig (as on disk) to cur.
  void changeNode(std::int32_t pos, int k, const Node& orig, const Node& cur);

  // Writes the operation out as the contract above says.
  bool commit(RecordFile& f, NodeCache& cache);

 private:
  struct PendingPatch {
    std::int32_t pos = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> old;
  };
  struct Rewrite {
    bool isNode = false;
    std::int32_t which = 0;  // the node's position or the patch's index
  };

  Fault& fault_;
  bool active_ = false;
  RecordFile* file_ = nullptr;
  std::int32_t startEnd_ = 0;  // the file's size when the operation began
  std::vector<std::uint8_t> appended_;
  std::map<std::int32_t, PendingNode> nodes_;
  std::vector<PendingPatch> patches_;
  std::vector<Rewrite> order_;
  CursorState saved_;
};

}  // namespace talvex::store
