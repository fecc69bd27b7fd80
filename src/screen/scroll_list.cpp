/*
 * Holds two ways of scrolling: a viewport whose cursor pulls the visible rows along, and a window
 * that moves the rows themselves until it is closed. ListViewport::move changes cursor and top
 * freely and leaves it to clamp to bring them back into range. showScrollList treats its own top
 * and left likewise, redrawing every row before each key.
 */
#include "screen/scroll_list.h"

#include <algorithm>

namespace talvex::screen {

void ListViewport::clamp() {
  height = std::max(1, height);
  cursor = count <= 0 ? 0 : std::clamp(cursor, 0, count - 1);
  // The cursor must be in range before top follows it. With count 10, height 4, top 0 and cursor
  // 5, top becomes 2 and entries 2 to 5 show.
  if (cursor < top) top = cursor;
  if (cursor >= top + height) top = cursor - height + 1;
  top = std::clamp(top, 0, std::max(0, count - height));
}

void ListViewport::setCursor(int n) {
  cursor = n;
  clamp();
}

bool ListViewport::move(Key key) {
  switch (key) {
    case kUp: cursor -= 1; break;
    case kDown: cursor += 1; break;
    // Top moves too, so the cursor keeps its row on the screen unless clamp stops it at an end.
    case kPgUp: cursor -= height; top -= height; break;
    case kPgDn: cursor += height; top += height; break;
    case kHome: cursor = 0; break;
    case kEnd: cursor = count - 1; break;
    default: return false;
  }
  clamp();
  return true;
}

Key showScrollList(const std::vector<std::string>& lines, const ListWindow& where) {
  Window window(where.col1, where.row1, where.col2, where.row2, where.title, where.style);
  int width = std::max(1, window.width());
  int height = std::max(1, window.height());
  int widest = 0;
  for (const auto& line : lines) widest = std::max(widest, static_cast<int>(line.size()));
  // The view scrolls by whole pages of lines: the top line is what moves, not a cursor.
  int count = static_cast<int>(lines.size());
  int maxTop = std::max(0, count - height);
  int maxLeft = std::max(0, widest - width);
  int top = 0, left = 0;
  console().showCursor(false);
  for (;;) {
    for (int r = 0; r < height; ++r) {
      std::string shown;
      int n = top + r;
      if (n < count && left < static_cast<int>(lines[n].size())) shown = lines[n].substr(left);
      // Blanks overwrite what the previous pass drew, also below the last line and where a line
      // ends left of the view.
      shown.resize(static_cast<std::size_t>(width), ' ');
      window.write(1, r + 1, shown);
    }
    Key key = console().readKey();
    switch (key) {
      case kEsc:
      case kEnter:
        window.close();
        return key;
      case kUp: top -= 1; break;
      case kDown: top += 1; break;
      case kPgUp: top -= height; break;
      case kPgDn: top += height; break;
      case kHome: top = 0; left = 0; break;
      case kEnd: top = maxTop; break;
      case kLeft: left -= 8; break;
      case kRight: left += 8; break;
      default: break;
    }
    top = std::clamp(top, 0, maxTop);
    left = std::clamp(left, 0, maxLeft);
  }
}

}  // namespace talvex::screen
