// The main loop: what each command number dispatches to, what the loop does around it, and the
// first-pass check.
#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "../support/working_state.h"
#include "screen/keys.h"
#include "screen/screen.h"
#include "selection/selection_criteria.h"
#include "shell/control_settings.h"
#include "shell/transaction_access.h"
#include "shell/report_flags.h"
#include "transactions/data_entry.h"

namespace talvex::app {

using namespace shell;  // the services the loop drives
namespace {

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new mode without a name here. A value outside the enumeration gives "?".
const char* modeName(transactions::EntryMode m) {
  using transactions::EntryMode;
  switch (m) {
    case EntryMode::kNone: return "none";
    case EntryMode::kAdd: return "Add";
    case EntryMode::kEdit: return "Edit";
    case EntryMode::kDelete: return "Delete";
    case EntryMode::kRunStandingOrder: return "RunStandingOrder";
    case EntryMode::kTransfer: return "Transfer";
    case EntryMode::kNewStandingOrder: return "NewStandingOrder";
    case EntryMode::kNewStandingTransfer: return "NewStandingTransfer";
  }
  return "?";
}

// Replaces every handler and loop service by a recorder and puts the real ones back after.
class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler and service tables are shared by the whole program, so they are copied before
    // the recorders go in.
    savedHandlers_ = commandHandlers();
    savedServices_ = loopServices();
    CommandHandlers& h = commandHandlers();
    // Builds a handler that records its name. extra() is called when the handler runs, not when it
    // is installed, so the event shows the entry mode in force at that moment.
    auto plain = [this](const char* name) {
      return [this, name] { events.push_back(std::string(name) + extra()); };
    };
    auto withArg = [this](const char* name) {
      return [this, name](CommandId c) {
        events.push_back(std::string(name) + "(" + std::to_string(commandNumber(c)) + ")" + extra());
      };
    };
    h.aboutBox = plain("aboutBox");
    h.helpPage = withArg("helpPage");
    h.dataEntry = plain("dataEntry");
    h.findEditDelete = plain("findEditDelete");
    h.blockDelete = plain("blockDelete");
    h.backup = plain("backup");
    h.restore = plain("restore");
    h.reportInstructions = withArg("reportInstructions");
    h.viewAndScan = plain("viewAndScan");
    h.selection = withArg("selection");
    h.tableMaintenance = withArg("tableMaintenance");
    h.substituteLists = withArg("substituteLists");
    h.printTables = plain("printTables");
    h.tableBrowsing = withArg("tableBrowsing");
    h.quickSums = withArg("quickSums");
    h.memory = plain("memory");
    // False means that no other data base was opened; tests that need a real switch install their
    // own handler.
    h.switchDataBase = [this] { events.push_back("switchDataBase" + extra()); return false; };
    h.display = plain("display");

    LoopServices& s = loopServices();
    s.openTransactions = [this] { events.push_back("open"); return true; };
    s.closeTransactions = [this] { events.push_back("close"); };
    // The services read the fixture's fields at each call, so a test or a handler can change the
    // count, the table sizes or the damage while the loop is running.
    s.countRecords = [this] { return recordCount; };
    s.desktop = [this](bool selectionActive, std::int32_t count) -> CommandId {
      events.push_back("desktop(" + std::string(selectionActive ? "sel," : "") +
                       std::to_string(count) + ")");
      EXPECT_FALSE(menuChoices.empty()) << "the loop asked for more commands than scripted";
      // An empty script answers Exit, so a loop that asks once too often fails the expectation
      // above and still ends instead of running forever. ASSERT_FALSE would not compile here, as
      // it needs a function returning void.
      if (menuChoices.empty()) return CommandId::kExit;
      const int c = menuChoices.front();
      menuChoices.erase(menuChoices.begin());
      return commandFor(c);
    };
    s.showHelpPage = [this](int topic) { events.push_back("page(" + std::to_string(topic) + ")"); };
    s.typeTableSize = [this] { return typeCount; };
    s.accountTableSize = [this] { return accountCount; };
    s.vatNotUsed = [this] { return noVat; };
    s.transactionFileDamaged = [this] { return damaged; };
    s.showDamagedFile = [this] { events.push_back("damaged message"); };

