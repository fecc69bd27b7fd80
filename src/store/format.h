// The bytes of a record file, in one place for the store, `tvxfile` and the tests.
//
// File = header (6 bytes) | key table | one root node per key | data records and non-root
// nodes in append order. All integers little-endian; positions are int32 byte offsets.
//
//   header:   signature[2] ("TK" no chain links, "UK" with; "TL"/"UL" read as TK/UK),
//             keyCount int16 (1..10), tableBytes int16 = 2 * (3 * keyCount + 2 * segments)
//   key table: keyCount x (rootPosition, keyType, segmentCount) int16, then every segment of
//             key 0, of key 1, ... as (length, offset) int16
//   node:     statusByte '0'+key | parentEntry int32 (0 in a root, else -parent position) |
//             entry int32 for class 1..fanOut-1 (0 empty, >0 record position, <0 -child node
//             position) | totalLength int16 = 4 * fanOut + 3
//   record:   statusByte (0x80 Deleted, 0x02 Unindexed, 0x01 Locked) | [prevLink int32,
//             nextLink int32 in chained files] | dataLength int16 | slackLength int16 |
//             data | slack | totalLength int16 = prefix + dataLength + slackLength + 7
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::store::format {

inline constexpr int kHeaderSize = 6;
inline constexpr int kMaxKeys = 10;
inline constexpr int kMaxFanOut = 99;
inline constexpr int kMaxKeyLength = 255;
inline constexpr int kLinkBytes = 8;  // prevLink + nextLink in chained files
inline constexpr int kRecordOverhead = 7;  // status + dataLength + slackLength + totalLength
inline constexpr int kMaxTotalLength = 32767;  // totalLength is an int16

inline constexpr std::uint8_t kDeleted = 0x80;
inline constexpr std::uint8_t kUnindexed = 0x02;
inline constexpr std::uint8_t kLocked = 0x01;
inline constexpr std::uint8_t kStatusBits = kDeleted | kUnindexed | kLocked;

// The file name of a record file: ".fil" appended to a name without a dot.
std::string recordFileName(std::string_view name);

// Key types.
inline constexpr int Letters = 0;
inline constexpr int Digits = 1;
inline constexpr int Alphanumeric = 2;
inline constexpr int Printable = 3;

// Entries per node of a key type (class 0 is the parent link); 0 for a type outside 0..3.
int fanOut(int keyType);
// Bytes of one node on disk: 4 * fanOut + 3.
inline int nodeSize(int keyType) { return 4 * fanOut(keyType) + 3; }
// True when a status byte marks an index node ('0'..'9').
inline bool isNodeStatus(std::uint8_t b) { return b >= '0' && b <= '9'; }

// Class of a byte under a key type: 1 for the zero byte, 2 for bytes the type does not name.
// REQUIRES: keyType in 0..3.
int classOf(int keyType, std::uint8_t b);
// Byte d (from 1) of a key; zero past its end (a key's trees go one byte deeper per level).
inline std::uint8_t keyByte(const std::string& key, int d) {
  return d >= 1 && d <= static_cast<int>(key.size()) ? static_cast<std::uint8_t>(key[d - 1]) : 0;
}

inline std::int16_t getI16(const std::uint8_t* p) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}
inline std::int32_t getI32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                   (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}
inline void putI16(std::uint8_t* p, std::int32_t v) {
  auto u = static_cast<std::uint16_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
}
inline void putI32(std::uint8_t* p, std::int32_t v) {
  auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

struct Segment {
  int length = 0;
  int offset = 0;
};

struct KeySpec {
  int rootPosition = 0;
  int keyType = 0;
  int keyLength = 0;     // sum of the segment lengths
  std::vector<Segment> segments;
};

// Header and key table of a file, checked.
struct Layout {
  bool chainLinks = false;
  int keyCount = 0;
  int tableBytes = 0;
  std::vector<KeySpec> keys;
  int keyFieldEnd = 1;        // greatest offset + length over all segments, at least 1
  int lastKeyFieldStart = 1;  // greatest offset + 1 over all segments, at least 1
  int firstDataPosition = 0;  // just after the last root node
  int recordPrefix() const { return chainLinks ? kLinkBytes : 0; }
};

// Result of reading the header: Ok (0) with keyCount/tableBytes/chainLinks set, or 3 when the
// signature is not one of TK, UK, TL, UL.
int parseHeader(const std::uint8_t header[kHeaderSize], Layout& layout);

// Checks the key table words against the header and the file size, and fills layout.keys and
// the derived positions. Returns an empty string when sound, else what is wrong.
// REQUIRES: parseHeader succeeded on the same layout; table holds tableBytes / 2 words.
std::string parseKeyTable(std::span<const std::int16_t> table, std::int64_t fileSize,
                          Layout& layout);

// The key string of a record: the key's segments copied in table order, each ending at its
// first zero byte, with one zero separator after a segment that ended early (except the last).
// Bytes past the end of `data` count as zero.
std::string buildKey(const KeySpec& key, std::span<const std::uint8_t> data);

// Compares a search key a with a key b built from a record, class by class over the first
// min(|a|, keyLength) bytes; only the sign matters.
int compareKeys(int keyType, int keyLength, std::string_view a, std::string_view b);

}  // namespace talvex::store::format
