// Host paths in the environment, fixed against later changes of directory.
//
// The program changes its current directory (Switch File, the exit to the drive's root), so a
// relative TALVEX_HOME or TALVEX_DRIVE_C would name another place afterwards. Anchoring makes
// such values absolute against the current directory once, at start-up.
#pragma once

namespace talvex::platform {

// Makes the value of `variable` absolute against the current directory when it is set, not
// empty, and neither absolute nor a "|COMMAND". False only when the current directory cannot be
// read or the variable cannot be set; an unset variable is not an error.
bool anchorRelativePath(const char* variable);

// Anchors the platform's own variables: TALVEX_HOME, XDG_DATA_HOME, TALVEX_DRIVE_A to
// TALVEX_DRIVE_Z, TALVEX_SOUND_LOG and a file TALVEX_PRINTER. REQUIRES: called before the first
// change of directory.
void anchorPlatformEnvironment();

}  // namespace talvex::platform
