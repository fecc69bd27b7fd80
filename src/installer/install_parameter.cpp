/*
 * Turns the command line into one normalized text and decides from it which kind of installation
 * is wanted.
 */
#include "installer/install_parameter.h"

namespace talvex::installer {

std::string joinParameters(const std::vector<std::string>& arguments) {
  std::string joined;
  for (const std::string& argument : arguments) {
    joined += argument;
    joined += ' ';
  }
  for (char& c : joined) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (joined.size() > kParameterMax) joined.resize(kParameterMax);
  return joined;
}

InstallMode checkParameter(const std::string& parameter) {
  if (parameter.empty()) return InstallMode::kFull;
  // The joining space counts here: "C:\ABC" arrives as "C:\ABC " with 7 characters and passes,
  // while "C:\AB" arrives with 6 and is refused.
  if (parameter.size() < 7) return InstallMode::kRefused;
  if (parameter[0] < 'C' || parameter[0] > 'H') return InstallMode::kRefused;
  if (parameter[1] != ':' || parameter[2] != '\\') return InstallMode::kRefused;
  return InstallMode::kNewDataBase;
}

}  // namespace talvex::installer
