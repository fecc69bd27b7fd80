/*
 * Checks a record file by walking its items in storage order and then following each key's tree
 * over the list that walk built. Header and key table come first, because the layout they yield is
 * needed to measure everything after them. The forward walk fills items_ in ascending position;
 * the backward walk and the tree and chain checks compare against that list, so they run only once
 * it is complete. File content comes through one shared read-ahead buffer, so a pointer into it
 * holds only until the next fetch. Findings collect in the caller's report, and one found in a
 * tree does not end the check.
 */
#include "store/verify.h"

#include <algorithm>
#include <cstdint>

#include "store/format.h"

namespace talvex::store {

using namespace format;

namespace {

constexpr std::int64_t kChunk = 64 * 1024;

// Storage-order item: a data record or an index node.
struct Item {
  std::int32_t pos = 0;
  std::int32_t size = 0;
  std::int8_t key = -1;  // key number of a node, -1 for a data record
  std::uint8_t status = 0;
  // Filled only when records carry a link prefix; otherwise, and for nodes, both links stay 0,
  // which means no neighbour.
  std::int32_t prevLink = 0;
  std::int32_t nextLink = 0;
  std::int16_t dataLength = 0;
};

class Verifier {
 public:
  Verifier(StoreFile& file, std::int64_t size, VerifyReport& report)
      : file_(file), size_(size), report_(report) {}

  void run() {
    if (!readLayout()) return;
    checkRoots();
    // A walk cut short leaves items_ incomplete, and the later checks would then report good links
    // as leading nowhere.
    if (!walkForward()) return;
    walkBackward();
    for (int k = 0; k < layout_.keyCount; ++k) checkTree(k);
    if (layout_.chainLinks) checkChains();
  }

 private:
  StoreFile& file_;
  std::int64_t size_;
  VerifyReport& report_;
  Layout layout_;
  std::vector<Item> items_;
  std::int64_t chunkStart_ = 0;
  std::vector<std::uint8_t> chunk_;

  void fault(const std::string& text) {
    // Raises the result from 0 to 1 only, so a 2 set by unreadable() is never lowered. Past the
    // listing limit a fault is just counted in unlisted_.
    if (report_.result == 0) report_.result = 1;
    if (report_.faults.size() < kMaxListedFaults) report_.faults.push_back(text);
    else ++unlisted_;
  }

 public:
  long unlisted_ = 0;

 private:
  void unreadable(const std::string& text) {
    report_.result = 2;
    report_.faults.push_back(text);
  }
  static std::string at(std::int64_t pos) { return "at " + std::to_string(pos) + ": "; }

  // Bytes [pos, pos + n) of the file through a read-ahead chunk; nullptr when outside the file
  // or unreadable.
  const std::uint8_t* bytes(std::int64_t pos, std::int64_t n) {
    if (pos < 0 || n < 0 || pos + n > size_) return nullptr;
    if (pos >= chunkStart_ && pos + n <= chunkStart_ + static_cast<std::int64_t>(chunk_.size()))
      return chunk_.data() + (pos - chunkStart_);
    // Reads ahead from pos, but never past the end: in a file of 100000 bytes, 5 bytes asked for
    // at 90000 fetch the last 10000. A request larger than kChunk grows the buffer to fit.
    const std::int64_t len = std::min(std::max(kChunk, n), size_ - pos);
    chunk_.resize(static_cast<std::size_t>(len));
    if (!file_.readAt(pos, chunk_.data(), chunk_.size())) {
      // The buffer may be half overwritten while chunkStart_ still names the old place; emptied,
      // it cannot answer a later request with wrong bytes.
      chunk_.clear();
      return nullptr;
    }
    chunkStart_ = pos;
    return chunk_.data();
  }

