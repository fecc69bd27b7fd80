/*
 * Converts between key codes and the text names used in key scripts. Both directions search the
 * same name table, then use the Alt and Ctrl code ranges from the header. keyName returns names in
 * angle brackets, while keyFromName expects them without.
 */
#include "screen/keys.h"

#include <string>
#include <utility>

#include "screen/cp437.h"
#include "screen/scripted_backend.h"

namespace talvex::screen {
namespace {

struct NamedKey {
  const char* name;
  Key key;
};

constexpr NamedKey kNamedKeys[] = {
    {"Enter", kEnter}, {"Esc", kEsc},     {"Tab", kTab},       {"S-Tab", kShiftTab},
    {"BS", kBackspace}, {"Del", kDelete}, {"Ins", kInsert},    {"Home", kHome},
    {"End", kEnd},     {"PgUp", kPgUp},   {"PgDn", kPgDn},     {"Up", kUp},
    {"Down", kDown},   {"Left", kLeft},   {"Right", kRight},   {"F1", kF1},
    {"F2", kF2},       {"F3", kF3},       {"F4", kF4},         {"F5", kF5},
    {"F6", kF6},       {"F7", kF7},       {"F8", kF8},         {"F9", kF9},
    {"F10", kF10},     {"lt", '<'},
};

// Keys a terminal sends that key scripts have no name for: named in logs only.
constexpr NamedKey kTerminalOnlyKeys[] = {{"F11", kF11}, {"F12", kF12}};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string keyName(Key k) {
  // The tables are searched before the character case, so 13 gives "<Enter>" and '<' gives "<lt>"
  // rather than a bare character.
  for (const auto& named : kNamedKeys) {
    if (named.key == k) return std::string("<") + named.name + ">";
  }
  for (const auto& named : kTerminalOnlyKeys) {
    if (named.key == k) return std::string("<") + named.name + ">";
  }
  if (isAltKey(k)) {
    const char c = altLetter(k);
    if (isLetter(c) || isDigit(c)) return std::string("<A-") + c + ">";
  }
  // 'a' is 97, so code 865 (768 + 97) becomes "<C-a>".
  if (k >= kCtrlBase && k < kCtrlBase + 256) {
    const char c = static_cast<char>(k - kCtrlBase);
    if (c >= 'a' && c <= 'z') return std::string("<C-") + c + ">";
  }
  if (isCharKey(k)) return cp437ToUtf8(std::string(1, static_cast<char>(k)));
  return "<key " + std::to_string(k) + ">";
}

// Matching is case-sensitive, and `key` is left untouched when false is returned.
bool keyFromName(const std::string& name, Key& key) {
  for (const auto& named : kNamedKeys) {
    if (name == named.name) {
      key = named.key;
      return true;
    }
  }
  // The letter's case is dropped: "A-X" gives 632 (512 + 120), which keyName writes as "<A-x>".
  if (name.size() == 3 && name[1] == '-') {
    const char c = name[2];
    if (name[0] == 'A' && (isLetter(c) || isDigit(c))) {
      key = altKey(c);
      return true;
    }
    if (name[0] == 'C' && isLetter(c)) {
      key = ctrlKey(c);
      return true;
    }
  }
  return false;
}

}  // namespace talvex::screen
