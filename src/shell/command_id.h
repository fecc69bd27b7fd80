// The menu commands and the command running now.
//
// Every command number of the menu bar is named once here. The numbers are the menu's own (the
// menu definition strings end with them) and `commandFor` turns the menu's answer into a
// CommandId; a number the menu does not name stays a CommandId outside the list and runs
// nothing.
//
// `currentCommand` is set by the main loop before it dispatches and stays set while the handler
// runs; handlers read it to tell their variants apart, and the services here read it too
// (storing a new standing order advances the standing-order counter). It lives in the services
// library, below every subsystem, so that any handler can read it.
#pragma once

#include <cstdint>

namespace talvex::shell {

enum class CommandId : std::uint16_t {
  kNone = 0,  // the menu was left without a choice
  kAbout = 50,
  kFirstHelpTopic = 51,  // the help topics are 51-70, one help page each
  kFirstStepsPage = 68,  // a help page without a menu item, shown on the first pass
  kLastHelpTopic = 70,
  kAddData = 101,
  kFindEdit = 102,
  kFindDelete = 103,
  kBlockDelete = 104,
  kBackup = 105,
  kPutBack = 106,
  kExit = 107,
  kRunStandingOrders = 108,
  kTransfer = 109,
  kNewStandingOrder = 110,
  kNewTransferOrder = 111,
  kReport = 201,
  kViewAndScan = 207,
  kSetSelection = 301,
  kRemoveSelection = 302,
  kTypeTable = 401,
  kTypeGroupTable = 402,
  kCustSuppTable = 403,
  kVatTable = 404,
  kAccountTable = 405,
  kTypeSubstitutes = 406,
  kAccountSubstitutes = 407,
  kPrintTables = 502,
  kBrowseTables = 503,
  kQuickType = 504,
  kQuickGroupType = 505,
  kQuickAccount = 506,
  kQuickCustomer = 507,
  kMemory = 508,
  kReferenceSearch = 509,
  kScriptForReport = 510,
  kSwitchFile = 511,
  kDisplay = 512,
};

// The command's number, as the menu definition writes it.
constexpr std::uint16_t commandNumber(CommandId c) { return static_cast<std::uint16_t>(c); }
// The command the menu answered with `number`.
constexpr CommandId commandFor(int number) { return static_cast<CommandId>(number); }
// True when `c` lies in first..last (both included), by number.
constexpr bool inCommandRange(CommandId c, CommandId first, CommandId last) {
  return commandNumber(c) >= commandNumber(first) && commandNumber(c) <= commandNumber(last);
}

extern CommandId currentCommand;

}  // namespace talvex::shell
