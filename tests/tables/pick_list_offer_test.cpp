/*
 * Checks that the lines offered by a pick list and the entry chosen from them stay in step.
 * pickListOffer takes a table and a typed character and gives lines with their entry numbers;
 * chosenEntry turns a line index counted from 0 into a table entry counted from 1, or into 0 for
 * no choice. Entry 1 stays in a filtered offer although its text does not match the letter.
 */
#include "tables/pick_list_offer.h"

#include <gtest/gtest.h>

namespace talvex::tables {
namespace {

DescriptionTable tableOf(const std::vector<std::string>& texts) {
  DescriptionTable t;
  for (const std::string& text : texts) t.append(text);
  return t;
}

TEST(PickListOffer, FiltersOnTheUpperCaseLetterWithThreeDigitNumbers) {
  // Typed f and F both look for a capital F, so fax is left out.
  const DescriptionTable t = tableOf({"", "Fuel", "Rent", "Fees", "fax", "Food"});
  for (char letter : {'f', 'F'}) {
    const PickListOffer offer = pickListOffer(t, letter);
    EXPECT_TRUE(offer.filtered);
    EXPECT_EQ(offer.lines, (std::vector<std::string>{
                               "              0001", "Fuel          0002",
                               "Fees          0004", "Food          0006"}));
    EXPECT_EQ(offer.entryNumbers, (std::vector<int>{1, 2, 4, 6}));
    EXPECT_EQ(chosenEntry(offer, 2), 4);
  }
}

TEST(PickListOffer, OnlyEntryOneLeftOffersTheWholeTable) {
  const DescriptionTable t = tableOf({"", "Fuel", "Rent"});
  for (char letter : {'x', ' ', '7', '\0'}) {
    const PickListOffer offer = pickListOffer(t, letter);
    EXPECT_FALSE(offer.filtered);
    EXPECT_EQ(offer.lines, t.entries());
    EXPECT_EQ(chosenEntry(offer, 0), 1);
    EXPECT_EQ(chosenEntry(offer, 2), 3);
  }
}

TEST(PickListOffer, ChoicesOutsideTheOfferAreNothing) {
  const PickListOffer offer = pickListOffer(tableOf({"", "Fuel"}), 'F');
  EXPECT_EQ(chosenEntry(offer, -1), 0);
  EXPECT_EQ(chosenEntry(offer, 2), 0);
  EXPECT_TRUE(pickListOffer(DescriptionTable(), 'F').lines.empty());
}

TEST(PickListOffer, EntriesFrom1000ShowAllTheirDigitsAndAreChosenRight) {
  std::vector<std::string> texts{""};
  for (int i = 2; i <= 1205; ++i) texts.push_back(i == 1204 ? "Zebra       c" : "Smith       s");
  const DescriptionTable t = tableOf(texts);
  const PickListOffer offer = pickListOffer(t, 'z');
  ASSERT_EQ(offer.lines.size(), 2u);
  // The number is a 0 followed by at least three digits: 7 gives 0007 and 1204 gives 01204.
  EXPECT_EQ(offer.lines[1], "Zebra       c 01204");
  EXPECT_EQ(chosenEntry(offer, 1), 1204);
  EXPECT_EQ(filteredLine(t, 7), "Smith       s 0007");
}

}  // namespace
}  // namespace talvex::tables
