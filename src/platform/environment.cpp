/*
 * Turns relative paths held in environment variables into absolute ones by storing them back with
 * setenv, so later getenv calls in this process, and programs it starts with that environment, get
 * the anchored value.
 */
#include "platform/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace talvex::platform {

bool anchorRelativePath(const char* variable) {
  const char* value = std::getenv(variable);
  if (value == nullptr || value[0] == '\0' || value[0] == '/' || value[0] == '|') return true;
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return false;
  // With current directory /home/u, "data" becomes "/home/u/data"; "." and ".." parts stay in the
  // text.
  std::string absolute = std::string(cwd) + "/" + value;
  std::free(cwd);
  return ::setenv(variable, absolute.c_str(), 1) == 0;
}

void anchorPlatformEnvironment() {
  for (const char* name : {"TALVEX_HOME", "XDG_DATA_HOME", "TALVEX_SOUND_LOG", "TALVEX_PRINTER"}) {
    anchorRelativePath(name);
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("TALVEX_DRIVE_") + letter;
    anchorRelativePath(name.c_str());
  }
}

}  // namespace talvex::platform
