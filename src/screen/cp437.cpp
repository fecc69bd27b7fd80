/*
 * Converts text between code page 437 and UTF-8, with Unicode code points as the step between. Two
 * tables indexed by byte serve one direction, and the reverse map is built from the same tables,
 * so both directions agree. cp437ToUtf8 looks up and encodes byte by byte; utf8ToCp437 takes one
 * character at a time off the front with decodeUtf8 and looks up its byte. Malformed input decodes
 * to U+FFFD, which has no byte and so comes out as the replacement.
 */
#include "screen/cp437.h"

#include <array>
#include <unordered_map>

namespace talvex::screen {
namespace {

// Unicode of bytes 0-31 (0 shows as a space) and 128-255; 32-126 are ASCII, 127 is U+2302.
constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// The index is the byte less 128, so position is everything: a dropped entry would still compile,
// shift all later ones and leave a zero at the end.
constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Built on the first call and kept for the rest of the run.
const std::unordered_map<char32_t, std::uint8_t>& reverseTable() {
  static const std::unordered_map<char32_t, std::uint8_t> table = [] {
    std::unordered_map<char32_t, std::uint8_t> t;
    // Starts at 1 because byte 0 shows as a space, and the space belongs to byte 32.
    for (int b = 1; b < 32; ++b) t.emplace(kLow[b], static_cast<std::uint8_t>(b));
    t.emplace(0x2302, 127);
    for (int b = 0; b < 128; ++b) t.emplace(kHigh[b], static_cast<std::uint8_t>(128 + b));
    // One way only: byte 225 converts back to U+00DF, so a beta does not survive a round trip.
    t.emplace(0x03B2, 225);  // beta, drawn as sharp s
    t.emplace(0x03BC, 230);  // mu, drawn as micro sign
    return t;
  }();
  return table;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t b) {
  if (b < 32) return kLow[b];
  if (b < 127) return b;
  if (b == 127) return 0x2302;
  return kHigh[b - 128];
}

void appendUtf8(std::string& out, char32_t cp) {
  // The substitute then takes the three-byte branch below.
  if (cp > 0x10FFFF) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // U+00A3 becomes C2 A3: the upper bits give 2, the lower six 23 hex.
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string cp437ToUtf8(std::string_view bytes) {
  std::string out;
  // Three bytes a character is enough, as the tables hold no code point above U+FFFF.
  out.reserve(bytes.size() * 3);
  for (char c : bytes) appendUtf8(out, cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

bool unicodeToCp437(char32_t cp, std::uint8_t& byte) {
  // 127 is left out because that byte stands for U+2302; U+007F itself fails in the table, as do
  // tabs and line ends.
  if (cp >= 32 && cp < 127) {
    byte = static_cast<std::uint8_t>(cp);
    return true;
  }
  const auto& table = reverseTable();
  auto it = table.find(cp);
  if (it == table.end()) return false;
  byte = it->second;
  return true;
}

// The first byte gives the length, the first bits of the value and the smallest value that length
// may encode. `minimum` is what exposes overlong forms later.
std::size_t decodeUtf8(std::string_view s, char32_t& cp) {
  if (s.empty()) return 0;
  const auto b0 = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    cp = 0xFFFD;
    return 1;
  }
  // A sequence cut off at the end gives up one byte per call, so E2 96 alone yields U+FFFD twice.
  if (s.size() < len) {
    cp = 0xFFFD;
    return 1;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) {
      cp = 0xFFFD;
      // Using only the first byte keeps what follows: C3 41 gives U+FFFD and then "A".
      return 1;
    }
    value = (value << 6) | (b & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are malformed.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    // C0 80 ends here: its value 0 is below the minimum of 80 hex for two bytes.
    cp = 0xFFFD;
    return 1;
  }
  cp = value;
  return len;
}

std::string utf8ToCp437(std::string_view utf8, char replacement) {
  std::string out;
  // Each character uses at least one input byte and gives one output byte, so the result is never
  // longer than the input.
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    char32_t cp = 0;
    const std::size_t used = decodeUtf8(utf8, cp);
    // Decoding non-empty text uses at least one byte, so the loop ends even on malformed input.
    utf8.remove_prefix(used);
    std::uint8_t byte = 0;
    out += unicodeToCp437(cp, byte) ? static_cast<char>(byte) : replacement;
  }
  return out;
}

}  // namespace talvex::screen
