#include "store/record_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <new>

#include "store/file_layer.h"
#include "store/format.h"
#include "store/write_behind.h"

namespace talvex::store {

using namespace format;

namespace {

// One index node in memory: e[0] is the parentEntry, e[1 .. fanOut-1] the class entries.
struct Node {
  std::array<std::int32_t, kMaxFanOut> e{};
};

// Bytes read ahead for storage-order walks and counting.
constexpr std::int64_t kReadBufferBytes = 64 * 1024;

// A direct-mapped cache of clean index nodes, keyed by (table slot, position, key number).
class NodeCache {
 public:
  explicit NodeCache(std::size_t slots) : slots_(std::max<std::size_t>(slots, 1)) {}

  bool get(int table, std::int32_t pos, int key, Node& out) const {
    const Slot& s = slots_[index(table, pos, key)];
    if (s.table != table || s.pos != pos || s.key != key) return false;
    out = s.node;
    return true;
  }
  void put(int table, std::int32_t pos, int key, const Node& node) {
    Slot& s = slots_[index(table, pos, key)];
    s.table = table;
    s.pos = pos;
    s.key = key;
    s.node = node;
  }
  void dropTable(int table) {
    for (Slot& s : slots_) {
      if (s.table == table) s.table = -1;
    }
  }

 private:
  struct Slot {
    int table = -1;
    std::int32_t pos = 0;
    int key = 0;
    Node node;
  };
  std::size_t index(int table, std::int32_t pos, int key) const {
    std::uint32_t h = static_cast<std::uint32_t>(pos) * 2654435761u;
    h ^= static_cast<std::uint32_t>(table) * 40503u + static_cast<std::uint32_t>(key) * 97u;
    return (h >> 7) % slots_.size();
  }
  std::vector<Slot> slots_;
};

// Recently read 1 KiB blocks of one file, direct-mapped. Every write through the store drops
// the blocks it touches, so the blocks always hold the bytes on disk.
class BlockCache {
 public:
  static constexpr std::int64_t kBlockBytes = 4096;
  static constexpr std::size_t kBlocks = 64;

  // Reads [pos, pos + n) of a file whose readable part ends at `limit`; a miss fills the block.
  bool read(StoreFile& file, std::int64_t pos, std::uint8_t* out, std::int64_t n, std::int64_t limit) {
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
  void dropRange(std::int64_t pos, std::int64_t n) {
    for (Block& b : blocks_) {
      if (b.start >= 0 && b.start < pos + n && pos < b.start + kBlockBytes) b.start = -1;
    }
  }
  void dropAll() {
    for (Block& b : blocks_) b.start = -1;
  }

 private:
  struct Block {
    std::int64_t start = -1;
    std::int64_t length = 0;
    std::array<std::uint8_t, kBlockBytes> bytes{};
  };
  std::vector<Block> blocks_;
};

}  // namespace

// An open record file (one per handle).
struct RecordFile {
  std::int16_t recordPrefixSize = 0;
  std::int16_t keyCount = 0;
  std::int16_t currentKey = 0;
  std::int16_t cursorClass = 0;
  bool writable = false;
  std::int16_t keyTableBytes = 0;
  std::unique_ptr<StoreFile> file;
  WriteBehindFile* bulk = nullptr;  // `file` itself while bulk writes are on
  std::int16_t keyType = 0;
  std::int16_t keyLength = 0;
  std::int16_t segmentStart = 0;
  std::int16_t tableSlot = 0;
  std::int16_t keyFieldEnd = 1;
  std::int16_t lastKeyFieldStart = 1;
  std::int32_t prevLink = 0;
  std::int32_t nextLink = 0;
  std::int32_t cursorNode = 0;
  std::int32_t currentRecordPosition = 0;
  std::int32_t nextRecordPosition = 0;
  std::int32_t endOfFile = 0;
  std::int32_t firstDataPosition = 0;
  std::uint8_t currentStatus = 0;
  std::string fileName;
  std::vector<std::int16_t> keyTable;
  std::int16_t continueHint = 0;

  // Beyond the classic fields: the parsed key table, the walk stops after a damaged step, and
  // the read-ahead buffer of storage-order walks.
  Layout layout;
  bool keyWalkEnded = false;
  bool storageWalkEnded = false;
  std::int64_t bufferStart = 0;
  std::vector<std::uint8_t> buffer;
  BlockCache blocks;

  // Every write of the store goes through these, so the read caches stay true to the disk.
  // `old` (when given) is what the n bytes replace, which spares bulk writes reading it back.
  bool writeAt(std::int64_t pos, const std::uint8_t* bytes, std::size_t n, const std::uint8_t* old = nullptr) {
    blocks.dropRange(pos, static_cast<std::int64_t>(n));
    buffer.clear();
    if (bulk && old) return bulk->writeChange(pos, bytes, old, n);
    return file->writeAt(pos, bytes, n);
  }
  bool truncate(std::int64_t size) {
    blocks.dropAll();
    buffer.clear();
    return file->truncate(size);
  }

  int fanOutOf(int key) const { return fanOut(layout.keys[key].keyType); }

  // Bulk writes are written out between operations, once the held writes fill up (durable at
  // the next flush, like every write without bulk writes).
  bool writeOutIfFull() { return !bulk || !bulk->full() || bulk->apply(false); }
};

class RecordStore::Impl {
 public:
  Impl(RecordStore& owner, FileLayer& files, std::size_t cacheNodes)
      : owner_(owner), files_(files), cache_(cacheNodes) {}

  // ---- operations (the public methods wrap these) ------------------------------------------
  bool createRecordFile(std::string_view name, bool withChainLinks, std::int16_t keyCount,
                        std::span<const std::int16_t> desc);
  RecordFileHandle openRecordFile(std::string_view name, bool writable, std::int16_t keyNumber);
  bool flushRecordFile(RecordFileHandle h);
  bool closeRecordFile(RecordFileHandle h);
  bool setBulkWrites(RecordFileHandle h, bool on, const WriteBehindLimits& limits);
  bool addRecord(RecordFileHandle h, std::span<const std::uint8_t> data);
  std::int16_t findRecord(RecordFileHandle h, std::span<std::uint8_t> data, std::string_view key);
  std::int16_t byKey(RecordFileHandle h, std::span<std::uint8_t> data, bool first);
  bool deleteRecord(RecordFileHandle h, std::span<const std::uint8_t> data);
  bool updateRecord(RecordFileHandle h, std::span<const std::uint8_t> data);
  std::int16_t inFile(RecordFileHandle h, std::span<std::uint8_t> data, bool forward, bool restart);
  std::int32_t countRecords(RecordFileHandle h, std::int16_t mode);
  std::int32_t currentRecordPosition(RecordFileHandle h) {
    RecordFile* f = select(h);
    return f ? f->currentRecordPosition : 0;
  }

  bool currentRecordInfo(RecordFileHandle h, RecordInfo& info) {
    RecordFile* f = select(h);
    if (!f) return false;
    if (f->currentRecordPosition == 0) {
      setStatus(NoCurrentRecord);
      return false;
    }
    fault_ = Ok;
    RecordHeader hd;
    std::uint8_t tail[2];
    if (!readHeader(*f, f->currentRecordPosition, hd) ||
        !readRaw(*f, f->currentRecordPosition + hd.size - 2, tail, 2)) {
      setStatus(fault_);
      return false;
    }
    info.position = f->currentRecordPosition;
    info.status = hd.status;
    info.prevLink = hd.prevLink;
    info.nextLink = hd.nextLink;
    info.dataLength = static_cast<std::int16_t>(hd.dataLength);
    info.slackLength = static_cast<std::int16_t>(hd.slackLength);
    info.totalLength = getI16(tail);
    return true;
  }
  std::string keyOf(RecordFileHandle h, std::span<const std::uint8_t> data) {
    RecordFile* f = select(h);
    return f ? buildKey(keySpec(*f), data) : std::string();
  }

  // Drops a half-done operation after an exception (no memory).
  void abandon() {
    if (batch_.active && batch_.file) restore(*batch_.file);
    clearBatch();
  }

  std::int32_t lastReadLength = 0;

