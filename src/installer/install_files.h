// What a new data base holds: the directory it goes into, the initial table lines, the control
// line and the counters record, worked out from the installation form.
//
// Pure functions; nothing here touches a file. `installer.h` writes what these return.
#pragma once

#include <string>
#include <vector>

#include "shell/control_settings.h"

namespace talvex::installer {

// The values of the installation form.
struct InstallForm {
  std::string userName;            // up to 30 typed, 25 kept
  std::string directory = "TALVEX";  // up to 8
  char drive = 'C';                // one of "ABCDEFG"
  double vatRate = 17.5;           // 7 places before the point, 1 after
  char useVat = 'y';               // 'y' or 'n'; anything but 'n' means VAT is used
};

// Where the data base goes.
struct InstallTarget {
  // The directory as the counters record stores it (up to 11 characters): drive, ":\" and the
  // name; only the drive and colon ("C:") for the root of a drive. In new-data-base mode it keeps
  // the trailing space of the parameter.
  std::string installDirectory;
  // The directory part alone, spaces removed; empty for the root of a drive.
  std::string directoryName;
};

// The full installation's target: the Directory field without spaces under the Drive field
// (upper-cased), cut to 11; the root of the drive when the field is blank.
InstallTarget fullInstallTarget(const InstallForm& form);
// The new-data-base target from the checked parameter: the parameter cut to 11, and the part
// after "X:\" without spaces; the root of the drive when that part is blank.
InstallTarget newDataBaseTarget(const std::string& parameter);

// The DOS name of the directory the files are written in: `installDirectory` with every space
// removed, the form in which the main program reads it back from the counters record (a host
// file system would otherwise keep the trailing space in the directory's name).
std::string dosDirectory(const InstallTarget& target);

// The rate as written in TVAT.TXT: one decimal (rounded half away from zero), no leading spaces.
std::string vatRateText(double rate);

// The lines of each initial table file, without line ends.
std::vector<std::string> vatTableLines(double rate);
std::vector<std::string> typeTableLines(bool useVat);
std::vector<std::string> blankTableLines();  // TSTYPE.TXT, TCSID.TXT and TACTYPE.TXT

// The CONFILE.TXT line: "0000000000010000", position 10 "1" without VAT.
std::string controlLine(bool useVat);

// True unless the Use VAT? field is "n".
bool usesVat(const InstallForm& form);

// The counters record of a fresh data base: user name cut to 25, the install day, idCounter 1,
// `installDirectory` as stored, standingOrderCounter 1.
shell::CountersBytes freshCountersRecord(const std::string& userName, std::int32_t installDay,
                                         const std::string& installDirectory);

}  // namespace talvex::installer
