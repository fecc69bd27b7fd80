/*
 * Stores postal addresses in a keyed record file and runs the form that edits them. The access
 * functions share three things: the open handle, `addressRecord`, and a flag telling whether the
 * file's current record really is the one wanted. `findAddress` has to come first, since it sets
 * all three; adding, updating and deleting then act on what it left. The form and `moveAddress`
 * are built from these steps and close the file when they finish.
 */
#include "shell/address_book.h"

#include <array>

#include "platform/text.h"
#include "screen/form.h"
#include "screen/window.h"
#include "shell/command_id.h"
#include "shell/messages.h"
#include "store/record_file.h"

namespace talvex::shell {

using platform::fitted;

AddressRecord addressRecord;

namespace {

constexpr char kFormTitle[] = " Tab to fields, F10 to file, Esc to leave ";

constexpr char kFormPrompt[] = "PF10 to file, Esc to leave";
constexpr int kReadBuffer = 512;

// 0 means no file is open. The handle stays open after a search that finds nothing, so that
// `addAddress` can follow it.
store::RecordFileHandle addressHandle = 0;
// True while the current record of addressHandle is the one stored under addressRecord's key.
bool currentIsAddress = false;

// Nothing is padded, so a text takes only the room it needs: "ABC" with width 9 becomes the byte 3
// and three characters. The widths used here are 35 at most, so the length fits its byte.
void putText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t width) {
  const std::size_t n = text.size() < width ? text.size() : width;
  out.push_back(static_cast<std::uint8_t>(n));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
}

// Reads one length-prefixed text at `pos`; false when not even the length byte is there.
bool getText(std::span<const std::uint8_t> bytes, std::size_t& pos, std::size_t width,
             std::string& text) {
  text.clear();
  if (pos >= bytes.size()) return false;
  std::size_t n = bytes[pos++];
  if (n > width) n = width;
  // `pos` is at most `bytes.size()` here, so the subtraction cannot wrap. With a length byte of 9
  // and 5 bytes left, 5 characters are taken and the next call returns false.
  if (n > bytes.size() - pos) n = bytes.size() - pos;
  text.assign(reinterpret_cast<const char*>(bytes.data() + pos), n);
  pos += n;
  return true;
}


}  // namespace

std::string addressKeyOf(const std::string& entryText) {
  std::string key;
  for (char c : entryText) {
    if (c != ' ') key += c;
  }
  return fitted(key, kAddressKeyLength);
}

std::vector<std::uint8_t> packAddress(const AddressRecord& record) {
  std::vector<std::uint8_t> out;
  // The largest record is seven length bytes plus 13 + 4 x 35 + 9 + 15 characters, 184 in all, so
  // the vector need not grow while it is filled.
  out.reserve(kMaxAddressRecord);
  // The key is fitted again so that a short or empty one still fills 13 characters: the file's key
  // description expects it at a fixed place, and the texts after it start at byte 14.
  putText(out, fitted(record.addressKey, kAddressKeyLength), kAddressKeyLength);
  putText(out, record.name, kAddressLineLength);
  putText(out, record.address1, kAddressLineLength);
  putText(out, record.address2, kAddressLineLength);
  putText(out, record.address3, kAddressLineLength);
  putText(out, record.postcode, kPostcodeLength);
  putText(out, record.telephone, kTelephoneLength);
  return out;
}

bool unpackAddress(std::span<const std::uint8_t> bytes, AddressRecord& record) {
  std::size_t pos = 0;
  record = AddressRecord{};
  // The order must match `packAddress`, as nothing in the bytes names a field. The chain stops at
  // the first text that is not there; the texts read so far stay, and the later ones are empty
  // from the reset above.
  return getText(bytes, pos, kAddressKeyLength, record.addressKey) &&
         getText(bytes, pos, kAddressLineLength, record.name) &&
         getText(bytes, pos, kAddressLineLength, record.address1) &&
         getText(bytes, pos, kAddressLineLength, record.address2) &&
         getText(bytes, pos, kAddressLineLength, record.address3) &&
         getText(bytes, pos, kPostcodeLength, record.postcode) &&
         getText(bytes, pos, kTelephoneLength, record.telephone);
}

int findAddress(const std::string& addressKey) {
  // Closing first releases the handle of an earlier search and clears `currentIsAddress`, so each
  // early return below leaves update and delete refused.
  closeAddressFile();
  const std::string key = fitted(addressKey, kAddressKeyLength);
  addressRecord = AddressRecord{};
  addressRecord.addressKey = key;
  addressHandle = store::openRecordFile(kAddressFileName, true, 0);
  if (addressHandle == 0) return 0;
  std::array<std::uint8_t, kReadBuffer> buffer{};
  const int length = store::findRecord(addressHandle, buffer, key);
  // A length alone is not taken as a hit: the status must be Ok too. The handle is left open on
  // this return.
  if (length <= 0 || store::recordFileStatus() != store::Ok) return 0;
  AddressRecord found;
  unpackAddress(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(length)),
                found);
  addressRecord = found;
  currentIsAddress = true;
  return length;
}

