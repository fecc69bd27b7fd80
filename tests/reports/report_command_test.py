#!/usr/bin/env python3
"""talvex --report TITLE [-o FILE]: a saved print script run without the screen.

Usage: report_command_test.py --talvex P --installer P --tvxfile P

- the report is the one the menu prints for the same script (Report, script title), byte for
  byte, less the codes of the print control file: on standard output, and with -o in FILE;
- a script whose destination is the screen or the export file is printed all the same;
- the exit status says whether it ran, and the reason is on standard error: no such script, a
  file that is no script, a data base without transactions (no data), a directory that is no
  data base, an output that cannot be written, wrong arguments;
- no terminal is needed and nothing waits for a key (every run has no standard input and a
  time limit), and no work file is left behind;
- while another talvex holds the data base, --report refuses with status 1.
"""
import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import shutil
import time

import talvex_harness as harness  # tests/support: data bases, table lines, transactions

TODAY = "2005-03-20"
APPENDS = ["TACTYPE.TXT|Bank", "TACTYPE.TXT|Cash", "TTYPE.TXT|Sales", "TTYPE.TXT|Stock",
           "TSTYPE.TXT|Income", "TSTYPE.TXT|Purchases", "TCSID.TXT|Acme         c"]
TRANSACTIONS = [
    "1|INV1|15/03/2005|2|2|4|2|3|117.50|17.50||01|Sale to Acme",
    "2|INV2|16/03/2005|2|2|4|2|2|50.00|0||01|Second sale",
    "3|PO1|17/03/2005|2|0|5|3|5|25.00|0||00|Stock",
    "4|PO2|18/03/2005|3|0|5|3|1|15.00|0||00|More stock",
]
# A summary by account (primary) and type on 12-line pages, with print control file CODES:
# start codes ESC @, sub-total codes ESC E before and ESC F after.
SCRIPT = "p xPxpxbnxgxxxxxxn12CODES   Monthly"
CODE_LINES = ["027064", "027069", "027070"]
CODES = [b"\x1b@", b"\x1bE", b"\x1bF"]


def env_for(home, **extra):
    env = harness.base_env(home, TODAY)
    env.pop("TERM", None)
    env.update(extra)
    return env


def report(talvex, home, data, *args, env=None):
    return subprocess.run([str(talvex), "--report", *args], cwd=data, env=env or env_for(home),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60)


def menu_print(talvex, home, data, root, title):
    """The bytes the menu's Report command sends to the printer for script TITLE."""
    (root / "keys").write_text(f"<Esc>r{title}<F10>\n<Enter>\n<Enter>\nx\n")
    printer = root / "printer"
    printer.unlink(missing_ok=True)
    r = subprocess.run([str(talvex)], cwd=data, stdin=subprocess.DEVNULL, capture_output=True,
                       env=env_for(home, TALVEX_KEYS=str(root / "keys"),
                                   TALVEX_SCREEN=str(root / "screen"), TALVEX_PRINTER=str(printer)),
                       timeout=60)
    if r.returncode != 0 or not printer.exists():
        sys.exit(f"FAIL: the menu did not print {title} (status {r.returncode})")
    return printer.read_bytes()


def work_files(data):
    return sorted(p.name for p in data.iterdir()
                  if p.name.upper().startswith(("COLL", "MERG", "TEMPREP")))


