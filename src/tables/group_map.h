// Substitute lists and group maps: TPGROUP.TXT gives every type, AGROUP.TXT every account, a
// substitute (group) name; entries that share a name form one group, represented by its first
// member.
//
// A substitute file has one line per table entry (line n belongs to entry n; line 1 to the
// blank entry). The list in memory holds each line as read, cut to 14 characters. A file with
// fewer lines than its table gives empty names to the missing entries, which then form one group
// of their own.
//
// Names are compared on their first 12 characters, space-padded to 12, so "Heating" and
// "Heating     " (and a line with trailing spaces beyond 12) are the same group.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_error.h"

namespace talvex::tables {

struct SubstituteList {
  bool present = false;            // the file existed when it was loaded
  std::vector<std::string> names;  // names[0] is line 1
};

// Entry number -> the entry number that stands for its group.
class GroupMap {
 public:
  GroupMap() = default;
  explicit GroupMap(std::vector<int> groups) : groups_(std::move(groups)) {}

  // False when no substitute file was loaded (no map built).
  bool built() const { return !groups_.empty(); }
  int size() const { return static_cast<int>(groups_.size()); }
  // The group of entry n: the map's value for 1 <= n <= size(), else n itself (0 and codes
  // beyond the map stand for themselves).
  int groupOf(int n) const;
  // The map's value as the decimal string the reports use ("1", "2", ...).
  std::string groupText(int n) const { return std::to_string(groupOf(n)); }

 private:
  std::vector<int> groups_;  // groups_[0] is entry 1
};

inline constexpr int kSubstituteNameLength = 12;
inline constexpr char kDefaultSubstitute[] = "Others      ";  // "Others" padded to 12

// Builds the map for a table of `entryCount` entries: entry 1 maps to 1; each entry n >= 2 not
// yet assigned maps to n, and so does every later entry with the same name. The map covers
// max(entryCount, number of names) entries.
GroupMap buildGroupMap(const SubstituteList& list, int entryCount);

// Reads a substitute file when it exists (present = true, lines cut to 14); a missing file gives
// an empty list with present = false and is not an error. An unreadable file is an error.
platform::IoStatus loadSubstituteFile(const std::string& dosName, SubstituteList& list);

}  // namespace talvex::tables
