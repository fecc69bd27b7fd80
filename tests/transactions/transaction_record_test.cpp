/*
 * Checks how a transaction record is turned into its 74 packed bytes and back, and the rules built
 * on its fields: identifiers, VAT codes, indicators and labels. Most packing tests start from one
 * sample record, look at or alter bytes at fixed offsets, and unpack the result. Packing an
 * unpacked record must give the same bytes again, except where damaged bytes are mended.
 * Indicators and labels follow from the flags byte together with the identifier, so both must be
 * set before either is asked for.
 */
#include "transactions/record/transaction_record.h"
#include "transactions/record/six_byte_real.h"

#include <gtest/gtest.h>

#include <cmath>

namespace talvex::transactions {
namespace {

// Values chosen to show mistakes in packing: 300 needs two bytes, -12 tests the sign, the
// identifier and reference fill their six characters, and 123.45 has no exact binary form.
TransactionRecord sampleRecord() {
  TransactionRecord r;
  r.recordId = "CHQ101";
  r.description = "Diesel for the van";
  r.date = julianDay(14, 3, 2021);
  r.accountCode = 3;
  r.reference = "CHQ101";
  r.auditMark = "c";
  r.custSuppCode = 300;
  r.typeCode = 17;
  r.typeGroupCode = 4;
  r.quantity = -12;
  r.amount = 123.45;
  r.vat = 18.3862;
  r.flags = kFlagIncoming | kFlagToBeInvoiced;
  return r;
}

// A text is a length byte followed by a field of fixed size, so the description's length is at 7
// and its 30 bytes at 8 to 37. Whole numbers are stored low byte first. The offsets are written
// out as numbers so that a moved field fails here even if packing and unpacking still agree.
TEST(TransactionRecord, PacksEveryFieldAtItsOffset) {
  const PackedTransaction b = packTransaction(sampleRecord());
  EXPECT_EQ(b[0], 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[1]), 6), "CHQ101");
  EXPECT_EQ(b[7], 18);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[8]), 18), "Diesel for the van");
  EXPECT_EQ(b[26], 0);  // unused text bytes are written as 0
  const std::int32_t date = julianDay(14, 3, 2021);  // 2459288 = 0x00258698
  EXPECT_EQ(date, 2459288);
  EXPECT_EQ(b[38], 0x98);
  EXPECT_EQ(b[39], 0x86);
  EXPECT_EQ(b[40], 0x25);
  EXPECT_EQ(b[41], 0x00);
  EXPECT_EQ(b[42], 3);
  EXPECT_EQ(b[43], 0);
  EXPECT_EQ(b[44], 6);
  EXPECT_EQ(b[51], 1);
  EXPECT_EQ(b[52], 'c');
  // 300 is 0x012C, so 0x2C comes first and 0x01 second.
  EXPECT_EQ(b[53], 300 & 0xFF);
  EXPECT_EQ(b[54], 300 >> 8);
  EXPECT_EQ(b[55], 17);
  EXPECT_EQ(b[56], 4);
  EXPECT_EQ(b[57], 0xF4);  // -12 little-endian
  EXPECT_EQ(b[58], 0xFF);
  EXPECT_EQ(b[59], 0xFF);
  EXPECT_EQ(b[60], 0xFF);
  SixByteReal amount;
  std::copy(b.begin() + 61, b.begin() + 67, amount.begin());
  EXPECT_EQ(amount, toSixByteReal(123.45));
  SixByteReal vat;
  std::copy(b.begin() + 67, b.begin() + 73, vat.begin());
  EXPECT_EQ(vat, toSixByteReal(18.3862));
  // 0x01 for incoming plus 0x10 for to be invoiced.
  EXPECT_EQ(b[73], 0x11);
}

