// The pure parts of installation: the parameter check, the target directory, the initial file
// contents, the counters record and the help sources.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer/help_sources.h"
#include "installer/install_files.h"
#include "installer/install_parameter.h"
#include "installer/installer.h"

namespace talvex::installer {
namespace {

// Each argument is followed by a space, and the result is cut to 12 characters. No arguments give
// an empty string but one empty argument gives a space, which is how the mode check below tells a
// full installation from a refused parameter.
TEST(InstallParameter, JoinsUpperCasesAndCuts) {
  EXPECT_EQ(joinParameters({}), "");
  EXPECT_EQ(joinParameters({"c:\\abc"}), "C:\\ABC ");
  EXPECT_EQ(joinParameters({"C:\\MY", "DIR"}), "C:\\MY DIR ");
  EXPECT_EQ(joinParameters({"d:\\longername"}), "D:\\LONGERNAM");  // 12 characters
  EXPECT_EQ(joinParameters({""}), " ");
}

// Arguments pass through joinParameters first, so the lengths include the trailing space and the
// shortest accepted parameter is 7 characters. The rows with a wrong drive or separator all join
// to 8 characters, so it is their form that gets them refused, not their length.
TEST(InstallParameter, CheckTable) {
  struct Case {
    std::vector<std::string> args;
    InstallMode mode;
  };
  const Case cases[] = {
      {{}, InstallMode::kFull},
      {{"C:\\ABC"}, InstallMode::kNewDataBase},   // 7 with its trailing space
      {{"C:\\AB"}, InstallMode::kRefused},        // 6 with its trailing space
      {{"h:\\data"}, InstallMode::kNewDataBase},  // upper-cased before the check
      {{"H:\\DATA"}, InstallMode::kNewDataBase},
      {{"I:\\DATA"}, InstallMode::kRefused},      // drive beyond H
      {{"B:\\DATA"}, InstallMode::kRefused},      // floppies are not offered
      {{"A:\\DATA"}, InstallMode::kRefused},
      {{"C:DATAX"}, InstallMode::kRefused},       // no backslash
      {{"C/\\DATA"}, InstallMode::kRefused},      // no colon
      {{"C:/DATA"}, InstallMode::kRefused},       // a slash is not the backslash
      {{"C:\\", "A", "B"}, InstallMode::kNewDataBase},  // "C:\ A B " joins to 8
      {{""}, InstallMode::kRefused},              // one empty argument is a space
  };
  for (const Case& c : cases) {
    std::string joined = joinParameters(c.args);
    EXPECT_EQ(checkParameter(joined), c.mode) << "parameter \"" << joined << "\"";
  }
}

// Spaces are removed even from inside the directory name, and the drive letter is upper-cased.
TEST(InstallTarget, FullInstallation) {
  InstallForm form;
  form.directory = "MY BKS";
  form.drive = 'd';
  InstallTarget t = fullInstallTarget(form);
  EXPECT_EQ(t.directoryName, "MYBKS");
  EXPECT_EQ(t.installDirectory, "D:\\MYBKS");

  // A name of spaces alone becomes empty, and the target is then the bare drive with no backslash
  // after it.
  form.directory = "   ";
  t = fullInstallTarget(form);
  EXPECT_EQ(t.directoryName, "");
  EXPECT_EQ(t.installDirectory, "D:");
  EXPECT_EQ(dosDirectory(t), "D:");
}

TEST(InstallTarget, NewDataBaseKeepsTheTrailingSpaceButNotInThePath) {
  InstallTarget t = newDataBaseTarget("C:\\ABC ");
  EXPECT_EQ(t.installDirectory, "C:\\ABC ");
  EXPECT_EQ(t.directoryName, "ABC");
  EXPECT_EQ(dosDirectory(t), "C:\\ABC");

  // The name is taken from the whole parameter, the stored directory from its first 11 characters,
  // so here the two differ by the final "I". Eleven is also the room for the directory in the
  // counters record.
  t = newDataBaseTarget("C:\\ABCDEFGHI");  // 12: the stored directory is cut to 11
  EXPECT_EQ(t.installDirectory, "C:\\ABCDEFGH");
  EXPECT_EQ(t.directoryName, "ABCDEFGHI");

  t = newDataBaseTarget("E:\\    ");  // a blank name means the root of the drive
  EXPECT_EQ(t.installDirectory, "E:");
  EXPECT_EQ(t.directoryName, "");
}

TEST(InitialFiles, VatTable) {
  // The rate is padded to the same 12 characters as the two fixed lines.
  EXPECT_EQ(vatTableLines(17.5),
            (std::vector<std::string>{"17.5        ", "No Vat      ", "Zero Rated  "}));
  EXPECT_EQ(vatTableLines(0)[0], "0.0         ");
  EXPECT_EQ(vatRateText(15), "15.0");
  // 0.25 is an exact tie in binary, so it tells this rule apart from rounding half to even, which
  // would give 0.2.
  EXPECT_EQ(vatRateText(0.25), "0.3");  // half away from zero on the decimal value
  // Large rates keep plain digits, with no exponent or grouping.
  EXPECT_EQ(vatRateText(1234567.8), "1234567.8");
}

TEST(InitialFiles, TypesAndControlLineFollowUseVat) {
  // The 14-space line comes first whether or not VAT is used; the VAT types are only added after
  // it.
  EXPECT_EQ(typeTableLines(true), (std::vector<std::string>{std::string(14, ' '),
                                                             "VAT Payment   ", "VAT Receipt   "}));
  EXPECT_EQ(typeTableLines(false), (std::vector<std::string>{std::string(14, ' ')}));
  EXPECT_EQ(blankTableLines(), (std::vector<std::string>{std::string(14, ' ')}));
  // The two lines differ in the tenth character alone, which is 1 when VAT is off. The twelfth is
  // 1 in both.
  EXPECT_EQ(controlLine(true), "0000000000010000");
  EXPECT_EQ(controlLine(false), "0000000001010000");

  InstallForm form;
  form.useVat = 'n';
  EXPECT_FALSE(usesVat(form));
  form.useVat = ' ';  // only "n" switches VAT off
  EXPECT_TRUE(usesVat(form));
}

TEST(InitialFiles, CountersRecordBytes) {
  shell::CountersBytes b =
      freshCountersRecord("A user name of more than 25 letters", 2461056, "C:\\ABC ");
  // Each text field is a length byte followed by fixed room, filled up with zero bytes. The parts
  // add up to 7 + 26 + 4 + 4 + 12 + 2 = 55 bytes.
  std::string expected;
  expected += '\x06';
  expected += "     1";
  expected += '\x19';
  expected += "A user name of more than ";       // 26 bytes: length + 25 characters
  // 2461056 is 0x258D80, stored lowest byte first. The explicit length is needed because the bytes
  // include a zero, which would otherwise end the string.
  expected += std::string("\x80\x8d\x25\x00", 4);    // 2461056 little-endian
  expected += std::string("\x01\x00\x00\x00", 4);    // idCounter 1
  expected += '\x07';
  expected += "C:\\ABC ";
  expected += std::string(4, '\0');                  // 12 bytes
  expected += std::string("\x01\x00", 2);            // standingOrderCounter 1
  // Checks the hand-built expectation itself, so a slip in it is not mistaken for a wrong record.
  ASSERT_EQ(expected.size(), 55u);
  EXPECT_EQ(std::string(b.begin(), b.end()), expected);
}

TEST(Completion, LinesWithAndWithoutDirectory) {
  InstallForm form;
  form.drive = 'c';
  InstallTarget t{"C:\\Books", "Books"};
  // The drive and the directory are shown in upper case, although "c" and "Books" are passed in.
  std::vector<std::string> lines = completionLines(form, t, "");
  const std::vector<std::string> expected{
      "",
      " TALVEX system installed ",
      " Enter C:",
      "       cd\\",
      "       cd\\BOOKS",
      "       TALVEX",
      " ",
      " to start the system - or place in your menu system ",
      " NOTE the program and control files should REMAIN on ",
      " the installed drive and directory. Do not move it ",
      ""};
  EXPECT_EQ(lines, expected);

  // Without a directory the "cd\BOOKS" line goes, which moves TALVEX up to index 4. A host path
  // adds a line just before the closing empty one, so the total stays at 11.
  lines = completionLines(form, InstallTarget{"C:", ""}, "/home/u/C");
  ASSERT_EQ(lines.size(), expected.size());  // one cd line fewer, one host line more
  EXPECT_EQ(lines[4], "       TALVEX");
  EXPECT_EQ(lines[lines.size() - 2], " Data base: /home/u/C ");
}

TEST(HelpSources, FieldHelpParses) {
  FieldHelp help;
  std::string error;
  // Comments and blank lines before the first @ are skipped. Within a help text a blank line
  // counts as a line, but those at its end are dropped, so help 3 has three lines, not five.
  ASSERT_TRUE(parseFieldHelp("# comment\n\n@ 3\nfirst\n\nthird\n\n\n@ 28\nonly\n", help, error))
      << error;
  ASSERT_EQ(help.size(), 2u);
  EXPECT_EQ(help[3], (std::vector<std::string>{"first", "", "third"}));
  EXPECT_EQ(help[28], (std::vector<std::string>{"only"}));
}

// Numbers run from 1 to 124. With eight keys to each number, 125 would end at key 1000, which no
// longer fits three digits. The overlong line has 58 characters.
TEST(HelpSources, FieldHelpFaultsAreNamed) {
  const struct {
    const char* text;
    const char* fragment;
  } cases[] = {
      {"text before\n@ 1\n", "before the first @"},
      {"@ 1\n1\n2\n3\n4\n5\n6\n7\n8\n9\n", "more than 8 lines"},
      {"@ 1\n" "0123456789012345678901234567890123456789012345678901234567\n", "longer than 55"},
      {"@ 0\n", "bad help number"},
      {"@ 125\n", "bad help number"},
      {"@ 2\n@ 2\n", "twice"},
      {"@ 2\ncaf\xc3\xa9\n", "ASCII"},
  };
  for (const auto& c : cases) {
    // A fresh map for each case keeps numbers from an earlier text from causing the "twice" fault.
    FieldHelp help;
    std::string error;
    EXPECT_FALSE(parseFieldHelp(c.text, help, error)) << c.text;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
  }
}

TEST(HelpSources, NamesAndRecords) {
  // The topic is the number that starts the file name; one above 70, or a name without a number,
  // gives 0.
  EXPECT_EQ(pageTopic("51_introduction.txt"), 51);
  EXPECT_EQ(pageTopic("68_first_steps.txt"), 68);
  EXPECT_EQ(pageTopic("71_more.txt"), 0);
  EXPECT_EQ(pageTopic("README"), 0);
  // The letter counts up from A at topic 51: 68 is 17 further on, hence R.
  EXPECT_EQ(pageFileName(51), "HELPA.TVX");
  EXPECT_EQ(pageFileName(68), "HELPR.TVX");
  EXPECT_EQ(pageFileName(70), "HELPT.TVX");
  std::vector<unsigned char> r = helpLineRecord(17, "Some text");
  // The literals are split because a hex escape takes in every hex digit after it: "\x03017" would
  // be read as one escape. The record is key length, key, text length and text.
  EXPECT_EQ(std::string(r.begin(), r.end()), std::string("\x03" "017" "\x09" "Some text"));
  EXPECT_EQ(helpLineRecord(1, std::string(70, 'x')).size(), 60u);  // text cut to 55
}

}  // namespace
}  // namespace talvex::installer
