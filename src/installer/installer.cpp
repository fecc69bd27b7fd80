/*
 * Builds a data base directory and copies the delivered files into it, using DOS-style paths that
 * the platform layer maps to the host. createDataBase readies the drive, locks the directory and
 * has buildDataBase write the data. copyDelivery then fills the same directory; it does not create
 * it, so it has to come second. Both get the path from dosDirectory and so agree on it.
 * completionLines and nextDiskLines only supply text for the user.
 */
#include "installer/installer.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/data_base_lock.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/runtime_error.h"
#include "screen/dialogs.h"
#include "screen/screen.h"

namespace talvex::installer {
namespace {

constexpr const char* kSampleFiles[] = {"DREC.FIL",  "PACKADD.FIL", "TRACK.FIL",
                                        "TVAT.TXT",  "TTYPE.TXT",   "TSTYPE.TXT",
                                        "TCSID.TXT", "TACTYPE.TXT", "CONFILE.TXT"};

// The installer holds the lock of the data directory while it writes there (until it ends), so
// it never writes under a running talvex; a directory another process holds ends it with 1.
void lockOrEnd(const std::string& dir) {
  const platform::LockResult lock = platform::lockDataDirectory(dir);
  if (lock.outcome != platform::LockOutcome::kInUse) return;
  const std::string holder = platform::lockHolderText(lock);
  screen::messageBox(kInstallTitle, {"", " The data base in " + dir + " is in use by " + holder + " ",
                                     " End that program, then install again ", ""});
  // The console is shut down before the message goes to stderr, so that the text is not written
  // into the form's screen.
  screen::console().shutdown();
  std::fprintf(stderr, "installer: the data base in %s is in use by %s\n", dir.c_str(),
               holder.c_str());
  std::exit(1);
}

}  // namespace

// Makes the host directory behind a drive letter when the drive is not ready yet. Letters outside
// C to Z, such as the floppy drives A and B, report true with nothing made or tested. False means
// there is no host directory for the letter or it could not be made ready.
bool prepareDrive(char letter) {
  if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
  if (letter < 'C' || letter > 'Z') return true;
  if (platform::driveReady(letter)) return true;
  std::string host = platform::driveHostDirectory(letter);
  if (host.empty()) return false;
  std::error_code error;
  std::filesystem::create_directories(host, error);
  return !error && platform::driveReady(letter);
}

BuildOutcome createDataBase(const InstallTarget& target, const InstallForm& form,
                            std::int32_t installDay) {
  const std::string dir = dosDirectory(target);
  // An empty path passes 0, which prepareDrive treats like any other character outside C to Z.
  prepareDrive(dir.empty() ? 0 : dir[0]);
  // An existing directory is locked before its contents are looked at, so the decision below is
  // not made while another program holds the data base. A new directory can be locked only once it
  // has been made, hence the second call.
  if (platform::directoryExists(dir)) lockOrEnd(dir);
  // A directory is made only for a data base of which nothing is there yet; one that exists
  // then stops the installer with the report.
  if (!target.directoryName.empty() && !holdsPartOfADataBase(dir)) {
    platform::endOnIoError(platform::makeDirectory(dir), "making directory", dir);
    lockOrEnd(dir);
  }

  DataBaseContent content;
  content.userName = form.userName;
  content.installDay = installDay;
  content.installDirectory = target.installDirectory;
  content.vatRate = form.vatRate;
  content.useVat = usesVat(form);
  const BuildResult result = buildDataBase(dir, content);
  // A failed build ends the program here with its status and file name; the other outcomes go back
  // to the caller to handle.
  if (result.outcome == BuildOutcome::kFailed) {
    platform::endWithRuntimeError(result.status, result.what, result.dosName);
  }
  return result.outcome;
}

// Gives false when the source or the target could not be opened, which lets the caller carry on
// without that file. A failure during the copy itself ends the program, and the function relies on
// that call not returning, as no value follows it.
bool copyDeliveredFile(const std::string& from, const std::string& to) {
  platform::CopyResult result = platform::copyFile(from, to);
  switch (result.outcome) {
    case platform::CopyOutcome::kCopied:
      return true;
    case platform::CopyOutcome::kSourceNotOpened:
    case platform::CopyOutcome::kTargetNotCreated:
      return false;
    case platform::CopyOutcome::kFailed:
      break;
  }
  platform::endWithRuntimeError(result.status, "copying", from);
}

// Source names are relative, so the delivery directory must be the current one. `waitForNextDisk`
// is called again and again until the main program is found, so it should give the user time to
// change the disk.
void copyDelivery(const InstallTarget& target, const std::function<void()>& waitForNextDisk) {
  const std::string dir = dosDirectory(target);
  copyDeliveredFile("TVXHELP.FIL", dir + "\\TVXHELP.FIL");
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("HELP") + letter + ".TVX";
    // Not every letter has a help file on the disk, so the whole alphabet is tried and the gaps
    // are skipped.
    if (platform::fileExists(name)) copyDeliveredFile(name, dir + "\\" + name);
  }

  while (!platform::fileExists(kMainProgram)) waitForNextDisk();
  const std::string program = dir + "\\" + kMainProgram;
  if (copyDeliveredFile(kMainProgram, program)) {
    // The copy is a plain file; the main program must stay runnable from the data directory.
    std::string host;
    // chmod needs a host path, so the DOS-style name is resolved first.
    if (platform::resolveExisting(program, host)) chmod(host.c_str(), 0755);
  }

  // DREC.FIL stands for the whole sample set: without it the trial directory is not made. The copy
  // results below are ignored, so a sample file that cannot be opened is passed over.
  if (platform::fileExists("A:\\TVXH\\DREC.FIL")) {
    prepareDrive('C');
    platform::endOnIoError(platform::makeDirectory("C:\\TVXTRIAL"), "making directory",
                           "C:\\TVXTRIAL");
    for (const char* name : kSampleFiles) {
      copyDeliveredFile(std::string("A:\\TVXH\\") + name, std::string("C:\\TVXTRIAL\\") + name);
    }
  }
}

std::vector<std::string> completionLines(const InstallForm& form, const InstallTarget& target,
                                         const std::string& hostDirectory) {
  std::string drive(1, form.drive >= 'a' && form.drive <= 'z'
                           ? static_cast<char>(form.drive - 'a' + 'A')
                           : form.drive);
  std::vector<std::string> lines{"", " TALVEX system installed ", " Enter " + drive + ":",
                                 "       cd\\"};
  // For a root installation the second "cd" line is left out; with the directory "talvex" it reads
  // "cd\TALVEX".
  if (!target.directoryName.empty()) {
    std::string name = target.directoryName;
    for (char& c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    lines.push_back("       cd\\" + name);
  }
  lines.push_back("       TALVEX");
  lines.push_back(" ");
  lines.push_back(" to start the system - or place in your menu system ");
  lines.push_back(" NOTE the program and control files should REMAIN on ");
  lines.push_back(" the installed drive and directory. Do not move it ");
  if (!hostDirectory.empty()) lines.push_back(" Data base: " + hostDirectory + " ");
  lines.push_back("");
  return lines;
}

std::vector<std::string> nextDiskLines() {
  return {"", " Place the next disk in drive A ", " "};
}

}  // namespace talvex::installer
