// A freshly installed data base C:\TVX (tables, CONFILE.TXT, an empty PACKADD.FIL) loaded into
// the program's tables, with the sound log in the temporary home, for the maintenance commands.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../support/working_state.h"
#include "../screen/widget_harness.h"
#include "platform/io_fault.h"
#include "screen/scripted_backend.h"
#include "shell/address_book.h"
#include "shell/command_id.h"
#include "shell/control_settings.h"
#include "store/record_file.h"
#include "table_fixture.h"
#include "tables/description_tables.h"
#include "tables/table_maintenance.h"

namespace talvex::tables::testing {

class MaintenanceTest : public TableDirectory {
 protected:
  void SetUp() override {
    TableDirectory::SetUp();
    setenv("TALVEX_SOUND_LOG", (home_ / "sound.log").c_str(), 1);
    talvex::testing::resetWorkingState();
    shell::controlSettings.dataDirectory = kDataDirectory;
  }
  void TearDown() override {
    platform::setFaultInjector(nullptr);
    unsetenv("TALVEX_SOUND_LOG");
    TableDirectory::TearDown();
  }

  // Writes a fresh installation (with or without VAT) and loads it.
  void install(bool vat = true) {
    writeFreshInstallation(vat);
    ASSERT_TRUE(store::createRecordFile("PACKADD", false, 1, shell::kAddressFileKey));
    reload(vat);
  }
  void reload(bool vat = true) {
    shell::controlSettings.noVat = !vat;
    TableLoadFailure failure;
    ASSERT_TRUE(loadDescriptionTablesStatus(descriptionTables, vat, kDataDirectory, failure).ok());
  }

  // Runs a command with a scripted keyboard; the snapshots taken are kept.
  void run(int menuNumber, const std::string& keys) {
    const shell::CommandId command = shell::commandFor(menuNumber);
    backend_ = &screen::installScriptedConsole(keys);
    shell::currentCommand = command;
    maintainTable(command);
    EXPECT_EQ(backend_->keysLeft(), 0u) << "keys left over";
  }
  std::vector<std::vector<std::string>> shots() const { return screen::testing::snapshots(*backend_); }

  // The lines of a table file as written (CR LF split off).
  std::vector<std::string> fileLines(const std::string& name) {
    std::vector<std::string> lines;
    const std::string raw = readRaw(name);
    std::size_t start = 0;
    while (start < raw.size()) {
      std::size_t end = raw.find("\r\n", start);
      if (end == std::string::npos) end = raw.size();
      lines.push_back(raw.substr(start, end - start));
      start = end + 2;
    }
    return lines;
  }
  // Every table entry in memory, characters 1-14, as the file should hold them.
  static std::vector<std::string> memoryLines(TableKind kind) {
    std::vector<std::string> lines;
    const DescriptionTable& t = descriptionTables.table(kind);
    for (int n = 1; n <= t.count(); ++n) lines.push_back(entryText(t, n));
    return lines;
  }
  std::string soundLog() { return readRaw("../../sound.log"); }

  screen::ScriptedBackend* backend_ = nullptr;
};

}  // namespace talvex::tables::testing
