#include "screen/terminal/terminal_backend.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "screen/cp437.h"

namespace talvex::screen::terminal {
namespace {

// ---- Signals ----
// Handlers only record the signal and wake the key loop through a pipe; the work is done
// outside the handler. The saved terminal modes let a second signal restore them at once.

volatile std::sig_atomic_t gPendingSignal = 0;
int gWakePipe[2] = {-1, -1};
struct termios gSavedModes;
bool gHaveSavedModes = false;
// Leaves the alternate screen and shows the cursor (written by the emergency path only).
std::string gEmergencyReset;

void onTerminatingSignal(int sig) {
  if (gPendingSignal != 0) {
    // The program did not reach a safe point after the first signal: restore and end now.
    if (gHaveSavedModes) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedModes);
    if (!gEmergencyReset.empty()) {
      ssize_t ignored = write(STDOUT_FILENO, gEmergencyReset.data(), gEmergencyReset.size());
      (void)ignored;  // nothing more can be done in a signal handler
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  gPendingSignal = sig;
  const int saved = errno;
  const char byte = 's';
  ssize_t ignored = write(gWakePipe[1], &byte, 1);  // a full pipe already wakes the loop
  (void)ignored;
  errno = saved;
}

volatile std::sig_atomic_t gResized = 0;

void onResize(int) {
  gResized = 1;
  const int saved = errno;
  const char byte = 'w';
  ssize_t ignored = write(gWakePipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

bool installHandlers(std::string& error) {
  if (gWakePipe[0] < 0) {
    if (pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      error = std::string("cannot create a pipe: ") + std::strerror(errno);
      return false;
    }
  }
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  sigemptyset(&action.sa_mask);
  action.sa_handler = onTerminatingSignal;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigaction(sig, &action, nullptr) != 0) {
      error = std::string("cannot install a signal handler: ") + std::strerror(errno);
      return false;
    }
  }
  action.sa_handler = onResize;
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGWINCH, &action, nullptr) != 0) {
    error = std::string("cannot install a signal handler: ") + std::strerror(errno);
    return false;
  }
  return true;
}

void drainWakePipe() {
  char buffer[64];
  while (read(gWakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

// DOS colour order (black, blue, green, cyan, red, magenta, brown, light gray) to the
// terminal's ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr short kAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                            COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

void terminalSize(int& rows, int& cols) {
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
  } else {
    getmaxyx(stdscr, rows, cols);
  }
}

// The colour pair of foreground `fg` on background `bg` among n x n colour combinations.
// Shared: only n x n pairs exist, so light gray on black is pair 0, the terminal's default,
// and black on black takes its number, 7. Otherwise pairs 1 to n x n.
int pairNumber(int fg, int bg, int n, bool shared) {
  if (!shared) return 1 + bg * n + fg;
  if (fg == 7 && bg == 0) return 0;
  if (fg == 0 && bg == 0) return 7;
  return bg * n + fg;
}

std::int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Whether TERM names a terminal that takes a window title by OSC 2.
bool terminalTakesTitles() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  for (const char* family : {"xterm", "rxvt", "screen", "tmux"}) {
    if (std::strncmp(term, family, std::strlen(family)) == 0) return true;
  }
  return false;
}

// Writes bytes to the terminal outside ncurses (which has flushed what it drew); a failed write
// of a title only loses the title.
void writeToTerminal(const std::string& bytes) {
  std::fflush(stdout);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

std::string tooSmallMessage(int termRows, int termCols, int rows) {
  return "the terminal has " + std::to_string(termCols) + " columns and " +
         std::to_string(termRows) + " rows; the program needs at least " +
         std::to_string(kColumns) + " columns and " + std::to_string(rows) + " rows";
}

}  // namespace

// ---- The backend ----

std::unique_ptr<TerminalBackend> TerminalBackend::open(int rows, std::string& error) {
  std::unique_ptr<TerminalBackend> backend(new TerminalBackend());
  if (!backend->start(rows, error)) return nullptr;
  return backend;
}

TerminalBackend::~TerminalBackend() { shutdown(); }

bool TerminalBackend::start(int rows, std::string& error) {
  rows_ = rows;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "standard input and output must be a terminal (or set TALVEX_KEYS for a scripted session)";
    return false;
  }
  // Box drawing needs a UTF-8 locale; fall back to C.UTF-8 when the user's is not one.
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

  // The size is checked before ncurses takes the terminal, so a refusal leaves it untouched.
  struct winsize ws;
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row < rows || ws.ws_col < kColumns)) {
    error = tooSmallMessage(ws.ws_row, ws.ws_col, rows);
    return false;
  }
  if (tcgetattr(STDIN_FILENO, &gSavedModes) == 0) gHaveSavedModes = true;
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot use the terminal type \"") + (term ? term : "") + "\"";
    return false;
  }
  active_ = true;
  int termRows = 0, termCols = 0;
  terminalSize(termRows, termCols);
  if (termRows < rows || termCols < kColumns) {
    shutdown();
    error = tooSmallMessage(termRows, termCols, rows);
    return false;
  }
  raw();
  noecho();
  nonl();
  // Keys are read and decoded here, not by ncurses; keypad mode only puts the terminal's keys
  // into the form its terminfo entry describes. Typeahead checks would hold back drawing
  // while keys wait to be read.
  keypad(stdscr, TRUE);
  typeahead(-1);
  takesTitles_ = terminalTakesTitles();
  decoder_.addTerminfoKeys([](const char* capability) -> std::string {
    const char* s = tigetstr(const_cast<char*>(capability));
    return (s == nullptr || s == reinterpret_cast<char*>(-1)) ? "" : s;
  });
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);

  if (has_colors() && start_color() == OK) {
    const int n = COLORS >= 16 && COLOR_PAIRS >= 256 ? 16 : (COLORS >= 8 && COLOR_PAIRS >= 64 ? 8 : 0);
    // Pair 0 is the terminal's own. With a spare pair every combination gets a pair of its
    // own; with exactly n x n pairs, light gray on black is pair 0 (declared as such) and
    // black on black takes its number.
    sharedDefaultPair_ = COLOR_PAIRS <= n * n;
    if (n != 0 && (!sharedDefaultPair_ || assume_default_colors(COLOR_WHITE, COLOR_BLACK) == OK)) {
      colourMode_ = n;
      for (int bg = 0; bg < n; ++bg) {
        for (int fg = 0; fg < n; ++fg) {
          const int pair = pairNumber(fg, bg, n, sharedDefaultPair_);
          if (pair == 0) continue;
          init_pair(static_cast<short>(pair), static_cast<short>(kAnsi[fg & 7] + (fg & 8)),
                    static_cast<short>(kAnsi[bg & 7] + (bg & 8)));
        }
      }
    }
  }
  if (const char* rmcup = tigetstr(const_cast<char*>("rmcup")); rmcup && rmcup != (char*)-1) {
    gEmergencyReset += rmcup;
  }
  if (const char* cnorm = tigetstr(const_cast<char*>("cnorm")); cnorm && cnorm != (char*)-1) {
    gEmergencyReset += cnorm;
  }
  if (!installHandlers(error)) {
    shutdown();
    return false;
  }
  werase(stdscr);
  return true;
}

