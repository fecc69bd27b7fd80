/*
 * Turns a key script into steps, moves them into a scripted backend and hands that backend, inside
 * a new console, to the screen library.
 */
#include "bench_console.h"

#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "screen/scripted_backend.h"

namespace talvex::bench {

void installKeys(const std::string& script) {
  std::vector<screen::ScriptStep> steps;
  std::string error;
  if (!screen::parseKeyScript(script, steps, error)) std::abort();
  screen::ScriptedBackend::Options options;
  options.keepInMemory = false;
  // childBlockDelete relies on this exception to end a command that asks for more keys.
  options.whenKeysRunOut = screen::ScriptedBackend::WhenKeysRunOut::kThrow;
  auto backend = std::make_unique<screen::ScriptedBackend>(std::move(steps), options);
  screen::installConsole(std::make_unique<screen::Console>(std::move(backend)));
}

}  // namespace talvex::bench
