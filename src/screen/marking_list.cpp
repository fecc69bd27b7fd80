/*
 * Runs a modal list in which entries are ticked on and off. Each pass redraws the visible rows
 * from the marks and the viewport, then waits for one key, which ends the list, toggles a mark or
 * moves the highlight.
 */
#include "screen/marking_list.h"

#include "screen/form_field.h"

namespace talvex::screen {

MarkingResult runMarkingList(const std::vector<std::string>& entries, const ListWindow& where,
                             const std::vector<bool>& initial, int firstMarkable, Attr highlight) {
  MarkingResult result;
  int count = static_cast<int>(entries.size());
  result.marks.assign(entries.size(), false);
  for (int i = 0; i < count && i < static_cast<int>(initial.size()); ++i) {
    // An initial mark on an entry before `firstMarkable` is dropped, since the user could not
    // clear it.
    result.marks[i] = initial[i] && i >= firstMarkable;
  }

  Window window(where.col1, where.row1, where.col2, where.row2, where.title, where.style);
  int width = std::max(1, window.width());
  ListViewport view;
  view.count = count;
  view.height = std::max(1, window.height());
  view.clamp();
  console().showCursor(false);
  for (;;) {
    for (int r = 0; r < view.height; ++r) {
      int n = view.top + r;
      std::string line;
      if (n < count) {
        line = std::string(1, result.marks[n] ? static_cast<char>(kMarkChar) : ' ') + " " +
               entries[n];
      }
      // Padding to the full width wipes what the row showed before scrolling; longer text is cut.
      line.resize(static_cast<std::size_t>(width), ' ');
      window.write(1, r + 1, line, n < count && n == view.cursor ? highlight : where.style.text);
    }
    Key key = console().readKey();
    if (key == kF10 || key == kEsc) {
      result.endKey = key;
      break;
    }
    // With no entries there is no mark to toggle, so the key goes on to the viewport.
    if ((key == kEnter || key == ' ') && count > 0) {
      if (view.cursor < firstMarkable) {
        widgetBeep();
      } else {
        result.marks[view.cursor] = !result.marks[view.cursor];
      }
      continue;
    }
    view.move(key);
  }
  window.close();
  return result;
}

}  // namespace talvex::screen
