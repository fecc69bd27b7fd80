// The installer program run as a user runs it: scripted keys, a temporary TALVEX_HOME, a fixed
// date, and the files it leaves compared byte for byte with the formats they must have.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/dos_file.h"

extern char** environ;

namespace talvex::installer {
namespace {

namespace fs = std::filesystem;

// 15 January 2026, the fixed date of every session (Julian day 2461056).
constexpr char kToday[] = "2026-01-15";
const std::string kTodayBytes("\x80\x8d\x25\x00", 4);

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string le16(int v) { return std::string{static_cast<char>(v & 0xff), static_cast<char>((v >> 8) & 0xff)}; }
std::string le32(long v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// An empty record file with one key of type 3: header TK, the key table, the 399-byte root.
std::string emptyRecordFile(int segmentLength, long rootEntryClass = 0, long rootEntry = 0) {
  std::string bytes = "TK" + le16(1) + le16(10) + le16(16) + le16(3) + le16(1) +
                      le16(segmentLength) + le16(1);
  std::string root = "0" + le32(0);  // status byte, parent entry
  for (int c = 1; c < 99; ++c) root += le32(c == rootEntryClass ? rootEntry : 0);
  root += le16(399);
  return bytes + root;
}

// TRACK.FIL after the installer's one add: the root entry of the key's first class (a space,
// class 3) points at the record appended at 415.
std::string trackFile(const std::string& counters) {
  return emptyRecordFile(6, 3, 415) + std::string(1, '\0') + le16(55) + le16(0) + counters +
         le16(62);
}

std::string counters(const std::string& user, const std::string& directory) {
  std::string b = std::string(1, '\x06') + "     1";
  b += static_cast<char>(user.size()) + user + std::string(25 - user.size(), '\0');
  b += kTodayBytes + le32(1);
  b += static_cast<char>(directory.size()) + directory + std::string(11 - directory.size(), '\0');
  b += le16(1);
  return b;
}

std::string crlf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

const std::string kBlank14(14, ' ');

struct Session {
  int status = -1;
  std::string screen;  // the snapshots written
  std::string output;  // standard output
  std::string errors;  // standard error
  std::string sound;   // the sound log
};

class InstallerSession : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talvex-installer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    home_ = root_ / "home";
    fs::create_directories(home_);
    work_ = root_ / "work";
    fs::create_directories(work_);
    const char* build = std::getenv("TALVEX_BUILD_DIR");
    if (build == nullptr) build = TALVEX_BUILD_DIR_DEFAULT;
    program_ = fs::path(build) / "delivery" / "installer";
    ASSERT_TRUE(fs::exists(program_)) << program_;
    // A small delivery floppy of our own, so the copies can be checked byte for byte.
    delivery_ = root_ / "floppy";
    writeFile(delivery_ / "TVXHELP.FIL", std::string("field help bytes\x00\x01", 18));
    writeFile(delivery_ / "HELPA.TVX", " Introduction\r\n");
    writeFile(delivery_ / "HELPR.TVX", " First steps\r\n");
    writeFile(delivery_ / "talvex", "#!/bin/sh\necho main program\n");
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  Session run(const std::vector<std::string>& args, const std::string& keys,
              const std::map<std::string, std::string>& extra = {}) {
    return runProgram(program_, work_, args, keys, extra);
  }

  Session runProgram(const fs::path& program, const fs::path& cwd,
                     const std::vector<std::string>& args, const std::string& keys,
                     const std::map<std::string, std::string>& extra = {}) {
    writeFile(root_ / "keys", keys);
    fs::remove(root_ / "screen");
    fs::remove(root_ / "sound");
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string kv = *e;
      std::size_t eq = kv.find('=');
      if (eq == std::string::npos || kv.rfind("TALVEX_", 0) == 0) continue;
      env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    env["TALVEX_HOME"] = home_.string();
    env["TALVEX_KEYS"] = (root_ / "keys").string();
    env["TALVEX_SCREEN"] = (root_ / "screen").string();
    env["TALVEX_SOUND_LOG"] = (root_ / "sound").string();
    env["TALVEX_SOUND"] = "off";
    env["TALVEX_TODAY"] = kToday;
    env["TALVEX_DELIVERY"] = delivery_.string();
    for (const auto& [k, v] : extra) env[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{program.string()};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string errPath = (root_ / "stderr").string();
    std::string outPath = (root_ / "stdout").string();
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    Session s;
    // A file-size limit is the child's alone: set for the spawn (the child inherits it, SIGXFSZ
    // at its default action), then put back.
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    if (fileSizeLimit_ != 0) {
      rlimit limited = before;
      limited.rlim_cur = fileSizeLimit_;
      setrlimit(RLIMIT_FSIZE, &limited);
    }
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    if (fileSizeLimit_ != 0) setrlimit(RLIMIT_FSIZE, &before);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return s;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    s.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    s.screen = readFile(root_ / "screen");
    s.output = readFile(root_ / "stdout");
    s.errors = readFile(root_ / "stderr");
    s.sound = readFile(root_ / "sound");
    return s;
  }

  fs::path drive(char letter) const { return home_ / std::string(1, letter); }

  // Every file of a directory, name -> bytes.
  static std::map<std::string, std::string> filesOf(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.is_regular_file()) files[e.path().filename().string()] = readFile(e.path());
    }
    return files;
  }