TEST(TransactionRecord, UnpackReadsBackWhatPackWrote) {
  const TransactionRecord in = sampleRecord();
  const PackedTransaction b = packTransaction(in);
  TransactionRecord out;
  ASSERT_TRUE(unpackTransaction(b.data(), b.size(), out));
  EXPECT_EQ(out.recordId, in.recordId);
  EXPECT_EQ(out.description, in.description);
  EXPECT_EQ(out.date, in.date);
  EXPECT_EQ(out.accountCode, in.accountCode);
  EXPECT_EQ(out.reference, in.reference);
  EXPECT_EQ(out.auditMark, in.auditMark);
  EXPECT_EQ(out.custSuppCode, in.custSuppCode);
  EXPECT_EQ(out.typeCode, in.typeCode);
  EXPECT_EQ(out.typeGroupCode, in.typeGroupCode);
  EXPECT_EQ(out.quantity, in.quantity);
  EXPECT_NEAR(out.amount, 123.45, 1e-9);
  EXPECT_NEAR(out.vat, 18.3862, 1e-9);
  EXPECT_EQ(out.flags, in.flags);
  EXPECT_TRUE(out.isIncoming);  // unpacking also unpacks the flags
  EXPECT_TRUE(out.toBeInvoiced);
  EXPECT_EQ(packTransaction(out), b);
}

// Limits are 6 characters for the identifier, 30 for the description and 1 for the audit mark.
// They are applied on both sides: packing cuts longer texts, and unpacking cuts length bytes that
// claim more.
TEST(TransactionRecord, TextsAreCutSilentlyAndDamagedLengthsStayInTheirField) {
  TransactionRecord r = sampleRecord();
  r.recordId = "ABCDEFGH";
  r.description = std::string(40, 'x');
  r.auditMark = "cp";
  PackedTransaction b = packTransaction(r);
  EXPECT_EQ(b[0], 6);
  EXPECT_EQ(b[7], 30);
  EXPECT_EQ(b[51], 1);

  // Length bytes above their maxima, and junk after the lengths, are read within the field.
  b[0] = 200;
  // One more than the field holds: without the limit the text would take in byte 38, the first
  // byte of the date.
  b[7] = 31;
  b[44] = 2;
  b[47] = 'Z';  // after the reference's length: no meaning
  b[51] = 9;
  TransactionRecord out;
  ASSERT_TRUE(unpackTransaction(b.data(), b.size(), out));
  EXPECT_EQ(out.recordId, "ABCDEF");
  EXPECT_EQ(out.description, std::string(30, 'x'));
  EXPECT_EQ(out.reference, "CH");
  EXPECT_EQ(out.auditMark, "c");
}

// 73 bytes are one too few. A refused call leaves the caller's record as it was, hence the "keep";
// bytes beyond the 74th are ignored.
TEST(TransactionRecord, ShortDataIsNotARecord) {
  const PackedTransaction b = packTransaction(sampleRecord());
  TransactionRecord out;
  out.recordId = "keep";
  EXPECT_FALSE(unpackTransaction(b.data(), 73, out));
  EXPECT_FALSE(unpackTransaction(nullptr, 74, out));
  EXPECT_EQ(out.recordId, "keep");
  std::uint8_t longer[80] = {};
  std::copy(b.begin(), b.end(), longer);
  EXPECT_TRUE(unpackTransaction(longer, sizeof longer, out));
  EXPECT_EQ(out.recordId, "CHQ101");
}

// Byte 61 is the exponent of the amount. The stale bytes include 0xFF at 66, the byte with the
// sign bit.
TEST(TransactionRecord, AmountWithZeroExponentIsZeroWhateverFollows) {
  PackedTransaction b = packTransaction(sampleRecord());
  b[61] = 0;
  b[62] = 0xAB;
  b[66] = 0xFF;
  TransactionRecord out;
  ASSERT_TRUE(unpackTransaction(b.data(), b.size(), out));
  EXPECT_EQ(out.amount, 0.0);
}

