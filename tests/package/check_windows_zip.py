#!/usr/bin/env python3
"""The Windows zip as a user unpacks it: the program with everything it loads, the
manual, a README, and the licences of every library shipped beside the program.

    check_windows_zip.py ZIP

Each DLL must be named in licences/README.txt, every licence file that README names
must be in the zip, and the long texts must be the real ones, not references to a
Debian system's copies. scripts/windows-build.sh runs this on each zip it makes."""

import os
import re
import sys
import zipfile

from programcheck import Failures

# File in the zip's folder | words its text must hold
REQUIRED = [
    ("Wirlexon.exe", None),
    ("README.txt", None),
    ("manual/index.html", None),
    ("manual/about.html", "Windows"),
    ("licences/README.txt", None),
    ("licences/LGPL-3.txt", "GNU LESSER GENERAL PUBLIC LICENSE"),
    ("licences/GPL-3.txt", "GNU GENERAL PUBLIC LICENSE"),
    ("licences/Qt-copyright.txt", "The Qt Company"),
    ("licences/GCC-runtime-copyright.txt", "GCC RUNTIME LIBRARY EXCEPTION"),
    ("licences/mingw-w64-copyright.txt", "winpthreads"),
]


def main():
    failures = Failures()
    with zipfile.ZipFile(sys.argv[1]) as archive:
        names = [n for n in archive.namelist() if not n.endswith("/")]
        tops = {n.split("/", 1)[0] for n in names}
        failures.check(len(tops) == 1, f"the zip holds one folder ({sorted(tops)})")
        top = sorted(tops)[0] + "/"
        inside = {n[len(top):]: n for n in names if n.startswith(top)}

        def text(path):
            return archive.read(inside[path]).decode("utf-8", errors="replace")

        for path, words in REQUIRED:
            present = path in inside
            failures.check(present and (words is None or words in text(path)),
                           f"ships {path}" + (f" holding {words!r}" if words else ""))

        if "licences/README.txt" not in inside:
            return failures.exit_code()
        index = text("licences/README.txt")
        named_in_index = {n.replace("\\", "/") for n in re.findall(r"[\w.+\\-]+\.dll", index)}
        for dll in sorted(p for p in inside if p.lower().endswith(".dll")):
            failures.check(dll in named_in_index or os.path.basename(dll) in named_in_index,
                           f"licences/README.txt names the licence of {dll}")
        for name in sorted(set(re.findall(r"[\w.+-]+\.txt", index))):
            failures.check(f"licences/{name}" in inside, f"licences/{name}, named in licences/README.txt, is shipped")

        # A copyright file that points at /usr/share/common-licenses/NAME is only
        # complete with NAME.txt beside it.
        for path in sorted(p for p in inside if p.startswith("licences/") and p.endswith("copyright.txt")):
            for name in sorted(set(re.findall(r"/usr/share/common-licenses/([A-Za-z0-9.+_-]*[A-Za-z0-9+])", text(path)))):
                failures.check(f"licences/{name}.txt" in inside, f"{path} refers to {name}, shipped as licences/{name}.txt")

        not_crlf = [p for p in inside if p.endswith(".txt") and re.search(rb"(?<!\r)\n", archive.read(inside[p]))]
        failures.check(not not_crlf, f"text files end their lines with CR LF for Windows ({not_crlf})")
    return failures.exit_code()


if __name__ == "__main__":
    sys.exit(main())
