#include "platform/dos_file.h"

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/critical_error.h"
#include "platform/dos_path.h"
#include "platform/internal.h"

namespace talvex::platform {
namespace {

constexpr const char* kHiddenAttribute = "user.talvex.hidden";
// Temporary files written beside a file they are to replace: this prefix, the writing process's
// id, "-" and six characters of mkstemp (".talvex-1234-a1B2c3"). Before process ids were in the
// name it was the prefix and the six characters alone.
constexpr const char* kTemporaryPrefix = ".talvex-";
constexpr size_t kCopyBlock = 4096;
// Blocks a copy reads and writes in one call.
constexpr size_t kCopyRunBlocks = 256;
constexpr size_t kReadChunk = 65536;
constexpr size_t kWriteBuffer = 65536;

FaultInjector& faultInjector() {
  static FaultInjector injector;
  return injector;
}

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The drive a name lies on: its own drive letter, else the current drive (0 when none).
char driveOfName(const std::string& dosName) {
  if (dosName.size() >= 2 && dosName[1] == ':') {
    char letter = asciiUpper(dosName[0]);
    if (letter >= 'A' && letter <= 'Z') return letter;
    return 0;
  }
  return currentDriveLetter();
}

// True when the name carries a drive of its own that is not ready.
bool namedDriveNotReady(const std::string& dosName) {
  if (dosName.size() >= 2 && dosName[1] == ':') {
    char letter = asciiUpper(dosName[0]);
    return letter >= 'A' && letter <= 'Z' && !driveReady(letter);
  }
  return false;
}

// The part of a DOS name before its last component ("C:\TVX\A.TXT" -> "C:\TVX\",
// "C:A.TXT" -> "C:", "A.TXT" -> "").
std::string parentPart(const std::string& dosName) {
  size_t cut = std::string::npos;
  for (size_t i = dosName.size(); i > 0; --i) {
    if (isSeparator(dosName[i - 1])) {
      cut = i;
      break;
    }
  }
  if (cut == std::string::npos) {
    if (dosName.size() >= 2 && dosName[1] == ':') return dosName.substr(0, 2);
    return std::string();
  }
  return dosName.substr(0, cut);
}

// Why a name could not be resolved: 3 when the directory it lies in is missing, else 2.
IoStatus missingStatus(const std::string& dosName) {
  std::string parent = parentPart(dosName);
  if (parent.empty()) return IoStatus::dos(kFileNotFound);
  std::string host;
  struct stat st;
  if (resolveExisting(parent, host) && stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return IoStatus::dos(kFileNotFound);
  }
  return IoStatus::dos(kPathNotFound);
}

// Asks the critical-error handler about a drive that is not ready. True to try again.
bool retryNotReady(const std::string& dosName) {
  CriticalError e;
  e.kind = CriticalErrorKind::kDriveNotReady;
  e.drive = driveOfName(dosName);
  return askRetry(e);
}

// For errno values DOS met as critical errors: asks, and returns true to try again.
bool retryCritical(int err, IoDirection direction, const std::string& dosName) {
  CriticalError e;
  if (err == EROFS) {
    e.kind = CriticalErrorKind::kWriteProtected;
  } else if (err == EIO) {
    e.kind = direction == IoDirection::kRead ? CriticalErrorKind::kReadFault
                                              : CriticalErrorKind::kWriteFault;
  } else {
    return false;
  }
  e.drive = driveOfName(dosName);
  return askRetry(e);
}

// ---- Host calls, each with the fault injector in front ----------------------------------

int hostOpen(const std::string& host, int flags, mode_t mode) {
  if (int err = internal::injectedFault(FaultPoint::kOpen, host)) {
    errno = err;
    return -1;
  }
  for (;;) {
    int fd = ::open(host.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// Reads up to `count` bytes at `offset` (or at the file position when offset < 0). Returns the
// count read, -1 with errno on error.
ssize_t hostRead(int fd, void* buffer, size_t count, off_t offset, const std::string& host) {
  if (int err = internal::injectedFault(FaultPoint::kRead, host)) {
    errno = err;
    return -1;
  }
  for (;;) {
    ssize_t n = offset < 0 ? ::read(fd, buffer, count) : ::pread(fd, buffer, count, offset);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Writes some bytes; -1 with errno on error.
ssize_t hostWrite(int fd, const void* buffer, size_t count, off_t offset,
                  const std::string& host) {
  if (int err = internal::injectedFault(FaultPoint::kWrite, host)) {
    errno = err;
    return -1;
  }
  for (;;) {
    ssize_t n = offset < 0 ? ::write(fd, buffer, count) : ::pwrite(fd, buffer, count, offset);
    if (n >= 0 || errno != EINTR) return n;
  }
}

int hostSync(int fd, const std::string& host) {
  if (int err = internal::injectedFault(FaultPoint::kSync, host)) {
    errno = err;
    return -1;
  }
  return ::fsync(fd);
}

int hostRename(const std::string& from, const std::string& to) {
  if (int err = internal::injectedFault(FaultPoint::kRename, from)) {
    errno = err;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

// Closing a file we wrote: a failed close is a failed write (NFS and friends report late).
IoStatus closeWritten(int fd) {
  if (::close(fd) != 0 && errno != EINTR) return IoStatus::fromErrno(errno, IoDirection::kWrite);
  return IoStatus::success();
}

// Reads with the critical-error retry around device errors.
IoStatus readSome(int fd, void* buffer, size_t count, off_t offset, const std::string& host,
                  const std::string& dosName, size_t& got) {
  for (;;) {
    ssize_t n = hostRead(fd, buffer, count, offset, host);
    if (n >= 0) {
      got = static_cast<size_t>(n);
      return IoStatus::success();
    }
    int err = errno;
    if (retryCritical(err, IoDirection::kRead, dosName)) continue;
    return IoStatus::fromErrno(err, IoDirection::kRead);
  }
}

// Writes all bytes (at `offset`, or at the file position when offset < 0), retrying device
// errors when the user asks to. A write that makes no progress is a full disk: 101.
IoStatus writeAll(int fd, const char* data, size_t count, off_t offset, const std::string& host,
                  const std::string& dosName) {
  size_t done = 0;
  while (done < count) {
    off_t at = offset < 0 ? -1 : offset + static_cast<off_t>(done);
    ssize_t n = hostWrite(fd, data + done, count - done, at, host);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    int err = n == 0 ? ENOSPC : errno;
    if (retryCritical(err, IoDirection::kWrite, dosName)) continue;
    return IoStatus::fromErrno(err, IoDirection::kWrite);
  }
  return IoStatus::success();
}

// Opens the file a DOS name names (resolving for creation when O_CREAT is in `flags`), with the
// critical-error retry around a drive that is not ready and around device errors.
IoStatus openName(const std::string& dosName, int flags, int& fd, std::string& host) {
  bool creating = (flags & O_CREAT) != 0;
  IoDirection direction = (flags & O_ACCMODE) == O_RDONLY ? IoDirection::kRead
                                                         : IoDirection::kWrite;
  for (;;) {
    if (namedDriveNotReady(dosName)) {
      if (retryNotReady(dosName)) continue;
      return IoStatus::dos(kDriveNotReady);
    }
    std::string resolved;
    bool found = creating ? resolveForCreate(dosName, resolved) : resolveExisting(dosName, resolved);
    if (!found) return missingStatus(dosName);
    int opened = hostOpen(resolved, flags, 0666);
    if (opened < 0) {
      int err = errno;
      if (retryCritical(err, direction, dosName)) continue;
      return IoStatus::fromErrno(err, IoDirection::kOpen);
    }
    struct stat st;
    if (fstat(opened, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(opened);
      return IoStatus::dos(kAccessDenied);
    }
    fd = opened;
    host = resolved;
    return IoStatus::success();
  }
}

// Resolves a DOS name with the not-ready retry: an existing entry (creating false) or the place
// of a new one (creating true).
IoStatus resolveWithRetry(const std::string& dosName, bool creating, std::string& host) {
  for (;;) {
    if (namedDriveNotReady(dosName)) {
      if (retryNotReady(dosName)) continue;
      return IoStatus::dos(kDriveNotReady);
    }
    const bool found = creating ? resolveForCreate(dosName, host) : resolveExisting(dosName, host);
    if (!found) return missingStatus(dosName);
    return IoStatus::success();
  }
}

// An existing entry, for an operation that changes it.
IoStatus resolveForChange(const std::string& dosName, std::string& host) {
  return resolveWithRetry(dosName, false, host);
}

// The target of an operation that makes or replaces an entry.
IoStatus resolveTarget(const std::string& dosName, std::string& host) {
  return resolveWithRetry(dosName, true, host);
}

std::string directoryOf(const std::string& hostPath) {
  size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

mode_t defaultFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A new file beside `targetHost` under a temporary name, for writing a replacement.
IoStatus createTemporaryBeside(const std::string& targetHost, int& fd, std::string& tempHost) {
  std::string pattern = directoryOf(targetHost) + "/" + kTemporaryPrefix +
                        std::to_string(static_cast<long>(::getpid())) + "-XXXXXX";
  if (int err = internal::injectedFault(FaultPoint::kOpen, pattern)) {
    return IoStatus::fromErrno(err, IoDirection::kOpen);
  }
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int made = ::mkstemp(name.data());
  if (made < 0) return IoStatus::fromErrno(errno, IoDirection::kOpen);
  ::fcntl(made, F_SETFD, FD_CLOEXEC);
  struct stat st;
  mode_t mode = ::stat(targetHost.c_str(), &st) == 0 ? (st.st_mode & 07777) : defaultFileMode();
  ::fchmod(made, mode);  // a failure leaves the safe 0600 of mkstemp
  fd = made;
  tempHost = name.data();
  return IoStatus::success();
}

// Syncs and closes the temporary file, then renames it over the target. On failure the
// temporary file is removed and the target is as it was.
IoStatus installTemporary(int fd, const std::string& tempHost, const std::string& targetHost) {
  IoStatus status;
  if (hostSync(fd, tempHost) != 0) status = IoStatus::fromErrno(errno, IoDirection::kWrite);
  IoStatus closed = closeWritten(fd);
  if (status.ok()) status = closed;
  if (status.ok() && hostRename(tempHost, targetHost) != 0) {
    status = IoStatus::fromErrno(errno, IoDirection::kWrite);
  }
  if (!status.ok()) {
    ::unlink(tempHost.c_str());
    return status;
  }
  // Make the new name durable too; the data itself is already synced.
  int dir = ::open(directoryOf(targetHost).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return IoStatus::success();
}

// Writes `bytes` as the whole new content of the file a DOS name names, in one step.
IoStatus replaceContent(const std::string& dosName, const std::string& bytes) {
  std::string host;
  IoStatus status = resolveTarget(dosName, host);
  if (!status.ok()) return status;
  bool wasHidden = isHidden(dosName);
  int fd = -1;
  std::string temp;
  status = createTemporaryBeside(host, fd, temp);
  if (!status.ok()) return status;
  status = writeAll(fd, bytes.data(), bytes.size(), -1, temp, dosName);
  if (!status.ok()) {
    ::close(fd);
    ::unlink(temp.c_str());
    return status;
  }
  status = installTemporary(fd, temp, host);
  if (status.ok() && wasHidden) ::setxattr(host.c_str(), kHiddenAttribute, "1", 1, 0);
  return status;
}

bool hostIsDirectory(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool hostHidden(const std::string& host) {
  char value[4];
  return ::getxattr(host.c_str(), kHiddenAttribute, value, sizeof value) > 0;
}

bool maskMatch(const char* name, const char* mask) {
  while (*mask != '\0') {
    if (*mask == '*') {
      while (*mask == '*') ++mask;
      if (*mask == '\0') return true;
      for (const char* rest = name; *rest != '\0'; ++rest) {
        if (maskMatch(rest, mask)) return true;
      }
      return maskMatch("", mask);
    }
    if (*name == '\0') return false;
    if (*mask != '?' && asciiUpper(*mask) != asciiUpper(*name)) return false;
    ++mask;
    ++name;
  }
  return *name == '\0';
}

bool lessIgnoringCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char x = asciiUpper(a[i]);
    char y = asciiUpper(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

void splitLines(const std::string& bytes, std::vector<std::string>& lines) {
  lines.clear();
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(bytes.substr(start));
      break;
    }
    lines.push_back(bytes.substr(start, end - start));
    start = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
  }
}

}  // namespace

int internal::injectedFault(FaultPoint point, const std::string& hostPath) {
  FaultInjector& injector = faultInjector();
  return injector ? injector(point, hostPath) : 0;
}

void setFaultInjector(FaultInjector injector) { faultInjector() = std::move(injector); }

// ---- Tests and directory services -------------------------------------------------------

bool fileExists(const std::string& dosName) {
  std::string host;
  if (!resolveExisting(dosName, host)) return false;
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool directoryExists(const std::string& dosName) {
  std::string host;
  return resolveExisting(dosName, host) && hostIsDirectory(host);
}

IoStatus deleteFile(const std::string& dosName) {
  std::string host;
  IoStatus status = resolveForChange(dosName, host);
  if (!status.ok()) return status;
  if (hostIsDirectory(host)) return IoStatus::dos(kAccessDenied);
  if (::unlink(host.c_str()) != 0) return IoStatus::fromErrno(errno, IoDirection::kWrite);
  return IoStatus::success();
}

IoStatus deleteIfExists(const std::string& dosName) {
  if (!fileExists(dosName)) return IoStatus::success();
  return deleteFile(dosName);
}

IoStatus renameFile(const std::string& from, const std::string& to) {
  std::string fromHost;
  IoStatus status = resolveForChange(from, fromHost);
  if (!status.ok()) return status;
  std::string toHost;
  status = resolveTarget(to, toHost);
  if (!status.ok()) return status.code == kFileNotFound ? IoStatus::dos(kPathNotFound) : status;
  struct stat a, b;
  if (::lstat(toHost.c_str(), &b) == 0) {
    if (::lstat(fromHost.c_str(), &a) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino) {
      return IoStatus::dos(kAccessDenied);
    }
    // The same entry in another case: give it the new spelling.
    std::string wanted = directoryOf(toHost) + "/";
    std::string lastOfTo = to.substr(parentPart(to).size());
    while (!lastOfTo.empty() && isSeparator(lastOfTo.back())) lastOfTo.pop_back();
    std::string upper = lastOfTo;
    for (char& c : upper) c = asciiUpper(c);
    toHost = wanted + upper;
    if (toHost == fromHost) return IoStatus::success();
  }
  if (hostRename(fromHost, toHost) != 0) return IoStatus::fromErrno(errno, IoDirection::kWrite);
  return IoStatus::success();
}

IoStatus replaceFile(const std::string& from, const std::string& to) {
  std::string fromHost;
  IoStatus status = resolveForChange(from, fromHost);
  if (!status.ok()) return status;
  std::string toHost;
  status = resolveTarget(to, toHost);
  if (!status.ok()) return status.code == kFileNotFound ? IoStatus::dos(kPathNotFound) : status;
  if (hostRename(fromHost, toHost) != 0) return IoStatus::fromErrno(errno, IoDirection::kWrite);
  return IoStatus::success();
}

IoStatus makeDirectory(const std::string& dosName) {
  std::string host;
  IoStatus status = resolveTarget(dosName, host);
  if (!status.ok()) return status.code == kFileNotFound ? IoStatus::dos(kPathNotFound) : status;
  struct stat st;
  if (::lstat(host.c_str(), &st) == 0) return IoStatus::dos(kAccessDenied);
  if (::mkdir(host.c_str(), 0777) != 0) return IoStatus::fromErrno(errno, IoDirection::kWrite);
  return IoStatus::success();
}

IoStatus changeDirectory(const std::string& dosName) {
  std::string host;
  IoStatus status = resolveForChange(dosName, host);
  if (!status.ok()) return status.code == kFileNotFound ? IoStatus::dos(kPathNotFound) : status;
  if (!hostIsDirectory(host)) return IoStatus::dos(kPathNotFound);
  if (::chdir(host.c_str()) != 0) {
    int err = errno;
    return {err == ENOENT || err == ENOTDIR ? kPathNotFound : kAccessDenied, err};
  }
  return IoStatus::success();
}

std::string currentDirectory() {
  char letter = 0;
  std::string below;
  if (!internal::currentDirectoryOnDrive(letter, below)) return std::string();
  std::replace(below.begin(), below.end(), '/', '\\');
  return std::string(1, letter) + ":\\" + below;
}

std::string currentHostDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

std::uint64_t freeSpace(char letter) {
  if (!driveReady(letter)) return 0;
  struct statvfs fs;
  if (::statvfs(driveHostDirectory(letter).c_str(), &fs) != 0) return 0;
  return static_cast<std::uint64_t>(fs.f_bavail) * static_cast<std::uint64_t>(fs.f_frsize);
}

void setHidden(const std::string& dosName, bool hidden) {
  std::string host;
  if (!resolveExisting(dosName, host)) return;
  // Errors are ignored: a file system without extended attributes keeps no attribute.
  if (hidden) {
    ::setxattr(host.c_str(), kHiddenAttribute, "1", 1, 0);
  } else {
    ::removexattr(host.c_str(), kHiddenAttribute);
  }
}

bool isHidden(const std::string& dosName) {
  std::string host;
  return resolveExisting(dosName, host) && hostHidden(host);
}

// ---- Listings ---------------------------------------------------------------------------

bool matchesMask(const std::string& name, const std::string& mask) {
  if (maskMatch(name.c_str(), mask.c_str())) return true;
  if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos) {
    return maskMatch(name.c_str(), mask.substr(0, mask.size() - 2).c_str());
  }
  return false;
}

namespace {

bool allDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True for a temporary of ours that no running writer can still need.
bool staleTemporary(const std::string& name, bool directoryIsOurs) {
  const std::string prefix = kTemporaryPrefix;
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  constexpr std::size_t kRandomPart = 6;  // mkstemp's XXXXXX
  if (rest.size() == kRandomPart && rest.find('-') == std::string::npos) return directoryIsOurs;
  const std::size_t dash = rest.find('-');
  if (dash == std::string::npos || rest.size() != dash + 1 + kRandomPart) return false;
  const std::string pid = rest.substr(0, dash);
  if (!allDigits(pid) || pid.size() > 9) return false;
  const long writer = std::stol(pid);
  if (writer == static_cast<long>(::getpid())) return true;
  return ::kill(static_cast<pid_t>(writer), 0) != 0 && errno == ESRCH;
}

}  // namespace

int removeStaleTemporaries(const std::string& dosDirectory, bool directoryIsOurs) {
  std::string host = ".";
  if (!dosDirectory.empty() && dosDirectory != "." && !resolveExisting(dosDirectory, host)) {
    return 0;
  }
  DIR* dir = ::opendir(host.c_str());
  if (dir == nullptr) return 0;
  std::vector<std::string> stale;
  while (const struct dirent* entry = ::readdir(dir)) {
    if (staleTemporary(entry->d_name, directoryIsOurs)) stale.push_back(entry->d_name);
  }
  ::closedir(dir);
  int removed = 0;
  for (const std::string& name : stale) {
    const std::string path = host + "/" + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) {
      ++removed;
    }
  }
  return removed;
}

std::vector<DirEntry> listDirectory(const std::string& dosMask) {
  std::vector<DirEntry> entries;
  std::string dirPart = parentPart(dosMask);
  std::string mask = dosMask.substr(dirPart.size());
  if (mask.empty()) mask = "*.*";
  std::string host;
  if (dirPart.empty()) {
    host = ".";
  } else if (!resolveExisting(dirPart, host)) {
    return entries;
  }
  DIR* dir = ::opendir(host.c_str());
  if (dir == nullptr) return entries;
  while (struct dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    // "." and "..", and host dot-files (our own temporary files among them), are no DOS names.
    if (name.empty() || name[0] == '.') continue;
    if (!matchesMask(name, mask)) continue;
    std::string path = host + "/" + name;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) continue;
    DirEntry entry;
    entry.name = name;
    entry.directory = S_ISDIR(st.st_mode);
    entry.hidden = hostHidden(path);
    entry.size = entry.directory ? 0 : static_cast<std::uint64_t>(st.st_size);
    entries.push_back(std::move(entry));
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return lessIgnoringCase(a.name, b.name); });
  return entries;
}

// ---- Copy -------------------------------------------------------------------------------

CopyResult copyFile(const std::string& from, const std::string& to, const CopyProgress& progress) {
  CopyResult result;
  int source = -1;
  std::string sourceHost;
  IoStatus status = openName(from, O_RDONLY, source, sourceHost);
  if (!status.ok()) return {CopyOutcome::kSourceNotOpened, status};

  std::string targetHost;
  int target = -1;
  std::string temp;
  status = resolveTarget(to, targetHost);
  if (status.ok() && hostIsDirectory(targetHost)) status = IoStatus::dos(kAccessDenied);
  if (status.ok()) status = createTemporaryBeside(targetHost, target, temp);
  if (!status.ok()) {
    ::close(source);
    return {CopyOutcome::kTargetNotCreated, status};
  }

  std::uint64_t total = 0, copied = 0;
  struct stat info;
  if (::fstat(source, &info) == 0 && info.st_size > 0) total = static_cast<std::uint64_t>(info.st_size);
  if (progress) progress(0, total);
  // Read and written a run of blocks at a time; progress is told of every block as before.
  std::vector<char> run(kCopyBlock * kCopyRunBlocks);
  for (;;) {
    size_t got = 0;
    status = readSome(source, run.data(), run.size(), -1, sourceHost, from, got);
    if (!status.ok() || got == 0) break;
    status = writeAll(target, run.data(), got, -1, temp, to);
    if (!status.ok()) break;
    for (size_t done = 0; done < got; done += std::min(kCopyBlock, got - done)) {
      if (progress) progress(copied + done + std::min(kCopyBlock, got - done), total);
    }
    copied += got;
  }
  ::close(source);
  if (status.ok()) {
    status = installTemporary(target, temp, targetHost);
  } else {
    ::close(target);
    ::unlink(temp.c_str());
  }
  if (!status.ok()) return {CopyOutcome::kFailed, status};
  return result;
}

// ---- Text files -------------------------------------------------------------------------

IoStatus readWholeFile(const std::string& dosName, std::string& bytes) {
  int fd = -1;
  std::string host;
  IoStatus status = openName(dosName, O_RDONLY, fd, host);
  if (!status.ok()) return status;
  std::string content;
  char chunk[kReadChunk];
  for (;;) {
    size_t got = 0;
    status = readSome(fd, chunk, sizeof chunk, -1, host, dosName, got);
    if (!status.ok() || got == 0) break;
    content.append(chunk, got);
  }
  ::close(fd);
  if (status.ok()) bytes = std::move(content);
  return status;
}

IoStatus writeWholeFile(const std::string& dosName, const std::string& bytes) {
  return replaceContent(dosName, bytes);
}

IoStatus readTextLines(const std::string& dosName, std::vector<std::string>& lines) {
  std::string bytes;
  IoStatus status = readWholeFile(dosName, bytes);
  if (status.ok()) splitLines(bytes, lines);
  return status;
}

IoStatus writeTextLines(const std::string& dosName, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return replaceContent(dosName, bytes);
}

IoStatus rewriteTextLines(const std::string& dosName, const std::vector<std::string>& lines) {
  std::vector<std::string> held;
  if (fileExists(dosName)) {
    IoStatus status = readTextLines(dosName, held);
    if (!status.ok()) return status;
  }
  if (held.size() <= lines.size()) return writeTextLines(dosName, lines);
  std::vector<std::string> whole = lines;
  whole.insert(whole.end(), held.begin() + static_cast<std::ptrdiff_t>(lines.size()), held.end());
  return writeTextLines(dosName, whole);
}

namespace {

// True when the file exists, is not empty and its last byte ends no line (neither CR nor LF).
bool endsInsideALine(const std::string& dosName) {
  if (!fileExists(dosName)) return false;
  int fd = -1;
  std::string host;
  if (!openName(dosName, O_RDONLY, fd, host).ok()) return false;
  struct stat st;
  bool inside = false;
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    char last = 0;
    size_t got = 0;
    if (readSome(fd, &last, 1, st.st_size - 1, host, dosName, got).ok() && got == 1) {
      inside = last != '\n' && last != '\r';
    }
  }
  ::close(fd);
  return inside;
}

}  // namespace

IoStatus appendTextLine(const std::string& dosName, const std::string& line) {
  // A last line without its line end is ended first, so the new line is a line of its own.
  const bool endLastLine = endsInsideALine(dosName);
  TextWriter writer;
  IoStatus status = writer.append(dosName);
  if (status.ok() && endLastLine) status = writer.write("\r\n");
  if (status.ok()) status = writer.writeLine(line);
  IoStatus closed = writer.close();
  return status.ok() ? closed : status;
}

// ---- TextReader -------------------------------------------------------------------------

TextReader::~TextReader() {
  if (fd_ >= 0) ::close(fd_);
}

IoStatus TextReader::open(const std::string& dosName) {
  if (fd_ >= 0) close();
  buffer_.clear();
  pos_ = 0;
  eof_ = false;
  status_ = openName(dosName, O_RDONLY, fd_, hostPath_);
  if (!status_.ok()) fd_ = -1;
  dosName_ = dosName;
  return status_;
}

bool TextReader::fill() {
  if (eof_ || !status_.ok()) return false;
  if (fd_ < 0) {
    status_ = IoStatus::dos(kFileNotOpen);
    return false;
  }
  buffer_.erase(0, pos_);
  pos_ = 0;
  char chunk[kReadChunk];
  size_t got = 0;
  status_ = readSome(fd_, chunk, std::min(readSize_, sizeof chunk), -1, hostPath_, dosName_, got);
  if (!status_.ok()) return false;
  if (got == 0) {
    eof_ = true;
    return false;
  }
  buffer_.append(chunk, got);
  return true;
}

void TextReader::setReadSize(std::size_t bytes) {
  readSize_ = std::clamp<std::size_t>(bytes, 1, kReadChunk);
}

bool TextReader::readLine(std::string& line) {
  for (;;) {
    // The first CR or LF from pos_, in a plain loop: find_first_of makes a call for each byte
    // (to search the set for it), which was most of the time a report spent reading lines.
    size_t end = pos_;
    while (end < buffer_.size() && buffer_[end] != '\n' && buffer_[end] != '\r') ++end;
    if (end == buffer_.size()) end = std::string::npos;
    // A CR at the end of what is read so far may be the first half of CR LF: read on first.
    if (end != std::string::npos && (buffer_[end] == '\n' || end + 1 < buffer_.size())) {
      line.assign(buffer_, pos_, end - pos_);
      pos_ = end + (buffer_[end] == '\r' && buffer_[end + 1] == '\n' ? 2 : 1);
      return true;
    }
    if (!fill()) {
      if (!status_.ok()) return false;
      if (pos_ < buffer_.size()) {  // a last line, without a line end or ending in a lone CR
        line.assign(buffer_, pos_, std::string::npos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos_ = buffer_.size();
        return true;
      }
      return false;
    }
  }
}

bool TextReader::atEnd() {
  if (pos_ < buffer_.size()) return false;
  return !fill() && status_.ok();
}

IoStatus TextReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  pos_ = 0;
  return status_;
}

// ---- TextWriter -------------------------------------------------------------------------

TextWriter::~TextWriter() {
  if (fd_ >= 0) close();
}

IoStatus TextWriter::openWith(const std::string& dosName, int flags) {
  if (fd_ >= 0) close();
  buffer_.clear();
  status_ = openName(dosName, flags, fd_, hostPath_);
  if (!status_.ok()) fd_ = -1;
  dosName_ = dosName;
  return status_;
}

IoStatus TextWriter::create(const std::string& dosName) {
  // A symbolic link under the name is replaced by the new file, never followed, so the file it
  // points to (which may lie outside every drive) is left alone. One planted again between the
  // removal and the open makes the open fail (O_NOFOLLOW) instead.
  std::string host;
  struct stat st;
  if (resolveForCreate(dosName, host) && ::lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    ::unlink(host.c_str());
  }
  return openWith(dosName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
}

IoStatus TextWriter::append(const std::string& dosName) {
  return openWith(dosName, O_WRONLY | O_CREAT | O_APPEND);
}

IoStatus TextWriter::write(const std::string& bytes) {
  if (!status_.ok()) return status_;
  if (fd_ < 0) return status_ = IoStatus::dos(kFileNotOpen);
  buffer_ += bytes;
  if (buffer_.size() >= kWriteBuffer) return flush();
  return status_;
}

IoStatus TextWriter::writeLine(const std::string& line) {
  if (!status_.ok()) return status_;
  if (fd_ < 0) return status_ = IoStatus::dos(kFileNotOpen);
  buffer_ += line;
  buffer_ += "\r\n";
  if (buffer_.size() >= kWriteBuffer) return flush();
  return status_;
}

IoStatus TextWriter::flush() {
  if (!status_.ok()) return status_;
  if (fd_ < 0) return status_ = IoStatus::dos(kFileNotOpen);
  status_ = writeAll(fd_, buffer_.data(), buffer_.size(), -1, hostPath_, dosName_);
  buffer_.clear();
  return status_;
}

IoStatus TextWriter::close() {
  if (fd_ < 0) return status_;
  if (status_.ok() && !buffer_.empty()) flush();
  IoStatus closed = closeWritten(fd_);
  fd_ = -1;
  buffer_.clear();
  if (status_.ok()) status_ = closed;
  return status_;
}

// ---- BlockFile --------------------------------------------------------------------------

BlockFile::~BlockFile() {
  if (fd_ >= 0) ::close(fd_);
}

IoStatus BlockFile::open(const std::string& dosName, Mode mode) {
  if (fd_ >= 0) close();
  writable_ = mode == Mode::kReadWrite;
  position_ = 0;
  IoStatus status = openName(dosName, writable_ ? O_RDWR : O_RDONLY, fd_, hostPath_);
  if (!status.ok()) fd_ = -1;
  dosName_ = dosName;
  return status;
}

IoStatus BlockFile::create(const std::string& dosName) {
  if (fd_ >= 0) close();
  writable_ = true;
  position_ = 0;
  IoStatus status = openName(dosName, O_RDWR | O_CREAT | O_TRUNC, fd_, hostPath_);
  if (!status.ok()) fd_ = -1;
  dosName_ = dosName;
  return status;
}

IoStatus BlockFile::read(void* buffer, size_t count, size_t& got) {
  got = 0;
  if (fd_ < 0) return IoStatus::dos(kFileNotOpen);
  char* out = static_cast<char*>(buffer);
  while (got < count) {
    size_t n = 0;
    IoStatus status = readSome(fd_, out + got, count - got,
                               static_cast<off_t>(position_ + got), hostPath_, dosName_, n);
    if (!status.ok()) {
      position_ += got;
      return status;
    }
    if (n == 0) break;
    got += n;
  }
  position_ += got;
  return IoStatus::success();
}

IoStatus BlockFile::readExact(void* buffer, size_t count) {
  size_t got = 0;
  IoStatus status = read(buffer, count, got);
  if (status.ok() && got != count) return IoStatus::dos(kDiskReadError);
  return status;
}

IoStatus BlockFile::write(const void* buffer, size_t count) {
  if (fd_ < 0) return IoStatus::dos(kFileNotOpen);
  if (!writable_) return IoStatus::dos(kAccessDenied);
  IoStatus status = writeAll(fd_, static_cast<const char*>(buffer), count,
                             static_cast<off_t>(position_), hostPath_, dosName_);
  if (status.ok()) position_ += count;
  return status;
}

IoStatus BlockFile::seek(std::uint64_t position) {
  if (fd_ < 0) return IoStatus::dos(kFileNotOpen);
  position_ = position;
  return IoStatus::success();
}

IoStatus BlockFile::size(std::uint64_t& bytes) const {
  if (fd_ < 0) return IoStatus::dos(kFileNotOpen);
  struct stat st;
  if (::fstat(fd_, &st) != 0) return IoStatus::fromErrno(errno, IoDirection::kRead);
  bytes = static_cast<std::uint64_t>(st.st_size);
  return IoStatus::success();
}

IoStatus BlockFile::truncate() {
  if (fd_ < 0) return IoStatus::dos(kFileNotOpen);
  if (!writable_) return IoStatus::dos(kAccessDenied);
  if (int err = internal::injectedFault(FaultPoint::kWrite, hostPath_)) {
    return IoStatus::fromErrno(err, IoDirection::kWrite);
  }
  if (::ftruncate(fd_, static_cast<off_t>(position_)) != 0) {
    return IoStatus::fromErrno(errno, IoDirection::kWrite);
  }
  return IoStatus::success();
}

IoStatus BlockFile::sync() {
  if (fd_ < 0) return IoStatus::dos(kFileNotOpen);
  if (hostSync(fd_, hostPath_) != 0) return IoStatus::fromErrno(errno, IoDirection::kWrite);
  return IoStatus::success();
}

IoStatus BlockFile::close() {
  if (fd_ < 0) return IoStatus::dos(kFileNotOpen);
  int fd = fd_;
  fd_ = -1;
  if (!writable_) {
    ::close(fd);
    return IoStatus::success();
  }
  return closeWritten(fd);
}

}  // namespace talvex::platform
