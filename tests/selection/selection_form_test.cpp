// The Selection commands run on a scripted keyboard: what the form leaves in the criteria.
#include "../support/working_state.h"
#include "selection/selection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../platform/test_home.h"
#include "screen/scripted_backend.h"
#include "selection/selection_criteria.h"
#include "shell/control_settings.h"
#include "tables/description_tables.h"
#include "transactions/record/dates.h"

namespace talvex::selection {
namespace {

using transactions::julianDay;

// Tabs from the first date to each field of the form (customers in use).
const std::string kToKind = "<Tab><Tab><Tab><Tab>";
const std::string kToQuantity = "<Tab><Tab><Tab><Tab><Tab><Tab><Tab>";
const std::string kToDescribe = "<Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab>";

std::string justified(const std::string& text) { return std::string(73 - text.size(), ' ') + text; }

class SelectionForm : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TALVEX_SOUND_LOG", home_.path("sound.log").c_str(), 1);
    talvex::testing::resetWorkingState();
    shell::idCounter = 5;
    for (tables::DescriptionTable* t :
         {&tables::descriptionTables.accounts, &tables::descriptionTables.types,
          &tables::descriptionTables.typeGroups, &tables::descriptionTables.custSupp}) {
      t->append("");
      t->append("One");
      t->append("Two");
    }
  }
  void TearDown() override {
    unsetenv("TALVEX_SOUND_LOG");
    talvex::testing::resetWorkingState();
  }

  // Runs `command` on `keys`; every key must be used.
  void run(shell::CommandId command, const std::string& keys) {
    backend_ = &screen::installScriptedConsole(keys);
    selectionCommand(command);
    EXPECT_THROW(screen::console().readKey(), screen::KeysExhausted) << "keys left over";
  }
  std::string soundLog() const { return home_.readFile("sound.log"); }
  std::string snapshots() const { return backend_->snapshotText(); }

  platform::testing::TempHome home_;
  screen::ScriptedBackend* backend_ = nullptr;
};

TEST_F(SelectionForm, BothDatesDescribedWithQuantity) {
  selectedRecordList.recordIds = {"1     "};
  selectedRecordList.inUse = true;
  run(shell::CommandId::kSetSelection,
      "010495<Tab>300495" + kToQuantity.substr(5) + "q<Tab><Tab>y<F10><Enter>");
  const SelectionCriteria& c = selectionCriteria;
  EXPECT_TRUE(c.selectionActive);
  EXPECT_EQ(c.firstDate, julianDay(1, 4, 1995));
  EXPECT_EQ(c.secondDate, julianDay(30, 4, 1995));
  EXPECT_EQ(c.quantityOnly, "q");
  EXPECT_EQ(c.reportDescription, justified("(Selection:=01/04/95 to 30/04/95,Qty)"));
  EXPECT_EQ(c.selectionMarker, "");
  EXPECT_TRUE(c.collectRequested);
  EXPECT_FALSE(selectedRecordList.inUse);
  EXPECT_TRUE(selectedRecordList.recordIds.empty());
}

TEST_F(SelectionForm, OnlyTypesMarkedAndDescribed) {
  // Type button: Enter opens its list; Down to entry 2, Enter marks it, F10 closes.
  run(shell::CommandId::kSetSelection, "<Tab><Tab><Tab><Tab><Tab><Enter><Down><Enter><F10><Snap>"
                            "<Tab><Tab><Tab><Tab>y<F10><Enter>");
  const SelectionCriteria& c = selectionCriteria;
  EXPECT_TRUE(c.typesMarked);
  EXPECT_FALSE(c.accountsMarked || c.custSuppMarked || c.typeGroupsMarked);
  EXPECT_TRUE(tables::descriptionTables.types.marked(2));
  EXPECT_FALSE(tables::descriptionTables.types.marked(3));
  EXPECT_EQ(c.firstDate, 0);  // both dates empty: no date range
  EXPECT_EQ(c.secondDate, 0);
  EXPECT_EQ(c.reportDescription, justified("(Selection:=Type)"));
  EXPECT_EQ(c.selectionMarker, "");
  // "SET" at column 24 of the Type button's row (11).
  EXPECT_NE(snapshots().find("         Type    SET"), std::string::npos) << snapshots();
}

TEST_F(SelectionForm, NotDescribedGivesTheMarker) {
  run(shell::CommandId::kSetSelection, kToKind + "n" + "<Tab><Tab><Tab><Tab>c<F10><Enter>");
  EXPECT_TRUE(selectionCriteria.selectionActive);
  EXPECT_EQ(selectionCriteria.kindLetter, "n");
  EXPECT_EQ(selectionCriteria.auditLetter, "c");
  EXPECT_EQ(selectionCriteria.reportDescription, "");
  EXPECT_EQ(selectionCriteria.selectionMarker, "(S)");
}

