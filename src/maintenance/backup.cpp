#include "maintenance/backup.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

#include "maintenance/confirm_proceed.h"
#include "platform/data_base_lock.h"
#include "platform/dos_file.h"
#include "platform/runtime_error.h"
#include "platform/sound.h"
#include "screen/progress_box.h"
#include "screen/screen.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "shell/transaction_access.h"
#include "store/file_layer.h"
#include "store/record_file.h"
#include "store/verify.h"
#include "tables/description_tables.h"
#include "transactions/record/transaction_record.h"

namespace talvex::maintenance {
namespace {

constexpr int kCompletionPauseMs = 2500;

// Copied to the floppy after the transactions, in this order.
const char* const kFilesToFloppy[] = {"TTYPE.TXT",  "TCSID.TXT",  "TVAT.TXT",
                                      "TACTYPE.TXT", "TSTYPE.TXT", "CONFILE.TXT",
                                      "TPGROUP.TXT", "AGROUP.TXT", "TRACK.FIL",
                                      "PACKADD.FIL"};
// Copied back from the floppy, in this order.
const char* const kFilesFromFloppy[] = {"TTYPE.TXT",  "TCSID.TXT",   "TVAT.TXT",  "TACTYPE.TXT",
                                        "TSTYPE.TXT", "CONFILE.TXT", "TRACK.FIL", "TPGROUP.TXT",
                                        "AGROUP.TXT", "DREC.FIL",    "PACKADD.FIL"};

std::string driveRoot(char drive, const std::string& name) {
  return std::string(1, drive) + ":\\" + name;
}

// Copies one file. A source that cannot be opened or a target that cannot be created is
// skipped, as a missing file is; a read or write error in the middle ends the program (the
// target is then as it was). True when the file was copied.
bool copyOrSkip(const std::string& from, const std::string& to,
                const platform::CopyProgress& progress = {}) {
  platform::CopyResult result = platform::copyFile(from, to, progress);
  if (result.outcome == platform::CopyOutcome::kFailed) {
    platform::endWithRuntimeError(result.status, "copying", from);
  }
  return result.outcome == platform::CopyOutcome::kCopied;
}

// The keys typed while the work went on are not answers to the window that follows it.
void dropKeysTypedMeanwhile() {
  if (screen::consoleStarted()) screen::console().dropTypedKeys();
}

// A delete or rename of the floppy's generations that fails leaves the names as they were; the
// create that follows then fails on the existing DREC.FIL and the backup reports the problem.
void deleteQuietly(const std::string& name) { (void)platform::deleteIfExists(name); }
void renameIfExists(const std::string& from, const std::string& to) {
  if (platform::fileExists(from)) (void)platform::renameFile(from, to);
}

// Temporaries left by a program killed while it replaced a file (as large as that file) go
// before the files are copied again: in the data directory and on the floppy.
void removeStaleTemporaries(char floppy) {
  platform::removeStaleTemporaries(".", platform::holdingDataDirectory("."));
  platform::removeStaleTemporaries(std::string(1, floppy) + ":\\", false);
}

void reportFailedBackup() {
  std::cout << kBackupFailedLine << std::endl;
  dropKeysTypedMeanwhile();
  shell::showMessage(kBackupFailedLine);
}

// The clean-up in place for a data base on drive `drive` (A or B).
void cleanUpInPlace(char drive) {
  const char savedBackupDrive = shell::backupDrive;
  shell::backupDrive = drive;
  const std::string work = driveRoot(drive, "TDREC.FIL");
  // A work file left by an interrupted clean-up holds nothing the data base lacks.
  deleteQuietly(work);
  removeStaleTemporaries(drive);
  screen::ProgressBox box(kBackupTitle);
  bool copied = shell::createOnBackupDrive(":\\TDREC") && shell::openSecondFile(":\\TDREC") &&
                copyLiveTransactions([&box](std::int32_t done, std::int32_t all) {
                  box.show(copyingTransactionsLine(done, all));
                });
  shell::closeSecondFile();
  if (copied && platform::fileExists(work)) {
    // Copied over DREC.FIL in one step (temporary name, sync, rename, directory sync).
    copyOrSkip(work, "DREC.FIL", [&box](std::uint64_t done, std::uint64_t total) {
      box.show(copyingFileLine("DREC.FIL", done, total));
    });
    box.close();
    dropKeysTypedMeanwhile();  // they would choose from the menu unseen
  } else {
    box.close();
    reportFailedBackup();
  }
  deleteQuietly(work);
  shell::backupDrive = savedBackupDrive;
}

}  // namespace

std::string copyingTransactionsLine(long long done, long long all) {
  return " Copying transactions: " + screen::doneOfAll(done, all) + " ";
}

std::string copyingFileLine(const std::string& name, unsigned long long copied,
                            unsigned long long total) {
  return " Copying " + name + ": " + screen::percentOf(copied, total) + " ";
}

std::string puttingBackLine(const std::string& name, unsigned long long copied,
                            unsigned long long total) {
  return " Putting back " + name + ": " + screen::percentOf(copied, total) + " ";
}

namespace {
std::string counted(long long n, const std::string& thing) {
  return std::to_string(n) + " " + thing + (n == 1 ? "" : "s");
}
}  // namespace

std::string putBackDoneMessage(int filesRestored, std::int32_t drecRecords, char drive) {
  if (filesRestored == 0) {
    return std::string(" Nothing put back: the disk in drive ") + drive + " holds no backup ";
  }
  if (drecRecords < 0) {
    return " Put back complete: " + counted(filesRestored, "file") +
           " restored, the disk held no DREC.FIL ";
  }
  std::string text = " Put back complete: DREC.FIL with " + counted(drecRecords, "record");
  if (filesRestored > 1) text += " and " + counted(filesRestored - 1, "other file");
  return text + " restored ";
}

bool copyLiveTransactions(const TransactionCopyProgress& progress) {
  store::RecordFileHandle source = store::openRecordFile("DREC", false, 0);
  if (source == 0) {
    shell::closeSecondFile();
    return false;
  }
  std::int32_t all = 0, done = 0, step = 1;
  if (progress) {
    all = std::max<std::int32_t>(0, store::countRecords(source, 0));
    step = std::max<std::int32_t>(1, all / 100);
    progress(0, all);
  }
  std::vector<std::uint8_t> buffer(store::kMaxDataLength);
  // Each live record goes to the copy as it would through currentTransaction; only the last one
  // is read into it, as it would be there at the end.
  std::vector<std::uint8_t> lastLive;
  bool copied = true;
  int length = store::firstInFile(source, buffer);
  while (length != 0) {
    ++done;
    if (progress && done % step == 0) progress(std::min(done, all), all);
    if (length > 0) {
      // A record shorter than a transaction reads as if padded with zero bytes.
      for (int i = length; i < shell::kTransactionSize; ++i) buffer[i] = 0;
      lastLive.assign(buffer.begin(), buffer.begin() + shell::kTransactionSize);
      if (!shell::copyStoredToSecondFile(buffer.data())) {
        copied = false;
        break;
      }
    }
    length = store::nextInFile(source, buffer);
  }
  if (!lastLive.empty()) {
    transactions::unpackTransaction(lastLive.data(), lastLive.size(), shell::currentTransaction);
  }
  // The walk must have ended at the end of the file, not at a read error or a damaged step.
  if (copied && store::recordFileStatus() != store::EndOfFile) copied = false;
  if (progress && copied) progress(all, all);
  store::closeRecordFile(source);
  shell::unpackFlags();
  bool synced = shell::flushSecondFile();
  shell::closeSecondFile();
  return copied && synced;
}

void backup() {
  if (shell::refuseWithoutCounters()) return;
  if (shell::idCounter == 1) return;
  const shell::ControlSettings& settings = shell::controlSettings;
  const char dataDrive = settings.dataDrive;
  if (dataDrive == 'A' || dataDrive == 'B' || dataDrive == 'a' || dataDrive == 'b') {
    shell::showMessage(kDiskCopyMessage);
    cleanUpInPlace(static_cast<char>(dataDrive & ~0x20));
    return;
  }

  const char drive = shell::backupDrive;
  do {
    shell::showMessage(kEnsureFloppyMessage);
  } while (!(shell::driveAReady() && shell::writeTest(dataDrive)));

  removeStaleTemporaries(drive);
  shell::unhideControlFiles(settings.dataDirectory);
  shell::unhideControlFiles(std::string(1, drive));

  // The copy is built as TDREC.FIL and takes the name DREC.FIL only once it is complete and
  // synced, so the floppy's DREC.FIL is always a whole backup (this one or the one before).
  const std::string work = driveRoot(drive, "TDREC.FIL");
  const std::string floppyCopy = driveRoot(drive, "DREC.FIL");
  deleteQuietly(work);
  screen::ProgressBox box(kBackupTitle);
  const bool copied =
      shell::createOnBackupDrive(":\\TDREC") && shell::openSecondFile(":\\TDREC") &&
      copyLiveTransactions([&box](std::int32_t done, std::int32_t all) {
        box.show(copyingTransactionsLine(done, all));
      });
  shell::closeSecondFile();
  if (!copied) {
    deleteQuietly(work);
    box.close();
    reportFailedBackup();
    return;
  }

  deleteQuietly(driveRoot(drive, "DRECB.FIL"));
  renameIfExists(floppyCopy, driveRoot(drive, "DRECB.FIL"));
  deleteQuietly(driveRoot(drive, "PACKADDB.FIL"));
  renameIfExists(driveRoot(drive, "PACKADD.FIL"), driveRoot(drive, "PACKADDB.FIL"));

  if (!platform::replaceFile(work, floppyCopy).ok() || !platform::fileExists(floppyCopy)) {
    box.close();
    reportFailedBackup();
    return;
  }

  // The compacted copy replaces the working file in one step.
  copyOrSkip(floppyCopy, "DREC.FIL", [&box](std::uint64_t copied, std::uint64_t total) {
    box.show(copyingFileLine("DREC.FIL", copied, total));
  });

  for (const char* name : kFilesToFloppy) {
    copyOrSkip(settings.dataDirectory + "\\" + name, std::string(1, drive) + ":" + name,
               [&box, name](std::uint64_t copied, std::uint64_t total) {
                 box.show(copyingFileLine(name, copied, total));
               });
  }

  shell::hideControlFiles(std::string(1, drive));
  shell::hideControlFiles(settings.dataDirectory);

  platform::pause(kCompletionPauseMs);
  box.close();
  dropKeysTypedMeanwhile();
  shell::showMessage(kBackupCompleteMessage);
}

void putBack() {
  const shell::ControlSettings& settings = shell::controlSettings;
  const char dataDrive = settings.dataDrive;
  const bool onFloppy =
      dataDrive == 'A' || dataDrive == 'B' || dataDrive == 'a' || dataDrive == 'b';
  if (onFloppy || shell::countersMissing()) {
    // Both refusals beep; without counters the message says why.
    platform::errorBeep();
    shell::refuseWithoutCounters();
    return;
  }
  if (!confirmProceed()) return;

  const char drive = shell::backupDrive;
  do {
    shell::showMessage(kPutBackRequest + std::string(1, drive));
  } while (!shell::driveAReady());

  removeStaleTemporaries(drive);

  // A DREC.FIL that is not a sound record file (a backup cut short) would replace good data.
  const std::string floppyDrec = driveRoot(drive, "DREC.FIL");
  if (platform::fileExists(floppyDrec)) {
    store::PosixFileLayer files;
    if (store::verifyRecordFile(files, floppyDrec).result != 0) {
      shell::showMessage(kDamagedBackupMessage);
      return;
    }
  }

  shell::unhideControlFiles(std::string(1, drive));
  shell::unhideControlFiles(settings.dataDirectory);

  screen::ProgressBox box(kPutBackTitle);
  int restored = 0;
  bool drecRestored = false;
  for (const char* name : kFilesFromFloppy) {
    const bool copied = copyOrSkip(driveRoot(drive, name), settings.dataDirectory + "\\" + name,
                                   [&box, name](std::uint64_t done, std::uint64_t total) {
                                     box.show(puttingBackLine(name, done, total));
                                   });
    if (copied) ++restored;
    if (copied && std::string(name) == "DREC.FIL") drecRestored = true;
  }

  tables::loadDescriptionTables();

  shell::hideControlFiles(settings.dataDirectory);
  shell::hideControlFiles(std::string(1, drive));

  const std::int32_t records = drecRestored ? shell::countAllTransactions() : -1;
  box.close();
  dropKeysTypedMeanwhile();
  shell::showMessage(putBackDoneMessage(restored, records, drive));
}

}  // namespace talvex::maintenance
