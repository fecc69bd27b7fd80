/*
 * Turns the help sources into the delivered files: one CR LF text file for each page topic and a
 * keyed record file for the field help. buildDeliveredHelp drives the work. It checks and writes
 * the pages one by one, then has parseFieldHelp check field_help.txt as a whole before the old
 * TVXHELP.FIL is removed. A fault ends the run with a message in `error`, and page files written
 * before it stay. Output names are relative, so the caller chooses the output directory by making
 * it current.
 */
#include "installer/help_sources.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "store/record_file.h"

namespace talvex::installer {
namespace {

constexpr int kLinesPerHelp = 8;
constexpr std::size_t kHelpTextMax = 55;
constexpr std::size_t kPageLineMax = 255;
constexpr int kHighestHelpNumber = 124;  // 8 x 124 = 992, the last three-digit line number

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) {
    // Sources with CR LF line ends are accepted too; without this the '\r' would fail the
    // asciiOnly test.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

bool readWholeFile(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  text = out.str();
  return !in.bad();
}

// Control characters count as faults, so a tab in a source line is refused as well as any byte
// above 126.
bool asciiOnly(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b >= 32 && b < 127;
  });
}

std::string rightTrimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// Works in one pass, with `current` as the help number that takes the text lines; 0 means no "@"
// line has been met yet. `help` is cleared first and may be partly filled when the result is
// false.
bool parseFieldHelp(const std::string& text, FieldHelp& help, std::string& error) {
  help.clear();
  int current = 0;
  int lineNo = 0;
  for (const std::string& raw : splitLines(text)) {
    ++lineNo;
    std::string line = rightTrimmed(raw);
    // Comment lines are skipped before the ASCII test, so they may hold any bytes. They still
    // count in lineNo, which keeps the reported numbers true to the source file.
    if (!line.empty() && line[0] == '#') continue;
    if (!asciiOnly(line)) {
      error = "line " + std::to_string(lineNo) + ": only printable ASCII is allowed";
      return false;
    }
    if (!line.empty() && line[0] == '@') {
      int number = 0;
      // sscanf skips blanks and stops after the digits, so "@12", "@ 12" and "@ 12 name" all give
      // 12.
      if (std::sscanf(line.c_str() + 1, "%d", &number) != 1 || number < 1 ||
          number > kHighestHelpNumber) {
        error = "line " + std::to_string(lineNo) + ": bad help number";
        return false;
      }
      if (help.count(number) != 0) {
        error = "line " + std::to_string(lineNo) + ": help " + std::to_string(number) + " twice";
        return false;
      }
      current = number;
      // Creates the entry even if no text follows, so that a second "@" line with the same number
      // is caught as a duplicate.
      help[current];
      continue;
    }
    if (current == 0) {
      if (line.empty()) continue;
      error = "line " + std::to_string(lineNo) + ": text before the first @ line";
      return false;
    }
    if (line.size() > kHelpTextMax) {
      error = "line " + std::to_string(lineNo) + ": longer than 55 characters";
      return false;
    }
    help[current].push_back(line);
  }
  // Trailing empty lines go before the count is taken, so eight lines of text followed by blank
  // ones still pass.
  for (auto& [number, lines] : help) {
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.size() > static_cast<std::size_t>(kLinesPerHelp)) {
      error = "help " + std::to_string(number) + ": more than 8 lines";
      return false;
    }
  }
  return true;
}

int pageTopic(const std::string& fileName) {
  // The shortest name that passes has 7 characters: two digits, "_" and ".txt". This test also
  // makes the indexing of the first three characters below valid.
  if (fileName.size() < 7 || fileName.substr(fileName.size() - 4) != ".txt") return 0;
  if (fileName[0] < '0' || fileName[0] > '9' || fileName[1] < '0' || fileName[1] > '9') return 0;
  if (fileName[2] != '_') return 0;
  int topic = (fileName[0] - '0') * 10 + (fileName[1] - '0');
  return (topic >= 51 && topic <= 70) ? topic : 0;
}

std::string pageFileName(int topic) {
  // Topic 51 gives 51 + 14 = 65, the code of 'A'. The range accepted by pageTopic keeps the result
  // between 'A' and 'T'.
  return std::string("HELP") + static_cast<char>(topic + 14) + ".TVX";
}

