/*
 * Shows the entries that pass a filter in a scrolling window and runs it until one is picked, the
 * user leaves or the key hook ends it. The viewport counts positions among the shown entries;
 * `shown` maps them back to indexes in the full list, which the hook and the caller receive.
 */
#include "screen/pick_list.h"

#include <algorithm>
#include <cctype>

#include "screen/scroll_list.h"

namespace talvex::screen {

namespace {

char firstShownChar(const std::string& entry) {
  std::size_t first = entry.find_first_not_of(' ');
  // A blank entry gives 0, which no typed character matches.
  return first == std::string::npos ? 0 : entry[first];
}

}  // namespace

PickResult runPickList(const std::vector<std::string>& entries, const PickListOptions& options) {
  Screen& screen = console().screen();
  std::vector<int> shown;
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    if (!options.filter || options.filter(entries[i])) shown.push_back(i);
  }
  int count = static_cast<int>(shown.size());

  int widest = static_cast<int>(options.title.size()) + 2;
  for (int i : shown) widest = std::max(widest, static_cast<int>(entries[i].size()));
  int innerWidth = std::min(std::max(widest, 1), screen.columns() - 2);
  // With 80 columns and an inner width of 30 the left edge is at most 49, which puts the right
  // border at 80.
  int col1 = std::clamp(options.col, 1, screen.columns() - innerWidth - 1);
  int row1 = std::max(1, options.row);
  // On 25 rows with row1 at 5 this leaves 18 rows, so the bottom border falls on row 24 and the
  // last row stays free.
  int roomRows = std::max(1, screen.rows() - 1 - row1 - 1);
  int rows = std::clamp(count, 1, std::max(1, std::min(options.maxRows, roomRows)));
  int col2 = col1 + innerWidth + 1;
  int row2 = row1 + rows + 1;

  // The help line is saved before the window so the two restore in the right order.
  Screen::Region helpSaved;
  bool hasHelp = options.helpRow > 0 && !options.helpLine.empty();
  if (hasHelp) {
    int helpEnd = std::min(screen.columns(),
                           options.helpCol + static_cast<int>(options.helpLine.size()) - 1);
    helpSaved = screen.save(options.helpCol, options.helpRow, helpEnd, options.helpRow);
  }
  Window window(col1, row1, col2, row2, options.title, options.style);
  if (hasHelp) screen.write(options.helpCol, options.helpRow, options.helpLine, options.style.text);

  ListViewport view;
  view.count = count;
  view.height = rows;
  // `initial` is a full-list index: with entries 2, 5 and 7 shown, 5 becomes position 1.
  auto at = std::find(shown.begin(), shown.end(), options.initial);
  view.setCursor(at == shown.end() ? 0 : static_cast<int>(at - shown.begin()));

  PickResult result;
  console().showCursor(false);
  for (;;) {
    for (int r = 0; r < rows; ++r) {
      int n = view.top + r;
      std::string line = n < count ? entries[shown[n]] : std::string();
      line.resize(static_cast<std::size_t>(innerWidth), ' ');
      window.write(1, r + 1, line, n < count && n == view.cursor ? options.highlight
                                                                  : options.style.text);
    }
    int highlighted = count > 0 ? shown[view.cursor] : -1;
    Key key = console().readKey();
    if (options.keyHook) {
      // The hook runs before the built-in keys, so it can override even Esc and Enter; a key it
      // replaces is handled below under its new value.
      KeyAnswer answer = options.keyHook(key, highlighted);
      if (answer.kind == KeyAnswer::kEnd) {
        result = {PickResult::kEnded, highlighted, answer.code};
        break;
      }
      if (answer.kind == KeyAnswer::kHandled) continue;
    }
    if (key == kEsc) {
      result = {PickResult::kLeft, highlighted, 0};
      break;
    }
    if (key == kEnter) {
      if (count == 0) continue;
      result = {PickResult::kPicked, highlighted, 0};
      break;
    }
    if (view.move(key)) continue;
    if (isCharKey(key) && key > ' ' && count > 0) {
      int wanted = std::tolower(key);
      // Starting one past the cursor makes repeated presses cycle through the matches; the last
      // step comes back to the current entry.
      for (int step = 1; step <= count; ++step) {
        int n = (view.cursor + step) % count;
        // The cast keeps CP437 bytes above 127 from reaching tolower as negative values, which it
        // does not accept.
        if (std::tolower(static_cast<unsigned char>(firstShownChar(entries[shown[n]]))) == wanted) {
          view.setCursor(n);
          break;
        }
      }
    }
  }
  window.close();
  if (hasHelp) screen.restore(helpSaved);
  return result;
}

}  // namespace talvex::screen
