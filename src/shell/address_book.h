// The address book: one postal address and telephone number per customer or supplier, kept in
// the record file PACKADD.FIL under a key made from the customer/supplier table entry.
//
// The key (`addressKeyOf`) is the entry's 14-character text (name, space, kind letter) with
// every space removed, padded with spaces to 13: "SMITH J      c" gives "SMITHJc      ". The
// same name as customer and as supplier has two keys, so two records.
//
// PACKADD.FIL has one key: type 3 (every printable byte its own class), 13 bytes at offset 1.
// A record is packed to its real length: the key as a string of 13 (length byte 13, then the 13
// characters), then name, address1, address2, address3 (up to 35 each), postcode (up to 9) and
// telephone (up to 15), each a length byte and its characters. So a record is 20 bytes plus the
// characters of the six texts (20 to 184). Texts longer than their field are cut when packed.
//
// The access operations work on one module-wide `addressRecord` and one open handle:
// - `findAddress(key)` opens "PACKadd" writable on key 0 and keeps it open, looks the key up and
//   unpacks a found record into `addressRecord`. It returns the record's length, or 0 when there
//   is no record with that key (or the file cannot be opened); `addressRecord` then holds the
//   key looked for and six empty texts.
// - `addAddress` adds `addressRecord` as a new record; `updateAddress` rewrites the current
//   record with it (in place when it fits, else moved to the end by the record store);
//   `deleteAddress` deletes the current record. Each returns the record store's result; they
//   need the handle of the last findAddress and fail (false) without one. Update and delete
//   also need a current record that really has the key: after a findAddress that found nothing
//   they fail and change nothing (the record store may have stopped on another customer's
//   record, which must not be overwritten), until addAddress has added one.
// - `closeAddressFile` closes that handle; closing when nothing is open does nothing.
//
// `showAddressForm(entryText)` is the small form through which the user views and changes the
// address of one customer or supplier; the file is closed again when it returns. Esc leaves the
// file unchanged; F10 adds (no record yet) or updates the record and flushes the file. Nothing
// is lost silently: when PACKADD.FIL cannot be opened (missing or damaged) the form does not
// open and kNoAddressFileMessage is shown; when the record cannot be written,
// kAddressNotFiled is shown after F10.
//
// `moveAddress(oldKey, newKey)` moves the record stored under oldKey to newKey (a renamed
// customer or supplier). Nothing happens when there is no record under oldKey, or when the two
// keys are the same. A record already under newKey (left there by an entry renamed away
// earlier) is stale and is replaced by the moved address. The old record is deleted only once
// its copy has been written, so an address is never lost.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace talvex::shell {

inline constexpr int kAddressKeyLength = 13;
inline constexpr int kAddressLineLength = 35;
inline constexpr int kPostcodeLength = 9;
inline constexpr int kTelephoneLength = 15;
inline constexpr int kMinAddressRecord = 20;
inline constexpr int kMaxAddressRecord = 184;
inline constexpr char kAddressFileName[] = "PACKadd";  // the record store adds ".fil"
// The key description of PACKADD.FIL: one key of type 3, 13 bytes at offset 1.
inline constexpr std::int16_t kAddressFileKey[] = {3, 13, 1, -1};
inline constexpr char kNoAddressFileMessage[] = " PACKADD.FIL missing or damaged: no addresses ";
inline constexpr char kAddressNotFiled[] = " Address not filed: PACKADD.FIL damaged or full ";

struct AddressRecord {
  std::string addressKey;  // 13 characters
  std::string name;
  std::string address1;
  std::string address2;
  std::string address3;
  std::string postcode;
  std::string telephone;
};

// The record the access operations read into and write from.
extern AddressRecord addressRecord;

// The key of a customer/supplier entry text (spaces removed, padded to 13, cut at 13).
std::string addressKeyOf(const std::string& entryText);

// The packed bytes of a record (see above).
std::vector<std::uint8_t> packAddress(const AddressRecord& record);
// Reads packed bytes back. A length byte running past the end of `bytes`, or above its field's
// width, is read as far as the bytes and the width allow: a damaged record never reads outside
// its buffer. Returns false when the bytes end before all seven texts were read.
bool unpackAddress(std::span<const std::uint8_t> bytes, AddressRecord& record);

int findAddress(const std::string& addressKey);
bool addAddress();
bool updateAddress();
bool deleteAddress();
void closeAddressFile();

// The address form of the customer or supplier with this 14-character entry text: a window
// titled " Tab to fields, F10 to file, Esc to leave " from column 21, row 11 to column 69,
// row 19, or rows 15 to 23 when currentCommand is 207 (view and scan), with the fields Name,
// add1, add2, add3 (30 shown, 35 kept), Pcode (9) and telephone (15), filled from the stored
// record when there is one. REQUIRES: a console is installed or started.
void showAddressForm(const std::string& entryText);

// See above. Opens and closes PACKADD.FIL itself. Returns true when a record was moved.
bool moveAddress(const std::string& oldKey, const std::string& newKey);

}  // namespace talvex::shell
