/*
 * Sends output to one of three targets chosen in open(): standard output, a temporary file, or an
 * existing special file written directly. A non-empty temporary_ means a rename is still owed:
 * close() performs it, while the destructor only discards the temporary. Call open(), then write()
 * as often as needed, then close(), whose status decides whether the result is in place.
 */
#include "platform/output_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace talvex::platform {

IoStatus OutputFile::open(const std::string& hostPath) {
  if (hostPath.empty() || hostPath == "-") {
    standardOutput_ = true;
    fd_ = STDOUT_FILENO;
    return IoStatus::success();
  }
  path_ = hostPath;
  struct stat info {};
  std::string target = hostPath;
  // A failed stat, as for a new name, also takes the temporary route. In process 42, "out/r.txt"
  // is written as "out/.r.txt.talvex-42"; sharing the directory keeps the rename within one file
  // system.
  if (::stat(hostPath.c_str(), &info) != 0 || S_ISREG(info.st_mode)) {
    const std::size_t slash = hostPath.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : hostPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
    temporary_ = directory + "." + name + ".talvex-" + std::to_string(::getpid());
    target = temporary_;
  }
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  fd_ = ::open(target.c_str(), flags, 0666);
  if (fd_ < 0) {
    const int err = errno;
    temporary_.clear();
    return IoStatus::fromErrno(err, IoDirection::kOpen);
  }
  return IoStatus::success();
}

IoStatus OutputFile::write(const std::string& bytes) {
  std::size_t done = 0;
  // write() may accept only part of the bytes, so the loop resumes after those already taken.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoStatus::fromErrno(errno, IoDirection::kWrite);
    }
    done += static_cast<std::size_t>(n);
  }
  return IoStatus::success();
}

IoStatus OutputFile::close() {
  if (fd_ < 0) return IoStatus::success();
  if (standardOutput_) {
    fd_ = -1;
    return IoStatus::success();
  }
  IoStatus status = IoStatus::success();
  // Syncing comes before the rename, so the name never moves to data that failed to reach the
  // disk.
  if (!temporary_.empty() && ::fsync(fd_) != 0) status = IoStatus::fromErrno(errno, IoDirection::kWrite);
  if (::close(fd_) != 0 && status.ok()) status = IoStatus::fromErrno(errno, IoDirection::kWrite);
  fd_ = -1;
  if (!temporary_.empty()) {
    if (status.ok() && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
      status = IoStatus::fromErrno(errno, IoDirection::kWrite);
    }
    if (!status.ok()) ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  return status;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0 && !standardOutput_) ::close(fd_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

}  // namespace talvex::platform
