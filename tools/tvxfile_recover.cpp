/*
 * Rebuilds a damaged record file by salvaging its records into memory and adding the chosen ones
 * to a newly created file. The work runs in three passes: the input is scanned and closed, one
 * live record is chosen for each key 0, and the chosen records are added in storage order. Every
 * record or byte range that cannot be carried over becomes a line in one list, which supplies both
 * the report and the exit status. Once the output has been created, a failure that stops the copy
 * removes it again.
 */
#include "tvxfile_recover.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "store/file_layer.h"
#include "store/format.h"
#include "store/record_file.h"
#include "store/salvage.h"

namespace talvex::tools {

using namespace talvex::store;

namespace {

// Key 0 of a record as its class sequence: two records with equal sequences have equal keys.
std::string keyClasses(const format::Layout& layout, const std::vector<std::uint8_t>& data) {
  const format::KeySpec& key = layout.keys[0];
  std::string classes;
  for (char c : format::buildKey(key, data))
    classes.push_back(static_cast<char>(format::classOf(key.keyType, static_cast<std::uint8_t>(c))));
  return classes;
}

// lstat does not follow links, so a symbolic link whose target is missing still counts as existing
// and is refused as the output.
bool pathExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

int recoverCommand(const std::string& in, const std::string& out, std::ostream& report,
                   std::ostream& err) {
  if (pathExists(out)) {
    err << "tvxfile recover: " << out << " exists; recover writes a new file\n";
    return 2;
  }
  std::unique_ptr<StoreFile> source = openHostFile(in, false);
  if (!source) {
    err << "tvxfile recover: cannot open " << in << "\n";
    return 2;
  }
  const Salvage found = salvageRecordFile(*source);
  // The input is closed before the output is made; everything below works from the salvaged copy
  // alone.
  source.reset();
  if (found.result != 0) {
    err << "tvxfile recover: " << in << " cannot be read as a record file: " << found.problem
        << "\n";
    return 2;
  }

  // Which live record keeps each key 0: the one the tree names, else the later one.
  std::vector<std::string> lost;
  std::map<std::string, std::size_t> keeper;  // key 0 classes -> index in found.records
  long deleted = 0;
  for (std::size_t i = 0; i < found.records.size(); ++i) {
    const SalvagedRecord& r = found.records[i];
    // Deletion is tested first, so a deleted chain member is counted as deleted and not listed as
    // lost.
    if (r.status & format::kDeleted) {
      ++deleted;
      continue;
    }
    if (r.status & format::kUnindexed) {
      lost.push_back("record at " + std::to_string(r.position) +
                     " is a chain member (chains are not carried)");
      continue;
    }
    auto [it, fresh] = keeper.emplace(keyClasses(found.layout, r.data), i);
    if (fresh) continue;
    const SalvagedRecord& held = found.records[it->second];
    // The holder stays only if the tree names it. With untreed records at 100 and 200, 200 takes
    // over from 100; a third at 300 then replaces 200 unless the tree names 200.
    const bool takeOver = !held.inFirstTree;
    const SalvagedRecord& dropped = takeOver ? held : r;
    const SalvagedRecord& kept = takeOver ? r : held;
    lost.push_back("record at " + std::to_string(dropped.position) + " has the key of the record at " +
                   std::to_string(kept.position) + ", which is kept");
    if (takeOver) it->second = i;
  }
  // The map is ordered by key, so its choices are turned into flags by index, which lets the
  // adding loop follow storage order.
  std::vector<bool> keep(found.records.size(), false);
  for (const auto& [classes, index] : keeper) keep[index] = true;

  SingleHostFileLayer files(out, true);
  RecordStore store(files);
  const std::vector<std::int16_t> description = keyDescriptionOf(found.layout);
  auto failed = [&](const std::string& what) {
    err << "tvxfile recover: " << what << " (record store status " << store.recordFileStatus()
        << "); " << out << " is removed\n";
    ::unlink(out.c_str());
    return 2;
  };
  if (!store.createRecordFile(out, found.layout.chainLinks,
                              static_cast<std::int16_t>(found.layout.keyCount), description)) {
    err << "tvxfile recover: cannot create " << out << " (record store status "
        << store.recordFileStatus() << ")\n";
    // FileExists here means the path appeared after the check at the top, so that file is not this
    // run's to remove.
    if (store.recordFileStatus() != FileExists) ::unlink(out.c_str());
    return 2;
  }
  const RecordFileHandle h = store.openRecordFile(out, true, 0);
  if (h == 0) return failed("cannot open " + out);
  if (!store.setBulkWrites(h, true)) return failed("cannot write " + out);
  long saved = 0;
  for (std::size_t i = 0; i < found.records.size(); ++i) {
    if (!keep[i]) continue;
    const SalvagedRecord& r = found.records[i];
    if (store.addRecord(h, r.data)) {
      ++saved;
      continue;
    }
    const int status = store.recordFileStatus();
    // A duplicate is reported as DuplicateOnAdd plus the key number, so DuplicateOnAdd + 2 names
    // key 2. It costs only this record, while any other status ends the run.
    if (status >= DuplicateOnAdd && status < DuplicateOnAdd + format::kMaxKeys) {
      lost.push_back("record at " + std::to_string(r.position) + ": its key " +
                     std::to_string(status - DuplicateOnAdd) + " is that of a record saved before");
      continue;
    }
    store.closeRecordFile(h);
    return failed("cannot write " + out);
  }
  // Bulk writes may be held back, so a write error can first show here; success is reported only
  // after both calls succeed.
  if (!store.flushRecordFile(h) || !store.closeRecordFile(h)) return failed("cannot write " + out);

  // The end of a range is exclusive: from 512 to 1024 prints as bytes 512 to 1023 (512 bytes).
  for (const ByteRange& range : found.unreadable) {
    lost.push_back("bytes " + std::to_string(range.from) + " to " + std::to_string(range.to - 1) +
                   " (" + std::to_string(range.to - range.from) +
                   " bytes) cannot be read as records or index nodes");
  }
  for (std::int32_t position : found.brokenEntries)
    lost.push_back("the index names a record at " + std::to_string(position) + " that cannot be read");

  report << "saved " << saved << " records to " << out << "\n";
  report << "left behind " << deleted << " deleted records\n";
  for (const std::string& line : lost) report << "lost: " << line << "\n";
  if (lost.empty()) report << "nothing lost\n";
  // Deleted records are not in the list, so leaving them behind still gives 0.
  return lost.empty() ? 0 : 1;
}

}  // namespace talvex::tools