  // The files a fresh data base holds, as they must be.
  static std::map<std::string, std::string> freshDataBase(const std::string& user,
                                                          const std::string& directory,
                                                          const std::string& rate, bool vat) {
    std::vector<std::string> types{kBlank14};
    if (vat) {
      types.push_back("VAT Payment   ");
      types.push_back("VAT Receipt   ");
    }
    std::string padded = rate + std::string(12 - rate.size(), ' ');
    return {
        {"DREC.FIL", emptyRecordFile(6)},
        {"PACKADD.FIL", emptyRecordFile(13)},
        {"TRACK.FIL", trackFile(counters(user, directory))},
        {"TVAT.TXT", crlf({padded, "No Vat      ", "Zero Rated  "})},
        {"TTYPE.TXT", crlf(types)},
        {"TSTYPE.TXT", crlf({kBlank14})},
        {"TCSID.TXT", crlf({kBlank14})},
        {"TACTYPE.TXT", crlf({kBlank14})},
        {"CONFILE.TXT", crlf({vat ? "0000000000010000" : "0000000001010000"})},
    };
  }

  static void expectFiles(const std::map<std::string, std::string>& actual,
                          const std::map<std::string, std::string>& expected) {
    for (const auto& [name, bytes] : expected) {
      auto it = actual.find(name);
      ASSERT_NE(it, actual.end()) << name << " is missing";
      EXPECT_EQ(it->second.size(), bytes.size()) << name;
      EXPECT_TRUE(it->second == bytes) << name << " differs";
    }
  }

  void expectHidden(const std::string& dosDirectory, bool hidden) {
    setenv("TALVEX_HOME", home_.c_str(), 1);
    for (const char* name :
         {"TVAT.TXT", "TTYPE.TXT", "TSTYPE.TXT", "TCSID.TXT", "TACTYPE.TXT", "CONFILE.TXT"}) {
      EXPECT_EQ(platform::isHidden(dosDirectory + "\\" + name), hidden) << name;
    }
    EXPECT_FALSE(platform::isHidden(dosDirectory + "\\DREC.FIL"));
  }

