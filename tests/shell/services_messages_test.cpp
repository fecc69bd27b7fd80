// Help pages, field help, the message window and the About box, as scripted screens.
#include <filesystem>

#include "screen/form.h"
#include "screen/scripted_backend.h"
#include "services_fixture.h"
#include "shell/control_settings.h"
#include "shell/messages.h"
#include "store/record_file.h"

namespace talvex::shell {
namespace {

using testing::ServicesTest;
using testing::sameScreen;
using testing::shownRows;

// The last snapshot's screen (rows only, header line dropped).
std::string lastShown(const screen::ScriptedBackend& keys) { return shownRows(keys.lastScreen()); }

// Row `row` (1-based) of snapshot `n` (1-based) of the snapshots kept in memory.
std::string snapshotRow(const screen::ScriptedBackend& keys, int n, int row) {
  const std::string& text = keys.snapshotText();
  std::size_t at = 0;
  // Each pass resumes behind the header line it has just passed, so after n passes `at` stands on
  // the first screen row of snapshot n. Running out of headers gives a marker text that shows up
  // in the failed comparison.
  for (int i = 0; i < n; ++i) {
    at = text.find("=== snapshot", at);
    if (at == std::string::npos) return "<no snapshot>";
    at = text.find('\n', at) + 1;
  }
  // Skips row - 1 line ends. The row must exist in the text: a failed find returns npos, and npos
  // + 1 wraps round to 0. The result keeps its trailing spaces, unlike the rows of lastShown().
  for (int r = 1; r < row; ++r) at = text.find('\n', at) + 1;
  return text.substr(at, text.find('\n', at) - at);
}

// The functions under test wait for keys until their window closes, so a test installs its key
// script before the call. By the time the call returns the window is gone; <Snap> in the script
// keeps a copy of the screen while it is still open, and the checks read that copy.
class MessagesTest : public ServicesTest {
 protected:
  void SetUp() override {
    // The base goes first because it resets the working state; the help directory is set after
    // that reset. C:\TALVEX is the temporary directory that dataPath() names on the host.
    ServicesTest::SetUp();
    controlSettings.helpDirectory = "C:\\TALVEX";
  }

