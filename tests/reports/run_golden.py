#!/usr/bin/env python3
"""Runs one report golden file: data, keys and the expected output in one file.

Usage: run_golden.py --talvex P --installer P --tvxfile P CASE.test

CASE.test holds, in order:
  comment lines ("# ...") saying what the case shows;
  settings "#! NAME: VALUE", those of tests/e2e/run_session.py (today, install, append,
  transaction, delete) plus:
    #! capture: WHAT, WHAT ...   what the expected section holds, in order: "printer" (the bytes
                                 sent to the printer), "export NAME" (A:\\NAME.TXT), "screen"
                                 (the snapshots the keys ask for with <Snap>), "file NAME" (a file
                                 of the data base after the run)
    #! drive-a: missing          drive A is not ready (default: an empty diskette)
    #! full-export: NAME         A:\\NAME.TXT is a full device (a device node; root only,
                                 skipped otherwise): every write to it fails
    #! printer: FILE-OR-|COMMAND  TALVEX_PRINTER (default: a file of the run)
    #! exit: N                   the exit status expected (default 0)
    #! copies: N|FIELDS          store N transactions made from FIELDS (as "transaction"), their
                                 record identifiers counting up from the one in FIELDS
    #! help: yes                 copy the delivered help pages into the data base
  a line "=== keys" and the keys talvex reads (as in a .keys file);
  a line "=== expected" and the expected output: for each capture a line "--- WHAT" and its
  lines. Printed and exported text is shown one line between bars per CR LF, control bytes as
  <NNN>; a last line without CR LF is marked "(no line end)".

Every run also checks that no work file (COLLn.TXT, MERGn.TXT, TEMPREP.TXT) is left in the data
directory. On a mismatch the actual file is written beside the case as CASE.test.actual and the
first differing line is named; TALVEX_UPDATE_SNAPSHOTS=1 rewrites the expected section instead,
for review before it is committed.
"""
import argparse
import os
import pathlib
import re
import shutil
import stat
import subprocess
import sys
import tempfile

import talvex_harness as harness  # data bases, stored transactions, comparison (tests/support)


def split_case(text):
    head, _, rest = text.partition("=== keys\n")
    keys, _, expected = rest.partition("=== expected\n")
    return head, keys, expected


def append_line(data, setting):
    """Appends LINE (CR LF) to FILE of the data base, FILE matched case-blind."""
    name, _, line = setting.partition("|")
    target = next((p for p in data.iterdir() if p.name.upper() == name.upper()), data / name)
    with open(target, "ab") as f:
        f.write(line.encode("cp437") + b"\r\n")


