// The main program: started from inside its data directory. Its only arguments are --help and
// --version, answered before any screen opens; anything else is a usage error (status 2).
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/startup.h"
#include "platform/command_line.h"
#include "platform/file_size_limit.h"
#include "screen/screen.h"

namespace {

constexpr char kUsage[] =
    "usage: talvex              start the bookkeeping screens; the current directory must be a\n"
    "                           data directory (made by the installer, talvex-install)\n"
    "       talvex --help       show this text\n"
    "       talvex --version    show the version\n";

}  // namespace

int main(int argc, char** argv) {
  talvex::platform::ignoreFileSizeLimitSignal();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto answered = talvex::platform::answerHelpOrVersion(args, "talvex", kUsage)) {
    return *answered;
  }
  if (!args.empty()) return talvex::platform::usageError(kUsage);

  talvex::app::lockDataBaseOrEnd();
  talvex::screen::startConsole();
  talvex::app::startUp();
  talvex::app::runMainLoop();
  std::exit(talvex::app::finishProgram());
}
