/*
 * Turns the header and key table of a record file into a checked Layout, and defines how record
 * data becomes keys and how keys are ordered. parseHeader runs first and supplies the counts that
 * parseKeyTable checks and walks. The KeySpec entries this produces drive buildKey, and
 * compareKeys ranks key strings by the classes classOf gives their bytes.
 */
#include "store/format.h"

#include <algorithm>

namespace talvex::store::format {

std::string recordFileName(std::string_view name) {
  std::string n(name);
  if (n.find('.') == std::string::npos) n += ".fil";
  return n;
}

int fanOut(int keyType) {
  switch (keyType) {
    case Letters: return 30;
    case Digits: return 13;
    case Alphanumeric: return 40;
    case Printable: return 99;
    default: return 0;
  }
}

// Both cases of a letter share a class, so keys that differ only in case rank equal. The highest
// class is fanOut - 1, which keeps the result a valid entry number: under Printable, byte 127
// gives 98 and the fan-out is 99.
int classOf(int keyType, std::uint8_t b) {
  if (b == 0) return 1;
  switch (keyType) {
    case Letters:
      if (b == ' ') return 3;
      if (b >= 'A' && b <= 'Z') return 4 + (b - 'A');
      if (b >= 'a' && b <= 'z') return 4 + (b - 'a');
      return 2;
    case Digits:
      if (b >= '0' && b <= '9') return 3 + (b - '0');
      return 2;
    case Alphanumeric:
      if (b == ' ') return 3;
      if (b >= '0' && b <= '9') return 4 + (b - '0');
      if (b >= 'A' && b <= 'Z') return 14 + (b - 'A');
      if (b >= 'a' && b <= 'z') return 14 + (b - 'a');
      return 2;
    default:  // Printable
      if (b >= 32 && b <= 127) return b - 29;
      return 2;
  }
}

int parseHeader(const std::uint8_t header[kHeaderSize], Layout& layout) {
  const bool first = header[0] == 'T' || header[0] == 'U';
  const bool second = header[1] == 'K' || header[1] == 'L';
  if (!first || !second) return 3;
  layout.chainLinks = header[0] == 'U';
  layout.keyCount = getI16(header + 2);
  layout.tableBytes = getI16(header + 4);
  return 0;
}

std::string parseKeyTable(std::span<const std::int16_t> table, std::int64_t fileSize,
                          Layout& layout) {
  const int keyCount = layout.keyCount;
  if (keyCount < 1 || keyCount > kMaxKeys) return "key count " + std::to_string(keyCount) +
                                                   " is not in 1..10";
  // A key takes 3 words plus 2 for its one required segment, hence at least 10 bytes. Together
  // with the size match below, this keeps the reads at table[3 * k] inside the table.
  if (layout.tableBytes < 2 * 5 * keyCount || layout.tableBytes % 2 != 0)
    return "key table size " + std::to_string(layout.tableBytes) + " is impossible";
  if (static_cast<std::int64_t>(table.size()) * 2 != layout.tableBytes)
    return "key table is cut short";
  if (kHeaderSize + static_cast<std::int64_t>(layout.tableBytes) > fileSize)
    return "key table runs past the end of the file";
  layout.keys.clear();
  // Segments begin after the 3-word entries of all keys; words then runs on through them from one
  // key to the next.
  int words = 3 * keyCount;
  int keyFieldEnd = 1;
  int lastKeyFieldStart = 1;
  std::int64_t expectedRoot = kHeaderSize + layout.tableBytes;
  for (int k = 0; k < keyCount; ++k) {
    KeySpec key;
    key.rootPosition = table[3 * k];
    key.keyType = table[3 * k + 1];
    const int segmentCount = table[3 * k + 2];
    const std::string which = "key " + std::to_string(k) + ": ";
    if (key.keyType < 0 || key.keyType > 3)
      return which + "key type " + std::to_string(key.keyType) + " is not in 0..3";
    if (segmentCount < 1) return which + "no segments";
    // Has to precede the segment loop, which reads the table without further checks.
    if (words + 2 * static_cast<std::int64_t>(segmentCount) > static_cast<std::int64_t>(table.size()))
      return which + "segments run past the key table";
    // Roots must lie back to back after the key table. With one Digits key of one segment the
    // table is 10 bytes, the root sits at 16 and takes 55 bytes, and data starts at 71.
    if (key.rootPosition != expectedRoot)
      return which + "root position " + std::to_string(key.rootPosition) + ", expected " +
             std::to_string(expectedRoot);
    for (int s = 0; s < segmentCount; ++s) {
      Segment seg{table[words], table[words + 1]};
      words += 2;
      if (seg.length < 1 || seg.offset < 0)
        return which + "segment " + std::to_string(s) + " has length " +
               std::to_string(seg.length) + " at offset " + std::to_string(seg.offset);
      key.keyLength += seg.length;
      keyFieldEnd = std::max(keyFieldEnd, seg.offset + seg.length);
      lastKeyFieldStart = std::max(lastKeyFieldStart, seg.offset + 1);
      key.segments.push_back(seg);
    }
    if (key.keyLength > kMaxKeyLength)
      return which + "key length " + std::to_string(key.keyLength) + " exceeds 255";
    expectedRoot += nodeSize(key.keyType);
    layout.keys.push_back(std::move(key));
  }
  if (words != static_cast<int>(table.size())) return "key table size does not match its segments";
  if (expectedRoot > fileSize) return "root nodes run past the end of the file";
  layout.keyFieldEnd = keyFieldEnd;
  layout.lastKeyFieldStart = lastKeyFieldStart;
  layout.firstDataPosition = static_cast<int>(expectedRoot);
  return {};
}

// The result never exceeds keyLength, since a separator is added only where at least one byte of
// the segment was left out.
std::string buildKey(const KeySpec& key, std::span<const std::uint8_t> data) {
  std::string out;
  out.reserve(key.keyLength);
  const std::size_t segments = key.segments.size();
  for (std::size_t s = 0; s < segments; ++s) {
    int n = key.segments[s].length;
    std::size_t p = static_cast<std::size_t>(key.segments[s].offset);
    while (n > 0) {
      const std::uint8_t b = p < data.size() ? data[p] : 0;
      if (b == 0) break;
      out.push_back(static_cast<char>(b));
      ++p;
      --n;
    }
    // Keeps segment borders apart. With lengths 3 and 2, the values AB, CD and ABC, D would both
    // give ABCD; the zero after the short AB makes them differ. Nothing follows the last segment,
    // so it needs none.
    if (n > 0 && s + 1 < segments) out.push_back('\0');
  }
  return out;
}

// Bytes of a past keyLength are ignored, so an overlong search key can still compare equal. When
// one key is a prefix of the other, the shorter ranks lower: AB against ABC ends the loop with
// count 2 and gives -1.
int compareKeys(int keyType, int keyLength, std::string_view a, std::string_view b) {
  const std::size_t n = std::min<std::size_t>(a.size(), static_cast<std::size_t>(keyLength));
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (b.size() <= count) return 1;
    ++count;
    const auto ca = static_cast<std::uint8_t>(a[i]);
    const auto cb = static_cast<std::uint8_t>(b[i]);
    if (ca != cb) {
      const int diff = classOf(keyType, ca) - classOf(keyType, cb);
      // Different bytes of one class, such as two the key type does not name, count as equal and
      // the scan goes on.
      if (diff != 0) return diff;
    }
  }
  return b.size() > count ? -1 : 0;
}

}  // namespace talvex::store::format
