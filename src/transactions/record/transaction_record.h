// The transaction record of DREC.FIL: its 74-byte layout, the flag bits and the small rules
// every other module applies to a record (record identifiers, VAT codes, kind labels).
//
// In memory a record is a `TransactionRecord` with plain fields; `packTransaction` and
// `unpackTransaction` convert it to and from the 74 bytes on disk:
//
//   offset size field          encoding
//     0     7   recordId       length byte + up to 6 characters
//     7    31   description    length byte + up to 30 characters
//    38     4   date           int32 Julian day number
//    42     2   accountCode    int16
//    44     7   reference      length byte + up to 6 characters
//    51     2   auditMark      length byte + up to 1 character
//    53     2   custSuppCode   int16
//    55     1   typeCode       uint8
//    56     1   typeGroupCode  uint8
//    57     4   quantity       int32
//    61     6   amount         SixByteReal
//    67     6   vat            SixByteReal (an amount, or a VAT code: see vatCodeOf)
//    73     1   flags          bit set (kFlag* below)
//
// Integers are little-endian. Packing cuts a text longer than its field silently and writes 0
// into the bytes after each text's length, so equal records pack to equal bytes. Unpacking
// ignores the bytes after each length; a length byte above the field's maximum is read as the
// maximum (a damaged record never reads outside its field).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transactions/record/dates.h"
#include "transactions/record/six_byte_real.h"

namespace talvex::transactions {

inline constexpr std::size_t kTransactionRecordSize = 74;

// Field offsets and text maxima of the packed record.
inline constexpr std::size_t kRecordIdOffset = 0;
inline constexpr std::size_t kDescriptionOffset = 7;
inline constexpr std::size_t kDateOffset = 38;
inline constexpr std::size_t kAccountCodeOffset = 42;
inline constexpr std::size_t kReferenceOffset = 44;
inline constexpr std::size_t kAuditMarkOffset = 51;
inline constexpr std::size_t kCustSuppCodeOffset = 53;
inline constexpr std::size_t kTypeCodeOffset = 55;
inline constexpr std::size_t kTypeGroupCodeOffset = 56;
inline constexpr std::size_t kQuantityOffset = 57;
inline constexpr std::size_t kAmountOffset = 61;
inline constexpr std::size_t kVatOffset = 67;
inline constexpr std::size_t kFlagsOffset = 73;

inline constexpr std::size_t kRecordIdMax = 6;
inline constexpr std::size_t kDescriptionMax = 30;
inline constexpr std::size_t kReferenceMax = 6;
inline constexpr std::size_t kAuditMarkMax = 1;

// DREC.FIL has one unique key: the 6 characters of recordId at record offset 1, type 3.
inline constexpr std::uint8_t kTransactionKeyType = 3;
inline constexpr std::uint8_t kTransactionKeyLength = 6;
inline constexpr std::uint8_t kTransactionKeyOffset = 1;

// Bits of `flags`. Bits 6 and 7 are always 0 in records this program writes.
inline constexpr std::uint8_t kFlagIncoming = 0x01;
inline constexpr std::uint8_t kFlagEdited = 0x02;
inline constexpr std::uint8_t kFlagTransferPart = 0x04;
inline constexpr std::uint8_t kFlagSummary = 0x08;
inline constexpr std::uint8_t kFlagToBeInvoiced = 0x10;
inline constexpr std::uint8_t kFlagInvoiced = 0x20;

struct TransactionRecord {
  std::string recordId;     // always 6 characters in a stored record
  std::string description;  // free text, at most 30
  std::int32_t date = 0;    // Julian day number
  std::int16_t accountCode = 0;   // account table entry; 0 or 1 = none
  std::string reference;    // at most 6, left-justified, space-padded
  std::string auditMark;    // "c", "p" or " "
  std::int16_t custSuppCode = 0;  // customer/supplier table entry; below 2 = none
  std::uint8_t typeCode = 0;      // type table entry (destination account in a standing transfer)
  std::uint8_t typeGroupCode = 0; // type group table entry; below 2 = none
  std::int32_t quantity = 0;      // 0 = none
  double amount = 0;              // gross value, VAT contained in it
  double vat = 0;                 // VAT amount or VAT code (vatCodeOf)
  std::uint8_t flags = 0;

  // Indicators derived from `flags` and `recordId` by unpackFlags. They are never packed:
  // whoever builds a record sets `flags` in full itself.
  bool isIncoming = false;
  bool isEdited = false;
  bool isTransferPart = false;
  bool isSummary = false;
  bool toBeInvoiced = false;
  bool isInvoiced = false;
  bool isStandingOrder = false;
  bool isStandingTransfer = false;
};

using PackedTransaction = std::array<std::uint8_t, kTransactionRecordSize>;

// The 74 bytes of `record` (indicators ignored).
PackedTransaction packTransaction(const TransactionRecord& record);

// Fills `record` from the first 74 bytes of `data` and runs unpackFlags on it. Returns false,
// leaving `record` unchanged, when `length` is below 74 (the record is not a transaction);
// bytes beyond 74 are ignored.
bool unpackTransaction(const std::uint8_t* data, std::size_t length, TransactionRecord& record);

// packTransaction of what unpackTransaction reads from the 74 bytes at `data`, without the
// record in between: the same bytes, except that a text field's length byte is cut to the
// field's maximum and the bytes past the text are zero, and a six-byte real whose exponent
// byte is 0 (the value 0) is six zero bytes. For copying records as they are.
PackedTransaction repackTransaction(const std::uint8_t* data);

// Sets the eight indicators of `record` from its `flags` and `recordId`.
void unpackFlags(TransactionRecord& record);

// "*S/" and n in three digits with leading zeros ("*S/007"), the identifier of standing order n.
std::string standingOrderId(int n);

// True when the first three characters of `recordId` are "*S/" (a standing order).
bool isStandingOrderId(std::string_view recordId);

// n in decimal without sign or leading zeros, left-justified, space-padded to 6, cut to 6.
std::string formatRecordId(std::int64_t n);

// The VAT table entry number that `vat` carries as a code, or 0 when it carries an amount.
// A code k is written as k / 100000. A value is a code only when it names an entry the VAT
// table can hold: |v| x 100000 lies within a tiny tolerance of a whole number from 1 to 255
// (the stored 6-byte value of k / 100000 may be a hair below it), which is the code. Every
// other value is an amount, however small: a VAT of 0.0074 computed on 0.05 at 17.5% is money,
// not code 739. So every code written into a record reads back as itself.
int vatCodeOf(double vat);

// The value that carries VAT code `code` (code / 100000).
double vatCodeValue(int code);

// The label of a record's kind, from its flags and recordId (the indicators need not be
// unpacked), the first rule that applies:
//   edited "*Edited record*", summary "*Summary record*", transfer leg "*Part Transfer* ",
//   standing transfer "*S/O  Transfer*", standing order "*Standing Order*", standing order
//   to be invoiced "*Standing Invoice*", to be invoiced "*Ready Invoice*",
//   invoiced "*Invoiced item*", otherwise "" (no label).
std::string kindLabel(const TransactionRecord& record);

}  // namespace talvex::transactions
