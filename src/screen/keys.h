// Keys as the toolkit sees them: one int per key press.
//
// Codes 1-255 are characters (CP437 bytes; Enter, Tab, Esc and Backspace keep their ASCII codes
// 13, 9, 27 and 8). Keys without a character have codes from 256 up. Alt+letter/digit and
// Ctrl+letter have codes of their own so they never collide with characters.
#pragma once

#include <string>

namespace talvex::screen {

using Key = int;

inline constexpr Key kNoKey = 0;
inline constexpr Key kBackspace = 8;
inline constexpr Key kTab = 9;
inline constexpr Key kEnter = 13;
inline constexpr Key kEsc = 27;

inline constexpr Key kShiftTab = 256;
inline constexpr Key kDelete = 257;
inline constexpr Key kInsert = 258;
inline constexpr Key kHome = 259;
inline constexpr Key kEnd = 260;
inline constexpr Key kPgUp = 261;
inline constexpr Key kPgDn = 262;
inline constexpr Key kUp = 263;
inline constexpr Key kDown = 264;
inline constexpr Key kLeft = 265;
inline constexpr Key kRight = 266;
inline constexpr Key kF1 = 271;  // kF1 + n - 1 is Fn, n = 1..12
inline constexpr Key kF2 = 272;
inline constexpr Key kF3 = 273;
inline constexpr Key kF4 = 274;
inline constexpr Key kF5 = 275;
inline constexpr Key kF6 = 276;
inline constexpr Key kF7 = 277;
inline constexpr Key kF8 = 278;
inline constexpr Key kF9 = 279;
inline constexpr Key kF10 = 280;
inline constexpr Key kF11 = 281;
inline constexpr Key kF12 = 282;
inline constexpr Key kAltBase = 512;   // kAltBase + 'a'..'z' or '0'..'9' (letters lower-cased)
inline constexpr Key kCtrlBase = 768;  // kCtrlBase + 'a'..'z'

constexpr Key altKey(char c) { return kAltBase + ((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c); }
constexpr Key ctrlKey(char c) { return kCtrlBase + ((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c); }
constexpr bool isCharKey(Key k) { return k >= 1 && k <= 255; }
constexpr bool isAltKey(Key k) { return k >= kAltBase && k < kAltBase + 256; }
// The letter or digit of an Alt key (lower case), 0 for any other key.
constexpr char altLetter(Key k) { return isAltKey(k) ? static_cast<char>(k - kAltBase) : 0; }

// The script name of a key: "a", "<Enter>", "<F10>", "<A-x>", "<lt>" ... (as in key files);
// F11 and F12, which key scripts do not name, are "<F11>" and "<F12>".
std::string keyName(Key k);

}  // namespace talvex::screen