 private:
  struct PathEntry {
    std::int32_t node = 0;
    std::int16_t cls = 0;
    std::int16_t depth = 0;
  };
  struct OldEntry {
    std::int32_t node = 0;
    std::int16_t cls = 0;
  };
  struct RecordHeader {
    std::uint8_t status = 0;
    std::int32_t prevLink = 0;
    std::int32_t nextLink = 0;
    int dataLength = 0;
    int slackLength = 0;
    std::int32_t size = 0;  // prefix + dataLength + slackLength + 7
  };
  struct PendingNode {
    int key = 0;
    bool isNew = false;
    Node orig;
    Node cur;
  };
  struct PendingPatch {
    std::int32_t pos = 0;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> old;
  };
  // The RecordFile fields an operation may change, restored when it fails.
  struct CursorState {
    std::int32_t currentRecordPosition, nextRecordPosition, cursorNode, endOfFile, prevLink,
        nextLink;
    std::int16_t cursorClass, continueHint, currentKey;
    std::uint8_t currentStatus;
  };
  // Writes of one operation, held until commit.
  struct Batch {
    bool active = false;
    RecordFile* file = nullptr;
    std::int32_t startEnd = 0;
    std::vector<std::uint8_t> appended;
    std::map<std::int32_t, PendingNode> nodes;
    std::vector<PendingPatch> patches;
    std::vector<std::pair<bool, std::int32_t>> order;  // (is a node, position or patch index)
    CursorState saved{};
  };

  RecordStore& owner_;
  FileLayer& files_;
  std::vector<std::unique_ptr<RecordFile>> table_;
  std::array<PathEntry, kMaxKeys> searchPath_{};
  std::array<OldEntry, kMaxKeys> oldEntry_{};
  std::array<bool, kMaxKeys> pathSet_{};
  Node nodeBuffer_;
  NodeCache cache_;
  std::vector<std::uint8_t> scratch_;  // one record as read
  Batch batch_;
  int fault_ = Ok;

  void setStatus(RecordFileStatus s) { owner_.status_ = s; }
  bool fail(int code) {
    fault_ = code;
    return false;
  }

  // Whether delete or update may change f's current record; sets the status when not.
  bool currentMayChange(const RecordFile& f) {
    if (f.currentStatus & kDeleted) {
      setStatus(RecordDeleted);
      return false;
    }
    if (f.currentRecordPosition == 0) {
      setStatus(NoCurrentRecord);
      return false;
    }
    if (!f.writable) {
      setStatus(ReadOnly);
      return false;
    }
    if (f.currentStatus & kLocked) {
      setStatus(RecordLocked);
      return false;
    }
    return true;
  }

  // The open file of h for an operation; a handle whose bulk writes failed only closes.
  RecordFile* select(RecordFileHandle h) {
    if (h < 1 || h > static_cast<int>(table_.size()) || !table_[h - 1]) {
      setStatus(BadHandle);
      return nullptr;
    }
    RecordFile* f = table_[h - 1].get();
    if (f->bulk && f->bulk->failed()) {
      setStatus(WriteFailed);
      return nullptr;
    }
    setStatus(Ok);
    return f;
  }

  static std::string fullName(std::string_view name) { return recordFileName(name); }

  void setCurrentKey(RecordFile& f, int k) {
    const KeySpec& ks = f.layout.keys[k];
    f.currentKey = static_cast<std::int16_t>(k);
    f.keyType = static_cast<std::int16_t>(ks.keyType);
    f.keyLength = static_cast<std::int16_t>(ks.keyLength);
    f.segmentStart = static_cast<std::int16_t>(ks.segmentStart);
  }
  const KeySpec& keySpec(const RecordFile& f) const { return f.layout.keys[f.currentKey]; }
  int cls(const RecordFile& f, std::uint8_t b) const { return classOf(f.keyType, b); }
  static std::uint8_t keyByte(const std::string& key, int d) {
    return d >= 1 && d <= static_cast<int>(key.size()) ? static_cast<std::uint8_t>(key[d - 1]) : 0;
  }

  // ---- batches ------------------------------------------------------------------------------

  void begin(RecordFile& f) {
    clearBatch();
    batch_.active = true;
    batch_.file = &f;
    batch_.startEnd = f.endOfFile;
    batch_.saved = CursorState{f.currentRecordPosition, f.nextRecordPosition, f.cursorNode,
                               f.endOfFile, f.prevLink, f.nextLink, f.cursorClass,
                               f.continueHint, f.currentKey, f.currentStatus};
    fault_ = Ok;
    lastReadLength = 0;
  }
  void clearBatch() {
    batch_.active = false;
    batch_.file = nullptr;
    batch_.appended.clear();
    batch_.nodes.clear();
    batch_.patches.clear();
    batch_.order.clear();
  }
  void restore(RecordFile& f) {
    const CursorState& s = batch_.saved;
    f.currentRecordPosition = s.currentRecordPosition;
    f.nextRecordPosition = s.nextRecordPosition;
    f.cursorNode = s.cursorNode;
    f.endOfFile = s.endOfFile;
    f.prevLink = s.prevLink;
    f.nextLink = s.nextLink;
    f.cursorClass = s.cursorClass;
    f.continueHint = s.continueHint;
    f.currentStatus = s.currentStatus;
    setCurrentKey(f, s.currentKey);
  }
  // Ends a failed operation: nothing of it stays, the status says why.
  template <typename T>
  T abort(RecordFile& f, T result) {
    restore(f);
    clearBatch();
    setStatus(fault_ == Ok ? DamagedFile : fault_);
    return result;
  }

  // Reads n bytes at pos as the file stands inside the running operation, through the file's
  // block cache.
  bool readRaw(RecordFile& f, std::int64_t pos, void* buf, std::int64_t n) {
    if (pos < 0 || n < 0 || n > f.endOfFile - pos) return fail(DamagedFile);
    auto* out = static_cast<std::uint8_t*>(buf);
    const std::int64_t end = pos + n;
    const std::int64_t split = batch_.active ? batch_.startEnd : f.endOfFile;
    if (pos < split) {
      const std::int64_t len = std::min(end, split) - pos;
      if (!f.blocks.read(*f.file, pos, out, len, split)) return fail(ReadFailed);
      if (batch_.active) {
        for (const PendingPatch& p : batch_.patches) {
          const std::int64_t lo = std::max<std::int64_t>(pos, p.pos);
          const std::int64_t hi =
              std::min<std::int64_t>(pos + len, p.pos + static_cast<std::int64_t>(p.bytes.size()));
          if (lo < hi) std::memcpy(out + (lo - pos), p.bytes.data() + (lo - p.pos), hi - lo);
        }
      }
    }
    if (end > split) {
      const std::int64_t from = std::max(pos, split);
      std::memcpy(out + (from - pos), batch_.appended.data() + (from - split), end - from);
    }
    return true;
  }

  // Positions are int32: a file never grows past 2 GiB - 1 (refused like a full disk).
  bool roomFor(const RecordFile& f, std::int64_t n) {
    if (f.endOfFile + n > 0x7fffffff) return fail(WriteFailed);
    return true;
  }

  bool append(RecordFile& f, const std::vector<std::uint8_t>& bytes) {
    if (!roomFor(f, static_cast<std::int64_t>(bytes.size()))) return false;
    batch_.appended.insert(batch_.appended.end(), bytes.begin(), bytes.end());
    f.endOfFile += static_cast<std::int32_t>(bytes.size());
    return true;
  }

  // Rewrites bytes in place (inside the file as it stood before the operation, or in the part
  // appended by it).
  bool patch(RecordFile& f, std::int32_t pos, std::vector<std::uint8_t> bytes) {
    const auto n = static_cast<std::int64_t>(bytes.size());
    if (pos < f.firstDataPosition || n > f.endOfFile - pos) return fail(DamagedFile);
    if (pos >= batch_.startEnd) {
      std::memcpy(batch_.appended.data() + (pos - batch_.startEnd), bytes.data(), bytes.size());
      return true;
    }
    if (pos + n > batch_.startEnd) return fail(DamagedFile);
    PendingPatch p;
    p.pos = pos;
    p.old.resize(bytes.size());
    if (!readRaw(f, pos, p.old.data(), n)) return false;
    p.bytes = std::move(bytes);
    batch_.patches.push_back(std::move(p));
    batch_.order.emplace_back(false, static_cast<std::int32_t>(batch_.patches.size() - 1));
    return true;
  }
  // Rewrites a chain link (at offset 1 or 5) of the data record at recordPos.
  bool patchLink(RecordFile& f, std::int32_t recordPos, int offset, std::int32_t v) {
    RecordHeader h;
    if (!readHeader(f, recordPos, h)) return false;
    std::vector<std::uint8_t> b(4);
    putI32(b.data(), v);
    return patch(f, recordPos + offset, std::move(b));
  }

  void serializeEntries(const Node& n, int fan, std::uint8_t* out) const {
    for (int i = 0; i < fan; ++i) putI32(out + 4 * i, n.e[i]);
  }

