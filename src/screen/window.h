// Frames, titled windows and hot-keyed labels, drawn into a `Screen`.
//
// A `Window` covers a rectangle given in screen coordinates (1-based, frame included). Opening
// it saves the cells it covers, draws the frame and title and clears the inside; closing it (or
// destroying it) puts the saved cells back, so the screen is exactly as before. Windows are
// modal and nest: close them in the reverse order of opening (destruction order does that for
// windows on the stack). Positions given to a window's write operations are relative to its
// inside: (1,1) is the first cell inside the frame (the top left cell when there is no frame).
// Everything written is clipped to the inside; writing outside it is not an error.
//
// Labels with hot keys are written with the hot letter between tildes: " ~O~K " shows " OK "
// with the O in the hot attribute; the hot key is that letter, upper-cased. Only the first
// marked letter counts; a label without tildes has no hot key.
#pragma once

#include <string>

#include "screen/screen.h"

namespace talvex::screen {

enum class FrameStyle { kNone, kSingle, kDouble };

// The toolkit's colours. Windows and dialogs use these unless told otherwise.
namespace palette {
inline constexpr Attr kWindowText = makeAttr(kWhite, kBlue);
inline constexpr Attr kWindowFrame = makeAttr(kWhite, kBlue);
inline constexpr Attr kWindowTitle = makeAttr(kYellow, kBlue);
inline constexpr Attr kDialogText = makeAttr(kBlack, kLightGray);
inline constexpr Attr kDialogFrame = makeAttr(kWhite, kLightGray);
inline constexpr Attr kDialogTitle = makeAttr(kWhite, kLightGray);
inline constexpr Attr kButton = makeAttr(kBlack, kGreen);
inline constexpr Attr kButtonHot = makeAttr(kYellow, kGreen);
inline constexpr Attr kButtonFocused = makeAttr(kWhite, kCyan);
inline constexpr Attr kButtonFocusedHot = makeAttr(kYellow, kCyan);
inline constexpr Attr kField = makeAttr(kWhite, kBlue);
inline constexpr Attr kFieldFocused = makeAttr(kYellow, kBlue);
inline constexpr Attr kDisabled = makeAttr(kDarkGray, kLightGray);
inline constexpr Attr kHighlight = makeAttr(kBlack, kCyan);
inline constexpr Attr kHelpLine = makeAttr(kBlack, kCyan);
inline constexpr Attr kErrorLine = makeAttr(kWhite, kRed);
}  // namespace palette

// ---- Hot-keyed labels ----

// The label as shown: the tildes removed.
std::string hotLabelText(const std::string& label);
// The hot key of a label: its first marked letter or digit, upper-cased; 0 when none.
char hotLabelKey(const std::string& label);
// True when `key` chooses a label whose hot key is `hot`: the letter in either case, or Alt with
// it. Always false when `hot` is 0.
bool matchesHotKey(Key key, char hot);
// Writes the label at (col,row) in `attr`, the hot letter in `hotAttr`; clipped at the screen's
// edge. Returns the number of cells the shown label takes.
int writeHotLabel(Screen& screen, int col, int row, const std::string& label, Attr attr,
                  Attr hotAttr);

// ---- Frames ----

// Draws a frame on the edge of the rectangle (col1,row1)-(col2,row2) in `attr`; the inside is
// left as it is. A title is written centred in the top edge, cut to fit the edge between the
// corners. FrameStyle::kNone draws nothing. REQUIRES: col1 <= col2, row1 <= row2.
void drawFrame(Screen& screen, int col1, int row1, int col2, int row2, FrameStyle style,
               Attr attr, const std::string& title = "", Attr titleAttr = palette::kWindowTitle);

// ---- Windows ----

struct WindowStyle {
  FrameStyle frame = FrameStyle::kSingle;
  Attr text = palette::kWindowText;
  Attr frameAttr = palette::kWindowFrame;
  Attr title = palette::kWindowTitle;
};

// The style of message and prompt boxes.
WindowStyle dialogStyle();

class Window {
 public:
  // Opens a window on console().screen(). REQUIRES: a console is installed or started.
  Window(int col1, int row1, int col2, int row2, const std::string& title = "",
         WindowStyle style = {});
  // Opens a window on a given screen (tests draw on their own screens).
  Window(Screen& screen, int col1, int row1, int col2, int row2, const std::string& title = "",
         WindowStyle style = {});
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Restores what the window covered. Idempotent: a closed window does nothing more.
  void close();
  bool isOpen() const { return open_; }

  Screen& screen() { return *screen_; }
  const WindowStyle& style() const { return style_; }
  // The outer rectangle, frame included, in screen coordinates.
  int left() const { return col1_; }
  int top() const { return row1_; }
  int right() const { return col2_; }
  int bottom() const { return row2_; }
  // The size of the inside.
  int width() const;
  int height() const;
  // The screen position of inside position (col,row).
  int screenCol(int col) const;
  int screenRow(int row) const;

  // Redraws the title in the top edge (the frame is redrawn under it).
  void setTitle(const std::string& title);

  // Writes CP437 text at inside position (col,row) in the window's text colour, or in `attr`.
  void write(int col, int row, const std::string& text);
  void write(int col, int row, const std::string& text, Attr attr);
  // Writes a hot-keyed label (see above) at inside position (col,row).
  void writeHot(int col, int row, const std::string& label, Attr attr, Attr hotAttr);
  // Changes the colour of `count` inside cells from (col,row), text unchanged.
  void setAttr(int col, int row, int count, Attr attr);
  // Blanks one inside row, or the whole inside, in the text colour.
  void clearRow(int row);
  void clear();

  // Line output, as on a terminal: writes `text` at the start of the next row and moves down;
  // on the last row the inside scrolls up by one row first. The first line goes to row 1, and
  // again after clear(). Text wider than the inside is cut.
  void writeLine(const std::string& text);
  void writeLine(const std::string& text, Attr attr);
  // The row the next writeLine writes to.
  int nextLine() const { return nextLine_; }

  // Puts the console's cursor at inside position (col,row).
  void placeCursor(int col, int row) const;

 private:
  void open(const std::string& title);
  void scrollUp();

  Screen* screen_;
  WindowStyle style_;
  int col1_, row1_, col2_, row2_;
  Screen::Region saved_;
  bool open_ = false;
  int nextLine_ = 1;
};

}  // namespace talvex::screen
