/*
 * Builds the lines offered for a typed first letter together with a parallel list of entry
 * numbers, so that a chosen line leads back to its entry by position. pickListOffer fills both
 * lists in step and chosenEntry reads the number. The two lists must stay equal in length and
 * order.
 */
#include "platform/text.h"
#include "tables/pick_list_offer.h"

namespace talvex::tables {

namespace {

std::string threeDigits(int n) {
  std::string digits = std::to_string(n);
  if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
  return digits;
}


}  // namespace

std::string filteredLine(const DescriptionTable& table, int n) {
  return table.entry(n) + threeDigits(n);
}

PickListOffer pickListOffer(const DescriptionTable& table, char startLetter) {
  PickListOffer offer;
  if (table.count() == 0) return offer;
  const char letter = platform::upperAscii(startLetter);
  offer.lines.push_back(filteredLine(table, 1));
  offer.entryNumbers.push_back(1);
  for (int n = 2; n <= table.count(); ++n) {
    if (table.entry(n)[0] != letter) continue;
    offer.lines.push_back(filteredLine(table, n));
    offer.entryNumbers.push_back(n);
  }
  // Entry 1 is listed whatever the letter, so a size of 1 means that no other entry matched; the
  // code below then replaces both lists with the full table.
  if (offer.lines.size() > 1) {
    offer.filtered = true;
    return offer;
  }
  offer.lines = table.entries();
  offer.entryNumbers.clear();
  for (int n = 1; n <= table.count(); ++n) offer.entryNumbers.push_back(n);
  return offer;
}

int chosenEntry(const PickListOffer& offer, int index) {
  if (index < 0 || index >= static_cast<int>(offer.entryNumbers.size())) return 0;
  return offer.entryNumbers[static_cast<std::size_t>(index)];
}

}  // namespace talvex::tables