  // Writes the operation out: appended bytes first, then the in-place rewrites in the order
  // they were made. On a failed write the rewrites done are undone and the file cut back.
  bool commit(RecordFile& f) {
    for (auto& [pos, pn] : batch_.nodes) {
      if (!pn.isNew) continue;
      const int fan = f.fanOutOf(pn.key);
      std::uint8_t* p = batch_.appended.data() + (pos - batch_.startEnd);
      p[0] = static_cast<std::uint8_t>('0' + pn.key);
      serializeEntries(pn.cur, fan, p + 1);
      putI16(p + 1 + 4 * fan, 4 * fan + 3);
    }
    if (!batch_.appended.empty() &&
        !f.writeAt(batch_.startEnd, batch_.appended.data(), batch_.appended.size())) {
      (void)f.truncate(batch_.startEnd);  // best effort; the bytes are unreferenced anyway
      return fail(WriteFailed);
    }
    struct Applied {
      std::int64_t pos;
      std::vector<std::uint8_t> old;
    };
    std::vector<Applied> applied;
    for (const auto& [isNode, which] : batch_.order) {
      std::int64_t pos;
      std::vector<std::uint8_t> now, old;
      if (isNode) {
        // Only the entries that changed are written.
        const PendingNode& pn = batch_.nodes.at(which);
        int lo = 0, hi = f.fanOutOf(pn.key);
        while (lo < hi && pn.orig.e[lo] == pn.cur.e[lo]) ++lo;
        while (hi > lo && pn.orig.e[hi - 1] == pn.cur.e[hi - 1]) --hi;
        if (lo == hi) continue;
        pos = which + 1 + 4 * lo;
        now.resize(4 * (hi - lo));
        old.resize(4 * (hi - lo));
        for (int i = lo; i < hi; ++i) {
          putI32(now.data() + 4 * (i - lo), pn.cur.e[i]);
          putI32(old.data() + 4 * (i - lo), pn.orig.e[i]);
        }
      } else {
        const PendingPatch& p = batch_.patches[which];
        pos = p.pos;
        now = p.bytes;
        old = p.old;
      }
      applied.push_back({pos, old});
      if (!f.writeAt(pos, now.data(), now.size(), old.data())) {
        // Put back what was written, newest first. If that fails too nothing more can be done
        // here: the operation reports the failed write either way.
        for (auto it = applied.rbegin(); it != applied.rend(); ++it)
          (void)f.writeAt(it->pos, it->old.data(), it->old.size());
        if (!batch_.appended.empty()) (void)f.truncate(batch_.startEnd);
        return fail(WriteFailed);
      }
    }
    for (const auto& [pos, pn] : batch_.nodes) cache_.put(f.tableSlot, pos, pn.key, pn.cur);
    f.buffer.clear();
    clearBatch();
    return true;
  }

  // Ends a changing operation that committed: with bulk writes on, held writes that filled up
  // are written out now; when that fails the operation reports 101 (the file is back as the last
  // writing out left it, and the handle only closes).
  bool finishChange(RecordFile& f) {
    if (!f.writeOutIfFull()) {
      setStatus(WriteFailed);
      return false;
    }
    setStatus(Ok);
    return true;
  }

  // ---- nodes --------------------------------------------------------------------------------

  // The node at pos of key k as the running operation sees it, checked.
  bool fetchNode(RecordFile& f, int k, std::int32_t pos, Node& out) {
    if (batch_.active) {
      auto it = batch_.nodes.find(pos);
      if (it != batch_.nodes.end()) {
        if (it->second.key != k) return fail(DamagedFile);
        out = it->second.cur;
        return true;
      }
    }
    if (cache_.get(f.tableSlot, pos, k, out)) return true;
    const KeySpec& ks = f.layout.keys[k];
    const int fan = fanOut(ks.keyType);
    const int size = 4 * fan + 3;
    const bool root = pos == ks.rootPosition;
    if (!root && (pos < f.firstDataPosition || static_cast<std::int64_t>(pos) + size > f.endOfFile))
      return fail(DamagedFile);
    std::uint8_t raw[4 * kMaxFanOut + 3];
    if (!readRaw(f, pos, raw, size)) return false;
    if (raw[0] != '0' + k || getI16(raw + size - 2) != size) return fail(DamagedFile);
    out = Node{};
    for (int i = 0; i < fan; ++i) out.e[i] = getI32(raw + 1 + 4 * i);
    if (root ? out.e[0] != 0 : out.e[0] >= 0) return fail(DamagedFile);
    cache_.put(f.tableSlot, pos, k, out);
    return true;
  }

  // Loads the cursor node of the current key into nodeBuffer.
  bool loadNode(RecordFile& f) { return fetchNode(f, f.currentKey, -f.cursorNode, nodeBuffer_); }

  // Writes nodeBuffer back as the cursor node (appending it when it lies at the end).
  bool storeNode(RecordFile& f) {
    const std::int32_t pos = -f.cursorNode;
    auto it = batch_.nodes.find(pos);
    if (it != batch_.nodes.end()) {
      it->second.cur = nodeBuffer_;
      return true;
    }
    PendingNode pn;
    pn.key = f.currentKey;
    pn.cur = nodeBuffer_;
    if (pos == f.endOfFile) {
      pn.isNew = true;
      const int size = nodeSize(f.keyType);
      if (!roomFor(f, size)) return false;
      batch_.appended.resize(batch_.appended.size() + size);
      f.endOfFile += size;
    } else {
      if (!fetchNode(f, f.currentKey, pos, pn.orig)) return false;
      batch_.order.emplace_back(true, pos);
    }
    batch_.nodes.emplace(pos, pn);
    return true;
  }

  // Follows a child link from the cursor node: the child must lie after it, among the non-root
  // nodes, and name the cursor node as its parent.
  bool enterChild(RecordFile& f, std::int32_t link) {
    const std::int32_t from = -f.cursorNode;
    const std::int32_t to = -link;
    if (link >= 0 || to <= from || to < f.firstDataPosition) return fail(DamagedFile);
    const std::int32_t parent = f.cursorNode;
    f.cursorNode = link;
    if (!loadNode(f)) return false;
    if (nodeBuffer_.e[0] != parent) return fail(DamagedFile);
    return true;
  }

  // Moves the cursor from its node up to the parent, onto the entry that links to the child.
  bool enterParent(RecordFile& f) {
    const std::int32_t child = f.cursorNode;
    const std::int32_t parent = nodeBuffer_.e[0];
    if (parent >= 0 || -parent >= -child) return fail(DamagedFile);
    f.cursorNode = parent;
    if (!loadNode(f)) return false;
    const int fan = fanOut(f.keyType);
    int found = 0;
    for (int c = fan - 1; c >= 1 && found == 0; --c) {
      if (nodeBuffer_.e[c] == child) found = c;
    }
    if (found == 0) return fail(DamagedFile);
    f.cursorClass = static_cast<std::int16_t>(found);
    return true;
  }

  // ---- records ------------------------------------------------------------------------------

  // Reads the whole data record at pos (header, data, slack, totalLength) in one read where it
  // can, and checks that its lengths stay inside the file and agree with its totalLength.
  // `data` (when given) receives the data part.
  bool readWhole(RecordFile& f, std::int32_t pos, RecordHeader& h, std::vector<std::uint8_t>* data) {
    const int prefix = f.recordPrefixSize;
    if (pos < f.firstDataPosition || pos >= f.endOfFile) return fail(DamagedFile);
    const std::int64_t guess = std::min<std::int64_t>(f.endOfFile - pos, 128);
    if (guess < 5 + prefix) return fail(DamagedFile);
    scratch_.resize(static_cast<std::size_t>(guess));
    if (!readRaw(f, pos, scratch_.data(), guess)) return false;
    const std::uint8_t* raw = scratch_.data();
    if (isNodeStatus(raw[0])) return fail(DamagedFile);
    h.status = raw[0];
    h.prevLink = prefix ? getI32(raw + 1) : 0;
    h.nextLink = prefix ? getI32(raw + 5) : 0;
    h.dataLength = getI16(raw + 1 + prefix);
    h.slackLength = getI16(raw + 3 + prefix);
    const std::int64_t size =
        static_cast<std::int64_t>(prefix) + h.dataLength + h.slackLength + kRecordOverhead;
    if (h.dataLength < 0 || h.slackLength < 0 || size > f.endOfFile - pos) return fail(DamagedFile);
    if (size > guess) {
      scratch_.resize(static_cast<std::size_t>(size));
      if (!readRaw(f, pos + guess, scratch_.data() + guess, size - guess)) return false;
    }
    if (getI16(scratch_.data() + size - 2) != size) return fail(DamagedFile);
    h.size = static_cast<std::int32_t>(size);
    if (data) data->assign(scratch_.begin() + 5 + prefix, scratch_.begin() + 5 + prefix + h.dataLength);
    return true;
  }
  bool readHeader(RecordFile& f, std::int32_t pos, RecordHeader& h) { return readWhole(f, pos, h, nullptr); }

