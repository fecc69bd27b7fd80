// `tvxfile csv DIR-OR-DREC.FIL [-o FILE]`: every live transaction as one row of RFC 4180 CSV.
//
// A header row, then one row per live record in storage order, lines ending in CR LF, fields in
// UTF-8 (the stored texts are code page 437), without padding, quoted only when they hold a
// comma, a double quote, CR or LF (a quote doubled inside). Columns:
//
//   record_id, reference, date (YYYY-MM-DD), account, direction (in / out), cust_supp, type,
//   type_group, quantity, gross, vat, net (gross - vat), vat_code, audit_mark, kind, narrative
//
// Names are the table texts without trailing spaces ("" for none or for a code beyond its
// table); a standing-transfer master has its destination account as its type. gross, vat and
// net have two decimals; vat is 0.00 when the VAT field holds a code, and vat_code is then that
// VAT table entry's text ("code N" beyond the table); for an amount vat_code is the rate it
// makes of the net, with one decimal (blank when there is no VAT). kind is the kind label
// without asterisks ("Part Transfer", "Summary record", ...; blank for a plain entry).
//
// Exit status as `tvxfile journal`.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace talvex::tools {

// `args` are the words after "csv".
int csvCommand(const std::vector<std::string>& args, std::ostream& err);

}  // namespace talvex::tools
