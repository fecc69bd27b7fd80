// The file-selection dialog: listing on a mask, choosing from the list or by a typed name.
#include "screen/file_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "widget_harness.h"

namespace talvex::screen {
namespace {

using testing::rows;
using testing::screenRows;
using testing::snapshots;

// A directory of three files; the lister records the masks it was asked for.
struct FakeDirectory {
  // Kept in call order, so a test can check both the path put before the mask and how many times
  // the dialog listed.
  std::vector<std::string> asked;
  FileDialogOptions options(const std::string& mask = "*.RPT") {
    FileDialogOptions o;
    o.mask = mask;
    o.listRows = 4;
    // The lambda holds a pointer to this object, so the FakeDirectory must outlive the options and
    // the dialog run that uses them.
    o.lister = [this](const std::string& dosMask) {
      asked.push_back(dosMask);
      std::vector<std::string> names;
      // Compares only the end of the mask, so C:\TVX\*.RPT gets the same files as *.RPT. The size
      // test comes first because size() - 5 would wrap around on a shorter mask such as *.* and
      // make substr throw.
      bool txt = dosMask.size() >= 5 && dosMask.substr(dosMask.size() - 5) == "*.TXT";
      bool rpt = dosMask.size() >= 5 && dosMask.substr(dosMask.size() - 5) == "*.RPT";
      // The names are out of order on purpose, so the sorting seen in the tests is the dialog's
      // own. A mask that matches none of these conditions gets an empty list.
      if (rpt) names = {"JAN.RPT", "FEB.RPT"};
      if (dosMask == "*.*") names = {"b.txt", "A.RPT", "C.DOC"};
      if (txt) names = {"NOTES.TXT"};
      return names;
    };
    return o;
  }
};

TEST(FileDialog, ListsTheMatchingFilesSortedAndChoosesFromTheList) {
  auto& backend = installScriptedConsole("<Snap><Down><Snap><Enter>");
  FakeDirectory dir;
  std::string chosen;
  ASSERT_TRUE(runFileDialog(dir.options(), chosen));
  EXPECT_EQ(chosen, "JAN.RPT");
  // One entry only: moving the highlight changes the name line but does not list again.
  EXPECT_EQ(dir.asked, (std::vector<std::string>{"*.RPT"}));
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 2u);
  EXPECT_EQ(rows(snaps[0], 8, 17),
            "                      ┌───────── Select a file ──────────┐\n"
            "                      │ Name *.RPT                       │\n"
            "                      │                                  │\n"
            "                      │ FEB.RPT                          │\n"
            "                      │ JAN.RPT                          │\n"
            "                      │                                  │\n"
            "                      │                                  │\n"
            "                      │                                  │\n"
            "                      │                                  │\n"
            "                      └──────────────────────────────────┘");
  // The name line follows the highlight.
  EXPECT_EQ(rows(snaps[1], 9, 9), "                      │ Name JAN.RPT                     │");
  EXPECT_EQ(screenRows(8, 17), "\n\n\n\n\n\n\n\n\n");
}

TEST(FileDialog, ChoicesTypedNamesNewMasksAndCancel) {
  // The directory is joined with a backslash unless it already ends in one, and a typed name with
  // a drive, A:X.RPT, is left as it is. Typing a mask lists again: after *.TXT the next Enter
  // picks from the new list, while *.DOC finds nothing and the keys go on to the name line. The
  // mixed-case names under *.* show that sorting ignores case.
  struct {
    const char* keys;
    const char* directory;
    bool chosen;
    const char* name;
    std::vector<std::string> asked;
  } cases[] = {
      {"<Enter>", "", true, "FEB.RPT", {"*.RPT"}},
      {"<Enter>", "C:\\TVX", true, "C:\\TVX\\FEB.RPT", {"C:\\TVX\\*.RPT"}},
      {"<Enter>", "C:\\", true, "C:\\FEB.RPT", {"C:\\*.RPT"}},
      {"<Tab>*.TXT<Enter><Enter>", "", true, "NOTES.TXT", {"*.RPT", "*.TXT"}},
      {"<Tab>other.doc<Enter>", "C:\\TVX", true, "C:\\TVX\\other.doc", {"C:\\TVX\\*.RPT"}},
      {"<Tab>A:X.RPT<Enter>", "C:\\TVX", true, "A:X.RPT", {"C:\\TVX\\*.RPT"}},
      {"<Tab><BS><Enter><Tab><Enter>", "", true, "FEB.RPT", {"*.RPT"}},  // an empty name: no choice
      {"<Tab><Tab><Down><Enter>", "", true, "JAN.RPT", {"*.RPT"}},
      {"<Down><Esc>", "", false, "unchanged", {"*.RPT"}},
      {"<Tab>*.DOC<Enter>x.doc<Enter>", "", true, "x.doc", {"*.RPT", "*.DOC"}},
      {"<Tab>*.*<Enter><Down><Enter>", "", true, "b.txt", {"*.RPT", "*.*"}},  // A, b, C
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    installScriptedConsole(c.keys);
    FakeDirectory dir;
    FileDialogOptions o = dir.options();
    o.directory = c.directory;
    // A preset value shows that cancelling does not write to the result.
    std::string chosen = "unchanged";
    EXPECT_EQ(runFileDialog(o, chosen), c.chosen);
    EXPECT_EQ(chosen, c.name);
    EXPECT_EQ(dir.asked, c.asked);
  }
}

TEST(FileDialog, WithNothingListedTheCursorStartsOnTheName) {
  // With no files to move to, Tab does not take the keys away from the name line.
  auto& backend = installScriptedConsole("<Snap><Tab>new.rpt<Enter>");
  FakeDirectory dir;
  std::string chosen;
  ASSERT_TRUE(runFileDialog(dir.options("*.XYZ"), chosen));
  EXPECT_EQ(chosen, "new.rpt");  // the first key replaced the mask
  // Column 30 is the first character of the name, after the frame at 23 and the label at 25 to 28.
  EXPECT_EQ(backend.snapshotText().substr(0, 38), "=== snapshot 1 rows=25 cursor=30,9 ===");
}

TEST(FileDialog, ListsARealDirectoryThroughThePlatform) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("talvex-file-dialog-" + std::to_string(::getpid()));
  // Creates both levels at once. The subdirectory's name matches the mask, so only its being a
  // directory can keep it off the list.
  fs::create_directories(dir / "SUB.RPT");  // a directory is never listed
  for (const char* name : {"B.RPT", "A.RPT", "C.TXT"}) std::ofstream(dir / name) << "x";
  const char* old = std::getenv("TALVEX_DRIVE_C");
  // Copied now because setenv may invalidate the pointer getenv returned. Afterwards old is only
  // compared with null.
  std::string saved = old ? old : "";
  ::setenv("TALVEX_DRIVE_C", dir.c_str(), 1);

  auto& backend = installScriptedConsole("<Snap><Down><Enter>");
  // No lister is set, so the names come from the real directory that the environment variable
  // gives for drive C.
  FileDialogOptions o;
  o.mask = "*.RPT";
  o.directory = "C:\\";
  o.listRows = 3;
  std::string chosen;
  EXPECT_TRUE(runFileDialog(o, chosen));
  // The result is the DOS path, not the path of the temporary directory.
  EXPECT_EQ(chosen, "C:\\B.RPT");
  auto snaps = snapshots(backend);
  ASSERT_EQ(snaps.size(), 1u);
  EXPECT_EQ(rows(snaps[0], 12, 14),
            "                      │ A.RPT                            │\n"
            "                      │ B.RPT                            │\n"
            "                      │                                  │");

  // A variable that was not set before is removed again, not left behind as an empty string.
  if (old) {
    ::setenv("TALVEX_DRIVE_C", saved.c_str(), 1);
  } else {
    ::unsetenv("TALVEX_DRIVE_C");
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace talvex::screen