  bool readLayout() {
    const std::uint8_t* h = bytes(0, kHeaderSize);
    if (!h) {
      unreadable(size_ == 0 ? "the file is empty" : "the file is shorter than its header");
      return false;
    }
    std::uint8_t header[kHeaderSize];
    std::copy(h, h + kHeaderSize, header);
    if (parseHeader(header, layout_) != 0) {
      unreadable("the signature is not TK, UK, TL or UL");
      return false;
    }
    if (layout_.keyCount < 1 || layout_.keyCount > kMaxKeys) {
      unreadable("key count " + std::to_string(layout_.keyCount) + " is not in 1..10");
      return false;
    }
    const int tableBytes = layout_.tableBytes;
    // The table is read as 16-bit words, so an odd size cannot be one, and it must end inside the
    // file.
    if (tableBytes <= 0 || tableBytes % 2 != 0 || kHeaderSize + tableBytes > size_) {
      unreadable("key table size " + std::to_string(tableBytes) + " does not fit the file");
      return false;
    }
    const std::uint8_t* t = bytes(kHeaderSize, tableBytes);
    if (!t) {
      unreadable("the key table cannot be read");
      return false;
    }
    std::vector<std::int16_t> words(tableBytes / 2);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = getI16(t + 2 * i);
    const std::string problem = parseKeyTable(words, size_, layout_);
    if (!problem.empty()) {
      unreadable(problem);
      return false;
    }
    // Items keep their positions as int32, so a file past 2147483647 bytes could not be addressed
    // without cutting positions short.
    if (size_ > 0x7fffffff) {
      unreadable("the file is larger than 2 GiB");
      return false;
    }
    return true;
  }

  void checkRoots() {
    for (int k = 0; k < layout_.keyCount; ++k) {
      // A node is a status byte ('0' plus the key number), its 4-byte entries and a 2-byte
      // totalLength. Entry 0 names the parent, which for a root must be 0. A bad root is reported
      // and the next key's root is still checked.
      const KeySpec& ks = layout_.keys[k];
      const int size = nodeSize(ks.keyType);
      const std::uint8_t* n = bytes(ks.rootPosition, size);
      if (!n) {
        fault(at(ks.rootPosition) + "the root node of key " + std::to_string(k) + " cannot be read");
        continue;
      }
      if (n[0] != '0' + k) fault(at(ks.rootPosition) + "root node of key " + std::to_string(k) +
                                 " has status byte " + std::to_string(n[0]));
      if (getI32(n + 1) != 0) fault(at(ks.rootPosition) + "root node has a parent entry");
      if (getI16(n + size - 2) != size)
        fault(at(ks.rootPosition) + "root node totalLength " + std::to_string(getI16(n + size - 2)) +
              ", expected " + std::to_string(size));
    }
  }

