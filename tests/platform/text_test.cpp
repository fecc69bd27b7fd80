// The byte-string helpers: case of ASCII letters only, exact widths, whole texts kept.
#include "platform/text.h"

#include <gtest/gtest.h>

namespace talvex::platform {
namespace {

// Bytes above 127 must pass through unchanged in both directions, whatever letters a code page
// gives them.
TEST(Text, CaseChangesTouchAsciiLettersOnly) {
  EXPECT_EQ(upperAscii(std::string("abz AZ 09 \x81\x9a")), "ABZ AZ 09 \x81\x9a");
  EXPECT_EQ(lowerAscii(std::string("ABZ az 09 \x9a\x81")), "abz az 09 \x9a\x81");
  EXPECT_EQ(upperAscii('q'), 'Q');
  EXPECT_EQ(lowerAscii('@'), '@');  // the byte before 'A'
  EXPECT_EQ(upperAscii('{'), '{');  // the byte after 'z'
}

// One text and width with the result expected from each of the three helpers: fitted, paddedTo and
// rightAligned.
struct WidthCase {
  std::string text;
  std::size_t width;
  std::string fitted, padded, right;
};

TEST(Text, WidthsCutOnlyWhereTheHelperSaysSo) {
  // Only fitted() cuts: "abcdef" at width 4 becomes "abcd", while the other two return it whole.
  // At width 0 that leaves fitted() with nothing.
  const WidthCase cases[] = {
      {"", 3, "   ", "   ", "   "},
      {"ab", 4, "ab  ", "ab  ", "  ab"},
      {"abcd", 4, "abcd", "abcd", "abcd"},
      {"abcdef", 4, "abcd", "abcdef", "abcdef"},
      {"abc", 0, "", "abc", "abc"},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.text + "/" + std::to_string(c.width));
    EXPECT_EQ(fitted(c.text, c.width), c.fitted);
    EXPECT_EQ(paddedTo(c.text, c.width), c.padded);
    EXPECT_EQ(rightAligned(c.text, c.width), c.right);
  }
}

// Pads on the left but still cuts at the end: "abcdef" gives "abcd", not "cdef".
TEST(Text, FittedRightCutsToItsFirstCharacters) {
  EXPECT_EQ(fittedRight("ab", 4), "  ab");
  EXPECT_EQ(fittedRight("abcdef", 4), "abcd");
}

TEST(Text, TrimmingRemovesSpacesAtTheEndsOnly) {
  EXPECT_EQ(trimmed("  a b  "), "a b");
  EXPECT_EQ(trimmedRight("ab c  "), "ab c");
  EXPECT_EQ(trimmedRight("  a"), "  a");
  // Text of nothing but spaces trims to empty from either side.
  for (const char* blank : {"", "   "}) {
    EXPECT_EQ(trimmed(blank), "");
    EXPECT_EQ(trimmedRight(blank), "");
  }
}

TEST(Text, WithoutSpacesRemovesEverySpaceAndNothingElse) {
  EXPECT_EQ(withoutSpaces(" c:\\ old  data "), "c:\\olddata");
  // Tabs are not spaces here and stay.
  EXPECT_EQ(withoutSpaces("\t-\t"), "\t-\t");
  EXPECT_EQ(withoutSpaces("   "), "");
}

}  // namespace
}  // namespace talvex::platform
