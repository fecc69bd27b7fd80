#include "platform/dos_path.h"

#include "platform/internal.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace talvex::platform {
namespace {

std::string envValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string homeDirectory() {
  std::string home = envValue("HOME");
  if (!home.empty()) return home;
  struct passwd* pw = getpwuid(getuid());
  if (pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return ".";
}

}  // namespace

// $TALVEX_HOME, else ${XDG_DATA_HOME:-$HOME/.local/share}/talvex.
std::string internal::talvexHome() {
  std::string home = envValue("TALVEX_HOME");
  if (!home.empty()) return home;
  std::string xdg = envValue("XDG_DATA_HOME");
  if (!xdg.empty() && xdg[0] == '/') return xdg + "/talvex";
  return homeDirectory() + "/.local/share/talvex";
}

namespace {

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  }
  return true;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;  // relative to the current directory
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The entry of `dir` whose name equals `name` without regard to case. An exact match wins;
// among several others the lowest in byte order is taken, so the choice is stable.
bool findEntry(const std::string& dir, const std::string& name, std::string& found) {
  std::string exact = join(dir, name);
  if (exists(exact)) {
    found = name;
    return true;
  }
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return false;
  std::vector<std::string> matches;
  while (struct dirent* e = readdir(d)) {
    std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (sameIgnoringCase(entry, name)) matches.push_back(entry);
  }
  closedir(d);
  if (matches.empty()) return false;
  found = *std::min_element(matches.begin(), matches.end());
  return true;
}

// A DOS name split into its base directory and components. `base` is the drive's host
// directory, or empty for a name relative to the current directory.
struct ParsedName {
  std::string base;
  std::vector<std::string> components;
  bool trailingSeparator = false;
};

bool isSeparator(char c) { return c == '\\' || c == '/'; }

bool parse(const std::string& dosName, ParsedName& out) {
  if (dosName.empty()) return false;
  if (dosName.find('\0') != std::string::npos) return false;
  std::string rest = dosName;
  if (rest.size() >= 2 && rest[1] == ':') {
    char letter = asciiUpper(rest[0]);
    if (letter < 'A' || letter > 'Z') return false;
    out.base = driveHostDirectory(letter);
    if (out.base.empty()) return false;
    rest = rest.substr(2);
    // `X:\NAME` and `X:NAME` both name NAME in the root of drive X.
    if (!rest.empty() && isSeparator(rest[0])) rest = rest.substr(1);
  } else if (rest[0] == '\\') {
    // `\NAME`: the root of the current drive.
    char letter = currentDriveLetter();
    if (letter == 0) return false;
    out.base = driveHostDirectory(letter);
    rest = rest.substr(1);
  } else if (rest[0] == '/') {
    return false;  // an absolute host path names nothing
  }
  if (rest.find(':') != std::string::npos) return false;  // a colon is only a drive mark

  if (!rest.empty() && isSeparator(rest.back())) {
    out.trailingSeparator = true;
    rest.pop_back();
    if (rest.empty() && out.base.empty()) return false;
  }
  if (rest.empty()) return true;  // the root of the drive
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = start;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    std::string component = rest.substr(start, end - start);
    if (component.empty()) return false;  // `\\` inside a name
    if (component == ".") {
      // The directory itself: harmless, dropped.
    } else if (component.find_first_not_of('.') == std::string::npos) {
      return false;  // `..` (or more dots) would climb out of the root
    } else {
      out.components.push_back(component);
    }
    start = end + 1;
  }
  return true;
}

// Resolves every component of `parsed` up to (not including) `count` against existing
// entries; returns the host path of the last one resolved.
bool resolveComponents(const ParsedName& parsed, size_t count, std::string& path) {
  path = parsed.base;
  if (!path.empty() && !isDirectory(path)) return false;  // drive not ready
  for (size_t i = 0; i < count; ++i) {
    std::string found;
    if (!findEntry(path, parsed.components[i], found)) return false;
    path = join(path, found);
  }
  return true;
}

std::string realPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return std::string();
  std::string result = resolved;
  std::free(resolved);
  return result;
}

}  // namespace

bool internal::currentDirectoryOnDrive(char& letter, std::string& below) {
  std::string cwd = realPath(".");
  if (cwd.empty()) return false;
  letter = 0;
  size_t bestLength = 0;
  for (char l = 'A'; l <= 'Z'; ++l) {
    std::string root = realPath(driveHostDirectory(l));
    if (root.empty()) continue;
    bool inside = cwd == root || root == "/" ||
                  (cwd.size() > root.size() && cwd.compare(0, root.size(), root) == 0 &&
                   cwd[root.size()] == '/');
    if (inside && (letter == 0 || root.size() > bestLength)) {
      letter = l;
      bestLength = root.size();
    }
  }
  if (letter == 0) return false;
  below = cwd.substr(std::min(bestLength, cwd.size()));
  while (!below.empty() && below[0] == '/') below.erase(0, 1);
  return true;
}

char currentDriveLetter() {
  char letter = 0;
  std::string below;
  return internal::currentDirectoryOnDrive(letter, below) ? letter : 0;
}

std::string driveHostDirectory(char letter) {
  char upper = asciiUpper(letter);
  if (upper < 'A' || upper > 'Z') return std::string();
  std::string var = std::string("TALVEX_DRIVE_") + upper;
  std::string dir = envValue(var.c_str());
  if (!dir.empty()) return dir;
  return internal::talvexHome() + "/" + upper;
}

bool driveReady(char letter) {
  std::string dir = driveHostDirectory(letter);
  return !dir.empty() && isDirectory(dir);
}

bool resolveExisting(const std::string& dosName, std::string& hostPath) {
  ParsedName parsed;
  if (!parse(dosName, parsed)) return false;
  std::string path;
  if (!resolveComponents(parsed, parsed.components.size(), path)) return false;
  if (path.empty()) path.push_back('.');  // the current directory itself
  if (parsed.trailingSeparator && !isDirectory(path)) return false;
  hostPath = path;
  return true;
}

bool resolveForCreate(const std::string& dosName, std::string& hostPath) {
  ParsedName parsed;
  if (!parse(dosName, parsed)) return false;
  if (parsed.components.empty()) return false;  // a root or "." is not a name to create
  size_t dirCount = parsed.components.size() - 1;
  std::string dir;
  if (!resolveComponents(parsed, dirCount, dir)) return false;
  if (!isDirectory(dir.empty() ? "." : dir)) return false;
  const std::string& name = parsed.components.back();
  std::string found;
  if (findEntry(dir, name, found)) {
    hostPath = join(dir, found);
    return true;
  }
  std::string upper = name;
  for (char& c : upper) c = asciiUpper(c);
  hostPath = join(dir, upper);
  return true;
}

}  // namespace talvex::platform
