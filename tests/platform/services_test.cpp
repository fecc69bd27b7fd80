// Clock overrides, the sound service and its log, the printer target, the run-time error report.
#include <gtest/gtest.h>

#include <time.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "platform/clock.h"
#include "platform/printer.h"
#include "platform/runtime_error.h"
#include "platform/sound.h"
#include "test_home.h"

namespace talvex::platform {
namespace {

using testing::TempHome;

// Rows marked valid also pin the weekday, counted from Sunday as 0: 2026-12-22 is a Tuesday, so
// dayOfWeek is 2. The rejected rows cover the century rule (1900 is no leap year, 2000 is one),
// month and day ranges, a one-digit month, trailing text and empty text.
TEST(ClockTest, ParsesOverrideForms) {
  struct DateCase {
    const char* text;
    bool valid;
    int year, month, day, dayOfWeek;
  };
  const DateCase dates[] = {
      {"2026-12-22", true, 2026, 12, 22, 2},
      {"2000-02-29", true, 2000, 2, 29, 2},
      {"1999-12-31", true, 1999, 12, 31, 5},
      {"1900-02-29", false, 0, 0, 0, 0},
      {"2026-13-01", false, 0, 0, 0, 0},
      {"2026-04-31", false, 0, 0, 0, 0},
      {"2026-1-01", false, 0, 0, 0, 0},
      {"2026-01-01x", false, 0, 0, 0, 0},
      {"", false, 0, 0, 0, 0},
  };
  for (const DateCase& c : dates) {
    // Filled with 1 so that a failed parse that wrote into the result would show; no rejected row
    // holds the year 1.
    DosDate d{1, 1, 1, 1};
    EXPECT_EQ(parseIsoDate(c.text, d), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(d.year, c.year);
      EXPECT_EQ(d.month, c.month);
      EXPECT_EQ(d.day, c.day);
      EXPECT_EQ(d.dayOfWeek, c.dayOfWeek) << c.text;
    } else {
      EXPECT_EQ(d.year, 1) << "unchanged on failure";
    }
  }
  struct TimeCase {
    const char* text;
    bool valid;
  };
  // Hours stop at 23 and minutes at 59, each field needs two digits, and the seconds may not be
  // left out.
  const TimeCase times[] = {{"00:00:00", true}, {"23:59:59", true}, {"24:00:00", false},
                            {"12:60:00", false}, {"9:00:00", false}, {"12:00", false}};
  for (const TimeCase& c : times) {
    DosTime t;
    EXPECT_EQ(parseClockTime(c.text, t), c.valid) << c.text;
  }
  // A null text is refused like a malformed one.
  DosDate untouched;
  EXPECT_FALSE(parseIsoDate(nullptr, untouched));
  DosTime untouchedTime;
  EXPECT_FALSE(parseClockTime(nullptr, untouchedTime));
}

TEST(ClockTest, EnvironmentOverridesTheLocalClock) {
  // Has to come before the setenv calls: its constructor clears both clock variables.
  TempHome home;
  setenv("TALVEX_TODAY", "2026-03-01", 1);
  setenv("TALVEX_CLOCK", "09:05:07", 1);
  DosDate d = today();
  EXPECT_EQ(d.year, 2026);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.dayOfWeek, 0);
  DosTime t = timeOfDay();
  EXPECT_EQ(t.hour, 9);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 7);
  // The override has no place for hundredths, so they read as zero and the whole time is fixed.
  EXPECT_EQ(t.hundredths, 0);

  // An invalid override is ignored: the local date is used.
  setenv("TALVEX_TODAY", "01/03/26", 1);
  // The two time() calls bracket today(). When both give the same second, midnight cannot have
  // passed in between, so the date worked out from `before` is the one today() must have seen.
  for (;;) {
    time_t before = time(nullptr);
    DosDate got = today();
    time_t after = time(nullptr);
    struct tm local;
    localtime_r(&before, &local);
    if (before != after) continue;  // the second turned over: look again
    // struct tm counts years from 1900 and months from 0.
    EXPECT_EQ(got.year, local.tm_year + 1900);
    EXPECT_EQ(got.month, local.tm_mon + 1);
    EXPECT_EQ(got.day, local.tm_mday);
    break;
  }
}

