// installer [X:\NAME]: a full installation without a parameter, one further empty data base in
// X:\NAME with it. Exits with status 0 when done or abandoned (a scripted session that runs out of
// keys ends with 3, and the run-time I/O error report with the DOS error number). --help and
// --version are answered before any screen opens; another argument starting with "-", and a
// parameter that is not a data base name of drive C to H, are usage errors: the beep, the usage
// on standard error and status 2. A new-data-base installation says on standard output where
// the data base is on this system.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "installer/delivery.h"
#include "installer/install_form.h"
#include "installer/install_parameter.h"
#include "installer/installer.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/dos_path.h"
#include "platform/file_size_limit.h"
#include "platform/runtime_error.h"
#include "platform/sound.h"
#include "screen/dialogs.h"
#include "screen/form_field.h"
#include "screen/screen.h"
#include "transactions/record/dates.h"

using namespace talvex;

namespace {

// A refused parameter ends before any screen is shown; the beep still has to be heard.
void beepWithoutScreen() {
  if (std::getenv("TALVEX_KEYS") == nullptr && isatty(STDERR_FILENO)) {
    platform::setBellHook([] { (void)!write(STDERR_FILENO, "\a", 1); });
  }
  platform::errorBeep();
}

std::int32_t installDay() {
  platform::DosDate date = platform::today();
  return transactions::julianDay(date.day, date.month, date.year);
}

void endSession(bool clearScreen) {
  screen::Console& console = screen::console();
  if (clearScreen) {
    console.screen().clear();
    console.refresh();
  }
  console.shutdown();
}

// The name the program was started by: installer, or talvex-install where it is installed.
std::string programName(const char* argv0) {
  std::string name = argv0 != nullptr && *argv0 != '\0' ? argv0 : "installer";
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  return name;
}

std::string usage(const std::string& name) {
  return "usage: " + name + "              full installation from the delivery directory\n"
         "       " + name + " X:\\NAME      one further empty data base in X:\\NAME (X from C to H)\n"
         "       " + name + " --help       show this text\n"
         "       " + name + " --version    show the version\n";
}

// One line on standard output: the data base's DOS name, what was done and its host directory.
void sayWhereItWent(const std::string& name, installer::BuildOutcome outcome,
                    const std::string& dosDirectory) {
  std::string host;
  platform::resolveExisting(dosDirectory, host);
  const char* done = outcome == installer::BuildOutcome::kMade        ? "made in"
                     : outcome == installer::BuildOutcome::kCompleted ? "completed in"
                                                                      : "already complete in";
  std::printf("%s: data base %s %s %s\n", name.c_str(), dosDirectory.c_str(), done, host.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  platform::ignoreFileSizeLimitSignal();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const std::string name = programName(argv[0]);
  if (const auto answered = platform::answerHelpOrVersion(args, name, usage(name))) return *answered;
  for (const std::string& arg : args) {
    if (platform::looksLikeOption(arg)) return platform::usageError(usage(name));
  }
  std::string parameter = installer::joinParameters(args);
  installer::InstallMode mode = installer::checkParameter(parameter);
  if (mode == installer::InstallMode::kRefused) {
    beepWithoutScreen();
    return platform::usageError(usage(name));
  }
  const bool newDataBase = mode == installer::InstallMode::kNewDataBase;

  installer::anchorEnvironmentPaths();
  screen::startConsole();
  screen::setWidgetBeep([] { platform::errorBeep(); });

  installer::InstallForm form;
  installer::InstallTarget target;
  if (newDataBase) {
    target = installer::newDataBaseTarget(parameter);
    form.directory = target.directoryName.substr(0, 8);
    form.drive = parameter[0];
  }
  if (!installer::runInstallForm(form, newDataBase)) {
    endSession(false);
    return 0;
  }
  if (!newDataBase) target = installer::fullInstallTarget(form);

  const installer::BuildOutcome outcome = installer::createDataBase(target, form, installDay());
  if (newDataBase) {
    endSession(true);
    sayWhereItWent(name, outcome, installer::dosDirectory(target));
    return 0;
  }

  std::string dataDirectory;
  platform::resolveExisting(installer::dosDirectory(target), dataDirectory);
  if (!installer::enterDeliveryDirectory(installer::findDeliveryDirectory())) {
    platform::endWithRuntimeError(platform::IoStatus::dos(platform::kPathNotFound),
                                  "changing to", "the delivery directory");
  }
  installer::copyDelivery(target, [] {
    screen::messageBox(installer::kInstallTitle, installer::nextDiskLines());
  });
  screen::messageBox(installer::kInstallTitle,
                     installer::completionLines(form, target, dataDirectory));
  endSession(true);
  return 0;
}
