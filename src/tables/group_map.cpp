/*
 * Turns a list of substitute names into a lookup from an entry number to the first entry that
 * carries the same name. loadSubstituteFile fills the list from disk, buildGroupMap works out the
 * groups, and groupOf answers from the finished map. The list keeps up to 14 characters per line
 * but names are compared on 12, so buildGroupMap passes them through groupName before it compares
 * them.
 */
#include "tables/group_map.h"

#include "platform/dos_file.h"

namespace talvex::tables {

namespace {

std::string groupName(const SubstituteList& list, int n) {
  std::string name;
  if (n >= 1 && n <= static_cast<int>(list.names.size())) {
    name = list.names[static_cast<std::size_t>(n - 1)].substr(0, kSubstituteNameLength);
  }
  name.resize(kSubstituteNameLength, ' ');
  return name;
}

}  // namespace

int GroupMap::groupOf(int n) const {
  if (n < 1 || n > size()) return n;
  return groups_[static_cast<std::size_t>(n - 1)];
}

GroupMap buildGroupMap(const SubstituteList& list, int entryCount) {
  const int size =
      entryCount > static_cast<int>(list.names.size()) ? entryCount
                                                       : static_cast<int>(list.names.size());
  if (size < 1) return GroupMap();
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(size));
  for (int n = 1; n <= size; ++n) names.push_back(groupName(list, n));

  std::vector<int> groups(static_cast<std::size_t>(size), 0);
  // Entry 1 stays alone because the loop starts at 2: the names A, A, B, A give the map 1, 2, 3,
  // 2.
  groups[0] = 1;
  for (int n = 2; n <= size; ++n) {
    if (groups[static_cast<std::size_t>(n - 1)] != 0) continue;
    const std::string& name = names[static_cast<std::size_t>(n - 1)];
    for (int j = n; j <= size; ++j) {
      if (groups[static_cast<std::size_t>(j - 1)] == 0 &&
          names[static_cast<std::size_t>(j - 1)] == name) {
        groups[static_cast<std::size_t>(j - 1)] = n;
      }
    }
  }
  return GroupMap(std::move(groups));
}

platform::IoStatus loadSubstituteFile(const std::string& dosName, SubstituteList& list) {
  list = SubstituteList();
  if (!platform::fileExists(dosName)) return platform::IoStatus::success();
  std::vector<std::string> lines;
  // A failed read returns before present is set, so the caller is left with the empty list.
  const platform::IoStatus status = platform::readTextLines(dosName, lines);
  if (!status.ok()) return status;
  list.present = true;
  list.names.reserve(lines.size());
  for (const std::string& line : lines) list.names.push_back(line.substr(0, 14));
  return status;
}

}  // namespace talvex::tables