// Repacking gives the bytes of a pack after an unpack: the damage an unpack cannot carry (text
// lengths past their field, bytes after a text, a real whose exponent is 0) is mended, all else
// kept, for a known record and for random bytes.
TEST(TransactionRecord, RepackIsPackAfterUnpack) {
  PackedTransaction damaged = packTransaction(sampleRecord());
  damaged[0] = 3;                // "CHQ" and three bytes after it
  damaged[7] = 200;              // the description's length past its 30 bytes
  damaged[44 + 1 + 6] = 0;       // (the reference is full: nothing after it)
  damaged[51] = 0;               // an empty audit mark over a stale byte
  damaged[61] = 0;               // amount 0 over stale bytes
  damaged[62] = 0xAB;
  const PackedTransaction repacked = repackTransaction(damaged.data());
  PackedTransaction expected = damaged;
  // With length 3 the text ends at byte 3, so the rest of the identifier's field is cleared.
  for (int i = 4; i <= 6; ++i) expected[i] = 0;
  // The length is brought down to 30, which makes the whole field text, so nothing in the
  // description is cleared.
  expected[7] = 30;
  expected[52] = 0;
  for (int i = 61; i <= 66; ++i) expected[i] = 0;
  EXPECT_TRUE(repacked == expected);

  // A fixed start value gives the same bytes on every run, so a reported n can be repeated. Only
  // the top eight bits of the state are used, because the low bits of such a generator repeat
  // after short cycles.
  std::uint64_t state = 99;
  for (int n = 0; n < 20000; ++n) {
    PackedTransaction bytes;
    for (auto& b : bytes) {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      b = static_cast<std::uint8_t>(state >> 56);
    }
    // Left to chance, a zero exponent would turn up once in 256 records; this forces it in every
    // second one.
    if (n % 2) bytes[kAmountOffset] = 0;
    // Two rounds in three get a valid length of 0 to 30. The others keep a random byte, which is
    // mostly above 30.
    if (n % 3) bytes[kDescriptionOffset] = static_cast<std::uint8_t>(n % 31);
    TransactionRecord r;
    ASSERT_TRUE(unpackTransaction(bytes.data(), bytes.size(), r));
    ASSERT_TRUE(repackTransaction(bytes.data()) == packTransaction(r)) << n;
  }
}

// Identifiers are digits padded with spaces to six characters. A seventh digit is dropped from the
// end and a minus sign is left out, so numbers above 999999 no longer have an identifier of their
// own.
TEST(TransactionRecord, FormatRecordId) {
  EXPECT_EQ(formatRecordId(7), "7     ");
  EXPECT_EQ(formatRecordId(1234), "1234  ");
  EXPECT_EQ(formatRecordId(999999), "999999");
  EXPECT_EQ(formatRecordId(1234567), "123456");
  EXPECT_EQ(formatRecordId(0), "0     ");
  EXPECT_EQ(formatRecordId(-42), "42    ");
}

