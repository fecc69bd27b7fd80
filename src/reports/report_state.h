// The reporting working state that the main loop resets at start-up.
//
// Only what the start-up sets is declared here; the reporting modules extend it. Header-only,
// so any subsystem can read it without linking the reports library.
#pragma once

#include <cstdint>

namespace talvex::reports {

inline constexpr std::uint8_t kDefaultPrintLines = 66;

// Lines per printed page; kept from one report to the next.
inline std::uint8_t printLines = kDefaultPrintLines;

// Report totals grouped through the type / account substitute lists; switched off when the
// substitute file is first created.
inline bool groupTypes = false;
inline bool groupAccounts = false;

// Start-up state of the report working flags.
inline void resetReportState() { printLines = kDefaultPrintLines; }

}  // namespace talvex::reports
