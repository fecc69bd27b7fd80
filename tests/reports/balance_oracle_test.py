#!/usr/bin/env python3
"""A printed balance report of a large book checked against figures worked out from its records.

Usage: balance_oracle_test.py --talvex P --tvxfile P --tvxgen P [--transactions N] [--seed S]

tvxgen makes a book of N transactions (default 120,000, where sums run to hundreds of millions),
talvex prints its balance report, and the grand totals and Income, Expenditure, Assets and Debts
are compared with the same figures worked out here, in exact decimals, from `tvxfile
transactions` and the table files: edited records and standing-order masters left out, VAT of
0.009 or less as none and larger VAT rounded half up to pence, values net of their VAT on the
type and type group lines, a code beyond its table taken as the blank entry, and the lines
merged by their labels (account names, type group names, type names for lines without a group)
before they count. Every figure printed must carry its two decimals, however wide.
"""
import argparse
import collections
import decimal
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

import talvex_harness as harness  # tests/support: the environment and the tvxgen data base

CENT = decimal.Decimal("0.01")
KEYS = "<Esc>r<Tab><Down><Down><Tab><Down><F10>\n<F10>\n<Enter>\nx\n"


def cents(value):
    return value.quantize(CENT, rounding=decimal.ROUND_HALF_UP)


def table(path, limit=None):
    """Entry texts (14 characters) of a table file, entry 1 first."""
    lines = path.read_bytes().decode("cp437").replace("\r\n", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    entries = [line[:14].ljust(14) for line in lines] or [" " * 14]
    return entries[:limit] if limit else entries


def expected_figures(tvxfile, data):
    accounts = table(data / "TACTYPE.TXT")
    types = table(data / "TTYPE.TXT", 254)
    groups = table(data / "TSTYPE.TXT")
    listing = subprocess.run([tvxfile, "transactions", str(data)], capture_output=True,
                             text=True, check=True).stdout

    def within(code, count):
        return 1 if code < 0 or code > count else code

    account_in = collections.defaultdict(decimal.Decimal)
    account_out = collections.defaultdict(decimal.Decimal)
    type_lines = collections.defaultdict(lambda: [decimal.Decimal(0), decimal.Decimal(0)])
    vat_outgoing = vat_incoming = decimal.Decimal(0)
    for line in listing.splitlines():
        f = line.split("\t")
        record_id, account, type_code, group = f[0], int(f[3]), int(f[5]), int(f[6])
        amount, flags = decimal.Decimal(f[8]), int(f[11], 16)
        if flags & 0x02 or record_id.startswith("*S/"):
            continue  # edited records and standing-order masters
        vat = decimal.Decimal(0) if f[9].startswith("code") else decimal.Decimal(f[9])
        vat = decimal.Decimal(0) if vat <= decimal.Decimal("0.009") else cents(vat)
        net = amount - vat
        incoming = flags & 0x01
        if 2 <= account <= len(accounts):
            (account_in if incoming else account_out)[account] += amount
        key = (within(group, len(groups)), within(type_code, len(types)))
        # Money going out is a type line's first figure.
        type_lines[key][1 if incoming else 0] += net
        if incoming:
            vat_incoming += vat
        else:
            vat_outgoing += vat

    lines = []  # (label, in, out) of every printed line
    for account in sorted(set(account_in) | set(account_out)):
        lines.append((accounts[account - 1][:12] + "a", account_in[account], account_out[account]))
    for (group, type_code), (money_in, money_out) in type_lines.items():
        if group == 0:
            label = " " if type_code == 0 else (
                (types[type_code - 1][:12] if type_code >= 2 else " " * 12) + " ")
        else:
            label = (groups[group - 1][:12] if group > 1 else " " * 12) + " "
        lines.append((label, money_in, money_out))
    lines.append(("VAT totals   ", vat_outgoing, vat_incoming))
    lines = [l for l in lines if cents(l[1]) != 0 or cents(l[2]) != 0]

    by_label = collections.defaultdict(decimal.Decimal)
    for label, money_in, money_out in lines:
        by_label[label] += money_in - money_out
    summary = dict.fromkeys(("Income", "Expenditure", "Assets", "Debts"), decimal.Decimal(0))
    for label, x in by_label.items():
        if len(label) >= 13 and label[12] == "a":
            summary["Debts" if x < 0 else "Assets"] += abs(x)
        elif len(label) >= 13 and label[12] == " ":
            summary["Income" if x < 0 else "Expenditure"] += abs(x)
    total_in = sum(l[1] for l in lines)
    total_out = sum(l[2] for l in lines)
    totals = [cents(total_in), cents(total_out), cents(total_in - total_out)]
    return totals, {k: cents(v) for k, v in summary.items()}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--talvex", required=True)
    parser.add_argument("--tvxfile", required=True)
    parser.add_argument("--tvxgen", required=True)
    parser.add_argument("--transactions", type=int, default=120000)
    parser.add_argument("--seed", default="7")
    args = parser.parse_args()
    for name in ("talvex", "tvxfile", "tvxgen"):
        setattr(args, name, str(pathlib.Path(getattr(args, name)).resolve()))

    root = pathlib.Path(tempfile.mkdtemp(prefix="talvex-oracle-"))
    problems = []
    try:
        home = root / "home"
        data = harness.make_generated_database(args.tvxgen, home, "2026-01-15",
                                               args.transactions, args.seed, "BOOK")
        env = harness.base_env(home, "2026-01-15")
        (root / "keys").write_text(KEYS)
        env.update(TALVEX_KEYS=str(root / "keys"), TALVEX_SCREEN=str(root / "screen"),
                   TALVEX_PRINTER=str(root / "printer.out"))
        run = subprocess.run([args.talvex], cwd=data, env=env, stdin=subprocess.DEVNULL,
                             capture_output=True, timeout=120)
        if run.returncode != 0:
            problems.append(f"talvex ended with status {run.returncode}: {run.stderr!r}")
        printed = (root / "printer.out").read_bytes().decode("cp437").split("\r\n")

        want_totals, want_summary = expected_figures(args.tvxfile, data)
        figure = re.compile(r"-?\d+\.\d\d")
        rows = [l for l in printed if l.strip()]
        summary_rows = {l[:14].strip(): l[14:].strip() for l in rows
                        if l[:14].strip() in want_summary}
        for name, value in want_summary.items():
            if summary_rows.get(name) != str(value):
                problems.append(f"{name}: printed {summary_rows.get(name)!r}, worked out {value}")
        # The grand totals: the last line holding figures alone before the summary.
        figure_rows = [l.split() for l in rows if l.startswith(" ") and l.split()
                       and all(figure.fullmatch(w) for w in l.split())]
        if not figure_rows or figure_rows[-1] != [str(v) for v in want_totals]:
            problems.append(f"grand totals: printed {figure_rows[-1] if figure_rows else None}, "
                            f"worked out {[str(v) for v in want_totals]}")
        for line in printed:
            for word in line.split():
                if re.fullmatch(r"-?\d*\.\d*", word) and not figure.fullmatch(word):
                    problems.append(f"a figure without its two decimals: {word!r} in {line!r}")
    finally:
        shutil.rmtree(root, ignore_errors=True)

    for p in problems[:20]:
        print("FAIL:", p)
    if not problems:
        figures = ", ".join(f"{k} {v}" for k, v in want_summary.items())
        print(f"ok: balance of {args.transactions} transactions: totals "
              f"{' '.join(str(v) for v in want_totals)}; {figures}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
