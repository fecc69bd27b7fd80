// Backup/Copy (command 105) and Put back (command 106): the data base to and from the floppy in
// the backup drive (drive A: the host directory of drive A, a USB stick mounted there serves),
// with the transaction file compacted on the way.
//
// Backup, on a data base that has stored something (idCounter above 1):
//  - data on drive A or B: " Use DOS DISKCOPY for back-up, deleted records removal starts ",
//    then the clean-up in place: the live records are copied into TDREC.FIL in the drive's root
//    and that copy replaces DREC.FIL; no TDREC.FIL is left behind;
//  - otherwise " Ensure a backup floppy for drive A is available " after every key until drive A
//    is ready and the data drive passes the write test; the live records of DREC.FIL are copied
//    into a new record file A:\TDREC.FIL; the floppy's DREC.FIL and PACKADD.FIL become
//    DRECB.FIL and PACKADDB.FIL (the older generation goes) and the new copy is renamed
//    A:\DREC.FIL; that copy replaces the working DREC.FIL; the tables, CONFILE.TXT, the
//    substitute lists, TRACK.FIL and PACKADD.FIL are copied to the floppy (missing ones
//    skipped); the control files are hidden on both sides; a pause of 2.5 s and
//    " Backup complete, put disc in a safe place ".
//
// The working DREC.FIL is only ever replaced in one step by a complete, synced file (a copy
// written beside it under a temporary name, synced and renamed over it, the directory synced),
// so at every instant the data base holds one whole DREC.FIL, old or new. The floppy's copy is
// built under the name TDREC.FIL and renamed DREC.FIL only when complete and synced, so a
// backup cut short never leaves a partial DREC.FIL that Put back could restore. The working
// file is replaced only when every live record was read and written and the copy was synced;
// otherwise the line " Problem in backup - failed to copy " goes to standard output, the same
// text is shown in a message window (so it is not lost under the full screen), the floppy keeps
// the backup it had, and nothing further is copied. The replacement is the DREC.FIL of the
// current directory, the file that was compacted. A read or write error in one of the file
// copies ends the program with the run-time I/O error report; the file being copied over then
// stays as it was.
//
// While they copy, a " Backup " or " Put back " box shows a progress line: the records of
// DREC.FIL read so far of all it holds while the live ones are copied, then each file copied
// with the share of it done. Keys typed during the work are dropped before the window that
// ends it (the completion or problem message, which they would otherwise close unseen).
//
// Put back, on a data base not on drive A or B: the " WARNING " prompt; then
// "Place your back-up disk in drive A" after every key until drive A is ready; the tables,
// CONFILE.TXT, TRACK.FIL, the substitute lists, DREC.FIL and PACKADD.FIL are copied from the
// floppy's root into the data directory (missing ones skipped), the description tables are
// loaded again and the control files hidden; a message then says what was put back
// (putBackDoneMessage). The switches and counters in memory stay as they are. A floppy whose DREC.FIL fails the record file check is not put back at all: the message
// " Backup DREC.FIL is damaged, nothing put back " says so. On drive A or B Put back only beeps.
//
// Both commands first remove stale temporary files of ours (platform::removeStaleTemporaries)
// from the data directory and the floppy, once a floppy is there: a program killed while it
// replaced a file leaves one as large as that file.
//
// Both commands refuse with refuseWithoutCounters when TRACK.FIL gave no counters (Put back
// beeps first, as it does on drive A or B). They are entered with no record file open and leave
// none open.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace talvex::maintenance {

inline constexpr char kDiskCopyMessage[] =
    " Use DOS DISKCOPY for back-up, deleted records removal starts ";
inline constexpr char kEnsureFloppyMessage[] = " Ensure a backup floppy for drive A is available ";
inline constexpr char kBackupFailedLine[] = " Problem in backup - failed to copy ";
inline constexpr char kBackupCompleteMessage[] = " Backup complete, put disc in a safe place ";
inline constexpr char kPutBackRequest[] = "Place your back-up disk in drive ";
inline constexpr char kDamagedBackupMessage[] = " Backup DREC.FIL is damaged, nothing put back ";
inline constexpr char kBackupTitle[] = " Backup ";
inline constexpr char kPutBackTitle[] = " Put back ";

// The progress lines of the two commands.
std::string copyingTransactionsLine(long long done, long long all);  // " Copying transactions: 5 of 12 "
std::string copyingFileLine(const std::string& name, unsigned long long copied,
                            unsigned long long total);  // " Copying DREC.FIL: 45% "
std::string puttingBackLine(const std::string& name, unsigned long long copied,
                            unsigned long long total);  // " Putting back DREC.FIL: 45% "
// What Put back says at its end: how many files came back, and the records of the DREC.FIL
// put back (drecRecords < 0: the disk held no DREC.FIL).
std::string putBackDoneMessage(int filesRestored, std::int32_t drecRecords, char drive);

// Told how many records of DREC.FIL have been read so far (live and deleted) of all it holds.
using TransactionCopyProgress = std::function<void(std::int32_t done, std::int32_t all)>;

// Copies every live record of DREC.FIL (current directory), in storage order, through
// currentTransaction into the second record file, which the caller opened with openSecondFile;
// deleted records are skipped, and the copy's index is built anew as adding each record builds
// it (the second file is a record file builder). Then both files are flushed (synced) and
// closed. True only when DREC.FIL was read to its end, every
// record was added, and the copy was synced and closed; false otherwise (DREC.FIL cannot be
// opened, a read fails or meets a damaged file, an add or the sync fails). Either way both files
// are closed afterwards.
// `progress`, when given, is told the count before the first record, after every hundredth part
// of the file and at the end.
bool copyLiveTransactions(const TransactionCopyProgress& progress = {});

// The handler of command 105.
void backup();

// The handler of command 106.
void putBack();

}  // namespace talvex::maintenance
