// File services over DOS names: existence, delete, rename, copy, directories, free space, the
// hidden attribute, directory listings on a mask, text files and untyped (block) files.
//
// Every name is a DOS name resolved by "platform/dos_path.h" (case-blind, created names
// upper-cased, confined to its drive). A name that names nothing fails as a missing file (2),
// or as a missing path (3) when a directory on the way is missing. Every failure is returned
// as an IoStatus holding the DOS error number and the host errno; nothing here ends the
// program (see "platform/runtime_error.h" for that) and nothing throws.
//
// Critical errors: an operation that opens, creates or changes a file on a drive that is not
// ready, or that meets a device error (EIO) or a read-only file system, first asks the
// critical-error handler ("platform/critical_error.h"); Enter retries the operation, Esc gives
// up with 152 (drive not ready), 150 (write-protected) or 100/101 (read/write fault). Tests that
// only look (fileExists, directoryExists, listDirectory, isHidden, freeSpace) never ask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos_error.h"

namespace talvex::platform {

// ---- Tests and directory services -------------------------------------------------------

// True when `dosName` names an existing file that is not a directory. Hidden files count.
bool fileExists(const std::string& dosName);
// True when `dosName` names an existing directory (a drive root such as "A:\" included).
bool directoryExists(const std::string& dosName);

// Deletes a file: 2 when there is none, 5 when the name is a directory or may not be deleted.
IoStatus deleteFile(const std::string& dosName);
// Deletes the file when it exists; a missing file is not an error.
IoStatus deleteIfExists(const std::string& dosName);

// Renames (or moves within its drive) a file or directory, as DOS does: 2 when `from` does not
// exist, 5 when `to` already exists as another entry. Renaming to the same name in another case
// is not an error.
IoStatus renameFile(const std::string& from, const std::string& to);
// Renames `from` over `to` in one step: an existing `to` is replaced, never left half-written.
// Meant for installing a fully written temporary file under its real name.
IoStatus replaceFile(const std::string& from, const std::string& to);

// Makes one directory (its name upper-cased): 5 when the entry exists, 3 when its parent does
// not.
IoStatus makeDirectory(const std::string& dosName);

// Changes the process's current directory (and so the current drive): "C:\TVX", "C:\" or "C:"
// (the root of the drive), or a name relative to the current directory. 3 when there is no such
// directory.
IoStatus changeDirectory(const std::string& dosName);
// The current directory as a DOS path with its drive letter, "C:\TVX" ("C:\" at a drive's root).
// The drive is currentDriveLetter() of "platform/dos_path.h"; the rest is the host path below
// the drive's directory, '/' turned into '\'. Empty when the current directory lies on no drive.
std::string currentDirectory();
// The current directory as a host path; empty when it cannot be read.
std::string currentHostDirectory();

// Free bytes on drive `letter` (statvfs, space available to this user). 0 when the drive is
// not ready or the letter is not A-Z.
std::uint64_t freeSpace(char letter);

// The hidden attribute, kept in the extended attribute "user.talvex.hidden" of the file.
// Setting it never fails visibly: a missing file or a file system without extended attributes
// simply keeps no attribute. isHidden is false in those cases.
void setHidden(const std::string& dosName, bool hidden);
bool isHidden(const std::string& dosName);

// ---- Temporary files -------------------------------------------------------------------
//
// Every file replaced in one step (copyFile, writeTextLines, writeWholeFile) is first written
// beside it under a hidden temporary name holding the writer's process id. A program killed
// while writing one leaves it behind, as large as the file it was to replace.

// Removes the temporaries left in a directory by processes that no longer run (and by this
// one: it calls this only between writes). With `directoryIsOurs` (this process holds the
// directory's data base lock, so no other program of ours writes there) temporaries named
// without a process id, as older versions named them, go too. Returns how many were removed;
// errors (a read-only directory) are ignored.
int removeStaleTemporaries(const std::string& dosDirectory, bool directoryIsOurs);

// ---- Listings ---------------------------------------------------------------------------

struct DirEntry {
  std::string name;   // the host entry's name, as stored
  bool directory = false;
  bool hidden = false;
  std::uint64_t size = 0;
};

// True when `name` matches the DOS wild-card `mask` without regard to case: `*` matches any run
// of characters, `?` one character; a mask ending in ".*" also matches names without a dot, so
// "*.*" matches every name.
bool matchesMask(const std::string& name, const std::string& mask);

// The entries of a directory whose names match the mask part of `dosMask` ("*.RPT",
// "C:\TVX\*.RPT", "A:*.*"), sorted by name without regard to case. "." and ".." are never
// listed. A directory that does not exist gives an empty list.
std::vector<DirEntry> listDirectory(const std::string& dosMask);

// ---- Copy -------------------------------------------------------------------------------

enum class CopyOutcome {
  kCopied,
  kSourceNotOpened,   // nothing was done
  kTargetNotCreated,  // nothing was done
  kFailed,            // a read or write error in the middle; the old target is kept
};
struct CopyResult {
  CopyOutcome outcome = CopyOutcome::kCopied;
  IoStatus status;  // why, for every outcome but kCopied
};

// Copies a file byte for byte in blocks of 4096 bytes, read and written 256 blocks (1 MiB) at a
// time. The bytes go to a temporary file beside the target, which is synced and then renamed
// over the target, so a failure at any point leaves the old target (or none) intact. The copy
// is a normal (not hidden) file. `progress`, when given, is told the bytes copied so far and the
// source's size after every block (and once before the first); the blocks of one run are told
// once the run is written.
using CopyProgress = std::function<void(std::uint64_t copied, std::uint64_t total)>;
CopyResult copyFile(const std::string& from, const std::string& to,
                    const CopyProgress& progress = {});

// ---- Text files -------------------------------------------------------------------------
//
// Lines are CP437 byte strings without their line end. Readers take CR LF, LF and CR alone
// alike as the end of a line (so a file written with any of the three reads the same); a last
// line without a line end still counts; an empty file has no lines. Writers end every line in
// CR LF.

// Reads the whole file into `lines` (replacing what was there).
IoStatus readTextLines(const std::string& dosName, std::vector<std::string>& lines);
// Creates or replaces the file with these lines; the old file is replaced in one step only when
// the new one has been written and synced completely, and a hidden file stays hidden.
IoStatus writeTextLines(const std::string& dosName, const std::vector<std::string>& lines);
// writeTextLines for a file rewritten from what was read of it: when the file now holds more
// lines than `lines` (a reading that took only part of it), its lines after them are written
// after them unchanged, so none is lost. A file that cannot be read is not written (its error
// is returned).
IoStatus rewriteTextLines(const std::string& dosName, const std::vector<std::string>& lines);
// Appends one line at the end of the file, creating the file when it does not exist. When the
// file's last line has no line end, CR LF is written first, so the line never joins it.
IoStatus appendTextLine(const std::string& dosName, const std::string& line);

// Whole files as bytes. writeWholeFile replaces the file in one step, as writeTextLines does.
IoStatus readWholeFile(const std::string& dosName, std::string& bytes);
IoStatus writeWholeFile(const std::string& dosName, const std::string& bytes);

// A text file read line by line.
class TextReader {
 public:
  TextReader() = default;
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  IoStatus open(const std::string& dosName);
  // Bytes asked for in one read (default and most 64 KiB): a program holding many readers open
  // at once keeps its memory down with smaller reads.
  void setReadSize(std::size_t bytes);
  // The next line. False at the end of the file and after an error; status() tells which.
  bool readLine(std::string& line);
  // True once every line has been read.
  bool atEnd();
  IoStatus status() const { return status_; }
  IoStatus close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  bool fill();
  int fd_ = -1;
  std::string dosName_;  // for naming the drive in a critical error
  std::string hostPath_;
  std::string buffer_;
  size_t pos_ = 0;
  size_t readSize_ = 65536;
  bool eof_ = false;
  IoStatus status_;
};

// A text file written line by line, buffered. create() never writes through a symbolic link:
// a link under the name is replaced by a new file. The first error sticks: later writes do nothing
// and return it, and close() returns it too, so checking close() is enough.
class TextWriter {
 public:
  TextWriter() = default;
  ~TextWriter();  // closes; an error found here is lost, so call close() yourself
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Creates the file empty (replacing one that exists).
  IoStatus create(const std::string& dosName);
  // Opens the file for adding lines at its end, creating it when it does not exist.
  IoStatus append(const std::string& dosName);
  IoStatus writeLine(const std::string& line);  // the line and CR LF
  IoStatus write(const std::string& bytes);     // bytes as they are
  IoStatus flush();                             // to the file system (no sync)
  IoStatus close();
  bool isOpen() const { return fd_ >= 0; }

