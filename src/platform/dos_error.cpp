/*
 * Translates between host errno values, DOS error numbers and readable text. fromErrno stores both
 * numbers in the status, and message() later picks the wording from whichever is the more
 * specific.
 */
#include "platform/dos_error.h"

#include <cerrno>
#include <cstring>

namespace talvex::platform {

std::string dosErrorText(int code) {
  switch (code) {
    case kDosOk: return "No error";
    case kFileNotFound: return "File not found";
    case kPathNotFound: return "Path not found";
    case kTooManyOpenFiles: return "Too many open files";
    case kAccessDenied: return "File access denied";
    case kInvalidHandle: return "Invalid file handle";
    case kNotSameDevice: return "Not same device";
    case kDiskReadError: return "Disk read error";
    case kDiskWriteError: return "Disk write error";
    case kFileNotOpen: return "File not open";
    case kFileNotOpenForInput: return "File not open for input";
    case kFileNotOpenForOutput: return "File not open for output";
    case kDiskWriteProtected: return "Disk is write-protected";
    case kDriveNotReady: return "Drive not ready";
    case kDeviceWriteFault: return "Device write fault";
    case kDeviceReadFault: return "Device read fault";
    default: return "Error " + std::to_string(code);
  }
}

std::string IoStatus::message() const {
  // A status built by dos() carries no errno and so falls through to the DOS wording.
  if (sysErrno != 0) return std::strerror(sysErrno);
  return dosErrorText(code);
}

// Several errno values share one DOS number, so the original is kept beside it. The direction
// matters only for values without a case of their own: ENOSPC gives 101 on a write, EIO gives 100
// on a read, and kOpen counts as a write.
IoStatus IoStatus::fromErrno(int err, IoDirection direction) {
  int code;
  switch (err) {
    // Zero means success whatever the direction; without this case it would reach the default and
    // become a disk error.
    case 0: return success();
    case ENOENT: code = kFileNotFound; break;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: code = kPathNotFound; break;
    case EMFILE:
    case ENFILE: code = kTooManyOpenFiles; break;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY: code = kAccessDenied; break;
    case EBADF: code = kInvalidHandle; break;
    case EXDEV: code = kNotSameDevice; break;
    case EROFS: code = kDiskWriteProtected; break;
    default: code = direction == IoDirection::kRead ? kDiskReadError : kDiskWriteError; break;
  }
  return {code, err};
}

}  // namespace talvex::platform
