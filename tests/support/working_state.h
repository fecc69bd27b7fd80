// Every module's working state put back as the program has it at start-up, for test fixtures.
//
// Calls each module's own reset, in layer order (the services, then tables, selection, data
// entry, reporting and the main loop); open files are left to the fixture. A test program that
// uses it links talvex_app.
#pragma once

#include "app/startup.h"
#include "shell/control_settings.h"

namespace talvex::testing {

inline void resetWorkingState() {
  shell::resetServicesState();
  app::resetSubsystemState();
}

}  // namespace talvex::testing
