/*
 * Lets the user pick a name from a sorted list or type one, with one loop serving both places. The
 * flag inList says which of them gets the keys, and it is true only while names is not empty, so
 * the list branch can index names by the view's cursor. Listing starts with relist, which runs
 * once before the loop and again for each typed mask. Both ways of choosing pass the name through
 * inDirectory and close the window before returning true; Esc leaves `chosen` alone.
 */
#include "screen/file_dialog.h"

#include <algorithm>
#include <cctype>

#include "platform/dos_file.h"
#include "platform/text.h"
#include "screen/form_field.h"
#include "screen/scroll_list.h"

namespace talvex::screen {

namespace {

std::vector<std::string> platformFiles(const std::string& dosMask) {
  std::vector<std::string> names;
  for (const auto& entry : platform::listDirectory(dosMask)) {
    if (!entry.directory) names.push_back(entry.name);
  }
  return names;
}

bool hasWildcard(const std::string& name) {
  return name.find_first_of("*?") != std::string::npos;
}

bool hasPath(const std::string& name) { return name.find_first_of(":\\/") != std::string::npos; }

// "C:\TVX" and "A.RPT" give "C:\TVX\A.RPT". After "C:" no backslash is added, because "C:\A.RPT"
// would mean the root and not the drive's current directory.
std::string inDirectory(const std::string& directory, const std::string& name) {
  if (directory.empty() || hasPath(name)) return name;
  char last = directory.back();
  return last == '\\' || last == '/' || last == ':' ? directory + name : directory + "\\" + name;
}


}  // namespace

bool runFileDialog(const FileDialogOptions& options, std::string& chosen) {
  Screen& screen = console().screen();
  auto lister = options.lister ? options.lister : platformFiles;
  // The window takes listRows + 6 rows with its frame. On 25 rows the list is held to 17, so the
  // window takes at most 23. The inner maximum keeps the clamp's bounds in order on a very low
  // screen.
  int listRows = std::clamp(options.listRows, 1, std::max(1, screen.rows() - 8));
  int inner = std::max(34, static_cast<int>(options.title.size()) + 4);
  // Inside rows: the name on row 1, a blank, the list from row 3, another blank, and the directory
  // on the last row.
  int height = listRows + 4;
  int col1 = options.col > 0 ? options.col : (screen.columns() - inner - 2) / 2 + 1;
  int row1 = options.row > 0 ? options.row : (screen.rows() - height - 2) / 2 + 1;
  Window window(col1, row1, col1 + inner + 1, row1 + height + 1, options.title, options.style);

  const int nameCol = 7;
  // The field keeps screen coordinates, as console().setCursor needs them below, while its text is
  // written at window coordinates. Up to 64 characters scroll within the narrower width.
  Field name = makeTextField(window.screenCol(nameCol), window.screenRow(1), inner - nameCol, 64);
  std::string mask = options.mask;
  std::vector<std::string> names;
  ListViewport view;
  view.height = listRows;
  auto relist = [&] {
    names = lister(inDirectory(options.directory, mask));
    // Names that differ only in case keep the lister's order. The casts matter because
    // std::tolower is undefined for negative char values, which CP437 letters above 127 can be.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(
          a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) <
                   std::tolower(static_cast<unsigned char>(y));
          });
    });
    view.count = static_cast<int>(names.size());
    view.setCursor(0);
    setFieldText(name, mask);
  };
  relist();
  bool inList = !names.empty();
  if (!inList) enterField(name);

  for (;;) {
    window.write(1, 1, " Name ");
    // std::string::substr throws when its start is past the end, hence the test.
    std::string shownName = name.scroll < static_cast<int>(name.value.size())
                                ? name.value.substr(static_cast<std::size_t>(name.scroll))
                                : std::string();
    shownName.resize(static_cast<std::size_t>(name.width), ' ');
    window.write(nameCol, 1, shownName, options.field);
    for (int r = 0; r < listRows; ++r) {
      int n = view.top + r;
      std::string line = n < view.count ? " " + names[n] : std::string();
      line.resize(static_cast<std::size_t>(inner), ' ');
      window.write(1, 3 + r, line,
                   inList && n < view.count && n == view.cursor ? options.highlight
                                                                : options.style.text);
    }
    std::string footer = options.directory.empty() ? std::string() : " " + options.directory;
    footer.resize(static_cast<std::size_t>(inner), ' ');
    window.write(1, height, footer);
    if (inList) {
      console().showCursor(false);
    } else {
      // Past the last character of a full field the cursor would fall outside it: with width 27,
      // scroll 0 and cursor 27, the minimum keeps it at offset 26.
      console().setCursor(name.col + std::min(name.cursor - name.scroll, name.width - 1), name.row);
      console().showCursor(true);
    }

    Key key = console().readKey();
    if (key == kEsc) break;
    if (key == kTab || key == kShiftTab) {
      if (inList) {
        inList = false;
        enterField(name);
      } else if (!names.empty()) {
        inList = true;
      }
      continue;
    }
    if (inList) {
      if (key == kEnter) {
        chosen = inDirectory(options.directory, names[view.cursor]);
        window.close();
        console().showCursor(false);
        return true;
      }
      // The name line changes only when the view reports a move, so other keys leave a typed name
      // standing.
      if (view.move(key)) setFieldText(name, names[view.cursor]);
      continue;
    }
    if (key == kEnter) {
      std::string typed = platform::trimmed(name.value);
      if (typed.empty()) continue;
      if (hasWildcard(typed)) {
        mask = typed;
        relist();
        // As at the start, the cursor goes to the list if the new mask found something, else it
        // stays on the name line.
        inList = !names.empty();
        if (!inList) enterField(name);
        continue;
      }
      chosen = inDirectory(options.directory, typed);
      window.close();
      console().showCursor(false);
      return true;
    }
    if (applyFieldKey(name, key) == EditResult::kRefused) widgetBeep();
  }
  window.close();
  console().showCursor(false);
  return false;
}

}  // namespace talvex::screen
