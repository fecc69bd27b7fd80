// The virtual text screen and the console session around it.
//
// `Screen` is a grid of cells, 80 columns by 25 or 50 rows, each a CP437 byte and a DOS
// attribute byte (background << 4 | foreground, the 16 DOS colours), as the DOS video buffer
// was. Coordinates are 1-based (column, row) as in the rest of the program: (1,1) is the top
// left. Writes outside the screen are clipped, never an error.
//
// `Console` owns the one screen of the run, a backend that shows it and reads keys, the cursor
// and the row mode. Widgets draw into `console().screen()` and call `console().readKey()`; the
// backend decides whether that is a terminal (ncursesw) or a scripted session (TALVEX_KEYS).
// Only backends talk to the terminal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "screen/keys.h"

namespace talvex::screen {

using Attr = std::uint8_t;

// DOS colours.
enum Colour : std::uint8_t {
  kBlack, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGray,
  kDarkGray, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta, kYellow, kWhite
};
constexpr Attr makeAttr(Colour fg, Colour bg) { return static_cast<Attr>((bg << 4) | fg); }

struct Cell {
  std::uint8_t ch = ' ';
  Attr attr = makeAttr(kLightGray, kBlack);
  bool operator==(const Cell&) const = default;
};

inline constexpr int kColumns = 80;

class Screen {
 public:
  explicit Screen(int rows = 25);

  int rows() const { return rows_; }
  int columns() const { return kColumns; }
  // Changes the row count (25 or 50; any count from 1 is accepted); the content is cleared.
  void setRows(int rows);

  const Cell& at(int col, int row) const;  // REQUIRES: inside the screen
  void put(int col, int row, std::uint8_t ch, Attr attr);
  // Writes CP437 bytes from (col,row) to the right, clipped at the right edge.
  void write(int col, int row, const std::string& text, Attr attr);
  // Changes only the attribute of `count` cells from (col,row).
  void setAttr(int col, int row, int count, Attr attr);
  void fill(int col1, int row1, int col2, int row2, std::uint8_t ch, Attr attr);
  void clear(Attr attr = makeAttr(kLightGray, kBlack));

  // A saved rectangle, for windows that restore what they covered.
  struct Region {
    int col1 = 1, row1 = 1, col2 = 0, row2 = 0;
    std::vector<Cell> cells;
  };
  Region save(int col1, int row1, int col2, int row2) const;
  void restore(const Region& region);

  // The text of one row as CP437 bytes (80 of them).
  std::string rowText(int row) const;

 private:
  int rows_;
  std::vector<Cell> cells_;
};

// What shows the screen and delivers keys: the ncursesw terminal or a scripted session.
class Backend {
 public:
  virtual ~Backend() = default;
  // Shows the screen as it is now, with the cursor at (col,row) when visible.
  virtual void present(const Screen& screen, int cursorCol, int cursorRow, bool cursorVisible) = 0;
  // Blocks for the next key. A scripted backend that has no keys left writes its final
  // snapshot and ends the process with status 3.
  virtual Key readKey(const Screen& screen, int cursorCol, int cursorRow) = 0;
  // True when the backend can show `rows` rows (a terminal that is tall enough).
  virtual bool supportsRows(int rows) const { (void)rows; return true; }
  // The row mode changed (25 or 50); a terminal backend checks the terminal is big enough.
  virtual void rowsChanged(int rows) = 0;
  // Restores the terminal (idempotent; also called from signal handlers' exit path).
  virtual void shutdown() = 0;
  // True for scripted sessions (no terminal; pauses are logged, not slept).
  virtual bool scripted() const = 0;
  // Puts `title` (CP437) in the terminal window's title bar where the terminal has one; other
  // backends ignore it (a scripted session's snapshots are the screen alone).
  virtual void setTitle(const std::string& title) { (void)title; }
  // Drops the keys typed so far and not yet read, so that keys typed during long work do not
  // answer the window that follows it unseen. Backends without a keyboard do nothing.
  virtual void dropTypedKeys() {}
};

class Console {
 public:
  explicit Console(std::unique_ptr<Backend> backend);

  Screen& screen() { return screen_; }
  Backend& backend() { return *backend_; }

  // Shows the screen and waits for a key.
  Key readKey();
  // Shows the screen without waiting.
  void refresh();

  void setCursor(int col, int row) { cursorCol_ = col; cursorRow_ = row; }
  void showCursor(bool visible) { cursorVisible_ = visible; }
  bool cursorVisible() const { return cursorVisible_; }
  int cursorCol() const { return cursorCol_; }
  int cursorRow() const { return cursorRow_; }

  // Switches between 25 and 50 rows (reports' tall display); the screen is cleared. When the
  // backend cannot show the rows asked for (a terminal too short for 50), the screen keeps 25
  // rows and the result is false; callers take screen().rows() as the row count either way.
  bool setRows(int rows);

  void shutdown();

  // The backend's window title and typed-key drop, as above.
  void setTitle(const std::string& title) { backend_->setTitle(title); }
  void dropTypedKeys() { backend_->dropTypedKeys(); }

 private:
  Screen screen_;
  std::unique_ptr<Backend> backend_;
  int cursorCol_ = 1, cursorRow_ = 1;
  bool cursorVisible_ = false;
};

// Starts the console of the run: a scripted backend when TALVEX_KEYS is set, else the ncursesw
// terminal. Prints a clear message and exits with status 1 when there is no usable terminal or
// it is too small, or status 2 when the key script cannot be read or has a key name it does not
// know (naming the line). Installs the platform's hooks: the terminal restore of the run-time
// error report, the bell (terminal only), the critical-error line; a scripted session tells the
// sound service so that pauses are not slept. A second call returns the same console.
// (Lives in talvex_terminal.)
Console& startConsole();
// True when TALVEX_KEYS is set, so that startConsole reads the keyboard from a script.
bool scriptedSessionRequested();
// The console started by startConsole, or one installed by tests. It is never destroyed (a
// console installed over it is), so that windows held by objects with static storage can still
// restore what they covered when those objects are destroyed as the program ends.
Console& console();
// Installs a console (tests use a scripted backend over a string of keys). Takes ownership.
void installConsole(std::unique_ptr<Console> console);
bool consoleStarted();

}  // namespace talvex::screen
