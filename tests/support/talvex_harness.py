"""What the Python test harnesses share: the environment of a run, data bases made by the
project's own programs, records stored through `tvxfile exec`, and reference comparison.

Imported by tests/e2e, tests/reports and tests/scenario. ctest puts this directory on PYTHONPATH
(with PYTHONDONTWRITEBYTECODE=1, so nothing is written into the source tree); by hand:
  PYTHONPATH=tests/support PYTHONDONTWRITEBYTECODE=1 python3 tests/e2e/run_session.py ...

A data base is always made by the installer (new-data-base mode) or by tvxgen, never by hand
here: what a new data base holds is the installer's builder's business. Records a test stores
are test data, written in the documented 74-byte layout from the test's own fields.
"""
import math
import os
import pathlib
import shutil
import struct
import subprocess
import tempfile

DEFAULT_TODAY = "2026-01-15"
DEFAULT_INSTALL = "Tester<F10>"


class SetupError(Exception):
    """A step that prepares a run (a data base, stored records) failed."""


def base_env(home, today):
    """The environment of a run: the caller's without its TALVEX_ settings, drives under HOME,
    a fixed date, no sound and a dumb terminal."""
    env = {k: v for k, v in os.environ.items() if not k.startswith("TALVEX_")}
    env.update(TALVEX_HOME=str(home), TALVEX_TODAY=today, TALVEX_SOUND="off", TERM="dumb")
    return env


def make_database(installer, home, today, keys=DEFAULT_INSTALL, directory="E2E", env=None):
    """Runs the installer in new-data-base mode for C:\\DIRECTORY, typing KEYS into its form
    (ENV adds settings to the run's environment); returns the data directory."""
    work = pathlib.Path(tempfile.mkdtemp(prefix="install-", dir=home.parent))
    (work / "keys").write_text(keys)
    (home / "C").mkdir(parents=True, exist_ok=True)
    run_env = base_env(home, today)
    run_env.update(env or {})
    run_env.update(TALVEX_KEYS=str(work / "keys"), TALVEX_SCREEN=str(work / "screen"))
    r = subprocess.run([str(installer), "C:\\" + directory], cwd=work, env=run_env,
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    shutil.rmtree(work, ignore_errors=True)
    data = home / "C" / directory
    if r.returncode != 0 or not (data / "DREC.FIL").exists():
        raise SetupError(f"the installer did not make C:\\{directory} (status {r.returncode}): "
                         f"{r.stderr.decode(errors='replace').strip()}")
    return data


def make_generated_database(tvxgen, home, today, count, seed, directory="E2E"):
    """Makes C:\\DIRECTORY with tvxgen: COUNT transactions from SEED; returns the data
    directory."""
    data = home / "C" / directory
    (home / "C").mkdir(parents=True, exist_ok=True)
    r = subprocess.run([str(tvxgen), str(data), str(count), "--seed", str(seed)],
                       env=base_env(home, today), stdin=subprocess.DEVNULL,
                       capture_output=True, timeout=300)
    if r.returncode != 0 or not (data / "DREC.FIL").exists():
        raise SetupError(f"tvxgen did not make the data base (status {r.returncode}): "
                         f"{r.stderr.decode(errors='replace').strip()}")
    return data


def copy_help_files(installer, data):
    """The help pages and TVXHELP.FIL of the delivery floppy (the installer's directory)."""
    delivery = pathlib.Path(installer).resolve().parent
    files = sorted(delivery.glob("HELP?.TVX")) + [delivery / "TVXHELP.FIL"]
    if len(files) < 2 or not files[-1].exists():
        raise SetupError(f"no delivered help files in {delivery}")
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
    """Appends LINE (CR LF) to the file of a "FILE|LINE" setting (FILE as for locate), making
    the file when it is missing."""
    name, _, line = setting.partition("|")
    target = locate(home, data, name)
    if target is None:
        target = (home / name[0].upper() / name[2:]) if name[1:2] == ":" else data / name
    with open(target, "ab") as f:
        f.write(line.encode("cp437") + b"\r\n")


def run_exec(tvxfile, data, name, script):
    """Runs the `tvxfile exec` SCRIPT (lines) in DATA; returns its output lines. A call that
    failed (BOOL 0, no data, a line that did not parse) raises SetupError."""
    path = data.parent / name
    path.write_text("\n".join(script) + "\n")
    r = subprocess.run([str(tvxfile), "exec", str(path)], cwd=data, capture_output=True,
                       text=True, timeout=60)
    lines = r.stdout.splitlines()
    bad = [l for l in lines if l.split(" ")[1:2] in (["0"], ["-"]) or l.startswith("error")]
    if r.returncode != 0 or bad or len(lines) != len(script):
        raise SetupError(f"tvxfile exec {name} failed: {r.stdout.strip()} {r.stderr.strip()}")
    return lines


def store_records(tvxfile, data, live, deleted, empty_from=None):
    """Adds live + deleted 74-byte records to DREC.FIL of DATA, then deletes the last
    `deleted`. Where DATA holds no DREC.FIL yet, the empty one of the data base EMPTY_FROM (a
    fresh one) is copied there first."""
    if not (data / "DREC.FIL").exists():
        if empty_from is None:
            raise SetupError(f"{data} holds no DREC.FIL to store records in")
        shutil.copyfile(empty_from / "DREC.FIL", data / "DREC.FIL")
    records = [(bytes([6]) + f"{n:<6}".encode() + bytes(67)).hex()
               for n in range(1, live + deleted + 1)]
    script = ["open DREC 1 0"] + [f"add 1 {r}" for r in records]
    for r in records[live:]:
        script += [f"find 1 {r[2:14]}", f"delete 1 {r}"]
    script.append("close 1")
    run_exec(tvxfile, data, "records.tvx", script)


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
    run_exec(tvxfile, data, "transactions.tvx", script)


def settings_of(text):
    """The "#! NAME: VALUE" settings of a case; append, transaction and delete collect lists."""
    settings = {"append": [], "transaction": [], "delete": []}
    for line in text.splitlines():
        if not line.startswith("#!"):
            continue
        name, _, value = line[2:].partition(":")
        name, value = name.strip(), value.strip()
        if name in ("append", "transaction", "delete"):
            settings[name].append(value)
        else:
            settings[name] = value
    return settings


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


def report(name, problems):
    """Prints each problem as "FAIL: ..." (or "ok: <name>" when there are none); the exit status."""
    for p in problems:
        print("FAIL:", p)
    if not problems:
        print("ok:", name)
    return 1 if problems else 0