TEST_F(SelectionForm, OnlyTheSecondDateStartsTheRangeIn1980) {
  run(shell::CommandId::kSetSelection, "<Tab>300495<F10><Enter>");
  EXPECT_EQ(selectionCriteria.firstDate, transactions::kJanuaryFirst1980);
  EXPECT_EQ(selectionCriteria.secondDate, julianDay(30, 4, 1995));
  EXPECT_EQ(soundLog(), "");
}

TEST_F(SelectionForm, DatesOutOfOrderBeepAndRunTheFormAgainEvenOnCancel) {
  // First date only: refused on OK; then a second date before the first: refused on Cancel;
  // then a later second date is accepted by Cancel, which switches the selection off. (Alt+C
  // leaves the cursor on the second date; Shift+Tab and Tab enter it afresh.)
  run(shell::CommandId::kSetSelection, "010495<F10><Tab>310395<A-c><S-Tab><Tab>300495<A-c>");
  EXPECT_EQ(soundLog(), "tone 800 150\ntone 600 100\ntone 800 150\ntone 600 100\n");
  EXPECT_FALSE(selectionCriteria.selectionActive);
  EXPECT_EQ(selectionCriteria.selectionMarker, " ");
  EXPECT_FALSE(selectionCriteria.collectRequested);
}

TEST_F(SelectionForm, ListClosedWithNothingMarkedRestrictsNothing) {
  tables::descriptionTables.accounts.setMark(2, true);  // from an earlier selection
  run(shell::CommandId::kSetSelection, "<Tab><Tab><Enter><Down><Enter><F10><Snap><F10><Enter>");
  EXPECT_FALSE(selectionCriteria.accountsMarked);
  EXPECT_FALSE(tables::descriptionTables.accounts.marked(2));
  EXPECT_EQ(snapshots().find("SET"), std::string::npos);
}

TEST_F(SelectionForm, WithoutCustomersTheFormHasNoCustomerFields) {
  shell::controlSettings.noCustomers = true;
  // Four tabs from the first date now reach Type Group (no Cust/Supp. and no kind field).
  run(shell::CommandId::kSetSelection, "<Snap><Tab><Tab><Tab><Tab><Enter><Down><Enter><F10><F10><Enter>");
  EXPECT_TRUE(selectionCriteria.typeGroupsMarked);
  EXPECT_EQ(selectionCriteria.kindLetter, "");
  EXPECT_EQ(snapshots().find("Cust/Supp."), std::string::npos);
  EXPECT_EQ(snapshots().find("c,s,o,e,n"), std::string::npos);
}

TEST_F(SelectionForm, RemoveClearsTheCriteriaButNotTheMarks) {
  run(shell::CommandId::kSetSelection,
      "010495<Tab>300495<Tab><Enter><Down><Enter><F10>"  // Account list: entry 2 marked
      "<Tab><Tab><Tab><Tab><Tab><Tab>p<Tab>y<F10><Enter>");  // then on to Audit and Describe
  ASSERT_TRUE(selectionCriteria.accountsMarked);
  ASSERT_EQ(selectionCriteria.auditLetter, "p");
  run(shell::CommandId::kRemoveSelection, "<Snap><Enter>");
  EXPECT_NE(snapshots().find("Selection setting removed"), std::string::npos);
  const SelectionCriteria& c = selectionCriteria;
  EXPECT_FALSE(c.selectionActive);
  EXPECT_EQ(c.firstDate, 0);
  EXPECT_EQ(c.secondDate, 0);
  EXPECT_EQ(c.auditLetter, "");
  EXPECT_EQ(c.reportDescription, "");
  EXPECT_EQ(c.selectionMarker, " ");
  EXPECT_FALSE(c.collectRequested);
  EXPECT_TRUE(c.accountsMarked);
  EXPECT_TRUE(tables::descriptionTables.accounts.marked(2));

  run(shell::CommandId::kRemoveSelection, "");  // no selection: nothing shown, no key read
}

TEST_F(SelectionForm, BothCommandsRefuseWithoutCounters) {
  shell::idCounter = 0;
  run(shell::CommandId::kSetSelection, "<Snap><Enter>");
  EXPECT_NE(snapshots().find("TRACK.FIL is missing or damaged"), std::string::npos);
  EXPECT_FALSE(selectionCriteria.selectionActive);
  run(shell::CommandId::kRemoveSelection, "<Enter>");
}

}  // namespace
}  // namespace talvex::selection
