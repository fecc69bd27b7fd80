#include <curses.h>
#include <gtest/gtest.h>

#include "screen/terminal/terminal_backend.h"

namespace talvex::screen::terminal {
namespace {

TEST(TerminalKeys, CursesInputBecomesTheProgramsKeys) {
  struct Case {
    int code;
    bool isKeyCode;
    Key key;
  };
  const Case cases[] = {
      {KEY_UP, true, kUp},         {KEY_DOWN, true, kDown},       {KEY_LEFT, true, kLeft},
      {KEY_RIGHT, true, kRight},   {KEY_HOME, true, kHome},       {KEY_END, true, kEnd},
      {KEY_FIND, true, kHome},     {KEY_SELECT, true, kEnd},      {KEY_PPAGE, true, kPgUp},
      {KEY_NPAGE, true, kPgDn},    {KEY_IC, true, kInsert},       {KEY_DC, true, kDelete},
      {KEY_BTAB, true, kShiftTab}, {KEY_F(1), true, kF1},         {KEY_F(10), true, kF10},
      {KEY_F(11), true, kNoKey},   {KEY_ENTER, true, kEnter},     {KEY_BACKSPACE, true, kBackspace},
      {KEY_MOUSE, true, kNoKey},   {'\r', false, kEnter},         {'\n', false, kEnter},
      {'\t', false, kTab},         {27, false, kEsc},             {127, false, kBackspace},
      {8, false, kBackspace},      {1, false, ctrlKey('a')},      {26, false, ctrlKey('z')},
      {0, false, kNoKey},          {'a', false, 'a'},             {'~', false, '~'},
      {0x00A3, false, 156},        {0x2591, false, 176},          {0x20AC, false, kNoKey},
      {0x263A, false, kNoKey},  // a glyph of a control code is no character to type
  };
  for (const auto& c : cases) {
    EXPECT_EQ(translateInput(c.code, c.isKeyCode), c.key) << c.code << (c.isKeyCode ? " (key code)" : "");
  }
}

TEST(TerminalKeys, EscapeFollowedByALetterOrDigitIsAlt) {
  EXPECT_EQ(altAfterEscape('x', false), altKey('x'));
  EXPECT_EQ(altAfterEscape('X', false), altKey('x'));
  EXPECT_EQ(altAfterEscape('7', false), altKey('7'));
  EXPECT_EQ(altAfterEscape('-', false), kNoKey);
  EXPECT_EQ(altAfterEscape(27, false), kNoKey);
  EXPECT_EQ(altAfterEscape(KEY_UP, true), kNoKey);
}

}  // namespace
}  // namespace talvex::screen::terminal
