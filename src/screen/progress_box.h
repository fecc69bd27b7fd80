// ProgressBox: how far long work has got, shown while the work goes on.
//
// A dialog-style window centred on the screen with a title, an empty line, one progress line
// and an empty line, `width` columns inside. `show` writes the line centred (cut to the width)
// and shows the screen at once, without waiting for a key; a line equal to the one shown last
// is not shown again, so callers may call it as often as they like. Closing (or destroying) the
// box puts back what it covered. REQUIRES: a console is installed or started.
#pragma once

#include <string>

#include "screen/window.h"

namespace talvex::screen {

class ProgressBox {
 public:
  explicit ProgressBox(const std::string& title, int width = 52);
  ProgressBox(const ProgressBox&) = delete;
  ProgressBox& operator=(const ProgressBox&) = delete;

  void show(const std::string& line);
  void close() { window_.close(); }

 private:
  Window window_;
  std::string shown_;
  bool shownOnce_ = false;
};

// "DONE of ALL", the text of a count so far.
std::string doneOfAll(long long done, long long all);
// DONE as a whole percentage of ALL ("45%"); "100%" when ALL is 0.
std::string percentOf(unsigned long long done, unsigned long long all);

}  // namespace talvex::screen
