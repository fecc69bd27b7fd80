// The " WARNING " prompt that the commands rewriting the data base ask before they start.
#pragma once

namespace talvex::maintenance {

// A prompt window titled " WARNING " with the lines " If you want to continue use proceed " and
// "          else use abort " and the buttons " ~P~roceed " and " ~A~bort ". False when Abort
// (A, Alt+A, Enter on it) or Esc ends it, true for Proceed.
// REQUIRES: a console is installed or started.
bool confirmProceed();

}  // namespace talvex::maintenance
