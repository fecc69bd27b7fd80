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

void endWithRuntimeError(const IoStatus& status, const std::string& what,
                         const std::string& dosName) {
  // Taken out first, so a hook that itself fails cannot run twice.
  std::function<void()> restore = std::move(restoreHook());
  restoreHook() = nullptr;
  if (restore) restore();
  std::string line = runtimeErrorLine(status, what, dosName) + "\n";
  // Standard error is the last place to report to; should writing there fail, the exit status
  // still carries the error.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  int code = status.code;
  if (code <= 0 || code > 255) code = 255;
  std::exit(code);
}

void endOnIoError(const IoStatus& status, const std::string& what, const std::string& dosName) {
  if (!status.ok()) endWithRuntimeError(status, what, dosName);
}

}  // namespace talvex::platform
