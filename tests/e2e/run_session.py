#!/usr/bin/env python3
"""Runs one scripted session of talvex and compares its snapshots with the committed reference.

Usage: run_session.py --talvex PROGRAM [--installer PROGRAM] [--tvxfile PROGRAM]
                      [--tvxgen PROGRAM] CASE.keys

CASE.keys is the key script talvex reads (TALVEX_KEYS). Its comment lines may carry settings
for the run, one per line, as "#! NAME: VALUE" (talvex skips them like any comment):

  #! today: 1996-01-01          TALVEX_TODAY (default 2026-01-15)
  #! install: KEYS              keys for the installer that makes the data base C:\\E2E in the
                                run's TALVEX_HOME (default "Tester<F10>": VAT used)
  #! no-database: yes           run in an empty directory instead
  #! tvxgen: N SEED             the data base C:\\E2E is made by tvxgen with N transactions
                                instead (needs --tvxgen)
  #! help: yes                  copy the delivered help pages and TVXHELP.FIL (found beside the
                                installer, as on the delivery floppy) into the data base
  #! append: FILE|LINE          append LINE (CR LF) to FILE of the data base before the run
  #! records: LIVE DELETED      store LIVE records in DREC.FIL and DELETED more that are then
                                deleted (through tvxfile exec; needs --tvxfile)
  #! transaction: FIELDS        store one transaction in DREC.FIL, in the order given (through
                                tvxfile exec; needs --tvxfile). FIELDS, separated by "|":
                                recordId|reference|dd/mm/yyyy|account|cust/supp|type|group|
                                quantity|amount|vat|audit|flags (hex)|description
  #! delete: RECORD-ID          delete that stored transaction again (after all of them)
  #! exit: N                    the exit status expected (default 0)
  #! sound: yes                 also compare the sound log with CASE.sound
  #! attrs: yes                 snapshots carry attribute lines (TALVEX_SCREEN_ATTRS=1)
  #! files: NAME NAME ...        also compare what these files of the data base hold after the
                                run with CASE.files: a text file line by line between bars, a
                                record file (.FIL) as `tvxfile records` prints it (needs
                                --tvxfile), a missing file as "(missing)"
  #! transactions: NAME ...     also compare, in CASE.files after the files, each transaction
                                file as `tvxfile transactions --all` and `tvxfile verify` print it
  #! drive: X                   make the host directory of drive X (a floppy in the drive)
  #! floppy: LIVE DELETED       a floppy in drive A whose DREC.FIL holds LIVE records and DELETED
                                deleted ones (as records: does)
  #! also-install: DIR          make a second data base C:\DIR with the default installer keys
  #! fsize: NAME+N | NAME-N | N  run talvex under a file-size limit (RLIMIT_FSIZE) of N bytes, or
                                of the size of the data base's file NAME plus or minus N, with
                                SIGXFSZ at its default action (the program has to cope itself)
  #! verify: NAME ...           also compare, in CASE.files after the rest, what `tvxfile verify`
                                prints for each record file (needs --tvxfile)
  #! stdout: yes                also compare talvex's standard output with CASE.stdout
  A NAME given as X:NAME (append, files, transactions) is NAME in the root of drive X.

The reference is CASE.screen beside the keys (and CASE.sound, CASE.files). On a mismatch the actual file is
written beside it as CASE.screen.actual and the first differing row is named; a missing
reference fails too. With TALVEX_UPDATE_SNAPSHOTS=1 the references are written instead, for
review before they are committed.

The data bases, stored records and comparisons come from tests/support/talvex_harness.py, which
ctest puts on PYTHONPATH.
"""
import argparse
import pathlib
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

from talvex_harness import (DEFAULT_INSTALL, DEFAULT_TODAY, SetupError, append_line, base_env,
                            compare, copy_help_files, locate, make_database,
                            make_generated_database, report, settings_of, store_records,
                            store_transactions)


def dump_transactions(tvxfile, home, data, names):
    """The named transaction files decoded, each followed by its integrity check."""
    if not tvxfile:
        sys.exit("FAIL: this case needs --tvxfile")
    out = []
    for name in names:
        path = locate(home, data, name)
        out.append(f"--- transactions {name}")
        if path is None:
            out.append("(missing)")
            continue
        r = subprocess.run([str(tvxfile), "transactions", "--all", str(path)],
                           capture_output=True, text=True, timeout=60)
        out += r.stdout.splitlines() + [f"(tvxfile exit {r.returncode})"]
        r = subprocess.run([str(tvxfile), "verify", str(path)], capture_output=True, text=True,
                           timeout=60)
        out += r.stdout.splitlines() + [f"(verify exit {r.returncode})"]
    return "\n".join(out) + "\n"


def dump_verify(tvxfile, home, data, names):
    """What `tvxfile verify` says of each named record file, and its exit status."""
    if not tvxfile:
        sys.exit("FAIL: this case needs --tvxfile")
    out = []
    for name in names:
        path = locate(home, data, name)
        out.append(f"--- verify {name}")
        if path is None:
            out.append("(missing)")
            continue
        r = subprocess.run([str(tvxfile), "verify", str(path)], capture_output=True, text=True,
                           timeout=60)
        out += r.stdout.splitlines() + [f"(verify exit {r.returncode})"]
    return "\n".join(out) + "\n"


def file_size_limit(setting, home, data):
    """The limit of an fsize setting, in bytes."""
    m = re.fullmatch(r"(?:(\S+?)([+-]))?(\d+)", setting)
    if not m:
        sys.exit(f"FAIL: bad fsize setting {setting!r}")
    name, sign, number = m.groups()
    if name is None:
        return int(number)
    path = locate(home, data, name)
    if path is None:
        sys.exit(f"FAIL: fsize names {name}, which the data base does not hold")
    size = path.stat().st_size
    return size + int(number) if sign == "+" else size - int(number)


