#include "transactions/record/six_byte_real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace talvex::transactions {
namespace {

std::string hex(const SixByteReal& b) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (i) out += ' ';
    out += digits[b[i] >> 4];
    out += digits[b[i] & 15];
  }
  return out;
}

// The 40-bit mantissa (leading 1 included) of an encoded nonzero value.
std::uint64_t mantissaOf(const SixByteReal& b) {
  std::uint64_t f = b[5] & 0x7F;
  for (int i = 4; i >= 1; --i) f = (f << 8) | b[i];
  return f | (std::uint64_t{1} << 39);
}

TEST(SixByteReal, EncodesKnownValues) {
  struct Case {
    double value;
    const char* bytes;
  };
  const Case cases[] = {
      {100, "87 00 00 00 00 48"},
      {0.009, "7A 7F 6A BC 74 13"},  // truncating would give 7A 7E ...
      {1, "81 00 00 00 00 00"},
      {-1, "81 00 00 00 00 80"},
      {0.5, "80 00 00 00 00 00"},
      {17.5, "85 00 00 00 00 0C"},
      {0.1, "7D CD CC CC CC 4C"},  // the last byte rounds up to CD
      {-0.1, "7D CD CC CC CC CC"},
      {0, "00 00 00 00 00 00"},
      {-0.0, "00 00 00 00 00 00"},
      {NAN, "00 00 00 00 00 00"},
      {1e-300, "00 00 00 00 00 00"},  // below the format's range
      {1e300, "FF FF FF FF FF 7F"},   // above it: the largest value
      {-INFINITY, "FF FF FF FF FF FF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hex(toSixByteReal(c.value)), c.bytes) << "value " << c.value;
  }
}

TEST(SixByteReal, DecodesKnownBytes) {
  struct Case {
    SixByteReal bytes;
    double value;
  };
  const Case cases[] = {
      {{0x87, 0, 0, 0, 0, 0x48}, 100},
      {{0x81, 0, 0, 0, 0, 0x80}, -1},
      {{0x85, 0, 0, 0, 0, 0x0C}, 17.5},
      {{0x00, 0x12, 0x34, 0x56, 0x78, 0x9A}, 0},  // exponent 0: zero whatever follows
      {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
      {{0x01, 0, 0, 0, 0, 0}, std::ldexp(1.0, -128)},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, std::ldexp(2.0 - std::ldexp(1.0, -39), 126)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fromSixByteReal(c.bytes), c.value) << hex(c.bytes);
  }
  EXPECT_NEAR(fromSixByteReal(SixByteReal{0x7A, 0x7F, 0x6A, 0xBC, 0x74, 0x13}), 0.009, 1e-15);
}

// Every encoding must be the nearest 6-byte value: neither neighbour of the mantissa is closer,
// and encoding the decoded value gives the same bytes back.
void expectNearest(double value) {
  const SixByteReal b = toSixByteReal(value);
  ASSERT_NE(b[0], 0) << value;
  const double decoded = fromSixByteReal(b);
  const double magnitude = std::fabs(value);
  const std::uint64_t m = mantissaOf(b);
  const int scale = b[0] - 129 - 39;
  const double below = std::ldexp(static_cast<double>(m - 1), scale);
  const double above = std::ldexp(static_cast<double>(m + 1), scale);
  const double error = std::fabs(std::fabs(decoded) - magnitude);
  EXPECT_LE(error, std::fabs(magnitude - below)) << value;
  EXPECT_LE(error, std::fabs(above - magnitude)) << value;
  EXPECT_EQ(std::signbit(decoded), std::signbit(value)) << value;
  EXPECT_EQ(toSixByteReal(decoded), b) << value;
}

TEST(SixByteReal, TwoDecimalAmountsOverTheWholeRangeRoundTrip) {
  // Fixed pseudo-random cents plus the boundaries, both signs. Cents survive exactly below
  // 2^33 (the 40-bit mantissa); amounts up to 999,999,999.99 are checked.
  std::uint64_t state = 12345;
  auto nextCents = [&state](std::int64_t limit) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::int64_t>((state >> 20) % static_cast<std::uint64_t>(limit)) + 1;
  };
  std::int64_t fixed[] = {1, 5, 9, 10, 99, 100, 101, 12345, 999999, 100000000, 99999999999};
  for (std::int64_t cents : fixed) {
    for (int sign : {1, -1}) {
      const double value = sign * static_cast<double>(cents) / 100.0;
      expectNearest(value);
      EXPECT_EQ(std::llround(fromSixByteReal(toSixByteReal(value)) * 100), sign * cents);
    }
  }
  for (std::int64_t limit : {std::int64_t{1000}, std::int64_t{10000000}, std::int64_t{99999999999}}) {
    for (int i = 0; i < 2000; ++i) {
      const std::int64_t cents = nextCents(limit) * (i % 2 ? -1 : 1);
      const double value = static_cast<double>(cents) / 100.0;
      expectNearest(value);
      ASSERT_EQ(std::llround(fromSixByteReal(toSixByteReal(value)) * 100), cents) << value;
    }
  }
}

