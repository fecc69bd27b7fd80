/*
 * Draws hot-key labels, frames and text windows into the cells of a Screen. A Window saves the
 * cells under its rectangle when it is constructed, paints over them and puts them back on close,
 * so overlapping windows have to close in reverse order of opening. Its text methods take
 * positions counted from 1 inside the frame, clip them against width and height, and convert them
 * with screenCol and screenRow. writeLine keeps its own next row, which write leaves alone and
 * clear sets back to the top.
 */
#include "screen/window.h"

#include <algorithm>
#include <cctype>

#include "screen/cp437.h"

namespace talvex::screen {

// ---- Hot-keyed labels ----

std::string hotLabelText(const std::string& label) {
  std::string shown;
  for (char c : label) {
    if (c != '~') shown += c;
  }
  return shown;
}

// Takes the character after the first tilde in upper case, so "E~x~it" gives 'X'. The result is 0
// without a tilde, with the only one at the very end, or when a non-alphanumeric follows, as in
// "~~".
char hotLabelKey(const std::string& label) {
  const std::size_t open = label.find('~');
  if (open == std::string::npos || open + 1 >= label.size()) return 0;
  const auto c = static_cast<unsigned char>(label[open + 1]);
  if (!std::isalnum(c)) return 0;
  return static_cast<char>(std::toupper(c));
}

// The 0 that hotLabelKey gives for a label without a hot key matches nothing; otherwise either
// case matches, and so does Alt with the lower-case form.
bool matchesHotKey(Key key, char hot) {
  if (hot == 0) return false;
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(hot)));
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(hot)));
  return key == upper || key == lower || key == altKey(lower);
}

int writeHotLabel(Screen& screen, int col, int row, const std::string& label, Attr attr,
                  Attr hotAttr) {
  int shown = 0;
  bool inside = false;  // between the first pair of tildes
  bool marked = false;  // the first pair has been closed
  for (char c : label) {
    if (c == '~') {
      // Once a pair is closed, later tildes are only dropped: in "a~b~c~d~" just b gets hotAttr.
      // An unclosed tilde colours the rest of the label.
      if (inside) marked = true;
      inside = !inside && !marked;
      continue;
    }
    screen.put(col + shown, row, static_cast<std::uint8_t>(c), inside ? hotAttr : attr);
    ++shown;
  }
  return shown;
}

// ---- Frames ----

void drawFrame(Screen& screen, int col1, int row1, int col2, int row2, FrameStyle style,
               Attr attr, const std::string& title, Attr titleAttr) {
  // Without a frame no title is drawn either, so setTitle changes nothing on such a window.
  if (style == FrameStyle::kNone) return;
  const bool dbl = style == FrameStyle::kDouble;
  const std::uint8_t h = dbl ? cp437::kDoubleHorizontal : cp437::kHorizontal;
  const std::uint8_t v = dbl ? cp437::kDoubleVertical : cp437::kVertical;
  for (int c = col1 + 1; c < col2; ++c) {
    screen.put(c, row1, h, attr);
    screen.put(c, row2, h, attr);
  }
  for (int r = row1 + 1; r < row2; ++r) {
    screen.put(col1, r, v, attr);
    screen.put(col2, r, v, attr);
  }
  screen.put(col1, row1, dbl ? cp437::kDoubleTopLeft : cp437::kTopLeft, attr);
  screen.put(col2, row1, dbl ? cp437::kDoubleTopRight : cp437::kTopRight, attr);
  screen.put(col1, row2, dbl ? cp437::kDoubleBottomLeft : cp437::kBottomLeft, attr);
  screen.put(col2, row2, dbl ? cp437::kDoubleBottomRight : cp437::kBottomRight, attr);
  const int room = col2 - col1 - 1;
  if (title.empty() || room <= 0) return;
  // Cutting the title to the room keeps the centring below from going negative. With columns 10 to
  // 20 the room is 9, and a title of 4 starts at 11 + 5 / 2 = 13, the odd column falling to its
  // right.
  const std::string shown = title.substr(0, static_cast<std::size_t>(room));
  const int start = col1 + 1 + (room - static_cast<int>(shown.size())) / 2;
  screen.write(start, row1, shown, titleAttr);
}

// ---- Windows ----

WindowStyle dialogStyle() {
  WindowStyle style;
  style.frame = FrameStyle::kDouble;
  style.text = palette::kDialogText;
  style.frameAttr = palette::kDialogFrame;
  style.title = palette::kDialogTitle;
  return style;
}

Window::Window(int col1, int row1, int col2, int row2, const std::string& title, WindowStyle style)
    : Window(console().screen(), col1, row1, col2, row2, title, style) {}

Window::Window(Screen& screen, int col1, int row1, int col2, int row2, const std::string& title,
               WindowStyle style)
    : screen_(&screen), style_(style), col1_(col1), row1_(row1), col2_(col2), row2_(row2) {
  open(title);
}

Window::~Window() { close(); }

