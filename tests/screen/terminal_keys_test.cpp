// The key decoder of the terminal backend: what the common terminals send, sequences of no key,
// and the wait that tells a lone Esc from the start of a sequence (time passed in, no sleeping).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "screen/terminal/key_decoder.h"

namespace talvex::screen::terminal {
namespace {

// Every key `bytes` decodes to at time 0, in order (waits are not over).
std::vector<Key> decodeAll(KeyDecoder& decoder, const std::string& bytes, std::int64_t now = 0) {
  decoder.feed(bytes, now);
  std::vector<Key> keys;
  for (Key k = decoder.next(now); k != kNoKey; k = decoder.next(now)) keys.push_back(k);
  return keys;
}

TEST(KeyDecoder, WhatXtermTmuxScreenRxvtAndTheLinuxConsoleSend) {
  struct Case {
    const char* terminal;
    const char* bytes;
    Key key;
  };
  const Case cases[] = {
      {"xterm", "\033OA", kUp},          {"xterm", "\033OB", kDown},
      {"xterm", "\033OC", kRight},       {"xterm", "\033OD", kLeft},
      {"xterm", "\033[A", kUp},          {"xterm", "\033[D", kLeft},
      {"xterm", "\033OH", kHome},        {"xterm", "\033OF", kEnd},
      {"xterm", "\033[H", kHome},        {"xterm", "\033[F", kEnd},
      {"xterm", "\033[2~", kInsert},     {"xterm", "\033[3~", kDelete},
      {"xterm", "\033[5~", kPgUp},       {"xterm", "\033[6~", kPgDn},
      {"xterm", "\033OP", kF1},          {"xterm", "\033OQ", kF2},
      {"xterm", "\033OR", kF3},          {"xterm", "\033OS", kF4},
      {"xterm", "\033[15~", kF5},        {"xterm", "\033[17~", kF6},
      {"xterm", "\033[18~", kF7},        {"xterm", "\033[19~", kF8},
      {"xterm", "\033[20~", kF9},        {"xterm", "\033[21~", kF10},
      {"xterm", "\033[23~", kF11},       {"xterm", "\033[24~", kF12},
      {"xterm", "\033[Z", kShiftTab},    {"xterm", "\033OM", kEnter},
      {"tmux/screen", "\033[1~", kHome}, {"tmux/screen", "\033[4~", kEnd},
      {"rxvt", "\033[7~", kHome},        {"rxvt", "\033[8~", kEnd},
      {"rxvt", "\033[11~", kF1},         {"rxvt", "\033[12~", kF2},
      {"rxvt", "\033[13~", kF3},         {"rxvt", "\033[14~", kF4},
      {"linux", "\033[[A", kF1},         {"linux", "\033[[B", kF2},
      {"linux", "\033[[C", kF3},         {"linux", "\033[[D", kF4},
      {"linux", "\033[[E", kF5},         {"linux", "\033\t", kShiftTab},
      {"any", "\033x", altKey('x')},     {"any", "\033X", altKey('x')},
      {"any", "\0337", altKey('7')},     {"any", "\r", kEnter},
      {"any", "\n", kEnter},             {"any", "\t", kTab},
      {"any", "\x7f", kBackspace},       {"any", "\b", kBackspace},
      {"any", "\x01", ctrlKey('a')},     {"any", "\x03", ctrlKey('c')},
      {"any", "\x1a", ctrlKey('z')},     {"any", "~", '~'},
      {"any", "\xc2\xa3", 156},          {"any", "\xe2\x96\x91", 176},
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    EXPECT_EQ(decodeAll(decoder, c.bytes), std::vector<Key>{c.key}) << c.terminal << " " << c.bytes + 1;
    EXPECT_EQ(decoder.waitMs(0), -1) << c.terminal << " " << c.bytes + 1 << ": bytes left over";
  }
}

TEST(KeyDecoder, SequencesOfNoKeyAreDroppedWholeAndNeverTakenAsEsc) {
  // Modified keys (Ctrl+Up, Shift+F1, Shift+Home), rxvt's shifted and Ctrl forms, a key with
  // Meta, a function key the program lacks, a terminal report, garbage parameters; each is
  // followed by a letter that must come through alone.
  const char* sequences[] = {
      "\033[1;5A", "\033[1;2P", "\033O2P", "\033[1;2H", "\033[99~",  "\033[a",
      "\033Oa",    "\033[2$",   "\033[7^", "\033\033[A", "\033\033OP", "\033[?1;2c",
      "\033OE",    "\033[G",    "\033-",
  };
  for (const char* sequence : sequences) {
    KeyDecoder decoder;
    EXPECT_EQ(decodeAll(decoder, std::string(sequence) + "q"), std::vector<Key>{'q'}) << sequence + 1;
  }
  // Characters the code page lacks, control codes without a key, bytes that are no UTF-8.
  KeyDecoder decoder;
  EXPECT_EQ(decodeAll(decoder, std::string("\xe2\x82\xac" "a\0b\xff" "c\x80" "d\xc3(e", 13)),
            (std::vector<Key>{'a', 'b', 'c', 'd', '(', 'e'}));
  // A long run of parameters is one sequence all the same: none of it comes through as digits.
  KeyDecoder longRun;
  EXPECT_EQ(decodeAll(longRun, "\033[" + std::string(100, '1') + "~z"), (std::vector<Key>{'z'}));
}

TEST(KeyDecoder, ALoneEscIsEscOnceItsWaitIsOver) {
  KeyDecoder decoder;
  decoder.feed("\033", 1000);
  EXPECT_EQ(decoder.next(1000), kNoKey);
  EXPECT_EQ(decoder.waitMs(1000), KeyDecoder::kEscapeWaitMs);
  EXPECT_EQ(decoder.waitMs(1060), KeyDecoder::kEscapeWaitMs - 60);
  EXPECT_EQ(decoder.next(1000 + KeyDecoder::kEscapeWaitMs - 1), kNoKey);
  EXPECT_EQ(decoder.next(1000 + KeyDecoder::kEscapeWaitMs), kEsc);
  EXPECT_EQ(decoder.waitMs(2000), -1);
  // A letter typed after the wait is a letter, not Alt.
  decoder.feed("x", 3000);
  EXPECT_EQ(decoder.next(3000), 'x');
}

TEST(KeyDecoder, HeldBackBytesAfterTheirWait) {
  struct Case {
    const char* bytes;
    std::vector<Key> keys;
  };
  const Case cases[] = {
      {"\033\033", {kEsc, kEsc}},  // Esc pressed twice
      {"\033O", {altKey('o')}},    // Alt+O: no sequence followed
      {"\033[", {}},               // an unfinished sequence is dropped
      {"\033[1", {}},
      {"\033[[", {}},
      {"\033\033[", {}},
      {"\xc2", {}},                // half a character
  };
  for (const auto& c : cases) {
    KeyDecoder decoder;
    EXPECT_TRUE(decodeAll(decoder, c.bytes, 0).empty()) << c.bytes + 1 << ": decided before its wait";
    std::vector<Key> keys;
    for (Key k = decoder.next(KeyDecoder::kEscapeWaitMs); k != kNoKey; k = decoder.next(KeyDecoder::kEscapeWaitMs)) {
      keys.push_back(k);
    }
    EXPECT_EQ(keys, c.keys) << c.bytes + 1;
    EXPECT_EQ(decoder.waitMs(KeyDecoder::kEscapeWaitMs), -1) << c.bytes + 1;
  }
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsWithinTheWaitIsOneKey) {
  KeyDecoder decoder;
  decoder.feed("a\033", 0);
  EXPECT_EQ(decoder.next(0), 'a');
  EXPECT_EQ(decoder.next(80), kNoKey);
  decoder.feed("[1", 80);
  EXPECT_EQ(decoder.next(170), kNoKey);  // the wait counts from the last bytes
  decoder.feed("~\033[B", 170);
  EXPECT_EQ(decoder.next(170), kHome);
  EXPECT_EQ(decoder.next(170), kDown);
  // A character split across reads.
  decoder.feed("\xc2", 200);
  EXPECT_EQ(decoder.next(200), kNoKey);
  decoder.feed("\xa3", 210);
  EXPECT_EQ(decoder.next(210), 156);
}

TEST(KeyDecoder, TerminfoStringsAreAddedAndWinOverTheFixedForms) {
  const std::map<std::string, std::string> entry = {
      {"kf5", "\033[99~"},   // a string no fixed form has
      {"khome", "\033[4~"},  // a fixed form (End elsewhere) this terminal sends for Home
      {"kbs", "\x08"},       // one byte: left to the byte rules
      {"kcbt", ""},
  };
  KeyDecoder decoder;
  decoder.addTerminfoKeys([&](const char* capability) {
    const auto found = entry.find(capability);
    return found == entry.end() ? std::string() : found->second;
  });
  EXPECT_EQ(decodeAll(decoder, "\033[99~\033[4~\033[15~\033[Z"),
            (std::vector<Key>{kF5, kHome, kF5, kShiftTab}));
}

}  // namespace
}  // namespace talvex::screen::terminal
