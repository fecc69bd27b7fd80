#!/usr/bin/env python3
"""The command lines of the four programs, and talvex started where there is no data base,
run as child processes.

Each case runs one program in an empty directory with a scripted console ready (TALVEX_KEYS
names a key file, empty unless the case gives keys; a case marked unscripted runs without it, as
from a terminal, stdin not one), so a program that opened its screen would
write a snapshot, and one that went to work would leave files behind. Checked per case: the exit
status, what standard output and standard error begin with (or that one of them is empty), the
number of lines on standard error when the case says, whether a screen was opened, and that the
directory is still empty. The directory is outside every drive unless the case puts it on drive
C (the host directory C/EMPTY under TALVEX_HOME, shown as C:\EMPTY).

Usage: command_line_test.py --talvex P --installer P --tvxfile P --tvxgen P
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

VERSION = "2.3"


def run(program, args, cwd, env):
    return subprocess.run([program, *args], cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60)


def main():
    parser = argparse.ArgumentParser()
    for name in ("talvex", "installer", "tvxfile", "tvxgen"):
        parser.add_argument(f"--{name}", required=True)
    programs = vars(parser.parse_args())

    # (program, arguments, status, stdout begins with, stderr begins with); None = empty.
    cases = []
    for name in programs:
        cases += [
            (name, ["--help"], 0, f"usage: {name}", None),
            (name, ["--version"], 0, f"{name} {VERSION}\n", None),
            (name, ["--no-such-option"], 2, None, f"usage: {name}"),
            (name, ["-x"], 2, None, f"usage: {name}"),
        ]
    cases += [
        ("talvex", ["extra"], 2, None, "usage: talvex"),
        ("talvex", ["extra", "--version"], 0, f"talvex {VERSION}\n", None),
        ("installer", ["C:\\NEW", "--help"], 0, "usage: installer", None),
        ("installer", ["C:\\NEW", "-v"], 2, None, "usage: installer"),
        ("installer", ["I:\\NEW"], 2, None, "usage: installer"),   # no drive C to H: refused
        ("installer", ["C:\\AB"], 2, None, "usage: installer"),    # too short a name
        ("tvxfile", [], 2, None, "usage: tvxfile"),
        ("tvxfile", ["verify"], 2, None, "usage: tvxfile"),
        ("tvxfile", ["verify", "--help"], 0, "usage: tvxfile", None),
        ("tvxgen", ["-x", "5"], 2, None, "usage: tvxgen"),
        ("tvxgen", ["DIR", "5", "--seed"], 2, None, "usage: tvxgen"),
        ("tvxgen", ["DIR", "5", "--help"], 0, "usage: tvxgen", None),
    ]

    cases = [dict(program=c[0], args=c[1], status=c[2], out=c[3], err=c[4]) for c in cases]
    # talvex where no data base is: run from a terminal outside every drive it ends at once; on a
    # drive, or in a scripted session anywhere, it waits with " Change disc to continue " (Enter
    # looks again) until Esc ends it, and a script that runs out of keys there ends with status 3.
    no_data_base = "holds no data base (no CONFILE.TXT): run the installer (talvex-install) " \
                   "to make one, or start talvex in a data directory\n"
    cases += [
        dict(program="talvex", args=[], status=1, out=None, unscripted=True,
             err="talvex: {work} (on no drive) " + no_data_base, err_lines=1),
        dict(program="talvex", args=[], status=1, out=None, keys="<Snap><Enter><Esc>",
             err="talvex: {work} (on no drive) " + no_data_base, err_lines=1, screen=True,
             screen_holds=" Change disc to continue "),
        dict(program="talvex", args=[], status=3, out=None, keys="<Snap>",
             err="the key script has no keys left", screen=True,
             screen_holds=" Change disc to continue "),
        dict(program="talvex", args=[], status=1, out=None, on_drive=True, keys="<Enter><Snap><Esc>",
             err="talvex: {work} (C:\\EMPTY) " + no_data_base, err_lines=1, screen=True,
             screen_holds=" Change disc to continue "),
        dict(program="talvex", args=[], status=3, out=None, on_drive=True, keys="<Enter><Enter>",
             err="the key script has no keys left", screen=True),
    ]

    root = pathlib.Path(tempfile.mkdtemp(prefix="talvex-cmdline-"))
    problems = []
    try:
        keys = root / "keys"
        snapshot = root / "screen"
        env = {k: v for k, v in os.environ.items() if not k.startswith("TALVEX_")}
        env.update(TALVEX_HOME=str(root / "home"), TALVEX_KEYS=str(keys),
                   TALVEX_SCREEN=str(snapshot), TALVEX_SOUND="off", TALVEX_TODAY="2026-01-15")
        for case in cases:
            name, args, status = case["program"], case["args"], case["status"]
            work = root / "home" / "C" / "EMPTY" if case.get("on_drive") else root / "work"
            work.mkdir(parents=True)
            keys.write_text(case.get("keys", ""))
            out_start = case["out"] and case["out"].format(work=work)
            err_start = case["err"] and case["err"].format(work=work)
            case_env = env
            if case.get("unscripted"):
                case_env = {k: v for k, v in env.items() if k != "TALVEX_KEYS"}
            r = run(programs[name], args, work, case_env)
            what = f"{name} {' '.join(args)}".strip()
            out, err = r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")
            if r.returncode != status:
                problems.append(f"{what}: status {r.returncode}, expected {status}\n{out}{err}")
            for stream, text, start in (("stdout", out, out_start), ("stderr", err, err_start)):
                if start is None and text:
                    problems.append(f"{what}: {stream} should be empty, holds:\n{text}")
                if start is not None and not text.startswith(start):
                    problems.append(f"{what}: {stream} should begin with {start!r}, holds:\n{text}")
            if "err_lines" in case and err.count("\n") != case["err_lines"]:
                problems.append(f"{what}: {err.count(chr(10))} lines on stderr, expected "
                                f"{case['err_lines']}")
            if snapshot.exists() != case.get("screen", False):
                problems.append(f"{what}: a screen was " + ("opened" if snapshot.exists() else
                                                           "not opened"))
            if snapshot.exists():
                if case.get("screen_holds", "") not in snapshot.read_text():
                    problems.append(f"{what}: the screen does not show {case['screen_holds']!r}")
                snapshot.unlink()
            left = sorted(p.name for p in work.iterdir())
            if left:
                problems.append(f"{what}: left files behind: {left}")
            if (root / "home").exists() and not case.get("on_drive"):
                problems.append(f"{what}: made the drives' directory")
            shutil.rmtree(work)
            shutil.rmtree(root / "home", ignore_errors=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for problem in problems:
        print("FAIL:", problem)
    if problems:
        return 1
    print(f"ok: {len(cases)} command lines")
    return 0


if __name__ == "__main__":
    sys.exit(main())