  // Reads a record's header and data part; 18 for a record without data.
  bool readRecord(RecordFile& f, std::int32_t pos, RecordHeader& h, std::vector<std::uint8_t>& data) {
    if (!readWhole(f, pos, h, &data)) return false;
    if (h.dataLength <= 0) return fail(EmptyRecord);
    return true;
  }

  void makeCurrent(RecordFile& f, std::int32_t pos, const RecordHeader& h) {
    f.currentRecordPosition = pos;
    f.currentStatus = h.status;
    f.prevLink = h.prevLink;
    f.nextLink = h.nextLink;
    f.nextRecordPosition = pos + h.size;
  }

  // Copies a record into the caller's buffer; 103 when it does not fit.
  bool deliver(std::span<std::uint8_t> out, const std::vector<std::uint8_t>& data) {
    if (data.size() > out.size()) return fail(BufferTooSmall);
    std::memcpy(out.data(), data.data(), data.size());
    lastReadLength = static_cast<std::int32_t>(data.size());
    return true;
  }

  std::vector<std::uint8_t> recordBytes(const RecordFile& f, std::uint8_t status, std::int32_t prev,
                                        std::int32_t next, std::span<const std::uint8_t> data) {
    const int prefix = f.recordPrefixSize;
    const int total = prefix + static_cast<int>(data.size()) + kRecordOverhead;
    std::vector<std::uint8_t> b(total, 0);
    b[0] = status;
    if (prefix) {
      putI32(b.data() + 1, prev);
      putI32(b.data() + 5, next);
    }
    putI16(b.data() + 1 + prefix, static_cast<std::int32_t>(data.size()));
    putI16(b.data() + 3 + prefix, 0);
    std::memcpy(b.data() + 5 + prefix, data.data(), data.size());
    putI16(b.data() + total - 2, total);
    return b;
  }

  // The short-record rule: a record shorter than the key fields is stored zero-padded far
  // enough that every key segment ends inside it.
  std::vector<std::uint8_t> storedForm(const RecordFile& f, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> rec(data.begin(), data.end());
    if (static_cast<int>(data.size()) >= f.keyFieldEnd) return rec;
    rec.assign(f.keyFieldEnd, 0);
    std::memcpy(rec.data(), data.data(), data.size());
    std::size_t stored = std::max<std::size_t>(data.size(), f.lastKeyFieldStart);
    if (rec[stored - 1] != 0) ++stored;
    rec.resize(stored, 0);
    return rec;
  }

  // ---- key index ----------------------------------------------------------------------------

  // The exact descent: 1 found (an entry holding a record), 0 not found, -1 fault.
  int descendIndex(RecordFile& f, const std::string& key) {
    const int k = f.currentKey;
    pathSet_[k] = false;
    f.cursorNode = -keySpec(f).rootPosition;
    const int n = std::min<int>(static_cast<int>(key.size()), f.keyLength);
    if (!loadNode(f)) return -1;
    for (int d = 1; d <= n + 1; ++d) {
      const int c = d <= n ? cls(f, keyByte(key, d)) : 1;
      f.cursorClass = static_cast<std::int16_t>(c);
      const std::int32_t e = nodeBuffer_.e[c];
      if (e >= 0) {
        searchPath_[k] = {f.cursorNode, static_cast<std::int16_t>(c), static_cast<std::int16_t>(d)};
        pathSet_[k] = true;
        if (e == 0) return 0;
        f.currentRecordPosition = e;
        return 1;
      }
      if (d == n + 1) break;
      if (!enterChild(f, e)) return -1;
    }
    return 0;
  }

  // dataLength of the stored record whose key equals key, else 0; -1 on a fault.
  int lookupKey(RecordFile& f, const std::string& key) {
    const int r = descendIndex(f, key);
    if (r <= 0) return r;
    RecordHeader h;
    std::vector<std::uint8_t> data;
    if (!readRecord(f, f.currentRecordPosition, h, data)) return -1;
    if (compareKeys(f.keyType, f.keyLength, key, buildKey(keySpec(f), data)) == 0)
      return h.dataLength;
    return 0;
  }

  // Enters currentRecordPosition in the current key's tree, pushing an occupant down.
  bool insertKeyEntry(RecordFile& f, std::span<const std::uint8_t> record, bool fromRoot) {
    const std::int32_t P = f.currentRecordPosition;
    const std::string newKey = buildKey(keySpec(f), record);
    const int maxDepth = f.keyLength + 1;
    int d, c;
    std::int32_t e;
    if (fromRoot || !pathSet_[f.currentKey]) {
      f.cursorNode = -keySpec(f).rootPosition;
      d = 1;
      if (!loadNode(f)) return false;
      c = cls(f, keyByte(newKey, d));
      e = nodeBuffer_.e[c];
      while (e < 0) {
        if (!enterChild(f, e)) return false;
        if (++d > maxDepth) return fail(DamagedFile);
        c = cls(f, keyByte(newKey, d));
        e = nodeBuffer_.e[c];
      }
    } else {
      const PathEntry& p = searchPath_[f.currentKey];
      f.cursorNode = p.node;
      c = p.cls;
      d = p.depth;
      if (!loadNode(f)) return false;
      e = nodeBuffer_.e[c];
      if (e < 0) return fail(DamagedFile);
    }
    if (e > 0) {  // push the occupant R down until the two keys part
      const std::int32_t R = e;
      RecordHeader h;
      std::vector<std::uint8_t> rdata;
      if (!readRecord(f, R, h, rdata)) return false;
      const std::string rKey = buildKey(keySpec(f), rdata);
      if (cls(f, keyByte(rKey, d)) != c) return fail(DamagedFile);
      const int size = nodeSize(f.keyType);
      std::int32_t q = f.endOfFile;
      int oc = c, nc = c;
      for (;;) {
        oc = cls(f, keyByte(rKey, d));
        nc = cls(f, keyByte(newKey, d));
        if (oc != nc) break;
        if (d > maxDepth) return fail(DamagedFile);  // equal keys: the tree is damaged
        if (!roomFor(f, static_cast<std::int64_t>(q) - f.endOfFile + size)) return false;
        nodeBuffer_.e[oc] = -q;
        if (!storeNode(f)) return false;
        Node fresh;
        fresh.e[0] = f.cursorNode;
        nodeBuffer_ = fresh;
        f.cursorNode = -q;
        q += size;
        ++d;
      }
      nodeBuffer_.e[oc] = R;
      c = nc;
    }
    nodeBuffer_.e[c] = P;
    f.cursorClass = static_cast<std::int16_t>(c);
    return storeNode(f);
  }

  // Clears the cursor entry of key k (the current key) and folds single entries back up.
  bool removeKeyEntry(RecordFile& f, int k) {
    if (!loadNode(f)) return false;
    nodeBuffer_.e[f.cursorClass] = 0;
    const int fan = fanOut(f.keyType);
    auto countEntries = [&](std::int32_t& value, int& valueClass) {
      int count = 0;
      for (int c = 1; c < fan && count < 2; ++c) {
        if (nodeBuffer_.e[c] != 0) {
          ++count;
          value = nodeBuffer_.e[c];
          valueClass = c;
        }
      }
      return count;
    };
    std::int16_t hint = 0;
    if (nodeBuffer_.e[0] == 0) {
      if (!storeNode(f)) return false;
    } else {
      std::int32_t V = 0;
      int vClass = 0;
      int count = countEntries(V, vClass);
      if (count == 0) return fail(DamagedFile);  // a non-root node held a single record entry
      if (count >= 2 || V < 0) {
        if (!storeNode(f)) return false;
      } else {
        hint = vClass < f.cursorClass ? 1 : 2;
        int steps = 0;
        while (nodeBuffer_.e[0] != 0 && count < 2) {
          if (++steps > kMaxKeyLength + 2) return fail(DamagedFile);
          if (!enterParent(f)) return false;
          nodeBuffer_.e[f.cursorClass] = V;
          std::int32_t ignored = 0;
          int ignoredClass = 0;
          count = countEntries(ignored, ignoredClass);
        }
        if (!storeNode(f)) return false;
      }
    }
    if (k == batch_.saved.currentKey) f.continueHint = hint;
    return true;
  }

