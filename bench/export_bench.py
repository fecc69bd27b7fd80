#!/usr/bin/env python3
"""Export benchmark: tvxfile journal (ledger and beancount) and tvxfile csv on 100,000 and
1,000,000 transactions, with wall time and peak memory per run.

Usage: export_bench.py BUILD-DIR [--sizes 100000,1000000] [--runs 3]

The data bases come from tvxgen (seed 7, under BUILD-DIR/bench-data/RN), made
once and reused. Each export writes a file beside them and is run --runs times; the line shows
the fastest wall time and the largest peak resident memory. The targets: at most 2 s at
1,000,000 transactions, and memory flat in the number of transactions (the 1,000,000 peak within
8 MiB of the 100,000 one).
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

TIME_LIMIT_S = 2.0
FLAT_MARGIN_KB = 8 * 1024
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None
EXPORTS = [
    ("journal (ledger)", ["journal", "{data}", "-o", "{out}"]),
    ("journal (beancount)", ["journal", "{data}", "--format", "beancount", "-o", "{out}"]),
    ("csv", ["csv", "{data}", "-o", "{out}"]),
]


def make_database(build, n):
    data = build / "bench-data" / f"R{n}"
    if (data / "DREC.FIL").exists():
        return data
    if data.exists():
        shutil.rmtree(data)
    data.parent.mkdir(parents=True, exist_ok=True)
    r = subprocess.run([str(build / "tools" / "tvxgen"), str(data), str(n), "--seed", "7"],
                       capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"export_bench: tvxgen failed: {r.stderr.strip()}")
    return data


def run_once(tvxfile, words, data, out, tmp):
    command = [str(tvxfile)] + [w.format(data=data, out=out) for w in words]
    peak_file = tmp / "peak"
    if GNU_TIME:
        command = [GNU_TIME, "-f", "%M", "-o", str(peak_file)] + command
    start = time.perf_counter()
    proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0 or not out.exists():
        sys.exit(f"export_bench: {' '.join(command)} failed: {err}")
    peak = int(peak_file.read_text().split()[-1]) if GNU_TIME else usage.ru_maxrss
    size = out.stat().st_size
    out.unlink()
    return wall, peak, size


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--sizes", default="100000,1000000")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    tvxfile = build / "tools" / "tvxfile"
    sizes = [int(s) for s in args.sizes.split(",")]

    if not GNU_TIME:
        print("(no /usr/bin/time: peak memory includes the Python parent's pages)")
    print(f"{'export':22} {'transactions':>12} {'wall s':>8} {'peak MiB':>9} {'output MiB':>11}")
    failed = False
    peaks = {}
    with tempfile.TemporaryDirectory(prefix="talvex-export-bench-") as tmp_name:
        tmp = pathlib.Path(tmp_name)
        for n in sizes:
            data = make_database(build, n)
            for name, words in EXPORTS:
                best, peak, size = None, 0, 0
                for _ in range(args.runs):
                    wall, rss, size = run_once(tvxfile, words, data, tmp / "export.out", tmp)
                    best = wall if best is None else min(best, wall)
                    peak = max(peak, rss)
                peaks[(name, n)] = peak
                print(f"{name:22} {n:>12,} {best:>8.2f} {peak / 1024:>9.1f} {size / 2**20:>11.1f}")
                if n == 1000000 and best > TIME_LIMIT_S:
                    print(f"  over the target of {TIME_LIMIT_S:.0f} s")
                    failed = True
    if len(sizes) >= 2:
        small, large = sizes[0], sizes[-1]
        for name, _ in EXPORTS:
            growth = peaks[(name, large)] - peaks[(name, small)]
            if growth > FLAT_MARGIN_KB:
                print(f"  {name}: peak memory grew by {growth / 1024:.1f} MiB from "
                      f"{small:,} to {large:,} transactions")
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
