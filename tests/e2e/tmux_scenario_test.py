#!/usr/bin/env python3
"""A few of the book-keeper's steps in a real terminal: tmux runs talvex (ncursesw backend) in
an 80x50 window and capture-pane is polled with a bound.

  1. the Tables menu and the Accounts form: a name typed, F10 files it;
  2. a type the same way, then Add Data: the account pick list opens on a letter and Enter
     chooses; Tab moves on; Esc leaves the form;
  3. with Display switched to 50 lines, a balance report shows the sale as income and waits for
     Enter on its page;
  4. Switch File to a data base of 60 transactions made by tvxgen: a listing on the screen
     fills the 50 rows of its first page (more lines than a 25-row page holds) and each page
     waits for Enter; eXit ends talvex with status 0.

Usage: tmux_scenario_test.py --talvex P --installer P --tvxgen P. Status 77 without tmux.
"""
import argparse
import os
import pathlib
import re
import shutil
import sys
import tempfile

sys.dont_write_bytecode = True   # nothing written into the source tree
from tmux_test import Tmux, fail, make_database, TODAY  # noqa: E402  (beside this script)
import talvex_harness as harness  # noqa: E402  (tests/support)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--talvex", required=True)
    parser.add_argument("--installer", required=True)
    parser.add_argument("--tvxgen", required=True)
    args = parser.parse_args()
    if shutil.which("tmux") is None:
        print("SKIP: tmux is not installed")
        return 77
    root = pathlib.Path(tempfile.mkdtemp(prefix="talvex-tmux-scenario-"))
    tmux = Tmux(root)
    try:
        home = root / "home"
        data = make_database(args.installer, home)
        try:
            harness.make_generated_database(args.tvxgen, home, TODAY, 60, 3, "GEN")
        except harness.SetupError as e:
            fail(str(e))
        tmux.run("new-session", "-d", "-s", "t", "-x", "80", "-y", "50",
                 "env", "-i", f"PATH={os.environ.get('PATH', '/usr/bin:/bin')}",
                 "HOME=" + str(root), "PS1=prompt$ ", "TERM=xterm-256color", "sh", "-i")
        tmux.wait_for("the shell prompt", lambda s: "prompt$" in s)
        tmux.type_line(f"cd '{data}' && TALVEX_HOME='{home}' TALVEX_TODAY={TODAY} "
                       "TALVEX_SOUND=off LANG=C.UTF-8 LC_ALL=C.UTF-8 "
                       f"'{args.talvex}'; echo TALVEX-STATUS=$?")
        tmux.wait_for("the menu", lambda s: "eXit" in s and "Records=0" in s)

        # 1. Tables, Accounts: a form filed with F10.
        for _ in range(4):
            tmux.keys("Right")
        tmux.wait_for("the Tables menu", lambda s: "Account Sub.List" in s)
        tmux.keys("a")
        tmux.wait_for("the accounts form", lambda s: "Account:" in s and "OK" in s)
        tmux.run("send-keys", "-t", "t", "-l", "bank")
        tmux.keys("F10")
        tmux.wait_for("the Tables menu again", lambda s: "Account Sub.List" in s
                      and "Account:" not in s)
        tmux.keys("t")
        tmux.wait_for("the types form", lambda s: "Type:" in s)
        tmux.run("send-keys", "-t", "t", "-l", "sales")
        tmux.keys("F10")
        tmux.wait_for("the Tables menu again", lambda s: "Type:" not in s
                      and "Account Sub.List" in s)
        tables = (data / "TACTYPE.TXT").read_bytes().decode("cp437")
        if "Bank" not in tables:
            fail(f"F10 did not file the account: {tables!r}")

        # 2. Add Data: Tab to Account, "b" opens its pick list, Enter takes the highlight.
        for _ in range(3):
            tmux.keys("Left")
        tmux.wait_for("the Data menu", lambda s: "Add Data" in s)
        tmux.keys("a")
        tmux.wait_for("the entry form", lambda s: "Date(ddmmyy)" in s and "Data Input:" in s)
        tmux.keys("Tab", "Tab", "Tab", "b")
        tmux.wait_for("the account pick list", lambda s: "Account-" in s and "Bank" in s
                      and "select then Return" in s)
        tmux.keys("Down", "Enter")
        screen = tmux.wait_for("the chosen account", lambda s: "Account-" not in s
                               and re.search(r"Account Bank", s))
        # The rest of a sale of 117.50 at the base rate, filed with F10.
        tmux.keys("Tab", "i", "Tab", "Tab", "s")
        tmux.wait_for("the type pick list", lambda s: "Item Type" in s and "Sales" in s)
        tmux.keys("Down", "Enter", "Tab", "Tab", "Tab")
        tmux.run("send-keys", "-t", "t", "-l", "117.50")
        tmux.keys("Tab", "Tab", "b")
        tmux.wait_for("the VAT worked out", lambda s: "17.50" in s)
        tmux.keys("F10")
        tmux.wait_for("the Data menu again", lambda s: "Add Data" in s and "Records=1" in s
                      and "Date(ddmmyy)" not in s)

        # 3. Display to 50 lines, then a balance report on the screen and its Enter wait.
        for _ in range(4):
            tmux.keys("Right")
        tmux.wait_for("the Utility menu", lambda s: "Switch File" in s)
        tmux.keys("d")
        for _ in range(3):
            tmux.keys("Left")
        tmux.wait_for("the Reports menu", lambda s: "View & scan" in s)
        tmux.keys("r")
        tmux.wait_for("the report dialog", lambda s: "Report type" in s)
        tmux.keys("Tab", "Down", "Down", "F10")
        tmux.wait_for("the instructions form", lambda s: "Report instructions" in s)
        tmux.keys("F10")
        # The whole page, down to the balance lines: the header shows before the page is drawn.
        tmux.wait_for("the report page with the sale as income",
                      lambda s: "Debit" in s and "Credit" in s and "page   1" in s
                      and re.search(r"Income\s+117\.50", s))
        if tmux.value("#{pane_height}") != "50":
            fail("the pane is not 50 rows")
        tmux.keys("Enter")
        tmux.wait_for("the menu after the report", lambda s: "Records=1" in s
                      and "Debit" not in s)

        # 4. Switch File to the tvxgen data base; a listing of dates and references.
        for _ in range(3):
            tmux.keys("Right")
        tmux.wait_for("the Utility menu", lambda s: "Switch File" in s)
        tmux.keys("f")
        tmux.wait_for("the directory question", lambda s: "Drive+Directory" in s)
        tmux.run("send-keys", "-t", "t", "-l", "C:\\GEN")
        tmux.keys("Enter")
        tmux.wait_for("the switch", lambda s: "switched to new data" in s)
        tmux.keys("Enter")
        tmux.wait_for("the new data base", lambda s: "Records=60" in s)
        for _ in range(3):
            tmux.keys("Left")
        tmux.keys("r")
        tmux.wait_for("the report dialog", lambda s: "Report type" in s)
        tmux.keys("Tab", "Down", "F10")
        tmux.wait_for("the instructions form", lambda s: "Report instructions" in s)
        tmux.keys("d", "Tab", "p", "F10")
        screen = tmux.wait_for("the first listing page", lambda s: "page   1" in s
                               and len(re.findall(r"(?m)^\d\d/\d\d/\d\d ", s)) >= 30)
        rows = screen.split("\n")
        listed = [i for i, line in enumerate(rows) if re.match(r"\d\d/\d\d/\d\d ", line)]
        if max(listed) < 40:
            fail(f"the first page does not use the 50 rows:\n{screen}")
        page = 1
        while True:
            tmux.keys("Enter")
            screen = tmux.wait_for(f"the page after page {page} or the menu",
                                   lambda s: f"page {page + 1:3}" in s or "Records=60" in s)
            if "Records=60" in screen:
                break
            page += 1
            if page > 5:
                fail(f"the listing did not end after five pages:\n{screen}")
        tmux.keys("Left", "Left", "x")
        screen = tmux.wait_for("talvex to end", lambda s: re.search(r"TALVEX-STATUS=\d", s))
        if "TALVEX-STATUS=0" not in screen:
            fail(f"talvex did not end with status 0:\n{screen}")
        print("ok: a form with F10, pick lists, report pages with their Enter wait on 50 lines, "
              "Switch File")
        return 0
    finally:
        tmux.run("kill-server", check=False)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
