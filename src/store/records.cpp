/*
 * Turns stored record bytes into checked headers and data, and data back into stored bytes.
 * Reading goes from readRecord to readWhole, which fetches the bytes through the batch, has
 * decodeRecordHeader work out the size and then checks the trailing total. For writing, storedForm
 * pads short data, totalLengthFits tests the result and recordBytes lays it out. Both directions
 * depend on the same layout, in which the link prefix, when present, shifts the fields behind the
 * status byte.
 */
#include "store/records.h"

#include <algorithm>
#include <cstring>

namespace talvex::store {

using namespace format;

// With links the prefix is 8, so the two lengths sit at bytes 9 and 11 and the data starts at 13;
// without links they sit at 1 and 3, with data at 5. When it returns false, h.size keeps its old
// value although the other fields have been overwritten.
bool decodeRecordHeader(const RecordFile& f, const std::uint8_t* p, std::int64_t room,
                        RecordHeader& h) {
  const int prefix = f.recordPrefix();
  h.status = p[0];
  h.prevLink = prefix ? getI32(p + 1) : 0;
  h.nextLink = prefix ? getI32(p + 5) : 0;
  h.dataLength = getI16(p + 1 + prefix);
  h.slackLength = getI16(p + 3 + prefix);
  const std::int64_t size =
      static_cast<std::int64_t>(prefix) + h.dataLength + h.slackLength + kRecordOverhead;
  if (h.dataLength < 0 || h.slackLength < 0 || size > room) return false;
  h.size = static_cast<std::int32_t>(size);
  return true;
}

bool RecordReader::readWhole(RecordFile& f, std::int32_t pos, RecordHeader& h,
                             std::vector<std::uint8_t>* data) {
  const int prefix = f.recordPrefix();
  if (pos < f.firstDataPosition() || pos >= f.endOfFile) return fault_.fail(DamagedFile);
  // A record of up to 128 bytes takes one read. One of 300 bytes takes a second read for the
  // remaining 172, placed behind the first part, which resize keeps.
  const std::int64_t guess = std::min<std::int64_t>(f.endOfFile - pos, 128);
  if (guess < 5 + prefix) return fault_.fail(DamagedFile);
  scratch_.resize(static_cast<std::size_t>(guess));
  if (!batch_.read(f, pos, scratch_.data(), guess)) return false;
  const std::uint8_t* raw = scratch_.data();
  if (isNodeStatus(raw[0])) return fault_.fail(DamagedFile);
  if (!decodeRecordHeader(f, raw, f.endOfFile - pos, h)) return fault_.fail(DamagedFile);
  const std::int64_t size = h.size;
  if (size > guess) {
    scratch_.resize(static_cast<std::size_t>(size));
    if (!batch_.read(f, pos + guess, scratch_.data() + guess, size - guess)) return false;
  }
  // The scratch buffer may hold bytes of the following item, so the total is located from the
  // record's size and not from the buffer's end.
  if (getI16(scratch_.data() + size - 2) != size) return fault_.fail(DamagedFile);
  if (data) data->assign(scratch_.begin() + 5 + prefix, scratch_.begin() + 5 + prefix + h.dataLength);
  return true;
}

bool RecordReader::readRecord(RecordFile& f, std::int32_t pos, RecordHeader& h,
                              std::vector<std::uint8_t>& data) {
  if (!readWhole(f, pos, h, &data)) return false;
  if (h.dataLength <= 0) return fault_.fail(EmptyRecord);
  return true;
}

// The total is written as 16 bits, so the data length must already satisfy totalLengthFits.
std::vector<std::uint8_t> recordBytes(const RecordFile& f, std::uint8_t status, std::int32_t prev,
                                      std::int32_t next, std::span<const std::uint8_t> data) {
  const int prefix = f.recordPrefix();
  const int total = prefix + static_cast<int>(data.size()) + kRecordOverhead;
  std::vector<std::uint8_t> b(total, 0);
  b[0] = status;
  if (prefix) {
    putI32(b.data() + 1, prev);
    putI32(b.data() + 5, next);
  }
  putI16(b.data() + 1 + prefix, static_cast<std::int32_t>(data.size()));
  putI16(b.data() + 3 + prefix, 0);
  std::memcpy(b.data() + 5 + prefix, data.data(), data.size());
  putI16(b.data() + total - 2, total);
  return b;
}

std::vector<std::uint8_t> storedForm(const RecordFile& f, std::span<const std::uint8_t> data) {
  const int keyFieldEnd = f.layout.keyFieldEnd;
  std::vector<std::uint8_t> rec(data.begin(), data.end());
  if (static_cast<int>(data.size()) >= keyFieldEnd) return rec;
  rec.assign(keyFieldEnd, 0);
  std::memcpy(rec.data(), data.data(), data.size());
  // With keyFieldEnd 20 and lastKeyFieldStart 12, 5 data bytes are stored as 12. With 15 data
  // bytes ending in a nonzero byte, 16 are stored, so the padded form ends in a zero.
  std::size_t stored = std::max<std::size_t>(data.size(), f.layout.lastKeyFieldStart);
  if (rec[stored - 1] != 0) ++stored;
  rec.resize(stored, 0);
  return rec;
}

bool totalLengthFits(const RecordFile& f, std::size_t dataLength) {
  return static_cast<std::int64_t>(f.recordPrefix()) + static_cast<std::int64_t>(dataLength) +
             kRecordOverhead <=
         kMaxTotalLength;
}

// h must come from a successful decode, because its size sets where the forward walk resumes:
// position 970 and size 30 give 1000.
void makeCurrent(RecordFile& f, std::int32_t pos, const RecordHeader& h) {
  f.currentRecordPosition = pos;
  f.currentStatus = h.status;
  f.prevLink = h.prevLink;
  f.nextLink = h.nextLink;
  f.nextRecordPosition = pos + h.size;
}

}  // namespace talvex::store
