// `tvxfile transactions [--all] DIR-OR-DREC.FIL`: one decoded transaction per line.
//
// The argument is a host path: a record file, or a directory whose DREC.FIL (any case) is read.
// Records are listed in storage order, tab-separated: recordId, reference, date as dd/mm/yyyy,
// accountCode, custSuppCode, typeCode, typeGroupCode, quantity, amount (2 decimals), vat
// (4 decimals, or "code N" for a VAT code), auditMark, flags (two hex digits), kind label,
// description. Texts are shown as UTF-8 through the CP437 table (so a tab or line-end byte in a
// text cannot break the line). Deleted records are left out unless --all is given, which adds a
// first column "live" or "deleted".
//
// Exit status: 0 when every record was listed; 1 when the file is damaged (the walk stopped
// early, or a record is shorter than 74 bytes; each is reported on standard error and the rest
// is still listed); 2 when the file cannot be opened as a record file or the arguments are wrong.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "transactions/record/transaction_record.h"

namespace talvex::tools {

// `args` are the words after "transactions".
int transactionsCommand(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err);

// The line of one record (without the live/deleted column and the line end).
std::string transactionLine(const transactions::TransactionRecord& record);

}  // namespace talvex::tools
