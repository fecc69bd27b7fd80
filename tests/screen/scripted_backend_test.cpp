/*
 * Checks the text form of screen snapshots and the scripted console that takes them. The Snapshot
 * tests draw on a bare Screen and compare what formatSnapshot returns, byte for byte. The
 * ScriptedBackend tests install a console fed by a key script and alternate drawing with readKey,
 * since a pending <Snap> captures the screen only when the next key is read. That console is
 * shared state behind console(), so these tests remove it at their end and use the backend
 * reference only before that.
 */
#include "screen/scripted_backend.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/cp437.h"

namespace talvex::screen {
namespace {

std::string blankRow() { return std::string(80, ' '); }

TEST(Snapshot, HeaderThenRowsOfEightyCharactersWithTrailingSpaces) {
  Screen screen(3);
  screen.write(1, 1, "Hello", makeAttr(kWhite, kBlue));
  // Code 156 is the pound sign in CP437; in column 80 it must follow 79 kept spaces.
  screen.put(80, 2, 156, makeAttr(kYellow, kRed));
  screen.write(3, 3, std::string(1, static_cast<char>(201)) + "\xcd\xbb", makeAttr(kBlack, kWhite));

  const std::string row2 = std::string(79, ' ') + "\u00A3";
  const std::string expected = "=== snapshot 7 rows=3 cursor=12,3 ===\n"
                               "Hello" + std::string(75, ' ') + "\n" +
                               row2 + "\n" +
                               "  \u2554\u2550\u2557" + std::string(75, ' ') + "\n";
  EXPECT_EQ(formatSnapshot(screen, 7, 12, 3, false), expected);

  // The attribute rows come after the unchanged text, so cutting off the text's byte length leaves
  // them alone.
  const std::string attrs = formatSnapshot(screen, 7, 12, 3, true).substr(expected.size());
  const std::string gray = "07";
  std::string a1, a2, a3;
  for (int c = 1; c <= 80; ++c) {
    // Each cell is two hex digits, background first: white on blue is 1f, yellow on red 4e.
    a1 += c <= 5 ? "1f" : gray;
    a2 += c == 80 ? "4e" : gray;
    a3 += (c >= 3 && c <= 5) ? "f0" : gray;
  }
  EXPECT_EQ(attrs, a1 + "\n" + a2 + "\n" + a3 + "\n");
}

TEST(Snapshot, FiftyRowScreensHaveFiftyRows) {
  Screen screen(50);
  const std::string text = formatSnapshot(screen, 1, 1, 1, false);
  EXPECT_EQ(text.substr(0, text.find('\n')), "=== snapshot 1 rows=50 cursor=1,1 ===");
  std::string rows;
  for (int r = 0; r < 50; ++r) rows += blankRow() + "\n";
  EXPECT_EQ(text.substr(text.find('\n') + 1), rows);
}

TEST(ScriptedBackend, SnapsBeforeTheNextKeyAndEndsWithAFinalSnapshot) {
  ScriptedBackend& backend = installScriptedConsole("<Snap>a\n<Snap><Snap>b");
  Console& con = console();
  con.screen().write(1, 1, "first", makeAttr(kLightGray, kBlack));
  con.setCursor(4, 2);
  EXPECT_EQ(backend.keysLeft(), 2u);
  EXPECT_EQ(con.readKey(), 'a');
  EXPECT_EQ(backend.snapshotCount(), 1);
  con.screen().write(1, 1, "second", makeAttr(kLightGray, kBlack));
  EXPECT_EQ(con.readKey(), 'b');
  EXPECT_EQ(backend.snapshotCount(), 3);
  EXPECT_EQ(backend.keysLeft(), 0u);
  // The trailing space covers the "d" of "second", which would otherwise remain as "thirdd".
  con.screen().write(1, 1, "third ", makeAttr(kLightGray, kBlack));
  // The final snapshot is taken before the exception leaves readKey, hence the count of 4.
  EXPECT_THROW(con.readKey(), KeysExhausted);
  EXPECT_EQ(backend.snapshotCount(), 4);

  const std::string& all = backend.snapshotText();
  auto screenWith = [](const std::string& first) {
    std::string s = first + std::string(80 - first.size(), ' ') + "\n";
    for (int r = 2; r <= 25; ++r) s += std::string(80, ' ') + "\n";
    return s;
  };
  EXPECT_EQ(all, "=== snapshot 1 rows=25 cursor=4,2 ===\n" + screenWith("first") +
                     "=== snapshot 2 rows=25 cursor=4,2 ===\n" + screenWith("second") +
                     "=== snapshot 3 rows=25 cursor=4,2 ===\n" + screenWith("second") +
                     "=== snapshot 4 rows=25 cursor=4,2 ===\n" + screenWith("third"));
  EXPECT_EQ(backend.lastScreen(), screenWith("third"));
  installConsole(nullptr);
}

TEST(ScriptedBackend, RowModeChangesShowInSnapshots) {
  ScriptedBackend& backend = installScriptedConsole("<Snap>x");
  EXPECT_TRUE(console().setRows(50));
  EXPECT_EQ(console().screen().rows(), 50);
  EXPECT_EQ(console().readKey(), 'x');
  // The header is 37 characters long, 38 with its newline.
  EXPECT_EQ(backend.snapshotText().substr(0, 38), "=== snapshot 1 rows=50 cursor=1,1 ===\n");
  EXPECT_TRUE(console().setRows(25));
  EXPECT_EQ(console().screen().rows(), 25);
  installConsole(nullptr);
}

}  // namespace
}  // namespace talvex::screen
