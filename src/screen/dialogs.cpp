/*
 * Runs modal dialogs, each lasting for one blocking call. messageBox and promptBox first keep the
 * cursor's state, then build a DialogBox, which sizes itself and writes the text, and hand it to
 * runButtons, which redraws the buttons and reads keys until one decides. criticalErrorPrompt uses
 * no window: it borrows the bottom row and puts it back itself.
 */
#include "screen/dialogs.h"

#include <algorithm>

namespace talvex::screen {
namespace {

constexpr int kButtonGap = 2;

// Keeps the console's cursor as it was around a dialog, which hides it while it runs.
class CursorKeeper {
 public:
  CursorKeeper()
      : col_(console().cursorCol()), row_(console().cursorRow()), visible_(console().cursorVisible()) {
    console().showCursor(false);
  }
  // The callers declare the keeper before the box, so it is destroyed after it and the cursor
  // comes back only once the box is gone.
  ~CursorKeeper() {
    console().setCursor(col_, row_);
    console().showCursor(visible_);
  }

 private:
  int col_, row_;
  bool visible_;
};

// Labels of 6 and 8 shown characters give 6 + 8 + 2 = 16. An empty list gives -2, which the
// maximum in makeWindow absorbs.
int buttonsWidth(const std::vector<PromptButton>& buttons) {
  int width = 0;
  for (const auto& b : buttons) width += static_cast<int>(hotLabelText(b.label).size());
  return width + kButtonGap * (static_cast<int>(buttons.size()) - 1);
}

// A centred dialog window sized for its lines, title and buttons.
struct DialogBox {
  DialogBox(const std::string& title, const std::vector<std::string>& lines,
            const std::vector<PromptButton>& buttons)
      : window(makeWindow(title, lines, buttons)) {
    for (std::size_t i = 0; i < lines.size(); ++i) window.write(2, static_cast<int>(i) + 1, lines[i]);
  }

  static Window makeWindow(const std::string& title, const std::vector<std::string>& lines,
                           const std::vector<PromptButton>& buttons);

  void drawButtons(const std::vector<PromptButton>& buttons, int focus) {
    const int row = window.height();
    // Centres the row: 16 columns of buttons in a width of 20 start at (20 - 16) / 2 + 1 = 3. A
    // row wider than the box starts at column 1.
    int col = std::max((window.width() - buttonsWidth(buttons)) / 2 + 1, 1);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      const bool focused = static_cast<int>(i) == focus;
      window.writeHot(col, row, buttons[i].label,
                      focused ? palette::kButtonFocused : palette::kButton,
                      focused ? palette::kButtonFocusedHot : palette::kButtonHot);
      col += static_cast<int>(hotLabelText(buttons[i].label).size()) + kButtonGap;
    }
  }

  Window window;
};

Window DialogBox::makeWindow(const std::string& title, const std::vector<std::string>& lines,
                             const std::vector<PromptButton>& buttons) {
  Screen& screen = console().screen();
  int inner = std::max(static_cast<int>(title.size()) + 2, buttonsWidth(buttons) + 2);
  for (const auto& line : lines) inner = std::max(inner, static_cast<int>(line.size()) + 2);
  inner = std::min(inner, kColumns - 2);
  const int innerHeight = std::min(static_cast<int>(lines.size()) + 1, screen.rows() - 2);
  // Corners are 1-based and include the frame. With 80 columns and inner 30, col1 is (80 - 32) / 2
  // + 1 = 25 and the right edge 25 + 31 = 56, leaving 24 columns on each side.
  const int col1 = (kColumns - (inner + 2)) / 2 + 1;
  const int row1 = (screen.rows() - (innerHeight + 2)) / 2 + 1;
  return Window(screen, col1, row1, col1 + inner + 1, row1 + innerHeight + 1, title, dialogStyle());
}

int runButtons(DialogBox& box, const std::vector<PromptButton>& buttons, int focus, int escCode) {
  const int count = static_cast<int>(buttons.size());
  if (count == 0) {
    // No button to choose: Enter or Esc closes the box.
    for (;;) {
      const Key key = console().readKey();
      if (key == kEnter || key == kEsc) return escCode;
    }
  }
  // Needs count above 0, which the branch above ensures: std::clamp is undefined when its upper
  // bound is below the lower one.
  focus = std::clamp(focus, 0, count - 1);
  for (;;) {
    box.drawButtons(buttons, focus);
    const Key key = console().readKey();
    if (key == kEnter) return buttons[focus].code;
    if (key == kEsc) return escCode;
    if (key == kTab || key == kRight) {
      focus = (focus + 1) % count;
    } else if (key == kShiftTab || key == kLeft) {
      // Adding count first keeps the remainder from going negative: from button 0 of 3, (0 + 3 -
      // 1) % 3 is 2.
      focus = (focus + count - 1) % count;
    } else {
      // A hot key returns at once without moving the focus; if two labels share a letter, the
      // first one wins.
      for (const auto& b : buttons) {
        if (matchesHotKey(key, hotLabelKey(b.label))) return b.code;
      }
    }
  }
}

}  // namespace

void messageBox(const std::string& title, const std::vector<std::string>& lines,
                const std::string& button) {
  CursorKeeper cursor;
  const std::vector<PromptButton> buttons = {{button, 0}};
  DialogBox box(title, lines, buttons);
  runButtons(box, buttons, 0, 0);
}

int promptBox(const std::string& title, const std::vector<std::string>& lines,
              const std::vector<PromptButton>& buttons, int focus, int escCode) {
  CursorKeeper cursor;
  DialogBox box(title, lines, buttons);
  return runButtons(box, buttons, focus, escCode);
}

bool criticalErrorPrompt(const std::string& line) {
  CursorKeeper cursor;
  Screen& screen = console().screen();
  const int row = screen.rows();
  // Must come before the fill, or the restore would bring back the error line.
  const Screen::Region saved = screen.save(1, row, kColumns, row);
  screen.fill(1, row, kColumns, row, ' ', palette::kErrorLine);
  screen.write(1, row, line, palette::kErrorLine);
  bool retry = false;
  for (;;) {
    const Key key = console().readKey();
    if (key == kEnter) {
      retry = true;
      break;
    }
    if (key == kEsc) break;
  }
  screen.restore(saved);
  return retry;
}

}  // namespace talvex::screen