// A code n is stored as n / 100000, so 0.00002 is code 2, and the sign does not matter. The
// highest code is 255 at 0.00255; 0.00256 is already an amount, and 0.000015 lies between codes 1
// and 2 and names neither. The answer 0 means the value is money.
TEST(TransactionRecord, VatCodeOf) {
  struct Case {
    double vat;
    int code;
  };
  const Case cases[] = {
      {0.00002, 2}, {-0.00003, 3}, {0.009, 0},   {0, 0},       {-0.009, 0},
      {0.00255, 255},  {0.00001, 1}, {17.5, 0},   {0.05, 0},
      // Values that name no entry the VAT table can hold are amounts, however small: the VAT
      // of 0.05 at 17.5% (0.0074, as stored a hair below it), 0.0089, values between codes.
      {fromSixByteReal(toSixByteReal(0.0074)), 0}, {-0.0074, 0},
      {fromSixByteReal(toSixByteReal(0.0089)), 0}, {0.0089, 0}, {0.00256, 0},
      {0.008995, 0}, {0.000015, 0}, {0.000004, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(vatCodeOf(c.vat), c.code) << c.vat;
}

// The 6-byte real does not return n / 100000 exactly, so vatCodeOf has to allow for the rounding
// of storage while still refusing the in-between values above.
TEST(TransactionRecord, EveryVatCodeSurvivesARecord) {
  for (int code = 1; code <= 255; ++code) {
    for (int sign : {1, -1}) {
      TransactionRecord r = sampleRecord();
      r.vat = sign * vatCodeValue(code);
      const PackedTransaction b = packTransaction(r);
      TransactionRecord out;
      ASSERT_TRUE(unpackTransaction(b.data(), b.size(), out));
      ASSERT_EQ(vatCodeOf(out.vat), code) << "stored " << out.vat;
    }
  }
}

// Six indicators are single bits of the flags. The standing-order one comes from the identifier,
// which must start with exactly "*S/": a small s, a leading space or a missing slash does not
// count. A standing transfer needs both that prefix and the transfer bit, 0x04.
TEST(TransactionRecord, UnpackFlagsSetsEveryIndicator) {
  struct Case {
    std::uint8_t flags;
    const char* id;
    bool incoming, edited, transfer, summary, toInvoice, invoiced, standingOrder, standingTransfer;
  };
  const Case cases[] = {
      {0x00, "12    ", false, false, false, false, false, false, false, false},
      {0x01, "12    ", true, false, false, false, false, false, false, false},
      {0x02, "12    ", false, true, false, false, false, false, false, false},
      {0x04, "12    ", false, false, true, false, false, false, false, false},
      {0x08, "12    ", false, false, false, true, false, false, false, false},
      {0x10, "12    ", false, false, false, false, true, false, false, false},
      {0x20, "12    ", false, false, false, false, false, true, false, false},
      {0x00, "*S/001", false, false, false, false, false, false, true, false},
      {0x04, "*S/001", false, false, true, false, false, false, true, true},
      {0x3F, "*S/999", true, true, true, true, true, true, true, true},
      {0x04, "*s/001", false, false, true, false, false, false, false, false},
      {0x04, " *S/01", false, false, true, false, false, false, false, false},
      {0x04, "*S", false, false, true, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    TransactionRecord r;
    r.flags = c.flags;
    r.recordId = c.id;
    r.isStandingOrder = true;  // stale values must be replaced
    r.isIncoming = true;
    unpackFlags(r);
    // The flags appear in decimal in a failure message, so 0x3F reads as 63.
    SCOPED_TRACE(std::string(c.id) + " flags " + std::to_string(c.flags));
    EXPECT_EQ(r.isIncoming, c.incoming);
    EXPECT_EQ(r.isEdited, c.edited);
    EXPECT_EQ(r.isTransferPart, c.transfer);
    EXPECT_EQ(r.isSummary, c.summary);
    EXPECT_EQ(r.toBeInvoiced, c.toInvoice);
    EXPECT_EQ(r.isInvoiced, c.invoiced);
    EXPECT_EQ(r.isStandingOrder, c.standingOrder);
    EXPECT_EQ(r.isStandingTransfer, c.standingTransfer);
  }
}

// The first rule that fits decides: edited, summary, transfer, standing order, ready to invoice,
// invoiced. So 0x30 is a ready invoice although the invoiced bit is set, and 0x20 on a "*S/"
// record is still a standing order. A plain record has an empty label.
TEST(TransactionRecord, KindLabelRulesInOrder) {
  struct Case {
    std::uint8_t flags;
    const char* id;
    const char* label;
  };
  const Case cases[] = {
      {0x03, "12    ", "*Edited record*"},  // edited wins over incoming
      {0x0E, "12    ", "*Edited record*"},  // and over summary and transfer
      {0x0C, "12    ", "*Summary record*"},
      {0x05, "12    ", "*Part Transfer* "},
      {0x05, "*S/003", "*S/O  Transfer*"},
      {0x14, "*S/003", "*S/O  Transfer*"},  // transfer before the invoice rules
      {0x00, "*S/003", "*Standing Order*"},
      {0x01, "*S/003", "*Standing Order*"},
      {0x10, "*S/003", "*Standing Invoice*"},
      {0x10, "12    ", "*Ready Invoice*"},
      {0x30, "12    ", "*Ready Invoice*"},
      {0x20, "12    ", "*Invoiced item*"},
      {0x20, "*S/003", "*Standing Order*"},
      {0x01, "12    ", ""},
      {0x00, "*s/001", ""},
  };
  for (const Case& c : cases) {
    TransactionRecord r;
    r.flags = c.flags;
    r.recordId = c.id;
    // unpackFlags is not called first, so the label has to come from the flags and the identifier,
    // not from the indicator fields. The cast to int prints a number where a std::uint8_t would
    // print a character.
    EXPECT_EQ(kindLabel(r), c.label) << c.id << " flags " << int(c.flags);
  }
}

}  // namespace
}  // namespace talvex::transactions
