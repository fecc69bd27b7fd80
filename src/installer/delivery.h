// Where the installer finds its delivery floppy, and the host set-up around it.
//
// The delivery directory holds the help files (TVXHELP.FIL, HELPA.TVX ...) and the main program
// (talvex). It is, in this order: the directory named by TALVEX_DELIVERY; the directory of the
// installer program itself when it holds TVXHELP.FIL (the build's "delivery" directory); the
// "share/talvex/delivery" directory beside the installer's "bin" (where `make install` puts the
// files); else the current directory, as on the floppy.
#pragma once

#include <string>

namespace talvex::installer {

// The delivery directory as a host path; empty for the current directory.
std::string findDeliveryDirectory();

// Makes the relative host paths of the environment (TALVEX_HOME, TALVEX_DRIVE_x, TALVEX_KEYS,
// TALVEX_SCREEN, TALVEX_SOUND_LOG, TALVEX_PRINTER, TALVEX_DELIVERY) absolute, so that changing
// to the delivery directory later does not move them.
void anchorEnvironmentPaths();

// Changes the current directory to the delivery directory (nothing for an empty one). False
// when it cannot.
bool enterDeliveryDirectory(const std::string& hostDirectory);

}  // namespace talvex::installer
