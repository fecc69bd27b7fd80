/*
 * Finds the directory that holds the delivered files and moves the process into it without
 * disturbing relative paths given in the environment. Order matters: anchorEnvironmentPaths
 * resolves those paths against the current directory, so it has to run before
 * enterDeliveryDirectory changes that directory.
 */
#include "installer/delivery.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace talvex::installer {
namespace {

bool isFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string currentHostDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) == nullptr ? std::string() : std::string(buffer);
}

std::string programDirectory() {
  char buffer[PATH_MAX];
  // readlink returns a length and writes no terminating zero, so the string below is built from n
  // and not from the buffer alone.
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  std::string path(buffer, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void anchor(const char* name, const std::string& base) {
  const char* value = std::getenv(name);
  // Unset, empty and absolute values stay as they are, and so does a value starting with '|'. An
  // anchored value starts with '/', so a second call leaves it alone.
  if (value == nullptr || value[0] == '\0' || value[0] == '/' || value[0] == '|') return;
  std::string absolute = base + "/" + value;
  setenv(name, absolute.c_str(), 1);
}

}  // namespace

std::string findDeliveryDirectory() {
  if (const char* named = std::getenv("TALVEX_DELIVERY"); named != nullptr && named[0] != '\0') {
    return named;
  }
  std::string own = programDirectory();
  if (!own.empty() && isFile(own + "/TVXHELP.FIL")) return own;
  // A program in /opt/bin looks in /opt/share/talvex/delivery. An empty own has no slash and falls
  // through to the empty result.
  std::size_t slash = own.rfind('/');
  if (slash != std::string::npos) {
    std::string shared = own.substr(0, slash) + "/share/talvex/delivery";
    if (isDirectory(shared)) return shared;
  }
  return "";
}

void anchorEnvironmentPaths() {
  std::string base = currentHostDirectory();
  if (base.empty()) return;
  for (const char* name : {"TALVEX_HOME", "TALVEX_KEYS", "TALVEX_SCREEN", "TALVEX_SOUND_LOG",
                           "TALVEX_PRINTER", "TALVEX_DELIVERY"}) {
    anchor(name, base);
  }
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::string name = std::string("TALVEX_DRIVE_") + letter;
    anchor(name.c_str(), base);
  }
}

bool enterDeliveryDirectory(const std::string& hostDirectory) {
  return hostDirectory.empty() || chdir(hostDirectory.c_str()) == 0;
}

}  // namespace talvex::installer