std::vector<unsigned char> helpLineRecord(int lineNumber, const std::string& text) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", lineNumber % 1000);
  std::string cut = text.substr(0, kHelpTextMax);
  std::string bytes;
  bytes += static_cast<char>(3);
  bytes.append(digits, 3);
  bytes += static_cast<char>(cut.size());
  bytes += cut;
  return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

bool buildDeliveredHelp(const std::string& sourceDir, std::string& error) {
  // Pages.
  std::string pagesDir = sourceDir + "/pages";
  DIR* dir = opendir(pagesDir.c_str());
  if (dir == nullptr) {
    error = "cannot read " + pagesDir;
    return false;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) names.push_back(entry->d_name);
  closedir(dir);
  // readdir gives names in no fixed order; sorting makes the order of writing, and the fault
  // reported first, the same on each run.
  std::sort(names.begin(), names.end());
  std::vector<int> seen;
  for (const std::string& name : names) {
    int topic = pageTopic(name);
    if (topic == 0) continue;
    if (std::find(seen.begin(), seen.end(), topic) != seen.end()) {
      error = "two pages for topic " + std::to_string(topic);
      return false;
    }
    seen.push_back(topic);
    std::string text;
    if (!readWholeFile(pagesDir + "/" + name, text)) {
      error = "cannot read " + name;
      return false;
    }
    std::string out;
    int lineNo = 0;
    for (const std::string& raw : splitLines(text)) {
      ++lineNo;
      std::string line = rightTrimmed(raw);
      if (!asciiOnly(line) || line.size() > kPageLineMax) {
        error = name + " line " + std::to_string(lineNo) + ": not printable ASCII or too long";
        return false;
      }
      out += line + "\r\n";
    }
    std::string target = pageFileName(topic);
    // The line ends are already in `out`, so binary mode is used to write the bytes unchanged.
    std::FILE* file = std::fopen(target.c_str(), "wb");
    if (file == nullptr) {
      error = "cannot create " + target;
      return false;
    }
    bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    // fclose writes out what is still buffered and can fail where fwrite did not, for instance on
    // a full disk. It stands first in the condition so that the file is closed even after a short
    // write.
    if (std::fclose(file) != 0 || !written) {
      error = "cannot write " + target;
      return false;
    }
  }

  // Field help.
  std::string text;
  if (!readWholeFile(sourceDir + "/field_help.txt", text)) {
    error = "cannot read field_help.txt";
    return false;
  }
  FieldHelp help;
  if (!parseFieldHelp(text, help, error)) {
    error = "field_help.txt " + error;
    return false;
  }
  // A missing file is the normal case in a fresh output directory, so ENOENT is not a fault.
  if (unlink("TVXHELP.FIL") != 0 && errno != ENOENT) {
    error = "cannot replace TVXHELP.FIL";
    return false;
  }
  // The key is the three digits of the line number; offset 1 steps over the length byte in front
  // of them.
  const std::int16_t key[] = {3, 3, 1, -1};
  if (!store::createRecordFile("TVXHELP", false, 1, key)) {
    error = "cannot create TVXHELP.FIL (status " + std::to_string(store::recordFileStatus()) + ")";
    return false;
  }
  store::RecordFileHandle h = store::openRecordFile("TVXHELP", true, 0);
  if (h == 0) {
    error = "cannot open TVXHELP.FIL";
    return false;
  }
  bool ok = true;
  for (const auto& [number, lines] : help) {
    for (std::size_t i = 0; i < lines.size() && ok; ++i) {
      // Each help number owns a block of eight line numbers: help 1 has 1 to 8, help 2 has 9 to
      // 16, help 124 has 985 to 992. The limit of eight lines set in parseFieldHelp keeps a help
      // from running into the next block.
      int lineNumber = 8 * number - 7 + static_cast<int>(i);
      std::vector<unsigned char> record = helpLineRecord(lineNumber, lines[i]);
      if (!store::addRecord(h, record)) {
        error = "cannot add help line " + std::to_string(lineNumber) + " (status " +
                std::to_string(store::recordFileStatus()) + ")";
        ok = false;
      }
    }
  }
  // The flush is tested separately so that a failed write is reported; the close below runs on
  // success and failure alike once the file is open.
  if (ok && !store::flushRecordFile(h)) {
    error = "cannot write TVXHELP.FIL";
    ok = false;
  }
  store::closeRecordFile(h);
  return ok;
}

}  // namespace talvex::installer
