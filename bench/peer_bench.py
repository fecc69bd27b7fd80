#!/usr/bin/env python3
"""Reports and maintenance against sqlite3: one table of job, N, ours, peer, ratio, peak MiB.

Usage: peer_bench.py BUILD-DIR [--sizes 10000,1000000] [--runs 3] [--jobs NAME;...]

For each N, tvxgen makes a data base of N transactions (seed 7) under BUILD-DIR/bench-data and
`tvxfile transactions` lists its live records; those rows are imported once into a SQLite data
base beside it (not timed). Each job then runs --runs times on our side and on SQLite's:

  ours  talvex as a scripted session (TALVEX_KEYS) in the data base, less the median of an idle
        session (start, open the menu, exit) on the same data base, so that the figure is the
        job alone;
  peer  the sqlite3 program on the same rows, less the median of an idle sqlite3 run
        (`SELECT 1;`) on the same data base file.

Every figure is the median of the runs (three times as many below 100,000 transactions, and
at least 9 of each idle run); "peak MiB" is our session's largest resident set
(GNU time's %M). Jobs that change their data base (Backup, Block delete) get a fresh copy of
it, and of SQLite's, before every run; the copy is not timed. The table ends with the targets
missed, if any, and the growth of our time from the smallest to the largest N.
"""
import argparse
import os
import pathlib
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

TODAY = "2026-01-15"
GNU_TIME = "/usr/bin/time"
SQLITE = shutil.which("sqlite3")
MEMORY_LIMIT_MIB = 64.0

# Keys from the desktop (the menu bar is active with its first pull-down open).
REPORT_SUMMARY = ("<Esc>r<Tab><Tab><Down><Down><F10>"
                  "<Tab>P<Tab><Tab><Tab><Tab>p<Tab><Tab><Tab><Tab><Down><Tab><Tab><Down><Down><Tab>"
                  "SUMACC<F10><Enter>x")
REPORT_MONTH = ("<Esc>r<Tab><Tab><Down><Down><F10>"
                "M<Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Down><Down><Tab><Down><Down><Tab><Tab>"
                "MONTH<F10><Enter>x")
REPORT_BALANCE = ("<Esc>r<Tab><Down><Down><Tab><Down><Down><F10>"
                  "<Tab><Tab>BALANCE<F10><Enter>x")
REPORT_LISTING = ("<Esc>r<Tab><Down><Tab><Down><Down><F10>"
                  "d<Tab>p<Tab>p<Tab>P<Tab><Tab><Tab><Tab>p<Tab><Tab><Tab><Tab><Tab><Down><Tab><Tab><Tab>"
                  "LISTACC<F10><Enter>x")
QUICK_ACCOUNT = "<Right><Right><Right><Right><Right>a<Enter><Left><Left><Left><Left><Left>x"
REF_SEARCH = "<Right><Right><Right><Right><Right>rC0099<Enter><Enter><Left><Left><Left><Left><Left>x"
BACKUP = "<Right>c<Enter><Enter><Left>x"
IDLE = "x"

# The peers. Rows: tx(id, ref, day (yyyymmdd), account, custsupp, type, typegroup, quantity,
# amount, vat, audit, flags); flags bit 0 incoming, 1 edited; standing orders have ids "*S/...".
ORDINARY = "(flags & 2) = 0 AND id NOT LIKE '*S/%'"
SUM_IN_OUT = ("sum(CASE WHEN flags & 1 THEN amount ELSE 0 END), "
              "sum(CASE WHEN flags & 1 THEN 0 ELSE amount END), "
              "sum(CASE WHEN flags & 1 THEN vat ELSE 0 END), "
              "sum(CASE WHEN flags & 1 THEN 0 ELSE vat END)")
PEER_SUMMARY = (f"SELECT account, type, {SUM_IN_OUT} FROM tx NOT INDEXED WHERE {ORDINARY} "
                "GROUP BY account, type ORDER BY account, type;")
PEER_MONTH = ("SELECT day / 100, sum(CASE WHEN flags & 1 THEN quantity ELSE 0 END), "
              f"sum(CASE WHEN flags & 1 THEN 0 ELSE quantity END), {SUM_IN_OUT} "
              f"FROM tx NOT INDEXED WHERE {ORDINARY} GROUP BY day / 100 ORDER BY day / 100;")
PEER_LISTING = ("SELECT account, day, ref, id, amount, sum(CASE WHEN flags & 1 THEN amount ELSE "
                "-amount END) OVER (PARTITION BY account ORDER BY ref, id ROWS UNBOUNDED "
                "PRECEDING) FROM tx INDEXED BY tx_listing ORDER BY account, ref, id;")
PEER_QUICK = ("SELECT account, sum(CASE WHEN flags & 1 THEN amount ELSE -amount END), "
              "sum(CASE WHEN flags & 1 THEN vat ELSE -vat END) FROM tx NOT INDEXED "
              "WHERE (flags & 2) = 0 AND id NOT LIKE '*S/%' GROUP BY account ORDER BY account;")
