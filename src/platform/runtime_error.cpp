#include "platform/runtime_error.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace talvex::platform {
namespace {

std::function<void()>& restoreHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void setTerminalRestoreHook(std::function<void()> restore) { restoreHook() = std::move(restore); }

std::string runtimeErrorLine(const IoStatus& status, const std::string& what,
                             const std::string& dosName) {
  std::string line = "Runtime error " + std::to_string(status.code) + ":";
  if (!what.empty()) line += " " + what;
  if (!dosName.empty()) line += " " + dosName;
  return line + ": " + status.message();
}

void endWithMessage(const std::string& line, int status) {
  // Taken out first, so a hook that itself fails cannot run twice.
  std::function<void()> restore = std::move(restoreHook());
  restoreHook() = nullptr;
  if (restore) restore();
  const std::string text = line + "\n";
  // Standard error is the last place to report to; should writing there fail, the exit status
  // still carries the error.
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
  std::exit(status <= 0 || status > 255 ? 255 : status);
}

void endWithRuntimeError(const IoStatus& status, const std::string& what,
                         const std::string& dosName) {
  endWithMessage(runtimeErrorLine(status, what, dosName), status.code);
}

void endOnIoError(const IoStatus& status, const std::string& what, const std::string& dosName) {
  if (!status.ok()) endWithRuntimeError(status, what, dosName);
}

}  // namespace talvex::platform
