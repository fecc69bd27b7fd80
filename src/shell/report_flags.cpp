/*
 * Holds three global report switches, false at start and again after resetReportFlags runs.
 */
#include "shell/report_flags.h"

namespace talvex::shell {

bool tallReportDisplay = false;
bool groupTypes = false;
bool groupAccounts = false;

void resetReportFlags() {
  tallReportDisplay = false;
  groupTypes = false;
  groupAccounts = false;
}

}  // namespace talvex::shell