  // TVXHELP.FIL with these (line number, text) records.
  void makeHelpFile(const std::vector<std::pair<int, std::string>>& lines) {
    const std::int16_t key3[] = {3, 3, 1, -1};
    // The file name has no directory: the record file lands in the current directory, which the
    // base fixture has made the same as the help directory.
    ASSERT_TRUE(store::createRecordFile("TVXHELP", false, 1, key3));
    store::RecordFileHandle h = store::openRecordFile("TVXHELP", true, 0);
    ASSERT_NE(h, 0);
    for (const auto& [number, text] : lines) {
      std::string key = std::to_string(number);
      // Keys are three digits with leading zeros, so 9 becomes "009". Numbers must stay below
      // 1000: with four digits the unsigned subtraction would wrap to a huge count.
      key.insert(0, 3 - key.size(), '0');
      std::vector<std::uint8_t> record;
      record.reserve(5 + text.size());
      record.push_back(3);
      for (char c : key) record.push_back(static_cast<std::uint8_t>(c));
      // One byte holds the length, so a text may have at most 255 characters.
      record.push_back(static_cast<std::uint8_t>(text.size()));
      record.insert(record.end(), text.begin(), text.end());
      ASSERT_TRUE(store::addRecord(h, record)) << number;
    }
    ASSERT_TRUE(store::closeRecordFile(h));
  }
};

// The window sizes itself to the text: 26 characters, with their own outer spaces, plus one space
// on each side make 28 inside the frame. With its borders it is 30 wide and starts after (80 - 30)
// / 2 = 25 columns.
TEST_F(MessagesTest, MessageWindowShowsTheTextBetweenEmptyLinesWithOk) {
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap>x<Enter>");
  showMessage(" Record ID 12     deleted ");
  EXPECT_TRUE(sameScreen(
            "                         ╔══════ TALVEX message ══════╗\n"
            "                         ║                            ║\n"
            "                         ║  Record ID 12     deleted  ║\n"
            "                         ║                            ║\n"
            "                         ║             OK             ║\n"
            "                         ╚════════════════════════════╝\n", lastShown(keys)));
  EXPECT_EQ(keys.keysLeft(), 0u);  // "x" did not close it, Enter did
  EXPECT_EQ(shownRows(screen::screenText(screen::console().screen())), "");  // screen restored
}

// Each line is centred in 62 and gets one more space at either side, 64 inside the frame. The
// books line has 33 characters, which leaves 29: 14 on the left and 15 on the right, seen as 15
// and 16. A doubled backslash in the literal is one column on the screen.
TEST_F(MessagesTest, AboutBoxShowsTheVersionAndTheOpenBooksCentredIn62) {
  controlSettings.userName = "Upton Joinery";
  controlSettings.dataDirectory = "C:\\SHOP";
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><A-o>");
  showAboutBox();
  EXPECT_TRUE(sameScreen(
"       ╔═════════════════════════ About TALVEX ═════════════════════════╗\n"
            "       ║                                                                ║\n"
            "       ║      Version 2.3 of the TALVEX Business Activity Recorder      ║\n"
            "       ║                                                                ║\n"
            "       ║               Books of Upton Joinery in C:\\SHOP                ║\n"
            "       ║                                                                ║\n"
            "       ║                               OK                               ║\n"
            "       ╚════════════════════════════════════════════════════════════════╝\n", lastShown(keys)));
  // The script holds no Enter or Esc, so <A-o> alone must have closed the box.
  EXPECT_EQ(keys.keysLeft(), 0u);
}

// Spaces around the user name are cut. An empty name drops the word "of" as well, so no gap is
// left in the sentence.
TEST_F(MessagesTest, TheOpenBooksAreNamedWithOrWithoutAUserName) {
  controlSettings.userName = "  Upton Joinery   ";
  controlSettings.dataDirectory = "D:\\BOOKS";
  EXPECT_EQ(openBooksText(), "Books of Upton Joinery in D:\\BOOKS");
  controlSettings.userName = "";
  EXPECT_EQ(openBooksText(), "Books in D:\\BOOKS");
}

// For "abc" in 8 the 5 spare columns split into 2 and 3. Text longer than the width loses its end,
// so the result has the asked width in each of these cases.
TEST(CentreText, PadsBothSidesWithTheOddSpaceOnTheRight) {
  EXPECT_EQ(centreText("abc", 8), "  abc   ");
  EXPECT_EQ(centreText("abcd", 8), "  abcd  ");
  EXPECT_EQ(centreText("abcdefghij", 8), "abcdefgh");
  EXPECT_EQ(centreText("", 3), "   ");
}

// ---- Help pages ----

TEST_F(MessagesTest, HelpPageLettersFollowTheTopicNumber) {
  // The letter is 'A' plus the topic number less 51: 68 gives 'A' + 17, which is 'R'. The later
  // tests rely on this when they pair topic 52 with HELPB, 53 with HELPC and so on.
  const std::pair<int, char> topics[] = {{51, 'A'}, {68, 'R'}, {70, 'T'}};
  for (const auto& [topic, letter] : topics) {
    EXPECT_EQ(helpPageName(topic), std::string("C:\\TALVEX\\help") + letter + ".tvx");
    // On disk in either case.
    std::string onDisk = std::string(topic == 68 ? "HELP" : "help") + letter +
                         (topic == 68 ? ".TVX" : ".tvx");
    // Topic 68 is stored as HELPR.TVX while helpPageName() returns helpR.tvx, so the page is found
    // only if the lookup ignores case on the host's file system.
    writeFile(dataPath(onDisk), std::string("page ") + letter + "\r\n");
    // A new script for each topic, so that the last screen and the keys left belong to this page
    // and not to the one before.
    screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><Esc>");
    showHelpPage(topic);
    EXPECT_NE(keys.lastScreen().find(std::string("page ") + letter), std::string::npos) << topic;
    EXPECT_EQ(keys.keysLeft(), 0u);
  }
  // Changed only after the loop, whose expected names begin with the help directory.
  controlSettings.helpDirectory = "";
  EXPECT_EQ(helpPageName(51), "helpA.tvx");  // no help directory: the current one
  EXPECT_EQ(helpPageName(20), "");           // no letter
}

TEST_F(MessagesTest, HelpPageWindowFromColumn5Row5ToColumn74Row21) {
  // The page mixes CR LF and bare LF line ends, and both must end a line without showing a
  // character. The tab moves the text to the next stop, 8 columns in.
  writeFile(dataPath("HELPB.TVX"), "First steps\r\n\tindented by a tab\nlast line\r\n");
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><Esc>");
  showHelpPage(52);
  // The frame is 70 columns wide with room for 68 characters and 15 lines. shownRows() drops the
  // blank rows above it, so this literal fixes the columns; the top row is pinned by snapshotRow()
  // in the scrolling test.
  EXPECT_TRUE(sameScreen(
      "    ┌────────────────────────────TALVEX help─────────────────────────────┐\n"
      "    │First steps                                                         │\n"
      "    │        indented by a tab                                           │\n"
      "    │last line                                                           │\n"
      "    │                                                                    │\n"
      "    │                                                                    │\n"
      "    │                                                                    │\n"
      "    │                                                                    │\n"
      "    │                                                                    │\n"
      "    │                                                                    │\n"
      "    │                                                                    │\n"
      "    │                                                                    │\n"
      "    │                                                                    │\n"
      "    │                                                                    │\n"
      "    │                                                                    │\n"
      "    │                                                                    │\n"
      "    └────────────────────────────────────────────────────────────────────┘\n",
      lastShown(keys)));
}

TEST_F(MessagesTest, HelpPageScrollsByLineAndPage) {
  std::string page;
  // With 40 lines against 15 in the window there is room for a line step, a full page step and a
  // last page.
  for (int i = 1; i <= 40; ++i) page += "line " + std::to_string(i) + "\r\n";
  writeFile(dataPath("HELPC.TVX"), page);
  screen::ScriptedBackend& keys =
      screen::installScriptedConsole("<Down><Snap><PgDn><Snap><End><Snap><Esc>");
  showHelpPage(53);
  // Row 6 is the first line inside the window.
  EXPECT_TRUE(snapshotRow(keys, 1, 6).starts_with("    │line 2 ")) << snapshotRow(keys, 1, 6);
  EXPECT_TRUE(snapshotRow(keys, 2, 6).starts_with("    │line 17 ")) << snapshotRow(keys, 2, 6);
  // End puts the last line at the bottom, so the top line is 40 - 15 + 1 = 26.
  EXPECT_TRUE(sameScreen(
      "    ┌────────────────────────────TALVEX help─────────────────────────────┐\n"
      "    │line 26                                                             │\n"
      "    │line 27                                                             │\n"
      "    │line 28                                                             │\n"
      "    │line 29                                                             │\n"
      "    │line 30                                                             │\n"
      "    │line 31                                                             │\n"
      "    │line 32                                                             │\n"
      "    │line 33                                                             │\n"
      "    │line 34                                                             │\n"
      "    │line 35                                                             │\n"
      "    │line 36                                                             │\n"
      "    │line 37                                                             │\n"
      "    │line 38                                                             │\n"
      "    │line 39                                                             │\n"
      "    │line 40                                                             │\n"
      "    └────────────────────────────────────────────────────────────────────┘\n",
      lastShown(keys)));
}

TEST_F(MessagesTest, AMissingOrUnreadableHelpPageShowsNothing) {
  screen::ScriptedBackend& keys = screen::installScriptedConsole("");  // a key read would throw
  showHelpPage(54);
  std::filesystem::create_directories(dataPath("HELPE.TVX"));  // a directory, not a file
  showHelpPage(55);
  showHelpPage(0);
  EXPECT_EQ(keys.snapshotCount(), 0);
}

// ---- Field help ----

TEST_F(MessagesTest, FieldHelpShowsTheEightLinesOfItsNumberWithoutSpacers) {
  makeHelpFile({{16, "belongs to number 2"},
                {17, "Type the amount of money"},
                {18, "ab"},  // 2 characters: a spacer
                {19, "abc"},
                {20, ""},
                {24, "Last line of number 3"},
                {25, "belongs to number 4"}});
  // Texts shorter than three characters are left out, so "ab" goes and "abc" stays. An empty line
  // is then added before the first and after the last one kept.
  EXPECT_EQ(fieldHelpLines(3),
            (std::vector<std::string>{"", centreText("Type the amount of money", 57),
                                      centreText("abc", 57), centreText("Last line of number 3", 57),
                                      ""}));
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><Enter>");
  showFieldHelp(3);
  EXPECT_TRUE(sameScreen(
      "         ╔═══════════════════════ TALVEX help ═══════════════════════╗\n"
      "         ║                                                           ║\n"
      "         ║                 Type the amount of money                  ║\n"
      "         ║                            abc                            ║\n"
      "         ║                   Last line of number 3                   ║\n"
      "         ║                                                           ║\n"
      "         ║                            OK                             ║\n"
      "         ╚═══════════════════════════════════════════════════════════╝\n",
      lastShown(keys)));
}

TEST_F(MessagesTest, FieldHelpWithoutItsFileShowsOnlyTheEmptyLines) {
  EXPECT_EQ(fieldHelpLines(3), (std::vector<std::string>{"", ""}));
  // The window opens even without any help text, so it still needs a key to close it. That uses up
  // the script, and a further key read would find nothing.
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap><Esc>");
  showFieldHelp(3);
  EXPECT_NE(keys.lastScreen().find(" TALVEX help "), std::string::npos);
  showFieldHelp(0);  // shows nothing and reads no key
  EXPECT_EQ(keys.snapshotCount(), 1);
}

TEST_F(MessagesTest, F1InAFormShowsTheFieldsHelp) {
  makeHelpFile({{9, "Help of number two"}});
  installFieldHelp();
  // F1 opens the help over the running form and the snapshot is taken there. Enter closes the
  // help; Esc then reaches the form and ends it with kFormEsc.
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<F1><Snap><Enter><Esc>");
  screen::Form form;
  int field = form.addText(10, 3, 8, 8, "Ref");
  form.setHelp(field, "reference", 2);
  EXPECT_EQ(form.run(), screen::kFormEsc);
  EXPECT_NE(keys.lastScreen().find(centreText("Help of number two", 57)), std::string::npos);
  EXPECT_NE(keys.lastScreen().find(" TALVEX help "), std::string::npos);
  // The default field help is not tied to this form and would outlive the test, so it is cleared
  // for the forms of later tests.
  screen::setDefaultFieldHelp(nullptr);
}

}  // namespace
}  // namespace talvex::shell