  // The next record after the cursor in ascending key order: its dataLength, or 0 with the
  // status set (26 at the end, the cursor then unchanged).
  int stepInKeyOrder(RecordFile& f, std::span<std::uint8_t> out) {
    const std::int32_t savedNode = f.cursorNode;
    const std::int16_t savedClass = f.cursorClass;
    f.continueHint = 0;
    if (!loadNode(f)) return -1;
    const int fan = fanOut(f.keyType);
    const std::int32_t root = keySpec(f).rootPosition;
    // Every step moves on in a finite tree; the bound only guards against a damaged one.
    const std::int64_t bound = (static_cast<std::int64_t>(f.endOfFile) / 55 + 2) * kMaxFanOut;
    for (std::int64_t steps = 0;; ++steps) {
      if (steps > bound) {
        fail(DamagedFile);
        return -1;
      }
      f.cursorClass = static_cast<std::int16_t>(f.cursorClass + 1);
      if (f.cursorClass >= fan) {
        if (-f.cursorNode <= root) {
          f.cursorNode = savedNode;
          f.cursorClass = savedClass;
          return 0;
        }
        if (!enterParent(f)) return -1;
        continue;
      }
      const std::int32_t e = nodeBuffer_.e[f.cursorClass];
      if (e > 0) {
        RecordHeader h;
        std::vector<std::uint8_t> data;
        if (!readRecord(f, e, h, data)) return -1;
        makeCurrent(f, e, h);
        if (!deliver(out, data)) return -1;
        return h.dataLength;
      }
      if (e < 0) {
        if (!enterChild(f, e)) return -1;
        f.cursorClass = 0;
      }
    }
  }

  // Keys in the order add, delete and update work them: the other keys ascending, the current
  // key last.
  std::vector<int> keyOrder(const RecordFile& f, int current) const {
    std::vector<int> order;
    for (int k = 0; k < f.keyCount; ++k)
      if (k != current) order.push_back(k);
    order.push_back(current);
    return order;
  }

  // ---- storage order ------------------------------------------------------------------------

  // Bytes [pos, pos + n) through the read-ahead buffer; nullptr on a fault.
  const std::uint8_t* buffered(RecordFile& f, std::int64_t pos, std::int64_t n, bool backward) {
    if (pos < 0 || n > f.endOfFile - pos) {
      fail(DamagedFile);
      return nullptr;
    }
    const std::int64_t have = static_cast<std::int64_t>(f.buffer.size());
    if (pos >= f.bufferStart && pos + n <= f.bufferStart + have) return f.buffer.data() + (pos - f.bufferStart);
    std::int64_t start = backward ? std::max<std::int64_t>(0, pos + n - kReadBufferBytes) : pos;
    std::int64_t len = std::min<std::int64_t>(std::max(kReadBufferBytes, n), f.endOfFile - start);
    f.buffer.resize(static_cast<std::size_t>(len));
    if (!f.file->readAt(start, f.buffer.data(), f.buffer.size())) {
      f.buffer.clear();
      fail(ReadFailed);
      return nullptr;
    }
    f.bufferStart = start;
    return f.buffer.data() + (pos - start);
  }

  // Reads the header of the data record at pos through the buffer.
  bool bufferedHeader(RecordFile& f, std::int64_t pos, RecordHeader& h) {
    const int prefix = f.recordPrefixSize;
    const std::uint8_t* p = buffered(f, pos, 5 + prefix, false);
    if (!p) return false;
    h.status = p[0];
    h.prevLink = prefix ? getI32(p + 1) : 0;
    h.nextLink = prefix ? getI32(p + 5) : 0;
    h.dataLength = getI16(p + 1 + prefix);
    h.slackLength = getI16(p + 3 + prefix);
    const std::int64_t size =
        static_cast<std::int64_t>(prefix) + h.dataLength + h.slackLength + kRecordOverhead;
    if (h.dataLength < 0 || h.slackLength < 0 || size > f.endOfFile - pos) return fail(DamagedFile);
    const std::uint8_t* tail = buffered(f, pos + size - 2, 2, false);
    if (!tail) return false;
    if (getI16(tail) != size) return fail(DamagedFile);
    h.size = static_cast<std::int32_t>(size);
    return true;
  }

