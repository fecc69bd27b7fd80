// The run-time I/O error report: the end of the program on a file or DOS error that no caller
// handles.
//
// endWithRuntimeError restores the terminal through the hook the screen toolkit installs, writes
// one line "Runtime error N: WHAT DOS-NAME: system message" to standard error and exits with
// status N. WHAT says what was being done ("reading", "writing", "creating", ...), DOS-NAME is
// the file's DOS name, the system message is the host's text for the errno behind the error or
// else the DOS text of N.
#pragma once

#include <functional>
#include <string>

#include "platform/dos_error.h"

namespace talvex::platform {

// The screen toolkit installs what puts the terminal back as it was; an empty function removes
// it. It runs at most once, before the line is written.
void setTerminalRestoreHook(std::function<void()> restore);

// The report line, without its line end.
std::string runtimeErrorLine(const IoStatus& status, const std::string& what,
                             const std::string& dosName);

// REQUIRES: !status.ok()
[[noreturn]] void endWithRuntimeError(const IoStatus& status, const std::string& what,
                                      const std::string& dosName);

// Ends the program the same way with `line` (no line end) on standard error and `status`
// (1-255), for a condition the program cannot work in that is no I/O error.
[[noreturn]] void endWithMessage(const std::string& line, int status);

// Ends the program with the report when `status` is an error; returns otherwise.
void endOnIoError(const IoStatus& status, const std::string& what, const std::string& dosName);

}  // namespace talvex::platform
