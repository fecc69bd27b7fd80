// DOS error numbers and the status every file service returns.
//
// A service reports what went wrong as the DOS error number a DOS program would have met
// (2 file not found, 3 path not found, 5 access denied, 100 disk read error, 101 disk write
// error, 152 drive not ready, ...) together with the host errno behind it, if any, so the
// run-time error report can name the system's own message. Code 0 is success.
#pragma once

#include <string>

namespace talvex::platform {

enum DosErrorCode : int {
  kDosOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNotSameDevice = 17,
  kDiskReadError = 100,
  kDiskWriteError = 101,
  kFileNotOpen = 103,
  kFileNotOpenForInput = 104,
  kFileNotOpenForOutput = 105,
  kDiskWriteProtected = 150,
  kDriveNotReady = 152,
  kDeviceWriteFault = 160,
  kDeviceReadFault = 161,
};

// What a failed operation was doing, for choosing between read and write error numbers.
enum class IoDirection { kOpen, kRead, kWrite };

struct IoStatus {
  int code = kDosOk;   // a DosErrorCode, 0 when the operation succeeded
  int sysErrno = 0;    // the host errno behind it; 0 when the failure was found without one

  bool ok() const { return code == kDosOk; }
  // The system's message for sysErrno when there is one, else the DOS text of `code`.
  std::string message() const;

  static IoStatus success() { return {}; }
  static IoStatus dos(int code) { return {code, 0}; }
  // Maps a host errno to its DOS number: ENOENT 2, ENOTDIR/ENAMETOOLONG 3, EMFILE/ENFILE 4,
  // EACCES/EPERM/EISDIR/EEXIST/ENOTEMPTY/EBUSY 5, EBADF 6, EXDEV 17, EROFS 150; anything else
  // (EIO, ENOSPC, EFBIG, ...) is 100 for a read and 101 for an open or write.
  static IoStatus fromErrno(int err, IoDirection direction);
};

// The DOS wording of an error number ("File not found", "Disk write error", ...); "Error N" for
// a number without one.
std::string dosErrorText(int code);

}  // namespace talvex::platform
