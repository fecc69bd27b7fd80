// Whole scripted sessions of a program that starts its console as talvex does: the key
// script, the snapshot file and the exit statuses that tools outside the program rely on.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/critical_error.h"

namespace talvex::screen {
namespace {

using testing::ChildResult;
using testing::readFile;
using testing::runChild;
using testing::writeFile;

// Runs the probe program as a child process in a directory made for each test. The key script goes
// in as a file, and the child's snapshots and log come back as files that are read after it has
// ended.
class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::makeTempDir();
    // A fatal failure here keeps the test body from running; with an empty dir_ the paths would
    // become "/keys" and the like, in the root directory.
    ASSERT_FALSE(dir_.empty());
  }

  // Writes the key script, then starts the child with its files pointed into dir_. Without attrs
  // the variable is passed empty, which must mean the same as not asking for attribute lines.
  ChildResult run(const std::string& keys, bool attrs = false) {
    writeFile(dir_ + "/keys", keys);
    return runChild(TALVEX_SESSION_PROBE,
                    {{"TALVEX_KEYS", dir_ + "/keys"},
                     {"TALVEX_SCREEN", dir_ + "/screen"},
                     {"TALVEX_SCREEN_ATTRS", attrs ? "1" : ""},
                     {"TALVEX_HOME", dir_ + "/home"},
                     {"TALVEX_PROBE_LOG", dir_ + "/log"},
                     {"TERM", "dumb"}},
                    dir_);
  }
  std::string snapshots() { return readFile(dir_ + "/screen"); }
  std::string log() { return readFile(dir_ + "/log"); }

  std::string dir_;
};

// Splits a snapshot file into its snapshots; checks each one's form on the way.
std::vector<std::string> checkedSnapshots(const std::string& text, bool attrs) {
  std::vector<std::string> found;
  const std::regex header(R"(=== snapshot (\d+) rows=(\d+) cursor=(\d+),(\d+) ===)");
  const std::regex hexLine("[0-9a-f]{160}");
  std::istringstream in(text);
  std::string line;
  // Each pass consumes one whole snapshot: the header, as many rows as it announces and, with
  // attrs, as many attribute lines. A surplus or missing line therefore shows up as a bad header
  // or row.
  while (std::getline(in, line)) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, header)) << line;
    // Without a header the number of rows is unknown, so reading on would only pile up further
    // failures.
    if (m.empty()) break;
    EXPECT_EQ(std::stoi(m[1]), static_cast<int>(found.size()) + 1);
    const int rows = std::stoi(m[2]);
    std::string body = line + "\n";
    // The row count is tested before getline, so the line after the last row is not swallowed.
    for (int r = 0; r < rows && std::getline(in, line); ++r) {
      std::size_t chars = 0;
      // Counts characters rather than bytes: the pound sign is c2 a3, and a3 is skipped as a
      // continuation byte.
      for (unsigned char c : line) chars += (c & 0xC0) != 0x80;  // UTF-8 lead bytes
      EXPECT_EQ(chars, 80u) << "row " << r + 1;
      body += line + "\n";
    }
    // Attribute lines are checked, 80 cells of two digits each, but left out of the returned text,
    // which holds only header and rows.
    if (attrs) {
      for (int r = 0; r < rows && std::getline(in, line); ++r) {
        EXPECT_TRUE(std::regex_match(line, hexLine)) << line;
      }
    }
    found.push_back(body);
  }
  return found;
}

TEST_F(SessionTest, KeysRunningOutEndWithAFinalSnapshotAndStatus3) {
  // Neither <Snap> nor the comment line is a key, so the probe never gets past its first readKey
  // and logs nothing after "ready".
  const ChildResult r = run("<Snap>\n# a comment line\n<Snap>");
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 3) << r.err;
  const auto shots = checkedSnapshots(snapshots(), false);
  ASSERT_EQ(shots.size(), 3u);  // two asked for and the final one
  EXPECT_EQ(log(), "ready\n");
}

TEST_F(SessionTest, SnapshotsShowTheScreenInUtf8WithTheCursor) {
  // Each <Snap> waits for the next readKey, so the first one shows the pound sign already echoed.
  // The cursor is at 22,6 because the window's inside starts at column 12, row 6, and the probe
  // places the cursor at 11,1 within it. <F9> then makes the second snapshot 50 rows high.
  const ChildResult r = run("x\u00A3<Snap><F9>y<Snap><F10>");
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(log(), "ready\nx\n\u00A3\n<F9>\ny\n<F10>\n");
  const auto shots = checkedSnapshots(snapshots(), false);
  ASSERT_EQ(shots.size(), 2u);
  const std::string h = "\u2500";
  // The row adds up to 80: ten spaces, a corner in column 11, 16 + 6 + 16 columns of line and
  // title, a corner in column 50 and 30 spaces.
  std::string top = "          \u250C";
  for (int i = 0; i < 16; ++i) top += h;
  top += " Keys ";
  for (int i = 0; i < 16; ++i) top += h;
  top += "\u2510" + std::string(30, ' ');
  std::istringstream in(shots[0]);
  std::string header, row1, row2, row3, row4, row5, row6;
  std::getline(in, header);
  std::getline(in, row1);
  std::getline(in, row2);
  std::getline(in, row3);
  std::getline(in, row4);
  std::getline(in, row5);
  std::getline(in, row6);
  EXPECT_EQ(header, "=== snapshot 1 rows=25 cursor=22,6 ===");
  EXPECT_EQ(row1, " Probe \u00A35" + std::string(71, ' '));
  EXPECT_EQ(row5, top);
  EXPECT_EQ(row6, "          \u2502last key: \u00A3" + std::string(27, ' ') + "\u2502" + std::string(30, ' '));
  EXPECT_EQ(shots[1].substr(0, shots[1].find('\n')), "=== snapshot 2 rows=50 cursor=22,6 ===");
}

