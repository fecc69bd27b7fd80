// The main loop's working state (all in memory, none stored).
//
// `currentCommand` itself is in "shell/command_id.h". These flags are header-only so that the
// subsystems below the main program can read or set them without linking it: Switch File sets
// `firstPass` again, screen reports read `tallReportDisplay`.
#pragma once

#include <cstdint>

namespace talvex::shell {

// The next pass runs the tables-set-up check (and shows the first-steps page when it fails).
inline bool firstPass = true;
// Screen reports switch to 50 rows while this is true; Display (512) flips it.
inline bool tallReportDisplay = false;
// Entries the type table holds before the user adds any: 1 (the blank entry) without VAT,
// 3 with VAT (plus "VAT Payment" and "VAT Receipt"). Set on the first pass.
inline std::uint8_t defaultTypeCount = 0;

}  // namespace talvex::shell