bool addAddress() {
  if (addressHandle == 0) return false;
  const bool added = store::addRecord(addressHandle, packAddress(addressRecord));
  if (added) currentIsAddress = true;
  return added;
}

bool updateAddress() {
  if (addressHandle == 0 || !currentIsAddress) return false;
  return store::updateRecord(addressHandle, packAddress(addressRecord));
}

bool deleteAddress() {
  if (addressHandle == 0 || !currentIsAddress) return false;
  // The record store removes the keys built from the caller's copy of the current record.
  const bool deleted = store::deleteRecord(addressHandle, packAddress(addressRecord));
  // The deleted record is no longer current, so a second delete or an update is refused until
  // another find or add succeeds.
  if (deleted) currentIsAddress = false;
  return deleted;
}

void closeAddressFile() {
  if (addressHandle != 0) store::closeRecordFile(addressHandle);
  addressHandle = 0;
  currentIsAddress = false;
}

void showAddressForm(const std::string& entryText) {
  const std::string key = addressKeyOf(entryText);
  const bool found = findAddress(key) > 0;
  // `findAddress` gives 0 both for a missing record and for a file that did not open; only the
  // handle tells the two apart.
  if (addressHandle == 0) {
    // Nothing could be shown or filed: say so rather than take an address that goes nowhere.
    showMessage(kNoAddressFileMessage);
    return;
  }

  const int shift = currentCommand == CommandId::kViewAndScan ? 4 : 0;
  screen::Window window(21, 11 + shift, 69, 19 + shift, kFormTitle);
  // Positions below count the frame as column 1 and row 1 of the window.
  window.write(12, 7, kFormPrompt);

  screen::Form form;
  form.setStyle(screen::formStyleOn(window.style()));
  form.setOrigin(window.left() - 1, window.top() - 1);
  const int name = form.addText(11, 2, 30, kAddressLineLength, "Name");
  const int add1 = form.addText(11, 3, 30, kAddressLineLength, "add1");
  const int add2 = form.addText(11, 4, 30, kAddressLineLength, "add2");
  const int add3 = form.addText(11, 5, 30, kAddressLineLength, "add3");
  const int postcode = form.addText(11, 6, kPostcodeLength, kPostcodeLength, "Pcode");
  const int telephone = form.addText(32, 6, kTelephoneLength, kTelephoneLength, "telephone");
  if (found) {
    form.setText(name, addressRecord.name);
    form.setText(add1, addressRecord.address1);
    form.setText(add2, addressRecord.address2);
    form.setText(add3, addressRecord.address3);
    form.setText(postcode, addressRecord.postcode);
    form.setText(telephone, addressRecord.telephone);
  }
  // The form has no buttons, so Enter would end it: here it moves on, as Tab does.
  form.setKeyHook([](screen::Form&, screen::Key& key) {
    // The key is changed in place and reported as not handled, so the form itself goes on to treat
    // it as Tab.
    if (key == screen::kEnter) key = screen::kTab;
    return screen::KeyAnswer::notHandled();
  });
  form.setCurrent(name);

  // Leaving the form in another way skips this block, so nothing is written.
  if (form.run() == screen::kFormF10) {
    addressRecord.name = form.text(name);
    addressRecord.address1 = form.text(add1);
    addressRecord.address2 = form.text(add2);
    addressRecord.address3 = form.text(add3);
    addressRecord.postcode = form.text(postcode);
    addressRecord.telephone = form.text(telephone);
    bool filed = false;
    if (found) {
      filed = updateAddress();
    } else {
      addressRecord.addressKey = key;
      filed = addAddress();
    }
    // The address counts as filed only when the flush succeeds as well. The flush needs the
    // handle, so the file is closed after it.
    if (filed) filed = store::flushRecordFile(addressHandle);
    if (!filed) showMessage(kAddressNotFiled);
  }
  window.close();
  closeAddressFile();
}

bool moveAddress(const std::string& oldKey, const std::string& newKey) {
  const std::string to = fitted(newKey, kAddressKeyLength);
  if (fitted(oldKey, kAddressKeyLength) == to) return false;  // the same record: nothing moves
  bool moved = false;
  if (findAddress(oldKey) > 0) {
    // The next `findAddress` overwrites `addressRecord`, so the address has to be kept in a copy
    // meanwhile.
    AddressRecord copy = addressRecord;
    copy.addressKey = to;
    // A record left under the new key (of an entry renamed away earlier) is stale: the moved
    // address replaces it.
    const bool stale = findAddress(to) > 0;
    addressRecord = copy;
    const bool copied = stale ? updateAddress() : addAddress();
    // Writing the copy left the new record current. Searching for the old key again makes the old
    // record current and reloads `addressRecord` from it; without that the delete would hit the
    // moved address. If this step fails, both records remain and the result is false.
    if (copied && findAddress(oldKey) > 0) moved = deleteAddress();
  }
  closeAddressFile();
  return moved;
}

}  // namespace talvex::shell