  // Size of the node whose status byte is b, or 0 when no key has that number.
  int nodeSizeFor(const RecordFile& f, std::uint8_t b) const {
    const int k = b - '0';
    return k < f.keyCount ? nodeSize(f.layout.keys[k].keyType) : 0;
  }
};

// ---- create, open, flush, close ---------------------------------------------------------------

bool RecordStore::Impl::createRecordFile(std::string_view name, bool withChainLinks,
                                         std::int16_t keyCount,
                                         std::span<const std::int16_t> desc) {
  lastReadLength = 0;
  setStatus(BadKeyDescription);
  if (keyCount < 1 || keyCount > kMaxKeys) return false;
  struct Key {
    int type;
    std::vector<Segment> segments;
  };
  std::vector<Key> keys;
  std::size_t i = 0;
  int totalSegments = 0;
  for (int k = 0; k < keyCount; ++k) {
    if (i >= desc.size()) return false;
    Key key{desc[i++], {}};
    if (key.type < 0 || key.type > 3) return false;
    int keyLength = 0;
    for (;;) {
      if (i >= desc.size()) return false;
      if (desc[i] < 0) {
        ++i;
        break;
      }
      if (i + 1 >= desc.size()) return false;
      Segment s{desc[i], desc[i + 1]};
      i += 2;
      if (s.length < 1 || s.offset < 0 || s.offset + s.length > kMaxDataLength) return false;
      keyLength += s.length;
      key.segments.push_back(s);
    }
    if (key.segments.empty() || keyLength > kMaxKeyLength) return false;
    totalSegments += static_cast<int>(key.segments.size());
    keys.push_back(std::move(key));
  }
  const int tableBytes = 2 * (3 * keyCount + 2 * totalSegments);
  if (tableBytes > 32767) return false;

  const std::string fileName = fullName(name);
  if (files_.exists(fileName)) {
    setStatus(FileExists);
    return false;
  }
  std::vector<std::uint8_t> bytes(kHeaderSize + tableBytes, 0);
  bytes[0] = withChainLinks ? 'U' : 'T';
  bytes[1] = 'K';
  putI16(&bytes[2], keyCount);
  putI16(&bytes[4], tableBytes);
  int root = kHeaderSize + tableBytes;
  std::size_t seg = kHeaderSize + 6 * keyCount;
  for (int k = 0; k < keyCount; ++k) {
    putI16(&bytes[kHeaderSize + 6 * k], root);
    putI16(&bytes[kHeaderSize + 6 * k + 2], keys[k].type);
    putI16(&bytes[kHeaderSize + 6 * k + 4], static_cast<int>(keys[k].segments.size()));
    for (const Segment& s : keys[k].segments) {
      putI16(&bytes[seg], s.length);
      putI16(&bytes[seg + 2], s.offset);
      seg += 4;
    }
    root += nodeSize(keys[k].type);
  }
  if (root > 32767) return false;  // root positions are int16 words
  for (int k = 0; k < keyCount; ++k) {
    const int size = nodeSize(keys[k].type);
    const std::size_t at = bytes.size();
    bytes.resize(at + size, 0);
    bytes[at] = static_cast<std::uint8_t>('0' + k);
    putI16(&bytes[at + size - 2], size);
  }
  auto file = files_.create(fileName);
  if (!file) {
    setStatus(CannotOpen);
    return false;
  }
  if (!file->writeAt(0, bytes.data(), bytes.size())) {
    setStatus(CannotOpen);
    return false;
  }
  setStatus(Ok);
  return true;
}

RecordFileHandle RecordStore::Impl::openRecordFile(std::string_view name, bool writable,
                                                   std::int16_t keyNumber) {
  lastReadLength = 0;
  if (keyNumber < 0) {
    setStatus(BadKeyNumber);
    return 0;
  }
  setStatus(Ok);
  std::size_t slot = 0;
  while (slot < table_.size() && table_[slot]) ++slot;
  if (slot >= 32767) {
    setStatus(OutOfMemory);
    return 0;
  }
  auto f = std::make_unique<RecordFile>();
  f->fileName = fullName(name);
  f->file = files_.open(f->fileName, writable);
  if (!f->file) {
    setStatus(CannotOpen);
    return 0;
  }
  std::int64_t size = 0;
  if (!f->file->size(size)) {
    setStatus(CannotOpen);
    return 0;
  }
  if (size == 0) {
    setStatus(EmptyFile);
    return 0;
  }
  if (size < kHeaderSize) {
    setStatus(NotRecordFile);
    return 0;
  }
  if (size > 0x7fffffff) {
    setStatus(DamagedFile);  // positions are int32
    return 0;
  }
  std::uint8_t header[kHeaderSize];
  if (!f->file->readAt(0, header, kHeaderSize)) {
    setStatus(ReadFailed);
    return 0;
  }
  if (parseHeader(header, f->layout) != Ok) {
    setStatus(NotRecordFile);
    return 0;
  }
  if (f->layout.keyCount <= keyNumber) {
    setStatus(BadKeyNumber);
    return 0;
  }
  const int tableBytes = f->layout.tableBytes;
  if (tableBytes <= 0 || tableBytes % 2 != 0 || kHeaderSize + static_cast<std::int64_t>(tableBytes) > size) {
    setStatus(DamagedFile);
    return 0;
  }
  std::vector<std::uint8_t> raw(tableBytes);
  if (!f->file->readAt(kHeaderSize, raw.data(), raw.size())) {
    setStatus(ReadFailed);
    return 0;
  }
  std::vector<std::int16_t> words(tableBytes / 2);
  for (std::size_t w = 0; w < words.size(); ++w) words[w] = getI16(&raw[2 * w]);
  if (!parseKeyTable(words, size, f->layout).empty()) {
    setStatus(DamagedFile);
    return 0;
  }
  f->recordPrefixSize = static_cast<std::int16_t>(f->layout.recordPrefix());
  f->keyCount = static_cast<std::int16_t>(f->layout.keyCount);
  f->keyTableBytes = static_cast<std::int16_t>(tableBytes);
  f->keyTable = f->layout.keyTable;
  f->writable = writable;
  f->endOfFile = static_cast<std::int32_t>(size);
  f->firstDataPosition = f->layout.firstDataPosition;
  f->keyFieldEnd = static_cast<std::int16_t>(f->layout.keyFieldEnd);
  f->lastKeyFieldStart = static_cast<std::int16_t>(f->layout.lastKeyFieldStart);
  f->tableSlot = static_cast<std::int16_t>(slot);
  setCurrentKey(*f, keyNumber);
  f->cursorNode = -f->layout.keys[keyNumber].rootPosition;
  f->cursorClass = 0;
  f->currentRecordPosition = 0;
  f->currentStatus = 0;
  f->continueHint = 0;
  cache_.dropTable(static_cast<int>(slot));
  if (slot == table_.size()) table_.emplace_back();
  table_[slot] = std::move(f);
  return static_cast<RecordFileHandle>(slot + 1);
}

bool RecordStore::Impl::flushRecordFile(RecordFileHandle h) {
  lastReadLength = 0;
  RecordFile* f = select(h);
  if (!f) return false;
  if (f->writable && !f->file->sync()) {
    setStatus(WriteFailed);
    return false;
  }
  return true;
}

bool RecordStore::Impl::closeRecordFile(RecordFileHandle h) {
  lastReadLength = 0;
  if (h < 1 || h > static_cast<int>(table_.size()) || !table_[h - 1]) {
    setStatus(BadHandle);
    return false;
  }
  RecordFile* f = table_[h - 1].get();
  // Bulk writes still held are written out and made durable; a failure is reported, and the
  // handle is closed either way.
  const bool applied = !f->bulk || (f->writable ? f->bulk->apply(true) : !f->bulk->failed());
  cache_.dropTable(f->tableSlot);
  table_[h - 1].reset();
  setStatus(applied ? Ok : WriteFailed);
  return applied;
}

bool RecordStore::Impl::setBulkWrites(RecordFileHandle h, bool on, const WriteBehindLimits& limits) {
  lastReadLength = 0;
  RecordFile* f = select(h);
  if (!f) return false;
  if (on == (f->bulk != nullptr)) return true;
  if (on) {
    std::int64_t end = 0;
    if (!f->file->size(end)) {
      setStatus(ReadFailed);
      return false;
    }
    auto wrapped = std::make_unique<WriteBehindFile>(std::move(f->file), end, limits);
    f->bulk = wrapped.get();
    f->file = std::move(wrapped);
    return true;
  }
  if (!f->bulk->apply(true)) {
    setStatus(WriteFailed);
    return false;
  }
  std::unique_ptr<StoreFile> inner = f->bulk->release();
  f->bulk = nullptr;
  f->file = std::move(inner);
  return true;
}

// ---- add, find, key order -------------------------------------------------------------------

bool RecordStore::Impl::addRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  lastReadLength = 0;
  if (data.empty() || data.size() > static_cast<std::size_t>(kMaxDataLength)) {
    setStatus(BadLength);
    return false;
  }
  RecordFile* fp = select(h);
  if (!fp) return false;
  RecordFile& f = *fp;
  if (!f.writable) {
    setStatus(ReadOnly);
    return false;
  }
  const std::vector<std::uint8_t> rec = storedForm(f, data);
  if (rec.size() > static_cast<std::size_t>(kMaxDataLength)) {
    setStatus(BadLength);
    return false;
  }
  begin(f);
  const int current = f.currentKey;
  for (int k = 0; k < f.keyCount; ++k) {
    setCurrentKey(f, k);
    const int found = lookupKey(f, buildKey(keySpec(f), rec));
    if (found < 0) return abort(f, false);
    if (found > 0) {
      restore(f);
      clearBatch();
      f.currentRecordPosition = 0;
      setStatus(DuplicateOnAdd + k);
      return false;
    }
  }
  setCurrentKey(f, current);
  const std::int32_t pos = f.endOfFile;
  const std::vector<std::uint8_t> bytes = recordBytes(f, 0, 0, 0, rec);
  if (!append(f, bytes)) return abort(f, false);
  f.currentRecordPosition = pos;
  f.currentStatus = 0;
  f.prevLink = 0;
  f.nextLink = 0;
  f.nextRecordPosition = pos + static_cast<std::int32_t>(bytes.size());
  for (int k : keyOrder(f, current)) {
    setCurrentKey(f, k);
    if (!insertKeyEntry(f, rec, false)) return abort(f, false);
  }
  setCurrentKey(f, current);
  if (!commit(f)) return abort(f, false);
  f.continueHint = 0;
  f.keyWalkEnded = false;
  return finishChange(f);
}

std::int16_t RecordStore::Impl::findRecord(RecordFileHandle h, std::span<std::uint8_t> out,
                                           std::string_view keyText) {
  lastReadLength = 0;
  RecordFile* fp = select(h);
  if (!fp) return 0;
  RecordFile& f = *fp;
  begin(f);
  std::string key(keyText.substr(0, std::min<std::size_t>(keyText.size(), f.keyLength)));
  const int r = descendIndex(f, key);
  if (r < 0) return abort(f, std::int16_t{0});
  f.continueHint = 0;
  f.keyWalkEnded = false;
  if (r == 0) {
    clearBatch();
    setStatus(KeyNotFound);
    return 0;
  }
  RecordHeader hd;
  std::vector<std::uint8_t> data;
  if (!readRecord(f, f.currentRecordPosition, hd, data)) return abort(f, std::int16_t{0});
  makeCurrent(f, f.currentRecordPosition, hd);
  clearBatch();
  if (!deliver(out, data)) {
    setStatus(fault_);
    return 0;
  }
  if (compareKeys(f.keyType, f.keyLength, key, buildKey(keySpec(f), data)) != 0) {
    setStatus(KeyNotFound);
    return 0;
  }
  return static_cast<std::int16_t>(hd.dataLength);
}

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
    f.cursorNode = -keySpec(f).rootPosition;
    f.cursorClass = 0;
  } else if (f.continueHint == 2) {
    f.cursorClass = static_cast<std::int16_t>(f.cursorClass - 1);
  }
  const int r = stepInKeyOrder(f, out);
  if (r < 0) {
    if (fault_ == BufferTooSmall) {  // the record is current; the walk may go on
      clearBatch();
      setStatus(BufferTooSmall);
      return 0;
    }
    f.keyWalkEnded = true;
    return abort(f, std::int16_t{0});
  }
  clearBatch();
  if (r == 0) {
    setStatus(EndOfKeyOrder);
    return 0;
  }
  return static_cast<std::int16_t>(r);
}

