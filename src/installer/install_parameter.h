// The installer's command line.
//
// All arguments are joined, each followed by one space, upper-cased (ASCII letters only) and cut
// to 12 characters. An empty result asks for a full installation. Otherwise the text must start
// with a drive letter from C to H followed by ":\" and be at least 7 characters long (the
// trailing space of the joining counts); it then asks for one further empty data base in that
// directory. Any other text is refused: the caller beeps and ends without writing anything.
//
// Not an error: lower-case input ("c:\abc" is "C:\ABC "), several arguments ("C:\MY DIR" given
// as two words is "C:\MY DIR "), a text longer than 12 characters (it is cut first, then
// checked).
#pragma once

#include <string>
#include <vector>

namespace talvex::installer {

enum class InstallMode { kFull, kNewDataBase, kRefused };

inline constexpr int kParameterMax = 12;

// The joined, upper-cased, cut parameter text.
std::string joinParameters(const std::vector<std::string>& arguments);

// The mode a joined parameter text asks for.
InstallMode checkParameter(const std::string& parameter);

}  // namespace talvex::installer
