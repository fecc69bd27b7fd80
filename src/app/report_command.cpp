/*
 * Runs one saved print script without a visible screen and turns the outcome into an exit status.
 * Arguments and the needed files are checked first; then a silent console and a message sink are
 * installed, the output is opened, the data base is locked and loaded, and the script's pages are
 * passed to the output as they are produced. The console backend and the message sink share one
 * failure flag, so a report that shows a message or asks for a key does not count as successful.
 */
#include "app/report_command.h"

#include <iostream>
#include <memory>

#include "app/startup.h"
#include "platform/data_base_lock.h"
#include "platform/dos_file.h"
#include "platform/output_file.h"
#include "platform/text.h"
#include "reports/report_dialogs.h"
#include "reports/report_instructions.h"
#include "screen/screen.h"
#include "shell/messages.h"

namespace talvex::app {

namespace {

constexpr char kUsage[] = "usage: talvex --report TITLE [-o FILE]\n";
// The first 20 requests are answered with Esc; the 21st ends the process with status 1, so a loop
// that ignores Esc cannot hang a cron job.
constexpr int kMostKeysAsked = 20;


// A console that shows nothing: the report's windows draw into its screen only. Nothing of the
// report run waits for a key once messages go to standard error; should something ask all the
// same, it gets Esc (which leaves every window) and the run counts as failed.
class NoScreenBackend : public screen::Backend {
 public:
  explicit NoScreenBackend(bool& failed) : failed_(failed) {}
  void present(const screen::Screen&, int, int, bool) override {}
  screen::Key readKey(const screen::Screen& screen, int, int) override {
    failed_ = true;
    if (++asked_ > kMostKeysAsked) {
      std::cerr << "talvex: the report keeps waiting for keys; stopped\n";
      std::exit(1);
    }
    std::cerr << "talvex: the report waited for a key at:";
    // Copies the non-blank rows of the unseen screen to standard error, to show which window was
    // asking.
    for (int row = 1; row <= screen.rows(); ++row) {
      const std::string text = platform::trimmed(screen.rowText(row));
      if (!text.empty()) std::cerr << "\n  " << text;
    }
    std::cerr << "\n";
    return screen::kEsc;
  }
  void rowsChanged(int) override {}
  void shutdown() override {}
  bool scripted() const override { return true; }

 private:
  // Refers to the caller's flag, which the message sink sets as well.
  bool& failed_;
  int asked_ = 0;
};

// Changes only the letters a to z and leaves other bytes alone.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

bool isReportRun(int argc, char** argv) { return argc >= 2 && std::string(argv[1]) == "--report"; }

int runReportFromCommandLine(const std::vector<std::string>& args) {
  std::string title, output;
  bool haveOutput = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Accepted only as the first argument; a later --report starts with a dash and so ends in the
    // usage error.
    if (i == 0 && a == "--report") continue;
    // A second -o, or one with nothing after it, falls through to the usage error. The word after
    // -o is taken as it stands, even if it begins with a dash.
    if (a == "-o" && !haveOutput && i + 1 < args.size()) {
      haveOutput = true;
      output = args[++i];
    } else if (title.empty() && !a.empty() && a[0] != '-') {
      title = a;
    } else {
      std::cerr << "talvex: --report: unexpected '" << a << "'\n" << kUsage;
      return 2;
    }
  }
  // "sales.rpt" becomes "sales" here and "sales.RPT" below: the extension matches in either case
  // and the title keeps its own. A bare ".RPT" is too short to be cut and goes to the name check
  // whole.
  if (title.size() > 4 && upper(title.substr(title.size() - 4)) == ".RPT") {
    title.resize(title.size() - 4);
  }
  if (!reports::isPlainDosName(title)) {
    std::cerr << "talvex: --report needs the title of a print script (up to 8 letters or digits)"
              << (title.empty() ? "" : ", not '" + title + "'") << "\n" << kUsage;
    return 2;
  }

  if (!platform::fileExists("CONFILE.TXT")) {
    std::cerr << "talvex: no data base in the current directory (CONFILE.TXT is missing)\n";
    return 1;
  }
  const std::string script = title + ".RPT";
  if (!platform::fileExists(script)) {
    std::cerr << "talvex: no print script " << script << " in the current directory\n";
    return 1;
  }

  bool failed = false;
  screen::installConsole(
      std::make_unique<screen::Console>(std::make_unique<NoScreenBackend>(failed)));
  // Set before the lock and the load, so that messages raised while loading also reach standard
  // error and fail the run.
  shell::setMessageSink([&](const std::string& text) {
    std::cerr << "talvex: " << platform::trimmed(text) << "\n";
    failed = true;
  });

  platform::OutputFile out;
  const platform::IoStatus opened = out.open(output);
  if (!opened.ok()) {
    std::cerr << "talvex: cannot write " << output << ": " << opened.message() << "\n";
    return 1;
  }
  lockDataBaseOrEnd();  // a report beside a running talvex would share its work files
  loadDataBase();
  platform::IoStatus written = platform::IoStatus::success();
  const bool ran = reports::printScriptTo(script, [&](const std::string& bytes) {
    written = out.write(bytes);
    return written.ok();
  });
  // Closed before success is judged, because closing can report a failure of its own. If both went
  // wrong, the write error is the one shown.
  const platform::IoStatus closed = out.close();
  if (!written.ok() || !closed.ok()) {
    const platform::IoStatus& bad = written.ok() ? closed : written;
    std::cerr << "talvex: cannot write " << (output.empty() ? "to standard output" : output) << ": "
              << bad.message() << "\n";
    return 1;
  }
  shell::setMessageSink(nullptr);
  platform::releaseDataDirectory();
  return ran && !failed ? 0 : 1;
}

}  // namespace talvex::app
