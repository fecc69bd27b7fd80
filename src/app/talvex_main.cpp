// The main program: started from inside its data directory. --help and --version are answered
// before any screen opens; --report TITLE [-o FILE] prints a saved print script without the
// screen (see "app/report_command.h"); anything else is a usage error (status 2).
// Started from a terminal outside every drive's directory where no CONFILE.TXT is, it ends at
// once with a line on standard error and status 1. A scripted session opens its screen there as
// everywhere (" Change disc to continue "; Esc ends with the same line and status 1), so the key
// script, not the place, decides how the session ends.
#include <cstdlib>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/report_command.h"
#include "app/startup.h"
#include "platform/command_line.h"
#include "platform/file_size_limit.h"
#include "platform/runtime_error.h"
#include "shell/control_settings.h"
#include "screen/screen.h"

namespace {

constexpr char kUsage[] =
    "usage: talvex              start the bookkeeping screens; the current directory must be a\n"
    "                           data directory (made by the installer, talvex-install)\n"
    "       talvex --report TITLE [-o FILE]\n"
    "                           print the saved print script TITLE.RPT of the current directory\n"
    "                           to standard output or FILE, without the screen\n"
    "       talvex --help       show this text\n"
    "       talvex --version    show the version\n";

}  // namespace

int main(int argc, char** argv) {
  talvex::platform::ignoreFileSizeLimitSignal();
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (const auto answered = talvex::platform::answerHelpOrVersion(args, "talvex", kUsage)) {
    return *answered;
  }
  if (talvex::app::isReportRun(argc, argv)) {
    return talvex::app::runReportFromCommandLine(args);
  }
  if (!args.empty()) return talvex::platform::usageError(kUsage);
  if (!talvex::screen::scriptedSessionRequested() && talvex::shell::noDataBaseCanAppearHere()) {
    talvex::platform::endWithMessage(talvex::shell::noDataBaseLine(), 1);
  }

  talvex::app::lockDataBaseOrEnd();
  talvex::screen::startConsole();
  talvex::app::startUp();
  talvex::app::runMainLoop();
  std::exit(talvex::app::finishProgram());
}