// ---- delete, update -------------------------------------------------------------------------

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
    for (int k : keyOrder(f, current)) {
      setCurrentKey(f, k);
      int r = descendIndex(f, buildKey(keySpec(f), data));
      if (r < 0) return abort(f, false);
      if (r == 0 || f.currentRecordPosition != pos) {
        if (!haveStored) {
          RecordHeader sh;
          f.currentRecordPosition = pos;
          if (!readRecord(f, pos, sh, stored)) return abort(f, false);
          haveStored = true;
        }
        r = descendIndex(f, buildKey(keySpec(f), stored));
        if (r < 0) return abort(f, false);
        if (r == 0 || f.currentRecordPosition != pos) return abort(f, false);  // not in the tree
      }
      if (!removeKeyEntry(f, k)) return abort(f, false);
    }
    setCurrentKey(f, current);
  }
  // The trees let go of the record before it is marked, so no tree ever refers to a deleted
  // record, even after a crash between the writes.
  f.currentRecordPosition = pos;
  if (!patch(f, pos, {status})) return abort(f, false);
  if (f.recordPrefixSize) {
    if (f.prevLink != 0 && !patchLink(f, f.prevLink, 5, f.nextLink)) return abort(f, false);
    if (f.nextLink != 0 && !patchLink(f, f.nextLink, 1, f.prevLink)) return abort(f, false);
    if (f.prevLink == 0) {
      // A chain head: every member goes with it.
      const std::int64_t limit = (f.endOfFile - f.firstDataPosition) / (kLinkBytes + kRecordOverhead) + 1;
      std::int32_t p = f.nextLink;
      for (std::int64_t steps = 0; p != 0; ++steps) {
        if (steps > limit || p == pos) return abort(f, false);  // the chain loops
        RecordHeader m;
        if (!readHeader(f, p, m)) return abort(f, false);
        if (!patch(f, p, {static_cast<std::uint8_t>(kDeleted | kUnindexed)})) return abort(f, false);
        p = m.nextLink;
      }
    }
  }
  f.currentStatus = status;
  const std::int16_t hint = f.continueHint;
  if (!commit(f)) return abort(f, false);
  f.continueHint = hint;
  f.keyWalkEnded = false;
  return finishChange(f);
}

bool RecordStore::Impl::updateRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  lastReadLength = 0;
  if (data.empty() || data.size() > static_cast<std::size_t>(kMaxDataLength)) {
    setStatus(BadLength);
    return false;
  }
  RecordFile* fp = select(h);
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
  if (!readRecord(f, pos, old, oldData)) return abort(f, false);
  const bool moving = static_cast<int>(rec.size()) > old.dataLength + old.slackLength;
  const int current = f.currentKey;
  std::array<bool, kMaxKeys> changed{};
  if (indexed) {
    for (int k = f.keyCount - 1; k >= 0; --k) {
      setCurrentKey(f, k);
      pathSet_[k] = false;
      oldEntry_[k] = {};
      const std::string oldKey = buildKey(keySpec(f), oldData);
      const std::string newKey = buildKey(keySpec(f), rec);
      changed[k] = compareKeys(f.keyType, f.keyLength, oldKey, newKey) != 0;
      if (changed[k]) {
        const int found = lookupKey(f, newKey);
        if (found < 0) return abort(f, false);
        if (found > 0) {
          restore(f);
          clearBatch();
          setStatus(DuplicateOnUpdate + k);
          return false;
        }
      }
      if (changed[k] || moving) {
        // Where the old entry sits: it must be this record's own entry.
        f.cursorNode = -keySpec(f).rootPosition;
        if (!loadNode(f)) return abort(f, false);
        int c = 0;
        std::int32_t e = 0;
        for (int d = 1; d <= f.keyLength + 1; ++d) {
          c = cls(f, keyByte(oldKey, d));
          e = nodeBuffer_.e[c];
          if (e >= 0) break;
          if (!enterChild(f, e)) return abort(f, false);
        }
        if (e != pos) return abort(f, false);
        oldEntry_[k] = {f.cursorNode, static_cast<std::int16_t>(c)};
      }
    }
    setCurrentKey(f, current);
    f.cursorNode = batch_.saved.cursorNode;
    f.cursorClass = batch_.saved.cursorClass;
    f.currentRecordPosition = pos;
  }
  if (moving) {
    const std::int32_t newPos = f.endOfFile;
    const std::vector<std::uint8_t> bytes =
        recordBytes(f, static_cast<std::uint8_t>(f.currentStatus & ~kDeleted), f.prevLink,
                    f.nextLink, rec);
    if (!append(f, bytes)) return abort(f, false);
    f.currentRecordPosition = newPos;
    f.nextRecordPosition = newPos + static_cast<std::int32_t>(bytes.size());
  } else {
    const int prefix = f.recordPrefixSize;
    const int n = static_cast<int>(rec.size());
    if (n != old.dataLength) {
      std::vector<std::uint8_t> b(4 + n);
      putI16(b.data(), n);
      putI16(b.data() + 2, old.slackLength + old.dataLength - n);
      std::memcpy(b.data() + 4, rec.data(), n);
      if (!patch(f, pos + 1 + prefix, std::move(b))) return abort(f, false);
    } else {
      if (!patch(f, pos + 5 + prefix, rec)) return abort(f, false);
    }
  }
  if (indexed) {
    for (int k : keyOrder(f, current)) {
      if (oldEntry_[k].node == 0) continue;
      setCurrentKey(f, k);
      f.cursorNode = oldEntry_[k].node;
      f.cursorClass = oldEntry_[k].cls;
      if (!loadNode(f)) return abort(f, false);
      if (changed[k]) {
        if (!removeKeyEntry(f, k)) return abort(f, false);
        if (!insertKeyEntry(f, rec, true)) return abort(f, false);
      } else {
        nodeBuffer_.e[f.cursorClass] = f.currentRecordPosition;
        if (!storeNode(f)) return abort(f, false);
      }
    }
    setCurrentKey(f, current);
  }
  if (moving) {
    // The old copy is marked deleted only after the trees and the chain point at the new one.
    const std::int32_t newPos = f.currentRecordPosition;
    if (f.recordPrefixSize) {
      if (f.prevLink != 0 && !patchLink(f, f.prevLink, 5, newPos)) return abort(f, false);
      if (f.nextLink != 0 && !patchLink(f, f.nextLink, 1, newPos)) return abort(f, false);
    }
    if (!patch(f, pos, {static_cast<std::uint8_t>(f.currentStatus | kDeleted)})) return abort(f, false);
  }
  if (!commit(f)) return abort(f, false);
  f.continueHint = 0;
  f.keyWalkEnded = false;
  return finishChange(f);
}

// ---- storage order, count ---------------------------------------------------------------------

std::int16_t RecordStore::Impl::inFile(RecordFileHandle h, std::span<std::uint8_t> out,
                                       bool forward, bool restart) {
  lastReadLength = 0;
  RecordFile* fp = select(h);
  if (!fp) return 0;
  RecordFile& f = *fp;
  fault_ = Ok;
  if (restart) {
    f.storageWalkEnded = false;
  } else if (f.storageWalkEnded) {
    setStatus(forward ? EndOfFile : StartOfFile);
    return 0;
  }
  std::int64_t pos;
  if (forward) {
    pos = (restart || f.currentRecordPosition == 0) ? f.firstDataPosition : f.nextRecordPosition;
  } else {
    pos = (restart || f.currentRecordPosition == 0) ? f.endOfFile : f.currentRecordPosition;
  }
  auto damaged = [&](int code) -> std::int16_t {
    f.storageWalkEnded = true;
    setStatus(code == Ok ? DamagedFile : code);
    return 0;
  };
  if (pos < f.firstDataPosition || pos > f.endOfFile) return damaged(DamagedFile);
  RecordHeader hd;
  for (;;) {
    if (forward) {
      if (pos >= f.endOfFile) {
        setStatus(EndOfFile);
        return 0;
      }
      const std::uint8_t* b = buffered(f, pos, 1, false);
      if (!b) return damaged(fault_);
      if (isNodeStatus(*b)) {
        const int size = nodeSizeFor(f, *b);
        if (size == 0) return damaged(DamagedFile);
        pos += size;
        continue;
      }
      if (!bufferedHeader(f, pos, hd)) return damaged(fault_);
      break;
    }
    if (pos <= f.firstDataPosition) {
      setStatus(StartOfFile);
      return 0;
    }
    if (pos - 2 < f.firstDataPosition) return damaged(DamagedFile);
    const std::uint8_t* t = buffered(f, pos - 2, 2, true);
    if (!t) return damaged(fault_);
    const int total = getI16(t);
    if (total < kRecordOverhead || pos - total < f.firstDataPosition) return damaged(DamagedFile);
    pos -= total;
    const std::uint8_t* b = buffered(f, pos, 1, true);
    if (!b) return damaged(fault_);
    if (isNodeStatus(*b)) {
      if (nodeSizeFor(f, *b) != total) return damaged(DamagedFile);
      continue;
    }
    if (!bufferedHeader(f, pos, hd)) return damaged(fault_);
    if (hd.size != total) return damaged(DamagedFile);
    break;
  }
  makeCurrent(f, static_cast<std::int32_t>(pos), hd);
  if (hd.dataLength <= 0) {
    setStatus(EmptyRecord);
    return 0;
  }
  if (static_cast<std::size_t>(hd.dataLength) > out.size()) {
    setStatus(BufferTooSmall);
    return 0;
  }
  const std::uint8_t* d = buffered(f, pos + 5 + f.recordPrefixSize, hd.dataLength, !forward);
  if (!d) return damaged(fault_);
  std::memcpy(out.data(), d, hd.dataLength);
  lastReadLength = hd.dataLength;
  const int n = hd.dataLength;
  return static_cast<std::int16_t>((hd.status & kDeleted) ? -n : n);
}