TEST_F(SessionTest, AttributeLinesFollowEachSnapshotWhenAsked) {
  const ChildResult r = run("<Snap>", true);
  EXPECT_EQ(r.status, 3);
  const std::string text = snapshots();
  ASSERT_EQ(checkedSnapshots(text, true).size(), 2u);
  // Row 1 is white on blue; the window's inside (row 6, column 12) is white on blue too, the
  // rest of the screen light gray on black.
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i < 27; ++i) std::getline(in, line);  // header, 25 rows, first attribute row
  std::string blueRow;
  for (int c = 0; c < 80; ++c) blueRow += "1f";
  EXPECT_EQ(line, blueRow);
  for (int i = 0; i < 5; ++i) std::getline(in, line);  // attribute row 6
  // Twenty digits cover columns 1 to 10, left of the window. Offset 22 is column 12, the first
  // cell inside the frame; the frame's own cell in column 11 is not checked.
  EXPECT_EQ(line.substr(0, 20), "07070707070707070707");
  EXPECT_EQ(line.substr(22, 4), "1f1f");
}

TEST_F(SessionTest, ACriticalErrorAsksOnTheBottomRowForRetryOrCancel) {
  // The <Snap> falls while the question is waiting for its answer, so it catches the bottom row.
  // The x is consumed without answering and never reaches the probe's log; <Enter> and <Esc> give
  // the two answers.
  const ChildResult r = run("<F8><Snap>x<Enter><F8><Esc><F10>");
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(log(), "ready\n<F8>\nretry\n<F8>\ncancel\n<F10>\n");
  const auto shots = checkedSnapshots(snapshots(), false);
  ASSERT_EQ(shots.size(), 1u);
  // The text ends with a newline, so the search starts one character before it and finds the end
  // of the row above; the bottom row begins just after.
  const std::string bottom = shots[0].substr(shots[0].rfind('\n', shots[0].size() - 2) + 1);
  platform::CriticalError error;
  error.drive = 'A';
  const std::string line = platform::criticalErrorLine(error);
  ASSERT_NE(line.find("Enter = retry, Esc = cancel"), std::string::npos);
  EXPECT_EQ(bottom, line + std::string(80 - line.size(), ' ') + "\n");
}

TEST_F(SessionTest, PausesAreLoggedNotSlept) {
  // A minute's pause: were it slept, the child would pass the 20 s bound and be killed.
  writeFile(dir_ + "/keys", "<F6><F7><F10>");
  // Calls runChild directly because run does not pass TALVEX_SOUND_LOG.
  const ChildResult r = runChild(TALVEX_SESSION_PROBE,
                                 {{"TALVEX_KEYS", dir_ + "/keys"}, {"TALVEX_SOUND_LOG", dir_ + "/sound"}},
                                 dir_);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir_ + "/sound"), "pause 60000\ntone 800 150\ntone 600 100\n");
}

TEST_F(SessionTest, AnUnknownKeyNameEndsWithStatus2NamingTheLine) {
  const ChildResult r = run("abc\n# fine\n<Enter><NoSuchKey>\n");
  ASSERT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("line 3: unknown key name <NoSuchKey>"), std::string::npos) << r.err;
  EXPECT_EQ(snapshots(), "");  // nothing was run
  EXPECT_EQ(log(), "");
}

TEST_F(SessionTest, AKeyScriptThatCannotBeReadEndsWithStatus2) {
  const ChildResult r = runChild(TALVEX_SESSION_PROBE,
                                 {{"TALVEX_KEYS", dir_ + "/missing"}, {"TALVEX_SCREEN", dir_ + "/screen"}},
                                 dir_);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot read the key script " + dir_ + "/missing"), std::string::npos) << r.err;
}

TEST_F(SessionTest, WithoutAScriptOrATerminalTheProgramEndsWithStatus1) {
  // An empty TALVEX_KEYS must count as no script, so the program goes on to look for a terminal.
  const ChildResult r = runChild(TALVEX_SESSION_PROBE, {{"TALVEX_KEYS", ""}, {"TERM", "xterm"}}, dir_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("must be a terminal"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace talvex::screen
