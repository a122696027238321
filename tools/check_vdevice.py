#!/usr/bin/env python3
# Checks the virtual device from outside, the way the program meets it: through the
# COM<n> link in a temporary ports folder. ctest runs it; by hand:
#   python3 tools/check_vdevice.py build/tools/wirlex_vdevice
#
# Whatever happens (a failed check, an exception, a signal), every device it started is
# stopped and the temporary folder removed; a device also ends when this script dies.
# Waits for what the device should do have deadlines far beyond what a busy machine
# needs; a time that is judged is judged from below (never early), or against a fault
# many times its size.
import ctypes, os, select, shutil, signal, struct, subprocess, sys, tempfile, time, tty

exe = sys.argv[1]
home = tempfile.mkdtemp(prefix="wirlex-vdevice-")
env = dict(os.environ, XDG_CONFIG_HOME=home)
ports = os.path.join(home, "Wirlex/ports")
link = os.path.join(ports, "COM99")
libc = ctypes.CDLL(None, use_errno=True)
started = []

# Deadlines for what must come: only a hang passes them.
DEADLINE = 20.0
PR_SET_PDEATHSIG = 1


def end_with_this_script():
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def start(*args):
    # A session of its own, so that the clean-up can stop the device and anything it
    # starts as one group.
    p = subprocess.Popen([exe, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         start_new_session=True, preexec_fn=end_with_this_script)
    started.append(p)
    return p


def stop_all():
    for p in started:
        if p.poll() is None:
            try:
                os.killpg(p.pid, signal.SIGTERM)
                p.wait(DEADLINE)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()
        for stream in (p.stdout, p.stderr):
            stream.close()


def wait_link(p):
    end = time.time() + DEADLINE
    while time.time() < end:
        if os.path.islink(link) and os.path.exists(link): return True
        if p.poll() is not None: return False
        time.sleep(0.01)
    return False


def read_for(fd, secs):
    out = b""; end = time.time() + secs
    while True:
        left = end - time.time()
        if left <= 0: return out
        r,_,_ = select.select([fd],[],[],left)
        if r: out += os.read(fd, 4096)


def read_expect(fd, count, tail=0.2):
    """What the device sends: at least `count` bytes, however long a busy machine holds
    them back, then whatever follows within `tail` seconds (an extra byte shows there)."""
    out = b""; end = time.time() + DEADLINE
    while len(out) < count:
        left = end - time.time()
        if left <= 0: return out
        r,_,_ = select.select([fd],[],[],left)
        if r: out += os.read(fd, 4096)
    return out + read_for(fd, tail)


def read_text(path):
    try:
        with open(path) as f: return f.read()
    except OSError as e:
        return "(%s)" % e


def opendev(path=None):
    fd = os.open(path or link, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    return fd


class FolderEvents:
    """The names created in (or renamed into) a folder, in the order the kernel saw them."""
    IN_MOVED_TO, IN_CREATE = 0x80, 0x100

    def __init__(self, folder):
        self.fd = libc.inotify_init1(os.O_NONBLOCK | os.O_CLOEXEC)
        if self.fd < 0 or libc.inotify_add_watch(self.fd, folder.encode(), self.IN_CREATE | self.IN_MOVED_TO) < 0:
            raise OSError(ctypes.get_errno(), "inotify on " + folder)

    def names(self):
        out = []
        while True:
            try: data = os.read(self.fd, 65536)
            except BlockingIOError: return out
            i = 0
            while i < len(data):
                _, _, _, length = struct.unpack_from("iIII", data, i)
                out.append(data[i + 16:i + 16 + length].rstrip(b"\0").decode())
                i += 16 + length

    def close(self):
        os.close(self.fd)


def marker_came_first(names, port):
    """The marker was in place, whole, before its link appeared."""
    marker, name = ".COM%d.virtual" % port, "COM%d" % port
    return marker in names and name in names and names.index(marker) < names.index(name)


ok = True
def check(name, cond):
    global ok
    print(("PASS " if cond else "FAIL ") + name, flush=True); ok &= bool(cond)


def checks():
    global link
    p = start()
    check("link appears", wait_link(p))
    print(p.stdout.readline().strip())
    fd = opendev()
    os.write(fd, b"abc"); check("echo", read_expect(fd, 3) == b"abc")
    os.write(fd, b"\r"); got = read_expect(fd, 2)
    check("lone CR answered with echo + ACK: %r" % got, got == b"\r\x06")
    os.write(fd, b"x\r\ny"); check("CR LF not answered", read_expect(fd, 4) == b"x\r\ny")
    # The line feed must follow within the device's 10 ms; a busy machine may hold this
    # script back between the two writes, so a few tries are allowed. A device that
    # answers a split CR LF answers it every time.
    split = []
    for _ in range(5):
        os.write(fd, b"\r"); time.sleep(0.002); os.write(fd, b"\n"); split.append(read_expect(fd, 2))
        if split[-1] == b"\r\n": break
    check("split CR LF not answered %r" % split, split[-1] == b"\r\n")
    os.write(fd, b"\rA"); check("CR then other byte answered", read_expect(fd, 3) == b"\rA\x06")
    # The reply comes far inside the 3 s the program waits for it by default.
    os.write(fd, b"\r"); t=time.time(); b=read_expect(fd, 2, tail=0)
    check("reply well within the program's wait (%.1f ms)" % ((time.time()-t)*1000), b == b"\r\x06" and time.time()-t < 1.0)
    os.close(fd)
    time.sleep(0.1)
    check("still running after disconnect", p.poll() is None)
    fd = opendev(); os.write(fd, b"again"); check("echo after reconnect", read_expect(fd, 5) == b"again"); os.close(fd)
    # big burst round trip
    fd = opendev(); data = os.urandom(200000).replace(b"\r", b"R"); recv=b""; sent=0
    while len(recv) < len(data):
        r,w,_ = select.select([fd],[fd] if sent < len(data) else [],[],DEADLINE)
        if not r and not w: break
        if w: sent += os.write(fd, data[sent:sent+4096])
        if r: recv += os.read(fd, 65536)
    check("200000 bytes echoed unchanged", recv == data); os.close(fd)
    # second instance refuses
    q = start("--quiet"); q.wait(DEADLINE)
    check("second instance refuses (rc=%s) %s" % (q.returncode, q.stderr.read().strip()), q.returncode == 1)
    check("link still ours", os.path.exists(link))
    check("the refused instance left the marker alone",
          read_text(os.path.join(ports, ".COM99.virtual")).strip() == os.readlink(link))
    # cpu idle: a process that waits uses no CPU however busy the machine is
    pt = open("/proc/%d/stat" % p.pid).read().split()[13:15]; time.sleep(1)
    pt2 = open("/proc/%d/stat" % p.pid).read().split()[13:15]
    check("idle: no cpu (%s -> %s)" % (pt, pt2), int(pt2[0])+int(pt2[1]) - int(pt[0])-int(pt[1]) <= 2)
    p.send_signal(signal.SIGTERM); p.wait(DEADLINE)
    check("SIGTERM exit 0 rc=%s" % p.returncode, p.returncode == 0)
    check("link removed", not os.path.lexists(link))
    # dangling link replaced
    os.symlink("/dev/pts/nonexistent999", link)
    p = start("--no-echo"); check("dangling link replaced", wait_link(p))
    fd = opendev(); os.write(fd, b"abc\r"); check("no-echo: only ACK", read_expect(fd, 1) == b"\x06"); os.close(fd)
    p.send_signal(signal.SIGINT); p.wait(DEADLINE); check("SIGINT removes link", not os.path.lexists(link))
    # foreign link refused
    os.symlink("/dev/null", link)
    q = start(); q.wait(DEADLINE)
    check("foreign link refused: " + q.stderr.read().strip(), q.returncode == 1 and os.readlink(link) == "/dev/null")
    check("no marker beside a foreign link", not os.path.lexists(os.path.join(ports, ".COM99.virtual")))
    os.unlink(link)
    # flood: counted, not timed; far more than a serial line could carry in the time
    p = start("--flood", "--port", "7"); link = os.path.join(ports, "COM7"); check("flood starts", wait_link(p))
    fd = opendev(); t0 = time.time(); got = read_expect(fd, 400000, tail=0); took = time.time() - t0
    check("flood delivers (%d bytes in %.1f s)" % (len(got), took), len(got) >= 400000 and took < 10); os.close(fd)
    p.terminate(); p.wait(DEADLINE); check("flood stops, link removed", p.returncode == 0 and not os.path.lexists(link))
    # replay: a capture without an index comes whole once the port is opened; with an
    # index, each burst at its time
    link = os.path.join(ports, "COM99")
    cap = os.path.join(home, "night.bin"); data = os.urandom(100000)
    open(cap, "wb").write(data)
    p = start("--replay", cap); check("replay starts", wait_link(p))
    time.sleep(0.5)  # nothing is played before the port is opened
    fd = opendev(); got = read_expect(fd, len(data))
    check("replay without index: all %d bytes" % len(got), got == data); os.close(fd)
    p.terminate(); p.wait(DEADLINE)
    open(cap, "wb").write(b"first" + b"second")
    open(os.path.join(home, "night.idx"), "w").write("# comment\n0\t5\t2026-12-15T01:00:00.000+00:00\t10.000\n"
                                                     "5\t6\t2026-12-15T01:00:00.400+00:00\t410.000\n")
    # Bursts 2 s apart for the speed: a busy machine may add to a gap, never take from
    # it, so each gap is held from below, and the fast one from above by far less than
    # the gap it would have without the speed.
    far = os.path.join(home, "far.bin")
    open(far, "wb").write(b"first" + b"second")
    open(os.path.join(home, "far.idx"), "w").write("0\t5\t2026-12-15T01:00:00.000+00:00\t10.000\n"
                                                   "5\t6\t2026-12-15T01:00:02.000+00:00\t2010.000\n")
    p = start("--replay", cap, "--no-echo"); check("timed replay starts", wait_link(p))
    fd = opendev(); first = read_expect(fd, 5, tail=0)
    check("timed replay: first burst %r" % first, first == b"first")
    os.close(fd); p.terminate(); p.wait(DEADLINE)

    def second_burst_after(*args):
        p = start("--replay", far, "--no-echo", *args); wait_link(p)
        fd = opendev(); got = read_expect(fd, 5, tail=0)
        t0 = time.time(); got += read_expect(fd, 11 - len(got), tail=0); gap = time.time() - t0
        os.close(fd); p.terminate(); p.wait(DEADLINE)
        return got, gap
    got, fast = second_burst_after("--speed", "4")
    check("speed 4: second burst after %.0f ms (2000/4)" % (fast * 1000), got == b"firstsecond" and 0.45 < fast < 1.5)
    got, slow = second_burst_after()
    check("speed 1: second burst after %.0f ms (2000)" % (slow * 1000), got == b"firstsecond" and 1.95 < slow < 3.0)
    # closing the port pauses the replay; it goes on after the next open has settled
    p = start("--replay", cap, "--no-echo"); wait_link(p)
    fd = opendev(); got = read_expect(fd, 5, tail=0)
    os.close(fd); time.sleep(0.8)
    fd = opendev(); t0 = time.time()
    got += read_expect(fd, 11 - len(got), tail=0)
    resumed = time.time() - t0
    # Had it played on while closed, the second burst would wait in the pty and come at once.
    check("paused while closed: second burst %.0f ms after the reopen" % (resumed * 1000), got == b"firstsecond" and resumed > 0.3)
    os.close(fd); p.terminate(); p.wait(DEADLINE)
    q = start("--replay", os.path.join(home, "missing.bin"), "--quiet"); q.wait(DEADLINE)
    check("missing capture -> rc 1", q.returncode == 1)
    # bad replay options
    for args in (["--replay", cap, "--flood"], ["--speed", "0"], ["--speed", "x"], ["--replay"]):
        q = start(*args); q.wait(DEADLINE); check("bad %s -> rc 2" % args, q.returncode == 2)
    # marker: the port list tells the virtual device by it; it names the pty, is in
    # place before the link appears and goes with the link
    events = FolderEvents(ports)
    try:
        p = start("--port", "8"); link = os.path.join(ports, "COM8"); marker = os.path.join(ports, ".COM8.virtual")
        linked = wait_link(p)
        check("marker names the pty", linked and read_text(marker).strip() == os.readlink(link))
        seen = events.names()
        check("marker in place before the link appears %s" % seen, marker_came_first(seen, 8))
        p.terminate(); p.wait(DEADLINE); check("marker removed with the link", not os.path.lexists(marker) and not os.path.lexists(link))
        # vanish and come back under the same link, three times; nothing left behind at the end
        p = start("--port", "6", "--vanish-every", "0.3"); link = os.path.join(ports, "COM6")
        marker = os.path.join(ports, ".COM6.virtual")
        check("vanishing device starts", wait_link(p))
        events.names()
        fd = opendev(); os.write(fd, b"v1"); check("echo before vanishing", read_expect(fd, 2) == b"v1")
        for cycle in range(3):
            end = time.time() + DEADLINE
            while os.path.lexists(link) and time.time() < end: time.sleep(0.01)
            gone = not os.path.lexists(link)
            check("cycle %d: link removed while away" % cycle, gone)
            check("cycle %d: link back" % cycle, wait_link(p))
            seen = events.names()
            check("cycle %d: marker back before the link %s" % (cycle, seen), marker_came_first(seen, 6))
            check("cycle %d: marker names the new pty" % cycle, read_text(marker).strip() == os.readlink(link))
        os.close(fd)
    finally:
        events.close()
    fd = opendev(); os.write(fd, b"v2"); check("echo after coming back", read_expect(fd, 2) == b"v2"); os.close(fd)
    p.terminate(); p.wait(DEADLINE)
    check("vanishing device stops, link removed", p.returncode == 0 and not os.path.lexists(link))
    check("only expected files left: %s" % os.listdir(ports), os.listdir(ports) == [])
    # bad options
    for args in (["--port","0"],["--port","x"],["--bogus"],["--port"],["--vanish-every","0"],["--vanish-every","x"],["--vanish-every"]):
        q = start(*args); q.wait(DEADLINE); check("bad %s -> rc 2" % args, q.returncode == 2)
    q = start("--help"); q.wait(DEADLINE); check("help rc 0", q.returncode == 0 and "Usage" in q.stdout.read())


def main():
    # ctest ends a test that outlives its time with a signal; the clean-up runs then too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    try:
        checks()
    finally:
        stop_all()
        shutil.rmtree(home, ignore_errors=True)
    print("ALL OK" if ok else "SOME FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
