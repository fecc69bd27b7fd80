// The delivered help: the plain sources under help/ and the files made from them.
//
// Sources (CP437-safe ASCII text):
// - pages/NN_title.txt: the help page of topic NN (51..70); it is delivered as HELPx.TVX where
//   x is the letter whose code is NN + 14 (51 is A, 68 is R, 70 is T). Lines are kept as written
//   (at most 255 characters) and end in CR LF in the delivered file.
// - field_help.txt: the field help. "@ N" starts help number N (1..124); each following line up
//   to the next "@" is one line of N's help, at most 8 lines of at most 55 characters. An empty
//   line is a spacer: it is stored (with no text) and not shown. Lines starting with "#" are
//   comments; empty lines before the first "@" and trailing empty lines of a help are dropped.
//
// TVXHELP.FIL is a record file with one key of type 3, 3 bytes at offset 1: a record is a string
// of 3 (the line number 8N-7+i, three digits, "001") then a string of up to 55 (the text).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace talvex::installer {

struct HelpPage {
  int topic = 0;
  std::vector<std::string> lines;
};

// Field help number -> its lines (at most 8).
using FieldHelp = std::map<int, std::vector<std::string>>;

// Parses field_help.txt. On a fault returns false with `error` naming the line.
bool parseFieldHelp(const std::string& text, FieldHelp& help, std::string& error);

// The topic of a page source name such as "68_first_steps.txt"; 0 when it is not one.
int pageTopic(const std::string& fileName);
// "HELPA.TVX" for 51 ... "HELPT.TVX" for 70.
std::string pageFileName(int topic);

// The record of one help line: length 3, the number in three digits, length n, the text.
std::vector<unsigned char> helpLineRecord(int lineNumber, const std::string& text);

// Reads help/ from `sourceDir` (a host path) and writes HELPx.TVX and TVXHELP.FIL into the
// current directory, TVXHELP.FIL through the record store (an existing one is replaced).
// False with `error` on any fault (a bad source, a failed write).
bool buildDeliveredHelp(const std::string& sourceDir, std::string& error);

}  // namespace talvex::installer
