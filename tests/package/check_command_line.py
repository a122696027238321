#!/usr/bin/env python3
"""The program's command line and its help lookup, on the built program.

    check_command_line.py WIRLEXON HELP_PROBE VERSION

Every case runs without a display: an answer at all shows that the options were handled
before any window or display connection."""

import os
import re
import sys

from programcheck import Failures, headless_environment, press_help, quiet_environment, run, temporary_folder


def main():
    program, probe, version = sys.argv[1:4]
    version_line = re.escape(f"wirlexon (Wirlex) {version}") + r"\n"
    usage = r"Usage: wirlexon \[OPTION\]\.\.\.\n(.*\n)*"
    # arguments, exit code, stdout, stderr (full matches)
    cases = [
        (["--version"], 0, version_line, ""),
        (["-v"], 0, version_line, ""),
        (["--help"], 0, usage, ""),
        (["-h"], 0, usage, ""),
        (["--bogus"], 2, "", r"wirlexon: unknown option '--bogus' \(see --help\)\n"),
        (["-x"], 2, "", r"wirlexon: unknown option '-x' \(see --help\)\n"),
        (["port.log"], 2, "", r"wirlexon: unexpected argument 'port.log' \(see --help\)\n"),
        (["--version", "--bogus"], 2, "", r"wirlexon: unknown option '--bogus' \(see --help\)\n"),
        (["-platform"], 2, "", r"wirlexon: option '-platform' needs a value\n"),
        # Qt's own options pass, with their values, in both spellings.
        (["-platform", "offscreen", "--version"], 0, version_line, ""),
        (["--platform", "offscreen", "-style=fusion", "-reverse", "--style", "fusion", "--version"], 0,
         version_line, ""),
        (["-display", ":7", "-qwindowgeometry", "100x100", "--version"], 0, version_line, ""),
    ]
    failures = Failures()
    with temporary_folder() as home:
        env = quiet_environment(home)
        for args, code, out, err in cases:
            result = run(program, args, env, timeout=20)  # a window that came up would stay
            failures.check(result.returncode == code and re.fullmatch(out, result.stdout)
                           and re.fullmatch(err, result.stderr),
                           f"wirlexon {' '.join(args)} -> {code}"
                           + ("" if result.returncode == code else
                              f" (got {result.returncode}: {result.stdout!r} {result.stderr!r})"))

        # No display and no platform chosen: a plain explanation instead of Qt's abort.
        no_display = (r"wirlexon: no display found: neither DISPLAY nor WAYLAND_DISPLAY is set\.\n"
                      r"Start it from a desktop session, or, for scripts and tests without a screen,\n"
                      r"with QT_QPA_PLATFORM=offscreen \(or the option -platform offscreen\)\.\n")
        for args in ([], ["-style", "fusion"]):
            result = run(program, args, headless_environment(home), timeout=20)
            failures.check(result.returncode == 1 and result.stdout == ""
                           and re.fullmatch(no_display, result.stderr),
                           f"without a display, {' '.join(['wirlexon', *args])} explains and exits 1"
                           + ("" if result.returncode == 1 else
                              f" (got {result.returncode}: {result.stdout!r} {result.stderr!r})"))
        for how in ("option", "environment"):
            result = press_help(program, probe, home, home, offscreen_by=how)
            started = result.stdout.startswith("opened ")
            failures.check(started, f"offscreen chosen by {how}, the program starts without a display"
                           + ("" if started else f" ({result.stdout.strip()!r} {result.stderr.strip()[-300:]!r})"))

        # The help button: below the current directory first, else beside the program.
        beside = os.path.join(os.path.dirname(os.path.realpath(program)), "manual", "index.html")
        empty = os.path.join(home, "elsewhere")
        os.makedirs(empty)
        result = press_help(program, probe, home, empty)
        failures.check(result.stdout == f"opened {beside}\n",
                       f"started elsewhere, the help opens the manual beside the program ({result.stdout.strip()!r})")

        own = os.path.join(home, "own")
        os.makedirs(os.path.join(own, "manual"))
        with open(os.path.join(own, "manual", "index.html"), "w") as page:
            page.write("<html></html>")
        result = press_help(program, probe, home, own)
        failures.check(result.stdout == f"opened {own}/manual/index.html\n",
                       f"a manual below the current directory comes first ({result.stdout.strip()!r})")
    return failures.exit_code()


if __name__ == "__main__":
    sys.exit(main())
