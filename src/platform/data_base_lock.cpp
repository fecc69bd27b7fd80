/*
 * Holds at most one data directory for the process by keeping an flocked descriptor of it in
 * heldDirectory. A request opens the directory, compares it with the one held, tries the lock
 * without waiting, and only on success releases the old descriptor and stores the new one. When
 * another holder is in the way, the kernel's lock list is searched for its process id.
 */
#include "platform/data_base_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos_path.h"

namespace talvex::platform {
namespace {

int heldDirectory = -1;

// Compares device and inode, not names, so "." and a full path to the same directory match.
bool sameFile(int a, int b) {
  struct stat sa, sb;
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The process holding the flock of `directory`, from the kernel's list of locks, whose lines
// read "1: FLOCK  ADVISORY  WRITE 1234 fe:00:11185296 0 EOF" (device numbers in hex); 0 when
// it cannot be told.
long lockHolder(int directory) {
  struct stat st;
  if (::fstat(directory, &st) != 0) return 0;
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (locks == nullptr) return 0;
  long holder = 0;
  char line[256];
  while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
    if (std::strstr(line, "->") != nullptr) continue;  // a waiter, not a holder
    char kind[16] = {};
    long pid = 0;
    unsigned major = 0, minor = 0;
    unsigned long inode = 0;
    // The starred fields are skipped, leaving five conversions. The sample line above yields
    // FLOCK, 1234, major 254 (hex fe), minor 0 and inode 11185296, which is decimal.
    if (std::sscanf(line, "%*d: %15s %*s %*s %ld %x:%x:%lu", kind, &pid, &major, &minor,
                    &inode) != 5) {
      continue;
    }
    if (std::strcmp(kind, "FLOCK") == 0 && major == ::major(st.st_dev) &&
        minor == ::minor(st.st_dev) && inode == st.st_ino && pid > 0) {
      holder = pid;
    }
  }
  std::fclose(locks);
  return holder;
}

// Returns a descriptor the caller must close or keep, or -1.
int openDirectory(const std::string& dosDirectory) {
  std::string host = ".";
  if (!dosDirectory.empty() && dosDirectory != "." && !resolveExisting(dosDirectory, host)) {
    return -1;
  }
  int fd;
  do {
    fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

LockResult lockDataDirectory(const std::string& dosDirectory) {
  LockResult result;
  const int directory = openDirectory(dosDirectory);
  if (directory < 0) return result;
  // flock belongs to the open file description, so a second descriptor of the held directory would
  // conflict with this process's own lock and be reported as in use. Closing that extra descriptor
  // leaves the held lock alone.
  if (heldDirectory >= 0 && sameFile(directory, heldDirectory)) {
    ::close(directory);
    result.outcome = LockOutcome::kLocked;
    return result;
  }
  int locked;
  do {
    locked = ::flock(directory, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // Other failures keep the initial kNoLock outcome. In either case the old lock stays held.
    if (errno == EWOULDBLOCK) {
      result.outcome = LockOutcome::kInUse;
      result.holder = lockHolder(directory);
    }
    ::close(directory);
    return result;
  }
  // Must come before the assignment, since it closes whatever heldDirectory names.
  releaseDataDirectory();
  heldDirectory = directory;
  result.outcome = LockOutcome::kLocked;
  return result;
}

bool holdingDataDirectory(const std::string& dosDirectory) {
  if (heldDirectory < 0) return false;
  const int directory = openDirectory(dosDirectory);
  if (directory < 0) return false;
  const bool held = sameFile(directory, heldDirectory);
  ::close(directory);
  return held;
}

void releaseDataDirectory() {
  if (heldDirectory < 0) return;
  ::close(heldDirectory);  // closing the only descriptor lets go of the lock
  heldDirectory = -1;
}

std::string lockHolderText(const LockResult& result) {
  return result.holder > 0 ? "process " + std::to_string(result.holder) : "another process";
}

}  // namespace talvex::platform