  // Steps from item to item by the size each one states. A size is accepted only when the
  // totalLength at the item's end agrees, since a wrong one would make the next step land in the
  // middle of something. Each accepted size is positive, so the walk advances and items_ ends up
  // sorted by position, as find() needs.
  bool walkForward() {
    const int prefix = layout_.recordPrefix();
    std::int64_t pos = layout_.firstDataPosition;
    while (pos < size_) {
      const std::uint8_t* b = bytes(pos, 1);
      if (!b) return stop(pos, "cannot be read");
      Item it;
      it.pos = static_cast<std::int32_t>(pos);
      it.status = *b;
      if (isNodeStatus(*b)) {
        const int k = *b - '0';
        // The node's size depends on its key's type, so without that key there is no telling where
        // the next item starts.
        if (k >= layout_.keyCount) return stop(pos, "node of key " + std::to_string(k) + ", which the file does not have");
        const int size = nodeSize(layout_.keys[k].keyType);
        const std::uint8_t* n = bytes(pos, size);
        if (!n) return stop(pos, "node runs past the end of the file");
        if (getI16(n + size - 2) != size)
          return stop(pos, "node totalLength " + std::to_string(getI16(n + size - 2)) + ", expected " + std::to_string(size));
        // Links to nodes are stored negated: a parent at 600 appears as -600. Only the sign is
        // tested here; whether it is the right parent shows when the tree is walked.
        if (getI32(n + 1) >= 0) fault(at(pos) + "non-root node without a parent entry");
        it.key = static_cast<std::int8_t>(k);
        it.size = size;
        ++report_.nodes;
      } else {
        // After the status byte come the two chain links, if the layout has them, then dataLength
        // and slackLength. The values are taken out before the fetch of totalLength below, which
        // may refill the buffer.
        const std::uint8_t* r = bytes(pos, 5 + prefix);
        if (!r) return stop(pos, "record header runs past the end of the file");
        const int dataLength = getI16(r + 1 + prefix);
        const int slack = getI16(r + 3 + prefix);
        if (prefix) {
          it.prevLink = getI32(r + 1);
          it.nextLink = getI32(r + 5);
        }
        if (dataLength < 1) return stop(pos, "record dataLength " + std::to_string(dataLength));
        if (slack < 0) return stop(pos, "record slackLength " + std::to_string(slack));
        const std::int64_t size = prefix + dataLength + slack + kRecordOverhead;
        if (pos + size > size_) return stop(pos, "record of " + std::to_string(size) + " bytes runs past the end of the file");
        const std::uint8_t* tl = bytes(pos + size - 2, 2);
        if (!tl) return stop(pos, "record cannot be read");
        if (getI16(tl) != size)
          return stop(pos, "record totalLength " + std::to_string(getI16(tl)) + ", expected " + std::to_string(size));
        // The size has already been confirmed by now, so an odd status byte is reported without
        // ending the walk.
        if (it.status & ~kStatusBits) fault(at(pos) + "record status byte " + std::to_string(it.status) + " has unknown bits");
        it.size = static_cast<std::int32_t>(size);
        it.dataLength = static_cast<std::int16_t>(dataLength);
        ++report_.records;
      }
      items_.push_back(it);
      pos += it.size;
    }
    return true;
  }

  bool stop(std::int64_t pos, const std::string& what) {
    fault(at(pos) + what + "; storage order cannot be walked further");
    return false;
  }

  // Starts at the end of the file and steps back by the totalLength word just before pos. With
  // items at 1000 and 1040 and the end at 1100, the word must be 60, then 40. The first mismatch
  // ends it, as there is no trustworthy step from there.
  void walkBackward() {
    std::int64_t pos = size_;
    std::size_t index = items_.size();
    while (pos > layout_.firstDataPosition) {
      const std::uint8_t* t = bytes(pos - 2, 2);
      const int total = t ? getI16(t) : 0;
      if (index == 0 || total < kRecordOverhead || pos - total != items_[index - 1].pos) {
        fault(at(pos) + "storage order does not walk backwards here");
        return;
      }
      pos -= total;
      --index;
    }
  }

  // Index of the item at pos, or -1.
  long find(std::int64_t pos) const {
    // Gives the first item at or after pos, so the position must still be compared: with items at
    // 1000 and 1040, 1010 lands on the second and yields -1.
    auto it = std::lower_bound(items_.begin(), items_.end(), pos,
                               [](const Item& a, std::int64_t p) { return a.pos < p; });
    if (it == items_.end() || it->pos != pos) return -1;
    return static_cast<long>(it - items_.begin());
  }

  struct TreeState {
    int key;
    int fan;
    const KeySpec* keyLayout;
    std::vector<std::uint8_t> entered;  // per item: times entered in this tree (capped)
    std::vector<bool> visited;          // per item: node reached
    std::vector<int> path;              // classes from the root to the current node
  };

  // Copies the entries out, parent entry included, because visitNode() fetches other nodes and
  // records while it still goes through them.
  bool readNode(std::int64_t pos, int fan, std::vector<std::int32_t>& e) {
    const std::uint8_t* n = bytes(pos + 1, 4 * fan);
    if (!n) return false;
    e.resize(fan);
    for (int i = 0; i < fan; ++i) e[i] = getI32(n + 4 * i);
    return true;
  }

