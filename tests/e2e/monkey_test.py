#!/usr/bin/env python3
"""Monkey test: talvex driven by random key scripts over a small generated data base.

Usage: monkey_test.py --talvex P --tvxgen P --tvxfile P [--runs N] [--seed S] [--jobs J]
                      [--keep DIR]

Each run copies the same small data base (and a floppy in drive A) into a directory of its
own, types a random script of keys weighted toward the keys people press (the menu's letters,
Enter, Esc, Tab, the arrows, F10, digits), and then requires:
  - an exit status of 0 (eXit chosen) or 3 (the keys ran out), never a crash or a signal;
  - nothing on standard error from a sanitizer (under `make test-asan` it is one);
  - every record file of the data base and of the floppy sound by `tvxfile verify`.
Run i uses the seed S + i, so a run is repeated exactly by its number; a failing run's keys
are printed (and kept under --keep). The runs are independent, so they go J at a time.
"""
import argparse
import concurrent.futures
import os
import pathlib
import random
import shutil
import subprocess
import sys
import tempfile

TODAY = "2026-01-15"
SANITIZER_WORDS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehavior")

# (key, weight): the keys a user presses most carry most weight.
KEYS = [("<Enter>", 14), ("<Esc>", 8), ("<Tab>", 10), ("<S-Tab>", 2), ("<Right>", 8),
        ("<Left>", 5), ("<Down>", 8), ("<Up>", 4), ("<F10>", 7), ("<F1>", 1), ("<PgDn>", 2),
        ("<PgUp>", 1), ("<Home>", 1), ("<End>", 1), ("<BS>", 2), ("<Del>", 1), ("<Ins>", 1)]
# The menus' hot letters (eXit rarely, so that runs go deep).
LETTERS = "atedrbcpsnvrstgcvalbpmfdy"
WORDS = ["100", "12.50", "010125", "150126", "A1", "Sales", "C:\\DB", "C:\\DB2", "1", "0",
         "y", "n", "p", "q"]


# Paths into the commands from the menu as the program starts (the first title's pull-down
# open), so that a good share of the runs ends inside a command: a report page waiting for
# Enter, a form, a dialog. The random keys after them go on from wherever they lead.
OPENINGS = [
    "<Right><Right>r<Tab><Down><Down><Tab><F10><F10>",   # a balance on the screen
    "<Right><Right>r<Tab><Down><Tab><F10><F10>",         # a listing on the screen
    "<Right><Right>r<F10><F10>",                         # a summary
    "<Right><Right>r<Tab><Down><Down><Tab><Down><Down><F10><F10><Enter>",  # exported
    "<Right>a", "<Right>e", "<Right>d", "<Right>t", "<Right>b", "<Right><Right>v",
    "<Right>c<Enter>", "<Right>pp<Enter>", "<Right><Right><Right>s",
    "<Right><Right><Right><Right>t", "<Right><Right><Right><Right>c",
    "<Right><Right><Right><Right><Right>t", "<Right><Right><Right><Right><Right>r",
    "<Right><Right><Right><Right><Right>fC:\\DB2<Enter><Enter>",
]
# From a pull-down, Esc gives the bar the keyboard, where "r" is the Report command's bar key.
BAR_REPORT = "<Esc>r<Tab><Down><Down><Tab><F10><F10>"


def random_script(rng):
    parts = [rng.choice(OPENINGS)] if rng.random() < 0.4 else []
    tail = rng.choice((rng.randint(0, 6), rng.randint(10, 90)))
    for _ in range(tail):
        pick = rng.random()
        if pick < 0.60:
            keys, weights = zip(*KEYS)
            parts.append(rng.choices(keys, weights)[0])
        elif pick < 0.83:
            parts.append(rng.choice(LETTERS))
        elif pick < 0.94:
            parts.append(rng.choice(WORDS))
        elif pick < 0.97:
            parts.append(BAR_REPORT)
        elif pick < 0.99:
            parts.append("<A-" + rng.choice("abcdefghijklmnopqrstuvwxyz") + ">")
        else:
            parts.append("x")
    return "".join(parts)


def environment(home, root):
    env = {k: v for k, v in os.environ.items() if not k.startswith("TALVEX_")}
    env.update(TALVEX_HOME=str(home), TALVEX_TODAY=TODAY, TALVEX_SOUND="off", TERM="dumb",
               TALVEX_PRINTER=str(root / "printer.prn"), TALVEX_KEYS=str(root / "keys"))
    return env


def make_template(args, root):
    home = root / "home"
    (home / "C").mkdir(parents=True)
    (home / "A").mkdir()
    for name, count in (("DB", 40), ("DB2", 5)):
        r = subprocess.run([args.tvxgen, str(home / "C" / name), str(count), "--seed", "5"],
                           env=environment(home, root), capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit(f"FAIL: tvxgen: {r.stderr}")
    return home


def record_files(home):
    return sorted(p for p in home.rglob("*") if p.is_file() and p.suffix.upper() == ".FIL")


def one_run(args, template, number):
    rng = random.Random(args.seed + number)
    script = random_script(rng)
    root = pathlib.Path(tempfile.mkdtemp(prefix=f"monkey-{number}-"))
    try:
        home = root / "home"
        shutil.copytree(template, home, symlinks=True)
        (root / "keys").write_text(script)
        try:
            r = subprocess.run([args.talvex], cwd=home / "C" / "DB", env=environment(home, root),
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
            status, err = r.returncode, r.stderr.decode(errors="replace")
        except subprocess.TimeoutExpired:
            status, err = "timeout", ""
        problems = []
        if status not in (0, 3):
            problems.append(f"exit status {status}")
        for word in SANITIZER_WORDS:
            if word in err:
                problems.append("sanitizer report: " + err[-4000:])
                break
        for path in record_files(home):
            v = subprocess.run([args.tvxfile, "verify", str(path)], capture_output=True,
                               text=True, timeout=120)
            if v.returncode != 0:
                problems.append(f"{path.relative_to(home)} not sound: {v.stdout.strip()}")
        if problems and args.keep:
            kept = pathlib.Path(args.keep) / f"run{number}"
            shutil.rmtree(kept, ignore_errors=True)
            shutil.copytree(root, kept, symlinks=True)
        return number, script, problems
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--talvex", required=True)
    parser.add_argument("--tvxgen", required=True)
    parser.add_argument("--tvxfile", required=True)
    parser.add_argument("--runs", type=int, default=300)
    parser.add_argument("--seed", type=int, default=20261224)
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    parser.add_argument("--keep")
    args = parser.parse_args()
    for name in ("talvex", "tvxgen", "tvxfile"):
        setattr(args, name, os.path.abspath(getattr(args, name)))

    with tempfile.TemporaryDirectory(prefix="monkey-template-") as base:
        template = make_template(args, pathlib.Path(base))
        failures = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for number, script, problems in pool.map(
                    lambda n: one_run(args, template, n), range(args.runs)):
                if problems:
                    failures.append(number)
                    print(f"FAIL run {number} (seed {args.seed + number}): keys {script!r}")
                    for problem in problems:
                        print("  " + problem)
    if failures:
        print(f"{len(failures)} of {args.runs} runs failed: {failures}")
        sys.exit(1)
    print(f"ok: {args.runs} runs")


if __name__ == "__main__":
    main()
