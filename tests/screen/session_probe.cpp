// A program for the console tests: starts the console as talvex does, draws a titled window and
// echoes every key it reads into it; the window title is "Probe £5". F4 stands for long work:
// it logs "busy", waits (at most 10 s) until input is waiting, drops the typed keys and logs
// "dropped". F6 pauses for a minute, F7 sounds the error beep, F8 raises a critical error (drive A not ready) and logs the
// answer, F9 switches between 25 and 50 rows, F10 ends with status 0. With TALVEX_PROBE_ECHO=1
// F6-F9 are only echoed.
// When TALVEX_PROBE_LOG names a file, "ready" and then the name of each key are appended to it,
// one a line.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/critical_error.h"
#include "platform/sound.h"
#include "screen/cp437.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "screen/window.h"

using namespace talvex::screen;

namespace {

void logLine(const std::string& line) {
  const char* path = std::getenv("TALVEX_PROBE_LOG");
  if (path == nullptr) return;
  std::FILE* f = std::fopen(path, "a");
  if (f == nullptr) std::exit(90);
  const bool ok = std::fputs((line + "\n").c_str(), f) >= 0;
  if (std::fclose(f) != 0 || !ok) std::exit(90);
}

void drawDesk(Screen& screen) {
  screen.clear();
  screen.fill(1, 1, kColumns, 1, ' ', makeAttr(kWhite, kBlue));
  screen.write(2, 1, "Probe \x9c" "5", makeAttr(kWhite, kBlue));
}

}  // namespace

int main() {
  Console& con = startConsole();
  con.setTitle("Probe \x9c" "5");
  drawDesk(con.screen());
  auto window = std::make_unique<Window>(11, 5, 50, 9, " Keys ");
  window->write(1, 1, "last key:");
  const bool echoOnly = std::getenv("TALVEX_PROBE_ECHO") != nullptr;
  logLine("ready");
  for (;;) {
    window->placeCursor(11, 1);
    con.showCursor(true);
    const Key key = con.readKey();
    logLine(keyName(key));
    if (key == kF10) {
      window.reset();
      con.shutdown();
      return 0;
    }
    if (echoOnly) {
      window->clearRow(1);
      window->write(1, 1, "last key: " + utf8ToCp437(keyName(key)));
      continue;
    }
    if (key == kF4) {
      logLine("busy");
      struct pollfd input = {STDIN_FILENO, POLLIN, 0};
      poll(&input, 1, 10000);
      con.dropTypedKeys();
      logLine("dropped");
    }
    if (key == kF6) talvex::platform::pause(60000);
    if (key == kF7) talvex::platform::errorBeep();
    if (key == kF8) {
      talvex::platform::CriticalError error;
      error.drive = 'A';
      logLine(talvex::platform::askRetry(error) ? "retry" : "cancel");
    }
    if (key == kF9) {
      window.reset();
      con.setRows(con.screen().rows() == 25 ? 50 : 25);
      drawDesk(con.screen());
      window = std::make_unique<Window>(11, 5, 50, 9, " Keys ");
      window->write(1, 1, "last key:");
    }
    window->clearRow(1);
    window->write(1, 1, "last key: " + utf8ToCp437(keyName(key)));
  }
}