  void checkTree(int k) {
    TreeState t;
    t.key = k;
    t.keyLayout = &layout_.keys[k];
    t.fan = fanOut(t.keyLayout->keyType);
    t.entered.assign(items_.size(), 0);
    t.visited.assign(items_.size(), false);
    visitNode(t, t.keyLayout->rootPosition, 1);
    const std::string which = "key " + std::to_string(k) + ": ";
    for (std::size_t i = 0; i < items_.size(); ++i) {
      const Item& it = items_[i];
      if (it.key >= 0) continue;
      // Only live, indexed records have to be in the tree. Deleted or unindexed ones found there
      // were already reported by checkRecordEntry(), but double entries are reported here for
      // every data record.
      const bool live = !(it.status & kDeleted) && !(it.status & kUnindexed);
      if (live && t.entered[i] == 0) fault(at(it.pos) + which + "live record is missing from the tree");
      if (t.entered[i] > 1) fault(at(it.pos) + which + "record is entered more than once");
    }
  }

  void visitNode(TreeState& t, std::int64_t pos, int depth) {
    const std::string which = "key " + std::to_string(t.key) + ": ";
    // Each level uses one key byte, and one more level is allowed for the 0 that stands past the
    // key's end: a key length of 3 permits depth 4. This also bounds the recursion.
    if (depth > t.keyLayout->keyLength + 1) {
      fault(at(pos) + which + "node lies deeper than the key is long");
      return;
    }
    std::vector<std::int32_t> e;
    if (!readNode(pos, t.fan, e)) {
      fault(at(pos) + which + "node cannot be read");
      return;
    }
    const bool root = depth == 1;
    int used = 0, records = 0;
    // Entry 0 is the parent, so classes start at 1. A zero entry is empty, a positive one is a
    // record position and a negative one a negated child position.
    for (int c = 1; c < t.fan; ++c) {
      if (e[c] == 0) continue;
      ++used;
      if (e[c] > 0) {
        ++records;
        checkRecordEntry(t, pos, c, depth, e[c]);
        continue;
      }
      // Widened before negating, because -2147483648 has no positive counterpart in 32 bits.
      const std::int64_t child = -static_cast<std::int64_t>(e[c]);
      const long index = find(child);
      // A child must lie after its parent, so a chain of links cannot lead back to where it began.
      if (child <= pos || index < 0 || items_[index].key != t.key) {
        fault(at(pos) + which + "class " + std::to_string(c) + " links to " + std::to_string(child) +
              ", which is not a later node of this key");
        continue;
      }
      if (t.visited[index]) {
        fault(at(pos) + which + "node " + std::to_string(child) + " is reached twice");
        continue;
      }
      // Marked before the child is looked into, so a second link to it is reported and not
      // followed, and no subtree is walked twice.
      t.visited[index] = true;
      std::vector<std::int32_t> ce;
      if (!readNode(child, t.fan, ce)) {
        fault(at(child) + which + "node cannot be read");
        continue;
      }
      if (ce[0] != -pos) {
        fault(at(child) + which + "node names parent " + std::to_string(-static_cast<std::int64_t>(ce[0])) +
              " but is linked from " + std::to_string(pos));
        continue;
      }
      // The path holds the class taken at each level above the current node; it is popped again so
      // that the next class starts from this node's own path.
      t.path.push_back(c);
      visitNode(t, child, depth + 1);
      t.path.pop_back();
    }
    if (!root && used == 0) fault(at(pos) + which + "non-root node is empty");
    // A node with one child link passes, because records is then 0; only a lone record entry
    // counts as a fault.
    if (!root && used == 1 && records == 1) fault(at(pos) + which + "non-root node holds a single record entry");
  }

