// Switch File: the typed directory, the DREC.FIL check, the reloads and the cleared selection.
#include <filesystem>

#include "maintenance/switch_data_base.h"
#include "maintenance_fixture.h"
#include "platform/dos_file.h"

namespace talvex::maintenance {
namespace {

using testing::MaintenanceTest;
using testing::snapshotsShowing;

// Checks how a typed directory is normalised and what switchToDirectory() does with the result. A
// successful switch changes the current directory, reloads settings, counter and tables, clears
// the selection and shows one message; a refused one beeps and leaves all of that as it was. The
// fixture therefore begins with a loaded data base and a filled selection, and makeOldData()
// supplies a second data base whose counter, VAT setting and accounts differ from the first.
const std::string kBeep = "tone 800 150\ntone 600 100\n";

TEST(NormaliseDirectory, SpacesGoLettersAreUpperCasedAndElevenAreKept) {
  const struct {
    const char* typed;
    const char* expected;
  } cases[] = {{"c:\\ old data", "C:\\OLDDATA"}, {"d:/newfile", "D:/NEWFILE"}, {"", ""},
               {"   ", ""}, {"c:\\abcdefghijk", "C:\\ABCDEFGH"}, {"C: \\ A B", "C:\\AB"}};
  for (const auto& c : cases) EXPECT_EQ(normaliseDirectory(c.typed), c.expected) << c.typed;
}

class SwitchTest : public MaintenanceTest {
 protected:
  void SetUp() override {
    MaintenanceTest::SetUp();
    makeDataBase(50);
    loadDataBase();
    // Every part of the selection gets a value other than its cleared one, so that the checks
    // after a switch show a real reset.
    selection::selectionCriteria.selectionActive = true;
    selection::selectionCriteria.selectionMarker = "(S)";
    selection::selectionCriteria.firstDate = 100;
    selection::selectionCriteria.secondDate = 200;
    selection::requestCollection();
    selection::selectedRecordList.recordIds = {"1     "};
    selection::selectedRecordList.inUse = true;
  }

