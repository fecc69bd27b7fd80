/*
 * Recovers what it can from a damaged record file held wholly in memory. Once the header and key
 * table parse, it collects checked, non-overlapping records and nodes in a map by position,
 * walking forward from the first data position and then backward from the end. The index trees
 * then supply further starting points inside the stretches neither walk reached. Finally the map
 * is turned into the list of records, the unreadable gaps between items and the tree entries that
 * lead nowhere. If the header or key table cannot be used, the result is 2 with a problem text.
 */
#include "store/salvage.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

namespace talvex::store {

using namespace format;

namespace {

// A size of 0 stands for no item; callers test it before using the rest.
struct Item {
  std::int32_t size = 0;
  bool node = false;
};

class Salvager {
 public:
  Salvager(std::vector<std::uint8_t> bytes, Salvage& out) : bytes_(std::move(bytes)), out_(out) {}

  void run() {
    if (!readLayout()) return;
    first_ = out_.layout.firstDataPosition;
    walkForward(first_);
    walkBackward();
    std::vector<std::int32_t> anchors;
    for (int k = 0; k < out_.layout.keyCount; ++k) walkTree(k, anchors);
    // Anchors are tried after both walks, so those already covered are skipped. Each new one
    // starts another forward walk, which also picks up neighbours that no tree entry names.
    for (std::int32_t at : anchors) {
      if (items_.count(at)) continue;
      const Item item = itemAt(at);
      if (item.size > 0 && take(at, item)) walkForward(at + item.size);
    }
    collect();
  }

 private:
  std::vector<std::uint8_t> bytes_;
  Salvage& out_;
  std::int64_t first_ = 0;
  std::map<std::int64_t, Item> items_;  // by position
  std::set<std::int32_t> firstTree_;    // records key 0's tree names
  // Positive tree entries at whose position no valid record starts.
  std::set<std::int32_t> broken_;

  std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }
  const std::uint8_t* at(std::int64_t pos) const { return bytes_.data() + pos; }

  bool readLayout() {
    Layout& layout = out_.layout;
    if (size() < kHeaderSize) return unreadable("the file is shorter than its header");
    // Positions are kept as 32-bit signed values from here on, so a larger file could not be
    // addressed.
    if (size() > 0x7fffffff) return unreadable("the file is larger than 2 GiB");
    if (parseHeader(at(0), layout) != 0) return unreadable("the signature is not TK, UK, TL or UL");
    if (layout.keyCount < 1 || layout.keyCount > kMaxKeys)
      return unreadable("key count " + std::to_string(layout.keyCount) + " is not in 1..10");
    const int tableBytes = layout.tableBytes;
    // The table is read as 16-bit words, hence the even size: 36 bytes give 18 words.
    if (tableBytes <= 0 || tableBytes % 2 != 0 || kHeaderSize + tableBytes > size())
      return unreadable("key table size " + std::to_string(tableBytes) + " does not fit the file");
    std::vector<std::int16_t> words(tableBytes / 2);
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = getI16(at(kHeaderSize + 2 * i));
    const std::string problem = parseKeyTable(words, size(), layout);
    if (!problem.empty()) return unreadable("the key table is damaged: " + problem);
    return true;
  }
  bool unreadable(std::string why) {
    out_.result = 2;
    out_.problem = std::move(why);
    return false;
  }

  // The record or node that starts at pos, checked; size 0 when none does.
  Item itemAt(std::int64_t pos) const {
    if (pos < first_ || pos >= size()) return {};
    const std::uint8_t status = *at(pos);
    if (isNodeStatus(status)) {
      const int k = status - '0';
      if (k >= out_.layout.keyCount) return {};
      const int n = nodeSize(out_.layout.keys[k].keyType);
      if (n > size() - pos || getI16(at(pos + n - 2)) != n) return {};
      return {n, true};
    }
    const int prefix = out_.layout.recordPrefix();
    // Status bits outside the known ones rule the position out, which keeps arbitrary bytes from
    // passing as a record.
    if (5 + prefix > size() - pos || (status & ~kStatusBits) != 0) return {};
    const int dataLength = getI16(at(pos + 1 + prefix));
    const int slackLength = getI16(at(pos + 3 + prefix));
    const std::int64_t n = static_cast<std::int64_t>(prefix) + dataLength + slackLength + kRecordOverhead;
    // Stricter than decodeRecordHeader: a record without data is refused too. The test against the
    // remaining bytes must come before the read of the trailing total, which would otherwise run
    // past the buffer.
    if (dataLength < 1 || slackLength < 0 || n > size() - pos || getI16(at(pos + n - 2)) != n) return {};
    return {static_cast<std::int32_t>(n), false};
  }

  // Takes an item unless it overlaps one already taken.
  bool take(std::int64_t pos, const Item& item) {
    // Taken items never overlap, so checking the nearest neighbour on each side is enough. With
    // 100 to 130 taken, an item at 90 of size 20 fails against the next one, and an item at 120
    // fails against the previous one.
    auto next = items_.lower_bound(pos);
    if (next != items_.end() && next->first < pos + item.size) return false;
    if (next != items_.begin()) {
      auto prev = std::prev(next);
      if (prev->first + prev->second.size > pos) return false;
    }
    items_.emplace(pos, item);
    return true;
  }

