// The access layer over DREC.FIL and the program-wide transaction buffers.
//
// Every read of DREC.FIL fills `currentTransaction` and then runs `unpackFlags`, which sets its
// indicators (isIncoming ... isStandingTransfer, fields of the record) from its flags and
// recordId; every add and rewrite writes
// `currentTransaction` with length 74. `savedTransaction` holds a whole record copied before an
// edit, a deletion or a posting, and is the buffer that identifier look-ups read into.
//
// One handle for DREC.FIL is kept here: `openTransactions` opens it (writable, key 0) and
// `closeTransactions` closes it; between commands it is closed. The navigation operations return
// the record store's lengths: positive for a live record, negative for a deleted one, 0 when
// nothing was read. `navigationStatus` keeps the record store's status after each of them
// (19 end of file, 21 start of file, 17 key not found, 26 end of key order).
//
// The backup copy on the floppy is built (store/file_builder.h) only between `openSecondFile` and
// `closeSecondFile`.
#pragma once

#include <cstdint>
#include <string>

#include "transactions/record/transaction_record.h"

namespace talvex::shell {

extern transactions::TransactionRecord currentTransaction;
extern transactions::TransactionRecord savedTransaction;

// The drive the backup copy goes to ('A' at start-up); the backup commands set it.
extern char backupDrive;

inline constexpr int kTransactionSize = 74;
// The key description of DREC.FIL: one key of type 3 (printable), 6 bytes at offset 1 (the
// record identifier).
inline constexpr std::int16_t kTransactionFileKey[] = {3, 6, 1, -1};

// Sets the indicators of `currentTransaction` from its flags and recordId.
void unpackFlags();

// ---- DREC.FIL ----

// Opens "DREC" (the store adds ".fil"; the name on disk may be any case), writable, key 0.
// Returns false when it cannot be opened; the layer's operations then read nothing.
bool openTransactions();
// Closes the handle (nothing happens when it is not open).
void closeTransactions();
// True between a successful openTransactions and closeTransactions.
bool transactionsOpen();

// Opens DREC.FIL, counts its records (live and deleted alike), closes it. 0 when it cannot be
// opened. Leaves an already open handle alone (counts through a handle of its own). The count
// also settles transactionFileDamaged afresh; on a damaged file it is only the records before
// the damage, not to be shown as the size of the book.
std::int32_t countAllTransactions();

// ---- A damaged DREC.FIL ----
//
// True when the last countAllTransactions, or an open, read or write of DREC.FIL through this
// layer since, met a file the record store reports damaged: not a record file, 0 bytes long, a
// structure that does not hold together (a torn last record, a node outside the file) or a
// read that failed. A DREC.FIL that does not exist is not damaged.
bool transactionFileDamaged();
// The " TALVEX message " window saying DREC.FIL is damaged, that nothing is stored into it, and
// the remedies: Put back, `tvxfile verify`, `tvxfile recover`.
void showDamagedTransactionFile();
inline constexpr char kDamagedFileLine[] = " DREC.FIL is damaged: not every record can be read ";

// findRecord of `key` into currentTransaction; unpackFlags when found (non-zero length).
int findTransaction(const std::string& key);
// findTransaction in two steps, for many finds whose records are then read in storage order:
// locateTransaction gives the position at which findTransaction(key) would read a record, 0
// when it would read none; readTransactionAt(position, key) with that position (DREC.FIL
// unchanged since) returns what findTransaction(key) returns, with the record in
// lastTransactionBytes and a damaged file noted as it does. Only currentTransaction is not
// filled (unpacking every read of a run would be wasted): takeLastTransaction, after the run's
// last read, fills it as that read's find would have.
std::int32_t locateTransaction(const std::string& key);
int readTransactionAt(std::int32_t position, const std::string& key);
void takeLastTransaction();
// The 74 bytes the last find or read of DREC.FIL unpacked into currentTransaction (a shorter
// record zero-padded); valid until the next read.
const std::uint8_t* lastTransactionBytes();
// Key order; each read is followed by unpackFlags.
int firstTransactionByKey();
int nextTransactionByKey();
// Storage order, for walks whose result does not depend on the order: the length of the record
// read (negative for a deleted one, which is not unpacked into currentTransaction), 0 at the
// end of the file. A live record is followed by unpackFlags.
int firstTransactionInFile();
int nextTransactionInFile();

// Live navigation in storage order. lastLiveTransaction reads the last record and, when it is
// deleted, goes on as previousLiveTransaction. previousLiveTransaction steps back until a live
// record or the start of the file (beep at the start); when it stopped on a deleted record it
// steps forward again to the nearest live one or the end of the file. nextLiveTransaction is the
// mirror image (beep at the end). Each ends with unpackFlags and keeps the store's status.
int lastLiveTransaction();
int previousLiveTransaction();
int nextLiveTransaction();
// The record store's status after the last navigation operation above. A walk that reached
// the start (or end) of the file keeps 21 (or 19) even when it then stepped back onto a live
// record, so the caller can tell that no further record lies in that direction.
int navigationStatus();

// Rewrites / deletes the current record of DREC.FIL from currentTransaction.
bool updateCurrentTransaction();
bool deleteCurrentTransaction();

// Adds currentTransaction to DREC.FIL:
//  1. when currentCommand is 110 or 111 the standing-order counter is advanced; when it has just
//     become 999 the beep sounds, "CAUTION recall limit" is written to standard output and a line
//     (the Enter key) is read from standard input;
//  2. the record is added; while its key is taken it moves to the next free identifier
//     (allocateRecordId) and is added again; a standing-order master ("*S/" identifier) moves
//     to the next free "*S/nnn" instead, with the standing-order counter past it, so that a
//     counter behind DREC.FIL never turns a master into an ordinary entry;
//  3. currentTransaction then carries the next free identifier for the following entry;
//  4. the counters are written into TRACK.FIL's counters record;
//  5. DREC.FIL is flushed.
// Returns true when the record was stored. When adding fails for another reason (a full disk,
// a file that cannot be written) or no free identifier is left, a message says so, nothing is
// stored, the standing-order counter is put back, TRACK.FIL is not rewritten and the result is
// false. When the counters were
// never read (TRACK.FIL missing or damaged) nothing is stored: refuseWithoutCounters shows why;
// nor when DREC.FIL is known to be damaged (transactionFileDamaged): that message says so.
// When the record was stored but the counters record cannot be rewritten, or DREC.FIL cannot
// be flushed to the disc, a message says so and the result is still true (the record is in the
// file).
// REQUIRES: DREC.FIL open.
bool storeNewTransaction();
// A run of stores: storeNewTransactionInRun stores as storeNewTransaction does but leaves the
// counters unsaved and DREC.FIL unflushed; finishRunOfTransactions then saves and flushes once,
// with storeNewTransaction's messages. For many records made in one go (Block delete's
// summaries): one fsync in place of one per record. A record stored lacks only the fsync until
// then; counters not yet saved are made good by the move to a free identifier.
bool storeNewTransactionInRun();
void finishRunOfTransactions();

// The identifier under which the last storeNewTransaction that succeeded stored its record.
const std::string& storedRecordId();

// Messages of storeNewTransaction.
inline constexpr char kStoreFailedMessage[] = " Unable to store the record: disc full or damaged ";
inline constexpr char kNoFreeIdMessage[] = " No free record ID left ";
inline constexpr char kNoStandingOrderIdMessage[] = " No more standing orders: 999 in use ";
inline constexpr char kCountersNotSavedMessage[] = " Unable to save the counters in TRACK.FIL ";
inline constexpr char kNotOnDiscMessage[] = " DREC.FIL could not be written to disc ";

// ---- The backup copy ----

// Creates backupDrive + name (for example ":\DREC") as a record file with one key of 6
// printable characters at offset 1, no chain links. Returns the store's result.
bool createOnBackupDrive(const std::string& name);
// Opens backupDrive + name, a record file without records (as createOnBackupDrive leaves it), to
// build the copy in: the adds are held in part and written out in large pieces, so a failed
// write shows at the add that meets it or at flushSecondFile (false), and until that returns
// true nothing of the copy may be relied on.
bool openSecondFile(const std::string& name);
// Adds currentTransaction, 74 bytes, to the second file, as addRecord would (false when its key
// is taken, the file is not open, or a read or write failed).
bool copyCurrentToSecondFile();
// Adds the transaction whose 74 stored bytes are at `data` to the second file: the record
// copyCurrentToSecondFile would add had they been read into currentTransaction, which stays
// as it is.
bool copyStoredToSecondFile(const std::uint8_t* data);
// Writes out the second file, syncs and closes it: what was added is on the disk (false when a
// write or the sync fails, or the file is not open).
bool flushSecondFile();
// Closes the second file; one not flushed is written out first (a failure goes unreported).
void closeSecondFile();

}  // namespace talvex::shell
