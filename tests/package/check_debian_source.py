#!/usr/bin/env python3
"""Fetching Debian's source for the Windows build leaves the system's apt alone.

scripts/debian-source.sh is run against scratch copies of a system's apt folder, in
the one-line form, the deb822 form, and the broken mix that a deb-src line without
Signed-By beside a deb822 entry makes. Each time apt must parse the private
configuration the script makes (one deb-src entry, on the mirror the system uses),
keep its lists and cache in the scratch cache, and nothing under the scratch apt
folder or in the real /etc/apt's lists of sources may change.

    check_debian_source.py SCRIPT             offline: apt parses, nothing is fetched
    check_debian_source.py SCRIPT --online    also reads Debian's index into a scratch
                                              cache and asks where qt6-base's files are
"""

import hashlib
import os
import subprocess
import sys
import tempfile

from programcheck import Failures

DEFAULT_MIRROR = "http://deb.debian.org/debian/"
KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"

DEB822_DEBIAN = f"""Types: deb
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: {KEYRING}

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: {KEYRING}
"""

# (what, files of the system's apt folder, mirror expected, whether apt can read
#  the system's own sources, extra environment)
CASES = [
    ("one-line sources on a national mirror",
     {"sources.list": "# comment\ndeb http://ftp.jp.debian.org/debian/ bookworm main contrib\n"
                      "deb http://security.debian.org/debian-security bookworm-security main\n"},
     "http://ftp.jp.debian.org/debian/", True, {}),
    ("one-line sources with options in brackets",
     {"sources.list": f"deb [arch=amd64 signed-by={KEYRING}] http://ftp.de.debian.org/debian bookworm main\n"},
     "http://ftp.de.debian.org/debian/", True, {}),
    ("deb822 sources, as in Debian 12's images",
     {"sources.list": "", "sources.list.d/debian.sources": DEB822_DEBIAN},
     DEFAULT_MIRROR, True, {}),
    ("deb822 sources beside the one-line deb-src list without Signed-By that broke apt",
     {"sources.list.d/debian.sources": DEB822_DEBIAN,
      "sources.list.d/wirlex-deb-src.list": "deb-src http://deb.debian.org/debian bookworm main\n"},
     DEFAULT_MIRROR, False, {}),
    ("only another release",
     {"sources.list.d/debian.sources": DEB822_DEBIAN.replace("bookworm", "trixie")},
     DEFAULT_MIRROR, True, {}),
    ("no sources at all", {}, DEFAULT_MIRROR, True, {}),
    ("a mirror chosen by the user",
     {"sources.list.d/debian.sources": DEB822_DEBIAN},
     "http://ftp.nl.debian.org/debian/", True, {"WIRLEX_DEBIAN_MIRROR": "http://ftp.nl.debian.org/debian/"}),
]


def snapshot(folder):
    """Every file below `folder` with a digest of its bytes, and every folder."""
    seen = {}
    for top, dirs, files in os.walk(folder):
        seen[top] = "folder"
        for name in files:
            path = os.path.join(top, name)
            try:
                with open(path, "rb") as f:
                    seen[path] = hashlib.sha256(f.read()).hexdigest()
            except OSError:  # a file only root may read (an auth.conf): its stamp instead
                info = os.lstat(path)
                seen[path] = (info.st_size, info.st_mtime_ns)
    return seen


def run(args, env=None, timeout=120):
    return subprocess.run(args, capture_output=True, text=True, env=env, timeout=timeout)


def make_system(root, files):
    etc = os.path.join(root, "etc", "apt")
    os.makedirs(os.path.join(etc, "sources.list.d"))
    for name, text in files.items():
        with open(os.path.join(etc, name), "w") as f:
            f.write(text)
    return etc