  // A second data base in C:\OLDDATA: VAT off, counter 700, two accounts more.
  void makeOldData() {
    std::filesystem::create_directories(root() + "/C/OLDDATA");
    // The fixture writes its files by bare name, so the current directory decides which data base
    // they belong to. It is set back at the end because the tests start from C:\TALVEX.
    std::filesystem::current_path(root() + "/C/OLDDATA");
    makeDataBase(700, "C:\\OLDDATA");
    // Comes after makeDataBase(), which writes a CONFILE.TXT and a TACTYPE.TXT of its own that
    // these two lines replace.
    writeFile("CONFILE.TXT", "0000000001010000\r\n");
    writeLines("TACTYPE.TXT", {"", "Bank", "Cash", "Loan", "Card"});
    std::filesystem::current_path(dataPath());
  }
};

TEST_F(SwitchTest, TypedWithSpacesInLowerCaseSwitchesToTheOtherDataBase) {
  makeOldData();
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><Enter>");
  EXPECT_TRUE(switchToDirectory(normaliseDirectory("c:\\ old data")));
  EXPECT_EQ(keys.keysLeft(), 0u);
  EXPECT_EQ(snapshotsShowing(keys, kSwitchedMessage), 1);

  EXPECT_EQ(platform::currentDirectory(), "C:\\OLDDATA");
  EXPECT_EQ(shell::controlSettings.dataDirectory, "C:\\OLDDATA");
  EXPECT_EQ(shell::controlSettings.dataDrive, 'C');
  EXPECT_EQ(shell::controlSettings.helpDirectory, "C:\\TALVEX");  // help stays where it was
  EXPECT_TRUE(shell::controlSettings.noVat);
  EXPECT_EQ(shell::idCounter, 700);
  EXPECT_EQ(tables::descriptionTables.accounts.count(), 5);

  EXPECT_FALSE(selection::selectionCriteria.selectionActive);
  EXPECT_EQ(selection::selectionCriteria.selectionMarker, " ");
  EXPECT_FALSE(selection::selectionCriteria.collectRequested);
  EXPECT_FALSE(selection::selectedRecordList.inUse);
  EXPECT_TRUE(selection::selectedRecordList.recordIds.empty());
}

TEST_F(SwitchTest, TheNewDataBasesStaleTemporariesGoAndALiveProcesssStays) {
  makeOldData();
  const std::string old = root() + "/C/OLDDATA/";
  // A process that is gone, one named without a process id as older versions did, and one of
  // process 1, which always runs.
  for (const char* name : {".talvex-999999999-Ab3dEf", ".talvex-x7QpZ2", ".talvex-1-Kk9mN0"}) {
    // All three get the same 64 bytes, so the different outcomes below come from the process id in
    // the name or the lack of one.
    writeFile(old + name, std::string(64, '\0'));
  }
  screen::installScriptedConsole("<Enter>");
  ASSERT_TRUE(switchToDirectory("C:\\OLDDATA"));
  EXPECT_FALSE(std::filesystem::exists(old + ".talvex-999999999-Ab3dEf"));
  EXPECT_FALSE(std::filesystem::exists(old + ".talvex-x7QpZ2"));
  EXPECT_TRUE(std::filesystem::exists(old + ".talvex-1-Kk9mN0"));
}

TEST_F(SwitchTest, SwitchingToTheDataBaseInUseReloadsEverything) {
  // The counter and the extra account are changed in memory alone. Returning early because the
  // directory is already the current one would leave 3 and "Stray" in place, where the files give
  // 50 and three accounts.
  shell::idCounter = 3;
  tables::descriptionTables.accounts.append("Stray");
  screen::installScriptedConsole("<Enter>");
  EXPECT_TRUE(switchToDirectory("C:\\TALVEX"));
  EXPECT_EQ(shell::idCounter, 50);
  EXPECT_EQ(tables::descriptionTables.accounts.count(), 3);
}

TEST_F(SwitchTest, ADirectoryWithoutDrecOrOutsideTheDrivesOnlyBeeps) {
  makeOldData();
  // The directory and its other files remain, so the first case is refused for the lack of
  // DREC.FIL alone.
  std::filesystem::remove(root() + "/C/OLDDATA/DREC.FIL");
  std::filesystem::create_directories(root() + "/outside");
  std::filesystem::copy(dataPath("DREC.FIL"), root() + "/outside/DREC.FIL");
  for (const char* typed : {"C:\\OLDDATA", "C:\\NOWHERE", "", "C:\\..\\..\\OUTSIDE",
                            "..\\..\\OUTSIDE", "/ETC"}) {
    std::filesystem::remove(root() + "/sound.log");
    screen::ScriptedBackend& keys = screen::installScriptedConsole("");
    EXPECT_FALSE(switchToDirectory(normaliseDirectory(typed))) << typed;
    EXPECT_EQ(keys.snapshotCount(), 0) << typed;
    EXPECT_EQ(soundLog(), kBeep) << typed;
    EXPECT_EQ(platform::currentDirectory(), "C:\\TALVEX") << typed;
    EXPECT_EQ(shell::controlSettings.dataDirectory, "C:\\TALVEX") << typed;
    // The selection survives a refusal, so the directory has to be checked before anything is
    // cleared.
    EXPECT_TRUE(selection::selectionCriteria.selectionActive) << typed;
  }
}

TEST_F(SwitchTest, ADirectoryTypedWithoutADriveIsTakenWithItsDrive) {
  makeOldData();
  screen::installScriptedConsole("<Enter>");
  // Passed without normaliseDirectory(), so the drive in the settings below is added by
  // switchToDirectory() itself.
  EXPECT_TRUE(switchToDirectory("\\OLDDATA"));  // the root of the current drive
  EXPECT_EQ(shell::controlSettings.dataDirectory, "C:\\OLDDATA");
  EXPECT_EQ(shell::controlSettings.dataDrive, 'C');
}

}  // namespace
}  // namespace talvex::maintenance
