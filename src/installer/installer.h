// The installation steps: a new data base in a directory and, for a full installation, the
// files copied from the delivery floppy.
//
// Errors. Making a directory, and creating or writing any table file or CONFILE.TXT, is checked:
// a failure ends the program at once with the run-time I/O error report (leaving whatever was
// written so far). Making a directory that already exists is such a failure, so a directory that
// exists without DREC.FIL stops the installer there. The record files are checked the same way:
// a record file that cannot be created, or a counters record that cannot be stored, ends the
// program with the report too, rather than announcing an installation that has no data base.
// Copies from the floppy whose source cannot be opened or whose target cannot be created are
// skipped without a word; a read or write error inside a copy ends the program with the report.
//
// Not an error: an existing DREC.FIL in the directory. Nothing of the data base is then written
// (it is never overwritten); only the control files are hidden again, and a full installation
// goes on to copy the help files and the main program, so it serves as an upgrade.
//
// Drives: a hard drive (C to Z) whose host directory does not exist yet is made first, the way a
// fresh machine has an empty disk rather than no disk. Drives A and B are floppies and are never
// made: one without its directory is not ready.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "installer/install_files.h"

namespace talvex::installer {

// The DOS name of the main program on the delivery floppy and in the data directory. The Linux
// program has no extension: "TALVEX" finds the file talvex case-blind.
inline constexpr char kMainProgram[] = "TALVEX";

// Makes the host directory of drive `letter` when it is a hard drive (C-Z) and missing.
// False when it cannot be made.
bool prepareDrive(char letter);

// Steps 3 to 10: the data base in `target`, from the form's values and `installDay` (a Julian
// day number). The directory's lock ("platform/data_base_lock.h") is taken first and held until
// the installer ends; when another process holds it, a message names that process and the
// installer ends with status 1. Returns false when the directory already held DREC.FIL (nothing written but the
// hidden attributes), true when the data base was made.
bool createDataBase(const InstallTarget& target, const InstallForm& form, std::int32_t installDay);

// Copies one file in blocks of 4096 bytes with the installer's error rules (see above).
// Returns true when the file was copied.
bool copyDeliveredFile(const std::string& from, const std::string& to);

// Steps 12 to 16, reading the delivery floppy from the current directory. `waitForNextDisk` is
// called while the main program is not there (it shows " Place the next disk in drive A " and
// returns when the user closes it).
void copyDelivery(const InstallTarget& target, const std::function<void()>& waitForNextDisk);

// The lines of the completion window; `hostDirectory`, when not empty, adds one line naming the
// data base's directory on this system.
std::vector<std::string> completionLines(const InstallForm& form, const InstallTarget& target,
                                         const std::string& hostDirectory);

// The lines of the next-disk window.
std::vector<std::string> nextDiskLines();

inline constexpr char kInstallTitle[] = " TALVEX installation ";

}  // namespace talvex::installer
