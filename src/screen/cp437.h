// Code page 437, the character set of every text in the program, and its Unicode equivalents.
//
// Every byte 0-255 has exactly one Unicode character: 32-126 are ASCII, 1-31 and 127 are the
// PC glyphs (smileys, arrows, ...), 128-255 the accented letters, box drawing, shades and
// symbols (156 is "£"), 255 is the no-break space. Byte 0 shows as a space, so a cell that
// was never written is blank. Converting back, every character of the table maps to its byte
// (1-255; the space to 32), plus the look-alikes U+03B2 (β, as ß) and U+03BC (μ, as µ);
// control characters U+0000-U+001F and characters outside the code page have no byte.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace talvex::screen {

// The Unicode code point that CP437 byte `b` shows as.
char32_t cp437ToUnicode(std::uint8_t b);

// Appends the UTF-8 encoding of `cp` to `out` (code points above 0x10FFFF become U+FFFD).
void appendUtf8(std::string& out, char32_t cp);

// CP437 bytes to UTF-8, one character per byte.
std::string cp437ToUtf8(std::string_view bytes);

// The CP437 byte for `cp`. Returns false (byte unchanged) when the code page has no byte for
// it (control characters, characters outside the code page).
bool unicodeToCp437(char32_t cp, std::uint8_t& byte);

// UTF-8 to CP437: each character becomes its byte, or `replacement` when there is none.
// A malformed UTF-8 sequence counts as one character per bad byte.
std::string utf8ToCp437(std::string_view utf8, char replacement = '?');

// Decodes one UTF-8 character from the front of `utf8`. Returns the number of bytes used
// (at least 1 for non-empty input) and sets `cp`; a malformed sequence uses one byte and
// gives U+FFFD. Returns 0 for empty input.
std::size_t decodeUtf8(std::string_view utf8, char32_t& cp);

// Bytes the program draws with.
namespace cp437 {
inline constexpr std::uint8_t kArrowUp = 24;
inline constexpr std::uint8_t kArrowDown = 25;
inline constexpr std::uint8_t kArrowRight = 26;
inline constexpr std::uint8_t kArrowLeft = 27;
inline constexpr std::uint8_t kPound = 156;
inline constexpr std::uint8_t kLightShade = 176;
inline constexpr std::uint8_t kMediumShade = 177;
inline constexpr std::uint8_t kDarkShade = 178;
inline constexpr std::uint8_t kFullBlock = 219;
// Single-line box drawing.
inline constexpr std::uint8_t kVertical = 179;
inline constexpr std::uint8_t kHorizontal = 196;
inline constexpr std::uint8_t kTopLeft = 218;
inline constexpr std::uint8_t kTopRight = 191;
inline constexpr std::uint8_t kBottomLeft = 192;
inline constexpr std::uint8_t kBottomRight = 217;
// Double-line box drawing.
inline constexpr std::uint8_t kDoubleVertical = 186;
inline constexpr std::uint8_t kDoubleHorizontal = 205;
inline constexpr std::uint8_t kDoubleTopLeft = 201;
inline constexpr std::uint8_t kDoubleTopRight = 187;
inline constexpr std::uint8_t kDoubleBottomLeft = 200;
inline constexpr std::uint8_t kDoubleBottomRight = 188;
}  // namespace cp437

}  // namespace talvex::screen
