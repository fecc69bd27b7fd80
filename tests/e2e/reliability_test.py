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
import pty
import select
import struct
import termios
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

    def talvex(self, keys, cwd=None, wait=True, as_user=None, **extra):
        """Runs talvex on `keys`; returns (status, snapshots, stderr) or the Popen when not
        waiting."""
        self.runs += 1
        keys_file = self.root / f"keys{self.runs}"
        screen = self.root / f"screen{self.runs}"
        keys_file.write_text(keys)
        env = self.env(TALVEX_KEYS=str(keys_file), TALVEX_SCREEN=str(screen), **extra)
        command = [PROGRAMS["talvex"]]
        if as_user is not None:
            # Another user (root is refused nothing): the run's own files must be open to it.
            os.chmod(self.root, 0o755)
            screen.touch()
            os.chmod(screen, 0o666)
            command = ["setpriv", f"--reuid={as_user}", f"--regid={as_user}", "--clear-groups",
                       *command]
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


def case_put_back_mends_a_damaged_file(world):
    """A backup taken while the book was sound, then DREC.FIL torn at its end: after the
    message, Put back restores it and the status row shows the count again."""
    (world.home / "A").mkdir()
    live = len(world.tvxfile("transactions", "DREC.FIL").stdout.splitlines())
    status, shots, err = world.talvex("<Right>c<Enter><Enter><Left>x")  # keeps the live ones
    check(status == 0, f"backup: status {status}: {err}")
    drec = world.data / "DREC.FIL"
    os.truncate(drec, drec.stat().st_size - 30)
    # The message, then Put back: the warning, the floppy request, its completion message.
    status, shots, err = world.talvex("<Enter><Snap><Right>pp<Enter><Enter><Snap><Left>x")
    check(status == 0, f"status {status}: {err}")
    check("DREC.FIL damaged" in shots[0][24], "before Put back: " + shots[0][24])
    check(f"Records={live} " in shots[1][24], f"after Put back ({live} live records): " +
          shots[1][24])
    check(world.tvxfile("verify", "DREC.FIL").returncode == 0, "DREC.FIL is not sound")


def case_recover_mends_a_damaged_file(world):
    """The remedy the message names: tvxfile recover copies what is readable into a new file,
    which then takes the place of DREC.FIL; talvex starts on it without a word."""
    drec = world.data / "DREC.FIL"
    os.truncate(drec, record_positions(world)[29] + 10)
    r = world.tvxfile("recover", "DREC.FIL", "NEWDREC.FIL")
    check(r.returncode in (0, 1), f"tvxfile recover: {r.returncode} {r.stdout} {r.stderr}")
    os.replace(world.data / "NEWDREC.FIL", drec)
    check(world.tvxfile("verify", "DREC.FIL").returncode == 0, "the recovered file is not sound")
    status, shots, err = world.talvex("<Snap>x")
    check(status == 0, f"status {status}: {err}")
    check("damaged" not in text(shots[0]), text(shots[0]))
    check("Records=" in shots[0][24], "status row: " + shots[0][24])


def case_sound_file_shows_count(world):
    """The same data base, sound: no message, Records=60."""
    status, shots, err = world.talvex("<Snap>x")
    check(status == 0, f"status {status}: {err}")
    check("Records=60" in shots[0][24], "status row: " + shots[0][24])
    check("damaged" not in text(shots[0]), "a sound file is called damaged")


# ---- No stale or outward writes -----------------------------------------------------------------

def plant_temporaries(directory, size):
    """Temporaries as a kill during a file replacement leaves them: one named as today's
    writers name them (by a process that no longer runs: 999999999 is above any pid_max), one
    without a process id as older versions named them, and one of a process that still runs.
    Returns (stale names, the live one's name, the live process)."""
    live = subprocess.Popen(["sleep", "120"])
    stale = [".talvex-999999999-Ab3dEf", ".talvex-x7QpZ2"]
    live_name = f".talvex-{live.pid}-Kk9mN0"
    for name in stale + [live_name]:
        (directory / name).write_bytes(b"\0" * size)
    return stale, live_name, live