  void walkForward(std::int64_t pos) {
    while (pos < size() && !items_.count(pos)) {
      const Item item = itemAt(pos);
      if (item.size == 0 || !take(pos, item)) return;
      pos += item.size;
    }
  }

  // Uses the trailing totals to come at damage from the far side. In a file of 5000 bytes with
  // damage from 2000 to 2100, the forward walk stops at 2000 and this one at 2100, leaving just
  // that gap.
  void walkBackward() {
    std::int64_t pos = size();
    while (pos - 2 >= first_) {
      const std::int64_t total = getI16(at(pos - 2));
      if (total < kRecordOverhead || pos - total < first_) return;
      const std::int64_t start = pos - total;
      if (items_.count(start)) return;  // the forward walk got here
      const Item item = itemAt(start);
      if (item.size != total || !take(start, item)) return;
      pos = start;
    }
  }

  // Walks key k's tree from its root; the nodes and records it names become anchors.
  void walkTree(int k, std::vector<std::int32_t>& anchors) {
    const KeySpec& ks = out_.layout.keys[k];
    const int fan = fanOut(ks.keyType);
    const int n = nodeSize(ks.keyType);
    std::vector<std::pair<std::int32_t, std::int32_t>> pending{{ks.rootPosition, 0}};  // node, parent
    std::set<std::int32_t> seen;
    while (!pending.empty()) {
      const auto [node, parent] = pending.back();
      pending.pop_back();
      // The seen set handles each node position once, so a damaged tree cannot keep the loop
      // running; the size test comes before any byte of the node is read.
      if (node + static_cast<std::int64_t>(n) > size() || !seen.insert(node).second) continue;
      const std::uint8_t* p = at(node);
      // A node must carry its key's digit, its own length and a negated link to the parent it was
      // reached from. The root is queued with parent 0, so its link must be 0.
      if (p[0] != '0' + k || getI16(p + n - 2) != n || getI32(p + 1) != -parent) continue;
      if (parent != 0) anchors.push_back(node);
      // Slot 0 is the parent link, so entries start at slot 1, byte 5 of the node. A positive
      // entry is a record position, a negative one a child node.
      for (int c = 1; c < fan; ++c) {
        const std::int32_t e = getI32(p + 1 + 4 * c);
        if (e > 0) {
          const Item item = itemAt(e);
          if (item.size == 0 || item.node) {
            broken_.insert(e);
            continue;
          }
          if (k == 0) firstTree_.insert(e);
          anchors.push_back(e);
        } else if (e < 0) {
          // Widened before negation, because the lowest 32-bit value has no positive counterpart.
          // A child is followed when it lies after its parent in the file.
          const std::int64_t child = -static_cast<std::int64_t>(e);
          if (child > node && child >= first_ && child < size())
            pending.emplace_back(static_cast<std::int32_t>(child), node);
        }
      }
    }
  }

  void collect() {
    const int prefix = out_.layout.recordPrefix();
    // Items come out of the map in position order, so a start beyond covered marks a gap: an item
    // at 600 of size 30 followed by one at 650 reports 630 to 650.
    std::int64_t covered = first_;
    for (const auto& [pos, item] : items_) {
      if (pos > covered) out_.unreadable.push_back({covered, pos});
      covered = pos + item.size;
      if (item.node) continue;
      SalvagedRecord r;
      r.position = static_cast<std::int32_t>(pos);
      r.status = *at(pos);
      const int dataLength = getI16(at(pos + 1 + prefix));
      r.data.assign(at(pos + 5 + prefix), at(pos + 5 + prefix + dataLength));
      r.inFirstTree = firstTree_.count(r.position) > 0;
      out_.records.push_back(std::move(r));
    }
    if (size() > covered) out_.unreadable.push_back({covered, size()});
    for (std::int32_t e : broken_) {
      // An entry is left out when an item was taken at its position, as happens when it points at
      // a node.
      if (!items_.count(e)) out_.brokenEntries.push_back(e);
    }
  }
};

}  // namespace

Salvage salvageRecordFile(StoreFile& file) {
  Salvage out;
  std::int64_t size = 0;
  if (!file.size(size)) {
    out.result = 2;
    out.problem = "its size cannot be read";
    return out;
  }
  if (size > 0x7fffffff) {
    out.result = 2;
    out.problem = "the file is larger than 2 GiB";
    return out;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // An empty file skips the read and is then reported by readLayout as shorter than its header.
  if (size > 0 && !file.readAt(0, bytes.data(), bytes.size())) {
    out.result = 2;
    out.problem = "it cannot be read";
    return out;
  }
  Salvager(std::move(bytes), out).run();
  return out;
}

// Flattens the layout into words: for each key its type, then length and offset per segment, then
// -1. A key of type 0 with segments of 4 bytes at offset 0 and 2 bytes at offset 10 gives 0, 4, 0,
// 2, 10, -1.
std::vector<std::int16_t> keyDescriptionOf(const Layout& layout) {
  std::vector<std::int16_t> words;
  for (const KeySpec& key : layout.keys) {
    words.push_back(static_cast<std::int16_t>(key.keyType));
    for (const Segment& s : key.segments) {
      words.push_back(static_cast<std::int16_t>(s.length));
      words.push_back(static_cast<std::int16_t>(s.offset));
    }
    words.push_back(-1);
  }
  return words;
}

}  // namespace talvex::store