  void checkRecordEntry(TreeState& t, std::int64_t node, int c, int depth, std::int32_t target) {
    const std::string which = "key " + std::to_string(t.key) + ": ";
    const long index = find(target);
    if (index < 0 || items_[index].key >= 0) {
      fault(at(node) + which + "class " + std::to_string(c) + " holds " + std::to_string(target) +
            ", which is not a data record");
      return;
    }
    const Item& it = items_[index];
    // The cap keeps the 8-bit count from wrapping to 0 at the 256th entry, which would make the
    // record look missing.
    if (t.entered[index] < 255) ++t.entered[index];
    if (it.status & kDeleted) fault(at(it.pos) + which + "deleted record is in the tree");
    else if (it.status & kUnindexed) fault(at(it.pos) + which + "unindexed record is in the tree");
    const std::uint8_t* d = bytes(it.pos + 5 + layout_.recordPrefix(), it.dataLength);
    if (!d) {
      fault(at(it.pos) + "record data cannot be read");
      return;
    }
    const std::string key = buildKey(*t.keyLayout, std::span<const std::uint8_t>(d, it.dataLength));
    // Positions count from 1. Past the end of the key the byte is taken as 0, so a short key still
    // has a class at every depth.
    auto classAt = [&](int position) {
      const std::uint8_t b = position <= static_cast<int>(key.size()) ? static_cast<std::uint8_t>(key[position - 1]) : 0;
      return classOf(t.keyLayout->keyType, b);
    };
    // The entry's own class is compared first, then the classes on the path. For class 2 at depth
    // 3 under path 4, 7, the key's first three bytes must fall in classes 4, 7 and 2.
    bool filed = classAt(depth) == c;
    for (int i = 0; filed && i < depth - 1; ++i) filed = classAt(i + 1) == t.path[i];
    if (!filed) fault(at(it.pos) + which + "record is filed under classes that are not its key's");
  }

  void checkChains() {
    // Each link is tested from both ends: if the record at 1000 has nextLink 1040, the one at 1040
    // must have prevLink 1000. Deleted records are not asked about their own links.
    for (const Item& it : items_) {
      if (it.key >= 0 || (it.status & kDeleted)) continue;
      for (int side = 0; side < 2; ++side) {
        const std::int32_t link = side == 0 ? it.prevLink : it.nextLink;
        if (link == 0) continue;
        const long index = find(link);
        if (index < 0 || items_[index].key >= 0) {
          fault(at(it.pos) + (side == 0 ? "prevLink " : "nextLink ") + std::to_string(link) +
                " is not a data record");
          continue;
        }
        const Item& other = items_[index];
        const std::int32_t back = side == 0 ? other.nextLink : other.prevLink;
        if (back != it.pos)
          fault(at(it.pos) + (side == 0 ? "prevLink" : "nextLink") + " leads to a record that does not link back");
      }
      // A record with a predecessor must carry the bit that keeps it out of the trees; the first
      // of a chain has prevLink 0 and may be indexed.
      if (it.prevLink != 0 && !(it.status & kUnindexed))
        fault(at(it.pos) + "chain member without the Unindexed bit");
    }
  }
};

}  // namespace

VerifyReport verifyRecordFile(FileLayer& files, const std::string& name) {
  VerifyReport report;
  auto file = files.open(recordFileName(name), false);
  if (!file) {
    report.result = 2;
    report.faults.push_back("cannot open " + recordFileName(name));
    return report;
  }
  std::int64_t size = 0;
  if (!file->size(size)) {
    report.result = 2;
    report.faults.push_back("cannot read the size of " + recordFileName(name));
    return report;
  }
  Verifier v(*file, size, report);
  v.run();
  // Added outside the limit: 203 faults give 200 lines and then one that counts the other 3.
  if (v.unlisted_ > 0) report.faults.push_back("... and " + std::to_string(v.unlisted_) + " more faults");
  return report;
}

}  // namespace talvex::store