def case_stale_temporaries_go_at_start_up_and_backup(world):
    """Start-up removes stale temporaries from the data directory, Backup from it and from the
    floppy; a temporary of a process that still runs stays."""
    size = (world.data / "DREC.FIL").stat().st_size
    stale, live_name, live = plant_temporaries(world.data, size)
    try:
        status, shots, err = world.talvex("x")
        check(status == 0, f"status {status}: {err}")
        left = sorted(p.name for p in world.data.iterdir() if p.name.startswith(".talvex-"))
        check(left == [live_name], f"after start-up the data directory holds {left}")

        floppy = world.home / "A"
        floppy.mkdir()
        (world.data / ".talvex-999999998-Zz1yX2").write_bytes(b"\0" * size)
        floppy_stale = floppy / ".talvex-999999999-Qq7wE8"
        floppy_stale.write_bytes(b"\0" * size)
        floppy_live = floppy / live_name
        floppy_live.write_bytes(b"\0")
        # Backup: the floppy request, then the completion message.
        status, shots, err = world.talvex("<Right>c<Enter><Snap><Enter><Left>x")
        check(status == 0, f"status {status}: {err}")
        check("Backup complete" in text(shots[0]), text(shots[0]))
        left = sorted(p.name for p in world.data.iterdir() if p.name.startswith(".talvex-"))
        check(left == [live_name], f"after Backup the data directory holds {left}")
        check(not floppy_stale.exists(), "Backup left the floppy's stale temporary")
        check(floppy_live.exists(), "Backup removed a live process's temporary on the floppy")
    finally:
        live.kill()
        live.wait()


def case_put_back_removes_stale_temporaries(world):
    """Put back removes the stale temporaries on the floppy (which start-up does not look at)
    and keeps a live process's one. One named without a process id stays there: the floppy is
    no data base this program holds, so an older program might still be writing it."""
    floppy = world.home / "A"
    floppy.mkdir()
    status, shots, err = world.talvex("<Right>c<Enter><Enter><Left>x")  # a backup to put back
    check(status == 0, f"backup: status {status}: {err}")
    stale, live_name, live = plant_temporaries(floppy, 1000)
    try:
        status, shots, err = world.talvex("<Right>pp<Enter><Enter><Left>x")
        check(status == 0, f"status {status}: {err}")
        left = sorted(p.name for p in floppy.iterdir() if p.name.startswith(".talvex-"))
        check(left == sorted([live_name, stale[1]]), f"after Put back the floppy holds {left}")
    finally:
        live.kill()
        live.wait()


def case_export_does_not_follow_a_planted_link(world):
    """A symbolic link planted on drive A under the export's name, pointing outside every
    drive: the export replaces the link by its own file and leaves the outside file alone."""
    floppy = world.home / "A"
    floppy.mkdir()
    outside = world.root / "outside.txt"
    outside.write_bytes(b"precious\n")
    (floppy / "TVXDATA.TXT").symlink_to(outside)
    keys = ("<Right><Right>r<Tab><Down><Down><Tab><Down><Down><F10><F10><Enter>"
            "<Left><Left>x")
    status, shots, err = world.talvex(keys)
    check(status == 0, f"status {status}: {err}")
    check(outside.read_bytes() == b"precious\n", f"the outside file now holds "
          f"{outside.read_bytes()[:200]!r}")
    export = floppy / "TVXDATA.TXT"
    check(export.is_file() and not export.is_symlink(), "the export is not a file of its own")
    check(b"Bank Current" in export.read_bytes(), f"the export holds {export.read_bytes()[:300]!r}")


# ---- A read-only data directory -----------------------------------------------------------------

