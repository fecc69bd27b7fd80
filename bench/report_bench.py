#!/usr/bin/env python3
"""Report benchmark: four reports on 100,000 and 1,000,000 transactions, run as scripted
sessions of talvex writing an export file, with wall time and peak memory per run.

Usage: report_bench.py BUILD-DIR [--sizes 100000,1000000] [--runs 3]

The data bases are made once with tvxgen under BUILD-DIR/bench-data and reused. Each report is
run --runs times; the line shows the fastest wall time and the largest peak resident memory,
then the 1,000,000 / 100,000 time ratio (10.0 is linear growth) and the target it is held to.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

TODAY = "2026-01-15"

# Keys from the desktop: Esc to the bar, r for Report, the first dialog (kind, Export), the
# instructions form in its TAB order for Export, then OK on the disc message and eXit.
REPORTS = [
    ("summary by account and type (Val a, VAT b)", 3.0,
     "<Esc>r<Tab><Tab><Down><Down><F10>"
     "<Tab>P<Tab><Tab><Tab><Tab>p<Tab><Tab><Tab><Tab><Down><Tab><Tab><Down><Down><Tab>SUMACC<F10>"
     "<Enter>x"),
    ("summary by month with quantities (date M)", 3.0,
     "<Esc>r<Tab><Tab><Down><Down><F10>"
     "M<Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Tab><Down><Down><Tab><Down><Down><Tab><Tab>MONTH<F10>"
     "<Enter>x"),
    ("balance", 3.0,
     "<Esc>r<Tab><Down><Down><Tab><Down><Down><F10>"
     "<Tab><Tab>BALANCE<F10>"
     "<Enter>x"),
    ("listing by account with running balances", 6.0,
     "<Esc>r<Tab><Down><Tab><Down><Down><F10>"
     "d<Tab>p<Tab>p<Tab>P<Tab><Tab><Tab><Tab>p<Tab><Tab><Tab><Tab><Tab><Down><Tab><Tab><Tab>LISTACC<F10>"
     "<Enter>x"),
]
MEMORY_LIMIT_KB = 64 * 1024
GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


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
        sys.exit(f"report_bench: tvxgen failed: {r.stderr.strip()}")
    return data


def run_once(talvex, data, keys, home):
    keyfile = home / "keys"
    keyfile.write_text(keys)
    drive_a = home / "A"
    shutil.rmtree(drive_a, ignore_errors=True)
    drive_a.mkdir()
    env = {k: v for k, v in os.environ.items() if not k.startswith("TALVEX_")}
    env.update(TALVEX_HOME=str(home), TALVEX_DRIVE_C=str(data.parent), TALVEX_TODAY=TODAY,
               TALVEX_SOUND="off", TALVEX_KEYS=str(keyfile), TALVEX_SCREEN=str(home / "screen"),
               TERM="dumb")
    # GNU time measures the program itself; the rusage of a child forked from Python would
    # also count the interpreter's pages copied before the exec.
    command = [str(talvex)]
    peak_file = home / "peak"
    if GNU_TIME:
        command = [GNU_TIME, "-f", "%M", "-o", str(peak_file)] + command
    start = time.perf_counter()
    proc = subprocess.Popen(command, cwd=data, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace") if proc.stderr else ""
    code = os.waitstatus_to_exitcode(status)
    peak = int(peak_file.read_text().split()[-1]) if GNU_TIME else usage.ru_maxrss
    exported = list(drive_a.glob("*.TXT"))
    if code != 0 or not exported or exported[0].stat().st_size == 0:
        sys.exit(f"report_bench: the session failed (status {code}, export {exported}): {err}")
    lines = sum(1 for _ in open(exported[0], "rb"))
    return wall, peak, lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--sizes", default="100000,1000000")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()
    talvex = build / "src" / "app" / "talvex"
    sizes = [int(s) for s in args.sizes.split(",")]

    if not GNU_TIME:
        print("(no /usr/bin/time: peak memory includes the Python parent's pages)")
    print(f"{'report':45} {'transactions':>12} {'wall s':>8} {'peak MiB':>9} {'lines':>8}")
    failed = False
    times = {}
    with tempfile.TemporaryDirectory(prefix="talvex-report-bench-") as tmp:
        home = pathlib.Path(tmp)
        for n in sizes:
            data = make_database(build, n)
            for name, limit, keys in REPORTS:
                best, peak, lines = None, 0, 0
                for _ in range(args.runs):
                    wall, rss, lines = run_once(talvex, data, keys, home)
                    best = wall if best is None else min(best, wall)
                    peak = max(peak, rss)
                times[(name, n)] = best
                print(f"{name:45} {n:>12,} {best:>8.2f} {peak / 1024:>9.1f} {lines:>8}")
                if n == 1000000 and best > limit:
                    print(f"  over the target of {limit:.0f} s")
                    failed = True
                if peak > MEMORY_LIMIT_KB:
                    print(f"  over the memory target of {MEMORY_LIMIT_KB // 1024} MiB")
                    failed = True
    if len(sizes) >= 2:
        small, large = sizes[0], sizes[-1]
        print(f"\ntime ratio {large:,} / {small:,} (linear is {large / small:.1f}):")
        for name, _, _ in REPORTS:
            print(f"  {name:45} {times[(name, large)] / times[(name, small)]:6.1f}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
