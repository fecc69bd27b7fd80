#!/usr/bin/env python3
"""talvex in a real terminal: tmux runs a shell, the shell starts talvex in a fresh data base.

Checks, by polling tmux capture-pane with a bound (no sleeping until a screen is expected):
  1. the menu bar and the open first pull-down, with its box-drawing frame, are on the screen;
  2. Right opens the Data menu; leaving through its eXit ends talvex with status 0;
  3. the window title names the open books while talvex runs;
     the terminal is restored: the alternate screen is off, the shell's earlier output is back,
     and the shell prompt answers again;
  4. a second run ended by SIGTERM restores the terminal too;
  5. Home and End typed in a form (tmux sends its own forms of them, which TERM=xterm-256color
     does not list) leave the form and what was typed in it; a lone Esc then closes it;
  6. with --probe (the key-echo program of the console tests): every named key tmux sends,
     under TERM=xterm-256color and TERM=tmux-256color, arrives as that key.

Usage: tmux_test.py --talvex PROGRAM --installer PROGRAM [--probe PROGRAM]. Exit status 77
(skipped) without tmux.
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

import talvex_harness as harness  # tests/support: the data base made by the installer

TODAY = "2026-01-15"
POLL_SECONDS = 20.0


class Tmux:
    def __init__(self, socket_dir):
        self.socket = str(socket_dir / "tmux.sock")

    def run(self, *args, check=True):
        r = subprocess.run(["tmux", "-S", self.socket, *args], capture_output=True, text=True,
                           timeout=30)
        if check and r.returncode != 0:
            raise RuntimeError(f"tmux {' '.join(args)}: {r.stderr.strip()}")
        return r.stdout

    def capture(self):
        return self.run("capture-pane", "-p", "-t", "t")

    def value(self, fmt):
        return self.run("display-message", "-p", "-t", "t", fmt).strip()

    def keys(self, *keys):
        self.run("send-keys", "-t", "t", *keys)

    def type_line(self, text):
        self.run("send-keys", "-t", "t", "-l", text)
        self.keys("Enter")

    def wait_for(self, what, test):
        """Polls until test(screen) holds; fails with the last screen after the bound."""
        deadline = time.monotonic() + POLL_SECONDS
        while True:
            screen = self.capture()
            if test(screen):
                return screen
            if time.monotonic() > deadline:
                fail(f"timed out waiting for {what}; the screen was:\n{screen}")
            time.sleep(0.05)


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def wait_for_file(path, text):
    """Polls until the file holds text; fails with what it holds after the bound."""
    deadline = time.monotonic() + POLL_SECONDS
    while True:
        held = path.read_text() if path.exists() else ""
        if text in held:
            return
        if time.monotonic() > deadline:
            fail(f"timed out waiting for {text!r} in {path}; it holds:\n{held}")
        time.sleep(0.05)


def make_database(installer, home):
    try:
        return harness.make_database(installer, home, TODAY, directory="TMUX")
    except harness.SetupError as e:
        fail(str(e))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--talvex", required=True)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--probe")
    args = parser.parse_args()
    if shutil.which("tmux") is None:
        print("SKIP: tmux is not installed")
        return 77

    root = pathlib.Path(tempfile.mkdtemp(prefix="talvex-tmux-"))
    tmux = Tmux(root)
    try:
        home = root / "home"
        data = make_database(args.installer, home)
        env_words = (f"TALVEX_HOME='{home}' TALVEX_TODAY={TODAY} TALVEX_SOUND=off "
                     "TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8")
        tmux.run("new-session", "-d", "-s", "t", "-x", "80", "-y", "25",
                 "env", "-i", f"PATH={os.environ.get('PATH', '/usr/bin:/bin')}",
                 "HOME=" + str(root), "PS1=prompt$ ", "TERM=xterm-256color",
                 "sh", "-i")
        tmux.wait_for("the shell prompt", lambda s: "prompt$" in s)
        tmux.type_line(f"cd '{data}' && echo BEFORE-TALVEX")
        tmux.wait_for("the shell's output", lambda s: s.count("BEFORE-TALVEX") >= 2)

        # 1. The desktop with the first pull-down open.
        tmux.type_line(f"{env_words} '{args.talvex}'; echo TALVEX-STATUS=$?")
        screen = tmux.wait_for("the menu bar and the open pull-down",
                               lambda s: "eXit" in s and "15:1:2026" in s
                               and "Records=0" in s and "copyright" in s)
        lines = screen.split("\n")
        if not ("≡" in lines[0] and "Selection" in lines[0] and "Tables" in lines[0]
                and "Utility" in lines[0] and "Help" in lines[0] and "15:1:2026" in lines[0]):
            fail(f"the bar is not on the first row:\n{screen}")
        if not (lines[1].startswith("┌") and "┐" in lines[1] and lines[2].startswith("│ About")
                and any(l.startswith("└") for l in lines[3:6])):
            fail(f"no box-drawing frame round the first pull-down:\n{screen}")
        if "Records=0" not in lines[24] or "Show version and copyright information" not in lines[24]:
            fail(f"the status row does not show the help and the record count:\n{screen}")
        if tmux.value("#{alternate_on}") != "1":
            fail("talvex does not use the alternate screen")
        title = tmux.value("#{pane_title}")
        if title != "TALVEX - Books of Tester in C:\\TMUX":
            fail(f"the window title names the wrong books: {title!r}")

        # 2. The Data menu, and its eXit.
        tmux.keys("Right")
        tmux.wait_for("the Data pull-down", lambda s: "Add Data" in s and "Transfer" in s)
        tmux.keys("x")
        screen = tmux.wait_for("talvex to end", lambda s: re.search(r"TALVEX-STATUS=\d", s))

        # 3. The terminal is restored.
        if "TALVEX-STATUS=0" not in screen:
            fail(f"talvex did not end with status 0:\n{screen}")
        if "BEFORE-TALVEX" not in screen:
            fail(f"the shell's earlier output is not back:\n{screen}")
        if "░" in screen or "Records=" in screen:
            fail(f"the desktop is still on the screen:\n{screen}")
        if tmux.value("#{alternate_on}") != "0":
            fail("the alternate screen is still on")
        if tmux.value("#{cursor_flag}") != "1":
            fail("the cursor was left hidden")
        tmux.type_line("echo SHELL-ANSWERS")
        tmux.wait_for("the shell to answer", lambda s: s.count("SHELL-ANSWERS") >= 2)

        # 4. SIGTERM restores the terminal as well.
        tmux.type_line("clear")
        tmux.wait_for("a clear screen", lambda s: "SHELL-ANSWERS" not in s)
        pid_file = root / "pid"
        tmux.type_line(f"{env_words} sh -c 'echo $$ > \"{pid_file}\"; exec \"{args.talvex}\"'; "
                       "echo TERM-STATUS=$?")
        tmux.wait_for("the menu again", lambda s: "eXit" in s and "Records=0" in s)
        pid = int(pid_file.read_text().strip())
        os.kill(pid, 15)
        screen = tmux.wait_for("the program to end on SIGTERM",
                               lambda s: re.search(r"TERM-STATUS=\d", s))
        if "░" in screen or tmux.value("#{alternate_on}") != "0":
            fail(f"SIGTERM left the terminal unrestored:\n{screen}")

        # 5. Home and End in a form are keys of the form, not Esc.
        tmux.type_line("clear")
        tmux.wait_for("a clear screen", lambda s: "TERM-STATUS" not in s)
        tmux.type_line(f"{env_words} '{args.talvex}'; echo FORM-STATUS=$?")
        tmux.wait_for("the menu again", lambda s: "eXit" in s and "Records=0" in s)
        tmux.keys("Right", "Right", "Right")
        tmux.wait_for("the Selection pull-down", lambda s: "Set Selection" in s)
        tmux.keys("s")
        prompt = "Enter first of two dates"
        tmux.wait_for("the selection form", lambda s: prompt in s)
        # "1", End, Home, "5": the 5 overwrites the 1 only when Home went to the field's start.
        tmux.keys("1", "F11", "End", "F12", "Home", "5")
        screen = tmux.wait_for("the form after Home and End",
                               lambda s: "Date1(ddmmyy) 5 /" in s or prompt not in s)
        if prompt not in screen:
            fail(f"Home or End closed the form:\n{screen}")
        tmux.keys("Escape")
        screen = tmux.wait_for("Esc to close the form", lambda s: prompt not in s)
        tmux.keys("Left", "Left")
        tmux.wait_for("the Data pull-down", lambda s: "Add Data" in s and "Transfer" in s)
        tmux.keys("x")
        screen = tmux.wait_for("talvex to end", lambda s: re.search(r"FORM-STATUS=\d", s))
        if "FORM-STATUS=0" not in screen:
            fail(f"talvex did not end with status 0 after the form:\n{screen}")

        # 6. Every named key, as tmux sends it, under two TERM settings.
        if args.probe:
            names = {"Home": "<Home>", "End": "<End>", "IC": "<Ins>", "DC": "<Del>",
                     "PPage": "<PgUp>", "NPage": "<PgDn>", "Up": "<Up>", "Down": "<Down>",
                     "Left": "<Left>", "Right": "<Right>", "BTab": "<S-Tab>"}
            names.update({f"F{n}": f"<F{n}>" for n in range(1, 13) if n != 10})
            for term in ("xterm-256color", "tmux-256color"):
                log = root / f"probe-{term}.log"
                tmux.type_line("clear")
                tmux.wait_for("a clear screen", lambda s: "STATUS=" not in s)
                tmux.type_line(f"TERM={term} TALVEX_PROBE_ECHO=1 TALVEX_PROBE_LOG='{log}' "
                               f"TALVEX_SOUND=off LANG=C.UTF-8 '{args.probe}'; echo PROBE-STATUS=$?")
                tmux.wait_for("the probe", lambda s: " Keys " in s)
                for key in names:
                    tmux.keys(key)
                tmux.keys("Escape")
                wait_for_file(log, "<Esc>\n")
                tmux.keys("F10")
                screen = tmux.wait_for("the probe to end", lambda s: re.search(r"PROBE-STATUS=\d", s))
                expected = "ready\n" + "".join(n + "\n" for n in names.values()) + "<Esc>\n<F10>\n"
                if log.read_text() != expected or "PROBE-STATUS=0" not in screen:
                    fail(f"TERM={term}: the keys tmux sent came out as\n{log.read_text()}"
                         f"instead of\n{expected}")
        print("ok: menu bar, frame, eXit, SIGTERM, keys in a form and every named key in a real terminal")
        return 0
    finally:
        tmux.run("kill-server", check=False)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
