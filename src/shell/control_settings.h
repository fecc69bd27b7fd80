// The switches of CONFILE.TXT, the counters record of TRACK.FIL and the rule for new record
// identifiers.
//
// The program runs inside its data directory and opens CONFILE.TXT, TRACK.FIL and DREC.FIL by
// bare name. `loadControlSettings` is called once at start-up and again after a switch of data
// base; it fills `controlSettings` (all but `helpDirectory`, which the start-up copies from
// `dataDirectory` once) and the two counters.
//
// CONFILE.TXT: only the first line is read, at most 16 characters; a position is on only when it
// holds the character '1'. A shorter line leaves the positions after its end off; other
// characters, and anything after position 16, are not errors and switch nothing on.
//
// TRACK.FIL: a record file with one key (6 printable characters at offset 1) holding one 55-byte
// counters record under the key "     1". When the file is missing, empty, not a record file, or
// has no sound counters record (too short, or a record counter outside 1..999999), or cannot be
// opened for writing (the counters are saved after every stored record), the counters are not
// read: `idCounter` and `standingOrderCounter` stay 0 and `userName` and `dataDirectory`
// stay empty. The commands that need the counters then refuse with `refuseWithoutCounters`.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace talvex::shell {

// The services' working state as at start-up, before the control settings are read: default
// control settings, counters 0, no command running, backup drive A, empty current and saved
// transactions, the report flags off. Open files are not touched.
void resetServicesState();

struct ControlSettings {
  bool ignoreSelectionDates = false;  // CONFILE.TXT position 1
  bool noCustomers = false;           // position 5
  bool noVat = false;                 // position 10
  bool noEditCopies = false;          // position 11
  bool noInvoicing = false;           // position 12
  std::string userName;               // up to 25 characters, from the counters record
  std::string dataDirectory;          // up to 11 characters, spaces removed, e.g. "C:\TALVEX"
  char dataDrive = 0;                 // first character of dataDirectory (0 when it is empty)
  std::string helpDirectory;          // copy of dataDirectory taken once at start-up
};

extern ControlSettings controlSettings;

// The number of the record identifier issued last: 1 in a fresh data base, 0 when no counters
// were read. Kept within 1..999999 once read.
extern std::int32_t idCounter;
// Standing orders and standing transfer orders created so far (plus the 1 it starts at).
extern std::uint16_t standingOrderCounter;

// ---- CONFILE.TXT ----

inline constexpr int kControlLineLength = 16;

// Sets the five switches of `settings` from one CONFILE.TXT line (only its first 16 characters
// count). The other fields of `settings` are unchanged.
void applyControlLine(const std::string& line, ControlSettings& settings);

// ---- TRACK.FIL ----

inline constexpr int kCountersRecordSize = 55;
inline constexpr char kCountersKey[] = "     1";  // five spaces and the digit 1
// The key description of TRACK.FIL: as DREC.FIL's, 6 printable bytes at offset 1.
inline constexpr std::int16_t kCountersFileKey[] = {3, 6, 1, -1};

// The counters record. Offsets: key 0 (string of 6), userName 7 (string of 25), installDate 33
// (int32), idCounter 37 (int32), dataDirectory 41 (string of 11), standingOrderCounter 53
// (uint16); integers little-endian, strings a length byte then the characters.
struct CountersRecord {
  std::string key = kCountersKey;
  std::string userName;
  std::int32_t installDate = 0;  // carried along unread
  std::int32_t idCounter = 0;
  std::string dataDirectory;
  std::uint16_t standingOrderCounter = 0;
};

using CountersBytes = std::array<std::uint8_t, kCountersRecordSize>;

// Texts longer than their field are cut; unused bytes after each text are 0.
CountersBytes packCountersRecord(const CountersRecord& record);
// Reads the fields back. A length byte above its field's width is read as the width.
CountersRecord unpackCountersRecord(const CountersBytes& bytes);

// ---- Start-up ----

// Resets `currentTransaction` (reference and recordId "******", description 25 x's, codes,
// date, quantity, amount and vat 0, auditMark " "; flags untouched); waits with the message
// " Change disc to continue " after each key until CONFILE.TXT exists in the current directory
// (hidden files count); reads the switches; reads the counters record; and moves `idCounter`
// on by one when DREC.FIL already holds a record under the identifier it names. A read error
// in CONFILE.TXT ends the program with the run-time I/O error report. Esc on the message ends
// the program with `noDataBaseLine()` on standard error and status 1 (no file is open then).
void loadControlSettings();

// True when the current directory lies on no drive and holds no CONFILE.TXT: no change of disc
// can bring a data base there, so a program run from a terminal ends at once instead of waiting.
bool noDataBaseCanAppearHere();
// The one line the program ends with when the current directory holds no data base: the
// directory (host path, and its DOS name when it lies on a drive) and what to do.
std::string noDataBaseLine();

// ---- Record identifiers ----

// The identifier `formatRecordId` gives for idCounter values: decimal, left-justified, padded
// with spaces to 6.
std::string recordIdFor(std::int32_t number);

// Steps `idCounter` (after 999999 comes 1) until DREC.FIL holds no record under the identifier
// it names, then sets `recordId` of `currentTransaction` to that identifier. Each look-up reads
// into `savedTransaction`. Returns false, with `idCounter` back where it started and recordId
// unchanged, only when all 999999 identifiers are taken: it never loops for ever.
// REQUIRES: DREC.FIL open (openTransactions).
bool allocateRecordId();

// ---- Commands that need the counters ----

// True when no counters record was read (`idCounter` is 0).
bool countersMissing();
// When the counters are missing, shows a message saying why the command cannot run and returns
// true (the caller then returns at once); otherwise shows nothing and returns false. The message
// names the cause: kCountersNotWritableMessage when TRACK.FIL opens for reading but not for
// writing (a read-only data directory or file: the counters could never be saved), else
// kNoCountersMessage.
bool refuseWithoutCounters();
inline constexpr char kNoCountersMessage[] = " TRACK.FIL is missing or damaged: no counters ";
inline constexpr char kCountersNotWritableMessage[] =
    " TRACK.FIL cannot be written (access denied): no counters ";

// ---- Control files and floppies ----

// Sets (hide) or clears (unhide) the hidden attribute of TVAT.TXT, TTYPE.TXT, TSTYPE.TXT,
// TCSID.TXT, TACTYPE.TXT and CONFILE.TXT in `directory`. A one-letter directory means the
// current directory of that drive ("A" works on "A:\TVAT.TXT" ...). Errors are ignored.
void hideControlFiles(const std::string& directory);
void unhideControlFiles(const std::string& directory);

// True when the free space reported for drive A is above 0 (a drive that is not ready has 0).
bool driveAReady();

// Proves that drive `driveLetter` accepts writes: deletes X:\TVXTEST.TXT if it exists, writes a
// 6-character token made from the time of day (HHMMSS) to it as one line, reads up to 6
// characters of it back and deletes it. When what was read differs from the token, shows the
// message of 6 spaces + "Unable to write    " and returns false. A file operation that fails
// (after the critical-error prompt of a drive that is not ready was cancelled) ends the program
// with the run-time I/O error report.
bool writeTest(char driveLetter);

}  // namespace talvex::shell
