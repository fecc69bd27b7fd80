// Help pages, field help, the message window and the About box.
//
// All are modal windows that close when the user acknowledges them.
//
// Help pages: one text file per topic in `controlSettings.helpDirectory`, named
// helpDirectory + "\help" + letter + ".tvx" where the letter's code is the topic + 14 (topic 51
// is A, 68 is R, 70 is T); names are case-blind. When helpDirectory is empty the page is looked
// for in the current directory. A missing or unreadable page shows nothing.
//
// Field help: TVXHELP.FIL in helpDirectory, a record file keyed by a 3-digit line number
// ("001"); a record is a string of 3 (the number) then a string of up to 55 (the text). Help
// number n owns lines 8n-7 to 8n; a line of 2 characters or fewer is a spacer and not shown.
// A missing file or missing lines show only what was found (no file: just the empty lines).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace talvex::shell {

// " TALVEX message " window: an empty line, `text`, an empty line and the button "  ~O~K  ".
// Returns when it is closed (Enter, Esc, O or Alt+O). While a message sink is set, the text goes
// to the sink instead and nothing is shown (a run without a screen, such as talvex --report).
void showMessage(const std::string& text);
using MessageSink = std::function<void(const std::string& text)>;
// Sets the sink (an empty one: messages are shown again).
void setMessageSink(MessageSink sink);
// The same window; returns false when Esc closed it (or a sink took the text), true for the
// button.
bool showMessageUnlessEscaped(const std::string& text);

// The help page of `topic` (51..70) in a scrolling read-only window from column 5, row 5 to
// column 74, row 21, titled "TALVEX help"; arrows and page keys scroll, Esc or Enter closes.
void showHelpPage(int topic);
// The DOS name of the page of `topic`: helpDirectory + "\help" + letter + ".tvx".
std::string helpPageName(int topic);
// Reads the page's lines (up to 255 characters each; CR LF or LF). False when the file cannot
// be opened or read.
bool readHelpPage(int topic, std::vector<std::string>& lines);

// The field help window of `helpNumber`, titled " TALVEX help "; number 0 shows nothing.
void showFieldHelp(int helpNumber);
// The lines that window shows: an empty line, each found line of more than 2 characters centred
// in 57 characters, an empty line.
std::vector<std::string> fieldHelpLines(int helpNumber);
// Centres `text` in `width` characters (extra space on the right; longer text is cut).
std::string centreText(const std::string& text, int width);

// Makes showFieldHelp the F1 help of every form.
void installFieldHelp();

// TVXHELP.FIL access: open helpDirectory + "\TVXHELP", key 0 (read-only: the file is only
// read, so a write-protected copy serves too); read one line record into `text` (returns the
// record's length, 0 when not found or for a number outside 1..999); close.
bool openHelpFile();
int readHelpLine(int lineNumber, std::string& text);
void closeHelpFile();

// The About box: a message window with OK showing an empty line, "Version 2.3 of the TALVEX
// Business Activity Recorder" centred in 62, a line of one space, the open books
// (`openBooksText`) centred in 62, and an empty line.
void showAboutBox();
// Which books are open: "Books of " + the user name + " in " + dataDirectory, the name part left
// out when there is none; the current directory stands in for a data directory the counters did
// not give. The About box shows it; the main program puts it in the terminal window's title.
std::string openBooksText();

}  // namespace talvex::shell
