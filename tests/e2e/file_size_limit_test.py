#!/usr/bin/env python3
"""The installer, tvxgen and tvxfile under a real file-size limit (RLIMIT_FSIZE) with SIGXFSZ at
its default action: a write past the limit is a failed write the program reports, never the end
of the process by the signal. (talvex itself is run so by the e2e cases *_file_size_limit.)

Usage: file_size_limit_test.py --installer PROGRAM --tvxgen PROGRAM --tvxfile PROGRAM
"""
import argparse
import os
import pathlib
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

RECORD = 74  # bytes of data per record; 81 in the file
EMPTY_FILE = 415  # a file with one six-byte key of type 3 and no records


def limited(limit):
    def apply():
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    return apply


def run(command, cwd, env, limit):
    return subprocess.run(command, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=120, preexec_fn=limited(limit))


def check_installer(installer, root, env, problems):
    # A new data base: its empty DREC.FIL (415 bytes) does not fit under 400 bytes.
    (root / "home" / "C").mkdir(parents=True)
    keys = root / "install.keys"
    keys.write_text("Tester<F10>")
    r = run([installer, "C:\\E2E"], root, dict(env, TALVEX_KEYS=str(keys)), 400)
    if r.returncode < 0:
        problems.append(f"installer ended by signal {-r.returncode}")
    elif "Runtime error 101: creating C:\\E2E\\DREC.FIL" not in r.stderr:
        problems.append(f"installer: status {r.returncode}, stderr {r.stderr!r}")


def check_tvxgen(tvxgen, root, env, problems):
    r = run([tvxgen, str(root / "gen"), "200"], root, env, 8000)
    if r.returncode < 0:
        problems.append(f"tvxgen ended by signal {-r.returncode}")
    elif r.returncode != 1 or "record store status 101" not in r.stderr:
        problems.append(f"tvxgen: status {r.returncode}, stderr {r.stderr!r}")


def check_tvxfile(tvxfile, root, env, problems):
    work = root / "exec"
    work.mkdir()
    adds = 25
    script = ["create T 0 1 3 6 1 -1", "open T 1 0"]
    for i in range(adds):
        # Keys that part at their first byte: every record sits in the root, no node is added.
        record = b"\x06" + bytes([ord("A") + i]) + b"00000" + bytes(RECORD - 7)
        script.append("add 1 " + record.hex())
    script += ["count 1 0", "close 1"]
    (work / "script").write_text("\n".join(script) + "\n")
    limit = 2000
    fit = (limit - EMPTY_FILE) // (RECORD + 7)
    r = run([tvxfile, "exec", "script"], work, env, limit)
    if r.returncode < 0:
        problems.append(f"tvxfile exec ended by signal {-r.returncode}")
        return
    expected = (["create 1 0", "open 1 0"] + ["add 1 0"] * fit + ["add 0 101"] * (adds - fit)
                + [f"count {fit} 0", "close 1 0"])
    if r.stdout.splitlines() != expected:
        problems.append(f"tvxfile exec printed {r.stdout!r}, expected {expected!r}")
    v = subprocess.run([tvxfile, "verify", str(work / "T.FIL")], capture_output=True, text=True,
                       timeout=60)
    if v.returncode != 0 or not v.stdout.startswith(f"sound: {fit} records"):
        problems.append(f"tvxfile verify after the limit: {v.returncode} {v.stdout!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--installer", required=True)
    parser.add_argument("--tvxgen", required=True)
    parser.add_argument("--tvxfile", required=True)
    args = parser.parse_args()
    root = pathlib.Path(tempfile.mkdtemp(prefix="talvex-fsize-"))
    try:
        env = {k: v for k, v in os.environ.items() if not k.startswith("TALVEX_")}
        env.update(TALVEX_HOME=str(root / "home"), TALVEX_TODAY="2026-01-15",
                   TALVEX_SOUND="off", TALVEX_SCREEN=str(root / "screen"), TERM="dumb")
        problems = []
        check_installer(args.installer, root, env, problems)
        check_tvxgen(args.tvxgen, root, env, problems)
        check_tvxfile(args.tvxfile, root, env, problems)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for p in problems:
        print("FAIL:", p)
    print("ok: file size limit" if not problems else f"{len(problems)} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
