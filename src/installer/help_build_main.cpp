// tvxhelp SOURCE-DIR OUTPUT-DIR: turns the help sources into the delivered help files.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "installer/help_sources.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tvxhelp SOURCE-DIR OUTPUT-DIR\n");
    return 2;
  }
  std::string source = argv[1];
  // A relative source has to be made absolute before the chdir below, or it would be looked up
  // from the output directory. The chdir itself is needed because buildDeliveredHelp writes to the
  // current directory.
  if (!source.empty() && source[0] != '/') {
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return 1;
    source = std::string(cwd) + "/" + source;
  }
  if (chdir(argv[2]) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  std::string error;
  if (!talvex::installer::buildDeliveredHelp(source, error)) {
    std::fprintf(stderr, "tvxhelp: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
