#!/usr/bin/env python3
"""tvxfile journal and tvxfile csv on the hand-made book of export_book.py.

Usage: export_golden_test.py --installer P --tvxfile P

Checks the ledger and beancount journals and the CSV against golden/book.ledger,
golden/book.beancount and golden/book.csv (TALVEX_UPDATE_SNAPSHOTS=1 rewrites them, for review
before they are committed); that a second run gives the same bytes and that no file of the data
base changed; --from/--to, -o, the substitute level of TPGROUP.TXT, a book without VAT and wrong
arguments; and, where hledger, ledger and bean-check are installed, that they accept the journals
and that hledger's balances are the figures worked out by hand from the book's records.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

import export_book

HERE = pathlib.Path(__file__).resolve().parent
GOLDEN = HERE / "golden"


def run(cmd, **kw):
    return subprocess.run([str(c) for c in cmd], capture_output=True, timeout=120, **kw)


def snapshot(data):
    """Every file of the data base: bytes and extended attributes."""
    out = {}
    for p in sorted(data.iterdir()):
        attrs = {}
        try:
            attrs = {a: os.getxattr(p, a) for a in os.listxattr(p)}
        except OSError:
            pass
        out[p.name] = (p.read_bytes(), attrs, p.stat().st_mtime_ns)
    return out


def compare_golden(name, actual, problems):
    path = GOLDEN / name
    if os.environ.get("TALVEX_UPDATE_SNAPSHOTS") == "1":
        GOLDEN.mkdir(exist_ok=True)
        path.write_bytes(actual)
        return
    if not path.exists():
        problems.append(f"{name}: no golden file")
        return
    expected = path.read_bytes()
    if expected != actual:
        (HERE / "golden" / (name + ".actual")).write_bytes(actual)
        e, a = expected.splitlines(), actual.splitlines()
        line = next((i for i in range(min(len(e), len(a))) if e[i] != a[i]), min(len(e), len(a)))
        problems.append(f"{name}: differs from line {line + 1} (actual written beside it)")


def hledger_balances(journal):
    r = run(["hledger", "-f", journal, "bal", "--flat", "--no-total", "-O", "csv"])
    if r.returncode != 0:
        return None, r.stderr.decode(errors="replace")
    rows = {}
    for line in r.stdout.decode().splitlines()[1:]:
        account, _, amount = line.partition(",")
        rows[account.strip('"')] = amount.strip('"')
    return rows, ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True)
    parser.add_argument("--tvxfile", required=True)
    args = parser.parse_args()
    tvxfile = pathlib.Path(args.tvxfile).resolve()
    problems = []
    root = pathlib.Path(tempfile.mkdtemp(prefix="talvex-export-"))
    try:
        home, data = export_book.make_book(pathlib.Path(args.installer).resolve(), tvxfile, root)
        before = snapshot(data)

        outputs = {}
        for name, cmd in (("book.ledger", ["journal", data]),
                          ("book.beancount", ["journal", data, "--format", "beancount"]),
                          ("book.csv", ["csv", data])):
            r = run([tvxfile] + cmd)
            if r.returncode != 0:
                problems.append(f"{name}: exit {r.returncode}: {r.stderr.decode(errors='replace')}")
            outputs[name] = r.stdout
            compare_golden(name, r.stdout, problems)
            again = run([tvxfile] + cmd)
            if again.stdout != r.stdout:
                problems.append(f"{name}: a second run gave other bytes")
            # DREC.FIL named itself gives the same export.
            direct = run([tvxfile, cmd[0], data / "DREC.FIL"] + cmd[2:])
            if direct.stdout != r.stdout:
                problems.append(f"{name}: DIR/DREC.FIL gave another export than DIR")

        # -o FILE writes what standard output gets; -o onto a file of the data base is refused.
        out_file = root / "out.ledger"
        r = run([tvxfile, "journal", data, "-o", out_file])
        if r.returncode != 0 or r.stdout or out_file.read_bytes() != outputs["book.ledger"]:
            problems.append(f"-o FILE: exit {r.returncode}, file differs from standard output")
        # A device is written, never replaced; a failed write is status 1.
        r = run([tvxfile, "journal", data, "-o", "/dev/null"])
        if r.returncode != 0 or not pathlib.Path("/dev/null").is_char_device():
            problems.append(f"-o /dev/null: exit {r.returncode}")
        if pathlib.Path("/dev/full").exists():
            r = run([tvxfile, "csv", data, "-o", "/dev/full"])
            if r.returncode != 1 or b"cannot write" not in r.stderr:
                problems.append(f"-o /dev/full: exit {r.returncode}, {r.stderr!r}")
        for target in ("DREC.FIL", "TACTYPE.TXT"):
            r = run([tvxfile, "csv", data, "-o", data / target])
            if r.returncode != 2:
                problems.append(f"-o {target} of the data base: exit {r.returncode}, expected 2")
        if snapshot(data) != before:
            problems.append("a file of the data base changed")

        # --from/--to keep the entries of those days: 3, 10, the pair 11/12 and 13.
        r = run([tvxfile, "journal", data, "--from", "2024-01-07", "--to", "2024-01-09"])
        ids = [l.split(": ")[1] for l in r.stdout.decode().splitlines() if l.startswith("    ; id: ")]
        if r.returncode != 0 or ids != ["3", "10", "11", "13"]:
            problems.append(f"--from/--to: exit {r.returncode}, entries {ids}")

        # Wrong arguments: usage on standard error, status 2, nothing on standard output.
        for bad in (["journal"], ["journal", data, "--format", "gnucash"],
                    ["journal", data, "--from", "2024-02-30"], ["journal", data, "--to"],
                    ["journal", data, "--bogus"], ["csv", data, "extra"],
                    ["journal", root / "nowhere"]):
            r = run([tvxfile] + bad)
            if r.returncode != 2 or r.stdout or not r.stderr:
                problems.append(f"{' '.join(map(str, bad[:1] + bad[2:]))}: exit {r.returncode}, "
                                f"stdout {r.stdout[:60]!r}")

        # With TPGROUP.TXT the type's substitute name is a level between group and type.
        grouped = root / "grouped"
        shutil.copytree(data, grouped)
        names = ["Others", "Others", "Others", "Others", "Heating", "Others", "Office"]
        (grouped / "TPGROUP.TXT").write_bytes(b"".join(f"{n:<12}\r\n".encode() for n in names))
        text = run([tvxfile, "journal", grouped]).stdout.decode()
        for account in ("Expenses:Overheads:Heating:Fuel oil", "Expenses:Overheads:Office:Stationery",
                        "Income:Income:Others:Sales"):
            if account not in text:
                problems.append(f"TPGROUP.TXT: no posting to {account}")

        # Table lines ended by CR alone, as the program reads them too, give the same names.
        cr_only = root / "cr-only"
        shutil.copytree(data, cr_only)
        for table in cr_only.iterdir():
            if table.suffix.upper() == ".TXT":
                table.write_bytes(table.read_bytes().replace(b"\r\n", b"\r"))
        if run([tvxfile, "journal", cr_only]).stdout != outputs["book.ledger"]:
            problems.append("tables with CR line ends: another journal")

        # VAT switched off: no VAT postings, the category takes the gross.
        novat = root / "novat"
        shutil.copytree(data, novat)
        confile = next(p for p in novat.iterdir() if p.name.upper() == "CONFILE.TXT")
        confile.write_bytes(b"0000000001010000\r\n")
        text = run([tvxfile, "journal", novat]).stdout.decode()
        if "Liabilities:VAT" in text or "Income:Income:Sales" not in text:
            problems.append("without VAT: VAT postings or no Sales category")
        sale = text.split("(INV1)")[1].split("\n\n")[0]
        if "-117.50" not in sale.split("Income:Income:Sales")[1].splitlines()[0]:
            problems.append(f"without VAT the sale's category is not -117.50: {sale!r}")

        check_peers(root, data, tvxfile, outputs, problems)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    for p in problems:
        print("FAIL:", p)
    if not problems:
        print("ok")
    return 1 if problems else 0


# hledger's balances of the hand-made book, added up by hand from export_book.TRANSACTIONS.
EXPECTED_BALANCES = {
    # INV1 +117.50, 2 -47.00, 10 +5.00, 11 -50.00, S14 -30.00, 17 +235.00, 18 +117.50,
    # 19 +1000.00, 20 -40.00.
    "Assets:Bank 2": "1308.00",
    "Assets:Bank 5": "-12.00",            # 21
    "Assets:Savings": "30.00",            # 12 +50.00, 13 -20.00
    "Assets:Visa card": "-80.00",         # 15 (its superseded copy 16 is not posted)
    "Assets:Cash- Till": "-36.00",        # 3 -10, 23 -3, 24 -4, 25 -6, 26 -2, 28 -11
    "Equity:Unassigned": "9.99",          # 22 (incoming, no account)
    "Equity:Transfers": "63.00",          # 13 +20, 20 +40, 23 +3
    "Liabilities:VAT:Output": "-70.00",   # INV1 17.50, 17 35.00, 18 17.50
    "Liabilities:VAT:Input": "7.00",      # 2
    "Expenses:Overheads:Fuel oil": "45.00",   # 2 +40, 3 +10, 10 -5
    "Income:Income:Sales": "-409.99",     # INV1 -100, 17 -200, 18 -100, 22 -9.99
    "Income:B-forward:Sales": "-1000.00",  # 19
    "Expenses:Overheads:Stationery": "133.00",  # S14 30, 15 80, 21 12, 28 11
    "Expenses:Ungrouped:Refunds": "4.00",  # 24
    "Expenses:Overheads": "6.00",          # 25
    "Expenses:Ungrouped 4:Stationery": "2.00",  # 26
}


def check_peers(root, data, tvxfile, outputs, problems):
    ledger_file = root / "book.ledger"
    ledger_file.write_bytes(outputs["book.ledger"])
    if shutil.which("hledger"):
        r = run(["hledger", "-f", ledger_file, "check", "ordereddates"])
        if r.returncode != 0:
            problems.append(f"hledger check: {r.stderr.decode(errors='replace')}")
        rows, error = hledger_balances(ledger_file)
        if rows is None:
            problems.append(f"hledger bal: {error}")
        elif rows != EXPECTED_BALANCES:
            for account in sorted(set(rows) | set(EXPECTED_BALANCES)):
                if rows.get(account) != EXPECTED_BALANCES.get(account):
                    problems.append(f"hledger bal {account}: {rows.get(account)}, expected "
                                    f"{EXPECTED_BALANCES.get(account)}")
    else:
        print("SKIP: hledger is not installed: the journal was not checked with it")
    if shutil.which("ledger"):
        r = run(["ledger", "-f", ledger_file, "bal"])
        if r.returncode != 0 or r.stderr:
            problems.append(f"ledger bal: exit {r.returncode}: {r.stderr.decode(errors='replace')}")
        elif not r.stdout.decode().rstrip().endswith("0"):
            problems.append(f"ledger bal: the total is not 0: {r.stdout.decode()[-80:]!r}")
    else:
        print("SKIP: ledger is not installed: the journal was not checked with it")
    if shutil.which("bean-check"):
        bean = root / "book.beancount"
        bean.write_bytes(outputs["book.beancount"])
        r = run(["bean-check", bean])
        if r.returncode != 0 or r.stdout or r.stderr:
            problems.append(f"bean-check: {(r.stdout + r.stderr).decode(errors='replace')}")
    else:
        print("SKIP: bean-check is not installed: the beancount journal was not checked")


if __name__ == "__main__":
    sys.exit(main())
