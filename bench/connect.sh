#!/bin/sh
# CONNECT throughput: SIZE_MIB MiB (text, then random bytes) from one TCP sender shown on a
# raw pseudo-terminal, which this script reads to the end: ours by SET HOST ... /RAW-SOCKET
# (or /TELNET), CONNECT /QUIETLY and EXIT, beside socat TCP -> STDOUT onto the same kind
# of pty from the same kind of sender.  Cases:
#   raw, socat        a plain TCP sender
#   telnet, socat-tn  a Telnet sender: it refuses every option asked of it and sends the
#                     file with each 255 doubled (socat shows the doubled bytes as they are;
#                     ours drops the NUL of each CR NUL, as a Telnet terminal must)
#   log               raw with a session log (text log for text, binary for random bytes)
#   utf8              (text only) raw, remote set UTF-8 shown as Latin-1
# The sender listens before the reader starts and closes when it has sent all, which
# ends both readers.  Wall time runs from the reader's start until it has exited and its
# screen is read to the end; CPU is the reader's.  A run is good when its screen holds
# what must arrive (ours may add its closing message) and its status is 0; a session log
# must equal the file.  Each case runs REPEAT times (default 5), interleaved; fastest and
# median of the good runs, speed = socat's time / ours (above 1: ours is faster).
#
#   sh bench/connect.sh BUILD_DIR [SIZE_MIB [REPEAT]]
set -eu

mib=${2:-64}
repeat=${3:-5}
. "$(dirname "$0")/benchlib.sh"
bench_init "${1:-build}" socat python3

python3 - "$prog" "$work" "$mib" "$repeat" <<'PY'
import os, pty, random, resource, socket, subprocess, sys, threading, time, tty
import benchlib
prog, work, mib, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
random.seed(2)
words = ("the quick brown fox jumps over the lazy dog while five boxing wizards "
         "jump quickly and pack my box with liquor jugs caf\u00e9 na\u00efve \u00fcber").split()
limit = mib * 1048576
text = bytearray()
while len(text) < limit:
    text += " ".join(random.choice(words) for _ in range(random.randint(1, 14))).encode() + b"\n"
text = bytes(text[:limit])
text = text[:text.rindex(b"\n") + 1]       # whole characters and lines
files = {"text": text, "random": os.urandom(limit)}
for name, data in files.items():
    open("%s/%s" % (work, name), "wb").write(data)

def sender(data, telnet):
    """Listens on a free port and, for one connection, sends DATA (Telnet: refusing what
    the peer asks, 255 doubled) and closes.  (port, thread)."""
    ls = socket.socket()
    ls.bind(("127.0.0.1", 0))
    ls.listen(1)
    # The refusals go between pieces of the file, never inside a doubled 255.
    lock = threading.Lock()
    pieces = [data[i:i + 65536] for i in range(0, len(data), 65536)]
    if telnet: pieces = [p.replace(b"\xff", b"\xff\xff") for p in pieces]
    def refuse(c):
        # Answers DO with WONT and WILL with DONT; the rest of what the peer says is read
        # and dropped.  Ends when the reader closes.
        buf = b""
        while True:
            try:
                b = c.recv(4096)
            except OSError:
                return
            if not b: return
            buf += b
            out, i = b"", 0
            while i < len(buf):
                if buf[i] != 255: i += 1; continue
                if i + 1 >= len(buf): break
                cmd = buf[i + 1]
                if cmd in (251, 252, 253, 254):
                    if i + 2 >= len(buf): break
                    if cmd == 253: out += bytes([255, 252, buf[i + 2]])
                    if cmd == 251: out += bytes([255, 254, buf[i + 2]])
                    i += 3
                else:
                    i += 2
            buf = buf[i:]
            if out:
                try:
                    with lock: c.sendall(out)
                except OSError: return
    def serve():
        c, _ = ls.accept()
        ls.close()
        c.settimeout(120)
        r = threading.Thread(target=refuse, args=(c,), daemon=True)
        r.start()
        try:
            for p in pieces:
                with lock: c.sendall(p)
            c.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        r.join(120)   # until the reader has closed its end
        c.close()
    t = threading.Thread(target=serve, daemon=True)
    t.start()
    return ls.getsockname()[1], t

def run(case):
    name, fname = case
    data = files[fname]
    telnet = name in ("telnet", "socat-tn")
    port, t = sender(data, telnet)
    slog = work + "/session.log"
    if os.path.exists(slog): os.unlink(slog)
    opener = "set host 127.0.0.1 %d /%s" % (port, "telnet" if telnet else "raw-socket")
    pre = ""
    if name == "utf8": pre = "set terminal character-set utf8 latin1-iso, "
    if name == "log":
        pre = "set session-log %s, log session %s, " % (
            "text" if fname == "text" else "binary", slog)
    if name.startswith("socat"):
        argv = ["socat", "-u", "TCP:127.0.0.1:%d" % port, "STDOUT"]
        want = data.replace(b"\xff", b"\xff\xff") if telnet else data
    else:
        argv = [prog, "-Y", "-q", "-C", pre + opener + ", connect /quietly, exit"]
        want = data.decode("utf-8").encode("latin-1") if name == "utf8" else data
        # A Telnet terminal shows CR NUL as CR while the host's BINARY is off (it is
        # refused here).
        if telnet: want = want.replace(b"\r\0", b"\r")
    master, slave = pty.openpty()
    tty.setraw(slave)
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.monotonic()
    p = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL,
                         env=dict(os.environ, HOME=work + "/home"), start_new_session=True)
    os.close(slave)
    chunks = []
    while True:
        try:
            b = os.read(master, 1 << 16)
        except OSError:
            break
        if not b: break
        chunks.append(b)
    try:
        st = p.wait(timeout=120)
    except subprocess.TimeoutExpired:
        p.kill(); st = p.wait()
    wall = time.monotonic() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    os.close(master)
    t.join(5)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    screen = b"".join(chunks)
    at = screen.find(want)
    if st != 0: good = "status %d" % st
    elif at < 0: good = "screen %d bytes, not the %d sent" % (len(screen), len(want))
    elif len(screen) - len(want) > 4096: good = "screen has %d more bytes" % (len(screen) - len(want))
    elif name == "log" and (not os.path.exists(slog) or open(slog, "rb").read() != data):
        good = "session log differs"
    else: good = True
    return wall, cpu, good

cases = [(n, "text") for n in ("raw", "telnet", "log", "utf8", "socat", "socat-tn")] + \
        [(n, "random") for n in ("raw", "telnet", "log", "socat", "socat-tn")]
res = benchlib.interleaved(repeat, cases, run)
for fname in ("text", "random"):
    rows = [(n, benchlib.summary(res[(n, f)])) for n, f in cases if f == fname]
    r = dict(rows)
    benchlib.report("CONNECT, %d MiB of %s onto a pty, %d runs" % (mib, fname, repeat), rows,
                    "socat", mib)
    print("  telnet beside socat-tn: %s fastest, %s median" % (
        benchlib.speed(r["socat-tn"], r["telnet"], "fast"), benchlib.speed(r["socat-tn"], r["telnet"])))
    print("  log beside raw: %s median (ours with a log over ours without)" % (
        benchlib.speed(r["raw"], r["log"])))
PY
