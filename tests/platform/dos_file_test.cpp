/*
 * Runs the DOS-named file functions against a temporary host tree and checks both sides: the DOS
 * code a call returns, and the names and bytes found on the host afterwards. DosFileTest makes
 * C:\TVX the current directory, so bare names and full ones reach the same files. Failures come
 * from a fault injector that is told of I/O steps and answers 0 or an errno, and a critical error
 * handler answers true for retry or false for cancel. Both are shared state that outlasts a test
 * unless it is cleared. The tests of masks, of the error line and of IoStatus are plain tables and
 * values that touch no files.
 */
#include "platform/dos_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/critical_error.h"
#include "platform/io_fault.h"
#include "test_home.h"

namespace talvex::platform {
namespace {

using testing::TempHome;

class DosFileTest : public ::testing::Test {
 protected:
  // The directory has to exist on the host before it can be entered; from then on a bare name such
  // as T.TXT means C/TVX/T.TXT.
  void SetUp() override {
    home_.makeDir("C/TVX");
    home_.enter("C/TVX");
  }
  // The lambdas that tests install capture locals by reference. One left installed after its test
  // would be called with dead references by the next test, so both hooks are cleared even when an
  // ASSERT ended the test early.
  void TearDown() override {
    setFaultInjector(nullptr);
    setCriticalErrorHandler(nullptr);
  }
  // Names in a host directory, dot-files included, sorted.
  std::vector<std::string> hostNames(const std::string& rel) {
    std::vector<std::string> names;
    // Reads the host directory itself rather than through listDirectory, which leaves dot-files
    // out. A temporary file that a failed write left behind would therefore show up here.
    for (const auto& e : std::filesystem::directory_iterator(home_.path(rel))) {
      names.push_back(e.path().filename().string());
    }
    // directory_iterator gives no fixed order; sorting lets callers compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }
  TempHome home_;
};

using Lines = std::vector<std::string>;

// Puts each byte string through both readers, whole file and line by line, so the two have to
// split lines by the same rules.
TEST_F(DosFileTest, TextLinesAcceptCrLfLfAndCrAlike) {
  struct Case {
    std::string bytes;
    Lines lines;
  };
  // A line end closes a line and does not open another: an empty file has no lines, while a single
  // CR LF has one empty line. Traced: A CR LF, CR LF, LF, B CR LF gives "A", "", "", "B", since CR
  // LF counts once and the lone LF once more.
  const Case cases[] = {
      {"", {}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\nB\n", {"A", "B"}},
      {"A\r\nB", {"A", "B"}},
      {"A\r\n\r\n\nB\r\n", {"A", "", "", "B"}},
      {"\r\n", {""}},
      // A CR alone ends a line too: a file with CR line ends reads as its lines, not as one.
      {"A\rB\n", {"A", "B"}},
      {"A\rB\r", {"A", "B"}},
      {"A\rB", {"A", "B"}},
      {"A\r\rB\r\n", {"A", "", "B"}},
      {"\r", {""}},
      {"A\n\rB", {"A", "", "B"}},  // LF CR is two line ends
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
      {"\x9c" "5\r\n", {"\x9c" "5"}},  // CP437 bytes pass through
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    home_.writeFile("C/TVX/T.TXT", c.bytes);
    // The old content has to be gone after the call, also for the empty file, where nothing is
    // read that could overwrite it.
    Lines whole = {"stale"};
    ASSERT_TRUE(readTextLines("t.txt", whole).ok());
    EXPECT_EQ(whole, c.lines);

    TextReader reader;
    ASSERT_TRUE(reader.open("T.TXT").ok());
    Lines streamed;
    std::string line;
    while (reader.readLine(line)) streamed.push_back(line);
    // readLine returns false both at the end and on an error; status and atEnd together prove that
    // the loop stopped because the file ran out.
    EXPECT_TRUE(reader.status().ok());
    EXPECT_TRUE(reader.atEnd());
    EXPECT_EQ(streamed, c.lines);
    EXPECT_TRUE(reader.close().ok());
  }
}

TEST_F(DosFileTest, TextReaderJoinsLinesAcrossItsReadChunks) {
  // A CR LF split by the 64 KiB read boundary, and a line longer than one chunk.
  std::string first(65535, 'a');
  // 70000 bytes exceed one chunk of 65536, so the reader has to carry an unfinished line over at
  // least one refill.
  std::string longLine(70000, 'b');
  // The 65535 letters fill offsets 0 to 65534, so the CR is the last byte of the first 65536 and
  // its LF the first byte after them. A reader that forgot the CR would return an extra empty line
  // here.
  home_.writeFile("C/TVX/BIG.TXT", first + "\r\n" + longLine + "\r\nend");
  TextReader reader;
  ASSERT_TRUE(reader.open("BIG.TXT").ok());
  std::string line;
  ASSERT_TRUE(reader.readLine(line));
  EXPECT_EQ(line, first);
  ASSERT_TRUE(reader.readLine(line));
  EXPECT_EQ(line, longLine);
  ASSERT_TRUE(reader.readLine(line));
  EXPECT_EQ(line, "end");
  EXPECT_FALSE(reader.readLine(line));
  EXPECT_TRUE(reader.status().ok());

  // A lone CR as the last byte of a chunk ends its line; the next chunk starts the next one.
  home_.writeFile("C/TVX/BIG.TXT", first + "\r" + "next\r");
  // The same reader is opened again without a close after it reached the end, so open must start
  // afresh: no end mark or remembered CR of the first file may remain.
  ASSERT_TRUE(reader.open("BIG.TXT").ok());
  ASSERT_TRUE(reader.readLine(line));
  EXPECT_EQ(line, first);
  ASSERT_TRUE(reader.readLine(line));
  EXPECT_EQ(line, "next");
  // The CR that closes "next" is the last byte of the file. It must not produce one more, empty
  // line.
  EXPECT_FALSE(reader.readLine(line));
  EXPECT_TRUE(reader.status().ok());
}

// Covers the four ways to write text: a whole file, one appended line, a rewrite that keeps unread
// lines, and the streaming TextWriter. New files get upper-case host names whatever case was asked
// for.
TEST_F(DosFileTest, WritersEndLinesInCrLf) {
  ASSERT_TRUE(writeTextLines("new.txt", {"one", "", "three"}).ok());
  EXPECT_EQ(home_.readFile("C/TVX/NEW.TXT"), "one\r\n\r\nthree\r\n");

  ASSERT_TRUE(appendTextLine("NEW.TXT", "four").ok());
  ASSERT_TRUE(appendTextLine("added.txt", "first").ok());  // created when missing
  EXPECT_EQ(home_.readFile("C/TVX/NEW.TXT"), "one\r\n\r\nthree\r\nfour\r\n");

  // A last line without its line end is ended first; one ending in LF or CR alone is not.
  for (const char* before : {"one", "one\n", "one\r"}) {
    home_.writeFile("C/TVX/OPEN.TXT", before);
    ASSERT_TRUE(appendTextLine("OPEN.TXT", "two").ok());
    Lines lines;
    ASSERT_TRUE(readTextLines("OPEN.TXT", lines).ok());
    // A needless extra line end would read back as "one", "", "two", and a missing one as the
    // single line "onetwo".
    EXPECT_EQ(lines, (Lines{"one", "two"})) << ::testing::PrintToString(std::string(before));
  }

  // A rewrite from a reading that took fewer lines than the file holds keeps the rest.
  home_.writeFile("C/TVX/PART.TXT", "a\r\nb\r\nc\rd");
  // The file reads as four lines a, b, c and d. Two new lines replace the first two; c and d stay,
  // and their line ends become CR LF like the rest.
  ASSERT_TRUE(rewriteTextLines("PART.TXT", {"A", "B"}).ok());
  EXPECT_EQ(home_.readFile("C/TVX/PART.TXT"), "A\r\nB\r\nc\r\nd\r\n");
  // Five lines against the four now in the file: nothing is left to keep, and the file simply
  // grows.
  ASSERT_TRUE(rewriteTextLines("PART.TXT", {"1", "2", "3", "4", "5"}).ok());
  EXPECT_EQ(home_.readFile("C/TVX/PART.TXT"), "1\r\n2\r\n3\r\n4\r\n5\r\n");
  EXPECT_EQ(home_.readFile("C/TVX/ADDED.TXT"), "first\r\n");

  TextWriter writer;
  ASSERT_TRUE(writer.create("C:\\TVX\\w.txt").ok());
  EXPECT_TRUE(writer.writeLine("a").ok());
  // write adds no line end, so "b," stays open and the following writeLine completes it to "b,c".
  EXPECT_TRUE(writer.write("b,").ok());
  EXPECT_TRUE(writer.writeLine("c").ok());
  ASSERT_TRUE(writer.close().ok());
  EXPECT_EQ(home_.readFile("C/TVX/W.TXT"), "a\r\nb,c\r\n");

  // Creating an existing name cuts it to zero bytes even when nothing is written before the close.
  ASSERT_TRUE(writer.create("W.TXT").ok());  // emptied
  ASSERT_TRUE(writer.close().ok());
  EXPECT_EQ(home_.readFile("C/TVX/W.TXT"), "");
}

TEST_F(DosFileTest, MissingNamesGiveFileOrPathNotFound) {
  home_.writeFile("C/TVX/HERE.TXT", "x");
  struct Case {
    std::string name;
    int code;
  };
  // A missing last part is file not found; a missing directory, or a file used as one as in
  // HERE.TXT\X, is path not found. A name with ".." is refused although the host could follow it,
  // and so is an absolute host path.
  const Case cases[] = {
      {"NONE.TXT", kFileNotFound},
      {"C:\\TVX\\NONE.TXT", kFileNotFound},
      {"C:\\NODIR\\NONE.TXT", kPathNotFound},
      {"C:\\TVX\\HERE.TXT\\X", kPathNotFound},
      {"C:\\TVX\\..\\TVX\\HERE.TXT", kPathNotFound},
      {"/etc/passwd", kPathNotFound},
  };
  // Reading, opening as text or blocks, and deleting must give the same code for the same name, so
  // that callers can test for one value whichever call failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    EXPECT_EQ(readWholeFile(c.name, bytes).code, c.code);
    TextReader reader;
    EXPECT_EQ(reader.open(c.name).code, c.code);
    BlockFile file;
    EXPECT_EQ(file.open(c.name, BlockFile::Mode::kReadOnly).code, c.code);
    EXPECT_EQ(deleteFile(c.name).code, c.code);
    EXPECT_FALSE(fileExists(c.name));
  }
  // Creating fails only when the directory is missing.
  TextWriter writer;
  EXPECT_EQ(writer.create("C:\\NODIR\\X.TXT").code, kPathNotFound);
  EXPECT_EQ(writeTextLines("C:\\NODIR\\X.TXT", {"a"}).code, kPathNotFound);
  EXPECT_EQ(writer.create("C:\\TVX").code, kAccessDenied);  // a directory
}

TEST_F(DosFileTest, ExistsDeleteRenameAndDirectories) {
  home_.writeFile("C/TVX/CONFILE.TXT", "0000000000010000\r\n");
  home_.makeDir("C/TVX/SUB");
  // Whether the attribute can be stored depends on the file system, but the checks below hold
  // either way.
  setHidden("confile.txt", true);
  EXPECT_TRUE(fileExists("CONFILE.TXT"));  // hidden files count
  EXPECT_TRUE(fileExists("c:\\tvx\\confile.txt"));
  EXPECT_FALSE(fileExists("SUB"));
  EXPECT_TRUE(directoryExists("SUB"));
  EXPECT_TRUE(directoryExists("C:\\"));
  EXPECT_FALSE(directoryExists("CONFILE.TXT"));

  EXPECT_EQ(deleteFile("SUB").code, kAccessDenied);
  // A file that is already missing counts as success here, while deleteFile reports file not found
  // for it.
  EXPECT_TRUE(deleteIfExists("NOTHERE.TXT").ok());

  home_.writeFile("C/TVX/DREC.FIL", "new");
  home_.writeFile("C/TVX/DRECB.FIL", "old");
  // renameFile never writes over another file: the old DRECB.FIL must keep its content, and the
  // caller has to delete it first, as is done further down.
  EXPECT_EQ(renameFile("DREC.FIL", "drecb.fil").code, kAccessDenied);  // target exists
  EXPECT_EQ(home_.readFile("C/TVX/DRECB.FIL"), "old");
  EXPECT_EQ(renameFile("MISSING.FIL", "X.FIL").code, kFileNotFound);
  EXPECT_EQ(renameFile("DREC.FIL", "C:\\NODIR\\X.FIL").code, kPathNotFound);
  ASSERT_TRUE(deleteIfExists("drecb.fil").ok());
  EXPECT_FALSE(fileExists("DRECB.FIL"));
  ASSERT_TRUE(renameFile("drec.fil", "drecb.fil").ok());
  EXPECT_EQ(home_.readFile("C/TVX/DRECB.FIL"), "new");
  EXPECT_FALSE(fileExists("DREC.FIL"));
  ASSERT_TRUE(renameFile("DRECB.FIL", "sub\\moved.fil").ok());  // moves within the drive
  EXPECT_EQ(home_.readFile("C/TVX/SUB/MOVED.FIL"), "new");

  home_.writeFile("C/TVX/lower.rpt", "r");
  // Looked up without case, the new name finds the source entry itself. That must not count as an
  // existing target, and the host entry ends up in upper case.
  ASSERT_TRUE(renameFile("LOWER.RPT", "lower.rpt").ok());  // the same entry in another case
  EXPECT_EQ(hostNames("C/TVX"), (Lines{"CONFILE.TXT", "LOWER.RPT", "SUB"}));

  home_.writeFile("C/TVX/TEMP.FIL", "replacement");
  // Unlike renameFile, replaceFile takes the place of an existing target, and the source name is
  // gone afterwards.
  ASSERT_TRUE(replaceFile("TEMP.FIL", "CONFILE.TXT").ok());
  EXPECT_EQ(home_.readFile("C/TVX/CONFILE.TXT"), "replacement");
  EXPECT_FALSE(fileExists("TEMP.FIL"));

  ASSERT_TRUE(makeDirectory("C:\\tvxtrial").ok());
  EXPECT_TRUE(std::filesystem::is_directory(home_.path("C/TVXTRIAL")));
  EXPECT_EQ(makeDirectory("C:\\TVXTRIAL").code, kAccessDenied);
  // Only the last part of the name is created; C:\NO does not exist, so the parent is a missing
  // path.
  EXPECT_EQ(makeDirectory("C:\\NO\\DIR").code, kPathNotFound);
}

TEST_F(DosFileTest, HiddenAttribute) {
  home_.writeFile("C/TVX/TVAT.TXT", "17.5\r\n");
  EXPECT_FALSE(isHidden("TVAT.TXT"));
  setHidden("tvat.txt", true);
  // The attribute lives in a user extended attribute of the host file. Where the file system has
  // none, setHidden has no effect and the rest cannot be tested.
  if (!isHidden("TVAT.TXT")) GTEST_SKIP() << "no user extended attributes on this file system";
  // Rewriting the file keeps its attribute; a copy is a normal file.
  ASSERT_TRUE(writeTextLines("TVAT.TXT", {"20.0"}).ok());
  EXPECT_TRUE(isHidden("TVAT.TXT"));
  ASSERT_EQ(copyFile("TVAT.TXT", "COPY.TXT").outcome, CopyOutcome::kCopied);
  EXPECT_FALSE(isHidden("COPY.TXT"));
  std::vector<DirEntry> listed = listDirectory("*.TXT");
  // COPY.TXT sorts before TVAT.TXT, so entry 0 is the plain copy and entry 1 the hidden original.
  // Hidden files are listed and only marked.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_FALSE(listed[0].hidden);
  EXPECT_TRUE(listed[1].hidden);
  setHidden("TVAT.TXT", false);
  EXPECT_FALSE(isHidden("TVAT.TXT"));
  setHidden("MISSING.TXT", true);  // ignored
  EXPECT_FALSE(fileExists("MISSING.TXT"));
}

TEST_F(DosFileTest, CurrentDirectoryAsDosPath) {
  home_.makeDir("C/TVX/SUB");
  EXPECT_EQ(currentDirectory(), "C:\\TVX");
  ASSERT_TRUE(changeDirectory("sub").ok());
  EXPECT_EQ(currentDirectory(), "C:\\TVX\\SUB");
  // A drive without a path means its root here, not a directory remembered for that drive: from
  // C:\TVX\SUB the change goes to C:\.
  ASSERT_TRUE(changeDirectory("C:").ok());
  EXPECT_EQ(currentDirectory(), "C:\\");
  home_.makeDir("D/DATA");
  // One call switches both drive and directory.
  ASSERT_TRUE(changeDirectory("d:\\data").ok());
  EXPECT_EQ(currentDirectory(), "D:\\DATA");
  EXPECT_EQ(changeDirectory("C:\\NOWHERE").code, kPathNotFound);
  // A refused change must leave the current directory where it was.
  EXPECT_EQ(currentDirectory(), "D:\\DATA");
  home_.writeFile("D/DATA/FILE.TXT", "x");
  EXPECT_EQ(changeDirectory("FILE.TXT").code, kPathNotFound);
  home_.enter("outside");
  // A host directory that lies under no drive has no DOS name, which is told by an empty string.
  EXPECT_EQ(currentDirectory(), "");
}

// Zero doubles as the answer for a drive that is not there and for a character that is no drive
// letter, so no separate error exists.
TEST_F(DosFileTest, FreeSpace) {
  EXPECT_GT(freeSpace('C'), 0u);
  EXPECT_GT(freeSpace('c'), 0u);
  EXPECT_EQ(freeSpace('A'), 0u);  // no floppy
  EXPECT_EQ(freeSpace('1'), 0u);
}

TEST(MaskTest, MatchesDosWildCardsWithoutCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  // The mask has to cover the whole name, so A.RPT.BAK fails *.RPT, and ? stands for exactly one
  // character, so HELP.TVX fails HELP?.TVX. A name without a dot still matches a mask ending in
  // ".*", as README does with *.*, but RPT does not match *.RPT.
  const Case cases[] = {
      {"MONTHLY.RPT", "*.RPT", true}, {"weekly.rpt", "*.RPT", true},
      {"NOTES.TXT", "*.RPT", false},  {"RPT", "*.RPT", false},
      {"A.RPT.BAK", "*.RPT", false},  {"README", "*.*", true},
      {"A.B", "*.*", true},           {"README", "README.*", true},
      {"HELPA.TVX", "HELP?.TVX", true}, {"HELP.TVX", "HELP?.TVX", false},
      {"HELPAB.TVX", "HELP?.TVX", false}, {"x", "*", true},
      {"", "*", true},                {"abc", "a*c", true},
      {"abcd", "a*c", false},         {"aXbXc", "a*b*c", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
  }
}

TEST_F(DosFileTest, ListsDirectoryOnMask) {
  home_.writeFile("C/TVX/MONTHLY.RPT", "12345");
  home_.writeFile("C/TVX/weekly.rpt", "1");
  home_.writeFile("C/TVX/NOTES.TXT", "1");
  home_.writeFile("C/TVX/README", "1");
  // No listing may show this dot-file, not even one for *.*, although it is on the host.
  home_.writeFile("C/TVX/.talvex-abc123", "left over");
  home_.makeDir("C/TVX/ARCHIVE.RPT");
  // Marks directories with a slash, so one comparison checks order, spelling and the directory
  // flag together.
  auto names = [](const std::vector<DirEntry>& entries) {
    Lines out;
    for (const DirEntry& e : entries) out.push_back(e.name + (e.directory ? "/" : ""));
    return out;
  };
  EXPECT_EQ(names(listDirectory("*.RPT")), (Lines{"ARCHIVE.RPT/", "MONTHLY.RPT", "weekly.rpt"}));
  EXPECT_EQ(names(listDirectory("c:\\tvx\\*.rpt")),
            (Lines{"ARCHIVE.RPT/", "MONTHLY.RPT", "weekly.rpt"}));
  EXPECT_EQ(names(listDirectory("C:\\TVX\\W*.RPT")), (Lines{"weekly.rpt"}));
  EXPECT_EQ(names(listDirectory("*.*")),
            (Lines{"ARCHIVE.RPT/", "MONTHLY.RPT", "NOTES.TXT", "README", "weekly.rpt"}));
  // A name ending in a backslash has no mask and lists everything. C:TVX starts at the root of C:,
  // not at the current directory.
  EXPECT_EQ(names(listDirectory("C:TVX\\")), names(listDirectory("*.*")));
  EXPECT_EQ(listDirectory("MONTHLY.RPT").at(0).size, 5u);
  // A missing directory or drive gives an empty list, which a caller cannot tell from a directory
  // without matches.
  EXPECT_TRUE(listDirectory("C:\\NODIR\\*.*").empty());
  EXPECT_TRUE(listDirectory("A:*.*").empty());
}

TEST_F(DosFileTest, CopiesBytesAndLeavesTargetOnFailure) {
  // Two and a half runs of 256 blocks: three writes.
  std::string bytes;
  // 5 * 256 * 4096 / 2 is 2621440 bytes. The i * 7 part repeats every 256 bytes; the slowly
  // growing i / 4099 makes neighbouring 4096-byte blocks differ, so a swapped or repeated block
  // would be noticed.
  for (int i = 0; i < 5 * 256 * 4096 / 2; ++i) bytes += static_cast<char>(i * 7 + i / 4099);
  home_.writeFile("C/TVX/DREC.FIL", bytes);
  home_.makeDir("A");
  // Progress is told once before the first block and after every block of 4096 bytes.
  std::vector<std::uint64_t> told;
  CopyResult copied = copyFile("DREC.FIL", "A:drec.fil", [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, bytes.size());
    told.push_back(done);
  });
  ASSERT_EQ(copied.outcome, CopyOutcome::kCopied);
  EXPECT_EQ(home_.readFile("A/DREC.FIL"), bytes);
  // The expected calls are 0, 4096, 8192 and so on up to 2621440, that is 641 calls for 640
  // blocks. The loop stops short of the size, which is added once by hand.
  std::vector<std::uint64_t> blocks = {0};
  for (std::uint64_t done = 4096; done < bytes.size(); done += 4096) blocks.push_back(done);
  blocks.push_back(bytes.size());
  EXPECT_EQ(told, blocks);

  home_.writeFile("A/OLD.FIL", "old");
  // The outcome tells which end failed. A source that cannot be opened must be found before the
  // target is touched, so OLD.FIL stays as it was.
  EXPECT_EQ(copyFile("NONE.FIL", "A:OLD.FIL").outcome, CopyOutcome::kSourceNotOpened);
  EXPECT_EQ(copyFile("DREC.FIL", "A:\\NODIR\\X.FIL").outcome, CopyOutcome::kTargetNotCreated);
  EXPECT_EQ(home_.readFile("A/OLD.FIL"), "old");

  // The second write fails: the old target stays whole, no temporary file is left.
  int writes = 0;
  setFaultInjector([&](FaultPoint point, const std::string&) {
    // The short circuit counts write steps only, so the error hits the second run of 256 blocks,
    // after the first was written.
    return point == FaultPoint::kWrite && ++writes == 2 ? ENOSPC : 0;
  });
  CopyResult failed = copyFile("DREC.FIL", "A:OLD.FIL");
  EXPECT_EQ(failed.outcome, CopyOutcome::kFailed);
  EXPECT_EQ(failed.status.code, kDiskWriteError);
  EXPECT_EQ(failed.status.sysErrno, ENOSPC);
  // Two writes prove that the copy stopped at the failure, with neither a retry nor the third run.
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(home_.readFile("A/OLD.FIL"), "old");
  EXPECT_EQ(hostNames("A"), (Lines{"DREC.FIL", "OLD.FIL"}));

  // A failed sync before the rename counts as a failed copy too.
  setFaultInjector([](FaultPoint point, const std::string&) {
    return point == FaultPoint::kSync ? EIO : 0;
  });
  EXPECT_EQ(copyFile("DREC.FIL", "A:OLD.FIL").outcome, CopyOutcome::kFailed);
  EXPECT_EQ(home_.readFile("A/OLD.FIL"), "old");
  EXPECT_EQ(hostNames("A"), (Lines{"DREC.FIL", "OLD.FIL"}));
}

TEST_F(DosFileTest, CopyFailingAtEveryStepLeavesOldTarget) {
  // 3 * 1048576 + 100 bytes make four runs, the last of only 100 bytes, so a short final read and
  // write are among the steps that fail.
  std::string bytes(3 * 256 * 4096 + 100, 'n');  // three runs of 256 blocks and a bit
  home_.writeFile("C/TVX/DREC.FIL", bytes);
  home_.writeFile("C/TVX/BACKUP.FIL", "old");
  int failAt = 1;
  // Round n fails the nth step the injector is told of. The loop needs no fixed step count: it
  // ends with the first copy that finishes before its turn to fail comes.
  for (;; ++failAt) {
    int calls = 0;
    setFaultInjector([&](FaultPoint, const std::string&) { return ++calls == failAt ? EIO : 0; });
    CopyResult result = copyFile("DREC.FIL", "BACKUP.FIL");
    // Cleared within the round, because the lambda refers to calls, which ends with it.
    setFaultInjector(nullptr);
    if (result.outcome == CopyOutcome::kCopied) {
      EXPECT_LT(calls, failAt);  // no fault was left to inject
      break;
    }
    SCOPED_TRACE(failAt);
    EXPECT_EQ(home_.readFile("C/TVX/BACKUP.FIL"), "old");
    EXPECT_EQ(hostNames("C/TVX"), (Lines{"BACKUP.FIL", "DREC.FIL"}));
    // Keeps the loop from running forever if the copy never succeeds.
    ASSERT_LT(failAt, 100);
  }
  EXPECT_GE(failAt, 8);  // open, 4 reads, create, 4 writes, sync, rename
  EXPECT_EQ(home_.readFile("C/TVX/BACKUP.FIL"), bytes);
}

TEST_F(DosFileTest, RewriteKeepsOldFileWhenAnyStepFails) {
  ASSERT_TRUE(writeTextLines("TTYPE.TXT", {"old"}).ok());
  // Fails one kind of step per round. In each the old content must survive, so the new text may
  // take the name only with the last step, the rename.
  for (FaultPoint point : {FaultPoint::kOpen, FaultPoint::kWrite, FaultPoint::kSync,
                           FaultPoint::kRename}) {
    int injected = 0;
    setFaultInjector([&](FaultPoint p, const std::string&) {
      if (p != point) return 0;
      ++injected;
      return EIO;
    });
    IoStatus status = writeTextLines("TTYPE.TXT", {"new", "lines"});
    setFaultInjector(nullptr);
    // Exactly one hit shows that two short lines need a single step of each kind and that a failed
    // step is not tried again without a handler.
    EXPECT_EQ(injected, 1) << static_cast<int>(point);
    EXPECT_EQ(status.code, kDiskWriteError) << static_cast<int>(point);
    EXPECT_EQ(home_.readFile("C/TVX/TTYPE.TXT"), "old\r\n");
    EXPECT_EQ(hostNames("C/TVX"), (Lines{"TTYPE.TXT"}));
  }
}

TEST_F(DosFileTest, BlockFileReadsWritesAndSeeks) {
  BlockFile file;
  ASSERT_TRUE(file.create("c:\\tvx\\block.fil").ok());
  EXPECT_EQ(file.hostPath(), home_.path("C/TVX/BLOCK.FIL"));
  ASSERT_TRUE(file.write("abcdefgh", 8).ok());
  ASSERT_TRUE(file.seek(2).ok());
  // Overwrites "cd" in place: the file becomes abXYefgh, the position 2 + 2 = 4, and the size
  // stays 8.
  ASSERT_TRUE(file.write("XY", 2).ok());
  EXPECT_EQ(file.position(), 4u);
  std::uint64_t size = 0;
  ASSERT_TRUE(file.size(size).ok());
  EXPECT_EQ(size, 8u);

  char buffer[16] = {};
  size_t got = 0;
  ASSERT_TRUE(file.seek(6).ok());
  ASSERT_TRUE(file.read(buffer, sizeof buffer, got).ok());
  EXPECT_EQ(got, 2u);  // short only at the end of the file
  EXPECT_EQ(std::string(buffer, got), "gh");
  ASSERT_TRUE(file.seek(6).ok());
  // Two bytes are left at offset 6. read reports such a short count as success, while readExact
  // treats anything less than the three asked for as a read error.
  EXPECT_EQ(file.readExact(buffer, 3).code, kDiskReadError);

  ASSERT_TRUE(file.seek(5).ok());
  // Cuts at the current position, 5, leaving abXYe.
  ASSERT_TRUE(file.truncate().ok());
  ASSERT_TRUE(file.sync().ok());
  ASSERT_TRUE(file.close().ok());
  EXPECT_EQ(home_.readFile("C/TVX/BLOCK.FIL"), "abXYe");
  EXPECT_EQ(file.write("x", 1).code, kFileNotOpen);

  ASSERT_TRUE(file.open("BLOCK.FIL", BlockFile::Mode::kReadOnly).ok());
  EXPECT_EQ(file.write("x", 1).code, kAccessDenied);
  // Reads from the start, so the refused write before it has not moved the position.
  ASSERT_TRUE(file.readExact(buffer, 5).ok());
  EXPECT_EQ(std::string(buffer, 5), "abXYe");
  EXPECT_TRUE(file.close().ok());
}

TEST_F(DosFileTest, ReadErrorsAreDiskReadErrors) {
  home_.writeFile("C/TVX/TCSID.TXT", "a\r\n");
  setFaultInjector([](FaultPoint point, const std::string&) {
    return point == FaultPoint::kRead ? EIO : 0;
  });
  Lines lines = {"kept"};
  IoStatus status = readTextLines("TCSID.TXT", lines);
  EXPECT_EQ(status.code, kDiskReadError);
  EXPECT_EQ(status.sysErrno, EIO);
  // A failed reading leaves the caller's lines alone; only a successful one replaces them.
  EXPECT_EQ(lines, Lines{"kept"});
  TextReader reader;
  // Opening reads nothing yet, so the fault shows only at the first readLine.
  ASSERT_TRUE(reader.open("TCSID.TXT").ok());
  std::string line;
  EXPECT_FALSE(reader.readLine(line));
  EXPECT_EQ(reader.status().code, kDiskReadError);
  EXPECT_FALSE(reader.atEnd());
}

TEST_F(DosFileTest, TextWriterErrorSticksToClose) {
  TextWriter writer;
  ASSERT_TRUE(writer.create("OUT.TXT").ok());
  setFaultInjector([](FaultPoint point, const std::string&) {
    return point == FaultPoint::kWrite ? ENOSPC : 0;
  });
  EXPECT_TRUE(writer.writeLine("buffered").ok());  // not yet written
  EXPECT_EQ(writer.flush().code, kDiskWriteError);
  // Without the remembered error this line would only be buffered and succeed, as the first one
  // did.
  EXPECT_EQ(writer.writeLine("more").code, kDiskWriteError);
  // With the fault gone, close can fail only through the error kept from the flush. A caller may
  // thus skip the checks on single lines and test close alone.
  setFaultInjector(nullptr);
  EXPECT_EQ(writer.close().code, kDiskWriteError);
}

TEST_F(DosFileTest, CriticalErrorsAskAndRetry) {
  // Drive A not ready: cancel gives 152 without touching anything.
  std::vector<CriticalError> asked;
  setCriticalErrorHandler([&](const CriticalError& e) {
    asked.push_back(e);
    return false;
  });
  TextWriter writer;
  EXPECT_EQ(writer.create("A:\\TVXTEST.TXT").code, kDriveNotReady);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, CriticalErrorKind::kDriveNotReady);
  EXPECT_EQ(asked[0].drive, 'A');
  // Looking never asks.
  EXPECT_FALSE(fileExists("A:\\DREC.FIL"));
  EXPECT_EQ(freeSpace('A'), 0u);
  EXPECT_EQ(asked.size(), 1u);

