#!/usr/bin/env python3
"""The set-up script installs what each command needs and no more.

    check_install_deps.py SCRIPT

Reads each purpose's list (`install-deps.sh --list`), checks that the lists nest as
the commands do, and asks apt, as if on a machine with nothing installed, what
installing a list would bring in: trying the program (`make run`) must bring in no
Wine, cross-compiler, clang, test framework or package checker, even through a
dependency. apt only simulates (-s, with an empty package status): nothing is
installed and no lock is taken. Without apt's package index the simulation is left
out, and the test says so."""

import os
import re
import subprocess
import sys
import tempfile

from programcheck import Failures

PURPOSES = ["run", "test", "package", "bench", "screenshot", "fuzz", "windows", "test-windows", "all"]

# Purpose | purposes whose packages it must include as well
INCLUDES = {
    "test": ["run", "package"],
    "package": ["run"],
    "bench": ["run"],
    "screenshot": ["run"],
    "fuzz": ["run"],
    "test-windows": ["windows"],
    "all": [p for p in PURPOSES if p != "all"],
}

# Packages a purpose must name | purposes
MUST_NAME = [
    ("qt6-base-dev", ["run", "windows"]),
    ("libgtest-dev", ["test", "bench"]),
    ("lintian", ["test"]),
    ("g++-mingw-w64-x86-64-posix", ["windows"]),
    ("wine64", ["test-windows"]),
    ("clang", ["fuzz"]),
]

# What trying the program must not bring in, even as a dependency of something else.
NOT_FOR_RUN = re.compile(r"^(wine|libwine|.*mingw|clang|libclang-rt|lintian|libgtest|libgmock|googletest|xvfb|appstream$)")


def packages(script, *purposes):
    result = subprocess.run(["bash", script, "--list", *purposes], capture_output=True, text=True, timeout=60)
    return result.returncode, result.stdout.split(), result.stderr.strip()


def simulate(names):
    """What installing `names` on a machine with nothing installed would bring in, or
    None with the reason when apt cannot tell."""
    with tempfile.NamedTemporaryFile(prefix="wirlex-status-") as empty_status:
        result = subprocess.run(
            ["apt-get", "-s", "-q", "-o", f"Dir::State::status={empty_status.name}",
             "-o", "Dir::Cache::pkgcache=", "-o", "Dir::Cache::srcpkgcache=",
             "-o", "Debug::NoLocking=1", "install", "--no-install-recommends", *names],
            capture_output=True, text=True, timeout=240, env=dict(os.environ, LC_ALL="C"))
    if result.returncode != 0:
        return None, result.stderr.strip()
    return [line.split()[1] for line in result.stdout.splitlines() if line.startswith("Inst ")], ""


def main():
    script = sys.argv[1]
    failures = Failures()

    lists = {}
    for purpose in PURPOSES:
        code, names, err = packages(script, purpose)
        failures.check(code == 0 and names and len(names) == len(set(names)),
                       f"{purpose}: a list of {len(names)} packages, each once" + (f" ({err})" if err else ""))
        lists[purpose] = set(names)
    code, _, _ = packages(script, "no-such-purpose")
    failures.check(code != 0, "an unknown purpose is refused")
    code, names, _ = packages(script, "run", "windows")
    failures.check(code == 0 and set(names) == lists["run"] | lists["windows"], "two purposes get both lists")

    for purpose, included in INCLUDES.items():
        for other in included:
            missing = sorted(lists[other] - lists[purpose])
            failures.check(not missing, f"{purpose} includes everything {other} needs (missing: {missing})")
    for name, purposes in MUST_NAME:
        for purpose in purposes:
            failures.check(name in lists[purpose], f"{purpose} names {name}")

    named = sorted(n for n in lists["run"] if NOT_FOR_RUN.match(n))
    failures.check(not named, f"run names no test, Windows or fuzzing tool ({named})")

    known = subprocess.run(["apt-cache", "show", "bash"], capture_output=True, text=True)
    if known.returncode != 0 or not known.stdout:
        print("skip apt's simulation: this machine has no package index (apt-get update makes one)")
        return failures.exit_code()
    everything, err = simulate(sorted(lists["all"]))
    failures.check(everything is not None, f"apt knows every package of every list ({err})")
    brought, err = simulate(sorted(lists["run"]))
    pulled = sorted(n for n in (brought or []) if NOT_FOR_RUN.match(n))
    failures.check(brought is not None and not pulled,
                   f"installing run's list on a bare machine brings in none of them ({pulled} {err})")
    return failures.exit_code()


if __name__ == "__main__":
    sys.exit(main())
