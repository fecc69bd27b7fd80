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
using testing::shownRows;

// The last snapshot's screen (rows only, header line dropped).
std::string lastShown(const screen::ScriptedBackend& keys) { return shownRows(keys.lastScreen()); }

class MessagesTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    controlSettings.helpDirectory = "C:\\TALVEX";
  }

  // TVXHELP.FIL with these (line number, text) records.
  void makeHelpFile(const std::vector<std::pair<int, std::string>>& lines) {
    const std::int16_t key3[] = {3, 3, 1, -1};
    ASSERT_TRUE(store::createRecordFile("TVXHELP", false, 1, key3));
    store::RecordFileHandle h = store::openRecordFile("TVXHELP", true, 0);
    ASSERT_NE(h, 0);
    for (const auto& [number, text] : lines) {
      std::string key = std::to_string(number);
      key.insert(0, 3 - key.size(), '0');
      std::vector<std::uint8_t> record{3};
      record.insert(record.end(), key.begin(), key.end());
      record.push_back(static_cast<std::uint8_t>(text.size()));
      record.insert(record.end(), text.begin(), text.end());
      ASSERT_TRUE(store::addRecord(h, record)) << number;
    }
    ASSERT_TRUE(store::closeRecordFile(h));
  }
};

TEST_F(MessagesTest, MessageWindowShowsTheTextBetweenEmptyLinesWithOk) {
  screen::ScriptedBackend& keys = screen::installScriptedConsole("<Snap>x<Enter>");
  showMessage(" Record ID 12     deleted ");
  EXPECT_EQ(lastShown(keys),
            "                        ┌──── TALVEX message ────┐\n"
            "                        │ Record ID 12     deleted │\n"
            "                        │          OK            │\n"
            "                        └──────────────────────────┘\n");
  EXPECT_EQ(keys.keysLeft(), 0u);  // "x" did not close it, Enter did
  EXPECT_EQ(shownRows(screen::screenText(screen::console().screen())), "");  // screen restored
}

}  // namespace
}  // namespace talvex::shell