def check_case(failures, script, what, files, mirror, system_readable, extra_env):
    with tempfile.TemporaryDirectory(prefix="wirlex-apt-") as root:
        etc = make_system(root, files)
        cache = os.path.join(root, "cache")
        before = snapshot(etc)

        own = run(["apt-get", "-o", f"Dir::Etc={etc}", "indextargets", "--no-release-info"])
        failures.check((own.returncode == 0) == system_readable,
                       f"{what}: apt {'reads' if system_readable else 'cannot read'} the system's own sources"
                       f" (exit {own.returncode})")

        env = {k: v for k, v in os.environ.items() if not k.startswith("WIRLEX_")}
        env.update(WIRLEX_SYSTEM_APT_ETC=etc, WIRLEX_CACHE=cache, **extra_env)
        made = run(["bash", script, "apt-options"], env)
        failures.check(made.returncode == 0, f"{what}: the private configuration is made"
                       + ("" if made.returncode == 0 else f"\n{made.stderr}"))
        if made.returncode != 0:
            return
        options = made.stdout.splitlines()
        private = os.path.realpath(os.path.join(cache, "apt"))

        targets = run(["apt-get", *options, "indextargets", "--no-release-info", "--format",
                       "$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT) $(IDENTIFIER) $(FILENAME)"])
        lines = sorted(set(targets.stdout.splitlines()))
        expected_start = f"deb-src {mirror} bookworm main Sources {os.path.join(private, 'lists')}/"
        parsed = targets.returncode == 0 and len(lines) == 1 and lines[0].startswith(expected_start)
        failures.check(parsed, f"{what}: apt reads one source entry, on {mirror}, its index kept in the scratch cache"
                       + ("" if parsed else f"\n  got (exit {targets.returncode}): {lines} {targets.stderr.strip()}"))

        dump = run(["apt-config", *options, "dump"])
        config = dict(line.rstrip(";").split(" ", 1) for line in dump.stdout.splitlines() if " " in line)
        keys = ["Dir::Etc::sourcelist", "Dir::Etc::sourceparts", "Dir::State::lists", "Dir::Cache",
                "Dir::Cache::archives", "Dir::Cache::pkgcache", "Dir::Cache::srcpkgcache"]
        outside = [k for k in keys if not config.get(k, "").strip('"').startswith(private + "/")]
        failures.check(dump.returncode == 0 and not outside,
                       f"{what}: apt's sources, lists and caches all lie in the scratch cache (outside: {outside})")

        with open(os.path.join(private, "sources.list.d", "debian-source.sources")) as f:
            entry = f.read()
        failures.check(f"Signed-By: {KEYRING}\n" in entry, f"{what}: the entry is checked with Debian's keyring")

        old_list = "sources.list.d/wirlex-deb-src.list"
        failures.check((old_list in made.stderr) == (old_list in files),
                       f"{what}: the old list is named {'' if old_list in files else 'only '}when it is there"
                       + (f" ({made.stderr.strip()!r})" if made.stderr.strip() else ""))

        failures.check(snapshot(etc) == before, f"{what}: the system's apt folder is unchanged")


def check_online(failures, script):
    with tempfile.TemporaryDirectory(prefix="wirlex-apt-") as root:
        env = {k: v for k, v in os.environ.items() if not k.startswith("WIRLEX_")}
        env["WIRLEX_CACHE"] = os.path.join(root, "cache")
        found = run(["bash", script, "uris", "qt6-base"], env, timeout=600)
        names = [line.split()[1] for line in found.stdout.splitlines() if len(line.split()) > 1]
        failures.check(found.returncode == 0 and any(n.endswith(".dsc") for n in names)
                       and any(n.startswith("qt6-base_6.4.2") and n.endswith(".orig.tar.xz") for n in names),
                       f"Debian's index names qt6-base 6.4.2's source files ({names} {found.stderr.strip()})")


def main():
    script = sys.argv[1]
    online = "--online" in sys.argv[2:]
    failures = Failures()
    # The system's lists of sources, where the old script wrote; packages installed
    # meanwhile by others may add their own settings elsewhere under /etc/apt.
    def real_sources():
        listed = snapshot("/etc/apt/sources.list.d") if os.path.isdir("/etc/apt/sources.list.d") else {}
        if os.path.exists("/etc/apt/sources.list"):
            with open("/etc/apt/sources.list", "rb") as f:
                listed["/etc/apt/sources.list"] = hashlib.sha256(f.read()).hexdigest()
        return listed

    real_before = real_sources()
    for case in CASES:
        check_case(failures, script, *case)
    if online:
        check_online(failures, script)
    failures.check(real_sources() == real_before, "the real /etc/apt sources are unchanged")
    return failures.exit_code()


if __name__ == "__main__":
    sys.exit(main())
