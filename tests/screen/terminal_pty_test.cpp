// The terminal backend on a real (pseudo) terminal: a terminal too small, keys as an xterm
// sends them, CP437 drawn as Unicode, and the terminal restored when a signal ends the run.
#include <curses.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"

namespace talvex::screen {
namespace {

using testing::readFile;

class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::makeTempDir();
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Starts the probe on a new pseudo terminal of `cols` x `rows` with TERM set to `term`.
  void start(int cols, int rows, bool sound = false, const char* term = "xterm", bool echoOnly = false) {
    struct winsize ws = {};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setenv("TERM", term, 1);
      if (echoOnly) setenv("TALVEX_PROBE_ECHO", "1", 1);
      setenv("TALVEX_PROBE_LOG", (dir_ + "/log").c_str(), 1);
      setenv("TALVEX_HOME", (dir_ + "/home").c_str(), 1);
      unsetenv("TALVEX_KEYS");
      if (sound) unsetenv("TALVEX_SOUND");
      else setenv("TALVEX_SOUND", "off", 1);
      execl(TALVEX_SESSION_PROBE, TALVEX_SESSION_PROBE, static_cast<char*>(nullptr));
      _exit(122);
    }
  }

  // Reads what the program writes to the terminal until `done` holds or 10 s have passed.
  template <typename Done>
  bool pumpUntil(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0) {
        char buf[4096];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) output_.append(buf, static_cast<std::size_t>(n));
      }
    }
    return true;
  }

  // Waits for the program to end, reading its output; returns the status (128 + signal).
  int finish() {
    int status = 0;
    const bool ended = pumpUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; });
    if (!ended) return -1;
    pid_ = -1;
    drain();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Reads what an ended program left in the terminal: its last words may still be buffered
  // when waitpid reports the end. Stops at end of file (EIO once the slave is closed).
  void drain() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      struct pollfd p = {master_, POLLIN, 0};
      if (poll(&p, 1, 200) <= 0) return;
      char buf[4096];
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return;
      output_.append(buf, static_cast<std::size_t>(n));
    }
  }

  bool ready() { return logHas("ready\n"); }

  // Waits until the probe's log holds `text`.
  bool logHas(const std::string& text) {
    return pumpUntil([&] { return readFile(dir_ + "/log").find(text) != std::string::npos; });
  }

  void send(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  std::string dir_;
  pid_t pid_ = -1;
  int master_ = -1;
  std::string output_;
};

// A key's string in xterm's terminfo entry.
std::string xtermKey(const char* capability) {
  static bool loaded = [] {
    int err = 0;
    return setupterm(const_cast<char*>("xterm"), -1, &err) == OK;
  }();
  if (!loaded) return "";
  const char* s = tigetstr(const_cast<char*>(capability));
  return (s == nullptr || s == reinterpret_cast<char*>(-1)) ? "" : s;
}

TEST_F(PtyTest, ATerminalSmallerThanTheScreenEndsWithStatus1AndAMessage) {
  start(60, 20);
  EXPECT_EQ(finish(), 1);
  EXPECT_NE(output_.find("the terminal has 60 columns and 20 rows; the program needs at least 80 "
                         "columns and 25 rows"),
            std::string::npos)
      << output_;
  EXPECT_EQ(readFile(dir_ + "/log"), "");
}

TEST_F(PtyTest, KeysAsTheTerminalSendsThemAndTheScreenInUnicode) {
  const std::string f1 = xtermKey("kf1"), up = xtermKey("kcuu1"), backTab = xtermKey("kcbt"),
                    del = xtermKey("kdch1"), f10 = xtermKey("kf10"), home = xtermKey("khome");
  ASSERT_FALSE(f1.empty() || up.empty() || backTab.empty() || del.empty() || f10.empty() ||
               home.empty());
  start(80, 25);
  ASSERT_TRUE(ready());
  // The window's frame and title came out as Unicode box drawing, the pound sign as "£".
  EXPECT_TRUE(pumpUntil([&] { return output_.find("\u250C") != std::string::npos; })) << output_;
  EXPECT_NE(output_.find(" Keys "), std::string::npos);
  EXPECT_NE(output_.find("\u00A3"), std::string::npos);
  // The top row is white on blue: xterm's "set background 4" (blue) was sent.
  EXPECT_NE(output_.find("\033[44m"), std::string::npos);
  send("a" + f1 + up + backTab + "\033x" + "\xc2\xa3" + del + home + "\x7f" + "\r" + "\x01" + f10);
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(readFile(dir_ + "/log"),
            "ready\na\n<F1>\n<Up>\n<S-Tab>\n<A-x>\n\u00A3\n<Del>\n<Home>\n<BS>\n<Enter>\n<C-a>\n<F10>\n");
}