    talvex::testing::resetWorkingState();
    // Tests that call dispatchCommand directly do not pass through the loop, which otherwise sets
    // this count. With typeCount 4 against 3 and two accounts, the tables count as set up by
    // default.
    defaultTypeCount = 3;
  }

  // The recorders capture this fixture by pointer, so they must be out of the shared tables before
  // it is destroyed. Google Test runs TearDown even when the test body stopped at a failed
  // assertion.
  void TearDown() override {
    commandHandlers() = savedHandlers_;
    loopServices() = savedServices_;
    talvex::testing::resetWorkingState();
  }

  // The entry mode as a handler inside the bracket sees it.
  std::string extra() const {
    return transactions::entryMode == transactions::EntryMode::kNone
               ? ""
               : std::string(" mode=") + modeName(transactions::entryMode);
  }

  std::vector<std::string> events;
  std::vector<int> menuChoices;  // the menu numbers the desktop answers with
  std::int32_t recordCount = 0;
  int typeCount = 4;     // set up, with VAT
  int accountCount = 2;
  bool noVat = false;
  bool damaged = false;  // what the record count found

 private:
  CommandHandlers savedHandlers_;
  LoopServices savedServices_;
};

using Events = std::vector<std::string>;

// One command number with the exact events it must cause, in order; an empty list means that
// nothing may run, not even opening the file.
struct DispatchCase {
  int number;  // as the menu answers
  Events events;
  bool clearsCarryForward;
};

// Checks the handler, the argument passed, the entry mode seen inside and whether the file is
// opened and closed around it. Remembered entry data survives only About, the help pages, Add
// Data, Exit and Display; the other numbers of the table clear it.
TEST_F(LoopTest, EveryCommandReachesItsHandler) {
  std::vector<DispatchCase> cases = {
      {50, {"aboutBox"}, false},
      {101, {"open", "dataEntry mode=Add", "close"}, false},
      {102, {"open", "findEditDelete mode=Edit", "close"}, true},
      {103, {"open", "findEditDelete mode=Delete", "close"}, true},
      {104, {"blockDelete"}, true},
      {105, {"backup"}, true},
      {106, {"restore"}, true},
      {107, {}, false},
      {108, {"open", "findEditDelete mode=RunStandingOrder", "close"}, true},
      {109, {"open", "dataEntry mode=Transfer", "close"}, true},
      {110, {"open", "dataEntry mode=NewStandingOrder", "close"}, true},
      {111, {"open", "dataEntry mode=NewStandingTransfer", "close"}, true},
      {201, {"reportInstructions(201)"}, true},
      {207, {"viewAndScan"}, true},
      {301, {"selection(301)"}, true},
      {302, {"selection(302)"}, true},
      {502, {"printTables"}, true},
      {503, {"tableBrowsing(503)"}, true},
      {508, {"memory"}, true},
      {509, {"tableBrowsing(509)"}, true},
      {510, {"reportInstructions(510)"}, true},
      {511, {"switchDataBase"}, true},
      {512, {"display"}, false},
  };
  for (int c = 51; c <= 70; ++c) {
    cases.push_back({c, {"helpPage(" + std::to_string(c) + ")"}, false});
  }
  for (int c = 401; c <= 405; ++c) {
    cases.push_back({c, {"tableMaintenance(" + std::to_string(c) + ")"}, true});
  }
  for (int c = 406; c <= 407; ++c) {
    cases.push_back({c, {"substituteLists(" + std::to_string(c) + ")"}, true});
  }
  for (int c = 504; c <= 507; ++c) {
    cases.push_back({c, {"quickSums(" + std::to_string(c) + ")"}, true});
  }
  // 23 cases are listed above and the loops add 20, 5, 2 and 4, which makes 54. A new command has
  // to change this number too.
  ASSERT_EQ(cases.size(), 54u);  // every number of the table

  for (const DispatchCase& c : cases) {
    SCOPED_TRACE(c.number);
    events.clear();
    // Both globals are preset for each number, so no case depends on the one before and a cleared
    // carryForward can only come from this dispatch.
    transactions::entryMode = transactions::EntryMode::kNone;
    transactions::carryForward = true;
    dispatchCommand(commandFor(c.number));
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(transactions::carryForward, !c.clearsCarryForward);
  }
}

