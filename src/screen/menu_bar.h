// The pull-down menu bar, built from definition strings.
//
// Definition format. The list is read in order. An entry whose first character is `\` starts a
// new menu (a title on the bar); every other entry is an item of the menu started last. The
// first entry is always a title, with or without the `\`. After a removed `\`, a leading `_`
// marks the entry disabled (shown, never chosen) and is removed too. The rest is split at `"`:
//   text "help "command "barkey
// - text: everything before the first `"`, shown unchanged except that `~` pairs mark the hot
//   letter (the `~` are not drawn; the letter after the first `~`, upper-cased, is the hot key).
// - help: between the first and second `"`, or to the end when there is no second one.
// - command: the decimal number between the second and third `"` (or to the end). Without a
//   second `"`, the command is the entry's ordinal position in the list, counted from 1.
// - bar key: an optional decimal key code after the third `"`; pressing that key while the bar
//   itself has the keyboard chooses the item at once, without opening its menu.
// A number that is not a plain decimal (digits only, at most 65535) counts as 0; a bar key of 0
// means none. An entry without any `"` is all text, with an empty help.
//
// Layout and keys (colours are the toolkit's palette). The bar occupies row 1: titles side by
// side from column 1 in the bar colour (bright white on blue unless set), the current title
// highlighted; the rest of the row is left alone. A
// pull-down opens below its title as a framed box (moved left when it would pass column 80).
// While the menu runs, the help of the highlighted title or item is written centred on the
// bottom row over what is there, and that row is put back whenever the help changes and when
// the menu ends. A help line that would pass the help limit column (setHelpLimit; column 80
// unless set) is moved left to end on it, so that what the caller keeps right of it on the
// bottom row stays readable.
// - On the bar: Left/Right move between enabled titles (wrapping); Enter or Down opens the
//   current title's pull-down; a registered bar key chooses its item (keys compare exactly,
//   so 97 does not react to 65); Esc leaves without a choice.
// - In a pull-down: Up/Down move between enabled items (wrapping), Home/End to the first/last;
//   Left/Right open the neighbouring title's pull-down; Enter chooses; a hot letter (either
//   case) chooses the first enabled item that has it; Esc closes the pull-down and gives the
//   bar the keyboard again.
// - Disabled titles and items are drawn dimmed and skipped by the arrows; their hot letters and
//   bar keys do nothing. Other keys are ignored.
// When the menu ends, the pull-down is removed (the screen under it restored) and the bar is
// drawn with no highlight. The current title is kept between activations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/screen.h"

namespace talvex::screen {

struct MenuEntry {
  std::string text;      // as defined, hot-letter tildes included
  std::string help;
  int command = 0;
  int barKey = 0;        // 0: none
  char hotLetter = 0;    // upper-cased; 0: none
  bool disabled = false;
};

struct MenuTitle {
  MenuEntry entry;
  std::vector<MenuEntry> items;
};

// One parsed definition entry; `isTitle` tells a title from an item.
struct ParsedDefinition {
  bool isTitle = false;
  MenuEntry entry;
};
// Parses entry number `ordinal` (counted from 1) of a definition list.
ParsedDefinition parseMenuDefinition(const std::string& definition, int ordinal);
// A plain decimal (digits only, 0..65535), else 0.
int parseMenuNumber(const std::string& text);

class MenuBar {
 public:
  // What activate() returns when the menu is left without a choice. No definition uses it.
  static constexpr int kNoChoice = 0;

  MenuBar() = default;
  explicit MenuBar(const std::vector<std::string>& definitions);

  const std::vector<MenuTitle>& titles() const { return titles_; }
  // The title that is current (0-based); kept between activations.
  int currentTitle() const { return current_; }

  // Draws the bar into the console's screen and runs the menu until a choice or Esc on the bar.
  // With `openAtOnce` the current title's pull-down is open from the start, as if Enter had been
  // pressed on it. Returns the chosen item's command, or kNoChoice.
  // REQUIRES: a console is installed or started.
  int activate(bool openAtOnce);
  // The same on a given screen, with keys from `readKey` (which also shows the screen).
  int activate(Screen& screen, bool openAtOnce, const std::function<Key()>& readKey);

  // Draws the bar on row 1 with no highlight (the menu is not running).
  void drawBar(Screen& screen) const;

  void setBarAttr(Attr attr) { barAttr_ = attr; }
  // The last column (1-based) a help line may use on the bottom row.
  void setHelpLimit(int col) { helpLimit_ = col; }

  // Column (1-based) where title `index` starts on the bar.
  int titleColumn(int index) const;

 private:
  void drawBarHighlighted(Screen& screen, int highlighted) const;
  int firstEnabledItem(int title) const;
  int stepItem(int title, int from, int step) const;
  int stepTitle(int from, int step) const;

  std::vector<MenuTitle> titles_;
  int current_ = 0;
  Attr barAttr_ = makeAttr(kWhite, kBlue);
  int helpLimit_ = kColumns;
};

}  // namespace talvex::screen