// What each terminal sends for the keys (its keypad-transmit mode, which the program switches
// on, and the other cursor-key mode where it differs), under the TERM it runs with; tmux and
// screen send their own forms whatever TERM says, so they run with xterm-256color too.
TEST_F(PtyTest, EveryTerminalsKeysArriveAsKeysAndSequencesOfNoKeyAreDropped) {
  using Sent = std::vector<std::pair<std::string, std::string>>;  // bytes, logged name
  const Sent common = {{"\033[2~", "<Ins>"},  {"\033[3~", "<Del>"},  {"\033[5~", "<PgUp>"},
                       {"\033[6~", "<PgDn>"}, {"\033[15~", "<F5>"},  {"\033[17~", "<F6>"},
                       {"\033[18~", "<F7>"},  {"\033[19~", "<F8>"},  {"\033[20~", "<F9>"},
                       {"\033[23~", "<F11>"}, {"\033[24~", "<F12>"}, {"\033[Z", "<S-Tab>"}};
  const Sent ss3Arrows = {{"\033OA", "<Up>"}, {"\033OB", "<Down>"}, {"\033OC", "<Right>"},
                          {"\033OD", "<Left>"}};
  const Sent csiArrows = {{"\033[A", "<Up>"}, {"\033[B", "<Down>"}, {"\033[C", "<Right>"},
                          {"\033[D", "<Left>"}};
  const Sent ss3F1To4 = {{"\033OP", "<F1>"}, {"\033OQ", "<F2>"}, {"\033OR", "<F3>"}, {"\033OS", "<F4>"}};
  const Sent xterm = {{"\033OH", "<Home>"}, {"\033OF", "<End>"}, {"\033[H", "<Home>"}, {"\033[F", "<End>"}};
  const Sent vt220 = {{"\033[1~", "<Home>"}, {"\033[4~", "<End>"}};
  const Sent rxvt = {{"\033[7~", "<Home>"},  {"\033[8~", "<End>"},  {"\033[11~", "<F1>"},
                     {"\033[12~", "<F2>"},   {"\033[13~", "<F3>"},  {"\033[14~", "<F4>"}};
  const Sent linux = {{"\033[[A", "<F1>"}, {"\033[[B", "<F2>"}, {"\033[[C", "<F3>"},
                      {"\033[[D", "<F4>"}, {"\033[[E", "<F5>"}, {"\033\t", "<S-Tab>"}};
  struct Terminal {
    const char* term;
    std::vector<const Sent*> sends;
  };
  const Terminal terminals[] = {
      {"xterm", {&xterm, &ss3Arrows, &csiArrows, &ss3F1To4, &common}},
      {"xterm-256color", {&vt220, &xterm, &ss3Arrows, &csiArrows, &ss3F1To4, &common}},
      {"screen", {&vt220, &ss3Arrows, &csiArrows, &ss3F1To4, &common}},
      {"tmux-256color", {&vt220, &ss3Arrows, &csiArrows, &ss3F1To4, &common}},
      {"rxvt", {&rxvt, &csiArrows, &ss3Arrows, &common}},
      {"linux", {&vt220, &csiArrows, &linux, &common}},
  };
  // Ctrl+Up, Shift+F1, rxvt's Shift+Up, Alt+Up with Meta, an F-key number no keyboard has.
  const std::string noKeys = "\033[1;5A\033[1;2P\033[a\033\033[A\033[99~";
  for (const auto& terminal : terminals) {
    SCOPED_TRACE(terminal.term);
    start(80, 25, false, terminal.term, true);
    ASSERT_TRUE(ready());
    std::string bytes = "a", expected = "ready\na\n";
    for (const Sent* sent : terminal.sends) {
      for (const auto& [sequence, name] : *sent) {
        bytes += sequence;
        expected += name + "\n";
      }
    }
    send(bytes + noKeys + "b");
    expected += "b\n";
    EXPECT_TRUE(logHas("b\n"));
    // A lone Esc is Esc once nothing follows it.
    send("\033");
    expected += "<Esc>\n";
    EXPECT_TRUE(logHas("<Esc>\n"));
    send("\033[21~");
    expected += "<F10>\n";
    EXPECT_EQ(finish(), 0);
    EXPECT_EQ(readFile(dir_ + "/log"), expected);
    close(master_);
    master_ = -1;
    output_.clear();
    std::remove((dir_ + "/log").c_str());
  }
}

