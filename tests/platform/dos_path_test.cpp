/*
 * Checks how DOS names become host paths. A drive letter maps to a directory under TALVEX_HOME, or
 * to the one set in TALVEX_DRIVE_ plus the letter, and the rest of the name is looked up part by
 * part without regard to case. resolveExisting wants the whole name to exist; resolveForCreate
 * lets the last part be new. Results depend on the process environment and the current directory,
 * so the tests set both and unset their drive variables before they end.
 */
#include "platform/dos_path.h"

#include "platform/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "test_home.h"

namespace talvex::platform {
namespace {

using testing::TempHome;

class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.makeDir("C/TVX");
    // The mixed-case Sub and the lower-case lower.txt show that a lookup returns the spelling on
    // the host, not the one asked for.
    home_.makeDir("C/Sub");
    home_.writeFile("C/TVX/DREC.FIL", "x");
    home_.writeFile("C/TVX/lower.txt", "x");
    home_.enter("C/TVX");
  }
  TempHome home_;
};

struct PathCase {
  std::string dosName;
  std::string existing;  // host path relative to TALVEX_HOME ("=" prefix: as is); "" = none
  std::string created;   // the same for resolveForCreate
};

TEST_F(DosPathTest, ResolvesTableOfNames) {
  // An existing part keeps its host spelling and a new last part becomes upper case:
  // C:\sub\Report.rpt gives C/Sub/REPORT.RPT. Missing parents, "..", doubled backslashes and a
  // colon inside a part name nothing. A drive root exists but cannot be created.
  const PathCase cases[] = {
      {"C:\\TVX\\DREC.FIL", "C/TVX/DREC.FIL", "C/TVX/DREC.FIL"},
      {"c:\\tvx\\drec.fil", "C/TVX/DREC.FIL", "C/TVX/DREC.FIL"},
      {"C:/tvx/Drec.Fil", "C/TVX/DREC.FIL", "C/TVX/DREC.FIL"},
      {"C:\\TVX\\LOWER.TXT", "C/TVX/lower.txt", "C/TVX/lower.txt"},
      {"C:\\sub", "C/Sub", "C/Sub"},
      {"C:TVX", "C/TVX", "C/TVX"},
      {"C:TVX\\drec.fil", "C/TVX/DREC.FIL", "C/TVX/DREC.FIL"},
      {"C:\\TVX\\", "C/TVX", "C/TVX"},
      {"C:\\NEWDIR\\", "", "C/NEWDIR"},
      {"C:\\", "C", ""},
      {"C:", "C", ""},
      {"C:\\.\\TVX\\DREC.FIL", "C/TVX/DREC.FIL", "C/TVX/DREC.FIL"},
      {"C:\\TVX\\new.fil", "", "C/TVX/NEW.FIL"},
      {"C:\\sub\\Report.rpt", "", "C/Sub/REPORT.RPT"},
      {"C:\\NODIR\\X.FIL", "", ""},
      {"C:\\TVX\\DREC.FIL\\X", "", ""},
      {"C:\\TVX\\..\\TVX\\DREC.FIL", "", ""},
      {"C:\\TVX\\...\\X", "", ""},
      {"C:..\\C\\TVX", "", ""},
      {"C:\\TVX\\\\DREC.FIL", "", ""},
      {"C:\\TVX\\A:B", "", ""},
      {"1:\\X", "", ""},
      {"B:\\X", "", ""},
      {"/etc/passwd", "", ""},
      {"/TVX/DREC.FIL", "", ""},
      // A leading backslash starts at the root of the current drive.
      {"\\TVX\\DREC.FIL", "C/TVX/DREC.FIL", "C/TVX/DREC.FIL"},
      {"\\sub\\new.rpt", "", "C/Sub/NEW.RPT"},
      {"\\", "C", ""},
      {"\\..\\C", "", ""},
      {"", "", ""},
      // Bare names are relative to the current directory.
      {"DREC.FIL", "=DREC.FIL", "=DREC.FIL"},
      {"drec.fil", "=DREC.FIL", "=DREC.FIL"},
      {"new.txt", "", "=NEW.TXT"},
      {".", "=.", ""},
      {"..", "", ""},
      {"..\\TVX\\DREC.FIL", "", ""},
      {"../../etc", "", ""},
  };
  auto expected = [&](const std::string& e) {
    // "=DREC.FIL" stands for the relative path DREC.FIL; without the mark the entry is put under
    // the temporary home.
    if (!e.empty() && e[0] == '=') return e.substr(1);
    return home_.path(e);
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE("name: " + c.dosName);
    // A name that cannot be resolved must leave the output as it was, so the marker is set again
    // before each call.
    std::string host = "unchanged";
    EXPECT_EQ(resolveExisting(c.dosName, host), !c.existing.empty());
    EXPECT_EQ(host, c.existing.empty() ? "unchanged" : expected(c.existing));
    host = "unchanged";
    EXPECT_EQ(resolveForCreate(c.dosName, host), !c.created.empty());
    EXPECT_EQ(host, c.created.empty() ? "unchanged" : expected(c.created));
  }
}

TEST_F(DosPathTest, NulByteNamesNothing) {
  // The length is given because a plain literal would end at the NUL: 15 characters of name, the
  // NUL and X make 17. Passed to the host as a C string, the name would shrink to the existing
  // DREC.FIL.
  std::string name("C:\\TVX\\DREC.FIL\0X", 17);
  std::string host;
  EXPECT_FALSE(resolveExisting(name, host));
  EXPECT_FALSE(resolveForCreate(name, host));
  EXPECT_FALSE(resolveExisting(std::string("DREC.FIL\0", 9), host));
}

