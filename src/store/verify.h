// Structural check of a record file, without changing it.
//
// Checks the header and key table, the root nodes, the storage order forwards (every item a
// node of a known key or a data record whose lengths add up to its totalLength) and backwards
// (the totalLength words lead back over exactly the same items), every key's tree (child links
// lead to later nodes of the same key that name their parent, no node reached twice, non-root
// nodes never empty and never holding a single record entry, every record entry filed under
// its own key's classes and at a live indexed record), every live indexed record entered once
// in every tree, no deleted or unindexed record in a tree, and in chained files the links.
//
// A damaged or hostile file never crashes the check and never makes it loop; reading stops at
// the first fault in storage order, and the trees are then not checked.
#pragma once

#include <string>
#include <vector>

#include "store/file_layer.h"

namespace talvex::store {

struct VerifyReport {
  // 0 sound, 1 faults found (listed in faults), 2 not readable as a record file (the reason in
  // faults).
  int result = 0;
  std::vector<std::string> faults;
  long records = 0;  // data records met in storage order
  long nodes = 0;    // index nodes met in storage order, roots excluded
};

// At most this many faults are listed; a last line counts the rest.
inline constexpr std::size_t kMaxListedFaults = 200;

// Verifies the record file `name` (".fil" appended to a name without a dot), opened read-only
// through `files`.
VerifyReport verifyRecordFile(FileLayer& files, const std::string& name);

}  // namespace talvex::store
