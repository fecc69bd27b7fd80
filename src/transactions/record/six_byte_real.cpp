#include "transactions/record/six_byte_real.h"

#include <cmath>

namespace talvex::transactions {

namespace {

constexpr int kBias = 129;
constexpr int kFractionBits = 39;
constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kFractionBits;
constexpr std::uint64_t kFractionMask = kHiddenBit - 1;

SixByteReal pack(int exponent, std::uint64_t fraction, bool negative) {
  SixByteReal bytes{};
  bytes[0] = static_cast<std::uint8_t>(exponent);
  for (int i = 1; i <= 5; ++i) {
    bytes[i] = static_cast<std::uint8_t>(fraction & 0xFF);
    fraction >>= 8;
  }
  if (negative) bytes[5] |= 0x80;
  return bytes;
}

}  // namespace

SixByteReal toSixByteReal(double value) {
  if (value == 0 || std::isnan(value)) return SixByteReal{};
  const bool negative = std::signbit(value);
  if (std::isinf(value)) return pack(255, kFractionMask, negative);

  int e = 0;
  const double m = std::frexp(std::fabs(value), &e);  // |value| = m * 2^e, 0.5 <= m < 1
  // m * 2^40 is the mantissa with its leading 1 at bit 39; the scaling is exact, and so is
  // adding one half (the value has at most 53 significant bits and lies below 2^40).
  std::uint64_t mantissa = static_cast<std::uint64_t>(std::floor(std::ldexp(m, 40) + 0.5));
  int exponent = e - 1 + kBias;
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
  const double magnitude =
      std::ldexp(static_cast<double>(fraction | kHiddenBit), bytes[0] - kBias - kFractionBits);
  return (bytes[5] & 0x80) ? -magnitude : magnitude;
}

double fromSixByteReal(const SixByteReal& bytes) { return fromSixByteReal(bytes.data()); }

}  // namespace talvex::transactions
