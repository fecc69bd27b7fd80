#include "screen/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace talvex::screen {

Screen::Screen(int rows) : rows_(std::max(rows, 1)), cells_(static_cast<std::size_t>(rows_) * kColumns) {}

void Screen::setRows(int rows) {
  rows_ = std::max(rows, 1);
  cells_.assign(static_cast<std::size_t>(rows_) * kColumns, Cell{});
}

const Cell& Screen::at(int col, int row) const {
  return cells_[static_cast<std::size_t>(row - 1) * kColumns + (col - 1)];
}

void Screen::put(int col, int row, std::uint8_t ch, Attr attr) {
  if (col < 1 || col > kColumns || row < 1 || row > rows_) return;
  Cell& cell = cells_[static_cast<std::size_t>(row - 1) * kColumns + (col - 1)];
  cell.ch = ch;
  cell.attr = attr;
}

void Screen::write(int col, int row, const std::string& text, Attr attr) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int c = col + static_cast<int>(i);
    if (c > kColumns) break;
    put(c, row, static_cast<std::uint8_t>(text[i]), attr);
  }
}

void Screen::setAttr(int col, int row, int count, Attr attr) {
  if (row < 1 || row > rows_) return;
  for (int c = std::max(col, 1); c < col + count && c <= kColumns; ++c) {
    cells_[static_cast<std::size_t>(row - 1) * kColumns + (c - 1)].attr = attr;
  }
}

void Screen::fill(int col1, int row1, int col2, int row2, std::uint8_t ch, Attr attr) {
  for (int r = std::max(row1, 1); r <= std::min(row2, rows_); ++r) {
    for (int c = std::max(col1, 1); c <= std::min(col2, kColumns); ++c) put(c, r, ch, attr);
  }
}

void Screen::clear(Attr attr) { fill(1, 1, kColumns, rows_, ' ', attr); }

Screen::Region Screen::save(int col1, int row1, int col2, int row2) const {
  Region region;
  region.col1 = std::max(col1, 1);
  region.row1 = std::max(row1, 1);
  region.col2 = std::min(col2, kColumns);
  region.row2 = std::min(row2, rows_);
  for (int r = region.row1; r <= region.row2; ++r) {
    for (int c = region.col1; c <= region.col2; ++c) region.cells.push_back(at(c, r));
  }
  return region;
}

void Screen::restore(const Region& region) {
  std::size_t i = 0;
  for (int r = region.row1; r <= region.row2; ++r) {
    for (int c = region.col1; c <= region.col2; ++c, ++i) {
      if (i >= region.cells.size()) return;
      put(c, r, region.cells[i].ch, region.cells[i].attr);
    }
  }
}

std::string Screen::rowText(int row) const {
  std::string text(kColumns, ' ');
  if (row < 1 || row > rows_) return text;
  for (int c = 1; c <= kColumns; ++c) text[c - 1] = static_cast<char>(at(c, row).ch);
  return text;
}

// ---- Console ----

Console::Console(std::unique_ptr<Backend> backend) : screen_(25), backend_(std::move(backend)) {}

Key Console::readKey() {
  backend_->present(screen_, cursorCol_, cursorRow_, cursorVisible_);
  return backend_->readKey(screen_, cursorCol_, cursorRow_);
}

void Console::refresh() { backend_->present(screen_, cursorCol_, cursorRow_, cursorVisible_); }

bool Console::setRows(int rows) {
  const bool possible = rows == 25 || backend_->supportsRows(rows);
  const int shown = possible ? rows : 25;
  screen_.setRows(shown);
  cursorCol_ = std::min(cursorCol_, kColumns);
  cursorRow_ = std::min(cursorRow_, shown);
  backend_->rowsChanged(shown);
  return possible;
}

void Console::shutdown() { backend_->shutdown(); }

// ---- The console of the run ----

namespace {
// The console of the run is never destroyed: the program ends by exit() from deep inside a
// command (keys of a scripted session run out, a signal, the run-time error report), and
// objects with static storage that hold windows (a report page waiting for Enter) restore
// what their windows covered into the screen when they are destroyed after that. Those writes
// must meet a live screen, so the console outlives every other static object.
std::unique_ptr<Console>& currentConsole() {
  static auto* current = new std::unique_ptr<Console>();
  return *current;
}
}  // namespace

Console& console() {
  auto& current = currentConsole();
  if (!current) {
    std::fputs("talvex: the screen was used before the console was started\n", stderr);
    std::abort();
  }
  return *current;
}

void installConsole(std::unique_ptr<Console> console) { currentConsole() = std::move(console); }

bool consoleStarted() { return currentConsole() != nullptr; }

}  // namespace talvex::screen
