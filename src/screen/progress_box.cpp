/*
 * Places a fixed-size window mid-screen, keeps the last line shown so that repeats cost nothing,
 * and formats counts for that line.
 */
#include "screen/progress_box.h"

#include "screen/screen.h"

namespace talvex::screen {
namespace {

constexpr int kInsideRows = 3;

// Width 52 gives (80 - 54) / 2 + 1 = 14, leaving 13 columns free on each side.
int leftFor(int width) { return (kColumns - (width + 2)) / 2 + 1; }
int topFor() { return (25 - (kInsideRows + 2)) / 2 + 1; }

}  // namespace

ProgressBox::ProgressBox(const std::string& title, int width)
    : window_(leftFor(width), topFor(), leftFor(width) + width + 1, topFor() + kInsideRows + 1,
              title, dialogStyle()) {}

void ProgressBox::show(const std::string& line) {
  if (shownOnce_ && line == shown_) return;
  shown_ = line;
  shownOnce_ = true;
  const int width = window_.width();
  const std::string text = line.substr(0, static_cast<std::size_t>(width));
  window_.clearRow(2);
  window_.write(1 + (width - static_cast<int>(text.size())) / 2, 2, text);
  console().refresh();
}

std::string doneOfAll(long long done, long long all) {
  return std::to_string(done) + " of " + std::to_string(all);
}

std::string percentOf(unsigned long long done, unsigned long long all) {
  // Division rounds down, so 199 of 200 reads 99%, and 100% waits for the end.
  if (all == 0 || done >= all) return "100%";
  return std::to_string(done * 100 / all) + "%";
}

}  // namespace talvex::screen
