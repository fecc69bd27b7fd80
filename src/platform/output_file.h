// Where a command-line run writes its result: standard output, or a host file named on the
// command line (a host path as the shell gives it, not a DOS name).
//
// A file is written beside its name under a temporary name and renamed into place by close(),
// so a run that fails leaves the file as it was; a name that exists and is not a regular file
// (a device such as /dev/null, a pipe) is written directly. Every write is checked.
#pragma once

#include <string>

#include "platform/dos_error.h"

namespace talvex::platform {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // an unclosed file's temporary copy is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // "" or "-" is standard output.
  IoStatus open(const std::string& hostPath);
  IoStatus write(const std::string& bytes);
  // Ends the output: standard output is flushed, a file synced to its name.
  IoStatus close();

 private:
  int fd_ = -1;
  bool standardOutput_ = false;
  std::string path_, temporary_;
};

}  // namespace talvex::platform