  // Retry after the floppy went in: the second attempt works.
  setCriticalErrorHandler([&](const CriticalError& e) {
    asked.push_back(e);
    // Makes the drive ready from inside the handler, as a user would before choosing retry, so the
    // repeated attempt finds it.
    home_.makeDir("A");
    return true;
  });
  ASSERT_TRUE(writer.create("A:\\TVXTEST.TXT").ok());
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_TRUE(writer.writeLine("112233").ok());
  EXPECT_TRUE(writer.close().ok());
  EXPECT_EQ(home_.readFile("A/TVXTEST.TXT"), "112233\r\n");

  // A device error while writing: retried once on Enter, then the write goes through.
  int faults = 0;
  setFaultInjector([&](FaultPoint point, const std::string&) {
    // Only the first write fails, since faults is 0 just once. The retry then writes all four
    // bytes again.
    return point == FaultPoint::kWrite && faults++ == 0 ? EIO : 0;
  });
  BlockFile file;
  ASSERT_TRUE(file.create("C:\\TVX\\B.FIL").ok());
  ASSERT_TRUE(file.write("data", 4).ok());
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[2].kind, CriticalErrorKind::kWriteFault);
  EXPECT_EQ(asked[2].drive, 'C');
  EXPECT_TRUE(file.close().ok());
  EXPECT_EQ(home_.readFile("C/TVX/B.FIL"), "data");