// Sends the sound log into the temporary home and counts bell rings through a hook. home_ is built
// before SetUp runs, so its clearing of the sound variables cannot undo the log path set there.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = home_.path("sound.log");
    setenv("TALVEX_SOUND_LOG", log_.c_str(), 1);
    setBellHook([this] { ++bells_; });
  }
  void TearDown() override {
    // The hook captures this fixture, so it must be gone before the fixture is destroyed. The hook
    // and the scripted flag would otherwise carry over into the next test.
    setBellHook(nullptr);
    setScriptedSound(false);
    unsetenv("TALVEX_SOUND_LOG");
  }
  TempHome home_;
  std::string log_;
  int bells_ = 0;
};

TEST_F(SoundTest, LogsTonesAndPausesAndRingsOncePerSignal) {
  setScriptedSound(true);
  tone(400, 250);
  errorBeep();
  pause(3600000);  // an hour: slept, this test would never end
  EXPECT_EQ(home_.readFile("sound.log"), "tone 400 250\ntone 800 150\ntone 600 100\npause 3600000\n");
  // One ring for tone() and one for errorBeep(), although the latter logs two tones; the pause
  // rings nothing.
  EXPECT_EQ(bells_, 2);
  EXPECT_FALSE(soundLogFailed());
}

TEST_F(SoundTest, OffSilencesTheBellButStillLogs) {
  setenv("TALVEX_SOUND", "off", 1);
  errorBeep();
  EXPECT_EQ(bells_, 0);
  EXPECT_EQ(home_.readFile("sound.log"), "tone 800 150\ntone 600 100\n");
  // No setup call follows: the variable is looked at again for the next beep, which now rings.
  unsetenv("TALVEX_SOUND");
  errorBeep();
  EXPECT_EQ(bells_, 1);
}

TEST_F(SoundTest, UnwritableLogIsReported) {
  // SetUp has set a log path; this half needs none.
  unsetenv("TALVEX_SOUND_LOG");
  tone(100, 10);  // no log set: nothing to fail
  EXPECT_FALSE(soundLogFailed());
  // A directory cannot be opened for writing, so the next tone cannot be logged and the failure
  // flag goes up.
  setenv("TALVEX_SOUND_LOG", home_.root().c_str(), 1);  // a directory
  tone(100, 10);
  EXPECT_TRUE(soundLogFailed());
}

// Each test starts with the default target, because home_ clears TALVEX_PRINTER on construction;
// TearDown removes whatever the test set.
class PrinterTest : public ::testing::Test {
 protected:
  void TearDown() override { unsetenv("TALVEX_PRINTER"); }
  TempHome home_;
};

TEST_F(PrinterTest, DefaultIsLpt1FileInHome) {
  PrinterTarget target = printerTarget();
  EXPECT_FALSE(target.isCommand);
  EXPECT_EQ(target.path, home_.path("LPT1.PRN"));
  EXPECT_TRUE(printerReady());
  EXPECT_FALSE(std::filesystem::exists(home_.path("LPT1.PRN")));  // testing creates nothing

  PrintJob job;
  ASSERT_TRUE(job.open().ok());
  // The literal is split after \x1b because E is a hex digit and would be read as part of the
  // escape. The explicit length of 1 keeps the NUL byte, which must reach the file like any other.
  ASSERT_TRUE(job.write("\x1b" "E" + std::string("\0", 1) + "line\r\n").ok());
  ASSERT_TRUE(job.close().ok());
  // The same object is opened a second time; the first job's bytes must survive in the file.
  ASSERT_TRUE(job.open().ok());
  ASSERT_TRUE(job.write("second\x0c").ok());
  ASSERT_TRUE(job.close().ok());
  EXPECT_EQ(home_.readFile("LPT1.PRN"),
            "\x1b" "E" + std::string("\0", 1) + "line\r\nsecond\x0c");  // raw, appended
}

TEST_F(PrinterTest, FileTargetReadiness) {
  setenv("TALVEX_PRINTER", home_.path("spool/out.prn").c_str(), 1);
  EXPECT_FALSE(printerReady());  // its directory is missing
  PrintJob job;
  // Opening does not create the missing directory, and the status carries the system's errno
  // beside the device code.
  IoStatus status = job.open();
  EXPECT_EQ(status.code, kDeviceWriteFault);
  EXPECT_EQ(status.sysErrno, ENOENT);
  home_.makeDir("spool");
  EXPECT_TRUE(printerReady());
  setenv("TALVEX_PRINTER", home_.path("spool").c_str(), 1);
  EXPECT_FALSE(printerReady());  // a directory is no printer
}

