/*
 * Turns key scripts, strings of plain characters and names in angle brackets, into lists of steps
 * and checks the result. The parser fills a step vector and an error string and returns false on a
 * bad script. Good scripts are mostly compared as text: stepsOf spells the parsed steps out again,
 * so one table row covers a whole script. The last test closes the loop by parsing what keyName
 * writes and expecting the same key back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen/scripted_backend.h"

namespace talvex::screen {
namespace {

// The steps of a script as text: key names, "[Snap]" for snapshots.
std::string stepsOf(const std::string& script) {
  std::vector<ScriptStep> steps;
  std::string error;
  // The message becomes part of the returned text, so a script that fails unexpectedly shows its
  // reason in the comparison.
  if (!parseKeyScript(script, steps, error)) return "error: " + error;
  std::string out;
  for (const auto& s : steps) out += s.snap ? std::string("[Snap]") : keyName(s.key);
  return out;
}

TEST(KeyScript, ParsesCharactersNamesAndSnapshots) {
  struct Case {
    const char* script;
    const char* steps;
  };
  // The expected text is keyName's spelling, not always the input's: "<A-X>" comes back as
  // "<A-x>", since Alt and Ctrl letters ignore case.
  const Case cases[] = {
      {"abc", "abc"},
      {"<Enter><Esc><Tab><S-Tab><BS>", "<Enter><Esc><Tab><S-Tab><BS>"},
      {"<Del><Ins><Home><End><PgUp><PgDn>", "<Del><Ins><Home><End><PgUp><PgDn>"},
      {"<Up><Down><Left><Right>", "<Up><Down><Left><Right>"},
      {"<F1><F2><F9><F10>", "<F1><F2><F9><F10>"},
      {"<A-x><A-X><A-7><C-c><C-Q>", "<A-x><A-x><A-7><C-c><C-q>"},
      {"1<lt>2>", "1<lt>2>"},
      {"a<Snap>b", "a[Snap]b"},
      // Line ends are not keys, in any of their forms; comment lines are skipped.
      {"ab\ncd\r\nef\rg\n", "abcdefg"},
      {"# a comment <NoSuchKey>\nx\n#\ny", "xy"},
      {"x # not a comment", "x # not a comment"},
      {"", ""},
      {"\n\n", ""},
      // UTF-8 characters become their CP437 bytes; a literal tab is the Tab key.
      {"\u00A3\u00E9", "\u00A3\u00E9"},
      {"a\tb", "a<Tab>b"},
  };
  for (const auto& c : cases) EXPECT_EQ(stepsOf(c.script), c.steps) << c.script;
}

TEST(KeyScript, CharacterKeysHaveTheirCodes) {
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(parseKeyScript("A<lt>\u00A3<Enter>\n<A-q>", steps, error)) << error;
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[0].key, 'A');
  EXPECT_EQ(steps[1].key, '<');
  EXPECT_EQ(steps[2].key, 156);
  EXPECT_EQ(steps[3].key, kEnter);
  EXPECT_EQ(steps[4].key, altKey('q'));
  EXPECT_EQ(steps[4].line, 2);
}

TEST(KeyScript, BadScriptsNameTheLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"<NoSuchKey>", "line 1: unknown key name <NoSuchKey>"},
      {"ab\n# comment\n\ncd<enter>", "line 4: unknown key name <enter>"},
      {"<F11>", "line 1: unknown key name <F11>"},
      {"<F0>", "line 1: unknown key name <F0>"},
      {"<A-!>", "line 1: unknown key name <A-!>"},
      {"<C-1>", "line 1: unknown key name <C-1>"},
      {"<>", "line 1: unknown key name <>"},
      {"x\n<Enter", "line 2: \"<\" without \">\" (a literal \"<\" is <lt>)"},
      {"a < b >", "line 1: unknown key name < b >"},
      {"x\u20AC", "line 1: the character U+20AC is not in the character set"},
  };
  for (const auto& c : cases) {
    // One step is put in beforehand, so the emptiness check below shows that a failed parse clears
    // the caller's vector.
    std::vector<ScriptStep> steps = {ScriptStep{}};
    std::string error;
    EXPECT_FALSE(parseKeyScript(c.script, steps, error)) << c.script;
    EXPECT_EQ(error, c.error) << c.script;
    EXPECT_TRUE(steps.empty());
  }
}

TEST(KeyScript, EveryKeyNameReadsBackAsItsKey) {
  std::vector<Key> keys = {kEnter, kEsc, kTab, kShiftTab, kBackspace, kDelete, kInsert, kHome,
                           kEnd,   kPgUp, kPgDn, kUp,    kDown,      kLeft,   kRight,  '<',
                           'a',    ' ',   '#',   156,    176,        altKey('z'), altKey('0'),
                           ctrlKey('a')};
  // Relies on the function key codes being consecutive: kF1 + 9 must be F10.
  for (int n = 0; n < 10; ++n) keys.push_back(kF1 + n);
  for (Key k : keys) {
    std::vector<ScriptStep> steps;
    std::string error;
    // A leading "x" keeps a "#" from starting a comment line.
    ASSERT_TRUE(parseKeyScript("x" + keyName(k), steps, error)) << keyName(k) << ": " << error;
    ASSERT_EQ(steps.size(), 2u) << keyName(k);
    EXPECT_EQ(steps[1].key, k) << keyName(k);
  }
}

}  // namespace
}  // namespace talvex::screen
