// The critical-error service: what a DOS program met as a critical error (a drive not ready, a
// write-protected disk, a device fault) is put to the user on one screen line naming the error
// and the drive, with the choice Enter = retry, Esc = cancel.
//
// Platform code calls askRetry() where DOS would have raised the error. The screen toolkit
// installs the handler that shows the line and reads the answer. Without a handler the answer
// is cancel, so the operation fails with its DOS error number and nothing waits.
#pragma once

#include <functional>
#include <string>

namespace talvex::platform {

enum class CriticalErrorKind {
  kDriveNotReady,
  kWriteProtected,
  kReadFault,
  kWriteFault,
};

struct CriticalError {
  CriticalErrorKind kind = CriticalErrorKind::kDriveNotReady;
  char drive = 0;        // 'A'-'Z'; 0 when the file lies on no drive
  std::string device;    // instead of a drive, a device such as "PRN"; empty for a drive
};

// The handler returns true for retry (Enter) and false for cancel (Esc).
using CriticalErrorHandler = std::function<bool(const CriticalError&)>;
void setCriticalErrorHandler(CriticalErrorHandler handler);

// Asks the installed handler; false (cancel) when there is none.
bool askRetry(const CriticalError& error);

// While one lives nothing is asked: every critical error is answered cancel at once, for reads
// whose failure is met and reported again by others (a look-ahead over a file that is read
// through in order later). The handler installed before it is back when it ends.
class CriticalErrorsCancelled {
 public:
  CriticalErrorsCancelled();
  ~CriticalErrorsCancelled();
  CriticalErrorsCancelled(const CriticalErrorsCancelled&) = delete;
  CriticalErrorsCancelled& operator=(const CriticalErrorsCancelled&) = delete;

 private:
  CriticalErrorHandler saved_;
};

// The line to show: the error and the drive, then the choice, for example
// "Drive not ready reading drive A:  Enter = retry, Esc = cancel". At most 80 characters.
std::string criticalErrorLine(const CriticalError& error);

}  // namespace talvex::platform
