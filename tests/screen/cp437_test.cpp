/*
 * Checks the mapping between code page 437 bytes and Unicode in both directions, and the UTF-8
 * decoding under it. A table written by hand fixes what chosen bytes look like; the round trip
 * then covers the rest but could not notice a mistake shared by both directions. The last two
 * tests cover characters with no byte and malformed input.
 */
#include "screen/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace talvex::screen {
namespace {

TEST(Cp437, BytesShowAsTheirCharacters) {
  struct Case {
    int byte;
    const char* utf8;
  };
  const Case cases[] = {
      {0, " "},        {32, " "},        {65, "A"},        {126, "~"},
      {1, "\u263A"},   {24, "\u2191"},   {25, "\u2193"},   {26, "\u2192"},   {27, "\u2190"},
      {127, "\u2302"}, {128, "\u00C7"},  {156, "\u00A3"},  {176, "\u2591"},  {177, "\u2592"},
      {178, "\u2593"}, {179, "\u2502"},  {196, "\u2500"},  {218, "\u250C"},  {191, "\u2510"},
      {192, "\u2514"}, {217, "\u2518"},  {186, "\u2551"},  {205, "\u2550"},  {201, "\u2554"},
      {187, "\u2557"}, {200, "\u255A"},  {188, "\u255D"},  {219, "\u2588"},  {225, "\u00DF"},
      {227, "\u03C0"}, {253, "\u00B2"},  {255, "\u00A0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8) << "byte " << c.byte;
  }
}

TEST(Cp437, EveryByteComesBackFromItsCharacter) {
  // Starts at 1 because byte 0 shows as a space, and a space comes back as byte 32.
  for (int b = 1; b < 256; ++b) {
    std::uint8_t back = 0;
    ASSERT_TRUE(unicodeToCp437(cp437ToUnicode(static_cast<std::uint8_t>(b)), back)) << b;
    EXPECT_EQ(back, b);
    EXPECT_EQ(utf8ToCp437(cp437ToUtf8(std::string(1, static_cast<char>(b)))),
              std::string(1, static_cast<char>(b)));
  }
}

TEST(Cp437, CharactersOutsideTheCodePageHaveNoByte) {
  // The 7 is a marker: the three failed lookups below must leave the output untouched.
  std::uint8_t byte = 7;
  EXPECT_FALSE(unicodeToCp437(U'\u20AC', byte));  // euro sign
  EXPECT_FALSE(unicodeToCp437(U'\n', byte));
  EXPECT_FALSE(unicodeToCp437(0, byte));
  EXPECT_EQ(byte, 7);
  EXPECT_TRUE(unicodeToCp437(U'\u03B2', byte));  // beta, shown as sharp s
  EXPECT_EQ(byte, 225);
  EXPECT_EQ(utf8ToCp437("\u00A3 5 \u20AC"), "\x9c 5 ?");
  EXPECT_EQ(utf8ToCp437("x\u20ACy", '_'), "x_y");
}

TEST(Cp437, MalformedUtf8CountsOneCharacterPerBadByte) {
  EXPECT_EQ(utf8ToCp437("a\xC3"), "a?");              // cut short
  // The literal is split because a hex escape takes every hex digit after it, and b is one.
  EXPECT_EQ(utf8ToCp437("\xC0\xAF" "b"), "??b");      // overlong "/"
  EXPECT_EQ(utf8ToCp437("\xED\xA0\x80"), "???");      // surrogate
  EXPECT_EQ(utf8ToCp437("\xFF" "c"), "?c");
  char32_t cp = 0;
  EXPECT_EQ(decodeUtf8("\xF0\x9F\x98\x80", cp), 4u);
  EXPECT_EQ(cp, 0x1F600u);
  EXPECT_EQ(decodeUtf8("", cp), 0u);
}

}  // namespace
}  // namespace talvex::screen
