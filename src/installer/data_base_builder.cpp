/*
 * Creates whichever files of a data base a directory lacks and leaves the others untouched.
 * buildDataBase lists the missing names and passes them one by one to a Writer, which picks the
 * content by name and records the first failure in the shared BuildResult. Record files are made
 * under a temporary name and renamed when finished, while text tables go through one common write.
 * The first failure stops the build, and a later call picks up from the files that are still
 * missing.
 */
#include "installer/data_base_builder.h"

#include <span>

#include "installer/install_files.h"
#include "platform/dos_file.h"
#include "shell/address_book.h"
#include "shell/control_settings.h"
#include "shell/transaction_access.h"
#include "store/record_file.h"

namespace talvex::installer {
namespace {

// The record files of a data base, without their extension.
constexpr const char* kRecordFileBases[] = {"DREC", "PACKADD", "TRACK"};

// "C:" and "DREC.FIL" give "C:\DREC.FIL"; an empty directory gives the bare name, which is
// relative to the current directory.
std::string inDirectory(const std::string& directory, const std::string& name) {
  return directory.empty() ? name : directory + "\\" + name;
}

bool isTextFile(const std::string& name) {
  return name.size() > 4 && name.compare(name.size() - 4, 4, ".TXT") == 0;
}

// Writes one file of the data base; false (with the failure in `result`) when it could not be
// written.
class Writer {
 public:
  // Keeps references only, so the directory, content and result must outlive the Writer.
  Writer(const std::string& directory, const DataBaseContent& content, BuildResult& result)
      : directory_(directory), content_(content), result_(result) {}

  // Names not tested here get the blank table. A file added to kDataBaseFiles with other content
  // therefore needs its own branch.
  bool write(const std::string& name) {
    if (name == "DREC.FIL") return recordFile("DREC", shell::kTransactionFileKey, false);
    if (name == "PACKADD.FIL") return recordFile("PACKADD", shell::kAddressFileKey, false);
    if (name == "TRACK.FIL") return recordFile("TRACK", shell::kCountersFileKey, true);
    if (name == "TVAT.TXT") return table(name, vatTableLines(content_.vatRate));
    if (name == "TTYPE.TXT") return table(name, typeTableLines(content_.useVat));
    if (name == "CONFILE.TXT") return table(name, {controlLine(content_.useVat)});
    return table(name, blankTableLines());  // TSTYPE.TXT, TCSID.TXT, TACTYPE.TXT
  }

 private:
  // Replaces the outcome buildDataBase set in advance, and returns false so that a caller can
  // report and leave in one statement.
  bool fail(platform::IoStatus status, const char* what, const std::string& dosName) {
    result_.outcome = BuildOutcome::kFailed;
    result_.status = status;
    result_.what = what;
    result_.dosName = dosName;
    return false;
  }
  // The store calls used here give back no error code, just a bool or a handle, so their failures
  // are all reported as a disk write error.
  bool storeFailed(const char* what, const std::string& dosName) {
    return fail(platform::IoStatus::dos(platform::kDiskWriteError), what, dosName);
  }

  // The record file `base`.FIL, made as `base`.NEW and renamed once written; TRACK gets the
  // counters record.
  bool recordFile(const std::string& base, std::span<const std::int16_t> key, bool counters) {
    const std::string temporary = inDirectory(directory_, base + ".NEW");
    const std::string name = inDirectory(directory_, base + ".FIL");
    const platform::IoStatus removed = platform::deleteIfExists(temporary);
    if (!removed.ok()) return fail(removed, "deleting", temporary);
    // From here on failures name the .FIL file the user knows, although the work is done on the
    // .NEW file.
    if (!store::createRecordFile(temporary, false, 1, key)) return storeFailed("creating", name);
    if (counters) {
      const store::RecordFileHandle track = store::openRecordFile(temporary, true, 0);
      if (track == 0) return storeFailed("opening", name);
      const bool added = store::addRecord(
          track, freshCountersRecord(content_.userName, content_.installDay,
                                     content_.installDirectory));
      // Closed even when adding the record failed, and before either result is tested, so the
      // handle is released on both paths and the file is shut before the rename.
      const bool closed = store::closeRecordFile(track);
      if (!added || !closed) return storeFailed("writing", name);
    }
    const platform::IoStatus renamed = platform::renameFile(temporary, name);
    if (!renamed.ok()) return fail(renamed, "creating", name);
    return true;
  }

  bool table(const std::string& name, const std::vector<std::string>& lines) {
    const std::string dosName = inDirectory(directory_, name);
    const platform::IoStatus status = platform::writeTextLines(dosName, lines);
    if (!status.ok()) return fail(status, "writing", dosName);
    return true;
  }

  const std::string& directory_;
  const DataBaseContent& content_;
  BuildResult& result_;
};

}  // namespace

std::vector<std::string> missingDataBaseFiles(const std::string& directory) {
  std::vector<std::string> missing;
  for (const char* name : kDataBaseFiles) {
    if (!platform::fileExists(inDirectory(directory, name))) missing.push_back(name);
  }
  return missing;
}

bool holdsPartOfADataBase(const std::string& directory) {
  // Fewer than nine missing means at least one is present.
  if (missingDataBaseFiles(directory).size() < std::size(kDataBaseFiles)) return true;
  for (const char* base : kRecordFileBases) {
    if (platform::fileExists(inDirectory(directory, std::string(base) + ".NEW"))) return true;
  }
  return false;
}

BuildResult buildDataBase(const std::string& directory, const DataBaseContent& content) {
  BuildResult result;
  const std::vector<std::string> missing = missingDataBaseFiles(directory);
  if (missing.empty()) {
    result.outcome = BuildOutcome::kExisted;
  } else {
    // The outcome is settled before anything is written: nine missing gives kMade, one to eight
    // give kCompleted. A failing write changes it to kFailed.
    result.outcome = missing.size() == std::size(kDataBaseFiles) ? BuildOutcome::kMade
                                                                  : BuildOutcome::kCompleted;
    Writer writer(directory, content, result);
    for (const std::string& name : missing) {
      // Leaves at once, so the hiding step below is not reached after a failure.
      if (!writer.write(name)) return result;
    }
  }
  // Goes through the full list, not just the files written now, so a text file that was already
  // there is hidden too. The three .FIL files are passed over.
  for (const char* name : kDataBaseFiles) {
    if (isTextFile(name)) platform::setHidden(inDirectory(directory, name), true);
  }
  return result;
}

}  // namespace talvex::installer
