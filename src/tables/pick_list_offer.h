// What a table pick list offers when the user types the first letter of an entry.
//
// The offer is entry 1 and every entry whose first character is the letter in upper case, each
// shown as its 15-character entry string followed by its entry number in at least three digits,
// zero-padded ("007"; entries from 1000 on, possible in the customer table, show all their
// digits). When only entry 1 is left, the whole table is offered instead, each line the entry
// string alone. The number of the chosen line comes from `entryNumbers`, never from the text.
#pragma once

#include <string>
#include <vector>

#include "tables/description_tables.h"

namespace talvex::tables {

struct PickListOffer {
  std::vector<std::string> lines;  // what the list shows, in order
  std::vector<int> entryNumbers;   // the entry number of each line
  bool filtered = false;           // false when the whole table is offered
};

PickListOffer pickListOffer(const DescriptionTable& table, char startLetter);

// The entry number of line `index` (0-based) of the offer; 0 when `index` is outside it.
int chosenEntry(const PickListOffer& offer, int index);

// The line shown for entry n in a filtered offer: the entry string, then n in three digits or
// more, zero-padded.
std::string filteredLine(const DescriptionTable& table, int n);

}  // namespace talvex::tables
