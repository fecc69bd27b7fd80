// The data-entry working state that the main loop sets around commands: whether the next Add
// form carries the codes of the last entry forward, and the entry mode of the form.
//
// Header-only, so the main loop can set it without linking the data-entry code; the data-entry
// module extends it.
#pragma once

#include <cstdint>

namespace talvex::transactions {

// The mode the entry form runs in; each is chosen by one command number.
enum class EntryMode : std::uint8_t {
  kNone,
  kAdd,                  // 101
  kEdit,                 // 102
  kDelete,               // 103
  kRunStandingOrder,     // 108
  kTransfer,             // 109
  kNewStandingOrder,     // 110
  kNewStandingTransfer,  // 111
};

// The mode of command `command`; kNone for a command that does not run the entry form.
constexpr EntryMode entryModeFor(std::uint16_t command) {
  switch (command) {
    case 101: return EntryMode::kAdd;
    case 102: return EntryMode::kEdit;
    case 103: return EntryMode::kDelete;
    case 108: return EntryMode::kRunStandingOrder;
    case 109: return EntryMode::kTransfer;
    case 110: return EntryMode::kNewStandingOrder;
    case 111: return EntryMode::kNewStandingTransfer;
    default: return EntryMode::kNone;
  }
}

// The next Add form keeps the codes and direction of the last stored entry.
inline bool carryForward = false;
// The mode of the form the running command opens.
inline EntryMode entryMode = EntryMode::kNone;

}  // namespace talvex::transactions
