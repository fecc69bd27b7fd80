/*
 * Parses definition strings into titles with items, and runs them as a keyboard-driven menu. The
 * constructor groups the parsed entries; activate() then loops, redrawing the bar, pull-down and
 * help line from `current_`, `open` and `item` before it reads a key that changes them. What lies
 * under the pull-down and the help line is saved first and put back on each pass. A pull-down with
 * no enabled item is shown with `item` at -1.
 */
#include "screen/menu_bar.h"

#include <algorithm>

#include "platform/text.h"
#include "screen/window.h"

namespace talvex::screen {

namespace {

constexpr char kTitleMarker = '\\';
constexpr char kSeparator = '"';
constexpr char kHotMarker = '~';
constexpr char kDisabledMarker = '_';

// Pull-down colours.
constexpr Attr kBoxText = palette::kWindowText;
constexpr Attr kBoxHot = makeAttr(kYellow, kBlue);
constexpr Attr kBoxDisabled = makeAttr(kDarkGray, kBlue);
constexpr Attr kSelected = palette::kHighlight;
constexpr Attr kSelectedHot = makeAttr(kRed, kCyan);

// The text as shown: the hot-letter markers removed.
std::string shownText(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != kHotMarker) out += c;
  }
  return out;
}

int shownWidth(const std::string& text) { return static_cast<int>(shownText(text).size()); }


// Writes `text` at (col,row), the letter between the first pair of markers in `hotAttr`.
void writeMarked(Screen& screen, int col, int row, const std::string& text, Attr attr,
                 Attr hotAttr) {
  // Only the first pair counts: in "~F~ile ~x~" the F is coloured, and later markers are just
  // dropped.
  bool inHot = false;
  bool hotDone = false;
  for (char c : text) {
    if (c == kHotMarker) {
      if (inHot) hotDone = true;
      inHot = !inHot && !hotDone;
      continue;
    }
    screen.put(col++, row, static_cast<std::uint8_t>(c), inHot ? hotAttr : attr);
  }
}

}  // namespace

int parseMenuNumber(const std::string& text) {
  // Five digits at most keep `value` far from int overflow; the range check at the end then turns
  // 70000 into 0.
  if (text.empty() || text.size() > 5) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value <= 65535 ? value : 0;
}

ParsedDefinition parseMenuDefinition(const std::string& definition, int ordinal) {
  ParsedDefinition out;
  std::string rest = definition;
  if (ordinal == 1) out.isTitle = true;
  // The title marker is looked for before the disabled marker, so "\_File" is a disabled title,
  // while in "_\File" the backslash stays in the text.
  if (!rest.empty() && rest[0] == kTitleMarker) {
    out.isTitle = true;
    rest.erase(0, 1);
  }
  if (!rest.empty() && rest[0] == kDisabledMarker) {
    out.entry.disabled = true;
    rest.erase(0, 1);
  }

  std::vector<std::string> fields;
  std::size_t start = 0;
  // At least one field is pushed even for an empty string, so fields[0] exists.
  while (true) {
    std::size_t sep = rest.find(kSeparator, start);
    if (sep == std::string::npos) {
      fields.push_back(rest.substr(start));
      break;
    }
    fields.push_back(rest.substr(start, sep - start));
    start = sep + 1;
  }

  out.entry.text = fields[0];
  if (fields.size() >= 2) out.entry.help = fields[1];
  // The ordinal applies only when the third field is absent; a field that is present but empty
  // counts as 0.
  out.entry.command = fields.size() >= 3 ? parseMenuNumber(fields[2]) : ordinal;
  // The bar key is whatever follows the third separator.
  if (fields.size() >= 4) {
    std::string key = fields[3];
    // Further separators are put back into the key text. As they are not digits, the bar key then
    // becomes 0.
    for (std::size_t i = 4; i < fields.size(); ++i) key += kSeparator + fields[i];
    out.entry.barKey = parseMenuNumber(key);
  }

  std::size_t hot = out.entry.text.find(kHotMarker);
  // A marker at the end of the text, or directly followed by another, gives no hot letter.
  if (hot != std::string::npos && hot + 1 < out.entry.text.size() &&
      out.entry.text[hot + 1] != kHotMarker) {
    out.entry.hotLetter = platform::upperAscii(out.entry.text[hot + 1]);
  }
  return out;
}

