// Data records of an open file: read and checked, built for writing, made current.
//
// Reads go through the running write batch, so inside an operation they see its pending writes.
// No read trusts the file: a record must not be a node, and its lengths must stay inside the
// file and agree with its totalLength; otherwise the read fails with 102.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "store/open_file.h"
#include "store/write_batch.h"

namespace talvex::store {

// The stored header of a data record.
struct RecordHeader {
  std::uint8_t status = 0;
  std::int32_t prevLink = 0;
  std::int32_t nextLink = 0;
  int dataLength = 0;
  int slackLength = 0;
  std::int32_t size = 0;  // prefix + dataLength + slackLength + 7
};

// Decodes the leading fields of the record whose bytes start at `p` (status, chain links when
// the file has them, the two lengths) into `h`, with h.size worked out from them. False when a
// length is negative or the record would run past `room`, the bytes from its position to the end
// of the file. Reads 5 + prefix bytes; the totalLength at the record's end is the caller's check.
bool decodeRecordHeader(const RecordFile& f, const std::uint8_t* p, std::int64_t room,
                        RecordHeader& h);

class RecordReader {
 public:
  // Failed reads report into `fault`.
  RecordReader(WriteBatch& batch, Fault& fault) : batch_(batch), fault_(fault) {}

  // Reads the whole data record at pos (header, data, slack, totalLength) in one read where it
  // can, and checks it. `data` (when given) receives the data part.
  bool readWhole(RecordFile& f, std::int32_t pos, RecordHeader& h, std::vector<std::uint8_t>* data);
  bool readHeader(RecordFile& f, std::int32_t pos, RecordHeader& h) {
    return readWhole(f, pos, h, nullptr);
  }
  // Reads a record's header and data part; false with 18 for a record without data.
  bool readRecord(RecordFile& f, std::int32_t pos, RecordHeader& h, std::vector<std::uint8_t>& data);

 private:
  WriteBatch& batch_;
  Fault& fault_;
  std::vector<std::uint8_t> scratch_;  // one record as read
};

// The bytes of a new record (no slack) with the given status and chain links.
std::vector<std::uint8_t> recordBytes(const RecordFile& f, std::uint8_t status, std::int32_t prev,
                                      std::int32_t next, std::span<const std::uint8_t> data);

// The short-record rule: a record shorter than the key fields is stored zero-padded far enough
// that every key segment ends inside it.
std::vector<std::uint8_t> storedForm(const RecordFile& f, std::span<const std::uint8_t> data);

// Whether a record of dataLength data bytes written fresh (no slack) keeps its totalLength
// within the int16: 32760 bytes in a plain file, 32752 in one with chain links.
bool totalLengthFits(const RecordFile& f, std::size_t dataLength);

// Makes the record at pos f's current record; storage order goes on after it.
void makeCurrent(RecordFile& f, std::int32_t pos, const RecordHeader& h);

}  // namespace talvex::store
