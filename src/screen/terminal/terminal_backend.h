// The terminal backend: shows the screen on a Linux terminal through ncursesw and reads keys.
//
// Output: each cell's CP437 byte is drawn as its Unicode character; the attribute byte gives
// the 16 DOS colours (foreground in the low four bits, background in the high four). The high
// bit of the background, blink on a DOS display, is shown as a bright background when the
// terminal has 16 colours and dropped otherwise; terminals with 8 colours show bright
// foregrounds in bold, terminals without colours show any non-black background reversed.
// A terminal larger than the screen shows it in its top left corner.
//
// Input: the bytes from the terminal go through a KeyDecoder (key_decoder.h) that knows the
// fixed forms of the common terminals and the key strings of the terminal's terminfo entry;
// an escape sequence of no known key is ignored, a lone ESC is Esc once no more bytes follow
// within the decoder's wait. Ctrl+C is taken as below.
//
// Resizing: while the terminal is smaller than the screen, a message asking for a larger
// terminal is shown instead and keys are ignored until it is large enough again.
// Signals: SIGINT, SIGTERM and SIGHUP are taken at the next point where the program waits for
// a key or shows the screen (so no write is cut in half): the terminal is restored and the
// program ends with status 128 + the signal number, atexit handlers run. A second such signal
// while one is pending restores the terminal modes at once and ends the program by the signal.
// Ctrl+C typed at the terminal counts as SIGINT (the terminal is in raw mode, so the key arrives
// as input, at a point where the program waits for a key); no widget uses Ctrl+C as a key.
#pragma once

#include <memory>
#include <string>

#include "screen/screen.h"
#include "screen/terminal/key_decoder.h"

namespace talvex::screen::terminal {

class TerminalBackend : public Backend {
 public:
  // Takes over the terminal on standard input and output for a screen of `rows` rows.
  // Returns null with `error` set (the terminal untouched or restored) when standard input or
  // output is not a terminal, the terminal cannot be used, or it is smaller than 80 x `rows`.
  static std::unique_ptr<TerminalBackend> open(int rows, std::string& error);
  ~TerminalBackend() override;

  void present(const Screen& screen, int cursorCol, int cursorRow, bool cursorVisible) override;
  Key readKey(const Screen& screen, int cursorCol, int cursorRow) override;
  bool supportsRows(int rows) const override;
  void rowsChanged(int rows) override;
  void shutdown() override;
  bool scripted() const override { return false; }
  // Where TERM names an xterm, rxvt, screen or tmux terminal: the terminal's own title is
  // pushed on its title stack the first time, `title` (as UTF-8, control characters left out)
  // set with OSC 2, and the old title popped again at shutdown. Elsewhere nothing is written.
  void setTitle(const std::string& title) override;
  // Reads what is waiting on the terminal and drops it; a Ctrl+C among it still ends the
  // program as SIGINT does.
  void dropTypedKeys() override;

  // Rings the terminal bell once.
  void bell();

 private:
  TerminalBackend() = default;
  bool start(int rows, std::string& error);
  void draw(const Screen& screen, int cursorCol, int cursorRow, bool cursorVisible);
  void drawTooSmall();
  bool bigEnough() const;
  void takeSignals();
  void resized();
  int colourPair(Attr attr, unsigned& extra) const;

  bool active_ = false;
  int rows_ = 25;
  int colourMode_ = 0;  // 0 none, 8 or 16 colours
  bool sharedDefaultPair_ = false;  // light gray on black drawn with the terminal's pair 0
  KeyDecoder decoder_;
  bool takesTitles_ = false;
  bool titlePushed_ = false;
  std::string title_;
  // The last screen shown, to redraw it after a resize.
  const Screen* lastScreen_ = nullptr;
  int lastCol_ = 1, lastRow_ = 1;
  bool lastVisible_ = false;
};

}  // namespace talvex::screen::terminal
