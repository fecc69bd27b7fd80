/*
 * Sets SIGXFSZ to ignored for the whole process; programs started through exec inherit that.
 */
#include "platform/file_size_limit.h"

#include <csignal>

namespace talvex::platform {

bool ignoreFileSizeLimitSignal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  return ::sigaction(SIGXFSZ, &ignore, nullptr) == 0;
}

}  // namespace talvex::platform
