// `tvxfile journal DIR-OR-DREC.FIL [--format ledger|beancount] [--from YYYY-MM-DD]
// [--to YYYY-MM-DD] [-o FILE]`: the book as a plain-text accounting journal.
//
// Every live transaction dated within --from..--to (both included) becomes one entry, in order
// of date, then record identifier (a run of digits compared as a number, so 9 comes before 10
// and S999 before S1000), then storage order. An entry carries the date, a mark from the audit
// mark ("c" checked: cleared "*", "p" paid: pending "!", none: no mark), the reference as its
// code, the customer or supplier as payee, the narrative, and as tags/metadata the record
// identifier (id), the quantity when not 0, the VAT code's name when the VAT field holds a code
// (vat) and the kind label of a record that has one (kind). Its postings balance to zero:
//
//   Assets:ACCOUNT                        the gross amount, + in, - out (no account:
//                                         Equity:Unassigned)
//   Income:GROUP:TYPE or Expenses:...     the net amount, the other way round
//   Liabilities:VAT:Output / :Input       the VAT of an incoming / outgoing entry
//
// Figures follow the balance report: VAT is an amount above 0.009 rounded to cents (a VAT code,
// a negative value or VAT switched off posts none, and the net is then the gross); standing-order
// masters and superseded edited copies are not posted but listed as comments, so every record is
// accounted for. A category is one balance report line: type group and type. Without a type group
// GROUP is "Ungrouped"; without a type the account is Income:GROUP / Expenses:GROUP; with neither
// (transfer legs, brought-forward transfer totals) it is Equity:Transfers. When TPGROUP.TXT exists
// the type's substitute name sits between group and type (GROUP:SUBSTITUTE:TYPE), so the
// substitute groups are parent accounts. A category goes under Income when its postings over the
// exported period add up to a credit, else under Expenses (a refund of an expense stays an
// expense); the choice is made for each category, so the types of one substitute group may stand
// under both.
//
// Two transfer legs stored one after the other (equal date, amount and VAT, different accounts,
// opposite directions, neither edited, invoiced, a summary or a standing order) make one entry
// moving the gross between the two asset accounts; a leg without its partner posts its net to
// Equity:Transfers. Summary records of a block delete are entries like any other, dated the day
// before the deleted period, so the balances stay what they were.
//
// Names: the table texts (12 characters, trailing spaces removed) in UTF-8. Ledger format keeps
// them as they are, with ":" replaced by "-" and runs of spaces made one; beancount format makes
// each word start with a capital and joins the words (letters and digits of ASCII, accented
// letters without their accents) with "-". A
// name that two entries of one table share, or that is empty, gets the entry number ("Bank 3",
// "Bank-3"; "Account 7"). Amounts have two decimals; beancount amounts are in GBP, with an open
// directive for every account on the first date exported. The same data base gives the same
// bytes. Memory does not grow with the number of transactions (the date order is made by
// ExternalSort).
//
// Exit status: 0 written; 1 the record file is damaged (what could be read is written, the
// problems are on standard error) or the output could not be written; 2 wrong arguments or a data
// base that cannot be read.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace talvex::tools {

// `args` are the words after "journal".
int journalCommand(const std::vector<std::string>& args, std::ostream& err);

}  // namespace talvex::tools