TEST_F(PrinterTest, CommandTargetPipesEachJob) {
  std::string out = home_.path("piped.txt");
  // The >> lets the second job add to the first one's output, since each job runs the command
  // anew.
  setenv("TALVEX_PRINTER", ("|cat >> '" + out + "'").c_str(), 1);
  PrinterTarget target = printerTarget();
  EXPECT_TRUE(target.isCommand);
  EXPECT_TRUE(printerReady());
  for (const char* report : {"first\r\n", "second\r\n"}) {
    PrintJob job;
    ASSERT_TRUE(job.open().ok());
    ASSERT_TRUE(job.write(report).ok());
    // close() has to wait for the command to end, or the file could be read below before cat has
    // written it.
    ASSERT_TRUE(job.close().ok());
  }
  EXPECT_EQ(home_.readFile("piped.txt"), "first\r\nsecond\r\n");

  // Readiness fails for a program that cannot be found, and also for a bar with no command after
  // it.
  setenv("TALVEX_PRINTER", "|no-such-printer-program -o raw", 1);
  EXPECT_FALSE(printerReady());
  setenv("TALVEX_PRINTER", "|", 1);
  EXPECT_FALSE(printerReady());
}

TEST_F(PrinterTest, FailingCommandIsADeviceFault) {
  setenv("TALVEX_PRINTER", "|exit 3", 1);
  PrintJob job;
  // The shell starts whatever the command does, so opening succeeds and the exit status 3 is only
  // seen at close. The write's result is left unchecked because the command may or may not have
  // ended by then.
  ASSERT_TRUE(job.open().ok());
  job.write("x");
  EXPECT_EQ(job.close().code, kDeviceWriteFault);

  // A command that stops reading: the writes fail, the program goes on.
  setenv("TALVEX_PRINTER", "|true", 1);
  ASSERT_TRUE(job.open().ok());
  // 64 blocks of 64 KiB make 4 MiB, far more than a pipe holds. The first writes may still fit in
  // the pipe's buffer, but the loop must reach one that fails.
  std::string block(1 << 16, 'x');
  IoStatus status;
  for (int i = 0; i < 64 && status.ok(); ++i) status = job.write(block);
  EXPECT_EQ(status.code, kDeviceWriteFault);
  EXPECT_EQ(status.sysErrno, EPIPE);
  job.close();
  // With a null new action, sigaction only reports the current handler. SIGPIPE's default would
  // have killed the process at the failed write, so the job must hold it off and restore it
  // afterwards.
  struct sigaction now {};
  sigaction(SIGPIPE, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);  // put back after the job
}

TEST(RuntimeErrorTest, ReportRestoresTerminalAndExitsWithTheNumber) {
  // With an errno the line ends in the system's text for it; the DOS status below has the text of
  // its own number instead.
  EXPECT_EQ(runtimeErrorLine({kDiskWriteError, ENOSPC}, "writing", "C:\\TVX\\DREC.FIL"),
            "Runtime error 101: writing C:\\TVX\\DREC.FIL: No space left on device");
  EXPECT_EQ(runtimeErrorLine(IoStatus::dos(kFileNotFound), "opening", "TTYPE.TXT"),
            "Runtime error 2: opening TTYPE.TXT: File not found");
  // The statement runs in a child process, so neither the exit nor the hook touches this one. The
  // expected text is a regular expression: the dots stand in for the backslashes, and the hook's
  // line must come directly before the report.
  EXPECT_EXIT(
      {
        setTerminalRestoreHook([] { std::fputs("terminal restored\n", stderr); });
        endWithRuntimeError({kDiskWriteError, ENOSPC}, "writing", "C:\\TVX\\DREC.FIL");
      },
      ::testing::ExitedWithCode(101),
      "terminal restored\nRuntime error 101: writing C:.TVX.DREC.FIL: No space left on device");
  EXPECT_EXIT(endOnIoError(IoStatus::dos(kFileNotFound), "reading", "CONFILE.TXT"),
              ::testing::ExitedWithCode(2), "Runtime error 2: reading CONFILE.TXT: File not found");
  endOnIoError(IoStatus::success(), "reading", "CONFILE.TXT");  // returns
}

}  // namespace
}  // namespace talvex::platform
