/*
 * Finds, adds, removes and orders records by walking one tree per key, with a shared cursor and
 * one working copy of the node under it. Moving the cursor loads a node into that copy; a change
 * is made there and the node is then staged in the write batch. Loading replaces the copy, so a
 * change not stored before the cursor moves is lost. A lookup remembers where it stopped, and an
 * insert on the same key can start there instead of at the root.
 */
#include "store/key_index.h"

#include <algorithm>

namespace talvex::store {

using namespace format;

// Tree moves overwrite the one shared cursor, so the key worked last decides where it ends. With
// four keys and current 1 the order is 0, 2, 3, 1.
std::vector<int> keysInChangeOrder(const RecordFile& f, int current) {
  std::vector<int> order;
  for (int k = 0; k < f.keyCount(); ++k)
    if (k != current) order.push_back(k);
  order.push_back(current);
  return order;
}

// The batch is asked before the cache, which may still hold a node as it was before the running
// operation changed it. A node read from the file is cached after it has passed the checks.
bool KeyIndex::fetchNode(RecordFile& f, int k, std::int32_t pos, Node& out) {
  if (batch_.active()) {
    if (const PendingNode* held = batch_.heldNode(pos)) {
      if (held->key != k) return fault_.fail(DamagedFile);
      out = held->cur;
      return true;
    }
  }
  if (cache_.get(f.tableSlot, pos, k, out)) return true;
  const KeySpec& ks = f.layout.keys[k];
  const int fan = fanOut(ks.keyType);
  const int size = 4 * fan + 3;
  const bool root = pos == ks.rootPosition;
  if (!root && (pos < f.firstDataPosition() || static_cast<std::int64_t>(pos) + size > f.endOfFile))
    return fault_.fail(DamagedFile);
  std::uint8_t raw[4 * kMaxFanOut + 3];
  if (!batch_.read(f, pos, raw, size)) return false;
  if (raw[0] != '0' + k || getI16(raw + size - 2) != size) return fault_.fail(DamagedFile);
  out = Node{};
  for (int i = 0; i < fan; ++i) out.e[i] = getI32(raw + 1 + 4 * i);
  if (root ? out.e[0] != 0 : out.e[0] >= 0) return fault_.fail(DamagedFile);
  cache_.put(f.tableSlot, pos, k, out);
  return true;
}

bool KeyIndex::storeCursorNode(RecordFile& f) {
  const std::int32_t pos = -f.cursorNode;
  if (PendingNode* held = batch_.heldNode(pos)) {
    held->cur = working_;
    return true;
  }
  if (pos == f.endOfFile) return batch_.appendNode(f, f.currentKey, working_);
  Node orig;
  if (!fetchNode(f, f.currentKey, pos, orig)) return false;
  batch_.changeNode(pos, f.currentKey, orig, working_);
  return true;
}

// The child must lie after the cursor node, among the non-root nodes, and name the cursor node
// as its parent.
bool KeyIndex::enterChild(RecordFile& f, std::int32_t link) {
  const std::int32_t from = -f.cursorNode;
  const std::int32_t to = -link;
  // Links must lead to strictly later positions, so a descent through damaged nodes cannot circle.
  // From cursor -200 a link of -300 passes and one of -150 fails.
  if (link >= 0 || to <= from || to < f.firstDataPosition()) return fault_.fail(DamagedFile);
  const std::int32_t parent = f.cursorNode;
  f.cursorNode = link;
  if (!loadCursorNode(f)) return false;
  if (working_.e[0] != parent) return fault_.fail(DamagedFile);
  return true;
}

// Needs the cursor node in working_, whose entry 0 names the parent. Loading the parent discards
// changes to working_ that were not stored, and remove makes use of that.
bool KeyIndex::enterParent(RecordFile& f) {
  const std::int32_t child = f.cursorNode;
  const std::int32_t parent = working_.e[0];
  if (parent >= 0 || -parent >= -child) return fault_.fail(DamagedFile);
  f.cursorNode = parent;
  if (!loadCursorNode(f)) return false;
  const int fan = fanOut(f.keyType());
  int found = 0;
  for (int c = fan - 1; c >= 1 && found == 0; --c) {
    if (working_.e[c] == child) found = c;
  }
  if (found == 0) return fault_.fail(DamagedFile);
  f.cursorClass = static_cast<std::int16_t>(found);
  return true;
}

const Node* KeyIndex::viewNode(RecordFile& f, int k, std::int32_t pos) {
  if (batch_.active()) {
    if (const PendingNode* held = batch_.heldNode(pos)) {
      if (held->key != k) {
        fault_.fail(DamagedFile);
        return nullptr;
      }
      return &held->cur;
    }
  }
  if (const Node* cached = cache_.find(f.tableSlot, pos, k)) return cached;
  if (!fetchNode(f, k, pos, fetched_)) return nullptr;
  return &fetched_;
}

// The nodes on the way down are looked at where they are held; only the node the descent ends
// in becomes the working node. Each child is checked as enterChild checks it.
int KeyIndex::descend(RecordFile& f, const std::string& key) {
  const int k = f.currentKey;
  // Cleared first, so a descent that fails or runs out on a child link leaves no path, and the
  // next insert starts from the root.
  pathSet_[k] = false;
  f.cursorNode = -f.key().rootPosition;
  const int n = std::min<int>(static_cast<int>(key.size()), f.keyLength());
  const Node* node = viewNode(f, k, -f.cursorNode);
  if (!node) return -1;
  for (int d = 1; d <= n + 1; ++d) {
    // Past its last byte the key takes class 1: a two-byte key uses its bytes at depths 1 and 2
    // and class 1 at depth 3.
    const int c = d <= n ? f.classOf(keyByte(key, d)) : 1;
    f.cursorClass = static_cast<std::int16_t>(c);
    const std::int32_t e = node->e[c];
    if (e >= 0) {
      working_ = *node;
      searchPath_[k] = {f.cursorNode, static_cast<std::int16_t>(c), static_cast<std::int16_t>(d)};
      pathSet_[k] = true;
      if (e == 0) return 0;
      f.currentRecordPosition = e;
      return 1;
    }
    if (d == n + 1) break;
    const std::int32_t parent = f.cursorNode;
    if (-e <= -parent || -e < f.firstDataPosition()) {
      working_ = *node;
      fault_.fail(DamagedFile);
      return -1;
    }
    f.cursorNode = e;
    node = viewNode(f, k, -e);
    if (!node) return -1;
    if (node->e[0] != parent) {
      working_ = *node;
      fault_.fail(DamagedFile);
      return -1;
    }
  }
  working_ = *node;
  return 0;
}

// The descent stops as soon as the tree holds a single record on that way, which may have another
// key, so the full keys are compared. Even on a mismatch f.currentRecordPosition stays on that
// record, and callers have to deal with it.
int KeyIndex::lookup(RecordFile& f, const std::string& key) {
  const int r = descend(f, key);
  if (r <= 0) return r;
  RecordHeader h;
  std::vector<std::uint8_t> data;
  if (!records_.readRecord(f, f.currentRecordPosition, h, data)) return -1;
  if (compareKeys(f.keyType(), f.keyLength(), key, buildKey(f.key(), data)) == 0)
    return h.dataLength;
  return 0;
}

bool KeyIndex::insert(RecordFile& f, std::span<const std::uint8_t> record, bool fromRoot) {
  const std::int32_t P = f.currentRecordPosition;
  const std::string newKey = buildKey(f.key(), record);
  const int maxDepth = f.keyLength() + 1;
  int d, c;
  std::int32_t e;
  if (fromRoot || !pathSet_[f.currentKey]) {
    f.cursorNode = -f.key().rootPosition;
    d = 1;
    if (!loadCursorNode(f)) return false;
    c = f.classOf(keyByte(newKey, d));
    e = working_.e[c];
    while (e < 0) {
      if (!enterChild(f, e)) return false;
      if (++d > maxDepth) return fault_.fail(DamagedFile);
      c = f.classOf(keyByte(newKey, d));
      e = working_.e[c];
    }
  } else {
    const PathEntry& p = searchPath_[f.currentKey];
    f.cursorNode = p.node;
    c = p.cls;
    d = p.depth;
    if (!loadCursorNode(f)) return false;
    e = working_.e[c];
    if (e < 0) return fault_.fail(DamagedFile);
  }
  if (e > 0) {  // push the occupant R down until the two keys part
    const std::int32_t R = e;
    RecordHeader h;
    std::vector<std::uint8_t> rdata;
    if (!records_.readRecord(f, R, h, rdata)) return false;
    const std::string rKey = buildKey(f.key(), rdata);
    if (f.classOf(keyByte(rKey, d)) != c) return fault_.fail(DamagedFile);
    const int size = nodeSize(f.keyType());
    std::int32_t q = f.endOfFile;
    int oc = c, nc = c;
    // Suppose the occupant sits at depth 1 and the keys part at depth 3. Two nodes are made, at q
    // and q + size, and each node above is stored with its link before working_ is reused. The
    // loop ends in the second new node, which takes both records.
    for (;;) {
      oc = f.classOf(keyByte(rKey, d));
      nc = f.classOf(keyByte(newKey, d));
      if (oc != nc) break;
      if (d > maxDepth) return fault_.fail(DamagedFile);  // equal keys: the tree is damaged
      // q runs ahead of f.endOfFile while the newest node exists only in working_: the first pass
      // asks room for one node, the second for two.
      if (!batch_.roomFor(f, static_cast<std::int64_t>(q) - f.endOfFile + size)) return false;
      working_.e[oc] = -q;
      if (!storeCursorNode(f)) return false;
      Node fresh;
      fresh.e[0] = f.cursorNode;
      working_ = fresh;
      f.cursorNode = -q;
      q += size;
      ++d;
    }
    working_.e[oc] = R;
    c = nc;
  }
  working_.e[c] = P;
  f.cursorClass = static_cast<std::int16_t>(c);
  return storeCursorNode(f);
}

bool KeyIndex::remove(RecordFile& f, int k) {
  if (!loadCursorNode(f)) return false;
  working_.e[f.cursorClass] = 0;
  const int fan = fanOut(f.keyType());
  auto countEntries = [&](std::int32_t& value, int& valueClass) {
    int count = 0;
    for (int c = 1; c < fan && count < 2; ++c) {
      if (working_.e[c] != 0) {
        ++count;
        value = working_.e[c];
        valueClass = c;
      }
    }
    return count;
  };
  std::int16_t hint = 0;
  if (working_.e[0] == 0) {
    if (!storeCursorNode(f)) return false;
  } else {
    std::int32_t V = 0;
    int vClass = 0;
    int count = countEntries(V, vClass);
    if (count == 0) return fault_.fail(DamagedFile);  // a non-root node held a single record entry
    // A lone child link stays where it is, since the child names this node as its parent and its
    // keys are placed by depth.
    if (count >= 2 || V < 0) {
      if (!storeCursorNode(f)) return false;
    } else {
      // With the deleted entry in class 5, a survivor in class 3 gives 1 and one in class 8 gives
      // 2.
      hint = vClass < f.cursorClass ? 1 : 2;
      int steps = 0;
      // The survivor replaces the link to its node in the parent and goes on up while it is alone
      // there. Nodes left behind are not stored again; nothing links to them any more. Two records
      // that part at depth 3 thus fold back over both nodes insert made for them.
      while (working_.e[0] != 0 && count < 2) {
        if (++steps > kMaxKeyLength + 2) return fault_.fail(DamagedFile);
        if (!enterParent(f)) return false;
        working_.e[f.cursorClass] = V;
        std::int32_t ignored = 0;
        int ignoredClass = 0;
        count = countEntries(ignored, ignoredClass);
      }
      if (!storeCursorNode(f)) return false;
    }
  }
  if (k == batch_.saved().currentKey) f.continueHint = hint;
  return true;
}

int KeyIndex::step(RecordFile& f, RecordHeader& h, std::vector<std::uint8_t>& data) {
  const std::int32_t savedNode = f.cursorNode;
  const std::int16_t savedClass = f.cursorClass;
  f.continueHint = 0;
  if (!loadCursorNode(f)) return -1;
  const int fan = fanOut(f.keyType());
  const std::int32_t root = f.key().rootPosition;
  // Every step moves on in a finite tree; the bound only guards against a damaged one.
  const std::int64_t bound = (static_cast<std::int64_t>(f.endOfFile) / 55 + 2) * kMaxFanOut;
  for (std::int64_t steps = 0;; ++steps) {
    if (steps > bound) {
      fault_.fail(DamagedFile);
      return -1;
    }
    // Adding one fits each way of getting here: it passes the record last read, passes the child
    // just left by enterParent, or starts at class 1 after enterChild.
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
    const std::int32_t e = working_.e[f.cursorClass];
    if (e > 0) {
      if (!records_.readRecord(f, e, h, data)) return -1;
      makeCurrent(f, e, h);
      return h.dataLength;
    }
    if (e < 0) {
      if (!enterChild(f, e)) return -1;
      f.cursorClass = 0;
    }
  }
}

bool KeyIndex::locate(RecordFile& f, const std::string& key, std::int32_t pos, EntryPlace& where) {
  f.cursorNode = -f.key().rootPosition;
  if (!loadCursorNode(f)) return false;
  int c = 0;
  std::int32_t e = 0;
  for (int d = 1; d <= f.keyLength() + 1; ++d) {
    c = f.classOf(keyByte(key, d));
    e = working_.e[c];
    if (e >= 0) break;
    if (!enterChild(f, e)) return false;
  }
  // An empty entry leaves e at 0 and a key used up on a child link leaves it negative, so this one
  // test catches those cases too.
  if (e != pos) return fault_.fail(DamagedFile);
  where = {f.cursorNode, static_cast<std::int16_t>(c)};
  return true;
}

}  // namespace talvex::store