TEST(SixByteReal, LargeValuesAreStillTheNearest) {
  for (double value : {9999999999.99, -123456789012.34, 1e20, 3e-30}) expectNearest(value);
}

TEST(SixByteReal, FourDecimalVatRoundTrips) {
  for (std::int64_t tenThousandths = 1; tenThousandths < 2000000; tenThousandths += 997) {
    const double value = static_cast<double>(tenThousandths) / 10000.0;
    expectNearest(value);
    ASSERT_EQ(std::llround(fromSixByteReal(toSixByteReal(value)) * 10000), tenThousandths);
  }
}

TEST(SixByteReal, RoundingCarriesIntoTheExponent) {
  // Just below 2: the mantissa rounds up to 2^40 and the exponent goes up by one.
  const double almostTwo = 2.0 - std::ldexp(1.0, -45);
  EXPECT_EQ(hex(toSixByteReal(almostTwo)), "82 00 00 00 00 00");
  // Just below 1 + half an ulp rounds down to 1; half an ulp exactly rounds away from zero.
  EXPECT_EQ(hex(toSixByteReal(1.0 + std::ldexp(1.0, -41))), "81 00 00 00 00 00");
  EXPECT_EQ(hex(toSixByteReal(1.0 + std::ldexp(1.0, -40))), "81 01 00 00 00 00");
}

// Encoding and decoding against the arithmetic of the format, worked out here with frexp and
// ldexp, over doubles of every exponent (random bit patterns, ties among them) and random bytes.
TEST(SixByteReal, AgreesWithTheArithmeticOverEveryExponent) {
  auto expected = [](double value) {
    SixByteReal out{};
    if (value == 0 || std::isnan(value)) return out;
    int e = 0;
    const double m = std::frexp(std::fabs(value), &e);
    std::uint64_t mantissa = std::isinf(value) ? 0 : static_cast<std::uint64_t>(std::floor(std::ldexp(m, 40) + 0.5));
    int exponent = e - 1 + 129;
    if (mantissa == (std::uint64_t{1} << 40)) {
      mantissa >>= 1;
      ++exponent;
    }
    if (!std::isinf(value) && exponent < 1) return out;
    if (std::isinf(value) || exponent > 255) {
      exponent = 255;
      mantissa = (std::uint64_t{1} << 40) - 1;
    }
    out[0] = static_cast<std::uint8_t>(exponent);
    for (int i = 1; i <= 5; ++i) out[i] = static_cast<std::uint8_t>(mantissa >> (8 * (i - 1)));
    out[5] = static_cast<std::uint8_t>((out[5] & 0x7F) | (std::signbit(value) ? 0x80 : 0));
    return out;
  };
  std::uint64_t state = 777;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state;
  };
  for (int i = 0; i < 300000; ++i) {
    std::uint64_t bits = next();
    if (i % 3 == 0) bits &= ~((std::uint64_t{1} << 12) - 1);     // exactly halfway or below
    if (i % 3 == 1) bits |= (std::uint64_t{1} << 13) - 1;        // just below the next value
    if (i % 5 == 0) bits = (bits & ~(std::uint64_t{0x7FF} << 52)) |  // near the format's range
                           (static_cast<std::uint64_t>(1023 - 130 + next() % 260) << 52);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    ASSERT_EQ(hex(toSixByteReal(value)), hex(expected(value))) << value;
  }
  for (double edge : {std::ldexp(1.0, -128), std::ldexp(1.0, -129), std::ldexp(1.0, 127),
                      std::ldexp(1.0, 127) - std::ldexp(1.0, 86), HUGE_VAL, -HUGE_VAL,
                      std::ldexp(1.0, -1074), -0.0}) {
    EXPECT_EQ(hex(toSixByteReal(edge)), hex(expected(edge))) << edge;
  }
  for (int i = 0; i < 300000; ++i) {
    SixByteReal b{};
    const std::uint64_t bits = next();
    for (int j = 0; j < 6; ++j) b[j] = static_cast<std::uint8_t>(bits >> (8 * j));
    if (b[0] == 0) continue;
    const double magnitude = std::ldexp(static_cast<double>(mantissaOf(b)), b[0] - 129 - 39);
    ASSERT_EQ(fromSixByteReal(b), (b[5] & 0x80) ? -magnitude : magnitude) << hex(b);
  }
}

}  // namespace
}  // namespace talvex::transactions
