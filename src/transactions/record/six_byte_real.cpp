#include "transactions/record/six_byte_real.h"

#include <cmath>
#include <cstring>

namespace talvex::transactions {

namespace {

constexpr int kBias = 129;
constexpr int kFractionBits = 39;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kFractionBits;
constexpr std::uint64_t kFractionMask = kHiddenBit - 1;

SixByteReal pack(int exponent, std::uint64_t fraction, bool negative) {
  // The six bytes as one little-endian word, stored at once.
  const std::uint64_t word = static_cast<std::uint64_t>(exponent & 0xFF) | (fraction << 8) |
                             (negative ? std::uint64_t{1} << 47 : 0);
  SixByteReal bytes;
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
  return bytes;
}

}  // namespace

// Both directions work on the bits of the IEEE double: its 52-bit fraction holds the 39 bits
// of ours and 13 more, and every exponent of ours is a normal double's.
SixByteReal toSixByteReal(double value) {
  if (value == 0 || std::isnan(value)) return SixByteReal{};
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  if (biased == 0x7FF) return pack(255, kFractionMask, negative);  // infinite
  if (biased == 0) return SixByteReal{};  // below 2^-1022: far too small for the format
  // |value| = v x 2^(biased - 1075) with v of 53 bits; the mantissa of ours is v / 2^13 rounded
  // to the nearest, halfway cases up, its leading 1 at bit 39.
  const std::uint64_t v = (std::uint64_t{1} << 52) | (bits & ((std::uint64_t{1} << 52) - 1));
  std::uint64_t mantissa = (v + (std::uint64_t{1} << 12)) >> 13;
  int exponent = biased - 1023 + kBias;
  if (mantissa == (kHiddenBit << 1)) {  // rounded up to the next power of two
    mantissa = kHiddenBit;
    ++exponent;
  }
  if (exponent < 1) return SixByteReal{};
  if (exponent > 255) return pack(255, kFractionMask, negative);
  return pack(exponent, mantissa & kFractionMask, negative);
}

double fromSixByteReal(const std::uint8_t* bytes) {
  if (bytes[0] == 0) return 0.0;
  std::uint64_t fraction = bytes[5] & 0x7F;
  for (int i = 4; i >= 1; --i) fraction = (fraction << 8) | bytes[i];
  const std::uint64_t biased = static_cast<std::uint64_t>(bytes[0] - kBias + 1023);
  const std::uint64_t bits = (static_cast<std::uint64_t>(bytes[5] & 0x80) << 56) | (biased << 52) |
                             (fraction << (52 - kFractionBits));
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double fromSixByteReal(const SixByteReal& bytes) { return fromSixByteReal(bytes.data()); }

}  // namespace talvex::transactions
