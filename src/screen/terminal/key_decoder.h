// KeyDecoder: turns the bytes a terminal sends into the program's keys.
//
// Known escape sequences are the fixed forms that xterm, tmux, screen, rxvt and the Linux
// console send for the arrows, Home, End, Ins, Del, PgUp, PgDn, F1-F12 and Shift+Tab, plus
// whatever the terminal's terminfo entry adds (`addSequence`, later entries win). Any other
// complete escape sequence (CSI, SS3, a key with modifiers) is consumed and ignored: it is
// never taken as Esc followed by characters.
//
// Time is an input. An ESC that could start a sequence is held until more bytes arrive or
// `kEscapeWaitMs` have passed since the last bytes came; then a lone ESC is the Esc key, ESC
// with a letter or digit is Alt with it, and an unfinished sequence is dropped.
//
// Other bytes: CR and LF are Enter, TAB is Tab, 8 and 127 Backspace, 1-26 Ctrl+letter (3 is
// Ctrl+C, which the caller decides about), printable ASCII stands for itself, UTF-8 characters
// become their CP437 bytes; characters without one and malformed UTF-8 are dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "screen/keys.h"

namespace talvex::screen::terminal {

class KeyDecoder {
 public:
  static constexpr int kEscapeWaitMs = 100;

  // A decoder that knows the fixed forms.
  KeyDecoder();

  // Makes `bytes` decode as `key`. Only sequences of two or more bytes starting with ESC are
  // taken; other strings (a terminfo "kbs" of one byte, say) are left to the byte rules.
  void addSequence(std::string_view bytes, Key key);

  // Adds the key strings of a terminfo entry: `lookup` gives a capability's string ("" when the
  // entry has none).
  void addTerminfoKeys(const std::function<std::string(const char* capability)>& lookup);

  // Appends bytes read from the terminal at time `nowMs`.
  void feed(std::string_view bytes, std::int64_t nowMs);

  // The next key decodable at `nowMs`, or kNoKey when none is (nothing buffered, or an
  // unfinished sequence still within its wait).
  Key next(std::int64_t nowMs);

  // Decides every byte held now, as if their wait were over, and returns the keys; nothing is
  // held afterwards.
  std::vector<Key> takeAll();

  // Milliseconds after `nowMs` at which `next` decides about the bytes it holds back; -1 when
  // it holds none.
  int waitMs(std::int64_t nowMs) const;

 private:
  // Length of the sequence at the front of the buffer, or 0 when it is not complete yet.
  std::size_t sequenceLength(std::size_t from) const;
  // Decodes the front of the buffer; sets `length` to the bytes used, 0 when more are needed.
  Key decodeFront(std::size_t& length) const;
  // What the held-back front becomes once its wait is over; sets `length` to the bytes used.
  Key decodeAfterWait(std::size_t& length) const;

  std::map<std::string, Key, std::less<>> sequences_;
  std::string buffer_;
  std::int64_t lastInputMs_ = 0;
};

}  // namespace talvex::screen::terminal