def under_file_size_limit(limit):
    """A preexec function: the limit set, SIGXFSZ at its default action, no core file."""
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def dump_files(tvxfile, home, data, names):
    """What the named files of the data base hold, for comparing with CASE.files."""
    out = []
    for name in names:
        path = locate(home, data, name)
        out.append(f"--- {name}")
        if path is None:
            out.append("(missing)")
        elif name.upper().endswith(".FIL"):
            if not tvxfile:
                sys.exit("FAIL: this case needs --tvxfile")
            r = subprocess.run([str(tvxfile), "records", str(path)], capture_output=True,
                               text=True, timeout=60)
            out += r.stdout.splitlines() + [f"(tvxfile exit {r.returncode})"]
        else:
            raw = path.read_bytes().decode("cp437")
            lines = raw.split("\r\n")
            if lines and lines[-1] == "":
                lines.pop()
            out += [f"|{line}|" for line in lines]
    return "\n".join(out) + "\n" if out else ""


def run_case(args, case, settings, today, root):
    """Prepares the data base of the case in ROOT, runs talvex and compares; the exit status."""
    home = root / "home"
    home.mkdir()
    if settings.get("no-database") == "yes":
        data = root / "empty"
        data.mkdir()
    elif "tvxgen" in settings:
        if not args.tvxgen:
            sys.exit("FAIL: this case needs --tvxgen")
        count, seed = settings["tvxgen"].split()
        data = make_generated_database(args.tvxgen, home, today, count, seed)
    else:
        if not args.installer:
            sys.exit("FAIL: this case needs --installer")
        data = make_database(args.installer, home, today,
                             settings.get("install", DEFAULT_INSTALL))
    if settings.get("help") == "yes":
        copy_help_files(args.installer, data)
    if "also-install" in settings:
        make_database(args.installer, home, today, DEFAULT_INSTALL, settings["also-install"])
    if "drive" in settings:
        (home / settings["drive"].upper()).mkdir(exist_ok=True)
    if "floppy" in settings:
        if not args.tvxfile or not args.installer:
            sys.exit("FAIL: this case needs --tvxfile and --installer")
        (home / "A").mkdir(exist_ok=True)
        live, deleted = (int(n) for n in settings["floppy"].split())
        fresh = make_database(args.installer, root / "fresh", today, directory="FRESH")
        store_records(args.tvxfile, home / "A", live, deleted, empty_from=fresh)
    for setting in settings["append"]:
        append_line(home, data, setting)
    if "records" in settings:
        if not args.tvxfile:
            sys.exit("FAIL: this case needs --tvxfile")
        live, deleted = (int(n) for n in settings["records"].split())
        store_records(args.tvxfile, data, live, deleted)
    if settings["transaction"]:
        if not args.tvxfile:
            sys.exit("FAIL: this case needs --tvxfile")
        store_transactions(args.tvxfile, data, settings["transaction"], settings["delete"])

    env = base_env(home, today)
    env.update(TALVEX_KEYS=str(case), TALVEX_SCREEN=str(root / "screen"),
               TALVEX_SOUND_LOG=str(root / "sound"))
    if settings.get("attrs") == "yes":
        env["TALVEX_SCREEN_ATTRS"] = "1"
    limit = None
    if "fsize" in settings:
        limit = under_file_size_limit(file_size_limit(settings["fsize"], home, data))
    r = subprocess.run([args.talvex], cwd=data, env=env, stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=60, preexec_fn=limit)

    problems = []
    want = int(settings.get("exit", "0"))
    if r.returncode != want:
        problems.append(f"exit status {r.returncode}, expected {want}; stderr: "
                        f"{r.stderr.decode(errors='replace').strip()!r}")
    screen = root / "screen"
    actual = screen.read_text(encoding="utf-8") if screen.exists() else ""
    p = compare(case.with_suffix(".screen"), actual, "screen")
    if p:
        problems.append(p)
    if settings.get("sound") == "yes":
        sound = root / "sound"
        p = compare(case.with_suffix(".sound"),
                    sound.read_text() if sound.exists() else "", "sound log")
        if p:
            problems.append(p)
    if settings.get("stdout") == "yes":
        p = compare(case.with_suffix(".stdout"), r.stdout.decode(errors="replace"), "stdout")
        if p:
            problems.append(p)
    if "files" in settings or "transactions" in settings or "verify" in settings:
        dump = dump_files(args.tvxfile, home, data, settings.get("files", "").split())
        if "transactions" in settings:
            dump += dump_transactions(args.tvxfile, home, data,
                                      settings["transactions"].split())
        if "verify" in settings:
            dump += dump_verify(args.tvxfile, home, data, settings["verify"].split())
        p = compare(case.with_suffix(".files"), dump, "files")
        if p:
            problems.append(p)
    return report(case.name, problems)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--talvex", required=True)
    parser.add_argument("--installer")
    parser.add_argument("--tvxfile")
    parser.add_argument("--tvxgen")
    parser.add_argument("case")
    args = parser.parse_args()

    case = pathlib.Path(args.case).resolve()
    keys_text = case.read_text(encoding="utf-8")
    settings = settings_of(keys_text)
    today = settings.get("today", DEFAULT_TODAY)

    root = pathlib.Path(tempfile.mkdtemp(prefix="talvex-e2e-"))
    try:
        return run_case(args, case, settings, today, root)
    except SetupError as e:
        sys.exit(f"FAIL: {e}")
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
