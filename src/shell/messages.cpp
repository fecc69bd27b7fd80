/*
 * Puts up the message, help and About windows and reads the two kinds of help behind them. A help
 * page is a text file loaded whole, while field help is gathered from a block of eight records;
 * both take their path from inHelpDirectory. The record file sits behind one shared handle, so
 * readHelpLine finds something only between openHelpFile and closeHelpFile. Messages go to a sink
 * once one is set; the help and About windows do not check it.
 */
#include "shell/messages.h"

#include <array>
#include <utility>

#include "platform/dos_file.h"
#include "platform/text.h"
#include "screen/dialogs.h"
#include "screen/form.h"
#include "screen/scroll_list.h"
#include "shell/control_settings.h"
#include "store/record_file.h"

namespace talvex::shell {

namespace {

constexpr char kMessageTitle[] = " TALVEX message ";
constexpr char kFieldHelpTitle[] = " TALVEX help ";
constexpr char kAboutTitle[] = " About TALVEX ";
constexpr char kAboutText[] = "Version 2.3 of the TALVEX Business Activity Recorder";
constexpr char kHelpPageTitle[] = "TALVEX help";
constexpr int kHelpLineMax = 255;
constexpr int kFieldHelpWidth = 57;
constexpr int kFieldHelpTextMax = 55;

store::RecordFileHandle helpHandle = 0;
MessageSink messageSink;

// A file in the help directory: helpDirectory + "\" + name, or the bare name in the current
// directory when no help directory is known.
std::string inHelpDirectory(const std::string& name) {
  std::string directory = controlSettings.helpDirectory;
  while (!directory.empty() && (directory.back() == '\\' || directory.back() == '/')) {
    directory.pop_back();
  }
  if (directory.empty()) return name;
  if (directory.size() == 2 && directory[1] == ':') return directory + name;  // "A:" + name
  return directory + "\\" + name;
}

// Tabs become spaces up to the next multiple of 8, as a text viewer shows them.
std::string expandTabs(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      // Runs at least once, because a tab already on a multiple of 8 must still advance: from
      // length 2 it fills to 8, from 8 to 16.
      do out += ' '; while (out.size() % 8 != 0);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Topics 51 to 76 give the letters A to Z; any other topic gives an empty name, which readHelpPage
// takes as a failure.
std::string helpPageName(int topic) {
  int letter = topic + 14;
  if (letter < 'A' || letter > 'Z') return std::string();
  return inHelpDirectory(std::string("help") + static_cast<char>(letter) + ".tvx");
}

bool readHelpPage(int topic, std::vector<std::string>& lines) {
  std::string name = helpPageName(topic);
  if (name.empty()) return false;
  // Read into a local vector, so a failed read leaves the caller's `lines` as they were.
  std::vector<std::string> read;
  if (!platform::readTextLines(name, read).ok()) return false;
  lines.clear();
  for (const std::string& line : read) lines.push_back(expandTabs(line.substr(0, kHelpLineMax)));
  return true;
}

void showHelpPage(int topic) {
  std::vector<std::string> lines;
  if (!readHelpPage(topic, lines)) return;
  screen::ListWindow where;
  where.col1 = 5;
  where.row1 = 5;
  where.col2 = 74;
  where.row2 = 21;
  where.title = kHelpPageTitle;
  screen::showScrollList(lines, where);
}

bool openHelpFile() {
  if (helpHandle != 0) store::closeRecordFile(helpHandle);
  // The help file is only read, so a read-only copy serves as well.
  helpHandle = store::openRecordFile(inHelpDirectory("TVXHELP"), false, 0);
  return helpHandle != 0;
}

int readHelpLine(int lineNumber, std::string& text) {
  text.clear();
  if (helpHandle == 0 || lineNumber < 1 || lineNumber > 999) return 0;
  std::string key = std::to_string(lineNumber);
  // The range check above keeps the key at one to three digits, so this unsigned subtraction
  // cannot wrap: 7 becomes "007".
  key.insert(0, 3 - key.size(), '0');
  std::array<std::uint8_t, 256> buffer{};
  int length = store::findRecord(helpHandle, buffer, key);
  if (length <= 0) return 0;
  // Offset 4: the text, a length byte then up to 55 characters, within what was read.
  if (length > 4) {
    // The stored length byte is not relied on: a 60 in a 20-byte record is cut to 55, then to the
    // 15 bytes that follow offset 4.
    int textLength = std::min<int>(buffer[4], kFieldHelpTextMax);
    textLength = std::min(textLength, length - 5);
    if (textLength > 0) text.assign(reinterpret_cast<const char*>(&buffer[5]), textLength);
  }
  return length;
}

void closeHelpFile() {
  if (helpHandle == 0) return;
  store::closeRecordFile(helpHandle);
  helpHandle = 0;
}

std::vector<std::string> fieldHelpLines(int helpNumber) {
  std::vector<std::string> lines{""};
  if (helpNumber > 0) {
    // The result can be ignored: with no handle each readHelpLine returns 0, and just the two
    // empty lines remain.
    openHelpFile();
    int first = 8 * helpNumber - 7;
    for (int n = first; n < first + 8; ++n) {
      std::string text;
      if (readHelpLine(n, text) != 0 && text.size() > 2) {
        lines.push_back(centreText(text, kFieldHelpWidth));
      }
    }
    closeHelpFile();
  }
  lines.push_back("");
  return lines;
}

void showFieldHelp(int helpNumber) {
  if (helpNumber <= 0) return;
  screen::messageBox(kFieldHelpTitle, fieldHelpLines(helpNumber), screen::kOkButton);
}

void installFieldHelp() { screen::setDefaultFieldHelp(showFieldHelp); }

std::string centreText(const std::string& text, int width) {
  if (width <= 0) return std::string();
  if (static_cast<int>(text.size()) >= width) return text.substr(0, width);
  // Integer division puts the odd space on the right: 5 characters in 10 get 2 before and 3 after.
  int left = (width - static_cast<int>(text.size())) / 2;
  std::string out(left, ' ');
  out += text;
  out.resize(width, ' ');
  return out;
}

void showMessage(const std::string& text) {
  if (messageSink) {
    messageSink(text);
    return;
  }
  screen::messageBox(kMessageTitle, {"", text, ""}, screen::kOkButton);
}

void setMessageSink(MessageSink sink) { messageSink = std::move(sink); }

bool showMessageUnlessEscaped(const std::string& text) {
  if (messageSink) {
    messageSink(text);
    return false;  // no one can answer: as Esc
  }
  // promptBox gives this value back for the button; any other result counts as Esc.
  constexpr int kClosedByButton = 1;
  return screen::promptBox(kMessageTitle, {"", text, ""}, {{screen::kOkButton, kClosedByButton}}) ==
         kClosedByButton;
}

std::string openBooksText() {
  std::string name = platform::trimmedRight(controlSettings.userName);
  // For an empty name find_first_not_of gives npos; the min turns that into the name's length, so
  // erase removes nothing.
  name.erase(0, std::min(name.size(), name.find_first_not_of(' ')));
  std::string directory = controlSettings.dataDirectory;
  if (directory.empty()) directory = platform::currentDirectory();
  return name.empty() ? "Books in " + directory : "Books of " + name + " in " + directory;
}

void showAboutBox() {
  screen::messageBox(kAboutTitle,
                     {"", centreText(kAboutText, 62), " ", centreText(openBooksText(), 62), ""},
                     screen::kOkButton);
}

}  // namespace talvex::shell