TEST_F(PtyTest, TheWindowTitleIsSetAndPutBackWhereTheTerminalTakesOne) {
  for (const char* term : {"xterm", "linux"}) {
    SCOPED_TRACE(term);
    start(80, 25, false, term);
    ASSERT_TRUE(ready());
    send("\033[21~");
    EXPECT_EQ(finish(), 0);
    const std::size_t set = output_.find("\033[22;2t\033]2;Probe \u00A35\007");
    const std::size_t putBack = output_.find("\033[23;2t");
    if (std::string(term) == "xterm") {
      EXPECT_NE(set, std::string::npos) << output_;
      EXPECT_NE(putBack, std::string::npos);
      EXPECT_LT(set, putBack);
    } else {
      EXPECT_EQ(output_.find("\033]"), std::string::npos) << output_;
      EXPECT_EQ(output_.find("\033[22;"), std::string::npos);
      EXPECT_EQ(putBack, std::string::npos);
    }
    close(master_);
    master_ = -1;
    output_.clear();
    std::remove((dir_ + "/log").c_str());
  }
}

TEST_F(PtyTest, KeysTypedDuringLongWorkAreDroppedButCtrlCStillEndsTheProgram) {
  start(80, 25);
  ASSERT_TRUE(ready());
  send("\033OS");  // F4: the probe's long work
  ASSERT_TRUE(logHas("busy\n"));
  send("xy\r\033[A\033");
  ASSERT_TRUE(logHas("dropped\n"));
  send("b\033[21~");
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(readFile(dir_ + "/log"), "ready\n<F4>\nbusy\ndropped\nb\n<F10>\n");
  close(master_);
  master_ = -1;
  std::remove((dir_ + "/log").c_str());

  start(80, 25);
  ASSERT_TRUE(ready());
  send("\033OS");
  ASSERT_TRUE(logHas("busy\n"));
  send("x\x03y");
  EXPECT_EQ(finish(), 128 + SIGINT);
  EXPECT_EQ(readFile(dir_ + "/log"), "ready\n<F4>\nbusy\ndropped\n");
}

TEST_F(PtyTest, AShrunkTerminalAsksToBeEnlargedAndTheScreenComesBack) {
  start(80, 25);
  ASSERT_TRUE(ready());
  ASSERT_TRUE(pumpUntil([&] { return output_.find(" Keys ") != std::string::npos; }));
  struct winsize ws = {};
  ws.ws_col = 60;
  ws.ws_row = 20;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
  EXPECT_TRUE(pumpUntil([&] {
    return output_.find("Please enlarge the terminal to 80 x 25 (now 60 x 20)") != std::string::npos;
  })) << output_;
  const std::size_t shrunk = output_.size();
  ws.ws_col = 80;
  ws.ws_row = 25;
  ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
  EXPECT_TRUE(pumpUntil([&] { return output_.find(" Keys ", shrunk) != std::string::npos; }));
  send("b" + xtermKey("kf10"));
  EXPECT_EQ(finish(), 0);
  EXPECT_EQ(readFile(dir_ + "/log"), "ready\nb\n<F10>\n");
}

TEST_F(PtyTest, TheErrorBeepRingsTheBellOnceUnlessSoundIsOff) {
  for (bool sound : {true, false}) {
    start(80, 25, sound);
    ASSERT_TRUE(ready());
    ASSERT_TRUE(pumpUntil([&] { return output_.find(" Keys ") != std::string::npos; }));
    const std::size_t from = output_.size();
    send(xtermKey("kf7") + "z" + xtermKey("kf10"));
    EXPECT_EQ(finish(), 0);
    const std::string after = output_.substr(from);
    EXPECT_EQ(std::count(after.begin(), after.end(), '\a'), sound ? 1 : 0) << "sound " << sound;
    close(master_);
    master_ = -1;
    output_.clear();
    std::remove((dir_ + "/log").c_str());
  }
}

TEST_F(PtyTest, SigtermRestoresTheTerminalAndEndsTheProgram) {
  start(80, 25);
  ASSERT_TRUE(ready());
  struct termios modes;
  ASSERT_EQ(tcgetattr(master_, &modes), 0);
  EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u);  // the program has the terminal raw
  ASSERT_EQ(kill(pid_, SIGTERM), 0);
  EXPECT_EQ(finish(), 128 + SIGTERM);
  ASSERT_EQ(tcgetattr(master_, &modes), 0);
  EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
}

TEST_F(PtyTest, CtrlCEndsTheProgramAsSigintDoes) {
  start(80, 25);
  ASSERT_TRUE(ready());
  send("\x03");
  EXPECT_EQ(finish(), 128 + SIGINT);
  struct termios modes;
  ASSERT_EQ(tcgetattr(master_, &modes), 0);
  EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
  EXPECT_EQ(readFile(dir_ + "/log"), "ready\n");
}

TEST_F(PtyTest, ClosingTheTerminalEndsTheProgram) {
  start(80, 25);
  ASSERT_TRUE(ready());
  close(master_);
  master_ = -1;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (waitpid(pid_, &status, WNOHANG) != pid_) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the program did not end";
    poll(nullptr, 0, 10);
  }
  pid_ = -1;
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), 128 + SIGHUP);
}

}  // namespace
}  // namespace talvex::screen
