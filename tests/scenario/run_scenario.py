#!/usr/bin/env python3
"""A book-keeper's first months with TALVEX, end to end, stage by stage on one data base.

Usage: run_scenario.py --talvex P --installer P --tvxfile P [--only N]

Each stage is one scripted session of talvex (TALVEX_KEYS) on the data base that the stages
before it left, with its own date (TALVEX_TODAY). After each stage the record files are checked
with `tvxfile verify`, the transactions with `tvxfile transactions` against the entries the
stages made, the snapshots against the reviewed references in snapshots/NN_NAME.screen, and the
figures shown (quick sums, balance report, summary totals) against figures worked out here from
the entries (scenario.py), never by the program's own code.

References are compared and written as the scripted-session runner of tests/e2e does
(TALVEX_UPDATE_SNAPSHOTS=1 writes them for review; a mismatch leaves NN_NAME.screen.actual).
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True   # nothing written into the source tree
import scenario as sc  # noqa: E402  (beside this script)
from scenario import Entry  # noqa: E402
import talvex_harness as harness  # noqa: E402  (tests/support: data bases, snapshot comparison)

HERE = pathlib.Path(__file__).resolve().parent

SNAPSHOTS = HERE / "snapshots"


class Failure(Exception):
    pass


class Book:
    """The data base under test and the entries made in it so far."""

    def __init__(self, args, root):
        self.args, self.root = args, root
        self.home = root / "home"
        (self.home / "C").mkdir(parents=True)
        self.floppy = root / "floppy"          # drive A: a USB stick mounted there
        self.floppy.mkdir()
        self.printer = root / "LPT1.PRN"
        self.data = self.home / "C" / "BOOKS"
        self.entries = []
        self.next_id = 1                       # the record identifier the next entry offers

    def drives(self):
        return {"TALVEX_DRIVE_A": str(self.floppy), "TALVEX_PRINTER": str(self.printer)}

    def env(self, today):
        env = harness.base_env(self.home, today)
        env.update(self.drives())
        return env

    def install(self, directory, keys, today):
        try:
            return harness.make_database(self.args.installer, self.home, today, keys, directory,
                                         env=self.drives())
        except harness.SetupError as e:
            raise Failure(str(e))

    def session(self, name, keys, today, cwd=None, want_exit=0):
        """Runs talvex on keys; compares the snapshots with snapshots/NAME.screen."""
        script = self.root / f"{name}.keys"
        script.write_text(keys)
        screen = self.root / f"{name}.screen"
        env = self.env(today)
        env.update(TALVEX_KEYS=str(script), TALVEX_SCREEN=str(screen))
        r = subprocess.run([self.args.talvex], cwd=cwd or self.data, env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        text = screen.read_text(encoding="utf-8") if screen.exists() else ""
        problems = []
        if r.returncode != want_exit:
            problems.append(f"talvex ended with status {r.returncode}, expected {want_exit}: "
                            f"{r.stderr.decode(errors='replace').strip()!r}")
        p = harness.compare(SNAPSHOTS / f"{name}.screen", text, "screen")
        if p:
            problems.append(p)
        if problems:
            raise Failure("; ".join(problems))
        return snapshots(text)

    def tvxfile(self, *words, ok=(0,)):
        r = subprocess.run([self.args.tvxfile, *map(str, words)], capture_output=True,
                           text=True, timeout=60)
        if r.returncode not in ok:
            raise Failure(f"tvxfile {' '.join(map(str, words))} ended with {r.returncode}: "
                          f"{r.stdout.strip()} {r.stderr.strip()}")
        return r.stdout

    def verify_files(self, data=None):
        for f in sorted((data or self.data).glob("*.FIL")):
            self.tvxfile("verify", f)

    def stored(self, data=None, deleted=False):
        """The transactions of DREC.FIL as tvxfile decodes them, split into fields."""
        words = ["transactions", data or self.data] + (["--all"] if deleted else [])
        return [line.split("\t") for line in self.tvxfile(*words).splitlines()]


def snapshots(text):
    """The snapshots of a session, each a list of rows."""
    shots = []
    for part in text.split("=== snapshot ")[1:]:
        shots.append(part.split("\n")[1:-1] if part.endswith("\n") else part.split("\n")[1:])
    return shots


def expect(condition, message):
    if not condition:
        raise Failure(message)


def figure(rows, label):
    """The amount after `label` on the first row that starts with it."""
    for row in rows:
        if row.startswith(label):
            m = re.search(r"(-?\d+\.\d\d)\s*$", row)
            if m:
                return float(m.group(1))
    raise Failure(f"no row starting with {label!r} in:\n" + "\n".join(rows))


def same_money(a, b):
    return abs(round(a, 2) - round(b, 2)) < 0.005


def check_transactions(book, extra=()):
    """Every live record of DREC.FIL against the live entries: account, direction, amount, VAT,
    codes, quantity and description; `extra` lists (reason, count) of records the entries do
    not describe one by one (edited copies and the like)."""
    want = []
    for e in book.entries:
        if not e.live:
            continue
        for account, incoming in e.legs():
            typ = 0 if e.kind == "transfer" else e.type
            group = 0 if e.kind == "transfer" else e.group
            if e.kind == "standing_transfer":    # the type holds the destination account
                typ, group = e.to_account, 0
            code = lambda index: str(index + 1 if index else 0)
            want.append((e.date, code(account), code(e.cust), code(typ), code(group), str(e.qty),
                         f"{e.amount:.2f}", e.vat_text(), incoming, e.audit, e.desc))
    have = []
    for f in book.stored():
        flags = int(f[11], 16)
        if flags & 0x02:          # an edited (superseded) copy
            continue
        have.append((f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], bool(flags & 1),
                     f[10], f[13]))
    missing = [w for w in want if w not in have]
    surplus = [h for h in have if h not in want]
    expect(not missing and not surplus,
           f"DREC.FIL differs from the entries made:\n  missing {missing}\n  surplus {surplus}")


# ---------------------------------------------------------------- the stages

def stage_install(book):
    """The installer's new-data-base mode makes C:\\BOOKS with the business's name."""
    data = book.install("BOOKS", "Upton Joinery<F10>", "2019-01-02")
    expect(data == book.data and data.is_dir(), "no data directory C\\BOOKS")
    for name in ("CONFILE.TXT", "TRACK.FIL", "DREC.FIL", "PACKADD.FIL", "TTYPE.TXT",
                 "TSTYPE.TXT", "TCSID.TXT", "TVAT.TXT", "TACTYPE.TXT"):
        expect((data / name).exists(), f"the installer made no {name}")
    book.verify_files()
    expect(book.stored() == [], "a new data base holds transactions")
    book.session("01_install", "<Snap>x", "2019-01-02")


def table_lines(name, book):
    raw = (book.data / name).read_bytes().decode("cp437")
    return [line.rstrip() for line in raw.split("\r\n")][:-1] if raw else []


def stage_tables(book):
    """Accounts, types, type groups, customers and suppliers with addresses, a VAT description
    and both substitute lists."""
    m = sc.Menu()
    k = m.choose("Tables", "")
    for name in sc.ACCOUNTS[1:]:
        k += f"a{name.lower()}<F10>"
    for name in sc.TYPES[3:]:
        k += f"t{name.lower()}<F10>"
    for name in sc.GROUPS[1:]:
        k += f"g{name.lower()}<F10>"
    addresses = {"Acme": "Acme Furniture Ltd<Tab>1 High Street<Tab>Upton<Tab><Tab>UP1 1AA"
                         "<Tab>01234 100100",
                 "Timberco": "Timberco Sawmills<Tab>Mill Road<Tab>Downham<Tab>Norfolk"
                             "<Tab>DN2 2BB<Tab>01234 200200"}
    for name, kind in sc.CUSTS[1:]:
        k += f"c{name.lower()}<Tab>{kind}<F10>"
        k += (addresses[name] + "<Snap><F10>") if name in addresses else "<Esc>"
    k += "vexempt<F10>"
    # Substitute lists: one line per entry, typed over the default "Others".
    k += "s" + "".join(f"<Home>{g:<6}<Down>" if g != "Others" else "<Down>"
                       for g in sc.TYPE_SUBST[1:]) + "<Snap><F10>"
    k += "l" + "".join(f"<Home>{g:<6}<Down>" if g != "Others" else "<Down>"
                       for g in sc.ACCOUNT_SUBST[1:]) + "<Snap><F10>"
    k += m.choose("Utility", "b") + "<Snap><Esc>"
    k += m.choose("Data", "x")
    book.session("02_tables", k, "2019-01-05")
    expect(table_lines("TACTYPE.TXT", book) == sc.ACCOUNTS, f"accounts: {table_lines('TACTYPE.TXT', book)}")
    expect(table_lines("TTYPE.TXT", book) == sc.TYPES, f"types: {table_lines('TTYPE.TXT', book)}")
    expect(table_lines("TSTYPE.TXT", book) == sc.GROUPS, f"groups: {table_lines('TSTYPE.TXT', book)}")
    expect(table_lines("TCSID.TXT", book) == [f"{n:<12} {c}".rstrip() for n, c in sc.CUSTS],
           f"customers: {table_lines('TCSID.TXT', book)}")
    expect(table_lines("TVAT.TXT", book) == sc.VATS, f"VAT: {table_lines('TVAT.TXT', book)}")
    expect(table_lines("TPGROUP.TXT", book) == sc.TYPE_SUBST,
           f"type substitutes: {table_lines('TPGROUP.TXT', book)}")
    expect(table_lines("AGROUP.TXT", book) == sc.ACCOUNT_SUBST,
           f"account substitutes: {table_lines('AGROUP.TXT', book)}")
    book.verify_files()
    addresses = [l for l in book.tvxfile("records", book.data / "PACKADD.FIL").splitlines()
                 if l.split()[1] == "00"]
    expect(len(addresses) == 2, f"PACKADD.FIL holds {len(addresses)} live addresses, not 2")


def add_entries(book, menu, entries):
    """Keys of Add Data (or Transfer) for each entry; the entries join the book."""
    keys, carried = "", False
    for e in entries:
        if e.kind == "transfer":
            keys += menu.choose("Data", "t") + sc.transfer_keys(e)
            carried = False
            book.next_id += 2
        else:
            keys += menu.choose("Data", "a") + sc.entry_form_keys(e, carried)
            carried = True
            book.next_id += 1
        book.entries.append(e)
    return keys


JANUARY = [
    Entry("20/01/2019", "Oak chairs for Acme", 1, "i", 1175.00, typ=3, group=1, cust=1,
          vat="b", qty=10),
    Entry("20/01/2019", "Pine boards", 1, "o", 470.00, typ=4, group=1, cust=3, vat="b",
          qty=40),
    Entry("20/01/2019", "Diesel", 3, "o", 60.00, typ=5, group=2, cust=4, vat=("actual", 8.94)),
    Entry("20/01/2019", "Repair for Bolt", 2, "i", 45.00, typ=3, group=1, cust=2, vat="n"),
    Entry("20/01/2019", "Children's stool", 1, "i", 80.00, typ=3, group=1, cust=2, vat="z"),
    Entry("20/01/2019", "Safety course", 1, "o", 150.00, typ=5, group=2, vat=("pick", 4)),
    Entry("20/01/2019", "Float for the till", 1, "o", 200.00, vat=None, kind="transfer", to_account=2,
          ref="TR1"),
    Entry("20/01/2019", "Table for Acme", 1, "i", 352.50, typ=3, group=1, cust=1, vat="b",
          qty=1, invoice=True),
]
RENT = Entry("20/01/2019", "Workshop rent", 1, "o", 500.00, typ=6, group=2, vat="z",
             kind="standing")


def stage_january(book):
    """Sales and purchases with each kind of VAT: base rate, typed, none, zero rated, a VAT
    table word; a transfer from the bank to the till."""
    # Invoicing is switched on in CONFILE.TXT (position 12), as the business invoices.
    confile = book.data / "CONFILE.TXT"
    with open(confile, "r+b") as f:
        switches = bytearray(f.read())
        switches[11:12] = b"0"
        f.seek(0)
        f.write(switches)
    m = sc.Menu()
    keys = add_entries(book, m, JANUARY) + "<Snap>"
    # The next Add form is an invoice's; left with Esc.
    keys += m.choose("Data", "a") + "<Snap><Esc>"
    # The rent as a standing order: the message names the master *S/001.
    keys += m.choose("Data", "s") + sc.entry_form_keys(RENT) + "<Snap><Enter>"
    book.entries.append(RENT)
    keys += m.choose("Data", "x")
    book.session("03_january", keys, "2019-01-20")
    book.verify_files()
    check_transactions(book)
    invoiced = [f for f in book.stored() if f[13] == "Table for Acme"]
    expect(len(invoiced) == 1 and int(invoiced[0][11], 16) & 0x10,
           f"the table for Acme is not marked to be invoiced: {invoiced}")
    by_id = {f[0].strip(): f for f in book.stored()}
    expect("*S/001" in by_id and by_id["*S/001"][12] == "*Standing Order*",
           f"no standing order *S/001: {by_id.get('*S/001')}")


def find_by_desc(book, desc):
    return next(e for e in book.entries if e.desc == desc and e.live)


def stage_february(book):
    """Run S/Os posts the rent with today's date; an entry is found and its value corrected
    (the VAT is chosen again for the new amount); a wrong entry is found and deleted."""
    m = sc.Menu()
    keys = m.choose("Data", "r") + "<Snap><F10>"
    posted = Entry("20/02/2019", RENT.desc, RENT.account, RENT.direction, RENT.amount,
                   typ=RENT.type, group=RENT.group, vat=RENT.vat_mode)
    book.entries.append(posted)
    boards = find_by_desc(book, "Pine boards")
    keys += m.choose("Data", "e") + "2<Enter>" + "<Tab>" * 9 + "517.00<Snap><F10>"
    keys += "<Snap><Enter>"          # the VAT list again: the base rate for the new amount
    boards.amount = 517.00
    keys += m.choose("Data", "d") + "4<Enter><Snap><F10><Snap><Enter>"
    find_by_desc(book, "Repair for Bolt").live = False
    keys += "<Snap>" + m.choose("Data", "x")
    book.session("04_february", keys, "2019-02-20")
    book.verify_files()
    check_transactions(book)
    edited = [f for f in book.stored() if int(f[11], 16) & 0x02]
    expect(len(edited) == 1 and edited[0][8] == "470.00",
           f"the edit kept no copy of the old pine boards: {edited}")
    posted_rows = [f for f in book.stored() if f[0].startswith("S") and f[2] == "20/02/2019"]
    expect(len(posted_rows) == 1, f"the rent was not posted once: {posted_rows}")


def report_keys(menu, kind, destination, fields="", script=""):
    """The Report command: kind 0 Summary, 1 Listing, 2 Balance; destination 0 Screen,
    1 Printer, 2 Export; `fields` the keys of the instructions form; OK."""
    keys = menu.choose("Reports", "r") + script + "<Tab>" + "<Down>" * kind
    keys += "<Tab>" + "<Down>" * destination + "<F10>"
    return keys + fields


def stage_reports(book):
    """A balance report on the screen, whose Income, Expenditure, Assets and Debts follow
    from the entries."""
    m = sc.Menu()
    keys = report_keys(m, 2, 0, "<F10>") + "<Snap><Enter>"
    # A listing on the printer: date, reference, account, customer, type; in and out.
    keys += report_keys(m, 1, 1, "<Tab>d<Tab>p<Tab><Tab>p<Tab>p<Tab><Tab><Tab>p<Tab><Tab><Tab>"
                                 "<Tab><Tab><Down><Down><Tab><Tab><Tab><Tab>Ledger<Snap><F10>")
    keys += "<Snap>p"          # the printer is ready: proceed
    # A summary by account exported to drive A, saved as the print script BYACCT.
    keys += report_keys(m, 0, 2, "<Tab>p" + "<Tab>" * 8 + "<Down><Down><Down>"
                                 "<Tab><Tab><Tab>ACCTS<Tab>BYACCT<Snap><F10><Snap><Enter>")
    # A summary on the screen by the account substitute groups (Money, Credit).
    keys += report_keys(m, 0, 0, "<Tab>g" + "<Tab>" * 8 + "<Down><Down><Down><F10>") + "<Snap><Enter>"
    # The saved script again, from Script for report, under a new name.
    keys += m.choose("Utility", "s") + "<Snap><Enter><Snap>" + "<BS>" * 8 + "ACCTS2<Enter><Enter>"
    keys += m.choose("Data", "x")
    shots = book.session("05_reports", keys, "2019-03-02")
    balance = shots[0]
    expect_balance(book, balance)
    grouped = next(shot for shot in shots if shot[2].startswith("Account           Value"))
    sums = sc.account_sums(book.entries)
    want = {}
    for account, (i, o) in sums.items():
        group = sc.ACCOUNT_SUBST[account]
        want[group] = want.get(group, 0.0) + i - o
    for group, value in want.items():
        got = figure(grouped, group)
        expect(same_money(got, value), f"the summary by account group shows {group} {got:.2f}, "
               f"expected {value:.2f}")
    expect(same_money(figure(grouped, " " * 17), sum(want.values())),
           "the summary by account group has the wrong total")
    check_ledger(book)
    check_export(book)


def check_ledger(book):
    """The listing on the printer: one line per stored record, edited copies marked *E* and
    the standing order *S*; its Debit and Credit columns add up to the money in and out."""
    printed = book.printer.read_bytes().decode("cp437").split("\r\n")
    expect("Ledger" in printed[0] and "Upton Joinery" in printed[0],
           f"the ledger's page header: {printed[0]!r}")
    rows = [r for r in printed if re.match(r"\d\d/\d\d/\d\d ", r)]
    expect(len(rows) == len(book.stored()), f"the ledger lists {len(rows)} lines, "
           f"DREC.FIL holds {len(book.stored())} records")
    debit = credit = 0.0
    for r in rows:
        if "*E*" in r or "*S*" in r:
            continue
        d, c = r[55:66].strip(), r[66:77].strip()
        debit += float(d) if d else 0.0
        credit += float(c) if c else 0.0
    sums = sc.account_sums(book.entries)
    want_in = sum(i for i, _ in sums.values())
    want_out = sum(o for _, o in sums.values())
    expect(same_money(debit, want_in) and same_money(credit, want_out),
           f"the ledger's columns add up to {debit:.2f} in and {credit:.2f} out, the entries "
           f"to {want_in:.2f} and {want_out:.2f}")


def check_export(book):
    """The summary by account exported to drive A: one line per account, in less out."""
    script = (book.data / "BYACCT.RPT").read_bytes()
    expect(script.startswith(b"e ") and script.endswith(b"ACCTS\r\n"),
           f"the print script BYACCT.RPT: {script!r}")
    sums = sc.account_sums(book.entries)
    want = [f"{sc.ACCOUNTS[a]:<12},{sc.money(i - o):>10}" for a, (i, o) in sorted(sums.items())]
    for name in ("ACCTS.TXT", "ACCTS2.TXT"):
        path = book.floppy / name
        expect(path.exists(), f"no export file A:\\{name}: {sorted(os.listdir(book.floppy))}")
        lines = path.read_bytes().decode("cp437").split("\r\n")
        expect(lines[:-2] == want and lines[-2:] == ["", ""],
               f"A:\\{name} holds {lines}, expected {want} and an empty line")


def julian(date):
    d, mth, y = (int(n) for n in date.split("/"))
    return harness.julian_day(d, mth, y)


def stage_close_january(book):
    """Backup to drive A (a USB stick), then January closed off: a selection from 01/02/19
    and Block delete, with brought-forward summary records per account and type."""
    m = sc.Menu()
    keys = m.choose("Data", "c") + "<Snap><Enter><Snap><Enter>"
    keys += m.choose("Selection", "s") + "010219<Tab>311219<F10><Enter>"
    keys += m.choose("Data", "b") + "<Snap><Enter>p<Snap><Enter><Snap>p<Snap>"
    keys += m.choose("Selection", "r") + "<Enter>" + m.choose("Data", "x")
    before = book.stored()
    book.session("06_close_january", keys, "2019-03-10")
    # The backup: a compacted copy holding the live records of the day.
    book.tvxfile("verify", book.floppy / "DREC.FIL")
    expect(book.stored(book.floppy / "DREC.FIL") == before,
           "the backup's DREC.FIL does not hold the data base's records")
    # Pair totals of what was deleted, worked out from the entries.
    cut = julian("01/02/2019")
    totals = {}
    for e in book.entries:
        if not e.live or e.kind == "standing" or julian(e.date) >= cut:
            continue
        for account, incoming in e.legs():
            typ = 0 if e.kind == "transfer" else e.type
            sign = 1 if incoming else -1
            a, q, v = totals.get((account, typ), (0.0, 0, 0.0))
            totals[(account, typ)] = (round(a + sign * e.amount, 2), q + sign * e.qty,
                                      round(v + sign * e.vat, 2))
        e.live = False
    sc.GROUPS.append("B-forward")
    bforward = len(sc.GROUPS) - 1
    for (account, typ), (a, q, v) in sorted(totals.items()):
        summary = Entry("31/01/2019", "Summary record", account, "i" if a >= 0 else "o",
                        abs(a), typ=typ, group=bforward if typ else 0, qty=abs(q),
                        vat=("actual", abs(v)) if v else "n", kind="summary")
        book.entries.append(summary)
    summaries = sorted((f[3], f[5], f[8], f[7], f[11]) for f in book.stored()
                       if f[1].strip() == "*Sum*")
    want = []
    for (account, typ), (a, q, v) in totals.items():
        flags = 0x08 | (0x01 if a >= 0 else 0) | (0x04 if typ == 0 else 0)
        want.append((str(account + 1), str(typ + 1 if typ else 0), f"{abs(a):.2f}",
                     str(abs(q)), f"{flags:02x}"))
    expect(summaries == sorted(want), f"summary records {summaries}, expected {sorted(want)}")
    kept = [f for f in book.stored() if f[1].strip() != "*Sum*"]
    expect(all(julian(f[2]) >= cut or f[0].startswith("*S/") for f in kept),
           f"records before 01/02/19 survived: {kept}")
    book.verify_files()
    check_transactions(book)
    expect(table_lines("TSTYPE.TXT", book) == sc.GROUPS,
           f"type groups after Block delete: {table_lines('TSTYPE.TXT', book)}")


CARD = Entry("20/03/2019", "Card payment", 1, "o", 60.00, vat="n", kind="standing_transfer",
             to_account=3)
MARCH = [
    Entry("20/03/2019", "Dresser for Bolt", 2, "i", 235.00, typ=3, group=1, cust=2, vat="b",
          qty=1),
    Entry("20/03/2019", "Oak beams", 1, "o", 94.00, typ=4, group=1, cust=3, vat="b", qty=6),
]


def quick_rows(rows, title):
    """The name and the two figures of each line of a quick sum window."""
    top = next(i for i, r in enumerate(rows) if title in r)
    lines = []
    for r in rows[top + 2:]:
        inner = r[20:54]
        m = re.match(r"(.{13})\s*(-?\d+\.\d\d)\s+(-?\d+\.\d\d)\s*$", inner)
        if not m:
            break
        lines.append((m.group(1).strip(), float(m.group(2)), float(m.group(3))))
    return lines


def expect_quick(rows, title, names, sums, no_entry=False):
    """A quick sum window against the sums worked out from the entries."""
    got = quick_rows(rows, title)
    want = [(names[i], *sums.get(i, (0.0, 0.0))) for i in range(1, len(names))]
    if no_entry:
        want.append(("* No entry", *sums.get(0, (0.0, 0.0))))
    want.append(("", round(sum(w[1] for w in want), 2), round(sum(w[2] for w in want), 2)))
    expect(len(got) == len(want) and all(g[0] == w[0] and same_money(g[1], w[1])
                                         and same_money(g[2], w[2]) for g, w in zip(got, want)),
           f"{title}: shown {got}, expected {want}")


def check_printed_tables(book, offset):
    """Print tables: a line per entry number from 2, with the account, type, type group and
    customer/supplier of that number side by side."""
    printed = book.printer.read_bytes()[offset:].decode("cp437").split("\r\n")
    rows = {int(r[:4]): r for r in printed if re.match(r"\d+ ", r)}
    columns = [sc.ACCOUNTS, sc.TYPES, sc.GROUPS, [f"{n:<12} {c}" for n, c in sc.CUSTS]]
    count = max(len(c) for c in columns)
    expect(sorted(rows) == list(range(2, count + 1)), f"Print tables numbered {sorted(rows)}")
    for number, row in rows.items():
        cells = [row[4 + 14 * k:4 + 14 * (k + 1)].rstrip() for k in range(4)]
        want = [c[number - 1] if number <= len(c) else "" for c in columns]
        expect(cells == want, f"Print tables line {number}: {cells}, expected {want}")


def stage_march(book):
    """A standing transfer (the card paid from the bank each month); Run S/Os posts both
    standing orders; two sales; View & scan marks them checked and paid; the quick sums over
    everything and over a selection of March."""
    m = sc.Menu()
    keys = m.choose("Data", "n") + sc.transfer_keys(CARD) + "<Snap><Enter>"
    book.entries.append(CARD)
    keys += m.choose("Data", "r") + "<Snap><Enter><F10><F10>"
    book.entries.append(Entry("20/03/2019", RENT.desc, RENT.account, RENT.direction,
                              RENT.amount, typ=RENT.type, group=RENT.group, vat=RENT.vat_mode))
    book.entries.append(Entry("20/03/2019", CARD.desc, CARD.account, CARD.direction,
                              CARD.amount, vat=CARD.vat_mode, kind="transfer",
                              to_account=CARD.to_account))
    keys += add_entries(book, m, MARCH)
    # View & scan, newest first: F3 checks the beams, Up, F4 marks the dresser paid.
    keys += m.choose("Reports", "v") + "<Snap><F3><Snap><Up><F4><Snap><Enter>"
    MARCH[1].audit, MARCH[0].audit = "c", "p"
    keys += m.choose("Utility", "a") + "<Snap><Esc>" + "g<Snap><Esc>" + "c<Snap><Esc>"
    keys += "r500<Enter><Snap><Esc>"     # Ref-search by value: the rent
    keys += m.choose("Selection", "s") + "010319<Tab>310319<F10><Enter>"
    keys += m.choose("Utility", "t") + "<Snap><Esc>"
    keys += m.choose("Selection", "r") + "<Enter>"
    keys += m.choose("Utility", "p") + "p"     # Print tables; the printer is ready
    keys += m.choose("Data", "x")
    printed_before = book.printer.stat().st_size
    shots = book.session("07_march", keys, "2019-03-20")
    check_printed_tables(book, printed_before)
    book.verify_files()
    check_transactions(book)
    quick = shots[-5:-2] + shots[-1:]
    found = [r[26:52] for r in shots[-2] if re.match(r".{25}│ \S", r)]
    rents = [e for e in book.entries if e.live and e.amount == 500.00]
    expect(len(found) == len(rents) + 1 and all(r.rstrip().endswith("-500.00") for r in found[1:]),
           f"Ref-search for 500 lists {found}, expected a header and {len(rents)} rents")
    expect_quick(quick[0], "Quick Account", sc.ACCOUNTS,
                 sc.quick_sums(book.entries, "account"))
    expect_quick(quick[1], "Quick GroupType", sc.GROUPS,
                 sc.quick_sums(book.entries, "group"), no_entry=True)
    expect_quick(quick[2], "Quick Customer", [c[0] for c in sc.CUSTS],
                 sc.quick_sums(book.entries, "cust"), no_entry=True)
    in_march = lambda e: julian(e.date) >= julian("01/03/2019")
    expect_quick(quick[3], "Quick Type", sc.TYPES,
                 sc.quick_sums(book.entries, "type", in_march))


def expect_balance(book, rows):
    want = sc.balance_figures(book.entries)
    for label, value in want.items():
        got = figure(rows, label)
        expect(same_money(got, value), f"balance report {label} {got:.2f}, expected {value:.2f}")


def stage_quarter_end(book):
    """The quarter's balance (summary records included); a second backup, which keeps the
    first as DRECB.FIL; an entry deleted by mistake and the backup put back; then a second
    data base, made by the installer, opened with Switch File and given its first entry."""
    first_backup = book.stored(book.floppy / "DREC.FIL")
    dresser = next(f for f in book.stored() if f[13] == "Dresser for Bolt")
    m = sc.Menu()
    # Two screen pages now: each waits for Enter.
    keys = report_keys(m, 2, 0, "<F10>") + "<Snap><Enter><Snap><Enter>"
    # Display: reports on 50 lines, where the same balance fits one page.
    keys += m.choose("Utility", "d") + report_keys(m, 2, 0, "<F10>") + "<Snap><Enter>"
    keys += m.choose("Utility", "d")
    keys += m.choose("Data", "c") + "<Enter><Enter>"
    keys += m.choose("Data", "d") + dresser[0].strip() + "<Enter><F10><Snap><Enter>"
    keys += m.choose("Data", "p") + "<Snap><Enter><Snap><Enter><Snap><Enter>"
    second = book.install("SECOND", "Second Shop<F10>", "2019-03-29")
    keys += m.choose("Utility", "f") + "C:\\SECOND<Enter><Snap><Enter>"
    keys += m.choose("Tables", "a") + "till<F10>" + "tsales<F10>"
    keys += m.choose("Data", "a") + "<Tab>Cash sale<Tab><Tab><Tab>i<Tab><Tab>s<Down><Enter>"
    keys += "<Tab><Tab><Tab>10.00<Tab><Tab>n<F10><Snap>" + m.choose("Data", "x")
    before = book.stored()
    shots = book.session("08_quarter_end", keys, "2019-03-29")
    expect("page   1" in shots[0][0] and "page   2" in shots[1][0],
           "the balance report does not run over two screen pages")
    expect_balance(book, shots[0] + shots[1])
    expect(len(shots[2]) == 50 and "page   1" in shots[2][0], "the 50-line display is not used")
    expect_balance(book, shots[2])
    shots = shots[2:]
    book.verify_files()
    book.verify_files(book.floppy)
    expect(book.stored(book.floppy / "DRECB.FIL") == first_backup,
           "the second backup did not keep the first as DRECB.FIL")
    expect(book.stored() == before and book.stored(book.floppy / "DREC.FIL") == before,
           "Put back did not bring the deleted entry back")
    check_transactions(book)
    book.verify_files(second)
    rows = book.stored(second)
    expect(len(rows) == 1 and rows[0][3] == "2" and rows[0][5] == "4" and rows[0][8] == "10.00"
           and rows[0][9] == "code 2" and rows[0][13] == "Cash sale",
           f"the second data base holds {rows}")
    expect(table_lines("TACTYPE.TXT", book) == sc.ACCOUNTS,
           "the first data base's accounts changed after Switch File")
    expect((second / "TACTYPE.TXT").read_bytes().decode("cp437").split("\r\n")[1].strip()
           == "Till", "the account was not added to the second data base")


STAGES = [stage_install, stage_tables, stage_january, stage_february, stage_reports,
          stage_close_january, stage_march, stage_quarter_end]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--talvex", required=True)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--tvxfile", required=True)
    parser.add_argument("--keep", help="leave the data base in this directory")
    args = parser.parse_args()
    root = pathlib.Path(tempfile.mkdtemp(prefix="talvex-scenario-"))
    book = Book(args, root)
    failed = 0
    try:
        for stage in STAGES:
            name = stage.__name__[len("stage_"):]
            try:
                stage(book)
                print(f"ok: {name}")
            except Failure as f:
                print(f"FAIL: {name}: {f}")
                failed = 1
                break   # the later stages build on this one
    finally:
        if args.keep:
            shutil.rmtree(args.keep, ignore_errors=True)
            shutil.copytree(root, args.keep)
        shutil.rmtree(root, ignore_errors=True)
    return failed


if __name__ == "__main__":
    sys.exit(main())