PEER_REF = ("SELECT ' ' || ref || '  ' || id, amount FROM tx NOT INDEXED WHERE (flags & 2) = 0 "
            "AND (ref LIKE 'C0099%' OR ref LIKE 'c0099%') ORDER BY 1 LIMIT 500;")


def peer_block_delete(first_day):
    return ("BEGIN; INSERT INTO tx SELECT 'S' || account || '_' || type, '*Sum* ', "
            f"{first_day - 1}, account, 0, type, 0, sum(CASE WHEN flags & 1 THEN quantity ELSE "
            "-quantity END), abs(sum(CASE WHEN flags & 1 THEN amount ELSE -amount END)), "
            "abs(sum(CASE WHEN flags & 1 THEN vat ELSE -vat END)), ' ', 8 FROM tx "
            f"WHERE day < {first_day} AND id NOT LIKE '*S/%' AND (flags & 10) = 0 "
            f"GROUP BY account, type; DELETE FROM tx WHERE day < {first_day} AND "
            "id NOT LIKE '*S/%' AND (flags & 8) = 0; COMMIT;")


class DataSet:
    """One tvxgen data base, the SQLite copy of its rows, and what the jobs need to know."""

    def __init__(self, build, n):
        self.n = n
        self.dir = build / "bench-data" / f"P{n}"
        self.db = self.dir / "BOOK"
        self.sqlite = self.dir / "book.sqlite"
        if not (self.db / "DREC.FIL").exists() or not self.sqlite.exists():
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir.mkdir(parents=True)
            run([str(build / "tools" / "tvxgen"), str(self.db), str(n), "--seed", "7"])
            rows = subprocess.run([str(build / "tools" / "tvxfile"), "transactions", str(self.db)],
                                  capture_output=True, text=True, check=True).stdout
            import_rows(rows, self.sqlite)
        con = sqlite3.connect(self.sqlite)
        days = [d for (d,) in con.execute("SELECT day FROM tx ORDER BY day")]
        con.close()
        self.median_day = days[len(days) // 2]
        self.last_day = days[-1]


def run(command, **kw):
    r = subprocess.run(command, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        sys.exit(f"peer_bench: {command[0]} failed ({r.returncode}): {r.stderr.strip()}")
    return r


def import_rows(text, path):
    con = sqlite3.connect(path)
    con.execute("CREATE TABLE tx(id TEXT, ref TEXT, day INTEGER, account INTEGER, "
                "custsupp INTEGER, type INTEGER, typegroup INTEGER, quantity INTEGER, "
                "amount REAL, vat REAL, audit TEXT, flags INTEGER)")

    def rows():
        for line in text.splitlines():
            f = line.split("\t")
            d, m, y = f[2].split("/")
            vat = 0.0 if f[9].startswith("code") else float(f[9])
            yield (f[0].strip(), f[1].strip(), int(y + m + d), int(f[3]), int(f[4]), int(f[5]),
                   int(f[6]), int(f[7]), float(f[8]), vat, f[10], int(f[11], 16))

    con.executemany("INSERT INTO tx VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", rows())
    con.execute("CREATE INDEX tx_listing ON tx(account, ref, id)")
    con.commit()
    con.close()


def ddmmyy(day):
    s = str(day)
    return f"{s[6:8]}/{s[4:6]}/{s[2:4]}"


def block_delete_keys(data):
    return ("<Right><Right><Right>s"
            f"{ddmmyy(data.median_day)}<Tab>{ddmmyy(data.last_day)}<F10><Enter>"
            "<Left><Left>b<Enter>p<Enter>p<Left>x")


def timed(command, cwd, env, peak_file):
    start = time.perf_counter()
    proc = subprocess.run([GNU_TIME, "-f", "%M", "-o", str(peak_file)] + command, cwd=cwd,
                          env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    wall = time.perf_counter() - start
    if proc.returncode != 0:
        sys.exit(f"peer_bench: {command[0]} ended with status {proc.returncode}: "
                 f"{proc.stderr.decode(errors='replace').strip()}")
    return wall, int(peak_file.read_text().split()[-1]) / 1024.0


def session(talvex, db, keys, home):
    (home / "keys").write_text(keys)
    drive_a = home / "A"
    shutil.rmtree(drive_a, ignore_errors=True)
    drive_a.mkdir()
    env = {k: v for k, v in os.environ.items() if not k.startswith("TALVEX_")}
    env.update(TALVEX_HOME=str(home), TALVEX_DRIVE_C=str(db.parent), TALVEX_TODAY=TODAY,
               TALVEX_SOUND="off", TALVEX_KEYS=str(home / "keys"),
               TALVEX_SCREEN=str(home / "screen"), TERM="dumb")
    return timed([str(talvex)], db, env, home / "peak")


def sqlite_run(path, sql, home):
    script = home / "peer.sql"
    script.write_text(".output /dev/null\n" + sql + "\n")
    return timed([SQLITE, "-batch", str(path), f".read {script}"], home, dict(os.environ),
                 home / "peak")


def fresh_copy(data, home):
    """A copy of the data base and of the SQLite file for a job that changes them."""
    db = home / "C" / "BOOK"
    shutil.rmtree(db.parent, ignore_errors=True)
    shutil.copytree(data.db, db)
    peer = home / "book.sqlite"
    shutil.copyfile(data.sqlite, peer)
    return db, peer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--sizes", default="10000,1000000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--jobs", default="")
    args = parser.parse_args()
    if not SQLITE or not os.access(GNU_TIME, os.X_OK):
        sys.exit("peer_bench: needs the sqlite3 program and GNU time (/usr/bin/time)")
    build = pathlib.Path(args.build).resolve()
    talvex = build / "src" / "app" / "talvex"
    if not talvex.exists():
        talvex = build / "src" / "shell" / "talvex"
    sizes = [int(s) for s in args.sizes.split(",")]

    # name, our keys (a function of the data set), the peer's SQL, changes its data base, target
    jobs = [
        ("summary by account and type", lambda d: REPORT_SUMMARY, lambda d: PEER_SUMMARY, False, 1.0),
        ("summary by month, quantities", lambda d: REPORT_MONTH, lambda d: PEER_MONTH, False, 1.0),
        ("balance", lambda d: REPORT_BALANCE, lambda d: PEER_SUMMARY, False, 1.0),
        ("listing by account, balances", lambda d: REPORT_LISTING, lambda d: PEER_LISTING, False, 0.7),
        ("Quick Account", lambda d: QUICK_ACCOUNT, lambda d: PEER_QUICK, False, 1.5),
        ("Ref-search", lambda d: REF_SEARCH, lambda d: PEER_REF, False, 1.5),
        ("Backup", lambda d: BACKUP, lambda d: "VACUUM INTO 'vacuumed.sqlite';", True, 2.0),
        ("Block delete", block_delete_keys, lambda d: peer_block_delete(d.median_day), True, 2.0),
    ]
    if args.jobs:
        wanted = set(args.jobs.split(";"))
        jobs = [j for j in jobs if j[0] in wanted]

    print(f"{'job':30} {'N':>9} {'ours ms':>9} {'peer ms':>9} {'ratio':>6} {'peak MiB':>9}  target")
    missed = []
    ours_by = {}
    with tempfile.TemporaryDirectory(prefix="talvex-peer-bench-") as tmp:
        home = pathlib.Path(tmp)
        for n in sizes:
            data = DataSet(build, n)
            idle = statistics.median(session(talvex, data.db, IDLE, home)[0]
                                     for _ in range(max(9, args.runs)))
            peer_idle = statistics.median(sqlite_run(data.sqlite, "SELECT 1;", home)[0]
                                          for _ in range(max(9, args.runs)))
            # A small data base runs in a few milliseconds, near the idle session's own spread:
            # three times the runs there.
            runs = args.runs * 3 if n < 100000 else args.runs
            for name, keys, sql, changes, target in jobs:
                ours, peer, peak = [], [], 0.0
                for _ in range(runs):
                    db, peer_db = (fresh_copy(data, home) if changes else (data.db, data.sqlite))
                    wall, rss = session(talvex, db, keys(data), home)
                    ours.append(max(0.0, wall - idle))
                    peak = max(peak, rss)
                    if changes:
                        (home / "vacuumed.sqlite").unlink(missing_ok=True)
                    peer.append(max(0.0, sqlite_run(peer_db, sql(data), home)[0] - peer_idle))
                o, p = statistics.median(ours), statistics.median(peer)
                ratio = o / p if p > 0 else float("inf")
                ours_by[(name, n)] = o
                mark = ""
                if (n == max(sizes) or name == "Block delete") and ratio > target:
                    mark = "  MISSED"
                    missed.append(f"{name} at {n:,}: {ratio:.2f} (target {target})")
                if peak > MEMORY_LIMIT_MIB:
                    mark += "  PEAK"
                    missed.append(f"{name} at {n:,}: peak {peak:.1f} MiB")
                print(f"{name:30} {n:>9,} {o * 1000:>9.1f} {p * 1000:>9.1f} {ratio:>6.2f} {peak:>9.1f}  "
                      f"<= {target}{mark}", flush=True)
    if len(sizes) >= 2:
        small, large = sizes[0], sizes[-1]
        print(f"\nour time {large:,} / {small:,} (linear is {large / small:.0f}):")
        for name, *_ in jobs:
            s = ours_by[(name, small)]
            print(f"  {name:30} {ours_by[(name, large)] / s if s > 0 else float('inf'):8.0f}"
                  + ("  (the small figure is within the idle session's noise)" if s < 0.002 else ""))
    if missed:
        print("\ntargets missed:\n  " + "\n  ".join(missed))
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
