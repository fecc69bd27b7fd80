// Helpers shared by the platform's own sources; not for other subsystems.
#pragma once

#include <string>

#include "platform/io_fault.h"

namespace talvex::platform::internal {

// The drive holding the current directory and the host path below its directory.
bool currentDirectoryOnDrive(char& letter, std::string& below);

// The errno the installed fault injector chooses for this call, 0 for none.
int injectedFault(FaultPoint point, const std::string& hostPath);

// $TALVEX_HOME with its defaults.
std::string talvexHome();

}  // namespace talvex::platform::internal
