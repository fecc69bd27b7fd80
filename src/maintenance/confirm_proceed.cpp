/*
 * Puts a two-button warning to the user and gives true only for the proceed value, so whatever
 * else the prompt returns counts as refusal.
 */
#include "maintenance/confirm_proceed.h"

#include "screen/dialogs.h"

namespace talvex::maintenance {

bool confirmProceed() {
  constexpr int kProceed = 1;
  constexpr int kAbort = 0;
  int choice = screen::promptBox(" WARNING ",
                                 {" If you want to continue use proceed ", "          else use abort "},
                                 {{" ~P~roceed ", kProceed}, {" ~A~bort ", kAbort}});
  return choice == kProceed;
}

}  // namespace talvex::maintenance