int TerminalBackend::colourPair(Attr attr, unsigned& extra) const {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x0F;
  extra = 0;
  if (colourMode_ == 16) return pairNumber(fg, bg, 16, sharedDefaultPair_);
  if (colourMode_ == 8) {
    if (fg & 8) extra |= A_BOLD;
    return pairNumber(fg & 7, bg & 7, 8, sharedDefaultPair_);
  }
  if (bg != 0) extra |= A_REVERSE;
  if (fg & 8) extra |= A_BOLD;
  return 0;
}

bool TerminalBackend::bigEnough() const {
  int rows = 0, cols = 0;
  getmaxyx(stdscr, rows, cols);
  return rows >= rows_ && cols >= kColumns;
}

void TerminalBackend::drawTooSmall() {
  int rows = 0, cols = 0;
  getmaxyx(stdscr, rows, cols);
  werase(stdscr);
  const std::string message = "Please enlarge the terminal to " + std::to_string(kColumns) +
                              " x " + std::to_string(rows_) + " (now " + std::to_string(cols) +
                              " x " + std::to_string(rows) + ")";
  mvwaddnstr(stdscr, 0, 0, message.c_str(), cols);
  curs_set(0);
  wrefresh(stdscr);
}

void TerminalBackend::draw(const Screen& screen, int cursorCol, int cursorRow, bool cursorVisible) {
  lastScreen_ = &screen;
  lastCol_ = cursorCol;
  lastRow_ = cursorRow;
  lastVisible_ = cursorVisible;
  if (!bigEnough()) {
    drawTooSmall();
    return;
  }
  const int rows = std::min(screen.rows(), rows_);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Cell& cell = screen.at(c, r);
      wchar_t text[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.ch)), 0};
      unsigned extra = 0;
      const int pair = colourPair(cell.attr, extra);
      cchar_t cc;
      setcchar(&cc, text, static_cast<attr_t>(extra), static_cast<short>(pair), nullptr);
      // Drawing the terminal's bottom right cell reports ERR (the cursor cannot move on);
      // the cell is drawn all the same.
      mvwadd_wch(stdscr, r - 1, c - 1, &cc);
    }
  }
  if (cursorVisible && cursorCol >= 1 && cursorCol <= kColumns && cursorRow >= 1 && cursorRow <= rows) {
    curs_set(1);
    wmove(stdscr, cursorRow - 1, cursorCol - 1);
  } else {
    curs_set(0);
  }
  wrefresh(stdscr);
}