 private:
  IoStatus openWith(const std::string& dosName, int flags);
  int fd_ = -1;
  std::string dosName_;  // for naming the drive in a critical error
  std::string hostPath_;
  std::string buffer_;
  IoStatus status_;
};

// ---- Untyped files ----------------------------------------------------------------------

// A file of bytes with a position, read and written in blocks.
class BlockFile {
 public:
  enum class Mode { kReadOnly, kReadWrite };

  BlockFile() = default;
  ~BlockFile();
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  // Opens an existing file at position 0.
  IoStatus open(const std::string& dosName, Mode mode);
  // Creates the file empty, or empties an existing one, for reading and writing.
  IoStatus create(const std::string& dosName);

  // Reads up to `count` bytes at the position; `got` is less than `count` only at the end of
  // the file.
  IoStatus read(void* buffer, size_t count, size_t& got);
  // Reads exactly `count` bytes: a file that ends first gives 100 (disk read error).
  IoStatus readExact(void* buffer, size_t count);
  // Writes all `count` bytes at the position: a short write (disk full) gives 101.
  IoStatus write(const void* buffer, size_t count);
  IoStatus seek(std::uint64_t position);
  std::uint64_t position() const { return position_; }
  IoStatus size(std::uint64_t& bytes) const;
  // Cuts the file at the position.
  IoStatus truncate();
  // Forces what was written to the disk (fsync).
  IoStatus sync();
  IoStatus close();
  bool isOpen() const { return fd_ >= 0; }
  const std::string& hostPath() const { return hostPath_; }

 private:
  int fd_ = -1;
  std::string dosName_;  // for naming the drive in a critical error
  bool writable_ = false;
  std::uint64_t position_ = 0;
  std::string hostPath_;
};

}  // namespace talvex::platform
