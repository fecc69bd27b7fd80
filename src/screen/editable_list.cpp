/*
 * Edits a copy of the given lines, so that Esc can hand back the originals untouched. Each pass of
 * the loop scrolls sideways to the cursor, redraws all rows, places the cursor and handles one
 * key. The viewport holds the current line and the top row, while column and left hold the
 * sideways position. Whatever changes the number of lines must update view.count and clamp the
 * view before the next pass indexes the lines.
 */
#include "screen/editable_list.h"

#include <algorithm>

namespace talvex::screen {

EditableResult runEditableList(const std::vector<std::string>& lines, const ListWindow& where,
                               const EditableListOptions& options) {
  Window window(where.col1, where.row1, where.col2, where.row2, where.title, where.style);
  int width = std::max(1, window.width());
  int editWidth = options.editWidth > 0 ? options.editWidth
                                        : (options.maxLength > 0 ? options.maxLength : width);
  std::vector<std::string> edited = lines;
  ListViewport view;
  view.count = static_cast<int>(edited.size());
  view.height = std::max(1, window.height());
  view.clamp();
  int column = 0;  // 0-based, inside the editable part
  int left = 0;    // first column shown

  EditableResult result;
  for (;;) {
    if (column < left) left = column;
    // Scrolls just far enough to put the cursor in the last column: with width 10 and column 12,
    // left becomes 3.
    if (column >= left + width) left = column - width + 1;
    for (int r = 0; r < view.height; ++r) {
      int n = view.top + r;
      std::string shown;
      if (n < view.count && left < static_cast<int>(edited[n].size())) {
        shown = edited[n].substr(static_cast<std::size_t>(left));
      }
      // Pads or cuts to the full width, so that a shorter line leaves nothing of the previous
      // drawing behind.
      shown.resize(static_cast<std::size_t>(width), ' ');
      bool isCurrent = n < view.count && n == view.cursor;
      window.write(1, r + 1, shown, isCurrent ? options.current : where.style.text);
    }
    if (view.count > 0) {
      window.placeCursor(column - left + 1, view.cursor - view.top + 1);
      console().showCursor(true);
    } else {
      console().showCursor(false);
    }

    Key key = console().readKey();
    if (key == kF10 || key == kEsc) {
      result.endKey = key;
      result.lines = key == kF10 ? edited : lines;
      break;
    }
    if (options.insertDelete && key == kInsert) {
      // The new line takes the index of the cursor's line and pushes that one down, so the cursor
      // ends up on the empty line.
      edited.insert(edited.begin() + std::min(view.cursor, view.count), std::string());
      view.count = static_cast<int>(edited.size());
      view.clamp();
      column = 0;
      continue;
    }
    // Everything below indexes the cursor's line, which an empty list does not have.
    if (view.count == 0) continue;
    std::string& line = edited[view.cursor];
    if (options.insertDelete && key == ctrlKey('y')) {
      // This ends the reference `line`, hence the continue without touching it again. Clamping
      // brings the cursor back in range after the last line is deleted.
      edited.erase(edited.begin() + view.cursor);
      view.count = static_cast<int>(edited.size());
      view.clamp();
      continue;
    }
    if (isCharKey(key) && key >= ' ' && key != 127) {
      // Typing at column 5 of a 3-character line first pads it to 6, so that index 5 exists.
      if (static_cast<int>(line.size()) <= column) line.resize(column + 1, ' ');
      line[column] = static_cast<char>(key);
      column = std::min(column + 1, editWidth - 1);
      continue;
    }
    switch (key) {
      case kBackspace:
        if (column > 0) {
          --column;
          if (column < static_cast<int>(line.size())) line[column] = ' ';
        }
        break;
      case kDelete:
        if (column < static_cast<int>(line.size())) {
          // With "abcdef", editWidth 4 and column 1, end is 4. The erase gives "acdef" and the
          // space goes in at index 3, giving "acd ef", with "ef" back at index 4. A line no longer
          // than editWidth just gets shorter.
          int end = std::min(static_cast<int>(line.size()), editWidth);
          line.erase(line.begin() + column);
          // Keep what follows the editable part in its place.
          if (end < static_cast<int>(line.size()) + 1) line.insert(line.begin() + end - 1, ' ');
        }
        break;
      case kLeft: column = std::max(0, column - 1); break;
      case kRight: column = std::min(editWidth - 1, column + 1); break;
      case kHome: column = 0; break;
      case kEnd: {
        // After the last character of the editable part that is not a space.
        int len = std::min(static_cast<int>(line.size()), editWidth);
        while (len > 0 && line[len - 1] == ' ') --len;
        column = std::min(editWidth - 1, len);
        break;
      }
      default: view.move(key); break;
    }
  }
  window.close();
  console().showCursor(false);
  return result;
}

}  // namespace talvex::screen
