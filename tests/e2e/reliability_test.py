#!/usr/bin/env python3
"""Scripted sessions of talvex against data bases a hostile world left behind: a damaged
DREC.FIL, a read-only data directory, a second program on the same data base, stale temporary
files, a symbolic link planted on drive A, and ends of the program while a report page waits.

Usage: reliability_test.py --talvex PROGRAM --tvxgen PROGRAM --tvxfile PROGRAM [CASE ...]

Each case prints "ok NAME" or "FAIL NAME: why"; the exit status is 1 when any case failed.
"""
import argparse
import fcntl
import os
import pathlib
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TODAY = "2026-01-15"
PROGRAMS = {}


class Failure(Exception):
    pass


def check(condition, why):
    if not condition:
        raise Failure(why)


class World:
    """A TALVEX_HOME with drive C holding a generated data base C:\\DB."""

    def __init__(self, root, transactions=60, seed=7):
        self.root = pathlib.Path(root)
        self.home = self.root / "home"
        self.data = self.home / "C" / "DB"
        (self.home / "C").mkdir(parents=True)
        r = subprocess.run([PROGRAMS["tvxgen"], str(self.data), str(transactions), "--seed",
                            str(seed)], capture_output=True, env=self.env())
        check(r.returncode == 0, f"tvxgen failed: {r.stderr!r}")
        self.runs = 0

    def env(self, **extra):
        env = {k: v for k, v in os.environ.items() if not k.startswith("TALVEX_")}
        env.update(TALVEX_HOME=str(self.home), TALVEX_TODAY=TODAY, TALVEX_SOUND="off",
                   TERM="dumb", TALVEX_PRINTER=str(self.root / "printer.prn"))
        env.update(extra)
        return env

    def talvex(self, keys, cwd=None, wait=True, **extra):
        """Runs talvex on `keys`; returns (status, snapshots, stderr) or the Popen when not
        waiting."""
        self.runs += 1
        keys_file = self.root / f"keys{self.runs}"
        screen = self.root / f"screen{self.runs}"
        keys_file.write_text(keys)
        env = self.env(TALVEX_KEYS=str(keys_file), TALVEX_SCREEN=str(screen), **extra)
        command = [PROGRAMS["talvex"]]
        if not wait:
            return subprocess.Popen(command, cwd=cwd or self.data, env=env,
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
        r = subprocess.run(command, cwd=cwd or self.data, env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=120)
        return r.returncode, snapshots(screen), r.stderr.decode(errors="replace")

    def tvxfile(self, *args):
        return subprocess.run([PROGRAMS["tvxfile"], *args], capture_output=True, text=True,
                              cwd=self.data)


def snapshots(path):
    """The snapshots of a TALVEX_SCREEN file, each a list of rows."""
    if not path.exists():
        return []
    shots = []
    for line in path.read_text(encoding="utf-8").splitlines():
        if line.startswith("=== snapshot"):
            shots.append([])
        elif shots:
            shots[-1].append(line)
    return shots


def text(shot):
    return "\n".join(shot)


def record_positions(world, name="DREC.FIL"):
    r = world.tvxfile("records", name)
    check(r.returncode == 0, f"tvxfile records failed: {r.stderr}")
    return [int(line.split()[0]) for line in r.stdout.splitlines() if line.strip()]


# ---- A damaged DREC.FIL ----------------------------------------------------------------------

def case_damaged_file_is_said(world):
    """A DREC.FIL cut inside its 30th record: the message names the remedies at start-up, the
    status row shows no partial count, Add Data and a report are refused, and nothing is
    written into the file."""
    drec = world.data / "DREC.FIL"
    positions = record_positions(world)
    os.truncate(drec, positions[29] + 10)
    before = drec.read_bytes()
    status, shots, err = world.talvex("<Snap><Enter><Snap><Right>a<Snap><Enter>"
                                      "<Right>r<Snap><Enter><Left><Left>x")
    check(status == 0, f"status {status}: {err}")
    check(len(shots) == 4, f"{len(shots)} snapshots")
    start, desktop, add, report = (text(s) for s in shots)
    for name, shot in (("start-up", start), ("Add Data", add), ("Report", report)):
        check("DREC.FIL is damaged" in shot, f"no damaged-file message at {name}:\n{shot}")
        for remedy in ("Put back", "tvxfile verify", "tvxfile recover"):
            check(remedy in shot, f"the message at {name} does not name {remedy}")
    check("DREC.FIL damaged" in desktop.splitlines()[24], "status row: " + desktop.splitlines()[24])
    check("Records=" not in desktop, "a partial count is shown")
    check("No data available" not in report, "the report says No data available")
    check(drec.read_bytes() == before, "DREC.FIL was written")


def case_sound_file_shows_count(world):
    """The same data base, sound: no message, Records=60."""
    status, shots, err = world.talvex("<Snap>x")
    check(status == 0, f"status {status}: {err}")
    check("Records=60" in shots[0][24], "status row: " + shots[0][24])
    check("damaged" not in text(shots[0]), "a sound file is called damaged")


# ---- Main ---------------------------------------------------------------------------------------

CASES = {name[5:]: fn for name, fn in sorted(globals().items()) if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--talvex", required=True)
    parser.add_argument("--tvxgen", required=True)
    parser.add_argument("--tvxfile", required=True)
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    PROGRAMS.update(talvex=os.path.abspath(args.talvex), tvxgen=os.path.abspath(args.tvxgen),
                    tvxfile=os.path.abspath(args.tvxfile))
    failed = 0
    for name in args.cases or CASES:
        with tempfile.TemporaryDirectory(prefix=f"rel-{name}-") as root:
            try:
                CASES[name](World(root))
                print(f"ok {name}")
            except Failure as e:
                failed += 1
                print(f"FAIL {name}: {e}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
