// The main program: started from inside its data directory, no arguments, exit status 0.
#include <cstdlib>

#include "app/main_loop.h"
#include "app/startup.h"
#include "platform/file_size_limit.h"
#include "screen/screen.h"

int main() {
  talvex::platform::ignoreFileSizeLimitSignal();
  talvex::screen::startConsole();
  talvex::app::startUp();
  talvex::app::runMainLoop();
  std::exit(talvex::app::finishProgram());
}
