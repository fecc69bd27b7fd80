/*
 * Delivers report bytes either to a file opened for appending or through a pipe to a shell
 * command. The setting is read afresh by each readiness test and each open(), so a change takes
 * effect with the next job, not the running one. A job is one descriptor plus, for a command, a
 * child pid: open() sets them, write() loops until the bytes are taken, and close() releases the
 * descriptor and reaps the child. The descriptor alone decides whether a job counts as open.
 */
#include "platform/printer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/critical_error.h"
#include "platform/internal.h"

namespace talvex::platform {
namespace {

bool isExecutableFile(const std::string& path) {
  struct stat st;
  // The regular-file test matters because a searchable directory passes X_OK too.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program of a shell command: its first word.
std::string commandProgram(const std::string& command) {
  size_t start = command.find_first_not_of(" \t");
  if (start == std::string::npos) return std::string();
  size_t end = command.find_first_of(" \t", start);
  // For "  lp -o raw" start is 2 and end is 4, giving "lp"; a lone word has no end and is taken
  // whole.
  return command.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool programOnPath(const std::string& program) {
  if (program.empty()) return false;
  if (program.find('/') != std::string::npos) return isExecutableFile(program);
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos
                                                                    : colon - start);
    // An empty PATH entry means the current directory: "/bin::/usr/bin" is searched as "/bin",
    // ".", "/usr/bin".
    if (dir.empty()) dir = ".";
    if (isExecutableFile(dir + "/" + program)) return true;
    if (colon == std::string::npos) return false;
    start = colon + 1;
  }
}

bool fileAppendable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    // Only directories are refused by type, so a device such as /dev/null can be the printer.
    return !S_ISDIR(st.st_mode) && ::access(path.c_str(), W_OK) == 0;
  }
  size_t slash = path.rfind('/');
  // "out/a.prn" gives "out", "/a.prn" gives "/", and "a.prn" gives ".".
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(dir.c_str(), W_OK | X_OK) == 0;
}

IoStatus deviceFault(int err) { return {kDeviceWriteFault, err}; }

}  // namespace

PrinterTarget printerTarget() {
  PrinterTarget target;
  const char* value = std::getenv("TALVEX_PRINTER");
  std::string setting = value != nullptr ? value : "";
  if (!setting.empty() && setting[0] == '|') {
    target.isCommand = true;
    target.command = setting.substr(1);
  } else if (!setting.empty()) {
    target.path = setting;
  } else {
    target.path = internal::talvexHome() + "/LPT1.PRN";
  }
  return target;
}

bool printerReady() {
  PrinterTarget target = printerTarget();
  if (target.isCommand) return programOnPath(commandProgram(target.command));
  return fileAppendable(target.path);
}

PrintJob::~PrintJob() {
  if (isOpen()) close();
}

IoStatus PrintJob::open() {
  if (isOpen()) close();
  PrinterTarget target = printerTarget();
  if (!target.isCommand) {
    int fd = ::open(target.path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return deviceFault(errno);
    fd_ = fd;
    child_ = -1;
    return IoStatus::success();
  }
  // The shell would run a blank command successfully without reading anything, and the report
  // would vanish with a good status.
  if (commandProgram(target.command).empty()) return deviceFault(ENOENT);
  int fds[2];
  // Close-on-exec removes the child's copy of the write end; if the command kept it, its input
  // would never reach end of file. The dup2 copy on standard input does not inherit the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) return deviceFault(errno);
  pid_t pid = ::fork();
  if (pid < 0) {
    // Kept first because the close() calls may change errno.
    int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    return deviceFault(err);
  }
  if (pid == 0) {
    // The command reads the report on its standard input. Its own output would land on the
    // full-screen display, so it goes to /dev/null; its exit status tells whether it worked.
    ::dup2(fds[0], STDIN_FILENO);
    int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
    }
    ::execl("/bin/sh", "sh", "-c", target.command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[0]);
  // Done after the fork, since an ignored signal stays ignored across exec and the command should
  // start with the disposition this program had.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigpipeSaved_ = ::sigaction(SIGPIPE, &ignore, &savedSigpipe_) == 0;
  fd_ = fds[1];
  child_ = pid;
  return IoStatus::success();
}

IoStatus PrintJob::write(const std::string& bytes) {
  if (!isOpen()) return IoStatus::dos(kFileNotOpen);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, so a full disk is reported in its place.
    int err = n == 0 ? ENOSPC : errno;
    // A file that cannot take more (disk full, device error) may be put right by the user; a
    // command that stopped reading cannot.
    if (child_ < 0) {
      CriticalError e;
      e.kind = CriticalErrorKind::kWriteFault;
      e.device = "PRN";
      // A retry resumes at `done`, so bytes already accepted are not sent twice.
      if (askRetry(e)) continue;
    }
    return deviceFault(err);
  }
  return IoStatus::success();
}

IoStatus PrintJob::close() {
  if (!isOpen()) return IoStatus::dos(kFileNotOpen);
  IoStatus status;
  if (::close(fd_) != 0 && errno != EINTR) status = deviceFault(errno);
  fd_ = -1;
  if (child_ >= 0) {
    int wstatus = 0;
    pid_t got;
    do {
      // The pipe must be closed by now: a command that reads to end of file would otherwise never
      // exit, and this wait would not return.
      got = ::waitpid(child_, &wstatus, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      if (status.ok()) status = deviceFault(errno);
    } else if (!WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0) {
      // An exit status of 127, used when the shell could not be started, also ends here. An
      // earlier close() error takes precedence.
      if (status.ok()) status = IoStatus::dos(kDeviceWriteFault);
    }
    child_ = -1;
    if (sigpipeSaved_) ::sigaction(SIGPIPE, &savedSigpipe_, nullptr);
    sigpipeSaved_ = false;
  }
  return status;
}

}  // namespace talvex::platform