  fs::path root_, home_, work_, program_, delivery_;
  rlim_t fileSizeLimit_ = 0;  // RLIMIT_FSIZE of the next runs; 0 for none
};

TEST_F(InstallerSession, NewDataBaseModeWritesTheFreshFilesExactly) {
  // The directory and drive fields are locked: Tab from the user name goes to the VAT rate.
  Session s = run({"c:\\abc"}, "Jo Bloggs<Tab><Snap>12.5<F10>");
  ASSERT_EQ(s.status, 0) << s.errors;
  EXPECT_EQ(s.output, "installer: data base C:\\ABC made in " + (drive('C') / "ABC").string() + "\n");
  ASSERT_TRUE(fs::is_directory(drive('C') / "ABC"));
  auto files = filesOf(drive('C') / "ABC");
  EXPECT_EQ(files.size(), 9u);  // nothing else: no help, no program, no substitute lists
  expectFiles(files, freshDataBase("Jo Bloggs", "C:\\ABC ", "12.5", true));
  expectHidden("C:\\ABC", true);
  EXPECT_NE(s.screen.find("cursor=21,12"), std::string::npos) << s.screen;
  EXPECT_FALSE(fs::exists(drive('C') / "TVXTRIAL"));
}

TEST_F(InstallerSession, FullInstallationCopiesTheDeliveryAndReportsWhereItWent) {
  Session s = run({}, "Ann<Tab><Del>BOOKS<Tab><Tab><Tab>n<F10><Snap><Enter>");
  ASSERT_EQ(s.status, 0) << s.errors;
  fs::path dir = drive('C') / "BOOKS";
  auto files = filesOf(dir);
  expectFiles(files, freshDataBase("Ann", "C:\\BOOKS", "17.5", false));
  EXPECT_EQ(files["TVXHELP.FIL"], readFile(delivery_ / "TVXHELP.FIL"));
  EXPECT_EQ(files["HELPA.TVX"], " Introduction\r\n");
  EXPECT_EQ(files["HELPR.TVX"], " First steps\r\n");
  EXPECT_EQ(files["TALVEX"], readFile(delivery_ / "talvex"));
  EXPECT_EQ(files.size(), 13u);
  EXPECT_TRUE((fs::status(dir / "TALVEX").permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_NE(s.screen.find(" TALVEX system installed "), std::string::npos);
  EXPECT_NE(s.screen.find("       cd\\BOOKS"), std::string::npos);
  EXPECT_NE(s.screen.find(dir.string()), std::string::npos);
  EXPECT_FALSE(fs::exists(drive('C') / "TVXTRIAL"));  // no A:\TVXH\DREC.FIL
}

TEST_F(InstallerSession, EdgeValuesOfTheForm) {
  // Blank directory: the root of the drive; VAT rate 0; a user name cut to 25.
  Session s = run({}, "Abcdefghijklmnopqrstuvwxyz0123<Tab><Del><Tab>D<Tab>0<F10><Snap><Enter>");
  ASSERT_EQ(s.status, 0) << s.errors;
  auto files = filesOf(drive('D'));
  expectFiles(files, freshDataBase("Abcdefghijklmnopqrstuvwxy", "D:", "0.0", true));
  expectHidden("D:", true);
  // Only one "cd\" line in the completion window.
  std::size_t first = s.screen.find("       cd\\");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(s.screen.find("       cd\\", first + 1), std::string::npos);
}

TEST_F(InstallerSession, RefusedParametersBeepPrintTheUsageAndWriteNothing) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"C:\\AB"}, {"A:\\DATA"}, {"I:\\DATA"}, {"C:DATAX"}}) {
    Session s = run(args, "");
    EXPECT_EQ(s.status, 2) << args[0];
    EXPECT_EQ(s.errors.rfind("usage: installer ", 0), 0u) << s.errors;
    EXPECT_NE(s.errors.find("X:\\NAME"), std::string::npos) << s.errors;
    EXPECT_EQ(s.output, "") << args[0];
    EXPECT_EQ(s.sound, "tone 800 150\ntone 600 100\n") << args[0];
    EXPECT_EQ(s.screen, "") << "nothing is shown for " << args[0];
    EXPECT_TRUE(fs::is_empty(home_)) << args[0];
  }
}

TEST_F(InstallerSession, AnExistingDataBaseIsNeverOverwritten) {
  ASSERT_EQ(run({"C:\\ABC"}, "First<F10>").status, 0);
  fs::path dir = drive('C') / "ABC";
  writeFile(dir / "TVAT.TXT", "changed\r\n");
  auto before = filesOf(dir);
  Session again = run({"C:\\ABC"}, "Second<Tab><Tab>n<F10>");
  EXPECT_EQ(again.status, 0) << again.errors;
  EXPECT_EQ(again.output,
            "installer: data base C:\\ABC already complete in " + dir.string() + "\n");
  EXPECT_EQ(filesOf(dir), before);
  expectHidden("C:\\ABC", true);

  // A full installation over it only upgrades the help files and the program.
  Session full = run({}, "Third<Tab><Del>ABC<F10><Enter>");
  EXPECT_EQ(full.status, 0) << full.errors;
  auto after = filesOf(dir);
  for (const auto& [name, bytes] : before) EXPECT_EQ(after[name], bytes) << name;
  EXPECT_EQ(after["HELPR.TVX"], " First steps\r\n");
  EXPECT_EQ(after.size(), before.size() + 4);
}

TEST_F(InstallerSession, ADirectoryHoldingNoFileOfADataBaseStopsWithTheRuntimeReport) {
  fs::create_directories(drive('C') / "ABC");
  Session s = run({"C:\\ABC"}, "Jo<F10>");
  EXPECT_EQ(s.status, 5) << s.errors;
  EXPECT_EQ(s.errors.rfind("Runtime error 5: ", 0), 0u) << s.errors;
  EXPECT_NE(s.errors.find("C:\\ABC"), std::string::npos) << s.errors;
  EXPECT_TRUE(fs::is_empty(drive('C') / "ABC"));
}