def case_read_only_data_base_says_access_denied(world):
    """TRACK.FIL in a data directory that cannot be written: a command that needs the counters
    says it cannot be written (access denied), not that it is missing or damaged."""
    # Root may write anywhere: the run is made as an unprivileged user then.
    user = 65534 if os.geteuid() == 0 else None
    if user is not None and shutil.which("setpriv") is None:
        print("skip read_only_data_base_says_access_denied: running as root without setpriv")
        return
    paths = [world.data, *world.data.iterdir()]
    for path in paths[1:]:
        os.chmod(path, 0o444)
    os.chmod(world.data, 0o555)
    try:
        status, shots, err = world.talvex("<Right>c<Snap><Enter><Left>x", as_user=user)
    finally:
        os.chmod(world.data, 0o755)
        for path in paths[1:]:
            os.chmod(path, 0o644)
    check(status == 0, f"status {status}: {err}")
    shown = text(shots[0])
    check("TRACK.FIL cannot be written (access denied)" in shown, shown)
    check("missing or damaged" not in shown, shown)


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


# ---- Ending while a report page waits ----------------------------------------------------------

REPORT_KEYS = "<Right><Right>r<Tab><Down><Down><Tab><F10><F10>"  # a balance on the screen
SANITIZER_WORDS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "use-after-free")


def case_keys_run_out_at_report_page(world):
    """The key script ends while a screen report page waits for Enter: status 3, and nothing
    touches freed memory on the way out (a sanitizer build reports it on standard error)."""
    status, shots, err = world.talvex(REPORT_KEYS + "<Snap>")
    check("Sub-total" in text(shots[0]), "no report page:\n" + text(shots[0]))
    check(status == 3, f"status {status}: {err}")
    for word in SANITIZER_WORDS:
        check(word not in err, f"standard error: {err}")


def run_in_terminal(world, keys, until, ending):
    """Runs talvex on a pseudo terminal of 100x30, types `keys`, waits (bounded) until the
    output shows `until`, then ends it with `ending` (a signal number, or bytes to type).
    Returns (exit status as the shell gives it, everything the terminal showed)."""
    env = world.env(TERM="xterm")
    pid, master = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 30, 100, 0, 0))
        os.chdir(world.data)
        os.execve(PROGRAMS["talvex"], [PROGRAMS["talvex"]], env)
    shown = b""

    def read_for(seconds, stop=None):
        nonlocal shown
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([master], [], [], 0.1)
            if not ready:
                continue
            try:
                chunk = os.read(master, 65536)
            except OSError:
                return False
            if not chunk:
                return False
            shown += chunk
            if stop is not None and stop in shown:
                return True
        return None

    try:
        read_for(60, b"Records=")
        os.write(master, keys)
        check(read_for(60, until), f"the terminal never showed {until!r}")
        if isinstance(ending, int):
            os.kill(pid, ending)
        else:
            os.write(master, ending)
        read_for(60)
    finally:
        _, status = os.waitpid(pid, 0)
        os.close(master)
    code = os.waitstatus_to_exitcode(status)
    return (code if code >= 0 else 128 - code), shown.decode(errors="replace")


def case_ending_at_report_page_in_terminal(world):
    """SIGTERM, SIGHUP and Ctrl+C while a screen report page waits in a real terminal: each
    ends with 128 + the signal and nothing touches freed memory."""
    right, down, f10 = b"\x1b[C", b"\x1b[B", b"\x1b[21~"
    keys = right + right + b"r\t" + down + down + b"\t" + f10 + f10
    for name, ending, want in (("SIGTERM", signal.SIGTERM, 143), ("SIGHUP", signal.SIGHUP, 129),
                               ("Ctrl+C", b"\x03", 130)):
        status, shown = run_in_terminal(world, keys, b"Sub-total", ending)
        check(status == want, f"{name}: status {status}, expected {want}")
        for word in SANITIZER_WORDS:
            check(word not in shown, f"{name}: the terminal showed {shown[-3000:]!r}")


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