MenuBar::MenuBar(const std::vector<std::string>& definitions) {
  int ordinal = 0;
  for (const std::string& definition : definitions) {
    // Titles use up ordinals too: in the list "\File", "Open", "Save", Save gets command 3.
    ParsedDefinition parsed = parseMenuDefinition(definition, ++ordinal);
    if (parsed.isTitle || titles_.empty()) {
      titles_.push_back(MenuTitle{parsed.entry, {}});
    } else {
      titles_.back().items.push_back(parsed.entry);
    }
  }
}

int MenuBar::titleColumn(int index) const {
  int col = 1;
  // Titles touch each other, so after a first title 6 characters wide the second starts in column
  // 7. Markers take no column.
  for (int i = 0; i < index && i < static_cast<int>(titles_.size()); ++i) {
    col += shownWidth(titles_[i].entry.text);
  }
  return col;
}

void MenuBar::drawBar(Screen& screen) const { drawBarHighlighted(screen, -1); }

void MenuBar::drawBarHighlighted(Screen& screen, int highlighted) const {
  const Attr rowAttr = barAttr_;
  // Keeps the background half of the bar colour and replaces only the foreground.
  const Attr disabledAttr = static_cast<Attr>((rowAttr & 0xF0) | kDarkGray);
  for (int i = 0; i < static_cast<int>(titles_.size()); ++i) {
    const MenuEntry& title = titles_[i].entry;
    Attr attr = i == highlighted ? kSelected : title.disabled ? disabledAttr : rowAttr;
    screen.write(titleColumn(i), 1, shownText(title.text), attr);
  }
}

int MenuBar::firstEnabledItem(int title) const {
  const auto& items = titles_[title].items;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    if (!items[i].disabled) return i;
  }
  return -1;
}

int MenuBar::stepItem(int title, int from, int step) const {
  const auto& items = titles_[title].items;
  const int n = static_cast<int>(items.size());
  if (n == 0 || from < 0) return from;
  int i = from;
  // Adding n before the modulo keeps the index from going negative: with 3 items, a step of -1
  // from 0 gives (0 - 1 + 3) % 3 = 2. After n tries every item has been looked at, and `from`
  // comes back if all are disabled.
  for (int tries = 0; tries < n; ++tries) {
    i = (i + step + n) % n;
    if (!items[i].disabled) return i;
  }
  return from;
}

int MenuBar::stepTitle(int from, int step) const {
  const int n = static_cast<int>(titles_.size());
  int i = from;
  for (int tries = 0; tries < n; ++tries) {
    i = (i + step + n) % n;
    if (!titles_[i].entry.disabled) return i;
  }
  return from;
}

int MenuBar::activate(bool openAtOnce) {
  Console& con = console();
  return activate(con.screen(), openAtOnce, [&con] { return con.readKey(); });
}