TEST_F(InstallerSession, AnInstallationThatFailedPartWayIsCompletedByTheNextRun) {
  // Under a file-size limit the installer stops at the first file that does not fit: the empty
  // DREC.FIL (415 bytes) under 400, TRACK.FIL with its counters record (477) under 450. It
  // says so and announces nothing; run again without the limit it writes what is missing, and
  // the data base is the fresh one, whole, with nothing left over.
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    rlim_t limit;
    const char* failedFile;
    const char* storedDirectory;
  };
  const Case cases[] = {
      {{"C:\\ABC"}, "Jo<F10>", 400, "C:\\ABC\\DREC.FIL", "C:\\ABC "},
      {{"C:\\ABC"}, "Jo<F10>", 450, "C:\\ABC\\TRACK.FIL", "C:\\ABC "},
      {{}, "Jo<Tab><Del>ABC<F10><Snap><Enter>", 450, "C:\\ABC\\TRACK.FIL", "C:\\ABC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args.empty() ? "full installation" : c.args[0]) + " under " +
                 std::to_string(c.limit));
    fs::remove_all(drive('C'));
    fileSizeLimit_ = c.limit;
    Session failed = run(c.args, c.keys);
    fileSizeLimit_ = 0;
    EXPECT_EQ(failed.status, 101) << failed.errors;
    EXPECT_EQ(failed.errors.rfind(std::string("Runtime error 101: ") +
                                      (c.limit == 400 ? "creating " : "writing ") + c.failedFile,
                                  0),
              0u)
        << failed.errors;
    EXPECT_EQ(failed.screen.find(" TALVEX system installed "), std::string::npos);

    Session retry = run(c.args, c.keys);
    ASSERT_EQ(retry.status, 0) << retry.errors;
    const bool full = c.args.empty();
    auto files = filesOf(drive('C') / "ABC");
    expectFiles(files, freshDataBase("Jo", c.storedDirectory, "17.5", true));
    EXPECT_EQ(files.size(), full ? 13u : 9u);  // no .NEW file is left
    expectHidden("C:\\ABC", true);
    if (full) {
      EXPECT_NE(retry.screen.find(" TALVEX system installed "), std::string::npos);
    }
  }
}

TEST_F(InstallerSession, AnIncompleteDataBaseIsCompletedWithoutTouchingWhatItHolds) {
  const fs::path dir = drive('C') / "ABC";
  writeFile(dir / "DREC.FIL", "the records of a book");
  writeFile(dir / "TTYPE.TXT", "own types\r\n");
  Session s = run({"C:\\ABC"}, "Jo<F10>");
  ASSERT_EQ(s.status, 0) << s.errors;
  EXPECT_EQ(s.output, "installer: data base C:\\ABC completed in " + dir.string() + "\n");
  auto files = filesOf(dir);
  EXPECT_EQ(files["DREC.FIL"], "the records of a book");
  EXPECT_EQ(files["TTYPE.TXT"], "own types\r\n");
  auto fresh = freshDataBase("Jo", "C:\\ABC ", "17.5", true);
  fresh.erase("DREC.FIL");
  fresh.erase("TTYPE.TXT");
  expectFiles(files, fresh);
  EXPECT_EQ(files.size(), 9u);
  expectHidden("C:\\ABC", true);
}

TEST_F(InstallerSession, AbandoningTheFormWritesNothing) {
  for (const char* keys : {"Jo<Esc>", "Jo<A-c>"}) {
    Session s = run({}, keys);
    EXPECT_EQ(s.status, 0) << keys;
    EXPECT_FALSE(fs::exists(drive('C') / "TALVEX")) << keys;
  }
}

TEST_F(InstallerSession, WaitsForTheDiskWithTheMainProgram) {
  fs::remove(delivery_ / "talvex");
  // Each OK looks again; the script runs out while the window is up.
  Session s = run({}, "Jo<F10><Enter>");
  EXPECT_EQ(s.status, 3);
  EXPECT_NE(s.screen.find(" Place the next disk in drive A "), std::string::npos) << s.screen;
  EXPECT_TRUE(fs::exists(drive('C') / "TALVEX" / "HELPA.TVX"));  // help came first
}

