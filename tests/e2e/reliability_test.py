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


# ---- One program per data base -----------------------------------------------------------------

def hold_lock(directory):
    """A process that holds the lock of `directory` as talvex does."""
    code = ("import fcntl, os, sys, time\n"
            "fd = os.open(sys.argv[1], os.O_RDONLY)\n"
            "fcntl.flock(fd, fcntl.LOCK_EX)\n"
            "print('held', flush=True)\n"
            "time.sleep(120)\n")
    holder = subprocess.Popen([sys.executable, "-c", code, str(directory)],
                              stdout=subprocess.PIPE, text=True)
    check(holder.stdout.readline().strip() == "held", "the lock holder did not start")
    return holder


def second_database(world, name="DB2"):
    data = world.home / "C" / name
    r = subprocess.run([PROGRAMS["tvxgen"], str(data), "5", "--seed", "3"], capture_output=True,
                       env=world.env())
    check(r.returncode == 0, f"tvxgen failed: {r.stderr!r}")
    return data


def case_second_start_is_refused(world):
    """While talvex prints the tables, a second talvex started on the same data base (from the
    printer command) says which process holds it and ends with status 1."""
    probe = world.root / "probe.sh"
    probe.write_text(f"cat > /dev/null\ncd '{world.data}'\n"
                     f"TALVEX_KEYS='{world.root}/probe-keys' TALVEX_SCREEN='{world.root}/probe-screen'"
                     f" '{PROGRAMS['talvex']}' 2> '{world.root}/probe-err'\n"
                     f"echo $? done > '{world.root}/probe-status'\n")
    (world.root / "probe-keys").write_text("x")
    first = world.talvex("<Right><Right><Right><Right><Right>pp<Left><Left><Left><Left><Left>x",
                         wait=False, TALVEX_PRINTER=f"|sh {probe}")
    out, err = first.communicate(timeout=120)
    check(first.returncode == 0, f"status {first.returncode}: {err!r}")
    result = (world.root / "probe-status").read_text().split()
    check(len(result) == 2, f"the probe did not run: {result}")
    second_status, first_pid = result[0], first.pid
    probe_err = (world.root / "probe-err").read_text()
    check(second_status == "1", f"the second talvex ended with {second_status}: {probe_err!r}")
    check(f"in use by process {first_pid}" in probe_err, f"stderr: {probe_err!r}")


def case_dead_holder_does_not_block(world):
    """While a live process holds the data base, talvex refuses with status 1 naming it; once
    that holder is killed outright, talvex starts."""
    holder = hold_lock(world.data)
    status, shots, err = world.talvex("x")
    check(status == 1, f"started beside a live holder: status {status}")
    check(f"in use by process {holder.pid}" in err, f"stderr: {err!r}")
    holder.kill()
    holder.wait()
    status, shots, err = world.talvex("<Snap>x")
    check(status == 0, f"a dead holder blocks: status {status}: {err}")
    check("Records=60" in shots[0][24], "status row: " + shots[0][24])


def case_switch_to_locked_database_is_refused(world):
    """Switch File to a data base another process holds: refused with a message naming it,
    the program stays on its own data base; the installer refuses it too (status 1)."""
    other = second_database(world)
    holder = hold_lock(other)
    try:
        status, shots, err = world.talvex("<Right><Right><Right><Right><Right>fC:\\DB2<Enter>"
                                          "<Snap><Enter><Snap><Left><Left><Left><Left><Left>x")
        check(status == 0, f"status {status}: {err}")
        check(f"in use by process {holder.pid}" in text(shots[0]), text(shots[0]))
        check("Records=60" in shots[1][24], "not on its own data base: " + shots[1][24])
        if PROGRAMS.get("installer"):
            keys = world.root / "install-keys"
            keys.write_text("Tester<F10><Enter>")
            r = subprocess.run([PROGRAMS["installer"], "C:\\DB2"], cwd=world.root,
                               env=world.env(TALVEX_KEYS=str(keys)), capture_output=True,
                               text=True, timeout=60)
            check(r.returncode == 1, f"installer on a held data base: status {r.returncode}")
            check(f"in use by process {holder.pid}" in r.stderr, f"stderr: {r.stderr!r}")
    finally:
        holder.kill()
        holder.wait()
    status, shots, err = world.talvex("<Right><Right><Right><Right><Right>fC:\\DB2<Enter>"
                                      "<Snap><Enter><Snap><Left><Left><Left><Left><Left>x")
    check("switched to new data" in text(shots[0]), text(shots[0]))
    check("Records=5" in shots[1][24], "not switched: " + shots[1][24])


# ---- Main ---------------------------------------------------------------------------------------

CASES = {name[5:]: fn for name, fn in sorted(globals().items()) if name.startswith("case_")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--talvex", required=True)
    parser.add_argument("--tvxgen", required=True)
    parser.add_argument("--tvxfile", required=True)
    parser.add_argument("--installer")
    parser.add_argument("cases", nargs="*")
    args = parser.parse_args()
    PROGRAMS.update(talvex=os.path.abspath(args.talvex), tvxgen=os.path.abspath(args.tvxgen),
                    tvxfile=os.path.abspath(args.tvxfile),
                    installer=args.installer and os.path.abspath(args.installer))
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