int MenuBar::activate(Screen& screen, bool openAtOnce, const std::function<Key()>& readKey) {
  if (titles_.empty()) return kNoChoice;
  if (current_ < 0 || current_ >= static_cast<int>(titles_.size())) current_ = 0;
  if (titles_[current_].entry.disabled) current_ = stepTitle(current_, 1);
  // stepTitle returns its starting point when it finds no enabled title, so a title still disabled
  // here means there is none. Returning now leaves the screen untouched.
  if (titles_[current_].entry.disabled) return kNoChoice;  // every title disabled

  const int helpRow = screen.rows();
  const Screen::Region statusRow = screen.save(1, helpRow, kColumns, helpRow);
  Screen::Region underBox;
  bool boxShown = false;

  bool open = openAtOnce;
  int item = open ? firstEnabledItem(current_) : -1;
  int result = kNoChoice;

  auto removeBox = [&] {
    // The flag keeps `underBox` from being restored twice or before it was ever saved.
    if (boxShown) screen.restore(underBox);
    boxShown = false;
  };

  while (true) {
    // The old box must go before a new one is saved, or its cells would be taken for background.
    removeBox();
    screen.restore(statusRow);
    drawBarHighlighted(screen, current_);

    std::string help = titles_[current_].entry.help;
    if (open) {
      const auto& items = titles_[current_].items;
      int width = 0;
      for (const MenuEntry& e : items) width = std::max(width, shownWidth(e.text));
      int col1 = titleColumn(current_);
      int col2 = col1 + width + 1;
      // With 80 columns, a title at column 70 and items 15 wide, col2 would be 86; the box moves
      // left by 6 and spans 64 to 80.
      if (col2 > kColumns) {
        col1 = std::max(1, col1 - (col2 - kColumns));
        col2 = std::min(kColumns, col1 + width + 1);
      }
      const int row1 = 2;
      // The box stops above the help row, so the two saved regions do not overlap.
      const int row2 = std::min(helpRow - 1, row1 + static_cast<int>(items.size()) + 1);
      underBox = screen.save(col1, row1, col2, row2);
      boxShown = true;
      screen.fill(col1, row1, col2, row2, ' ', kBoxText);
      drawFrame(screen, col1, row1, col2, row2, FrameStyle::kSingle, kBoxText);
      for (int i = 0; i < static_cast<int>(items.size()) && row1 + 1 + i < row2; ++i) {
        const MenuEntry& e = items[i];
        Attr attr = i == item ? kSelected : e.disabled ? kBoxDisabled : kBoxText;
        Attr hot = i == item ? kSelectedHot : e.disabled ? kBoxDisabled : kBoxHot;
        // Fills the row between the borders so that the highlight also reaches past a short text.
        if (i == item) screen.fill(col1 + 1, row1 + 1 + i, col2 - 1, row1 + 1 + i, ' ', attr);
        writeMarked(screen, col1 + 1, row1 + 1 + i, e.text, attr, hot);
      }
      if (item >= 0) help = items[item].help;
    }
    if (!help.empty()) {
      const int len = static_cast<int>(help.size());
      // On 80 columns a 50-character help line starts at column 16 and ends at 65. With a help
      // limit of 60 it is moved to start at 11.
      int col = len >= kColumns ? 1 : (kColumns - len) / 2 + 1;
      if (col + len - 1 > helpLimit_) col = std::max(1, helpLimit_ - len + 1);
      // Takes the colour of the cell where the text begins, so the help line blends with the row
      // beneath it.
      screen.write(col, helpRow, help, screen.at(col, helpRow).attr);
    }

    const Key key = readKey();

    if (!open) {
      if (key == kLeft) {
        current_ = stepTitle(current_, -1);
      } else if (key == kRight) {
        current_ = stepTitle(current_, 1);
      } else if (key == kEnter || key == kDown) {
        open = true;
        item = firstEnabledItem(current_);
      } else if (key == kEsc) {
        break;
      } else if (key != kNoKey) {
        bool chosen = false;
        // Items of all enabled titles are searched, not just those of the current one; the first
        // match in definition order wins. The flag carries the match out of both loops.
        for (const MenuTitle& t : titles_) {
          if (t.entry.disabled) continue;
          for (const MenuEntry& e : t.items) {
            if (!e.disabled && e.barKey != 0 && e.barKey == key) {
              result = e.command;
              chosen = true;
              break;
            }
          }
          if (chosen) break;
        }
        if (chosen) break;
      }
      continue;
    }

    const auto& items = titles_[current_].items;
    if (key == kUp) {
      item = stepItem(current_, item, -1);
    } else if (key == kDown) {
      item = stepItem(current_, item, 1);
    } else if (key == kHome) {
      item = firstEnabledItem(current_);
    } else if (key == kEnd) {
      // A step back from item 0 wraps to the last enabled item. The guard matters for an empty
      // menu, where stepItem would return 0 and the next redraw would index an item that is not
      // there.
      if (item >= 0) item = stepItem(current_, 0, -1);
    } else if (key == kLeft || key == kRight) {
      current_ = stepTitle(current_, key == kLeft ? -1 : 1);
      item = firstEnabledItem(current_);
    } else if (key == kEsc) {
      open = false;
      item = -1;
    } else if (key == kEnter) {
      // With no enabled item Enter does nothing and the pull-down stays open.
      if (item >= 0) {
        result = items[item].command;
        break;
      }
    } else if (isCharKey(key)) {
      // Hot letters are stored upper-cased, so the key is converted the same way before comparing.
      const char letter = platform::upperAscii(static_cast<char>(key));
      bool chosen = false;
      for (const MenuEntry& e : items) {
        if (!e.disabled && e.hotLetter != 0 && e.hotLetter == letter) {
          result = e.command;
          chosen = true;
          break;
        }
      }
      if (chosen) break;
    }
  }

  removeBox();
  screen.restore(statusRow);
  drawBar(screen);
  return result;
}

}  // namespace talvex::screen
