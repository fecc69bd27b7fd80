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
"""
import argparse
import math
import os
import pathlib
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

DEFAULT_TODAY = "2026-01-15"
DEFAULT_INSTALL = "Tester<F10>"
DATA_DIR = "E2E"


def settings_of(keys_text):
    settings = {"append": [], "transaction": [], "delete": []}
    for line in keys_text.splitlines():
        if not line.startswith("#!"):
            continue
        name, _, value = line[2:].partition(":")
        name, value = name.strip(), value.strip()
        if name in ("append", "transaction", "delete"):
            settings[name].append(value)
        else:
            settings[name] = value
    return settings


def base_env(home, today):
    env = {k: v for k, v in os.environ.items() if not k.startswith("TALVEX_")}
    env.update(TALVEX_HOME=str(home), TALVEX_TODAY=today, TALVEX_SOUND="off", TERM="dumb")
    return env


def make_database(installer, home, today, keys, directory=DATA_DIR):
    """Runs the installer in new-data-base mode; returns the data directory."""
    work = pathlib.Path(tempfile.mkdtemp(prefix="install-", dir=home.parent))
    (work / "keys").write_text(keys)
    (home / "C").mkdir(parents=True, exist_ok=True)
    env = base_env(home, today)
    env.update(TALVEX_KEYS=str(work / "keys"), TALVEX_SCREEN=str(work / "screen"))
    r = subprocess.run([str(installer), "C:\\" + directory], cwd=work, env=env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    data = home / "C" / directory
    if r.returncode != 0 or not data.is_dir():
        sys.exit(f"FAIL: the installer did not make the data base (status {r.returncode}): "
                 f"{r.stderr.decode(errors='replace').strip()}")
    return data


def make_generated_database(tvxgen, home, today, setting):
    """Makes C:\\E2E with tvxgen ("N SEED"); returns the data directory."""
    count, seed = setting.split()
    data = home / "C" / DATA_DIR
    (home / "C").mkdir(parents=True, exist_ok=True)
    r = subprocess.run([str(tvxgen), str(data), count, "--seed", seed],
                       env=base_env(home, today), stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=60)
    if r.returncode != 0 or not (data / "DREC.FIL").exists():
        sys.exit(f"FAIL: tvxgen did not make the data base (status {r.returncode}): "
                 f"{r.stderr.decode(errors='replace').strip()}")
    return data


def copy_help_files(installer, data):
    """The help pages and TVXHELP.FIL of the delivery floppy (the installer's directory)."""
    if not installer:
        sys.exit("FAIL: this case needs --installer (the help files lie beside it)")
    delivery = pathlib.Path(installer).resolve().parent
    files = sorted(delivery.glob("HELP?.TVX")) + [delivery / "TVXHELP.FIL"]
    if len(files) < 2 or not files[-1].exists():
        sys.exit(f"FAIL: no delivered help files in {delivery}")
    for f in files:
        shutil.copyfile(f, data / f.name)


def locate(home, data, name):
    """The host path of NAME of the data base, or of X:NAME in the root of drive X, matched
    case-blind as the program opens files; None when there is no such file."""
    if len(name) > 2 and name[1] == ":":
        data, name = home / name[0].upper(), name[2:]
    if not data.is_dir():
        return None
    return next((p for p in data.iterdir() if p.name.upper() == name.upper()), None)


def append_line(home, data, setting):
    name, _, line = setting.partition("|")
    target = locate(home, data, name)
    if target is None:
        target = (home / name[0].upper() / name[2:]) if name[1:2] == ":" else data / name
    with open(target, "ab") as f:
        f.write(line.encode("cp437") + b"\r\n")


def store_records(tvxfile, data, live, deleted):
    """Adds live + deleted 74-byte records to DREC.FIL, then deletes the last `deleted`."""
    records = [(bytes([6]) + f"{n:<6}".encode() + bytes(67)).hex()
               for n in range(1, live + deleted + 1)]
    script = ([] if (data / "DREC.FIL").exists() else ["create DREC 0 1 3 6 1 -1"])
    script += ["open DREC 1 0"] + [f"add 1 {r}" for r in records]
    for r in records[live:]:
        script += [f"find 1 {r[2:14]}", f"delete 1 {r}"]
    script.append("close 1")
    (data.parent / "records.tvx").write_text("\n".join(script) + "\n")
    r = subprocess.run([str(tvxfile), "exec", str(data.parent / "records.tvx")], cwd=data,
                       capture_output=True, text=True, timeout=60)
    bad = [l for l in r.stdout.splitlines() if not l.split(" ")[1:2] or l.split(" ")[1] in ("0", "-")
           or l.startswith("error")]
    if r.returncode != 0 or bad or not r.stdout.startswith(script[0].split(" ")[0] + " "):
        sys.exit(f"FAIL: storing the records failed: {r.stdout.strip()} {r.stderr.strip()}")


def six_byte_real(value):
    """The 6-byte real of value: exponent biased by 129, 39-bit fraction, sign in bit 47."""
    if value == 0:
        return bytes(6)
    m, e = math.frexp(abs(value))  # abs(value) = m * 2**e, 0.5 <= m < 1
    exponent = e + 128
    fraction = int(math.floor((2 * m - 1) * 2**39 + 0.5))
    if fraction == 2**39:
        fraction, exponent = 0, exponent + 1
    if value < 0:
        fraction |= 1 << 39
    return bytes([exponent]) + fraction.to_bytes(5, "little")


def text_field(text, size):
    raw = text.encode("cp437")[:size]
    return bytes([len(raw)]) + raw + bytes(size - len(raw))


def julian_day(day, month, year):
    a = 1 if month <= 2 else 0
    return (day + (month + 12 * a - 2) * 367 // 12 + (year - a + 4800) * 1461 // 4
            - ((year - a + 4900) // 100) * 3 // 4 - 32075)


def transaction_bytes(fields):
    """The 74-byte record of one "#! transaction:" line."""
    (rec_id, ref, date, account, cust, typ, group, qty, amount, vat, audit, flags,
     desc) = fields.split("|", 12)
    day, month, year = (int(n) for n in date.split("/"))
    ints = lambda fmt, *v: struct.pack("<" + fmt, *v)
    record = (text_field(rec_id.ljust(6), 6) + text_field(desc, 30)
              + ints("i", julian_day(day, month, year)) + ints("h", int(account))
              + text_field(ref.ljust(6), 6) + text_field(audit or " ", 1)
              + ints("h", int(cust)) + bytes([int(typ), int(group)]) + ints("i", int(qty))
              + six_byte_real(float(amount)) + six_byte_real(float(vat))
              + bytes([int(flags or "0", 16)]))
    assert len(record) == 74, fields
    return record


def store_transactions(tvxfile, data, lines, deletions):
    """Adds the transactions to DREC.FIL in order, then deletes the named ones."""
    records = [transaction_bytes(line) for line in lines]
    script = ["open DREC 1 0"] + [f"add 1 {r.hex()}" for r in records]
    for rec_id in deletions:
        record = next(r for r in records if r[1:7] == rec_id.ljust(6).encode("cp437"))
        script += [f"find 1 {record[1:7].hex()}", f"delete 1 {record.hex()}"]
    script.append("close 1")
    (data.parent / "transactions.tvx").write_text("\n".join(script) + "\n")
    r = subprocess.run([str(tvxfile), "exec", str(data.parent / "transactions.tvx")], cwd=data,
                       capture_output=True, text=True, timeout=60)
    bad = [l for l in r.stdout.splitlines() if l.split(" ")[1:2] in (["0"], ["-"])
           or l.startswith("error")]
    if r.returncode != 0 or bad:
        sys.exit(f"FAIL: storing the transactions failed: {r.stdout.strip()} {r.stderr.strip()}")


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


def first_difference(expected, actual):
    """Names the first differing row: snapshot number and row within it."""
    exp, act = expected.split("\n"), actual.split("\n")
    snapshot, row = 0, 0
    for i in range(max(len(exp), len(act))):
        e = exp[i] if i < len(exp) else None
        a = act[i] if i < len(act) else None
        line = e if e is not None else a
        if line is not None and line.startswith("=== snapshot"):
            snapshot, row = snapshot + 1, 0
        elif i > 0:
            row += 1
        if e != a:
            where = f"line {i + 1} (snapshot {snapshot}, row {row})" if row else f"line {i + 1}"
            return f"first difference at {where}:\n  expected: {e!r}\n  actual:   {a!r}"
    return "no difference"


def compare(reference, actual_text, what):
    """Returns an error text, or None when the actual text matches the reference."""
    actual_path = reference.with_name(reference.name + ".actual")
    if os.environ.get("TALVEX_UPDATE_SNAPSHOTS") == "1":
        reference.write_text(actual_text, encoding="utf-8", newline="")
        actual_path.unlink(missing_ok=True)
        print(f"wrote {reference}")
        return None
    if not reference.exists():
        actual_path.write_text(actual_text, encoding="utf-8", newline="")
        return (f"no reference {reference.name} for the {what}; the actual one is in "
                f"{actual_path} (review it, then rename it or rerun with "
                f"TALVEX_UPDATE_SNAPSHOTS=1)")
    expected = reference.read_text(encoding="utf-8")
    if expected == actual_text:
        actual_path.unlink(missing_ok=True)
        return None
    actual_path.write_text(actual_text, encoding="utf-8", newline="")
    return (f"the {what} differs from {reference.name} (actual written to {actual_path}); "
            + first_difference(expected, actual_text))


def report(case, problems):
    """Prints each problem as "FAIL: ..." (or "ok: <case>" when there are none); the exit status."""
    for p in problems:
        print("FAIL:", p)
    if not problems:
        print("ok:", case.name)
    return 1 if problems else 0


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
        home = root / "home"
        home.mkdir()
        if settings.get("no-database") == "yes":
            data = root / "empty"
            data.mkdir()
        elif "tvxgen" in settings:
            if not args.tvxgen:
                sys.exit("FAIL: this case needs --tvxgen")
            data = make_generated_database(args.tvxgen, home, today, settings["tvxgen"])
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
            if not args.tvxfile:
                sys.exit("FAIL: this case needs --tvxfile")
            (home / "A").mkdir(exist_ok=True)
            live, deleted = (int(n) for n in settings["floppy"].split())
            store_records(args.tvxfile, home / "A", live, deleted)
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
    finally:
        shutil.rmtree(root, ignore_errors=True)

    return report(case, problems)


if __name__ == "__main__":
    sys.exit(main())
