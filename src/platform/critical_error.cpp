/*
 * Keeps one process-wide handler that decides between retry and cancel, lets a scope object
 * silence it for a while, and words the line describing an error.
 */
#include "platform/critical_error.h"

#include <utility>

namespace talvex::platform {
namespace {

CriticalErrorHandler& handler() {
  static CriticalErrorHandler installed;
  return installed;
}

}  // namespace

void setCriticalErrorHandler(CriticalErrorHandler h) { handler() = std::move(h); }

bool askRetry(const CriticalError& error) {
  if (!handler()) return false;
  return handler()(error);
}

// A moved-from std::function has no specified content, so the handler is emptied explicitly to
// make askRetry answer false.
CriticalErrorsCancelled::CriticalErrorsCancelled() : saved_(std::move(handler())) {
  handler() = nullptr;
}

CriticalErrorsCancelled::~CriticalErrorsCancelled() { handler() = std::move(saved_); }

std::string criticalErrorLine(const CriticalError& error) {
  std::string what;
  switch (error.kind) {
    case CriticalErrorKind::kDriveNotReady: what = "Drive not ready"; break;
    case CriticalErrorKind::kWriteProtected: what = "Disk is write-protected"; break;
    case CriticalErrorKind::kReadFault: what = "Read fault"; break;
    case CriticalErrorKind::kWriteFault: what = "Write fault"; break;
  }
  // A device takes precedence over a drive, and with neither the place is left out. The cut to 8
  // characters keeps the longest line at 71.
  std::string where;
  if (!error.device.empty()) {
    where = " on device " + error.device.substr(0, 8);
  } else if (error.drive != 0) {
    where = std::string(" on drive ") + error.drive + ":";
  }
  return what + where + "  Enter = retry, Esc = cancel";
}

}  // namespace talvex::platform