TEST_F(DosPathTest, ExactCaseWinsOverOtherCases) {
  home_.writeFile("C/TVX/Drec.fil", "y");
  std::string host;
  ASSERT_TRUE(resolveExisting("C:\\TVX\\Drec.fil", host));
  EXPECT_EQ(host, home_.path("C/TVX/Drec.fil"));
  // Neither entry is spelled this way. "R" (0x52) sorts before "r" (0x72), so DREC.FIL is taken
  // over Drec.fil, whatever order the host lists them in.
  ASSERT_TRUE(resolveExisting("C:\\TVX\\drec.FIL", host));
  EXPECT_EQ(host, home_.path("C/TVX/DREC.FIL"));  // lowest in byte order among the others
}

TEST_F(DosPathTest, CurrentDriveIsTheDriveHoldingTheCurrentDirectory) {
  EXPECT_EQ(currentDriveLetter(), 'C');
  // A drive directory nested inside another: the deeper one is the current drive.
  setenv("TALVEX_DRIVE_D", home_.path("C/TVX").c_str(), 1);
  EXPECT_EQ(currentDriveLetter(), 'D');
  std::string host;
  // The root is now that of D:, which is C/TVX itself, so the file is found without a TVX part.
  ASSERT_TRUE(resolveExisting("\\DREC.FIL", host));
  EXPECT_EQ(host, home_.path("C/TVX/DREC.FIL"));
  unsetenv("TALVEX_DRIVE_D");
  // Outside every drive a backslash name names nothing; bare names still work.
  home_.enter("elsewhere");
  home_.writeFile("elsewhere/x.txt", "x");
  EXPECT_EQ(currentDriveLetter(), 0);
  EXPECT_FALSE(resolveExisting("\\x.txt", host));
  EXPECT_TRUE(resolveExisting("X.TXT", host));
}

TEST(DriveMapTest, DriveDirectoriesFromEnvironment) {
  TempHome home;
  // The mapping is plain text and works before the directory exists; driveReady is what looks at
  // the disk.
  EXPECT_EQ(driveHostDirectory('c'), home.path("C"));
  EXPECT_EQ(driveHostDirectory('Z'), home.path("Z"));
  EXPECT_EQ(driveHostDirectory('1'), "");
  EXPECT_EQ(driveHostDirectory(':'), "");
  EXPECT_FALSE(driveReady('C'));
  home.makeDir("C");
  EXPECT_TRUE(driveReady('c'));

  home.makeDir("floppy");
  home.writeFile("floppy/backup.fil", "b");
  setenv("TALVEX_DRIVE_A", home.path("floppy").c_str(), 1);
  EXPECT_EQ(driveHostDirectory('a'), home.path("floppy"));
  EXPECT_TRUE(driveReady('A'));
  std::string host;
  ASSERT_TRUE(resolveExisting("A:BACKUP.FIL", host));
  EXPECT_EQ(host, home.path("floppy/backup.fil"));
  EXPECT_FALSE(resolveExisting("A:..\\C", host));

  // A setting that points to a missing directory makes the drive not ready, and creating a file
  // does not create the drive.
  setenv("TALVEX_DRIVE_A", home.path("nofloppy").c_str(), 1);
  EXPECT_FALSE(driveReady('A'));
  EXPECT_FALSE(resolveForCreate("A:X.TXT", host));
  unsetenv("TALVEX_DRIVE_A");
}

TEST(DriveMapTest, RelativeDriveSettingsAreAnchoredAgainstLaterChanges) {
  TempHome home;
  home.enter("start");
  home.makeDir("start/floppy");
  setenv("TALVEX_DRIVE_A", "floppy", 1);
  setenv("TALVEX_PRINTER", "|lp -o raw", 1);
  setenv("TALVEX_SOUND_LOG", "/abs/sound.log", 1);
  // Turns the relative drive setting into an absolute path while the current directory is still
  // the one it was meant for. The printer command after "|" and the absolute log path stay as they
  // are.
  anchorPlatformEnvironment();
  EXPECT_STREQ(std::getenv("TALVEX_DRIVE_A"), home.path("start/floppy").c_str());
  EXPECT_STREQ(std::getenv("TALVEX_PRINTER"), "|lp -o raw");
  EXPECT_STREQ(std::getenv("TALVEX_SOUND_LOG"), "/abs/sound.log");
  home.enter("elsewhere");
  // Left relative, the setting would now mean elsewhere/floppy.
  EXPECT_TRUE(driveReady('A'));
  for (const char* name : {"TALVEX_DRIVE_A", "TALVEX_PRINTER", "TALVEX_SOUND_LOG"}) unsetenv(name);
}

TEST(DriveMapTest, DefaultHome) {
  TempHome home;
  // The order of fallback is TALVEX_HOME, then talvex under XDG_DATA_HOME, then
  // .local/share/talvex under HOME, so each variable is removed to reach the next.
  unsetenv("TALVEX_HOME");
  setenv("XDG_DATA_HOME", "/xdg/data", 1);
  EXPECT_EQ(driveHostDirectory('C'), "/xdg/data/talvex/C");
  unsetenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  // Copied because the pointer from getenv may no longer hold the old value after setenv.
  std::string saved = oldHome ? oldHome : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(driveHostDirectory('C'), "/home/someone/.local/share/talvex/C");
  if (oldHome) setenv("HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace talvex::platform
