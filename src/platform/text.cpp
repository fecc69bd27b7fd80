/*
 * Changes case, pads, cuts and trims byte strings, returning each result as a new value. Only the
 * space character counts as blank, so tabs survive trimming.
 */
#include "platform/text.h"

namespace talvex::platform {

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string upperAscii(std::string text) {
  for (char& c : text) c = upperAscii(c);
  return text;
}

std::string lowerAscii(std::string text) {
  for (char& c : text) c = lowerAscii(c);
  return text;
}

std::string fitted(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  // Only lengthens here, as the cut is already made: "AB" at width 4 becomes "AB" and two spaces.
  out.resize(width, ' ');
  return out;
}

std::string paddedTo(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string rightAligned(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ' ') + text;
}

std::string fittedRight(const std::string& text, std::size_t width) {
  // Overlong text loses its end, not its start: "12345" at width 3 gives "123".
  if (text.size() >= width) return text.substr(0, width);
  return std::string(width - text.size(), ' ') + text;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  // For "  AB " first is 2 and the last non-space is 3, so 3 - 2 + 1 = 2 characters are kept.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string trimmedRight(const std::string& text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string withoutSpaces(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

}  // namespace talvex::platform