  // Without a handler the answer is cancel.
  setCriticalErrorHandler(nullptr);
  // Arms the same injector for one more failing write. A retry would get through, so the error
  // below proves that none was made.
  faults = 0;
  ASSERT_TRUE(file.open("B.FIL", BlockFile::Mode::kReadWrite).ok());
  IoStatus status = file.write("x", 1);
  EXPECT_EQ(status.code, kDiskWriteError);
  EXPECT_EQ(status.sysErrno, EIO);
  // Takes the drive directory away again, so that drive A is once more not ready.
  std::filesystem::remove_all(home_.path("A"));
  EXPECT_EQ(writer.create("A:\\X.TXT").code, kDriveNotReady);
}

TEST_F(DosFileTest, WhileCriticalErrorsAreCancelledNothingIsAskedAndTheHandlerComesBack) {
  home_.writeFile("C/TVX/R.TXT", "one\r\ntwo\r\n");
  int asked = 0;
  setCriticalErrorHandler([&](const CriticalError&) {
    ++asked;
    return false;
  });
  setFaultInjector(
      [](FaultPoint point, const std::string&) { return point == FaultPoint::kRead ? EIO : 0; });
  std::string line;
  {
    // Works by its lifetime and needs a name: an unnamed object would be destroyed at the end of
    // this statement and the handler would be asked again.
    const CriticalErrorsCancelled quiet;
    TextReader reader;
    ASSERT_TRUE(reader.open("R.TXT").ok());
    EXPECT_FALSE(reader.readLine(line));
    EXPECT_EQ(reader.status().code, kDiskReadError);
    EXPECT_EQ(asked, 0);
  }
  TextReader reader;
  ASSERT_TRUE(reader.open("R.TXT").ok());
  EXPECT_FALSE(reader.readLine(line));
  // The injector is still set, so the same fault now reaches the handler, which is asked once
  // because it answers cancel.
  EXPECT_EQ(asked, 1) << "the handler is back";
}

TEST(CriticalErrorLineTest, NamesErrorAndDrive) {
  CriticalError e;
  e.kind = CriticalErrorKind::kDriveNotReady;
  e.drive = 'A';
  EXPECT_EQ(criticalErrorLine(e), "Drive not ready on drive A:  Enter = retry, Esc = cancel");
  e.kind = CriticalErrorKind::kWriteFault;
  // With no drive letter the line names the device instead.
  e.drive = 0;
  e.device = "PRN";
  EXPECT_EQ(criticalErrorLine(e), "Write fault on device PRN  Enter = retry, Esc = cancel");
  e.kind = CriticalErrorKind::kWriteProtected;
  e.device.clear();
  e.drive = 'B';
  EXPECT_LE(criticalErrorLine(e).size(), 80u);
  EXPECT_NE(criticalErrorLine(e).find("write-protected on drive B:"), std::string::npos);
}

TEST(IoStatusTest, MapsErrnoToDosNumbers) {
  struct Case {
    int err;
    IoDirection direction;
    int code;
  };
  // The direction decides only where errno is ambiguous: EIO is a read error when reading, but a
  // write error when writing or opening.
  const Case cases[] = {
      {ENOENT, IoDirection::kOpen, kFileNotFound},   {ENOTDIR, IoDirection::kOpen, kPathNotFound},
      {EMFILE, IoDirection::kOpen, kTooManyOpenFiles}, {EACCES, IoDirection::kOpen, kAccessDenied},
      {EISDIR, IoDirection::kWrite, kAccessDenied},  {EBADF, IoDirection::kRead, kInvalidHandle},
      {EXDEV, IoDirection::kWrite, kNotSameDevice},  {EROFS, IoDirection::kWrite, kDiskWriteProtected},
      {EIO, IoDirection::kRead, kDiskReadError},     {EIO, IoDirection::kWrite, kDiskWriteError},
      {ENOSPC, IoDirection::kWrite, kDiskWriteError}, {EIO, IoDirection::kOpen, kDiskWriteError},
  };
  for (const Case& c : cases) {
    IoStatus s = IoStatus::fromErrno(c.err, c.direction);
    EXPECT_EQ(s.code, c.code) << c.err;
    EXPECT_EQ(s.sysErrno, c.err);
  }
  // An errno of 0 means success, so a result can be passed on without a check first.
  EXPECT_TRUE(IoStatus::fromErrno(0, IoDirection::kRead).ok());
  EXPECT_EQ(IoStatus::dos(kFileNotFound).message(), "File not found");
  EXPECT_EQ(IoStatus::dos(999).message(), "Error 999");
  // The system text wins over the DOS one: the code is the general disk write error, but the
  // message names the full disk.
  EXPECT_EQ(IoStatus::fromErrno(ENOSPC, IoDirection::kWrite).message(), "No space left on device");
}

}  // namespace
}  // namespace talvex::platform
