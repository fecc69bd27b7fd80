#!/usr/bin/env python3
"""The exports of a tvxgen book of 10,000 transactions checked by the real peers.

Usage: export_peers_test.py --talvex P --tvxfile P --tvxgen P [--transactions N]

- hledger check (with ordereddates: the entries are in date order) and ledger bal accept the
  ledger journal, bean-check the beancount one;
- hledger bal gives each Assets: account the Balance of its account line in the balance report
  (run through the menu, printed), each category account the Balance of its type line,
  Equity:Transfers that of the Transfers line and Liabilities:VAT that of the VAT totals line,
  and every line of the report has its account;
- Python's csv module and sqlite3's .import --csv read the CSV back to the same rows, one per
  transaction `tvxfile transactions` lists, with its identifier, reference, date, quantity,
  amount, kind and narrative.

A peer that is not installed is skipped with a message; the test then ends with status 77
(skipped) after the checks it could make. Balances the report prints wider than its 10
characters are cut there, so a printed Balance of 10 characters is compared with the first 10 of
the journal's.
"""
import argparse
import csv
import io
import pathlib
import shutil
import sqlite3
import subprocess
import sys
import tempfile

import talvex_harness as harness  # tests/support: the environment and the tvxgen data base

TODAY = "2026-01-15"
BALANCE_KEYS = "<Esc>r<Tab><Down><Down><Tab><Down><F10>\n<F10>\n<Enter>\nx\n"


def run(cmd, **kw):
    return subprocess.run([str(c) for c in cmd], capture_output=True, timeout=300, **kw)


def balance_report(talvex, home, data, root):
    """The lines of the printed balance report: (account, type, group, balance text)."""
    (root / "balance.keys").write_text(BALANCE_KEYS)
    env = harness.base_env(home, TODAY)
    env.update(TALVEX_KEYS=str(root / "balance.keys"), TALVEX_PRINTER=str(root / "printer"),
               TALVEX_SCREEN=str(root / "screen"))
    r = run([talvex], cwd=data, env=env, stdin=subprocess.DEVNULL)
    if r.returncode != 0:
        sys.exit(f"FAIL: the balance report did not run (status {r.returncode})")
    lines = []
    for line in (root / "printer").read_bytes().decode("cp437").split("\r\n"):
        if len(line) < 71 or line.startswith("Account "):
            continue
        balance = line[60:71].strip()
        try:
            float(balance)
        except ValueError:
            continue
        lines.append((line[0:12].strip(), line[13:25].strip(), line[26:38].strip(), balance))
    return lines


def same_figure(printed, value):
    text = f"{value:.2f}"
    if text == "-0.00":
        text = "0.00"
    return printed == text or (len(printed) == 10 and text.startswith(printed))


def hledger_balances(journal):
    r = run(["hledger", "-f", journal, "bal", "--flat", "--no-total", "-O", "csv"])
    if r.returncode != 0:
        sys.exit(f"FAIL: hledger bal: {r.stderr.decode(errors='replace')}")
    rows = list(csv.reader(io.StringIO(r.stdout.decode())))[1:]
    return {account: float(amount or 0) for account, amount in rows}


def check_balances(lines, balances, problems):
    """Every report line against its journal account; every journal account against a line."""
    matched = set()

    def expect(printed, accounts, what):
        value = sum(balances.get(a, 0.0) for a in accounts)
        matched.update(accounts)
        if not same_figure(printed, value):
            problems.append(f"{what}: report Balance {printed}, journal {value:.2f} ({accounts})")

    categories = {}
    for account in balances:
        parts = account.split(":")
        if parts[0] in ("Income", "Expenses"):
            group = "" if parts[1] == "Ungrouped" else parts[1]
            typ = parts[-1] if len(parts) > 2 else ""
            categories.setdefault((typ, group), []).append(account)
    transfers = 0
    for account, typ, group, printed in lines:
        if group in ("Sub-total",) or (not account and not typ and not group):
            continue  # sub-totals and the grand total
        if group == "VAT totals":
            expect(printed, ["Liabilities:VAT:Input", "Liabilities:VAT:Output"], "VAT totals")
        elif account == "Transfers" and not typ and not group:
            transfers += 1
            expect(printed, ["Equity:Transfers"], "Transfers")
        elif account and not typ and not group:
            expect(printed, ["Assets:" + account], f"account {account}")
        else:
            found = categories.get((typ, group))
            if not found:
                problems.append(f"type line {typ!r} / {group!r} ({printed}): no journal account")
                continue
            expect(printed, found, f"type line {typ} / {group}")
    for account, value in balances.items():
        if account not in matched and account != "Equity:Transfers" and abs(value) >= 0.005:
            problems.append(f"journal account {account} ({value:.2f}) has no report line")
    if transfers > 1:
        problems.append("more than one Transfers line")
    return len(matched)


