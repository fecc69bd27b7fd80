// `tvxfile recover IN OUT`: copies every readable live record of a damaged record file IN into
// the new record file OUT, made with IN's key description, and says what was saved and lost.
//
// IN is only read (the store's salvage finds its records without trusting its structure, see
// store/salvage.h). OUT must not exist: it is created, never overwritten. The live records go
// to OUT through the record store in IN's storage order, with their indexes built anew; deleted
// records are left behind, as a backup copy leaves them. Where two live records carry the same
// key 0 (the old copy of an update cut short, or damage), the one key 0's tree names is kept,
// else the later one. Chain members are left out (the store does not build chains; their heads
// are saved as plain records).
//
// Standard output: "saved N records to OUT", the count of deleted records left behind, then one
// "lost: ..." line for each stretch of bytes that could not be read, each record an index names
// that cannot be read, each record left out; "nothing lost" when there is none.
// Exit status: 0 nothing lost, 1 something lost (OUT holds the rest), 2 nothing done: IN
// unreadable as a record file (no header or key table to go by), OUT exists or cannot be
// written (a part-written OUT is removed), or wrong arguments.
#pragma once

#include <ostream>
#include <string>

namespace talvex::tools {

int recoverCommand(const std::string& in, const std::string& out, std::ostream& report,
                   std::ostream& err);

}  // namespace talvex::tools