TEST_F(LoopTest, NumbersOutsideTheTableRunNothing) {
  // Mostly the neighbours of each valid range, such as 49 and 71 around 50 to 70 or 100 and 112
  // around 101 to 111, plus 65535, the largest 16-bit value. An unknown number must leave
  // carryForward alone as well.
  for (int c : {0, 1, 4, 49, 71, 100, 112, 200, 202, 206, 208, 300, 303, 400, 408, 501,
                      513, 1000, 65535}) {
    SCOPED_TRACE(c);
    events.clear();
    transactions::carryForward = true;
    dispatchCommand(commandFor(c));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(transactions::carryForward);
  }
}

struct SetUpCase {
  bool noVat;
  int types, accounts;
  bool setUp;
};

// Set up means that the type count differs from defaultTypeCount and the account count differs
// from 1. Both are tests for inequality, so 2 types against a default of 3 pass, and so do 0
// accounts.
TEST_F(LoopTest, AddDataRunsOnlyWhenTheTablesAreSetUp) {
  const std::vector<SetUpCase> cases = {
      {true, 1, 2, false},   // no VAT: the blank type alone is not set up
      {true, 2, 2, true},
      {false, 3, 2, false},  // VAT: blank, VAT Payment, VAT Receipt are not set up
      {false, 4, 2, true},
      {false, 4, 1, false},  // only the blank account
      {false, 4, 3, true},
      {false, 4, 0, true},   // the count is compared with exactly 1
      {false, 2, 2, true},   // with VAT, fewer than three types still differs from three
  };
  for (const SetUpCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.noVat << " " << c.types << " " << c.accounts);
    noVat = c.noVat;
    typeCount = c.types;
    accountCount = c.accounts;
    // Set by hand because no loop runs here: 1 type is there from the start without VAT, 3 with
    // it.
    defaultTypeCount = c.noVat ? 1 : 3;
    events.clear();
    transactions::carryForward = true;
    dispatchCommand(CommandId::kAddData);
    EXPECT_EQ(tablesSetUp(), c.setUp);
    EXPECT_EQ(events, (c.setUp ? Events{"open", "dataEntry mode=Add", "close"} : Events{}));
    EXPECT_TRUE(transactions::carryForward);
  }
}

// Three types equal the default with VAT and one account is only the blank one, so page 68 follows
// the first answer. That answer, 101, opens nothing because the tables are not set up. The second
// pass runs aboutBox without the page, and 107 ends the loop.
TEST_F(LoopTest, FirstPassShowsTheFirstStepsPageOnceWhenTablesAreNotSetUp) {
  typeCount = 3;
  accountCount = 1;
  recordCount = 7;
  menuChoices = {101, 50, 107};
  runMainLoop();
  EXPECT_EQ(events, (Events{"desktop(7)", "page(68)", "desktop(7)", "aboutBox", "desktop(7)"}));
  EXPECT_FALSE(firstPass);
  EXPECT_EQ(defaultTypeCount, 3);
}

// Two types differ from the default of 1 without VAT, so no page appears. SetUp left
// defaultTypeCount at 3; finding 1 afterwards shows that the loop worked it out from vatNotUsed.
TEST_F(LoopTest, FirstPassWithTablesSetUpShowsNoPage) {
  noVat = true;
  typeCount = 2;
  menuChoices = {0, 107};
  runMainLoop();
  EXPECT_EQ(events, (Events{"desktop(0)", "desktop(0)"}));
  EXPECT_EQ(defaultTypeCount, 1);
}

