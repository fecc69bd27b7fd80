// Small helpers on byte strings of code page 437.
//
// Case changes touch the ASCII letters only: the letters above 127 keep their bytes, as names
// and table entries store them. Widths count bytes (one byte is one screen cell).
#pragma once

#include <cstddef>
#include <string>

namespace talvex::platform {

char upperAscii(char c);
char lowerAscii(char c);
std::string upperAscii(std::string text);
std::string lowerAscii(std::string text);

// `text` cut to its first `width` characters or padded with spaces to `width`: always exactly
// `width` long.
std::string fitted(const std::string& text, std::size_t width);
// `text` padded with spaces on the right to `width`; a longer text is kept whole.
std::string paddedTo(std::string text, std::size_t width);
// `text` with spaces before it to `width`; a longer text is kept whole.
std::string rightAligned(const std::string& text, std::size_t width);
// `text` right-aligned in exactly `width`: spaces before it, or cut to its first `width`
// characters when longer.
std::string fittedRight(const std::string& text, std::size_t width);
// `text` with every space removed.
std::string withoutSpaces(const std::string& text);
// `text` without the spaces at its start and end / at its end only.
std::string trimmed(const std::string& text);
std::string trimmedRight(const std::string& text);

}  // namespace talvex::platform