void Window::open(const std::string& title) {
  // The save has to come before the fill, or close would put back the window's own cells.
  saved_ = screen_->save(col1_, row1_, col2_, row2_);
  open_ = true;
  screen_->fill(col1_, row1_, col2_, row2_, ' ', style_.text);
  drawFrame(*screen_, col1_, row1_, col2_, row2_, style_.frame, style_.frameAttr, title,
            style_.title);
}

void Window::close() {
  // Makes an explicit close followed by the destructor restore just once; a second restore would
  // overwrite whatever was drawn there since.
  if (!open_) return;
  screen_->restore(saved_);
  open_ = false;
}

int Window::width() const {
  const int border = style_.frame == FrameStyle::kNone ? 0 : 2;
  // Columns 10 to 20 are 11 wide, 9 inside a frame. A rectangle narrower than its frame counts as
  // 0, not negative.
  return std::max(col2_ - col1_ + 1 - border, 0);
}

int Window::height() const {
  const int border = style_.frame == FrameStyle::kNone ? 0 : 2;
  return std::max(row2_ - row1_ + 1 - border, 0);
}

int Window::screenCol(int col) const {
  // Inside column 1 of a framed window at column 10 is screen column 11. Nothing is clipped here;
  // callers check the range.
  return col1_ + (style_.frame == FrameStyle::kNone ? 0 : 1) + col - 1;
}

int Window::screenRow(int row) const {
  return row1_ + (style_.frame == FrameStyle::kNone ? 0 : 1) + row - 1;
}

void Window::setTitle(const std::string& title) {
  // Redrawing the whole frame puts border cells over the old title, so a shorter one leaves no
  // remains.
  drawFrame(*screen_, col1_, row1_, col2_, row2_, style_.frame, style_.frameAttr, title,
            style_.title);
}

void Window::write(int col, int row, const std::string& text) { write(col, row, text, style_.text); }

void Window::write(int col, int row, const std::string& text, Attr attr) {
  if (row < 1 || row > height()) return;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (c > width()) break;
    // Text starting left of the window loses its first characters instead of shifting: "abcd" at
    // column -1 shows "cd" from column 1.
    if (c < 1) continue;
    screen_->put(screenCol(c), screenRow(row), static_cast<std::uint8_t>(text[i]), attr);
  }
}

void Window::writeHot(int col, int row, const std::string& label, Attr attr, Attr hotAttr) {
  // Drawn on a scratch row and copied, so the label is clipped to the inside like any text.
  Screen scratch(1);
  const int shown = writeHotLabel(scratch, 1, 1, label, attr, hotAttr);
  // The scratch row has kColumns cells, so the loop must stop there even if the label is longer.
  for (int i = 0; i < shown && i < kColumns; ++i) {
    const int c = col + i;
    if (c < 1 || c > width() || row < 1 || row > height()) continue;
    const Cell& cell = scratch.at(i + 1, 1);
    screen_->put(screenCol(c), screenRow(row), cell.ch, cell.attr);
  }
}

void Window::setAttr(int col, int row, int count, Attr attr) {
  if (row < 1 || row > height()) return;
  const int first = std::max(col, 1);
  // Column 0 with a count of 5 covers 0 to 4 and is cut to 1 to 4; a count of 0 ends up with last
  // below first.
  const int last = std::min(col + count - 1, width());
  if (last < first) return;
  screen_->setAttr(screenCol(first), screenRow(row), last - first + 1, attr);
}

void Window::clearRow(int row) {
  // With no inside width, the fill's right column would lie left of its left one.
  if (row < 1 || row > height() || width() == 0) return;
  screen_->fill(screenCol(1), screenRow(row), screenCol(width()), screenRow(row), ' ', style_.text);
}

void Window::clear() {
  for (int r = 1; r <= height(); ++r) clearRow(r);
  nextLine_ = 1;
}

void Window::scrollUp() {
  // Going from the top down, each row is read before the next step overwrites it.
  for (int r = 1; r < height(); ++r) {
    if (screenRow(r + 1) < 1 || screenRow(r + 1) > screen_->rows()) continue;
    for (int c = 1; c <= width(); ++c) {
      if (screenCol(c) < 1 || screenCol(c) > kColumns) continue;
      const Cell below = screen_->at(screenCol(c), screenRow(r + 1));
      screen_->put(screenCol(c), screenRow(r), below.ch, below.attr);
    }
  }
  clearRow(height());
}

void Window::writeLine(const std::string& text) { writeLine(text, style_.text); }

void Window::writeLine(const std::string& text, Attr attr) {
  if (height() == 0) return;
  // Scrolling waits until another line arrives, so a full window keeps its last line at the
  // bottom. At height 3, the fourth line scrolls once and lands on row 3.
  if (nextLine_ > height()) {
    scrollUp();
    nextLine_ = height();
  }
  clearRow(nextLine_);
  write(1, nextLine_, text, attr);
  ++nextLine_;
}

void Window::placeCursor(int col, int row) const {
  // A window on some other Screen must not move the console's cursor.
  if (!consoleStarted() || &console().screen() != screen_) return;
  console().setCursor(screenCol(col), screenRow(row));
}

}  // namespace talvex::screen
