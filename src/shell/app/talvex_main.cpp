// The main program: started from inside its data directory, no arguments, exit status 0.
#include <cstdlib>

#include "screen/screen.h"
#include "shell/app/main_loop.h"
#include "shell/app/startup.h"

int main() {
  talvex::screen::startConsole();
  talvex::shell::startUp();
  talvex::shell::runMainLoop();
  std::exit(talvex::shell::finishProgram());
}
