// Helpers for widget tests: a scripted console over a string of keys, the snapshots it took as
// rows of text, and a beep counter.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "screen/cp437.h"
#include "screen/form_field.h"
#include "screen/scripted_backend.h"

namespace talvex::screen::testing {

// The rows of every snapshot taken so far, trailing spaces removed (attribute lines dropped).
inline std::vector<std::vector<std::string>> snapshots(const ScriptedBackend& backend) {
  std::vector<std::vector<std::string>> all;
  std::istringstream in(backend.snapshotText());
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("=== snapshot", 0) == 0) {
      all.emplace_back();
      continue;
    }
    if (all.empty() || static_cast<int>(all.back().size()) >= 25) continue;
    std::size_t end = line.find_last_not_of(' ');
    all.back().push_back(end == std::string::npos ? std::string() : line.substr(0, end + 1));
  }
  return all;
}

// The attribute lines (160 hex digits a row) of every snapshot, for consoles installed with
// attributes on.
inline std::vector<std::vector<std::string>> snapshotAttrs(const ScriptedBackend& backend) {
  std::vector<std::vector<std::string>> all;
  std::istringstream in(backend.snapshotText());
  std::string line;
  int textRows = 0;
  while (std::getline(in, line)) {
    if (line.rfind("=== snapshot", 0) == 0) {
      all.emplace_back();
      textRows = 0;
    } else if (!all.empty() && textRows < 25) {
      ++textRows;
    } else if (!all.empty()) {
      all.back().push_back(line);
    }
  }
  return all;
}

// The attribute of cell (col,row) in attribute lines as above.
inline int attrAt(const std::vector<std::string>& attrs, int col, int row) {
  return std::stoi(attrs.at(row - 1).substr((col - 1) * 2, 2), nullptr, 16);
}

// Rows first..last (1-based) of a snapshot, joined by "\n".
inline std::string rows(const std::vector<std::string>& snapshot, int first, int last) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    if (r > first) out += "\n";
    if (r - 1 < static_cast<int>(snapshot.size())) out += snapshot[r - 1];
  }
  return out;
}

// Rows of the live screen, as above.
inline std::string screenRows(int first, int last) {
  std::string out;
  for (int r = first; r <= last; ++r) {
    if (r > first) out += "\n";
    std::string text = cp437ToUtf8(console().screen().rowText(r));
    std::size_t end = text.find_last_not_of(' ');
    out += end == std::string::npos ? std::string() : text.substr(0, end + 1);
  }
  return out;
}

// Counts widget beeps while alive.
class BeepCounter {
 public:
  BeepCounter() {
    setWidgetBeep([this] { ++count_; });
  }
  ~BeepCounter() { setWidgetBeep(nullptr); }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

}  // namespace talvex::screen::testing
