#!/usr/bin/env python3
"""The Debian package: built by CPack from the build folder, unpacked into a temporary
root, its program run from there (version, help page), its desktop entry and metainfo
validated, and lintian asked for errors.

    check_package.py CPACK BUILD_FOLDER HELP_PROBE VERSION"""

import glob
import os
import re
import subprocess
import sys
from urllib.parse import urlsplit

from programcheck import Failures, press_help, quiet_environment, run, temporary_folder

APP_ID = "org.wirlex.Wirlex"
INSTALLED = [
    "usr/bin/wirlexon",
    f"usr/share/applications/{APP_ID}.desktop",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    *[f"usr/share/icons/hicolor/{n}x{n}/apps/{APP_ID}.png" for n in (16, 24, 32, 48, 64, 128, 256)],
    "usr/share/man/man1/wirlexon.1.gz",
    "usr/share/doc/wirlex/copyright",
    "usr/share/doc/wirlex/changelog.gz",
    "usr/share/doc/wirlex/manual/index.html",
    "usr/share/doc/wirlex/manual/about.html",
]


# Names that never lead anywhere (RFC 2606 and 6761): a web address on one of them is a
# stand-in that a software centre or a user would try to open.
RESERVED_HOSTS = re.compile(r"(^|\.)(example\.(com|net|org)|example|invalid|test|localhost)$")


def placeholder_addresses(text):
    return [url for url in re.findall(r"https?://[^\s<>\"']+", text)
            if RESERVED_HOSTS.search((urlsplit(url).hostname or "").lower())]


def tool(failures, args, what):
    result = subprocess.run(args, capture_output=True, text=True, timeout=120)
    failures.check(result.returncode == 0, what + ("" if result.returncode == 0 else
                                                   f"\n{result.stdout}{result.stderr}"))
    return result


def main():
    cpack, build, probe, version = sys.argv[1:5]
    failures = Failures()
    with temporary_folder() as work:
        out = os.path.join(work, "out")
        made = subprocess.run([cpack, "-G", "DEB", "-B", os.path.join(work, "stage"),
                               "-D", f"CPACK_OUTPUT_FILE_PREFIX={out}"],
                              cwd=build, capture_output=True, text=True, timeout=240)
        packages = glob.glob(os.path.join(out, "wirlex_*.deb"))
        failures.check(made.returncode == 0 and len(packages) == 1,
                       "cpack builds one package" + ("" if made.returncode == 0 else f"\n{made.stdout}{made.stderr}"))
        if failures.items:
            return failures.exit_code()
        package = packages[0]

        depends = subprocess.run(["dpkg-deb", "-f", package, "Depends"], capture_output=True, text=True).stdout
        failures.check("libqt6widgets6" in depends and "libc6" in depends,
                       f"dependencies read from the program ({depends.strip()})")

        root = os.path.join(work, "root")
        tool(failures, ["dpkg-deb", "-x", package, root], "dpkg-deb -x unpacks it")
        for path in INSTALLED:
            failures.check(os.path.isfile(os.path.join(root, path)), f"installs /{path}")

        program = os.path.join(root, "usr/bin/wirlexon")
        home = os.path.join(work, "home")
        os.makedirs(home)
        result = run(program, ["--version"], quiet_environment(home))
        failures.check(result.returncode == 0 and result.stdout == f"wirlexon (Wirlex) {version}\n",
                       f"the unpacked program answers --version ({result.stdout.strip()!r} {result.stderr.strip()!r})")

        # Started in a folder without a manual, as from the desktop menu.
        result = press_help(program, probe, home, home)
        manual = os.path.join(root, "usr/share/doc/wirlex/manual/index.html")
        failures.check(result.returncode == 0 and result.stdout == f"opened {manual}\n",
                       f"its help button opens the installed manual ({result.stdout.strip()!r})")

        # The program is linked with Qt (LGPL-3): the copyright file says so and where the
        # licence's full text is on the system the package installs on.
        with open(os.path.join(root, "usr/share/doc/wirlex/copyright"), encoding="utf-8") as f:
            notice = f.read()
        texts = sorted(set(re.findall(r"/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]", notice)))
        failures.check("Qt 6" in notice and "/usr/share/common-licenses/LGPL-3" in texts
                       and all(os.path.isfile(t) for t in texts),
                       f"the copyright file names Qt's licence and licence texts that exist ({texts})")

        tool(failures, ["desktop-file-validate", os.path.join(root, INSTALLED[1])], "desktop-file-validate passes")
        tool(failures, ["appstreamcli", "validate", "--no-net", os.path.join(root, INSTALLED[2])],
             "appstreamcli validate passes")
        with open(os.path.join(root, INSTALLED[2]), encoding="utf-8") as f:
            stand_ins = placeholder_addresses(f.read())
        stand_ins += placeholder_addresses(subprocess.run(["dpkg-deb", "-f", package, "Homepage"],
                                                          capture_output=True, text=True).stdout)
        failures.check(not stand_ins, f"the metainfo and the package name no made-up web address {stand_ins}")
        tool(failures, ["lintian", "--fail-on", "error", package], "lintian reports no error")
    return failures.exit_code()


if __name__ == "__main__":
    sys.exit(main())
