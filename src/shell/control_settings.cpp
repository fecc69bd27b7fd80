/*
 * Loads the settings the program runs on and keeps its identifier counters. The switches come from
 * character positions in the first line of CONFILE.TXT; the counters, user name and data directory
 * come from one fixed-layout record in TRACK. `loadControlSettings` runs the steps in order,
 * ending with a check of the identifier counter against DREC. An `idCounter` of 0 marks counters
 * that were not read, and `refuseWithoutCounters` turns that into a message. The remaining
 * functions hide the control files and test drives.
 */
#include "shell/control_settings.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/clock.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/runtime_error.h"
#include "shell/command_id.h"
#include "shell/messages.h"
#include "shell/report_flags.h"
#include "shell/transaction_access.h"
#include "store/record_file.h"
#include "transactions/record/transaction_record.h"

namespace talvex::shell {

ControlSettings controlSettings;
std::int32_t idCounter = 0;
std::uint16_t standingOrderCounter = 0;
CommandId currentCommand = CommandId::kNone;

void resetServicesState() {
  controlSettings = ControlSettings{};
  idCounter = 0;
  standingOrderCounter = 0;
  currentCommand = CommandId::kNone;
  backupDrive = 'A';
  currentTransaction = transactions::TransactionRecord{};
  savedTransaction = transactions::TransactionRecord{};
  resetReportFlags();
}

namespace {

// Each text takes a length byte plus its full width, so the key fills bytes 0 to 6, the user name
// 7 to 32 and the directory 41 to 52. The last counter ends at byte 54. Changing a width moves
// every field after it.
constexpr int kKeyOffset = 0, kKeyWidth = 6;
constexpr int kUserNameOffset = 7, kUserNameWidth = 25;
constexpr int kInstallDateOffset = 33;
constexpr int kIdCounterOffset = 37;
constexpr int kDataDirectoryOffset = 41, kDataDirectoryWidth = 11;
constexpr int kStandingOrderCounterOffset = 53;

void putText(CountersBytes& bytes, int offset, int width, const std::string& text) {
  int length = std::min<int>(width, static_cast<int>(text.size()));
  bytes[offset] = static_cast<std::uint8_t>(length);
  for (int i = 0; i < width; ++i) {
    // The unused places are set to 0, so the field has the same size whatever the text.
    bytes[offset + 1 + i] = i < length ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

std::string getText(const CountersBytes& bytes, int offset, int width) {
  // A length byte above the width is cut to it, so a damaged one cannot draw in the next field.
  int length = std::min<int>(width, bytes[offset]);
  return std::string(reinterpret_cast<const char*>(&bytes[offset + 1]), length);
}

void putInt32(CountersBytes& bytes, int offset, std::int32_t value) {
  // The lowest byte goes first: 300 is stored as 44, 1, 0, 0. Going through unsigned keeps the
  // shifts well defined for negative values too.
  auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(u >> (8 * i));
}

std::int32_t getInt32(const CountersBytes& bytes, int offset) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
  return static_cast<std::int32_t>(u);
}

}  // namespace

void applyControlLine(const std::string& line, ControlSettings& settings) {
  // Positions count from 1. A switch is on only for the character '1'; a position past the end of
  // a short line reads as off, so an empty line turns every switch off.
  auto on = [&line](int position) {
    return position <= kControlLineLength && static_cast<int>(line.size()) >= position &&
           line[position - 1] == '1';
  };
  settings.ignoreSelectionDates = on(1);
  settings.noCustomers = on(5);
  settings.noVat = on(10);
  settings.noEditCopies = on(11);
  settings.noInvoicing = on(12);
}

CountersBytes packCountersRecord(const CountersRecord& record) {
  CountersBytes bytes{};
  putText(bytes, kKeyOffset, kKeyWidth, record.key);
  putText(bytes, kUserNameOffset, kUserNameWidth, record.userName);
  putInt32(bytes, kInstallDateOffset, record.installDate);
  putInt32(bytes, kIdCounterOffset, record.idCounter);
  putText(bytes, kDataDirectoryOffset, kDataDirectoryWidth, record.dataDirectory);
  bytes[kStandingOrderCounterOffset] = static_cast<std::uint8_t>(record.standingOrderCounter);
  bytes[kStandingOrderCounterOffset + 1] =
      static_cast<std::uint8_t>(record.standingOrderCounter >> 8);
  return bytes;
}

CountersRecord unpackCountersRecord(const CountersBytes& bytes) {
  CountersRecord record;
  record.key = getText(bytes, kKeyOffset, kKeyWidth);
  record.userName = getText(bytes, kUserNameOffset, kUserNameWidth);
  record.installDate = getInt32(bytes, kInstallDateOffset);
  record.idCounter = getInt32(bytes, kIdCounterOffset);
  record.dataDirectory = getText(bytes, kDataDirectoryOffset, kDataDirectoryWidth);
  record.standingOrderCounter = static_cast<std::uint16_t>(
      bytes[kStandingOrderCounterOffset] | (bytes[kStandingOrderCounterOffset + 1] << 8));
  return record;
}

std::string recordIdFor(std::int32_t number) { return transactions::formatRecordId(number); }

// 0 is free to serve as this mark because `readCounters` accepts only 1 to 999999 and
// `skipTakenCounter` wraps to 1.
bool countersMissing() { return idCounter == 0; }

namespace {
// Why the counters were not read: TRACK.FIL could be read but not written.
bool countersNotWritable = false;
}  // namespace

// True means the user has been told and the caller must not go on.
bool refuseWithoutCounters() {
  if (!countersMissing()) return false;
  showMessage(countersNotWritable ? kCountersNotWritableMessage : kNoCountersMessage);
  return true;
}

namespace {

constexpr char kControlFile[] = "CONFILE.TXT";
constexpr char kChangeDiscMessage[] = " Change disc to continue ";
constexpr const char* kControlFiles[] = {"\\TVAT.TXT",  "\\TTYPE.TXT",   "\\TSTYPE.TXT",
                                         "\\TCSID.TXT", "\\TACTYPE.TXT", "\\CONFILE.TXT"};

void resetCurrentTransaction() {
  transactions::TransactionRecord& t = currentTransaction;
  t.reference = "******";
  t.recordId = "******";
  t.description = std::string(25, 'x');
  t.date = 0;
  t.quantity = 0;
  t.accountCode = 0;
  t.typeCode = 0;
  t.typeGroupCode = 0;
  t.custSuppCode = 0;
  t.auditMark = " ";
  t.amount = 0;
  t.vat = 0;
}

void readControlLine() {
  platform::TextReader reader;
  platform::IoStatus status = reader.open(kControlFile);
  platform::endOnIoError(status, "reading", kControlFile);
  std::string line;
  if (!reader.readLine(line)) {
    // `readLine` also fails on a read error. That ends the program here, so the line below is
    // reached only for an empty file.
    platform::endOnIoError(reader.status(), "reading", kControlFile);
    line.clear();  // an empty file: every switch off
  }
  platform::endOnIoError(reader.close(), "reading", kControlFile);
  applyControlLine(line.substr(0, std::min<std::size_t>(line.size(), kControlLineLength)),
                   controlSettings);
}

// Reads the counters record. Anything but a sound record leaves the counters unread.
void readCounters() {
  // Everything is cleared first, so each early return below leaves the counters marked as missing
  // and no data drive set.
  idCounter = 0;
  standingOrderCounter = 0;
  controlSettings.userName.clear();
  controlSettings.dataDirectory.clear();
  controlSettings.dataDrive = 0;

  countersNotWritable = false;

  store::RecordFileHandle h = store::openRecordFile("TRACK", true, 0);
  if (h == 0) {
    // A file that opens for reading is there and readable: only writing is refused.
    if (store::recordFileStatus() != store::CannotOpen) return;
    // This second opening only chooses the message for `refuseWithoutCounters`. The counters stay
    // unread even when it succeeds.
    store::RecordFileHandle readOnly = store::openRecordFile("TRACK", false, 0);
    if (readOnly != 0) {
      countersNotWritable = true;
      store::closeRecordFile(readOnly);
    }
    return;
  }
  std::array<std::uint8_t, 256> buffer{};
  int length = store::findRecord(h, buffer, kCountersKey);
  // Closed before the checks, so that no return below leaves the file open.
  store::closeRecordFile(h);
  // A record not found, one too short for all the fields and one longer than the buffer are all
  // refused.
  if (length < kCountersRecordSize || length > static_cast<int>(buffer.size())) return;
  CountersBytes bytes;
  std::copy(buffer.begin(), buffer.begin() + kCountersRecordSize, bytes.begin());
  CountersRecord record = unpackCountersRecord(bytes);
  if (record.idCounter < 1 || record.idCounter > 999999) return;

  idCounter = record.idCounter;
  standingOrderCounter = record.standingOrderCounter;
  controlSettings.userName = record.userName;
  std::string directory;
  for (char c : record.dataDirectory) {
    if (c != ' ') directory += c;
  }
  controlSettings.dataDirectory = directory;
  // The drive is the first character left once the spaces are gone: 'C' for "C:\DATA". An empty
  // directory gives 0, which makes `finishProgram` skip its change of directory.
  controlSettings.dataDrive = directory.empty() ? 0 : directory[0];
}

// The counter may name an identifier already in use (a record stored after the counters were
// last saved): move on by one, once.
void skipTakenCounter() {
  if (idCounter == 0) return;
  store::RecordFileHandle h = store::openRecordFile("DREC", true, 0);
  if (h == 0) return;
  std::vector<std::uint8_t> buffer(store::kMaxDataLength);
  int length = store::findRecord(h, buffer, recordIdFor(idCounter));
  if (length != 0) {
    // A negative length counts as a taken identifier too, and its absolute value tells where the
    // zero filling starts. Unpacking then always has 74 defined bytes.
    for (int i = std::abs(length); i < 74; ++i) buffer[i] = 0;
    // As a side effect the record found is left in `savedTransaction`.
    transactions::unpackTransaction(buffer.data(), 74, savedTransaction);
    ++idCounter;
    // After 999999 comes 1, not 0, which would read as missing counters.
    if (idCounter > 999999) idCounter = 1;
  }
  store::closeRecordFile(h);
}

void setControlFilesHidden(const std::string& directory, bool hidden) {
  std::string base = directory;
  // The file names begin with a backslash, so the base must not end with one. "C" becomes "C:" and
  // gives "C:\TVAT.TXT"; "C:\DATA\" gives "C:\DATA\TVAT.TXT".
  if (base.size() == 1) base += ':';
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  for (const char* name : kControlFiles) platform::setHidden(base + name, hidden);
}

std::string twoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

}  // namespace

void loadControlSettings() {
  resetCurrentTransaction();
  // The file is looked for again after each message, so inserting the right disc lets the start-up
  // go on.
  while (!platform::fileExists(kControlFile)) {
    if (!showMessageUnlessEscaped(kChangeDiscMessage)) platform::endWithMessage(noDataBaseLine(), 1);
  }
  readControlLine();
  readCounters();
  // Has to follow `readCounters`: with `idCounter` still 0 it would return without checking.
  skipTakenCounter();
}

// True when the current directory belongs to no drive and has no control file, a case where
// changing a disc cannot help.
bool noDataBaseCanAppearHere() {
  return platform::currentDriveLetter() == 0 && !platform::fileExists(kControlFile);
}

std::string noDataBaseLine() {
  std::string where = platform::currentHostDirectory();
  if (where.empty()) where = "the current directory";
  const std::string dosName = platform::currentDirectory();
  where += dosName.empty() ? " (on no drive)" : " (" + dosName + ")";
  return "talvex: " + where + " holds no data base (no CONFILE.TXT): run the installer "
         "(talvex-install) to make one, or start talvex in a data directory";
}

void hideControlFiles(const std::string& directory) { setControlFilesHidden(directory, true); }
void unhideControlFiles(const std::string& directory) { setControlFilesHidden(directory, false); }

// Free space of 0 counts as not ready, so a full disc is treated like an absent one.
bool driveAReady() { return platform::freeSpace('A') > 0; }

// Writes a short text to the drive, reads it back and compares. False means the text came back
// different; an I/O error ends the program instead of returning.
bool writeTest(char driveLetter) {
  const std::string name = std::string(1, driveLetter) + ":\\TVXTEST.TXT";
  platform::endOnIoError(platform::deleteIfExists(name), "deleting", name);

  platform::DosTime now = platform::timeOfDay();
  // The time makes the text differ between runs: 14:05:09 gives "140509".
  const std::string token =
      (twoDigits(now.hour) + twoDigits(now.minute) + twoDigits(now.second)).substr(0, 6);
  platform::TextWriter writer;
  platform::endOnIoError(writer.create(name), "creating", name);
  writer.writeLine(token);
  platform::endOnIoError(writer.close(), "writing", name);

  platform::TextReader reader;
  platform::endOnIoError(reader.open(name), "reading", name);
  std::string line;
  // If the file turns out empty without an error, `line` stays empty and the comparison below
  // fails.
  if (!reader.readLine(line)) platform::endOnIoError(reader.status(), "reading", name);
  platform::endOnIoError(reader.close(), "reading", name);

  bool same = line.substr(0, std::min<std::size_t>(line.size(), 6)) == token;
  if (!same) showMessage(std::string(6, ' ') + "Unable to write    ");
  // The test file is removed whether or not the texts matched.
  platform::endOnIoError(platform::deleteIfExists(name), "deleting", name);
  return same;
}

}  // namespace talvex::shell