def check_lock(talvex, home, data, root, problems):
    """While a talvex holds the data base, --report refuses with status 1 and names the holder.
    The holder's key script is a FIFO: talvex takes the lock before it opens its keys, so once
    its open of the FIFO is seen (a writer can open it without blocking), the lock is held, and
    it stays held while the FIFO gives no keys."""
    fifo = root / "keys.fifo"
    os.mkfifo(fifo)
    holder = subprocess.Popen([str(talvex)], cwd=data, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              env=env_for(home, TALVEX_KEYS=str(fifo),
                                          TALVEX_SCREEN=str(root / "held-screen")))
    writer = None
    try:
        deadline = time.monotonic() + 30
        while writer is None and time.monotonic() < deadline and holder.poll() is None:
            try:
                writer = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:
                time.sleep(0.01)
        if writer is None:
            problems.append(f"the holding talvex never opened its keys (exit {holder.poll()})")
            return
        r = report(talvex, home, data, "MONTHLY")
        if r.returncode != 1 or b"in use" not in r.stderr or r.stdout:
            problems.append(f"--report beside a running talvex: exit {r.returncode}, "
                            f"stderr {r.stderr!r}")
    finally:
        holder.kill()
        holder.wait(timeout=30)
        if writer is not None:
            os.close(writer)
    r = report(talvex, home, data, "MONTHLY")
    if r.returncode != 0:
        problems.append(f"--report after the other talvex ended: exit {r.returncode} {r.stderr!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--talvex", required=True)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--tvxfile", required=True)
    args = parser.parse_args()
    talvex, installer, tvxfile = (pathlib.Path(p).resolve()
                                  for p in (args.talvex, args.installer, args.tvxfile))
    problems = []
    root = pathlib.Path(tempfile.mkdtemp(prefix="talvex-report-command-"))
    try:
        home = root / "home"
        home.mkdir()
        data = harness.make_database(installer, home, TODAY, harness.DEFAULT_INSTALL)
        for setting in APPENDS:
            harness.append_line(home, data, setting)
        harness.store_transactions(tvxfile, data, TRANSACTIONS, [])
        (data / "MONTHLY.RPT").write_bytes(SCRIPT.encode() + b"\r\n")
        (data / "SCREEN.RPT").write_bytes(b"s" + SCRIPT[1:].encode() + b"\r\n")
        (data / "EXPORT.RPT").write_bytes(b"e" + SCRIPT[1:].encode() + b"\r\n")
        (data / "CODES.TXT").write_bytes("".join(l + "\r\n" for l in CODE_LINES).encode())
        (data / "JUNK.RPT").write_bytes(b"#!/bin/sh echo this is not a print script\r\n")

        printed = menu_print(talvex, home, data, root, "MONTHLY")
        if not all(code in printed for code in CODES):
            problems.append("the menu's print has not every control code: the case shows nothing")
        expected = printed
        for code in CODES:
            expected = expected.replace(code, b"")
        if expected.count(b"\r\n") < 24 or b"Monthly" not in expected:
            problems.append(f"the menu printed less than two pages: {expected[:200]!r}")

        for title in ("MONTHLY", "monthly.rpt", "SCREEN", "EXPORT"):
            r = report(talvex, home, data, title)
            if r.returncode != 0 or r.stderr:
                problems.append(f"--report {title}: exit {r.returncode}, stderr {r.stderr!r}")
            elif r.stdout != expected:
                problems.append(f"--report {title}: not the menu's print less its codes:\n"
                                f"{r.stdout[:300]!r}\nexpected\n{expected[:300]!r}")
        out = root / "monthly.txt"
        r = report(talvex, home, data, "MONTHLY", "-o", out)
        if r.returncode != 0 or r.stdout or not out.exists() or out.read_bytes() != expected:
            problems.append(f"-o FILE: exit {r.returncode}, stdout {r.stdout[:80]!r}")
        # The report the run made is the same again, and the data base has no work file left.
        if work_files(data):
            problems.append(f"work files left: {work_files(data)}")

        empty = harness.make_database(installer, home, TODAY, harness.DEFAULT_INSTALL,
                                          "EMPTY")
        shutil.copyfile(data / "MONTHLY.RPT", empty / "MONTHLY.RPT")
        not_a_base = root / "plain"
        not_a_base.mkdir()
        (not_a_base / "MONTHLY.RPT").write_bytes(SCRIPT.encode() + b"\r\n")
        for where, words, status, said in (
                (data, ["NOPE"], 1, b"NOPE.RPT"),
                (data, ["JUNK"], 1, b"talvex: "),
                (empty, ["MONTHLY"], 1, b"No data available"),
                (not_a_base, ["MONTHLY"], 1, b"CONFILE.TXT"),
                (data, ["MONTHLY", "-o", "/dev/full"], 1, b"cannot write"),
                (data, [], 2, b"usage"),
                (data, ["MONTHLY", "EXTRA"], 2, b"usage"),
                (data, ["MONTHLY", "-o"], 2, b"usage"),
                (data, ["TOO-LONG-NAME"], 2, b"usage")):
            if words[-2:] == ["-o", "/dev/full"] and not pathlib.Path("/dev/full").exists():
                continue
            r = report(talvex, home, where, *words)
            if r.returncode != status or said not in r.stderr:
                problems.append(f"--report {' '.join(words)} in {where.name}: exit {r.returncode} "
                                f"(expected {status}), stderr {r.stderr!r}")
            if status != 0 and r.stdout and words[-1] != "/dev/full":
                problems.append(f"--report {' '.join(words)}: printed {r.stdout[:80]!r}")
        check_lock(talvex, home, data, root, problems)
    finally:
        shutil.rmtree(root, ignore_errors=True)

    return harness.report("talvex --report", problems)


if __name__ == "__main__":
    sys.exit(main())