void TerminalBackend::present(const Screen& screen, int cursorCol, int cursorRow, bool cursorVisible) {
  if (!active_) return;
  takeSignals();
  if (gResized) resized();
  draw(screen, cursorCol, cursorRow, cursorVisible);
}

void TerminalBackend::takeSignals() {
  const int sig = gPendingSignal;
  if (sig == 0) return;
  shutdown();
  std::fflush(nullptr);
  std::exit(128 + sig);
}

void TerminalBackend::resized() {
  gResized = 0;
  int rows = 0, cols = 0;
  terminalSize(rows, cols);
  resize_term(rows, cols);
  clearok(curscr, TRUE);
  if (lastScreen_ != nullptr) draw(*lastScreen_, lastCol_, lastRow_, lastVisible_);
}

Key TerminalBackend::readKey(const Screen& screen, int cursorCol, int cursorRow) {
  if (!active_) return kEsc;
  lastScreen_ = &screen;
  lastCol_ = cursorCol;
  lastRow_ = cursorRow;
  for (;;) {
    takeSignals();
    if (gResized) resized();
    const Key key = decoder_.next(nowMs());
    if (key == ctrlKey('c')) {
      // Ctrl+C ends the program as SIGINT does (the terminal is raw, so it sends no signal).
      gPendingSignal = SIGINT;
      continue;
    }
    if (key != kNoKey) {
      if (!bigEnough()) continue;  // keys typed at the "enlarge" message are dropped
      return key;
    }
    struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, decoder_.waitMs(nowMs()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      shutdown();
      std::fprintf(stderr, "cannot wait for keys: %s\n", std::strerror(errno));
      std::exit(1);
    }
    if (fds[1].revents & POLLIN) drainWakePipe();
    if (fds[0].revents & POLLIN) {
      char bytes[256];
      const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
      if (got > 0) {
        decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(got)), nowMs());
      } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        gPendingSignal = SIGHUP;  // the terminal is gone: end as if it had been hung up
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      gPendingSignal = SIGHUP;
    }
  }
}

bool TerminalBackend::supportsRows(int rows) const {
  if (!active_) return false;
  int termRows = 0, termCols = 0;
  getmaxyx(stdscr, termRows, termCols);
  return termRows >= rows && termCols >= kColumns;
}

void TerminalBackend::rowsChanged(int rows) {
  rows_ = rows;
  if (!active_) return;
  werase(stdscr);
  clearok(curscr, TRUE);
}

void TerminalBackend::setTitle(const std::string& title) {
  if (!active_ || !takesTitles_ || title == title_) return;
  title_ = title;
  std::string sequence;
  if (!titlePushed_) sequence += "\033[22;2t";  // keep the terminal's own title
  titlePushed_ = true;
  sequence += "\033]2;";
  for (char byte : title) {
    const char32_t c = cp437ToUnicode(static_cast<std::uint8_t>(byte));
    if (c >= 32 && c != 127) appendUtf8(sequence, c);
  }
  sequence += "\007";
  writeToTerminal(sequence);
}

void TerminalBackend::dropTypedKeys() {
  if (!active_) return;
  for (;;) {
    struct pollfd p = {STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
    char bytes[256];
    const ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got <= 0) break;
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(got)), nowMs());
  }
  for (Key key : decoder_.takeAll()) {
    if (key == ctrlKey('c')) gPendingSignal = SIGINT;
  }
}

void TerminalBackend::shutdown() {
  if (!active_) return;
  if (titlePushed_) writeToTerminal("\033[23;2t");  // the terminal's own title back
  titlePushed_ = false;
  active_ = false;
  curs_set(1);
  endwin();
  std::fflush(stdout);
}

void TerminalBackend::bell() {
  if (active_) beep();
}

}  // namespace talvex::screen::terminal
