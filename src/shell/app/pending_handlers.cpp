/*
 * Gives unbuilt commands an empty function to call; the CommandId parameters are unnamed because
 * no body reads them.
 */
#include "shell/app/pending_handlers.h"

namespace talvex::shell::pending {

void dataEntry() {}
void findEditDelete() {}
void blockDelete() {}
void backup() {}
void restore() {}
void reportInstructions(CommandId) {}
void viewAndScan() {}
void selection(CommandId) {}
void printTables() {}
void tableBrowsing(CommandId) {}
void quickSums(CommandId) {}
void switchDataBase() {}

}  // namespace talvex::shell::pending
