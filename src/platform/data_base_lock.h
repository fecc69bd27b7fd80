// One program per data base: an advisory lock on a data directory, held for a whole run.
//
// The lock is flock(2) on the directory itself, taken without waiting. So it needs no write
// access (a read-only data directory is locked as well), puts no file into the data base that
// could go stale, and the kernel drops it when the holding process ends, however it ends: a dead
// process holds nothing. The descriptor is close-on-exec, so programs started from this one (a
// printer command) never hold it. Which process holds a lock is read from the kernel's list of
// locks (/proc/locks); where that cannot be read the holder is not named.
//
// This process holds at most one data directory at a time: `lockDataDirectory` takes the new
// lock first and lets go of the old one only once the new one is held. Locking the directory
// already held succeeds and changes nothing.
#pragma once

#include <string>

namespace talvex::platform {

enum class LockOutcome {
  kLocked,   // this process holds the directory now
  kInUse,    // another process holds it; `holder` says which when it can be told
  kNoLock,   // the directory cannot be opened or the file system takes no locks
};

struct LockResult {
  LockOutcome outcome = LockOutcome::kNoLock;
  long holder = 0;  // process id of the holder, 0 when unknown
};

// Locks the directory a DOS name names ("" or "." is the current directory).
LockResult lockDataDirectory(const std::string& dosDirectory);

// True when this process holds the lock of the directory a DOS name names.
bool holdingDataDirectory(const std::string& dosDirectory);

// Lets go of the directory held (nothing happens when none is held).
void releaseDataDirectory();

// The text naming the holder of a data base in use: "process 1234" or "another process".
std::string lockHolderText(const LockResult& result);

}  // namespace talvex::platform
