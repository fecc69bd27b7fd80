#!/usr/bin/env python3
"""The command lines of the four programs, run as child processes.

Each case runs one program in an empty directory with a scripted console ready (TALVEX_KEYS
names an empty key file), so a program that opened its screen would write a snapshot and end
with status 3, and one that went to work would leave files behind. Checked per case: the exit
status, what standard output and standard error begin with (or that one of them is empty), that
no screen was opened and that the directory is still empty.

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
        ("tvxfile", [], 2, None, "usage: tvxfile"),
        ("tvxfile", ["verify"], 2, None, "usage: tvxfile"),
        ("tvxfile", ["verify", "--help"], 0, "usage: tvxfile", None),
        ("tvxgen", ["-x", "5"], 2, None, "usage: tvxgen"),
        ("tvxgen", ["DIR", "5", "--seed"], 2, None, "usage: tvxgen"),
        ("tvxgen", ["DIR", "5", "--help"], 0, "usage: tvxgen", None),
    ]

    root = pathlib.Path(tempfile.mkdtemp(prefix="talvex-cmdline-"))
    problems = []
    try:
        keys = root / "keys"
        keys.write_text("")
        snapshot = root / "screen"
        env = {k: v for k, v in os.environ.items() if not k.startswith("TALVEX_")}
        env.update(TALVEX_HOME=str(root / "home"), TALVEX_KEYS=str(keys),
                   TALVEX_SCREEN=str(snapshot), TALVEX_SOUND="off", TALVEX_TODAY="2026-01-15")
        for name, args, status, out_start, err_start in cases:
            work = root / "work"
            work.mkdir()
            r = run(programs[name], args, work, env)
            what = f"{name} {' '.join(args)}".strip()
            out, err = r.stdout.decode(errors="replace"), r.stderr.decode(errors="replace")
            if r.returncode != status:
                problems.append(f"{what}: status {r.returncode}, expected {status}\n{out}{err}")
            for stream, text, start in (("stdout", out, out_start), ("stderr", err, err_start)):
                if start is None and text:
                    problems.append(f"{what}: {stream} should be empty, holds:\n{text}")
                if start is not None and not text.startswith(start):
                    problems.append(f"{what}: {stream} should begin with {start!r}, holds:\n{text}")
            if snapshot.exists():
                problems.append(f"{what}: a screen was opened")
                snapshot.unlink()
            left = sorted(p.name for p in work.iterdir())
            if left:
                problems.append(f"{what}: left files behind: {left}")
            if (root / "home").exists():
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
