// Scripted sessions: keys from a script instead of a keyboard, screens written as snapshots.
//
// A key script holds keys in order. Characters stand for themselves (the script is UTF-8; each
// character becomes its CP437 byte, and a byte that is not UTF-8 is taken as it is). Names in
// angle brackets are keys without a character: <Enter> <Esc> <Tab> <S-Tab> <BS> <Del> <Ins>
// <Home> <End> <PgUp> <PgDn> <Up> <Down> <Left> <Right> <F1> ... <F10>, <A-x> (Alt with a letter
// or digit), <C-x> (Ctrl with a letter), <lt> (a literal "<"), and <Snap>, which is no key but
// writes a snapshot at that point. Line ends (LF, CR LF, CR) are not keys; a line whose first
// character is "#" is a comment. An unknown name, or a "<" without its ">" on the same line, is
// an error naming the line.
//
// A snapshot is a header line "=== snapshot N rows=R cursor=COL,ROW ===" (N counts from 1)
// followed by R lines of exactly 80 characters, the screen's text in UTF-8 with trailing spaces
// kept; with attributes on, R more lines of 160 lower-case hex digits, the attribute byte of
// every cell. Every line ends in LF.
//
// When the program asks for a key and the script has none left, the backend writes a final
// snapshot and then, as configured, ends the process with status 3 (sessions) or throws
// KeysExhausted (in-process tests, so that a test that goes astray fails instead of hanging).
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/screen.h"

namespace talvex::screen {

struct ScriptStep {
  Key key = kNoKey;   // the key, when `snap` is false
  bool snap = false;  // <Snap>: write a snapshot here
  int line = 0;       // the script line it came from (1-based)
};

// Parses a key script. Returns false with `error` set to "line N: ..." for the first bad line;
// `steps` then holds nothing.
bool parseKeyScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error);

// The key a bracketed name stands for, `name` given without its brackets ("Enter", "A-x").
// Returns false for an unknown name and for "Snap", which is not a key.
bool keyFromName(const std::string& name, Key& key);

// The screen as UTF-8 text: its rows, each exactly 80 characters, each ended by LF.
std::string screenText(const Screen& screen);
// The attribute lines of a snapshot: one line of 160 lower-case hex digits per row, each ended
// by LF.
std::string screenAttrText(const Screen& screen);
// One whole snapshot as described above.
std::string formatSnapshot(const Screen& screen, int number, int cursorCol, int cursorRow,
                           bool withAttributes);

// Thrown by a backend configured to throw when the script runs out of keys.
class KeysExhausted : public std::runtime_error {
 public:
  KeysExhausted() : std::runtime_error("the key script ran out while a key was awaited") {}
};

class ScriptedBackend : public Backend {
 public:
  enum class WhenKeysRunOut { kExitStatus3, kThrow };

  struct Options {
    // Appends snapshots to this file; empty: snapshots are kept in memory (snapshotText()),
    // or dropped when keepInMemory is false.
    std::string snapshotPath;
    bool keepInMemory = true;
    bool withAttributes = false;
    WhenKeysRunOut whenKeysRunOut = WhenKeysRunOut::kExitStatus3;
  };

  ScriptedBackend(std::vector<ScriptStep> steps, Options options);

  void present(const Screen& screen, int cursorCol, int cursorRow, bool cursorVisible) override;
  // Writes a snapshot for each <Snap> before the next key and returns that key. With no key
  // left: the final snapshot, then status 3 or KeysExhausted.
  Key readKey(const Screen& screen, int cursorCol, int cursorRow) override;
  void rowsChanged(int rows) override;
  void shutdown() override {}
  bool scripted() const override { return true; }

  // Writes one snapshot of `screen` now.
  void snapshot(const Screen& screen, int cursorCol, int cursorRow);
  int snapshotCount() const { return snapshotCount_; }
  // The snapshots written so far when they are kept in memory.
  const std::string& snapshotText() const { return memory_; }
  // The most recent snapshot's screen text (as screenText), empty before the first.
  const std::string& lastScreen() const { return lastScreen_; }
  // Keys not yet read (snapshot steps not counted).
  std::size_t keysLeft() const;

 private:
  std::vector<ScriptStep> steps_;
  std::size_t next_ = 0;
  Options options_;
  int snapshotCount_ = 0;
  std::string memory_;
  std::string lastScreen_;
};

// Installs a console over a scripted backend reading `keys` (script text as above), snapshots
// in memory, throwing KeysExhausted when the keys run out. Returns the backend, owned by the
// console. A script that does not parse is a fault of the calling test: the message is printed
// and the process aborts. REQUIRES: `keys` parses.
ScriptedBackend& installScriptedConsole(const std::string& keys, bool withAttributes = false);

// The scripted backend of a session from the environment: TALVEX_KEYS (the script file),
// TALVEX_SCREEN (snapshot file), TALVEX_SCREEN_ATTRS=1. Returns null and sets `error` when the
// script cannot be read or does not parse ("FILE line N: ..."). REQUIRES: TALVEX_KEYS is set.
std::unique_ptr<ScriptedBackend> scriptedBackendFromEnvironment(std::string& error);

}  // namespace talvex::screen