TEST_F(InstallerSession, SampleDataBaseIsCopiedFromTheFloppy) {
  const std::vector<std::string> names{"DREC.FIL",  "PACKADD.FIL", "TRACK.FIL",
                                       "TVAT.TXT",  "TTYPE.TXT",   "TSTYPE.TXT",
                                       "TCSID.TXT", "TACTYPE.TXT", "CONFILE.TXT"};
  for (const auto& name : names) writeFile(drive('A') / "TVXH" / name, "sample " + name);
  writeFile(drive('A') / "TVXH" / "OTHER.TXT", "not copied");
  Session s = run({}, "Jo<F10><Enter>");
  ASSERT_EQ(s.status, 0) << s.errors;
  auto trial = filesOf(drive('C') / "TVXTRIAL");
  EXPECT_EQ(trial.size(), names.size());
  for (const auto& name : names) EXPECT_EQ(trial[name], "sample " + name);

  // A second installation meets the existing C:\TVXTRIAL and stops there.
  Session again = run({}, "Jo<F10><Enter>");
  EXPECT_EQ(again.status, 5);
  EXPECT_NE(again.errors.find("C:\\TVXTRIAL"), std::string::npos) << again.errors;
}

TEST_F(InstallerSession, TheMainProgramStartsInAFreshInstallationWithTheFirstStepsPageOnce) {
  // The build's own delivery directory: the real help files and the real main program.
  const fs::path delivery = program_.parent_path();
  ASSERT_TRUE(fs::exists(delivery / "talvex"));
  Session install = run({}, "Jo<F10><Enter>", {{"TALVEX_DELIVERY", delivery.string()}});
  ASSERT_EQ(install.status, 0) << install.errors;
  const fs::path dir = drive('C') / "TALVEX";
  EXPECT_EQ(readFile(dir / "HELPR.TVX"), readFile(delivery / "HELPR.TVX"));
  EXPECT_EQ(readFile(dir / "TVXHELP.FIL"), readFile(delivery / "TVXHELP.FIL"));

  // About from the first menu: the first-steps page comes first, then the About box; choosing
  // About again shows only the box.
  Session main = runProgram(dir / "TALVEX", dir, {}, "<Enter><Snap><Esc><Snap><Enter><Enter><Snap>");
  EXPECT_EQ(main.status, 3) << main.errors;
  std::size_t page = main.screen.find("FIRST STEPS");
  ASSERT_NE(page, std::string::npos) << main.screen;
  EXPECT_EQ(main.screen.find("FIRST STEPS", page + 1), std::string::npos) << "shown once";
  std::size_t last = main.screen.rfind("=== snapshot");
  EXPECT_NE(main.screen.find("Version 2.3", last), std::string::npos);
}

TEST_F(InstallerSession, MakeRunCreatesTheDemoDataBaseOnceAndReusesIt) {
  const fs::path build = program_.parent_path().parent_path();
  const fs::path script = fs::path(TALVEX_SOURCE_DIR_DEFAULT) / "scripts" / "run-demo.sh";
  const fs::path demo = root_ / "demo";
  std::map<std::string, std::string> env{{"TALVEX_DELIVERY", ""}};
  Session first = runProgram(script, work_, {build.string(), demo.string()}, "<Snap>", env);
  EXPECT_EQ(first.status, 3) << first.errors;  // talvex started, then the keys ran out
  const fs::path data = demo / "C" / "DEMO";
  ASSERT_TRUE(fs::exists(data / "DREC.FIL")) << first.errors;
  EXPECT_NE(first.screen.find("Records=400"), std::string::npos) << first.screen;
  EXPECT_FALSE(fs::exists(demo / ".new"));
  EXPECT_TRUE(fs::exists(data / "HELPR.TVX"));
  // The counters record: the demo's user name and directory, and the counters of the records
  // tvxgen stored (the record identifier counter past 1).
  const std::string track = readFile(data / "TRACK.FIL");
  ASSERT_EQ(track.size(), 477u);
  EXPECT_EQ(track.substr(420 + 7, 17), "\x10" "Demo Trading Ltd");
  EXPECT_EQ(track.substr(420 + 41, 9), std::string("\x07" "C:\\DEMO\0", 9));
  EXPECT_GT(static_cast<unsigned char>(track[420 + 37]) + 256 * static_cast<unsigned char>(track[420 + 38]), 1);

  writeFile(data / "MARK.TXT", "kept");
  Session again = runProgram(script, work_, {build.string(), demo.string()}, "<Snap>", env);
  EXPECT_EQ(again.status, 3) << again.errors;
  EXPECT_EQ(readFile(data / "MARK.TXT"), "kept");
  EXPECT_EQ(readFile(data / "TRACK.FIL"), track);
}

}  // namespace
}  // namespace talvex::installer
