// The printer (LPT1).
//
// TALVEX_PRINTER names where printed bytes go: a file path (bytes appended raw, control codes
// included; a relative path is taken from the current directory), or "|COMMAND", in which case
// each print job is piped to COMMAND run by /bin/sh (for example "|lp -o raw"). Unset or empty:
// the file $TALVEX_HOME/LPT1.PRN (TALVEX_HOME as in "platform/dos_path.h").
//
// The printer is ready when the file can be opened for appending (it exists and is writable,
// or its directory is writable), or when the command's program is found on PATH (or, given with
// a '/', is an executable file). Testing readiness creates nothing.
#pragma once

#include <csignal>
#include <string>

#include "platform/dos_error.h"

namespace talvex::platform {

struct PrinterTarget {
  bool isCommand = false;
  std::string path;     // the file, when !isCommand
  std::string command;  // the shell command, when isCommand
};

PrinterTarget printerTarget();
bool printerReady();

// One report's output. open() starts it (opens the file for appending, or starts the command);
// write() passes bytes through unchanged; close() ends it (for a command: closes its input and
// waits for it). Errors are 160 (device write fault) with the errno behind them; a command that
// exits with a non-zero status makes close() fail with 160. While a command job is open, SIGPIPE
// is ignored so that a command that stops reading gives an error instead of ending the program.
class PrintJob {
 public:
  PrintJob() = default;
  ~PrintJob();  // closes an open job; an error found here is lost, so call close() yourself
  PrintJob(const PrintJob&) = delete;
  PrintJob& operator=(const PrintJob&) = delete;

  IoStatus open();
  IoStatus write(const std::string& bytes);
  IoStatus close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  int child_ = -1;  // pid of the command, -1 for a file
  bool sigpipeSaved_ = false;
  struct sigaction savedSigpipe_ {};
};

}  // namespace talvex::platform
