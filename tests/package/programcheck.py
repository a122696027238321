"""Running the program from outside, as a user or a desktop would, for the checks."""

import os
import subprocess
import tempfile


def quiet_environment(home):
    """An environment without any display: if the program made its application object,
    Qt would fail to connect and abort, so an answer proves the command line was read
    first. HOME and the XDG folders point into `home`, away from the user's own."""
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "LD_PRELOAD") and not k.startswith("XDG_")}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_RUNTIME_DIR=home, QT_QPA_PLATFORM="xcb", LC_ALL="C.UTF-8")
    return env


def headless_environment(home):
    """As quiet_environment, but nothing names a platform for Qt either: the program
    itself must notice that no display is there."""
    env = quiet_environment(home)
    del env["QT_QPA_PLATFORM"]
    return env


def run(program, args, env, cwd=None, timeout=60):
    """The finished process; one that outlives `timeout` is killed and reported with
    the return code None."""
    try:
        return subprocess.run([program, *args], env=env, cwd=cwd, capture_output=True,
                              text=True, timeout=timeout)
    except subprocess.TimeoutExpired as late:
        text = [t.decode(errors="replace") if isinstance(t, bytes) else (t or "") for t in (late.stdout, late.stderr)]
        return subprocess.CompletedProcess(late.cmd, None, *text)


def press_help(program, probe, home, cwd, offscreen_by="option"):
    """Starts the program offscreen, chosen on its command line as Qt's own option, or
    with offscreen_by="environment" through QT_QPA_PLATFORM; lets the probe press the
    help button, and returns what the probe saw."""
    env = headless_environment(home)
    env["LD_PRELOAD"] = probe
    if offscreen_by == "environment":
        env["QT_QPA_PLATFORM"] = "offscreen"
        return run(program, [], env, cwd=cwd)
    return run(program, ["-platform", "offscreen"], env, cwd=cwd)


class Failures:
    def __init__(self):
        self.items = []

    def check(self, ok, what):
        print(("ok   " if ok else "FAIL ") + what, flush=True)
        if not ok:
            self.items.append(what)

    def exit_code(self):
        if self.items:
            print(f"{len(self.items)} check(s) failed")
        return 1 if self.items else 0


def temporary_folder():
    return tempfile.TemporaryDirectory(prefix="wirlex-check-")
