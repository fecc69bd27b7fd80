// The main program: started from inside its data directory, no arguments, exit status 0.
#include <cstdlib>

#include "app/main_loop.h"
#include "app/startup.h"
#include "screen/screen.h"

int main() {
  talvex::screen::startConsole();
  talvex::app::startUp();
  talvex::app::runMainLoop();
  std::exit(talvex::app::finishProgram());
}
