// The selection's working state that the main loop resets at start-up and shows on the status
// line ("*SEL*" while a selection is active).
//
// Only what the start-up and the desktop need is declared here; the selection module extends
// `SelectionCriteria` with the rest of its fields. Header-only, so any subsystem can read it
// without linking the selection library.
#pragma once

#include <cstdint>
#include <string>

namespace talvex::selection {

struct SelectionCriteria {
  bool selectionActive = false;   // a selection is in force
  std::int32_t firstDate = 0;     // date range as Julian day numbers; 0 = none
  std::int32_t secondDate = 0;
  std::string reportDescription;  // printed under report headings; empty = none
  std::string selectionMarker = " ";  // "(S)", empty, or " " when no selection is active
};

inline SelectionCriteria selectionCriteria;

// Start-up state: no selection, every criterion cleared.
inline void resetSelection() { selectionCriteria = SelectionCriteria{}; }

}  // namespace talvex::selection
