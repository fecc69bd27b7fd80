/*
 * Turns key script text into a list of steps and replays it as the keyboard of a console.
 * parseKeyScript builds the steps, a ScriptedBackend takes them over, and readKey moves next_
 * through them, writing snapshots until it meets a key. Since present does nothing, the screen is
 * seen only through snapshots. The two construction functions differ in how they fail:
 * installScriptedConsole aborts on a bad script and throws when keys run out, while
 * scriptedBackendFromEnvironment hands back an error text and its backend ends the process.
 */
#include "screen/scripted_backend.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/sound.h"
#include "screen/cp437.h"

namespace talvex::screen {
namespace {

// Splits script text into lines; LF, CR LF and a lone CR all end a line.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(current);
      current.clear();
      // Steps over the LF of a CR LF; otherwise the pair would count as two lines and the line
      // numbers in error messages would run ahead.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += c;
    }
  }
  // A last line without a line end still counts, while text that ends in LF adds no empty line
  // after it.
  if (!current.empty()) lines.push_back(current);
  return lines;
}

const char kHex[] = "0123456789abcdef";

}  // namespace

bool parseKeyScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error) {
  steps.clear();
  // Steps gather in a local list and move out only at the end, so an error halfway leaves the
  // caller's list empty, not half filled.
  std::vector<ScriptStep> parsed;
  const std::vector<std::string> lines = splitLines(text);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    // Comment lines and empty lines are numbered too, so the number matches the line's place in
    // the script.
    const int lineNumber = static_cast<int>(n) + 1;
    if (!line.empty() && line[0] == '#') continue;
    std::string_view rest(line);
    while (!rest.empty()) {
      ScriptStep step;
      step.line = lineNumber;
      if (rest[0] == '<') {
        const std::size_t close = rest.find('>');
        if (close == std::string_view::npos) {
          error = "line " + std::to_string(lineNumber) + ": \"<\" without \">\" (a literal \"<\" is <lt>)";
          return false;
        }
        // With close at 3, the name is the 2 characters from index 1, and rest goes on at index 4.
        const std::string name(rest.substr(1, close - 1));
        rest.remove_prefix(close + 1);
        if (name == "Snap") {
          step.snap = true;
        } else if (!keyFromName(name, step.key)) {
          error = "line " + std::to_string(lineNumber) + ": unknown key name <" + name + ">";
          return false;
        }
      } else {
        char32_t cp = 0;
        const std::size_t used = decodeUtf8(rest, cp);
        const auto first = static_cast<unsigned char>(rest[0]);
        rest.remove_prefix(used);
        std::uint8_t byte = 0;
        // UTF-8 uses a single byte only for codes below 0x80, so one used byte with the high bit
        // set is not valid UTF-8. This test comes first because the ones after it go by cp.
        if (used == 1 && first >= 0x80) {
          byte = first;  // not UTF-8: the byte itself
        } else if (cp == 0) {
          error = "line " + std::to_string(lineNumber) + ": a NUL byte is not a key";
          return false;
        } else if (cp < 32) {
          byte = static_cast<std::uint8_t>(cp);  // Tab, Esc, ... as their codes
        } else if (!unicodeToCp437(cp, byte)) {
          char code[16];
          std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
          error = "line " + std::to_string(lineNumber) + ": the character " + code +
                  " is not in the character set";
          return false;
        }
        step.key = byte;
      }
      parsed.push_back(step);
    }
  }
  steps = std::move(parsed);
  return true;
}

std::string screenText(const Screen& screen) {
  std::string out;
  for (int r = 1; r <= screen.rows(); ++r) {
    out += cp437ToUtf8(screen.rowText(r));
    out += '\n';
  }
  return out;
}

std::string screenAttrText(const Screen& screen) {
  std::string out;
  out.reserve(static_cast<std::size_t>(screen.rows()) * (2 * kColumns + 1));
  for (int r = 1; r <= screen.rows(); ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const Attr a = screen.at(c, r).attr;
      // The high digit is the background and the low one the foreground: light gray on black is
      // 0x07 and gives "07".
      out += kHex[a >> 4];
      out += kHex[a & 0x0F];
    }
    out += '\n';
  }
  return out;
}

std::string formatSnapshot(const Screen& screen, int number, int cursorCol, int cursorRow,
                           bool withAttributes) {
  std::string out = "=== snapshot " + std::to_string(number) + " rows=" +
                    std::to_string(screen.rows()) + " cursor=" + std::to_string(cursorCol) +
                    "," + std::to_string(cursorRow) + " ===\n";
  out += screenText(screen);
  if (withAttributes) out += screenAttrText(screen);
  return out;
}

// ---- ScriptedBackend ----

ScriptedBackend::ScriptedBackend(std::vector<ScriptStep> steps, Options options)
    : steps_(std::move(steps)), options_(std::move(options)) {}

void ScriptedBackend::present(const Screen&, int, int, bool) {}

void ScriptedBackend::rowsChanged(int) {}