def check_csv(tvxfile, data, root, problems):
    r = run([tvxfile, "csv", data])
    if r.returncode != 0:
        problems.append(f"tvxfile csv: exit {r.returncode}")
        return
    (root / "book.csv").write_bytes(r.stdout)
    with open(root / "book.csv", newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    header, body = rows[0], rows[1:]

    listed = run([tvxfile, "transactions", data]).stdout.decode().splitlines()
    if len(listed) != len(body):
        problems.append(f"csv: {len(body)} rows for {len(listed)} transactions")
    for row, line in zip(body, listed):
        f = line.split("\t")
        day, month, year = f[2].split("/")
        want = [f[0].strip(), f[1].strip(), f"{year}-{month}-{day}", f[7], f[8],
                f[12].strip("* ").replace("  ", " "), f[13].strip()]
        got = [row[0], row[1], row[2], row[8], row[9], row[14], row[15]]
        if got != want:
            problems.append(f"csv row {row[0]}: {got}, tvxfile transactions says {want}")
            break

    if not shutil.which("sqlite3"):
        return False
    db = root / "book.db"
    r = run(["sqlite3", db, f".import --csv {root / 'book.csv'} book"])
    if r.returncode != 0 or r.stderr:
        problems.append(f"sqlite3 .import: {r.stderr.decode(errors='replace')}")
        return True
    con = sqlite3.connect(db)
    columns = [c[1] for c in con.execute("PRAGMA table_info(book)")]
    imported = [list(row) for row in con.execute("SELECT * FROM book ORDER BY rowid")]
    con.close()
    if columns != header:
        problems.append(f"sqlite3 columns {columns}, CSV header {header}")
    if imported != body:
        first = next(i for i in range(min(len(imported), len(body)))
                     if imported[i] != body[i]) if imported[:len(body)] != body[:len(imported)] else 0
        problems.append(f"sqlite3 read {len(imported)} rows, csv {len(body)}; first difference "
                        f"at row {first + 1}")
    return True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--talvex", required=True)
    parser.add_argument("--tvxfile", required=True)
    parser.add_argument("--tvxgen", required=True)
    parser.add_argument("--transactions", default="10000")
    args = parser.parse_args()
    talvex, tvxfile, tvxgen = (pathlib.Path(p).resolve() for p in (args.talvex, args.tvxfile, args.tvxgen))

    problems, skipped = [], []
    root = pathlib.Path(tempfile.mkdtemp(prefix="talvex-peers-"))
    try:
        home = root / "home"
        home.mkdir()
        data = harness.make_generated_database(tvxgen, home, TODAY, args.transactions, 2024)
        journal = root / "book.ledger"
        r = run([tvxfile, "journal", data, "-o", journal])
        if r.returncode != 0:
            sys.exit(f"FAIL: tvxfile journal: exit {r.returncode}: {r.stderr.decode(errors='replace')}")

        if shutil.which("hledger"):
            r = run(["hledger", "-f", journal, "check", "ordereddates"])
            if r.returncode != 0:
                problems.append(f"hledger check: {r.stderr.decode(errors='replace')}")
            lines = balance_report(talvex, home, data, root)
            compared = check_balances(lines, hledger_balances(journal), problems)
            print(f"hledger bal: {compared} accounts compared with {len(lines)} report lines")
        else:
            skipped.append("hledger")
        if shutil.which("ledger"):
            r = run(["ledger", "-f", journal, "bal"])
            total = r.stdout.decode().rstrip().splitlines()[-1:] if r.stdout else []
            if r.returncode != 0 or r.stderr or total != ["0"] and not [t for t in total if t.strip() == "0"]:
                problems.append(f"ledger bal: exit {r.returncode}, total {total}: "
                                f"{r.stderr.decode(errors='replace')}")
        else:
            skipped.append("ledger")
        if shutil.which("bean-check"):
            bean = root / "book.beancount"
            r = run([tvxfile, "journal", data, "--format", "beancount", "-o", bean])
            c = run(["bean-check", bean])
            if r.returncode != 0 or c.returncode != 0 or c.stdout or c.stderr:
                problems.append(f"bean-check: {(c.stdout + c.stderr).decode(errors='replace')[:500]}")
        else:
            skipped.append("bean-check")
        if not check_csv(tvxfile, data, root, problems):
            skipped.append("sqlite3")
    finally:
        shutil.rmtree(root, ignore_errors=True)

    for p in problems:
        print("FAIL:", p)
    if problems:
        return 1
    for s in skipped:
        print(f"SKIP: {s} is not installed (scripts/ensure-packages.sh installs it): not checked")
    if skipped:
        return 77
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
