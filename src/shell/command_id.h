// The number of a menu command and the command running now.
//
// `currentCommand` is set by the main loop before it dispatches and stays set while the handler
// runs; handlers read it to tell their variants apart, and the services here read it too
// (storing a new standing order advances the standing-order counter). It lives in the services
// library, below every subsystem, so that any handler can read it.
#pragma once

#include <cstdint>

namespace talvex::shell {

using CommandId = std::uint16_t;

extern CommandId currentCommand;

}  // namespace talvex::shell
