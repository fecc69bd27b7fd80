// Finds in two steps: locate a key's record in the index, then read it at its position (see
// store/operations.h).
#include <algorithm>

#include "store/format.h"
#include "store/operations.h"

namespace talvex::store {

using namespace format;

std::int32_t RecordStore::Impl::locateRecord(RecordFileHandle h, std::string_view keyText) {
  lastReadLength = 0;
  RecordFile* fp = select(h);
  if (!fp) return 0;
  RecordFile& f = *fp;
  begin(f);
  const std::string key(keyText.substr(0, std::min<std::size_t>(keyText.size(), f.keyLength())));
  const int r = index_.descend(f, key);
  if (r < 0) return abort(f, std::int32_t{0});
  const std::int32_t position = r == 0 ? 0 : f.currentRecordPosition;
  // The descent moved the cursor and the current record; a lookup leaves both where they were.
  index_.forgetPath(f.currentKey);
  batch_.restoreCursor(f);
  batch_.clear();
  if (position == 0) setStatus(KeyNotFound);
  return position;
}

std::int16_t RecordStore::Impl::readRecordAt(RecordFileHandle h, std::int32_t position,
                                             std::span<std::uint8_t> out,
                                             std::string_view keyText) {
  lastReadLength = 0;
  RecordFile* fp = select(h);
  if (!fp) return 0;
  RecordFile& f = *fp;
  begin(f);
  RecordHeader hd;
  std::vector<std::uint8_t> data;
  if (!records_.readRecord(f, position, hd, data)) return abort(f, std::int16_t{0});
  makeCurrent(f, position, hd);
  batch_.clear();
  if (!deliver(out, data)) {
    setStatus(fault_.code);
    return 0;
  }
  const std::string key(keyText.substr(0, std::min<std::size_t>(keyText.size(), f.keyLength())));
  if (compareKeys(f.keyType(), f.keyLength(), key, buildKey(f.key(), data)) != 0) {
    setStatus(KeyNotFound);
    return 0;
  }
  return static_cast<std::int16_t>(hd.dataLength);
}

}  // namespace talvex::store
