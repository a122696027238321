#!/usr/bin/env python3
# Checks the virtual device from outside, the way the program meets it: through the
# COM<n> link in a temporary ports folder. ctest runs it; by hand:
#   python3 tools/check_vdevice.py build/tools/wirlex_vdevice
import os, sys, time, subprocess, termios, tty, select, signal, tempfile
exe = sys.argv[1]
home = tempfile.mkdtemp()
env = dict(os.environ, XDG_CONFIG_HOME=home)
link = os.path.join(home, "Wirlex/ports/COM99")
def start(*args):
    p = subprocess.Popen([exe, *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return p
def wait_link(p):
    end = time.time() + 5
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
def opendev():
    fd = os.open(link, os.O_RDWR | os.O_NOCTTY)
    tty.setraw(fd)
    return fd
ok = True
def check(name, cond):
    global ok
    print(("PASS " if cond else "FAIL ") + name); ok &= bool(cond)

p = start()
check("link appears", wait_link(p))
print(p.stdout.readline().strip())
fd = opendev()
os.write(fd, b"abc"); check("echo", read_for(fd, 0.2) == b"abc")
t=time.time(); os.write(fd, b"\r"); got = read_for(fd, 0.2)
check("lone CR answered with echo + ACK: %r" % got, got == b"\r\x06")
os.write(fd, b"x\r\ny"); check("CR LF not answered", read_for(fd, 0.2) == b"x\r\ny")
os.write(fd, b"\r"); time.sleep(0.002); os.write(fd, b"\n"); check("split CR LF not answered", read_for(fd, 0.2) == b"\r\n")
os.write(fd, b"\rA"); check("CR then other byte answered", read_for(fd, 0.2) == b"\rA\x06")
# reply latency
os.write(fd, b"\r"); t=time.time(); b=b""
while b"\x06" not in b: b += os.read(fd, 10)
check("reply within 100 ms (%.1f ms)" % ((time.time()-t)*1000), time.time()-t < 0.1)
os.close(fd)
time.sleep(0.1)
check("still running after disconnect", p.poll() is None)
fd = opendev(); os.write(fd, b"again"); check("echo after reconnect", read_for(fd, 0.2) == b"again"); os.close(fd)
# big burst round trip
fd = opendev(); data = os.urandom(200000).replace(b"\r", b"R"); recv=b""; sent=0
while len(recv) < len(data):
    r,w,_ = select.select([fd],[fd] if sent < len(data) else [],[],2)
    if not r and not w: break
    if w: sent += os.write(fd, data[sent:sent+4096])
    if r: recv += os.read(fd, 65536)
check("200000 bytes echoed unchanged", recv == data); os.close(fd)
# second instance refuses
q = start("--quiet"); q.wait(5)
check("second instance refuses (rc=%s) %s" % (q.returncode, q.stderr.read().strip()), q.returncode == 1)
check("link still ours", os.path.exists(link))
# cpu idle
t0 = os.times(); 
pt = open("/proc/%d/stat" % p.pid).read().split()[13:15]; time.sleep(1)
pt2 = open("/proc/%d/stat" % p.pid).read().split()[13:15]
check("idle: no cpu (%s -> %s)" % (pt, pt2), int(pt2[0])+int(pt2[1]) - int(pt[0])-int(pt[1]) <= 2)
p.send_signal(signal.SIGTERM); p.wait(5)
check("SIGTERM exit 0 rc=%s" % p.returncode, p.returncode == 0)
check("link removed", not os.path.lexists(link))
# dangling link replaced
os.symlink("/dev/pts/nonexistent999", link)
p = start("--no-echo"); check("dangling link replaced", wait_link(p))
fd = opendev(); os.write(fd, b"abc\r"); check("no-echo: only ACK", read_for(fd, 0.2) == b"\x06"); os.close(fd)
p.send_signal(signal.SIGINT); p.wait(5); check("SIGINT removes link", not os.path.lexists(link))
# foreign link refused
os.symlink("/dev/null", link)
q = start(); q.wait(5); check("foreign link refused: " + q.stderr.read().strip(), q.returncode == 1 and os.readlink(link) == "/dev/null")
os.unlink(link)
# flood
p = start("--flood", "--port", "7"); link = os.path.join(home, "Wirlex/ports/COM7"); check("flood starts", wait_link(p))
fd = opendev(); got = read_for(fd, 0.5); check("flood delivers (%d bytes in 0.5 s)" % len(got), len(got) > 100000); os.close(fd)
p.terminate(); p.wait(5); check("flood stops, link removed", p.returncode == 0 and not os.path.lexists(link))
# replay: a capture without an index comes whole once the port is opened; with an
# index, each burst at its time
link = os.path.join(home, "Wirlex/ports/COM99")
cap = os.path.join(home, "night.bin"); data = os.urandom(100000)
open(cap, "wb").write(data)
p = start("--replay", cap); check("replay starts", wait_link(p))
time.sleep(0.5)  # nothing is played before the port is opened
fd = opendev(); got = read_for(fd, 2.0); check("replay without index: all %d bytes" % len(got), got == data); os.close(fd)
p.terminate(); p.wait(5)
open(cap, "wb").write(b"first" + b"second")
open(os.path.join(home, "night.idx"), "w").write("# comment\n0\t5\t2026-12-15T01:00:00.000+00:00\t10.000\n"
                                                 "5\t6\t2026-12-15T01:00:00.400+00:00\t410.000\n")
p = start("--replay", cap, "--no-echo"); check("timed replay starts", wait_link(p))
fd = opendev(); first = b""; end = time.time() + 3
while len(first) < 5 and time.time() < end: first += read_for(fd, 0.01)
check("timed replay: first burst %r" % first, first == b"first")
os.close(fd); p.terminate(); p.wait(5)
p = start("--replay", cap, "--no-echo", "--speed", "4"); wait_link(p)
fd = opendev(); got = b""; end = time.time() + 3
while len(got) < 5 and time.time() < end: got += read_for(fd, 0.01)
t0 = time.time()
while len(got) < 11 and time.time() < end: got += read_for(fd, 0.005)
fast = time.time() - t0
check("speed 4: second burst after %.0f ms (400/4)" % (fast * 1000), got == b"firstsecond" and 0.06 < fast < 0.2)
os.close(fd); p.terminate(); p.wait(5)
p = start("--replay", cap, "--no-echo"); wait_link(p)
fd = opendev(); got = b""; end = time.time() + 3
while len(got) < 5 and time.time() < end: got += read_for(fd, 0.01)
t0 = time.time()
while len(got) < 11 and time.time() < end: got += read_for(fd, 0.005)
slow = time.time() - t0
check("speed 1: second burst after %.0f ms (400)" % (slow * 1000), got == b"firstsecond" and 0.36 < slow < 0.5)
os.close(fd); p.terminate(); p.wait(5)
# closing the port pauses the replay; it goes on after the next open has settled
p = start("--replay", cap, "--no-echo"); wait_link(p)
fd = opendev(); got = b""; end = time.time() + 3
while len(got) < 5 and time.time() < end: got += read_for(fd, 0.01)
os.close(fd); time.sleep(0.8)
fd = opendev(); t0 = time.time(); end = t0 + 3
while len(got) < 11 and time.time() < end: got += read_for(fd, 0.005)
resumed = time.time() - t0
# Had it played on while closed, the second burst would wait in the pty and come at once.
check("paused while closed: second burst %.0f ms after the reopen" % (resumed * 1000), got == b"firstsecond" and resumed > 0.3)
os.close(fd); p.terminate(); p.wait(5)
q = start("--replay", os.path.join(home, "missing.bin"), "--quiet"); q.wait(5)
check("missing capture -> rc 1", q.returncode == 1)
# bad options
for args in (["--replay", cap, "--flood"], ["--speed", "0"], ["--speed", "x"], ["--replay"]):
    q = start(*args); q.wait(5); check("bad %s -> rc 2" % args, q.returncode == 2)
for args in (["--port","0"],["--port","x"],["--bogus"],["--port"]):
    q = start(*args); q.wait(5); check("bad %s -> rc 2" % args, q.returncode == 2)
q = start("--help"); q.wait(5); check("help rc 0", q.returncode == 0 and "Usage" in q.stdout.read())
print("ALL OK" if ok else "SOME FAILED")
