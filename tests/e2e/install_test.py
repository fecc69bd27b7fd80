#!/usr/bin/env python3
"""`make install PREFIX=...` and `make uninstall PREFIX=...` as a user runs them.

Install into a fresh prefix that already holds one file of someone else's, then check: the four
programs in bin (the installer as talvex-install), stripped, each answering --version under its
installed name; their manual pages; the delivered help files with the link to the installed
talvex. Uninstall, then check that only the other file is left (no file, link or directory of
ours), and that a second uninstall changes nothing. The prefix is given once as an absolute
path and once as "~/NAME" exactly as typed to a shell that does not expand it after "=".

Usage: install_test.py --source DIR --build DIR
"""
import argparse
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

PROGRAMS = ["talvex", "talvex-install", "tvxfile", "tvxgen"]


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def section_names(path):
    """Names of the sections of a 64-bit little-endian ELF file."""
    data = path.read_bytes()
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        fail(f"{path} is not a 64-bit little-endian ELF file")
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    def header(i):
        return struct.unpack_from("<IIQQQQIIQQ", data, shoff + i * shentsize)
    strtab = header(shstrndx)
    names = []
    for i in range(shnum):
        name_offset = header(i)[0]
        start = strtab[4] + name_offset
        names.append(data[start:data.index(b"\0", start)].decode())
    return names


def everything_under(root):
    return sorted(str(p.relative_to(root)) for p in root.rglob("*"))


def make(source, build, target, prefix, home):
    env = {k: v for k, v in os.environ.items() if not k.startswith("TALVEX_") and k != "DESTDIR"}
    env["HOME"] = str(home)
    r = subprocess.run(["make", "-C", str(source), target, f"BUILD={build}", f"PREFIX={prefix}"],
                       env=env, capture_output=True, text=True, timeout=600)
    if r.returncode != 0:
        fail(f"make {target} PREFIX={prefix} ended with {r.returncode}:\n{r.stdout}{r.stderr}")


def check_prefix(source, build, given, prefix, home):
    """Installs with PREFIX=given (which names prefix), checks, uninstalls, checks."""
    (prefix / "bin").mkdir(parents=True)
    (prefix / "bin" / "someone-elses").write_text("not ours\n")
    make(source, build, "install", given, home)

    for name in PROGRAMS:
        program = prefix / "bin" / name
        if not (program.is_file() and os.access(program, os.X_OK)):
            fail(f"{given}: bin/{name} is not installed as a program")
        sections = section_names(program)
        if ".symtab" in sections or any(s.startswith(".debug") for s in sections):
            fail(f"{given}: bin/{name} is not stripped: {[s for s in sections if s]}")
        r = subprocess.run([str(program), "--version"], capture_output=True, text=True,
                           timeout=30)
        if r.returncode != 0 or not r.stdout.startswith(f"{name} "):
            fail(f"{given}: bin/{name} --version: status {r.returncode}, {r.stdout!r}")
        if not (prefix / "share" / "man" / "man1" / f"{name}.1").is_file():
            fail(f"{given}: no manual page share/man/man1/{name}.1")
    if (prefix / "bin" / "installer").exists():
        fail("the installer is installed under its build name too")
    delivery = prefix / "share" / "talvex" / "delivery"
    for name in ["TVXHELP.FIL", "HELPA.TVX", "HELPT.TVX"]:
        if not (delivery / name).is_file():
            fail(f"{given}: share/talvex/delivery/{name} is not installed")
    link = delivery / "talvex"
    if not link.is_symlink() or link.resolve() != (prefix / "bin" / "talvex").resolve():
        fail("share/talvex/delivery/talvex is not a link to the installed talvex")

    make(source, build, "uninstall", given, home)
    left = everything_under(prefix)
    if left != ["bin", "bin/someone-elses"]:
        fail(f"{given}: uninstall left behind: {left}")
    make(source, build, "uninstall", given, home)
    if everything_under(prefix) != left:
        fail("a second uninstall changed the prefix")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    source = pathlib.Path(args.source).resolve()
    build = pathlib.Path(args.build).resolve()

    root = pathlib.Path(tempfile.mkdtemp(prefix="talvex-install-"))
    try:
        for given, prefix in ((str(root / "prefix"), root / "prefix"), ("~/tilde", root / "tilde")):
            check_prefix(source, build, given, prefix, root)
        print("ok: make install and make uninstall")
        return 0
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