std::size_t ScriptedBackend::keysLeft() const {
  std::size_t count = 0;
  for (std::size_t i = next_; i < steps_.size(); ++i) count += steps_[i].snap ? 0 : 1;
  return count;
}

void ScriptedBackend::snapshot(const Screen& screen, int cursorCol, int cursorRow) {
  // Counted before formatting, so the first snapshot carries number 1.
  ++snapshotCount_;
  const std::string text =
      formatSnapshot(screen, snapshotCount_, cursorCol, cursorRow, options_.withAttributes);
  // Set ahead of the choice of destination, so lastScreen() is current even when the snapshot goes
  // to a file or is dropped.
  lastScreen_ = screenText(screen);
  if (options_.snapshotPath.empty()) {
    if (options_.keepInMemory) memory_ += text;
    return;
  }
  // Appended and closed each time, so the file is complete whenever the session ends.
  std::FILE* f = std::fopen(options_.snapshotPath.c_str(), "ab");
  bool ok = f != nullptr;
  int savedErrno = errno;
  if (ok) {
    ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose may change errno, so the reason for a failed write is saved before it. The close is
    // checked as well, because buffered bytes may fail to reach the file only then; an earlier
    // failure keeps its own reason.
    savedErrno = errno;
    if (std::fclose(f) != 0 && ok) {
      ok = false;
      savedErrno = errno;
    }
  }
  if (!ok) {
    std::fprintf(stderr, "cannot write the screen snapshot to %s: %s\n",
                 options_.snapshotPath.c_str(), std::strerror(savedErrno));
    std::exit(1);
  }
}

Key ScriptedBackend::readKey(const Screen& screen, int cursorCol, int cursorRow) {
  while (next_ < steps_.size()) {
    // next_ advances before the step is acted on, so no step is used twice. With the steps
    // snapshot, key, snapshot, the first call writes one snapshot and returns the key; the second
    // call writes the other and then the final one below.
    const ScriptStep& step = steps_[next_++];
    if (step.snap) {
      snapshot(screen, cursorCol, cursorRow);
      continue;
    }
    return step.key;
  }
  // next_ stays at the end, so when the backend throws, a further call writes another snapshot and
  // throws again.
  snapshot(screen, cursorCol, cursorRow);
  if (options_.whenKeysRunOut == WhenKeysRunOut::kThrow) throw KeysExhausted();
  std::fputs("the key script has no keys left: ending with status 3\n", stderr);
  std::fflush(nullptr);
  std::exit(3);
}

// ---- Construction ----

ScriptedBackend& installScriptedConsole(const std::string& keys, bool withAttributes) {
  std::vector<ScriptStep> steps;
  std::string error;
  if (!parseKeyScript(keys, steps, error)) {
    std::fprintf(stderr, "bad key script in a test: %s\n", error.c_str());
    std::abort();
  }
  ScriptedBackend::Options options;
  options.withAttributes = withAttributes;
  options.whenKeysRunOut = ScriptedBackend::WhenKeysRunOut::kThrow;
  auto backend = std::make_unique<ScriptedBackend>(std::move(steps), options);
  // Taken before the move, which leaves the pointer null. The reference holds until another
  // console is installed over this one.
  ScriptedBackend& result = *backend;
  platform::setScriptedSound(true);
  installConsole(std::make_unique<Console>(std::move(backend)));
  return result;
}

std::unique_ptr<ScriptedBackend> scriptedBackendFromEnvironment(std::string& error) {
  const char* keysPath = std::getenv("TALVEX_KEYS");
  if (keysPath == nullptr) {
    error = "TALVEX_KEYS is not set";
    return nullptr;
  }
  // Binary mode keeps the line ends as they are in the file; splitLines deals with them.
  std::ifstream in(keysPath, std::ios::binary);
  if (!in) {
    error = std::string("cannot read the key script ") + keysPath + ": " + std::strerror(errno);
    return nullptr;
  }
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) {
    error = std::string("cannot read the key script ") + keysPath;
    return nullptr;
  }
  std::vector<ScriptStep> steps;
  std::string parseError;
  if (!parseKeyScript(content.str(), steps, parseError)) {
    error = std::string("key script ") + keysPath + " " + parseError;
    return nullptr;
  }
  ScriptedBackend::Options options;
  if (const char* out = std::getenv("TALVEX_SCREEN"); out != nullptr) options.snapshotPath = out;
  // Without TALVEX_SCREEN the path stays empty, so snapshots are still counted but only the latest
  // screen text is kept.
  options.keepInMemory = false;
  const char* attrs = std::getenv("TALVEX_SCREEN_ATTRS");
  // Only the exact value "1" turns attributes on; "yes" or "01" leaves them off.
  options.withAttributes = attrs != nullptr && std::string(attrs) == "1";
  options.whenKeysRunOut = ScriptedBackend::WhenKeysRunOut::kExitStatus3;
  return std::make_unique<ScriptedBackend>(std::move(steps), options);
}

}  // namespace talvex::screen
