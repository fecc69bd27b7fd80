// The delivered help built from help/: a page for every topic of the Help menu and the
// first-steps page, and TVXHELP.FIL holding every line of the field help under its number.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "installer/help_sources.h"
#include "store/record_file.h"

namespace talvex::installer {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the CR LF pairs that the page test examines. A file that cannot be opened
// gives an empty string, not an error.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DeliveredHelp : public ::testing::Test {
 protected:
  // The environment variable takes precedence over the built-in source directory. The build runs
  // after the change of directory, so its output lands in the temporary one; a relative source
  // path would then be resolved from there too.
  void SetUp() override {
    const char* source = std::getenv("TALVEX_SOURCE_DIR");
    if (source == nullptr) source = TALVEX_SOURCE_DIR_DEFAULT;
    help_ = fs::path(source) / "help";
    // mkdtemp writes the generated name back into this array, so it cannot be a pointer to a
    // literal.
    char pattern[] = "/tmp/talvex-help-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    out_ = pattern;
    saved_ = fs::current_path();
    fs::current_path(out_);
    std::string error;
    ASSERT_TRUE(buildDeliveredHelp(help_.string(), error)) << error;
  }
  // Runs even when an ASSERT in SetUp fails; an empty saved_ means the directory was not yet
  // changed. The old directory is restored before the temporary one is deleted, and the error code
  // keeps remove_all from throwing.
  void TearDown() override {
    if (!saved_.empty()) fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(out_, ec);
  }
  fs::path help_, out_, saved_;
};

TEST_F(DeliveredHelp, EveryTopicHasItsPageInCrLfLines) {
  for (int topic = 51; topic <= 70; ++topic) {
    fs::path page = out_ / pageFileName(topic);
    ASSERT_TRUE(fs::exists(page)) << page;
    std::string bytes = readFile(page);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << page;
    std::size_t lf = 0;
    // Searching from index 1 keeps lf - 1 in range. The width leaves out the CR: for "ab\r\n" lf
    // is 3 and start is 0, giving 2.
    while ((lf = bytes.find('\n', lf + 1)) != std::string::npos) {
      EXPECT_EQ(bytes[lf - 1], '\r') << page;
      std::size_t start = bytes.rfind('\n', lf - 1);
      start = start == std::string::npos ? 0 : start + 1;
      EXPECT_LE(lf - 1 - start, 68u) << page << ": wider than the help window";
    }
  }
  EXPECT_NE(readFile(out_ / "HELPR.TVX").find("FIRST STEPS"), std::string::npos);
}

TEST_F(DeliveredHelp, FieldHelpLinesAreFoundByTheirNumbers) {
  FieldHelp help;
  std::string error;
  ASSERT_TRUE(parseFieldHelp(readFile(help_ / "field_help.txt"), help, error)) << error;
  // Every help number a form gives its fields has text.
  for (int number : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 25, 28}) {
    ASSERT_TRUE(help.count(number) == 1 && !help[number].empty()) << "help " << number;
  }
  store::RecordFileHandle h = store::openRecordFile("TVXHELP", false, 0);
  ASSERT_NE(h, 0) << store::recordFileStatus();
  std::size_t stored = 0;
  for (const auto& [number, lines] : help) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Room for the longest record: 5 bytes before the text and 55 of text. Byte 4 holds the text
      // length.
      std::uint8_t buffer[60] = {};
      char key[4];
      // Each help number owns eight consecutive keys: help 1 has 001 to 008, help 2 has 009 to
      // 016, and help 25 starts at 193.
      std::snprintf(key, sizeof key, "%03d", 8 * number - 7 + static_cast<int>(i));
      std::int16_t length = store::findRecord(h, buffer, key);
      ASSERT_EQ(length, static_cast<std::int16_t>(5 + lines[i].size())) << key;
      EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer + 5), buffer[4]), lines[i]) << key;
      ++stored;
    }
  }
  // The loop proves that no line is missing; the equal count proves that the file holds no further
  // records.
  EXPECT_EQ(store::countRecords(h, 0), static_cast<std::int32_t>(stored));
  std::uint8_t buffer[60];
  EXPECT_EQ(store::findRecord(h, buffer, "016"), 0);  // help 2 has fewer than 8 lines
  store::closeRecordFile(h);
}

}  // namespace
}  // namespace talvex::installer
