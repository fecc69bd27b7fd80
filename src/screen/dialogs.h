// Message boxes and prompt boxes: small modal windows centred on the screen.
//
// Both draw on console().screen(), read keys with console().readKey() and restore the screen
// when they close. Text lines are CP437, written one per row, each starting one column inside
// the frame; the box is as wide as its longest line, title or button row needs (at most the
// screen) and as tall as its lines plus the button row. Lines longer than the box are cut.
//
// Keys: a button is chosen by Enter (the focused one), by its hot letter in either case, or by
// Alt with it. Tab, Right, Shift+Tab and Left move the focus between buttons. Esc ends the box
// without choosing. Other keys are ignored.
// REQUIRES (all): a console is installed or started.
#pragma once

#include <string>
#include <vector>

#include "screen/window.h"

namespace talvex::screen {

inline constexpr const char* kOkButton = "  ~O~K  ";

// Shows a message box with one button and waits until it is closed (button, Enter, or Esc).
void messageBox(const std::string& title, const std::vector<std::string>& lines,
                const std::string& button = kOkButton);

struct PromptButton {
  std::string label;  // with the hot letter between tildes, e.g. " ~P~roceed "
  int code = 0;       // what promptBox returns when this button is chosen
};

// The result of promptBox when Esc ends the prompt.
inline constexpr int kPromptEscaped = -1;

// Shows a prompt box with the buttons side by side on its last row, focus on `focus` (an index
// into `buttons`, clamped), and waits for a choice. Returns the chosen button's code, or
// `escCode` when Esc ends the prompt. Without buttons, Enter or Esc ends it with `escCode`.
int promptBox(const std::string& title, const std::vector<std::string>& lines,
              const std::vector<PromptButton>& buttons, int focus = 0,
              int escCode = kPromptEscaped);

// A critical error (a drive not ready, a device error): shows `line` (the error, the drive and
// the choice "Enter = retry, Esc = cancel") on the bottom row of the screen and waits. Returns
// true for retry (Enter), false for cancel (Esc); other keys are ignored. The row is restored
// afterwards.
bool criticalErrorPrompt(const std::string& line);

}  // namespace talvex::screen
