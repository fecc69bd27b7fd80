// DOS names on a Linux host.
//
// A DOS name `X:\DIR\NAME` names a file under the host directory of drive X: the value of
// TALVEX_DRIVE_X when set, else $TALVEX_HOME/X, where TALVEX_HOME defaults to
// ${XDG_DATA_HOME:-$HOME/.local/share}/talvex. `X:NAME` is NAME in the root of drive X. A name
// without a drive is relative to the process's current directory (the data directory), except
// that one starting with `\` starts at the root of the current drive (the drive whose host
// directory holds the current directory). Both `\` and `/` separate components.
//
// Opening is case-blind: each component is matched against the existing directory entries
// without regard to case. Creating uses the last component upper-cased when no entry of that
// name exists yet. A name that would leave its root (a `..` component, an absolute host path
// such as /etc/passwd, a `\` name when the current directory lies on no drive, a NUL byte, an
// empty component other than a trailing one) names nothing.
#pragma once

#include <string>

namespace talvex::platform {

// The letter of the drive whose host directory holds the process's current directory (the
// deepest one when drive directories nest); 0 when there is none.
char currentDriveLetter();

// The host directory of drive `letter` (A-Z, either case). Empty for a letter outside A-Z.
// The directory need not exist: a drive whose directory does not exist is "not ready".
std::string driveHostDirectory(char letter);

// True when the drive's host directory exists (a floppy is "inserted").
bool driveReady(char letter);

// Resolves the DOS name of an existing file or directory to its host path.
// Returns false (hostPath unchanged) when no such entry exists or the name names nothing.
bool resolveExisting(const std::string& dosName, std::string& hostPath);

// Resolves a DOS name for creating or replacing a file: every directory component must exist
// (matched case-blind); the last component resolves to the existing entry when there is one
// (any case), else to its upper-cased form. Returns false when the name names nothing or a
// directory component is missing.
bool resolveForCreate(const std::string& dosName, std::string& hostPath);

}  // namespace talvex::platform
