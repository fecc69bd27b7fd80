// Switch File (command 511): makes another data base directory the current one without leaving
// the program.
//
// The directory is asked for in the "Ref/ID/File input" window ("  Drive+Directory, ie
// D:/NEWFILE"). Every space is removed, the text upper-cased and at most 11 characters kept
// (normaliseDirectory); the field takes a longer line so that spaces typed in the name do not
// count against the 11, and "c:\ old data" (12 characters as typed) names C:\OLDDATA. When directory + "\DREC.FIL" names
// no file the beep sounds and nothing changes; an empty answer (Enter or Esc at once) likewise
// only beeps. A data base another process holds (its directory lock, "platform/data_base_lock.h")
// is refused with the message inUseMessage, naming the process, and nothing changes; otherwise
// this program takes its lock in place of the old one. Then the program changes its current directory there (a failure ends it with
// the run-time I/O error report), removes the stale temporaries there as the start-up does
// (platform::removeStaleTemporaries), reads CONFILE.TXT and TRACK.FIL of that directory
// (loadControlSettings, which waits with " Change disc to continue " while CONFILE.TXT is
// missing; Esc there ends the program with a line naming the directory), loads its description tables, takes the directory as typed as dataDirectory (its
// first character as dataDrive; a directory typed without a drive is taken as the full current
// directory instead, so that the drive letter is a real one), clears the selection (not active,
// no selected-record list, no collect request, marker " ") and shows " OK, switched to new data ".
// The caller (the main loop) learns from the result that the tables must be checked again. The help
// directory stays the one the program was started with. The directory cannot lie outside the
// drive map: such a name names no file.
#pragma once

#include <string>

namespace talvex::maintenance {

inline constexpr int kDirectoryInputLength = 11;
inline constexpr char kSwitchedMessage[] = " OK, switched to new data ";

// `typed` without its spaces, upper-cased, cut to 11 characters.
std::string normaliseDirectory(const std::string& typed);

// " That data base is in use by " + holder ("process 1234") + " ".
std::string inUseMessage(const std::string& holder);

// Makes `directory` (already normalised) the current data base as described above, from the
// DREC.FIL check on. Returns false, having only beeped, when it holds no DREC.FIL, and false
// after the in-use message when another process holds it.
bool switchToDirectory(const std::string& directory);

// The handler of command 511. Returns true when another data base (or the same one reloaded)
// is now current.
// REQUIRES: a console is installed or started.
bool switchDataBase();

}  // namespace talvex::maintenance
