/*
 * Turns tones into a bell ring and pauses into a sleep, with an optional log of both. Each call
 * logs before it looks at the mute setting or the scripted flag, so neither changes what is
 * logged. The hook, the flag and the log failure live in one shared state with no locking.
 */
#include "platform/sound.h"

#include <fcntl.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace talvex::platform {
namespace {

struct SoundState {
  bool scripted = false;
  bool logFailed = false;
  std::function<void()> bell;
};

// Built on first use, so a setter called during static initialisation already finds it.
SoundState& state() {
  static SoundState s;
  return s;
}

bool soundOff() {
  const char* value = std::getenv("TALVEX_SOUND");
  return value != nullptr && strcasecmp(value, "off") == 0;
}

// Appends one line to TALVEX_SOUND_LOG; the file is opened per line so that a test can read
// it at any moment and several processes can share it.
void logLine(const std::string& text) {
  const char* path = std::getenv("TALVEX_SOUND_LOG");
  if (path == nullptr || *path == '\0') return;
  std::string line = text + "\n";
  int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    state().logFailed = true;
    return;
  }
  ssize_t n;
  do {
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  // A short write counts as a failure and is not continued, as another process's line could land
  // between the two pieces.
  if (n != static_cast<ssize_t>(line.size())) state().logFailed = true;
  if (::close(fd) != 0) state().logFailed = true;
}

void ringBell() {
  if (soundOff() || !state().bell) return;
  state().bell();
}

}  // namespace

void tone(int hertz, int milliseconds) {
  logLine("tone " + std::to_string(hertz) + " " + std::to_string(milliseconds));
  ringBell();
}

void errorBeep() {
  logLine("tone 800 150");
  logLine("tone 600 100");
  ringBell();
}

void pause(int milliseconds) {
  logLine("pause " + std::to_string(milliseconds));
  if (state().scripted || milliseconds <= 0) return;
  struct timespec wait;
  wait.tv_sec = milliseconds / 1000;
  // 1500 ms becomes 1 s and 500000000 ns; tv_nsec must stay below one second.
  wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // nanosleep stores the unslept time back in `wait`, so an interrupted pause continues instead of
  // starting over.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

void setScriptedSound(bool scripted) { state().scripted = scripted; }

void setBellHook(std::function<void()> ringBellHook) { state().bell = std::move(ringBellHook); }

bool soundLogFailed() { return state().logFailed; }

}  // namespace talvex::platform