def render_bytes(raw):
    """Text sent to a printer or file, one line between bars per CR LF."""
    text = raw.decode("cp437")
    lines = text.split("\r\n")
    tail = lines.pop()
    out = []
    for line in lines + ([tail] if tail else []):
        shown = re.sub(r"[\x00-\x1f\x7f]", lambda m: f"<{ord(m.group()):03d}>", line)
        out.append(f"|{shown}|")
    if tail:
        out.append("(no line end)")
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--talvex", required=True)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--tvxfile", required=True)
    parser.add_argument("case")
    args = parser.parse_args()
    for name in ("talvex", "installer", "tvxfile"):
        setattr(args, name, str(pathlib.Path(getattr(args, name)).resolve()))

    case = pathlib.Path(args.case).resolve()
    text = case.read_text(encoding="utf-8")
    head, keys, expected = split_case(text)
    if not keys:
        sys.exit(f"FAIL: {case.name} has no '=== keys' section")
    settings = harness.settings_of(head)
    today = settings.get("today", harness.DEFAULT_TODAY)
    captures = [c.strip() for c in settings.get("capture", "").split(",") if c.strip()]

    root = pathlib.Path(tempfile.mkdtemp(prefix="talvex-report-"))
    problems = []
    try:
        home = root / "home"
        home.mkdir()
        data = harness.make_database(args.installer, home, today,
                                     settings.get("install", harness.DEFAULT_INSTALL))
        for setting in settings["append"]:
            append_line(data, setting)
        transactions = list(settings["transaction"])
        if "copies" in settings:
            count, _, fields = settings["copies"].partition("|")
            first, _, rest = fields.partition("|")
            transactions += [f"{int(first) + n}|{rest}" for n in range(int(count))]
        if transactions:
            harness.store_transactions(args.tvxfile, data, transactions, settings["delete"])
        if settings.get("help") == "yes":
            harness.copy_help_files(args.installer, data)
        if settings.get("drive-a") != "missing":
            (home / "A").mkdir()
        if "full-export" in settings:
            # A device node of the full device itself: talvex writes through no symbolic
            # link (one would be replaced by a file of its own). Making one needs root.
            full = home / "A" / (settings["full-export"] + ".TXT")
            try:
                os.mknod(full, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
            except PermissionError:
                print("skip: a full device node can only be made as root")
                sys.exit(77)
        (root / "keys").write_text(keys)
        env = harness.base_env(home, today)
        printer = settings.get("printer", str(root / "printer.out"))
        env.update(TALVEX_KEYS=str(root / "keys"), TALVEX_SCREEN=str(root / "screen"),
                   TALVEX_PRINTER=printer)
        r = subprocess.run([args.talvex], cwd=data, env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=60)
        want = int(settings.get("exit", "0"))
        if r.returncode != want:
            problems.append(f"exit status {r.returncode}, expected {want}; stderr: "
                            f"{r.stderr.decode(errors='replace').strip()!r}")
        left = sorted(p.name for p in data.iterdir()
                      if re.fullmatch(r"(COLL|MERG)\d+\.TXT|TEMPREP\.TXT", p.name.upper()))
        if left:
            problems.append(f"work files left in the data directory: {left}")

        screen = (root / "screen").read_text(encoding="utf-8") if (root / "screen").exists() else ""
        actual = []
        for what in captures:
            actual.append(f"--- {what}")
            if what == "printer":
                p = root / "printer.out"
                actual += render_bytes(p.read_bytes()) if p.exists() else ["(nothing printed)"]
            elif what.startswith("export "):
                p = home / "A" / (what.split(" ", 1)[1] + ".TXT")
                actual += render_bytes(p.read_bytes()) if p.exists() else ["(missing)"]
            elif what.startswith("file "):
                name = what.split(" ", 1)[1]
                p = next((q for q in data.iterdir() if q.name.upper() == name.upper()), None)
                actual += render_bytes(p.read_bytes()) if p else ["(missing)"]
            elif what == "screen":
                actual += screen.rstrip("\n").split("\n") if screen else ["(no snapshot)"]
            else:
                sys.exit(f"FAIL: unknown capture {what!r}")
        actual_text = "\n".join(actual) + "\n"

        actual_path = case.with_name(case.name + ".actual")
        if os.environ.get("TALVEX_UPDATE_SNAPSHOTS") == "1":
            case.write_text(head + "=== keys\n" + keys + "=== expected\n" + actual_text,
                            encoding="utf-8")
            actual_path.unlink(missing_ok=True)
            print(f"wrote {case}")
        elif not expected:
            actual_path.write_text(actual_text, encoding="utf-8")
            problems.append(f"{case.name} has no expected output; the actual one is in "
                            f"{actual_path}")
        elif expected != actual_text:
            actual_path.write_text(actual_text, encoding="utf-8")
            problems.append("the output differs from the expected section (actual written to "
                            f"{actual_path}); "
                            + harness.first_difference(expected, actual_text))
        else:
            actual_path.unlink(missing_ok=True)
    except harness.SetupError as e:
        problems.append(str(e))
    finally:
        shutil.rmtree(root, ignore_errors=True)

    return harness.report(case.name, problems)


if __name__ == "__main__":
    sys.exit(main())
