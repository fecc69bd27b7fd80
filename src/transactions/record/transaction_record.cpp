/*
 * Converts transaction records between fields in memory and the 74 bytes on disk, and holds the
 * rules for identifiers, VAT codes and kind labels. packTransaction and unpackTransaction use the
 * same offsets through paired put and get helpers, so a layout change must be made in both, and in
 * repackTransaction where it touches a text or a real. Unpacking ends in unpackFlags, which
 * derives the indicators; packing ignores them and writes flags as it stands.
 */
#include "transactions/record/transaction_record.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace talvex::transactions {

namespace {

void putText(PackedTransaction& out, std::size_t offset, std::size_t maxLength,
             const std::string& text) {
  const std::size_t length = text.size() < maxLength ? text.size() : maxLength;
  out[offset] = static_cast<std::uint8_t>(length);
  std::memcpy(out.data() + offset + 1, text.data(), length);
  // The rest of the field was zeroed by the caller.
}

// Into the string's own storage, so that unpacking record after record into one buffer does not
// allocate.
void getText(const std::uint8_t* data, std::size_t offset, std::size_t maxLength, std::string& out) {
  std::size_t length = data[offset];
  if (length > maxLength) length = maxLength;
  out.assign(reinterpret_cast<const char*>(data + offset + 1), length);
}

template <typename T>
void putInt(PackedTransaction& out, std::size_t offset, T value) {
  // Working on the unsigned type keeps the sign out of the shifts. Day 2444240 is stored as D0 4B
  // 25 00, and getInt rebuilds it from the highest byte down.
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    out[offset + i] = static_cast<std::uint8_t>(bits & 0xFF);
    bits = static_cast<std::make_unsigned_t<T>>(bits >> 8);
  }
}

template <typename T>
T getInt(const std::uint8_t* data, std::size_t offset) {
  std::make_unsigned_t<T> bits = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) {
    bits = static_cast<std::make_unsigned_t<T>>((bits << 8) | data[offset + i]);
  }
  return static_cast<T>(bits);
}

void putReal(PackedTransaction& out, std::size_t offset, double value) {
  const SixByteReal bytes = toSixByteReal(value);
  std::memcpy(out.data() + offset, bytes.data(), bytes.size());
}

}  // namespace

PackedTransaction packTransaction(const TransactionRecord& record) {
  // The zeros matter to putText, which writes only the length and the characters in use; without
  // them the tail of a short text would hold stray bytes.
  PackedTransaction out{};
  putText(out, kRecordIdOffset, kRecordIdMax, record.recordId);
  putText(out, kDescriptionOffset, kDescriptionMax, record.description);
  putInt<std::int32_t>(out, kDateOffset, record.date);
  putInt<std::int16_t>(out, kAccountCodeOffset, record.accountCode);
  putText(out, kReferenceOffset, kReferenceMax, record.reference);
  putText(out, kAuditMarkOffset, kAuditMarkMax, record.auditMark);
  putInt<std::int16_t>(out, kCustSuppCodeOffset, record.custSuppCode);
  out[kTypeCodeOffset] = record.typeCode;
  out[kTypeGroupCodeOffset] = record.typeGroupCode;
  putInt<std::int32_t>(out, kQuantityOffset, record.quantity);
  putReal(out, kAmountOffset, record.amount);
  putReal(out, kVatOffset, record.vat);
  out[kFlagsOffset] = record.flags;
  return out;
}

bool unpackTransaction(const std::uint8_t* data, std::size_t length, TransactionRecord& record) {
  if (data == nullptr || length < kTransactionRecordSize) return false;
  getText(data, kRecordIdOffset, kRecordIdMax, record.recordId);
  getText(data, kDescriptionOffset, kDescriptionMax, record.description);
  record.date = getInt<std::int32_t>(data, kDateOffset);
  record.accountCode = getInt<std::int16_t>(data, kAccountCodeOffset);
  getText(data, kReferenceOffset, kReferenceMax, record.reference);
  getText(data, kAuditMarkOffset, kAuditMarkMax, record.auditMark);
  record.custSuppCode = getInt<std::int16_t>(data, kCustSuppCodeOffset);
  record.typeCode = data[kTypeCodeOffset];
  record.typeGroupCode = data[kTypeGroupCodeOffset];
  record.quantity = getInt<std::int32_t>(data, kQuantityOffset);
  record.amount = fromSixByteReal(data + kAmountOffset);
  record.vat = fromSixByteReal(data + kVatOffset);
  record.flags = data[kFlagsOffset];
  // Must follow the reading of recordId, because isStandingOrder and isStandingTransfer depend on
  // it and not on flags alone.
  unpackFlags(record);
  return true;
}

