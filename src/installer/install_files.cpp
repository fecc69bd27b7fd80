/*
 * Works out the contents of a new data base from the form values, without touching a file. The two
 * target functions give the stored directory and its bare name, and dosDirectory derives from the
 * former the path used for writing. The remaining functions produce the table lines, the control
 * line and the packed counters record.
 */
#include "installer/install_files.h"
#include "platform/text.h"

#include <cmath>
#include <cstdio>

namespace talvex::installer {

using platform::withoutSpaces;
namespace {


}  // namespace

InstallTarget fullInstallTarget(const InstallForm& form) {
  InstallTarget target;
  target.directoryName = withoutSpaces(form.directory);
  target.installDirectory = std::string(1, platform::upperAscii(form.drive)) + ":\\" + target.directoryName;
  // Drive, colon, backslash and a name of 8 characters make exactly 11.
  if (target.installDirectory.size() > 11) target.installDirectory.resize(11);
  if (target.directoryName.empty()) target.installDirectory.resize(2);
  return target;
}

InstallTarget newDataBaseTarget(const std::string& parameter) {
  InstallTarget target;
  target.installDirectory = parameter.substr(0, 11);
  target.directoryName = withoutSpaces(parameter.size() > 3 ? parameter.substr(3) : "");
  // A blank name leaves only the drive and colon, so "C:\" followed by spaces becomes "C:".
  if (target.directoryName.empty()) target.installDirectory.resize(2);
  return target;
}

std::string dosDirectory(const InstallTarget& target) {
  return withoutSpaces(target.installDirectory);
}

std::string vatRateText(double rate) {
  // Tenths rounded half away from zero on the decimal value; the small nudge keeps a rate such
  // as 0.05 (binary 0.04999...) rounding up as it reads.
  double tenths = rate * 10.0;
  // For example 17.25 gives 172.5 tenths, which becomes 173 and prints as "17.3"; -17.25 prints as
  // "-17.3".
  tenths = tenths < 0 ? -std::floor(-tenths + 0.5 + 1e-9) : std::floor(tenths + 0.5 + 1e-9);
  long long whole = static_cast<long long>(std::fabs(tenths));
  char text[48];
  // The sign is printed separately because the whole part may be zero: -0.5 gives -5 tenths, and 5
  // / 10 alone would lose the minus.
  std::snprintf(text, sizeof text, "%s%lld.%lld", tenths < 0 ? "-" : "", whole / 10, whole % 10);
  return text;
}

std::vector<std::string> vatTableLines(double rate) {
  return {platform::paddedTo(vatRateText(rate), 12), "No Vat      ", "Zero Rated  "};
}

std::vector<std::string> typeTableLines(bool useVat) {
  std::vector<std::string> lines{std::string(14, ' ')};
  if (useVat) {
    lines.push_back("VAT Payment   ");
    lines.push_back("VAT Receipt   ");
  }
  return lines;
}

std::vector<std::string> blankTableLines() { return {std::string(14, ' ')}; }

std::string controlLine(bool useVat) {
  std::string line = "0000000000010000";
  if (!useVat) line[9] = '1';
  return line;
}

// A blank field, which runInstallForm hands back as ' ', therefore counts as using VAT.
bool usesVat(const InstallForm& form) { return form.useVat != 'n'; }

shell::CountersBytes freshCountersRecord(const std::string& userName, std::int32_t installDay,
                                         const std::string& installDirectory) {
  shell::CountersRecord record;
  record.userName = userName.substr(0, 25);
  record.installDate = installDay;
  record.idCounter = 1;
  record.dataDirectory = installDirectory.substr(0, 11);
  record.standingOrderCounter = 1;
  return shell::packCountersRecord(record);
}

}  // namespace talvex::installer
