// Writes past a file-size limit are write errors, never the end of the program.
//
// Under a file-size limit (RLIMIT_FSIZE, `ulimit -f`: the usual way a full disk shows for one
// process) the kernel stops a write that would pass the limit with SIGXFSZ, whose default
// action ends the process in the middle of whatever it was writing. With the signal ignored
// the write fails with EFBIG instead, and the caller's error handling runs: the record store
// puts the file back as it was, a copy reports that it failed. Every program calls this first.
#pragma once

namespace talvex::platform {

// Ignores SIGXFSZ for the rest of the run. False when the system refused (errno set).
bool ignoreFileSizeLimitSignal();

}  // namespace talvex::platform