// REQUIRES: data points at 74 readable bytes; unlike in unpackTransaction, no length is tested
// here.
PackedTransaction repackTransaction(const std::uint8_t* data) {
  PackedTransaction out;
  std::memcpy(out.data(), data, out.size());
  const std::size_t texts[][2] = {{kRecordIdOffset, kRecordIdMax},
                                  {kDescriptionOffset, kDescriptionMax},
                                  {kReferenceOffset, kReferenceMax},
                                  {kAuditMarkOffset, kAuditMarkMax}};
  for (const auto& [offset, maxLength] : texts) {
    // The length is cut first because the memset size below is an unsigned difference, which would
    // wrap to a huge count if the length exceeded the maximum. A description length of 200 becomes
    // 30, leaving nothing to clear.
    if (out[offset] > maxLength) out[offset] = static_cast<std::uint8_t>(maxLength);
    std::memset(out.data() + offset + 1 + out[offset], 0, maxLength - out[offset]);
  }
  for (std::size_t offset : {kAmountOffset, kVatOffset}) {
    if (out[offset] == 0) std::memset(out.data() + offset, 0, 6);
  }
  return out;
}

bool isStandingOrderId(std::string_view recordId) { return recordId.substr(0, 3) == "*S/"; }

void unpackFlags(TransactionRecord& record) {
  const std::uint8_t f = record.flags;
  record.isIncoming = (f & kFlagIncoming) != 0;
  record.isEdited = (f & kFlagEdited) != 0;
  record.isTransferPart = (f & kFlagTransferPart) != 0;
  record.isSummary = (f & kFlagSummary) != 0;
  record.toBeInvoiced = (f & kFlagToBeInvoiced) != 0;
  record.isInvoiced = (f & kFlagInvoiced) != 0;
  record.isStandingOrder = isStandingOrderId(record.recordId);
  record.isStandingTransfer = record.isTransferPart && record.isStandingOrder;
}

std::string standingOrderId(int n) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "*S/%03d", n % 1000);
  return buf;
}

std::string formatRecordId(std::int64_t n) {
  // Negating n + 1 and adding the 1 back as unsigned avoids the overflow that -n would have for
  // the lowest 64-bit value.
  const std::uint64_t magnitude =
      n < 0 ? static_cast<std::uint64_t>(-(n + 1)) + 1 : static_cast<std::uint64_t>(n);
  std::string id = std::to_string(magnitude);
  // A number that is too long keeps its leading digits: 1234567 becomes 123456, while 42 is padded
  // with four spaces.
  if (id.size() > kRecordIdMax) id.resize(kRecordIdMax);
  id.resize(kRecordIdMax, ' ');
  return id;
}

int vatCodeOf(double vat) {
  const double scaled = std::fabs(vat) * 100000.0;
  const double nearest = std::round(scaled);
  // A code stored as a six-byte real reads back within about 2^-40 of its value, under 1e-9 after
  // scaling, so this tolerance takes it in. 0.00175 scales to 175 and is code 175; 0.0074 scales
  // to 740, above 255, and counts as an amount.
  constexpr double kTolerance = 1e-6;
  constexpr double kLargestCode = 255;
  if (nearest < 1 || nearest > kLargestCode || std::fabs(scaled - nearest) > kTolerance) return 0;
  return static_cast<int>(nearest);
}

double vatCodeValue(int code) { return code / 100000.0; }

std::string kindLabel(const TransactionRecord& record) {
  const std::uint8_t f = record.flags;
  const bool standingOrder = isStandingOrderId(record.recordId);
  // The order of the tests decides between flags set together: an edited standing order is
  // labelled as edited, and a standing transfer gets its label before the invoice flags are looked
  // at.
  if (f & kFlagEdited) return "*Edited record*";
  if (f & kFlagSummary) return "*Summary record*";
  if ((f & kFlagTransferPart) && !standingOrder) return "*Part Transfer* ";
  // Only standing orders reach this line with the transfer flag set, since the test before it has
  // returned for the others.
  if (f & kFlagTransferPart) return "*S/O  Transfer*";
  if (standingOrder && !(f & kFlagToBeInvoiced)) return "*Standing Order*";
  if (standingOrder) return "*Standing Invoice*";
  if (f & kFlagToBeInvoiced) return "*Ready Invoice*";
  if (f & kFlagInvoiced) return "*Invoiced item*";
  return "";
}

}  // namespace talvex::transactions