TEST_F(LoopTest, SwitchingDataBaseRepeatsTheFirstPassCheck) {
  accountCount = 1;
  // Captured by reference, so the second run below can change the answer without installing
  // another handler.
  bool switches = true;
  commandHandlers().switchDataBase = [this, &switches] {
    events.push_back("switchDataBase");
    return switches;
  };
  menuChoices = {0, 511, 0, 107};
  runMainLoop();
  EXPECT_EQ(events, (Events{"desktop(0)", "page(68)", "desktop(0)", "switchDataBase",
                            "desktop(0)", "page(68)", "desktop(0)"}));

  // A Switch File that switched nothing (no DREC.FIL there) leaves the check done.
  events.clear();
  switches = false;
  // The first run left the check done, so it is armed again; the page then appears once, and the
  // switch that returns false does not bring it back.
  firstPass = true;
  menuChoices = {0, 511, 0, 107};
  runMainLoop();
  EXPECT_EQ(events, (Events{"desktop(0)", "page(68)", "desktop(0)", "switchDataBase",
                            "desktop(0)", "desktop(0)"}));
}

// The selection handler turns the selection on, sets the transfer flag and raises the count to 12.
// The next desktop call must show both new values, and blockDelete, run in the following pass,
// must find the flag cleared.
TEST_F(LoopTest, EachPassClearsTransferPartAndShowsSelectionAndCount) {
  commandHandlers().selection = [this](CommandId) {
    selection::selectionCriteria.selectionActive = true;
    currentTransaction.isTransferPart = true;
    recordCount = 12;
  };
  commandHandlers().blockDelete = [this] {
    events.push_back(currentTransaction.isTransferPart ? "transfer part set" : "cleared");
  };
  menuChoices = {301, 104, 107};
  runMainLoop();
  EXPECT_EQ(events, (Events{"desktop(0)", "desktop(sel,12)", "cleared", "desktop(sel,12)"}));
}

// The message comes once before the first desktop and again for each refused command, whose
// handler never runs. Restore, Switch File, table maintenance and About still work, without
// repeating the message. The desktop gets -1 in place of a count throughout.
TEST_F(LoopTest, DamagedFileIsSaidAtStartAndRefusesTheCommandsOnTransactions) {
  damaged = true;
  recordCount = 145;  // what could be counted before the damage: never shown
  menuChoices = {101, 102, 104, 105, 109, 201, 207, 504, 509, 510, 106, 511, 401, 50, 107};
  runMainLoop();
  EXPECT_EQ(events, (Events{"damaged message", "desktop(-1)",
                            "damaged message", "desktop(-1)",   // 101 Add Data
                            "damaged message", "desktop(-1)",   // 102 Find & Edit
                            "damaged message", "desktop(-1)",   // 104 Block delete
                            "damaged message", "desktop(-1)",   // 105 Backup
                            "damaged message", "desktop(-1)",   // 109 Transfer
                            "damaged message", "desktop(-1)",   // 201 Report
                            "damaged message", "desktop(-1)",   // 207 View & scan
                            "damaged message", "desktop(-1)",   // 504 Quick Type
                            "damaged message", "desktop(-1)",   // 509 Ref-search
                            "damaged message", "desktop(-1)",   // 510 Script for report
                            "restore", "desktop(-1)", "switchDataBase", "desktop(-1)",
                            "tableMaintenance(401)", "desktop(-1)", "aboutBox",
                            "desktop(-1)"}));
}

// The first desktop still shows 0 because the damage appears only while the report runs. Answer 0
// then passes without a second message. The switch returns true, which allows the message once
// more, and the last 0 is silent again.
TEST_F(LoopTest, DamageFoundByACommandOrAfterASwitchIsSaidOnce) {
  // A command meets damage the count does not walk: said after it; then the count finds the
  // file damaged too, and that is not said again until a switch of data base.
  commandHandlers().reportInstructions = [this](CommandId) {
    events.push_back("report");
    damaged = true;
  };
  commandHandlers().switchDataBase = [this] {
    events.push_back("switchDataBase");
    return true;
  };
  menuChoices = {201, 0, 511, 0, 107};
  runMainLoop();
  EXPECT_EQ(events, (Events{"desktop(0)", "report", "damaged message", "desktop(-1)",
                            "desktop(-1)", "switchDataBase", "damaged message", "desktop(-1)",
                            "desktop(-1)"}));
}

