// SixByteReal: the 6-byte binary floating-point format of amounts and VAT in records.
//
//   byte 0      exponent, biased by 129; 0 means the value 0 whatever the other bytes hold
//   bytes 1-5   mantissa, least significant byte first; bit 7 of byte 5 is the sign
//               (1 = negative), the other 39 bits the fraction f of a normalised mantissa
//               whose leading 1 is not stored
//   value = (-1)^sign x (1 + f / 2^39) x 2^(exponent - 129)
//
// Decoding is exact in a double. Encoding rounds the fraction to the nearest 39-bit value
// (halfway cases away from zero), so 0.009 is 7A 7F 6A BC 74 13 and 100 is 87 00 00 00 00 48.
// Not errors: 0 and -0 encode as six zero bytes; a magnitude too small for the format
// (below 2^-128) encodes as 0; a magnitude too large (2^127 and above, or infinite) encodes
// as the largest value of that sign; NaN encodes as 0.
#pragma once

#include <array>
#include <cstdint>

namespace talvex::transactions {

using SixByteReal = std::array<std::uint8_t, 6>;

SixByteReal toSixByteReal(double value);
double fromSixByteReal(const SixByteReal& bytes);
// REQUIRES: bytes points at 6 readable bytes.
double fromSixByteReal(const std::uint8_t* bytes);

}  // namespace talvex::transactions
