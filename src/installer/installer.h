// The installation steps: a new data base in a directory and, for a full installation, the
// files copied from the delivery floppy.
//
// The data base itself is made by "installer/data_base_builder.h", which also says when a
// directory holds a complete data base, an incomplete one or none.
//
// Errors. Making a directory, and writing any file of the data base, is checked: a failure ends
// the program at once with the run-time I/O error report. Every file is either whole or absent
// afterwards, so running the installer again completes the data base. Making a directory that
// already exists is such a failure, so a directory that exists and holds no file of a data base
// stops the installer there. Copies from the floppy whose source cannot be opened or whose
// target cannot be created are skipped without a word; a read or write error inside a copy ends
// the program with the report.
//
// Not an error: a complete data base in the directory. Nothing of it is then written (it is
// never overwritten); only the control files are hidden again, and a full installation goes on
// to copy the help files and the main program, so it serves as an upgrade.
//
// Drives: a hard drive (C to Z) whose host directory does not exist yet is made first, the way a
// fresh machine has an empty disk rather than no disk. Drives A and B are floppies and are never
// made: one without its directory is not ready.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "installer/data_base_builder.h"
#include "installer/install_files.h"

namespace talvex::installer {

// The DOS name of the main program on the delivery floppy and in the data directory. The Linux
// program has no extension: "TALVEX" finds the file talvex case-blind.
inline constexpr char kMainProgram[] = "TALVEX";

// Makes the host directory of drive `letter` when it is a hard drive (C-Z) and missing.
// False when it cannot be made.
bool prepareDrive(char letter);

// Steps 3 to 10: the data base in `target`, from the form's values and `installDay` (a Julian
// day number): made, completed, or found complete (nothing written but the hidden attributes).
// The directory's lock ("platform/data_base_lock.h") is taken first and held until the installer
// ends; when another process holds it, a message names that process and the installer ends with
// status 1. Never returns kFailed: a failure ends the program with the run-time I/O error report.
BuildOutcome createDataBase(const InstallTarget& target, const InstallForm& form,
                            std::int32_t installDay);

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
