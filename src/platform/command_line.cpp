#include "platform/command_line.h"

#include <cstdio>

namespace talvex::platform {
namespace {

// Writes `text` to `stream` and flushes it; a failed write of the answer is a failed run.
bool writeAll(std::FILE* stream, std::string_view text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace

std::optional<int> answerHelpOrVersion(const std::vector<std::string>& args, std::string_view program,
                                       std::string_view usage) {
  for (const std::string& arg : args) {
    if (arg == "--help") return writeAll(stdout, usage) ? 0 : 1;
    if (arg == "--version") {
      const std::string line = std::string(program) + " " + kProgramVersion + "\n";
      return writeAll(stdout, line) ? 0 : 1;
    }
  }
  return std::nullopt;
}

int usageError(std::string_view usage) {
  writeAll(stderr, usage);
  return 2;
}

bool looksLikeOption(const std::string& arg) { return arg.size() >= 2 && arg[0] == '-'; }

}  // namespace talvex::platform
