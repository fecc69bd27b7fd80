// What can still be read of a damaged record file: the data records it holds, found without
// trusting its structure, and the stretches where nothing can be read. For `tvxfile recover`.
//
// The storage order is walked forwards from the first data position and backwards from the end
// of the file. Where it breaks, every key's tree is walked from its root (each node checked:
// its key's status byte and size, the parent it names; child links only to later nodes, no node
// taken twice), and each record and node a tree names that the walks did not reach is a further
// start of a forward walk. So a torn tail costs only the torn record, and a damaged stretch only
// what lies in it that no walk and no tree leads to. Every data record taken passes the store's
// record check (a status byte that is not a node's, lengths inside the file, a totalLength that
// agrees); an item that would overlap one already taken ends the walk that met it. The file is
// only read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/file_layer.h"
#include "store/format.h"

namespace talvex::store {

struct SalvagedRecord {
  std::int32_t position = 0;
  std::uint8_t status = 0;
  std::vector<std::uint8_t> data;
  bool inFirstTree = false;  // key 0's tree refers to it
};

struct ByteRange {
  std::int64_t from = 0;  // first byte
  std::int64_t to = 0;    // one past the last
};

struct Salvage {
  // 0 read (whatever was found), 2 not readable as a record file: no header or key table to go
  // by (the reason in `problem`).
  int result = 0;
  std::string problem;
  format::Layout layout;
  std::vector<SalvagedRecord> records;  // every data record found, live or deleted, in storage order
  std::vector<ByteRange> unreadable;    // stretches of the data part no record or node covers
  std::vector<std::int32_t> brokenEntries;  // record positions a tree names that are no sound record
};

Salvage salvageRecordFile(StoreFile& file);

// The key description words of a layout, as createRecordFile takes them.
std::vector<std::int16_t> keyDescriptionOf(const format::Layout& layout);

}  // namespace talvex::store
