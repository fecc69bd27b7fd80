// The command-line answers every program gives before it opens a screen or touches a file.
//
// `--help` prints the program's usage on standard output and `--version` one line
// "PROGRAM VERSION" there; both end the program with status 0 (1 when standard output cannot
// be written). A usage error prints the usage on standard error and ends with status 2.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvex::platform {

// The version all programs of the system report.
inline constexpr char kProgramVersion[] = "2.3";

// When any of `args` (the arguments after the program name) is "--help" or "--version",
// prints its answer (the first such argument decides) and returns the status to end with;
// otherwise returns nothing and prints nothing.
std::optional<int> answerHelpOrVersion(const std::vector<std::string>& args, std::string_view program,
                                       std::string_view usage);

// Prints `usage` on standard error and returns 2, the status of a usage error.
int usageError(std::string_view usage);

// True for an argument that looks like an option: "-" followed by anything.
bool looksLikeOption(const std::string& arg);

}  // namespace talvex::platform
