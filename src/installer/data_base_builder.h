// The one builder of a new data base: the installer and tvxgen both make their data bases here.
//
// A data base is nine files in one directory: the record files DREC.FIL, PACKADD.FIL and
// TRACK.FIL (TRACK.FIL holding the counters record), the five description tables and
// CONFILE.TXT. The contents are those of "installer/install_files.h". It counts as existing only
// when all nine are there: a directory holding some of them holds an incomplete data base (an
// installation that failed part-way), and building there writes the missing files and leaves
// every file that is there as it is. A complete data base is never written to.
//
// Each file appears under its name only once it is whole: a record file is made under its name
// with the extension ".NEW" and renamed when it is written (a .NEW file left by an earlier run is
// ours and is removed first); text files are replaced in one step (platform::writeTextLines). So
// a failure, or the end of the process, at any point leaves only whole files, and building again
// completes the data base.
//
// The tables and CONFILE.TXT get the hidden attribute at the end, also when nothing was written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_error.h"

namespace talvex::installer {

// The files of a complete data base, in the order they are written.
inline constexpr const char* kDataBaseFiles[] = {
    "DREC.FIL",  "PACKADD.FIL", "TRACK.FIL",   "TVAT.TXT",   "TTYPE.TXT",
    "TSTYPE.TXT", "TCSID.TXT",  "TACTYPE.TXT", "CONFILE.TXT"};

// What a new data base is made with.
struct DataBaseContent {
  std::string userName;          // cut to 25 in the counters record
  std::int32_t installDay = 0;   // a Julian day number
  std::string installDirectory;  // the data directory as the counters record stores it (up to 11)
  double vatRate = 17.5;         // the first line of TVAT.TXT
  bool useVat = true;            // the VAT types in TTYPE.TXT and CONFILE.TXT position 10
};

enum class BuildOutcome {
  kMade,       // the directory held no file of a data base; all of them were written
  kCompleted,  // the directory held part of a data base; the missing files were written
  kExisted,    // the directory held a complete data base; nothing was written
  kFailed,     // a step failed (see BuildResult); the files written before it stay
};

struct BuildResult {
  BuildOutcome outcome = BuildOutcome::kMade;
  // When kFailed: the error, what was being done ("creating", "writing", ...) and the DOS name
  // it was done to.
  platform::IoStatus status;
  std::string what;
  std::string dosName;
};

// The names of kDataBaseFiles that `directory` does not hold (all of them when it does not
// exist). `directory` as for buildDataBase.
std::vector<std::string> missingDataBaseFiles(const std::string& directory);

// True when `directory` holds any file of a data base, or a .NEW record file an earlier run left.
bool holdsPartOfADataBase(const std::string& directory);

// Builds the data base in `directory`, which exists: a DOS directory ("C:\SHOP"), the root of a
// drive ("C:"), or "" for the current directory.
BuildResult buildDataBase(const std::string& directory, const DataBaseContent& content);

}  // namespace talvex::installer
