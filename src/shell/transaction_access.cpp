#include "shell/transaction_access.h"

#include <array>
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include "platform/sound.h"
#include "screen/dialogs.h"
#include "shell/command_id.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "store/file_builder.h"
#include "store/file_layer.h"
#include "store/record_file.h"

namespace talvex::shell {

transactions::TransactionRecord currentTransaction;
transactions::TransactionRecord savedTransaction;
char backupDrive = 'A';

namespace {

using store::RecordFileHandle;

constexpr char kTransactionFile[] = "DREC";
// A key taken again right after a look-up found it free can only come from a damaged index;
// this many moves to another identifier end the attempt instead of looping.
constexpr int kMaxStoreAttempts = 1000;
// Marks the read buffer before a find, to tell whether the store copied a record into it.
constexpr std::uint8_t kUntouched = 0xFF;

RecordFileHandle transactionHandle = 0;
// The backup copy while it is built (only between openSecondFile and closeSecondFile).
std::unique_ptr<store::RecordFileBuilder> secondFile;
int lastNavigation = store::Ok;
bool damagedFileMet = false;
// A readTransactionAt left a record in the read buffer that currentTransaction does not hold.
bool untakenRead = false;

// Statuses by which the record store reports a DREC.FIL it cannot read as a whole.
bool isDamageStatus(int status) {
  return status == store::NotRecordFile || status == store::EmptyFile ||
         status == store::DamagedFile || status == store::ReadFailed;
}

// Remembers a damaged file met by the call just made; returns `result` unchanged.
template <typename T>
T noteDamage(T result) {
  if (isDamageStatus(store::recordFileStatus())) damagedFileMet = true;
  return result;
}

// Records are read into a buffer that holds any record the store can return.
std::vector<std::uint8_t>& readBuffer() {
  static std::vector<std::uint8_t> buffer(store::kMaxDataLength);
  return buffer;
}

// Fills `record` from the `length` bytes just read; a record shorter than 74 bytes reads as if
// padded with zero bytes.
void takeRecord(int length, transactions::TransactionRecord& record) {
  std::vector<std::uint8_t>& buffer = readBuffer();
  if (length < 0) length = -length;
  for (int i = length; i < kTransactionSize; ++i) buffer[i] = 0;
  transactions::unpackTransaction(buffer.data(), kTransactionSize, record);
}

int takeRead(int length) {
  if (length != 0) takeRecord(length, currentTransaction);
  return length;
}

// findRecord of `key` into `record` through handle `h`. A search that ended next to the key
// leaves the neighbouring record in the buffer as the store's current record; it is copied into
// `record` too, so that the buffer and the store's current record never disagree.
int findInto(RecordFileHandle h, const std::string& key, transactions::TransactionRecord& record,
             bool& found) {
  std::vector<std::uint8_t>& buffer = readBuffer();
  buffer[0] = kUntouched;
  int length = noteDamage(store::findRecord(h, buffer, key));
  found = length != 0;
  if (found) {
    takeRecord(length, record);
  } else if (buffer[0] != kUntouched) {
    takeRecord(kTransactionSize, record);
  }
  return length;
}

bool atStart() { return store::recordFileStatus() == store::StartOfFile; }
bool atEnd() { return store::recordFileStatus() == store::EndOfFile; }

}  // namespace

void unpackFlags() { transactions::unpackFlags(currentTransaction); }

bool openTransactions() {
  if (transactionHandle != 0) store::closeRecordFile(transactionHandle);
  transactionHandle = noteDamage(store::openRecordFile(kTransactionFile, true, 0));
  return transactionHandle != 0;
}

void closeTransactions() {
  if (transactionHandle == 0) return;
  store::closeRecordFile(transactionHandle);
  transactionHandle = 0;
}

bool transactionsOpen() { return transactionHandle != 0; }

std::int32_t countAllTransactions() {
  damagedFileMet = false;
  RecordFileHandle h = noteDamage(store::openRecordFile(kTransactionFile, false, 0));
  if (h == 0) return 0;
  std::int32_t count = noteDamage(store::countRecords(h, 0));
  store::closeRecordFile(h);
  return count;
}

bool transactionFileDamaged() { return damagedFileMet; }

void showDamagedTransactionFile() {
  screen::messageBox(" TALVEX message ",
                     {"", kDamagedFileLine, " Nothing is stored into it until it is mended: ",
                      "   - Put back the last backup (Data menu), or ",
                      "   - check it with  tvxfile verify DREC.FIL  and copy every ",
                      "     readable record with  tvxfile recover DREC.FIL NEW.FIL ",
                      "     (then put NEW.FIL in the place of DREC.FIL) ", ""});
}

int findTransaction(const std::string& key) {
  bool found = false;
  int length = findInto(transactionHandle, key, currentTransaction, found);
  lastNavigation = store::recordFileStatus();
  return length;
}

std::int32_t locateTransaction(const std::string& key) {
  const std::int32_t position = noteDamage(store::locateRecord(transactionHandle, key));
  lastNavigation = store::recordFileStatus();
  return position;
}

int readTransactionAt(std::int32_t position, const std::string& key) {
  std::vector<std::uint8_t>& buffer = readBuffer();
  const int length = noteDamage(store::readRecordAt(transactionHandle, position, buffer, key));
  lastNavigation = store::recordFileStatus();
  if (store::defaultRecordStore().lastReadLength() == 0) return length;  // nothing copied
  untakenRead = true;
  // A record found is padded as takeRecord pads it; another one is taken as it stands.
  if (length > 0) {
    for (int i = length; i < kTransactionSize; ++i) buffer[i] = 0;
  }
  return length;
}

void takeLastTransaction() {
  if (untakenRead) {
    transactions::unpackTransaction(readBuffer().data(), kTransactionSize, currentTransaction);
  }
  untakenRead = false;
}

const std::uint8_t* lastTransactionBytes() { return readBuffer().data(); }

int firstTransactionByKey() {
  int length = takeRead(noteDamage(store::firstByKey(transactionHandle, readBuffer())));
  lastNavigation = store::recordFileStatus();
  return length;
}

int nextTransactionByKey() {
  int length = takeRead(noteDamage(store::nextByKey(transactionHandle, readBuffer())));
  lastNavigation = store::recordFileStatus();
  return length;
}

int firstTransactionInFile() {
  const int length = store::firstInFile(transactionHandle, readBuffer());
  if (length > 0) takeRecord(length, currentTransaction);
  lastNavigation = store::recordFileStatus();
  return length;
}

int nextTransactionInFile() {
  const int length = store::nextInFile(transactionHandle, readBuffer());
  if (length > 0) takeRecord(length, currentTransaction);
  lastNavigation = store::recordFileStatus();
  return length;
}

// Every walk below ends: each step reads a record further on, and the store answers 0 at either
// end and after a damaged step. A 0 for another reason (a damaged file) ends the walk too.

namespace {

// One step in storage order, forward or back.
int stepInFile(bool forward) {
  return takeRead(noteDamage(forward ? store::nextInFile(transactionHandle, readBuffer())
                                     : store::previousInFile(transactionHandle, readBuffer())));
}

// The nearest live record forward or back, passing deleted ones; at the end (start) of the file,
// a beep. Stopped there on a deleted record, it turns back to the nearest live one.
int stepToLiveTransaction(bool forward) {
  int length = 0;
  bool onDeleted = false;
  for (;;) {
    length = stepInFile(forward);
    if (length > 0) break;
    if (length == 0) {
      if (forward ? atEnd() : atStart()) platform::errorBeep();
      break;
    }
    onDeleted = true;
  }
  lastNavigation = store::recordFileStatus();
  if (length == 0 && onDeleted) {
    do {
      length = stepInFile(!forward);
    } while (length < 0);
  }
  unpackFlags();
  return length;
}

}  // namespace

int previousLiveTransaction() { return stepToLiveTransaction(false); }

int nextLiveTransaction() { return stepToLiveTransaction(true); }

int lastLiveTransaction() {
  int length = takeRead(noteDamage(store::lastInFile(transactionHandle, readBuffer())));
  lastNavigation = store::recordFileStatus();
  if (length < 0) return previousLiveTransaction();
  unpackFlags();
  return length;
}

int navigationStatus() { return lastNavigation; }

bool updateCurrentTransaction() {
  transactions::PackedTransaction bytes = transactions::packTransaction(currentTransaction);
  return noteDamage(store::updateRecord(transactionHandle, bytes));
}

bool deleteCurrentTransaction() {
  transactions::PackedTransaction bytes = transactions::packTransaction(currentTransaction);
  return noteDamage(store::deleteRecord(transactionHandle, bytes));
}

bool allocateRecordId() {
  const std::int32_t start = idCounter;
  for (std::int32_t tries = 0; tries < 999999; ++tries) {
    ++idCounter;
    if (idCounter > 999999 || idCounter < 1) idCounter = 1;
    std::string id = recordIdFor(idCounter);
    bool found = false;
    findInto(transactionHandle, id, savedTransaction, found);
    if (!found) {
      currentTransaction.recordId = id;
      return true;
    }
  }
  idCounter = start;
  return false;
}

namespace {

constexpr int kLastStandingOrder = 999;

std::string lastStoredId;

// Moves currentTransaction, a standing-order master whose "*S/" identifier is taken, to the
// next free one from standingOrderCounter on, and the counter past it. A master is never
// renumbered as an ordinary entry: that would count it as a real payment. False when every
// number up to 999 is taken.
bool allocateStandingOrderId() {
  for (int n = standingOrderCounter; n >= 1 && n <= kLastStandingOrder; ++n) {
    const std::string id = transactions::standingOrderId(n);
    bool found = false;
    findInto(transactionHandle, id, savedTransaction, found);
    if (!found) {
      currentTransaction.recordId = id;
      standingOrderCounter = static_cast<std::uint16_t>(n + 1);
      return true;
    }
  }
  return false;
}

// Writes idCounter and standingOrderCounter into TRACK.FIL's counters record.
bool saveCounters() {
  RecordFileHandle h = store::openRecordFile("TRACK", true, 0);
  if (h == 0) return false;
  std::array<std::uint8_t, 256> buffer{};
  int length = store::findRecord(h, buffer, kCountersKey);
  bool saved = false;
  if (length >= kCountersRecordSize && length <= static_cast<int>(buffer.size())) {
    CountersBytes bytes;
    std::copy(buffer.begin(), buffer.begin() + kCountersRecordSize, bytes.begin());
    CountersRecord record = unpackCountersRecord(bytes);
    record.idCounter = idCounter;
    record.standingOrderCounter = standingOrderCounter;
    // Only the two counters change: the other bytes are written back as they were read.
    CountersBytes updated = packCountersRecord(record);
    for (int i = 37; i < 41; ++i) bytes[i] = updated[i];
    for (int i = 53; i < 55; ++i) bytes[i] = updated[i];
    saved = store::updateRecord(h, bytes);
  }
  bool closed = store::closeRecordFile(h);
  return saved && closed;
}

// The standing-order caution, outside the window system: a line on standard output, then
// everything up to the Enter key (or the end) of standard input.
void recallLimitCaution() {
  platform::errorBeep();
  std::cout << "CAUTION recall limit" << std::endl;
  for (;;) {
    int c = std::cin.get();
    if (c == EOF || c == '\n' || c == '\r') break;
  }
  std::cin.clear();
}

// storeNewTransaction up to the saving of the counters and the flush.
bool addNewTransaction() {
  if (refuseWithoutCounters()) return false;
  if (damagedFileMet) {
    showDamagedTransactionFile();
    return false;
  }
  const std::uint16_t standingOrdersBefore = standingOrderCounter;
  if (currentCommand == CommandId::kNewStandingOrder || currentCommand == CommandId::kNewTransferOrder) {
    ++standingOrderCounter;
    if (standingOrderCounter == 999) recallLimitCaution();
  }

  bool stored = false;
  for (int attempt = 0; attempt < kMaxStoreAttempts; ++attempt) {
    transactions::PackedTransaction bytes = transactions::packTransaction(currentTransaction);
    if (noteDamage(store::addRecord(transactionHandle, bytes))) {
      stored = true;
      break;
    }
    if (store::recordFileStatus() != store::DuplicateOnAdd) break;
    const bool standingOrder = transactions::isStandingOrderId(currentTransaction.recordId);
    if (!(standingOrder ? allocateStandingOrderId() : allocateRecordId())) {
      standingOrderCounter = standingOrdersBefore;
      showMessage(standingOrder ? kNoStandingOrderIdMessage : kNoFreeIdMessage);
      return false;
    }
  }
  if (!stored) {
    standingOrderCounter = standingOrdersBefore;
    showMessage(kStoreFailedMessage);
    return false;
  }

  lastStoredId = currentTransaction.recordId;
  allocateRecordId();
  return true;
}

void saveCountersAndFlush() {
  bool countersSaved = saveCounters();
  bool flushed = store::flushRecordFile(transactionHandle);
  if (!flushed) {
    showMessage(kNotOnDiscMessage);
  } else if (!countersSaved) {
    showMessage(kCountersNotSavedMessage);
  }
}

}  // namespace

bool storeNewTransaction() {
  if (!addNewTransaction()) return false;
  saveCountersAndFlush();
  return true;
}

const std::string& storedRecordId() { return lastStoredId; }

bool storeNewTransactionInRun() { return addNewTransaction(); }

void finishRunOfTransactions() { saveCountersAndFlush(); }

bool createOnBackupDrive(const std::string& name) {
  return store::createRecordFile(std::string(1, backupDrive) + name, false, 1,
                                 kTransactionFileKey);
}

bool openSecondFile(const std::string& name) {
  closeSecondFile();
  // The copy is written as a whole and used only once complete: the builder holds its newest
  // part in memory and writes it out in large pieces; a failure shows at the add that met it or
  // at flushSecondFile.
  static store::PosixFileLayer files;
  secondFile = std::make_unique<store::RecordFileBuilder>();
  if (secondFile->open(files, std::string(1, backupDrive) + name)) return true;
  secondFile.reset();
  return false;
}

bool copyCurrentToSecondFile() {
  if (!secondFile) return false;
  transactions::PackedTransaction bytes = transactions::packTransaction(currentTransaction);
  return secondFile->add(bytes);
}

bool copyStoredToSecondFile(const std::uint8_t* data) {
  if (!secondFile) return false;
  transactions::PackedTransaction bytes = transactions::repackTransaction(data);
  return secondFile->add(bytes);
}

bool flushSecondFile() { return secondFile && secondFile->isOpen() && secondFile->finish(); }

void closeSecondFile() {
  if (secondFile && secondFile->isOpen()) (void)secondFile->finish();
  secondFile.reset();
}

}  // namespace talvex::shell
