"""A small hand-made data base with every kind of record, for the tests of tvxfile's exports.

make_book(installer, tvxfile, root) installs C:\\BOOK under root/home, adds the table entries
below and stores TRANSACTIONS (through tvxfile exec); returns (home, data directory).
"""
import talvex_harness as harness  # tests/support: data bases, table lines, transactions

TODAY = "2024-03-01"

# Codes after the installer's entries: accounts 2 Bank, 3 "Cash: Till", 4 Savings, 5 a second
# "Bank", 6 Visa card; type groups 2 Income, 3 Overheads, 4 "Ungrouped" (the name the journal
# uses for no group), 5 B-forward; types 4 Sales, 5 Fuel oil, 6 Refunds, 7 Stationery (2 and 3
# are VAT Payment and VAT Receipt); customers/suppliers 2 'Acme, "Q"', 3 "Café Röd"; VAT 4
# Exempt (1 is the rate 17.5, 2 No Vat, 3 Zero Rated).
APPENDS = [
    "TACTYPE.TXT|Bank", "TACTYPE.TXT|Cash: Till", "TACTYPE.TXT|Savings", "TACTYPE.TXT|Bank",
    "TACTYPE.TXT|Visa card",
    "TSTYPE.TXT|Income", "TSTYPE.TXT|Overheads", "TSTYPE.TXT|Ungrouped", "TSTYPE.TXT|B-forward",
    "TTYPE.TXT|Sales", "TTYPE.TXT|Fuel oil", "TTYPE.TXT|Refunds", "TTYPE.TXT|Stationery",
    'TCSID.TXT|Acme, "Q"    c', "TCSID.TXT|Café Röd     s",
    "TVAT.TXT|Exempt",
]

# recordId|reference|dd/mm/yyyy|account|cust/supp|type|group|quantity|amount|vat|audit|flags|
# description, in storage order.
TRANSACTIONS = [
    # A sale with VAT, checked, with a quantity; a purchase with VAT, paid, whose narrative holds
    # a ledger comment mark and a payee separator.
    "INV1|INV1|05/01/2024|2|2|4|2|3|117.50|17.50|c|01|Sale of goods, boxed",
    "2|2|06/01/2024|2|3|5|3|0|47.00|7.00|p|00|Heating; oil | tank",
    # Coded VAT (No Vat, Zero Rated); 3 and 10 on one day come in the order 3, 10. 10 is a
    # refund of an expense: its category stays an expense.
    "3|3|07/01/2024|3|0|5|3|0|10.00|0.00002| |00|Oil can",
    "10|10|07/01/2024|2|0|5|3|0|5.00|0.00003| |01|Oil refund",
    # A transfer pair, stored one leg after the other, and a leg without its partner.
    "11|TR1|08/01/2024|2|0|0|0|0|50.00|0| |04|To savings",
    "12|TR1|08/01/2024|4|0|0|0|0|50.00|0| |05|To savings",
    "13|TR2|09/01/2024|4|0|0|0|0|20.00|0| |04|Lost leg",
    # A standing order and a standing transfer (to Savings): masters, not posted; an entry
    # posted from the first.
    "*S/001|SO1|01/01/2024|2|0|7|3|0|30.00|0| |00|Monthly paper",
    "*S/002|SO2|01/01/2024|2|0|4|0|0|25.00|0| |04|Monthly saving",
    "S14|SO1|01/02/2024|2|0|7|3|0|30.00|0| |00|Monthly paper",
    # An edited entry and its superseded copy (not posted).
    "15|15|02/02/2024|6|0|7|3|0|80.00|0| |00|Pens",
    "16|15|02/02/2024|6|0|7|3|0|60.00|0| |02|Pens",
    # To be invoiced; invoiced.
    "17|17|03/02/2024|2|2|4|2|0|235.00|35.00| |11|Invoice to Acme",
    "18|18|04/02/2024|2|2|4|2|0|117.50|17.50|c|21|Paid invoice",
    # Summary records of a block delete: a type's total, and a transfer total (type 0).
    "19|*Sum*|31/12/2023|2|0|4|5|0|1000.00|0.00002| |09|Summary record",
    "20|*Sum*|31/12/2023|2|0|0|0|0|40.00|0.00002| |0C|Summary record",
    # The second account named Bank; no account; no type and no group; a type without a group;
    # a group without a type; the group named Ungrouped; a negative VAT amount (no VAT, as the
    # balance report counts it).
    "21|21|05/02/2024|5|0|7|3|0|12.00|0| |00|Second bank",
    "22|22|06/02/2024|0|0|4|2|0|9.99|0| |01|No account",
    "23|23|07/02/2024|3|0|0|0|0|3.00|0| |00|Untyped",
    "24|24|08/02/2024|3|0|6|0|0|4.00|0| |00|No group",
    "25|25|09/02/2024|3|0|0|3|0|6.00|0| |00|Group only",
    "26|26|10/02/2024|3|0|7|4|0|2.00|0| |00|Ungrouped group",
    "28|28|11/02/2024|3|0|7|3|0|11.00|-1.00| |00|Negative VAT",
    # Deleted: never exported.
    "27|27|12/02/2024|2|0|4|2|0|999.00|0| |01|Deleted",
]
DELETED = ["27"]


def make_book(installer, tvxfile, root):
    home = root / "home"
    home.mkdir()
    data = harness.make_database(installer, home, TODAY, harness.DEFAULT_INSTALL, "BOOK")
    for setting in APPENDS:
        harness.append_line(home, data, setting)
    harness.store_transactions(tvxfile, data, TRANSACTIONS, DELETED)
    return home, data