// The script holds a single answer, so a loop that ignored currentCommand after the handler would
// ask the desktop again and fail there.
TEST_F(LoopTest, LoopEndsWhenAHandlerLeavesExitInCurrentCommand) {
  commandHandlers().viewAndScan = [] { currentCommand = CommandId::kExit; };
  menuChoices = {207};
  runMainLoop();
  EXPECT_EQ(events, (Events{"desktop(0)"}));
}

TEST_F(LoopTest, BothExitItemsEndTheLoopFromAnyPass) {
  // 107 is on the first menu and on the Data menu; either ends the loop at once.
  menuChoices = {512, 512, 107};
  // The empty script checked at the end shows that each answer was used, with 107 the one that
  // stopped the loop.
  runMainLoop();
  EXPECT_EQ(events, (Events{"desktop(0)", "display", "desktop(0)", "display", "desktop(0)"}));
  EXPECT_TRUE(menuChoices.empty());
}

// A console that keeps each window title it is given (the terminal puts it in its title bar).
class TitleRecordingBackend : public screen::Backend {
 public:
  // Keeps a reference to the test's vector, which must therefore outlive the console that owns
  // this backend.
  explicit TitleRecordingBackend(std::vector<std::string>& titles) : titles_(titles) {}
  void present(const screen::Screen&, int, int, bool) override {}
  screen::Key readKey(const screen::Screen&, int, int) override { return screen::kEsc; }
  void rowsChanged(int) override {}
  void shutdown() override {}
  bool scripted() const override { return true; }
  void setTitle(const std::string& title) override { titles_.push_back(title); }

 private:
  std::vector<std::string>& titles_;
};

// One title is due when the loop starts and one after the switch, taken from controlSettings as
// the handler left it. The two leading spaces of "  New Trading" must not appear in the title.
TEST_F(LoopTest, TheWindowTitleNamesTheBooksOpenAfterASwitch) {
  std::vector<std::string> titles;
  screen::installConsole(std::make_unique<screen::Console>(
      std::make_unique<TitleRecordingBackend>(titles)));
  controlSettings.userName = "Old Books Ltd";
  controlSettings.dataDirectory = "C:\\OLD";
  commandHandlers().switchDataBase = [] {
    controlSettings.userName = "  New Trading";
    controlSettings.dataDirectory = "D:\\NEW";
    return true;
  };
  menuChoices = {511, 107};
  runMainLoop();
  // Removes the console before titles goes out of scope, as its backend writes into that vector.
  screen::installConsole(nullptr);
  EXPECT_EQ(titles, (std::vector<std::string>{"TALVEX - Books of Old Books Ltd in C:\\OLD",
                                              "TALVEX - Books of New Trading in D:\\NEW"}));
}

TEST(DisplayCommand, TwoChoicesReturnToTwentyFiveLines) {
  // Starts from a known value, since this plain TEST has no fixture to reset the global.
  tallReportDisplay = false;
  toggleTallDisplay();
  EXPECT_TRUE(tallReportDisplay);
  toggleTallDisplay();
  EXPECT_FALSE(tallReportDisplay);
}

// 1234567890123 does not fit 32 bits, so it would come out wrong if the size were narrowed on the
// way; it must also be free of separators and exponents. The real heap figure varies, so only its
// form is checked.
TEST(MemoryCommand, MessageHoldsAPlainDecimal) {
  EXPECT_EQ(freeMemoryMessage(0), " Free Memory is 0 Bytes ");
  EXPECT_EQ(freeMemoryMessage(1234567890123ULL), " Free Memory is 1234567890123 Bytes ");
  const std::string shown = freeMemoryMessage(freeHeapBytes());
  // regex_match has to cover the whole text, and [1-9] rules out zero and leading zeros.
  EXPECT_TRUE(std::regex_match(shown, std::regex(" Free Memory is [1-9][0-9]* Bytes "))) << shown;
}

}  // namespace
}  // namespace talvex::app
