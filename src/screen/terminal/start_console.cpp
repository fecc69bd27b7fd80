// startConsole: the console of a run, scripted when TALVEX_KEYS is set, else the terminal.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/critical_error.h"
#include "platform/runtime_error.h"
#include "platform/sound.h"
#include "screen/dialogs.h"
#include "screen/scripted_backend.h"
#include "screen/screen.h"
#include "screen/terminal/terminal_backend.h"

namespace talvex::screen {
namespace {

// The terminal backend of the running console, if that is what it has.
terminal::TerminalBackend* runningTerminal() {
  if (!consoleStarted()) return nullptr;
  return dynamic_cast<terminal::TerminalBackend*>(&console().backend());
}

// Puts the terminal back when the program ends by exit() without shutting the console down.
void restoreAtExit() {
  if (auto* term = runningTerminal()) term->shutdown();
}

}  // namespace

bool scriptedSessionRequested() { return std::getenv("TALVEX_KEYS") != nullptr; }

Console& startConsole() {
  if (consoleStarted()) return console();
  std::string error;
  std::unique_ptr<Backend> backend;
  if (scriptedSessionRequested()) {
    auto scripted = scriptedBackendFromEnvironment(error);
    if (!scripted) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(2);
    }
    platform::setScriptedSound(true);
    backend = std::move(scripted);
  } else {
    auto term = terminal::TerminalBackend::open(25, error);
    if (!term) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    std::atexit(restoreAtExit);
    platform::setBellHook([] {
      if (auto* running = runningTerminal()) running->bell();
    });
    backend = std::move(term);
  }
  installConsole(std::make_unique<Console>(std::move(backend)));
  platform::setTerminalRestoreHook([] {
    if (consoleStarted()) console().shutdown();
  });
  platform::setCriticalErrorHandler([](const platform::CriticalError& e) {
    return criticalErrorPrompt(platform::criticalErrorLine(e));
  });
  return console();
}

}  // namespace talvex::screen