std::int32_t RecordStore::Impl::countRecords(RecordFileHandle h, std::int16_t mode) {
  lastReadLength = 0;
  RecordFile* fp = select(h);
  if (!fp) return 0;
  RecordFile& f = *fp;
  fault_ = Ok;
  std::int32_t count = 0;
  std::int64_t pos = f.firstDataPosition;
  const int prefix = f.recordPrefixSize;
  while (pos < f.endOfFile) {
    const std::uint8_t* b = buffered(f, pos, 1, false);
    if (!b) break;
    if (isNodeStatus(*b)) {
      const int size = nodeSizeFor(f, *b);
      if (size == 0) {
        fault_ = DamagedFile;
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
      fault_ = DamagedFile;
      break;
    }
    const std::uint8_t* tail = buffered(f, pos + size - 2, 2, false);
    if (!tail) break;
    if (getI16(tail) != size) {
      fault_ = DamagedFile;
      break;
    }
    if (mode == 0 || (mode > 0 && !deleted) || (mode < 0 && deleted)) ++count;
    pos += size;
  }
  setStatus(fault_);
  return count;
}

// ---- RecordStore --------------------------------------------------------------------------------

RecordStore::RecordStore(FileLayer& files, std::size_t cacheNodes)
    : impl_(std::make_unique<Impl>(*this, files, cacheNodes)) {}
RecordStore::~RecordStore() = default;

bool RecordStore::createRecordFile(std::string_view name, bool withChainLinks, std::int16_t keyCount,
                                   std::span<const std::int16_t> keyDescription) {
  try {
    return impl_->createRecordFile(name, withChainLinks, keyCount, keyDescription);
  } catch (const std::bad_alloc&) {
    status_ = OutOfMemory;
    return false;
  }
}

RecordFileHandle RecordStore::openRecordFile(std::string_view name, bool writable,
                                             std::int16_t keyNumber) {
  try {
    return impl_->openRecordFile(name, writable, keyNumber);
  } catch (const std::bad_alloc&) {
    status_ = OutOfMemory;
    return 0;
  }
}

bool RecordStore::flushRecordFile(RecordFileHandle h) { return impl_->flushRecordFile(h); }

bool RecordStore::setBulkWrites(RecordFileHandle h, bool on, WriteBehindLimits limits) {
  return guarded([&] { return impl_->setBulkWrites(h, on, limits); }, false);
}

// Runs one operation; running out of memory ends it with status 7 and nothing of it kept.
template <typename Fn, typename R>
R RecordStore::guarded(Fn fn, R failed) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    impl_->abandon();
    status_ = OutOfMemory;
    return failed;
  }
}
bool RecordStore::closeRecordFile(RecordFileHandle h) { return impl_->closeRecordFile(h); }

bool RecordStore::addRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  return guarded([&] { return impl_->addRecord(h, data); }, false);
}
std::int16_t RecordStore::findRecord(RecordFileHandle h, std::span<std::uint8_t> data,
                                     std::string_view key) {
  return guarded([&] { return impl_->findRecord(h, data, key); }, std::int16_t{0});
}
std::int16_t RecordStore::firstByKey(RecordFileHandle h, std::span<std::uint8_t> data) {
  return guarded([&] { return impl_->byKey(h, data, true); }, std::int16_t{0});
}
std::int16_t RecordStore::nextByKey(RecordFileHandle h, std::span<std::uint8_t> data) {
  return guarded([&] { return impl_->byKey(h, data, false); }, std::int16_t{0});
}
bool RecordStore::deleteRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  return guarded([&] { return impl_->deleteRecord(h, data); }, false);
}
bool RecordStore::updateRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  return guarded([&] { return impl_->updateRecord(h, data); }, false);
}
std::int16_t RecordStore::firstInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return guarded([&] { return impl_->inFile(h, data, true, true); }, std::int16_t{0});
}
std::int16_t RecordStore::nextInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return guarded([&] { return impl_->inFile(h, data, true, false); }, std::int16_t{0});
}
std::int16_t RecordStore::lastInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return guarded([&] { return impl_->inFile(h, data, false, true); }, std::int16_t{0});
}
std::int16_t RecordStore::previousInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return guarded([&] { return impl_->inFile(h, data, false, false); }, std::int16_t{0});
}
std::int32_t RecordStore::countRecords(RecordFileHandle h, std::int16_t mode) {
  return guarded([&] { return impl_->countRecords(h, mode); }, std::int32_t{0});
}

std::int32_t RecordStore::currentRecordPosition(RecordFileHandle h) {
  return impl_->currentRecordPosition(h);
}
bool RecordStore::currentRecordInfo(RecordFileHandle h, RecordInfo& info) {
  return impl_->currentRecordInfo(h, info);
}
std::string RecordStore::keyOf(RecordFileHandle h, std::span<const std::uint8_t> data) {
  return impl_->keyOf(h, data);
}
std::int32_t RecordStore::lastReadLength() const { return impl_->lastReadLength; }

// ---- the default store ------------------------------------------------------------------------

RecordStore& defaultRecordStore() {
  static PosixFileLayer files;
  static RecordStore store(files);
  return store;
}

RecordFileStatus recordFileStatus() { return defaultRecordStore().recordFileStatus(); }
bool createRecordFile(std::string_view name, bool withChainLinks, std::int16_t keyCount,
                      std::span<const std::int16_t> keyDescription) {
  return defaultRecordStore().createRecordFile(name, withChainLinks, keyCount, keyDescription);
}
RecordFileHandle openRecordFile(std::string_view name, bool writable, std::int16_t keyNumber) {
  return defaultRecordStore().openRecordFile(name, writable, keyNumber);
}
bool flushRecordFile(RecordFileHandle h) { return defaultRecordStore().flushRecordFile(h); }
bool closeRecordFile(RecordFileHandle h) { return defaultRecordStore().closeRecordFile(h); }
bool setBulkWrites(RecordFileHandle h, bool on) { return defaultRecordStore().setBulkWrites(h, on); }
bool addRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  return defaultRecordStore().addRecord(h, data);
}
std::int16_t findRecord(RecordFileHandle h, std::span<std::uint8_t> data, std::string_view key) {
  return defaultRecordStore().findRecord(h, data, key);
}
std::int16_t firstByKey(RecordFileHandle h, std::span<std::uint8_t> data) {
  return defaultRecordStore().firstByKey(h, data);
}
std::int16_t nextByKey(RecordFileHandle h, std::span<std::uint8_t> data) {
  return defaultRecordStore().nextByKey(h, data);
}
bool deleteRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  return defaultRecordStore().deleteRecord(h, data);
}
bool updateRecord(RecordFileHandle h, std::span<const std::uint8_t> data) {
  return defaultRecordStore().updateRecord(h, data);
}
std::int16_t firstInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return defaultRecordStore().firstInFile(h, data);
}
std::int16_t nextInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return defaultRecordStore().nextInFile(h, data);
}
std::int16_t lastInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return defaultRecordStore().lastInFile(h, data);
}
std::int16_t previousInFile(RecordFileHandle h, std::span<std::uint8_t> data) {
  return defaultRecordStore().previousInFile(h, data);
}
std::int32_t countRecords(RecordFileHandle h, std::int16_t mode) {
  return defaultRecordStore().countRecords(h, mode);
}

}  // namespace talvex::store
