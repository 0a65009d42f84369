#!/bin/sh
# File-transfer speed: files sent between two instances of the program, beside the same
# files sent with sz/rz (ZMODEM) and a plain copy (cat, or tar for many files) through
# the same kind of link, which is the limit.
#
# Links:
#   pipe  two pipes, each end's standard input and output (what an SSH session without
#         a terminal gives); ours in remote mode takes them with -l 0.
#   sock  a socketpair: our local receiver takes the line as -l 3 while the other end is
#         the remote sender's standard input and output; sz/rz on it as stdin and stdout.
#   pty   a pseudo-terminal pair made by socat, standard input and output of each side
#         (what an SSH session with a terminal gives); our local receiver opens its device
#         by name and runs on a terminal of its own (a pty this script reads), as a user's.  Once the sender has ended and the files are all there, the pair is
#         hung up, as a session ends with its command: rz waits for the line to go.
# Files: random bytes and text (SIZE_MIB MiB each), one file of 1000 bytes, and 2000
# files of 1 to 8 KB.  Our sender starts at once (-D 0), as a script has it.
#
# Each case runs REPEAT times (default 3), interleaved with the others, since a shared
# machine's load comes and goes.  Printed per case, fastest and median of the good runs
# (every file arrived intact and both ends ended with status 0; a failed run is never
# counted, and marks the case FAILED): the seconds until the file is all there ("done",
# big files only) and until both ends have exited ("exit", what a user waits for); MB/s
# on the median exit time (files/s for many files); CPU seconds of both ends in the
# fastest run and the median; speed (sz/rz's median exit time over ours) and CPU per MB
# (medians) beside sz/rz on the same link.
#
# The cases are the table below; one line each:
#   who : links : files : sender : receiver
# FILE is the file or files to send; SIZE the bytes of a single file (of the tar stream
# for many files); LINE the receiver's device on a pty (3 on a socketpair); TOLVEX is our
# program (BASE, when set in the environment, adds the same rows for that
# program as "base", to compare two builds in one run).
#
# LINKS and FILES, when set in the environment, keep only the cases on those links and
# of those file sets (words from the table's columns, e.g. LINKS=pty FILES=big), so that
# one link can be measured with more repeats in the same time.
#
#   sh bench/transfer.sh BUILD_DIR [SIZE_MIB [REPEAT]]
set -eu

mib=${2:-64}
repeat=${3:-3}
. "$(dirname "$0")/benchlib.sh"
bench_init "${1:-build}" socat sz rz python3 tar

cases='
ours      : pipe pty : big small many : TOLVEX -l 0 -D 0 -s FILE      : TOLVEX -l 0 -r
ours -I   : pipe pty : big small many : TOLVEX -l 0 -D 0 -I -s FILE   : TOLVEX -l 0 -I -r
ours loc  : sock pty : big            : TOLVEX -l 0 -D 0 -s FILE      : TOLVEX -l LINE -r
ours loc-I: sock pty : big            : TOLVEX -l 0 -D 0 -I -s FILE   : TOLVEX -I -l LINE -r
lrzsz     : pipe sock pty : big small many : sz -q -b FILE                 : rz -q -b -y
cat       : pipe pty : big small      : cat FILE                      : head -c SIZE > FILE
cat       : pipe pty : many           : tar cf - FILE | cat           : head -c SIZE | tar xf -
'

head -c $((mib * 1048576)) /dev/urandom > "$work/src/random.bin"
head -c 1000 /dev/urandom > "$work/src/small.bin"
python3 -c '
import os, random, sys, benchlib
out = benchlib.words_text(sys.argv[1] + "/text.txt", sys.argv[2])
random.seed(2)
os.mkdir(sys.argv[1] + "/many")
for i in range(2000):   # half text, half bytes
    n = random.randint(1024, 8192)
    data = bytes(out[i * 8192:i * 8192 + n]) if i % 2 else os.urandom(n)
    open("%s/many/f%04d.%s" % (sys.argv[1], i, "txt" if i % 2 else "bin"), "wb").write(data)
' "$work/src" "$mib"

# The harness: runs a receiver and a sender joined by a link and prints
# "done exit cpu status": seconds from the start until the file is all there (big files;
# else the exit time), until both have exited, CPU of both ends (not of socat), and the
# two exit statuses OR-ed.
cat > "$work/pair.py" <<'PY'
import os, resource, shlex, subprocess, sys, time
from benchlib import finish, high, pty_pair, socket_pair
kind, sender, receiver, name = sys.argv[1:5]
work = os.environ["WORK"]
env = dict(os.environ, HOME=work + "/home")
src, dst = work + "/src", os.getcwd()   # started in the receiving directory
single = os.path.isfile(os.path.join(src, name))
def total(d):
    return sum(e.stat().st_size for e in os.scandir(d) if e.is_file()) if os.path.isdir(d) else 0
want = os.path.getsize(os.path.join(src, name)) if single else total(os.path.join(src, name))
got = os.path.join(dst, name)
def complete():   # many files arrive in dst itself (ours, sz/rz) or in dst/many (tar)
    if single: return os.path.exists(got) and os.path.getsize(got) == want
    return total(dst) == want or total(got) == want
socat = None
if kind == "pipe":
    r1, w1 = os.pipe()   # sender to receiver
    r2, w2 = os.pipe()   # receiver to sender
    stdio = [(high(r1), high(w2)), (high(r2), high(w1))]   # receiver, sender
    links = ("", "")
elif kind == "sock":
    ra, sa = socket_pair()
    stdio = [None if "-l 3" in receiver else (ra, ra), (sa, sa)]
    links = ("3", "")
else:
    socat, ends, links = pty_pair(work)
    stdio = [(fd, fd) for fd in ends]
    if "-l LINE" in receiver:   # a local receiver: its console is a terminal of its own
        import pty, threading
        master, slave = pty.openpty()
        def drain():
            try:
                while os.read(master, 65536): pass
            except OSError:
                pass
        threading.Thread(target=drain, daemon=True).start()
        stdio[0] = (slave, slave)
procs = []
ru0 = resource.getrusage(resource.RUSAGE_CHILDREN)   # what python's own start-up waited for
start = time.time()
for cmd, cwd, io, link in ((receiver, dst, stdio[0], links[0]), (sender, src, stdio[1], links[1])):
    own = kind == "pty" and "-l LINE" in cmd   # on a terminal of its own
    cmd = cmd.replace("LINE", link)
    args = ["sh", "-c", cmd] if ">" in cmd or "|" in cmd else shlex.split(cmd)
    fds = ()
    if io is None:   # a local receiver on the socketpair: the line as descriptor 3
        os.dup2(ra, 3)
        fds, io = (3,), (subprocess.DEVNULL, subprocess.DEVNULL)
    procs.append(subprocess.Popen(args, cwd=cwd, env=env, stdin=io[0], stdout=io[1],
                                  stderr=subprocess.DEVNULL, pass_fds=fds,
                                  start_new_session=own))
    if fds: os.close(3)
# The children hold the line now.
for fd in set(fd for io in stdio if io for fd in io) | ({ra} if kind == "sock" else set()):
    os.close(fd)
done = None
while True:
    if all(p.poll() is not None for p in procs): break
    if single and done is None and complete():
        done = time.time() - start
    if socat and socat.poll() is None and procs[1].poll() is not None and complete():
        socat.terminate()
    time.sleep(0.001)
end = time.time() - start
status, cpu = finish(procs, ru0, socat, timeout=120)
print("%.4f %.4f %.3f %d" % (done if done is not None else end, end, cpu, status))
PY

results="$work/results"
: > "$results"
run() {   # run WHO LINK FILESET "SENDER" "RECEIVER"
    case $3 in
        big) names="random.bin text.txt" ;;
        small) names="small.bin" ;;
        many) names="many" ;;
    esac
    for name in $names; do
        if [ "$name" = many ]; then
            fileargs=$(cd "$work/src" && echo many/*)
            sizearg=$(cd "$work/src" && tar cf - $fileargs | wc -c)
            rm -rf "$work/dst/many"; mkdir "$work/dst/many"
        else
            fileargs=$name; sizearg=$(wc -c < "$work/src/$name")
            rm -f "$work/dst/$name"
        fi
        s=$(echo "$4" | sed "s|FILE|$fileargs|g; s|SIZE|$sizearg|g")
        r=$(echo "$5" | sed "s|FILE|$name|g; s|SIZE|$sizearg|g")
        # Many files: ours and sz/rz receive into the directory they run in.
        if [ "$name" = many ]; then rcwd=many; else rcwd=.; fi
        case $r in tar*) rcwd=. ;; esac
        out=$(cd "$work/dst/$rcwd" && WORK="$work" python3 "$work/pair.py" "$2" "$s" "$r" "$name" \
              2>/dev/null) || out="0 0 0 255"
        if [ "$name" = many ]; then
            got="$work/dst/many"; [ -d "$got/many" ] && got="$got/many"
            if diff -r -q "$work/src/many" "$got" >/dev/null 2>&1; then ok=ok; else ok=DIFFERS; fi
            rm -rf "$work/dst/many"
        elif cmp -s "$work/src/$name" "$work/dst/$name"; then ok=ok; else ok=DIFFERS; fi
        echo "$1|$2|$name|$out|$ok" >> "$results"
    done
}

for rep in $(seq "$repeat"); do
    echo "$cases" | while IFS=: read -r who links sets snd rcv; do
        who=$(echo $who); [ -n "$who" ] || continue
        for link in $links; do
            case " ${LINKS:-$link} " in *" $link "*) ;; *) continue ;; esac
            for set in $sets; do
                case " ${FILES:-$set} " in *" $set "*) ;; *) continue ;; esac
                for variant in ours base; do
                    case $who in ours*) ;; *) [ $variant = ours ] || continue ;; esac
                    tolvex=$prog
                    if [ $variant = base ]; then
                        [ -n "${BASE:-}" ] || continue
                        tolvex=$BASE
                    fi
                    label=$(echo "$who" | sed "s|^ours|$variant|")
                    s=$(echo "$snd" | sed "s|TOLVEX|$tolvex -Y -q|")
                    r=$(echo "$rcv" | sed "s|TOLVEX|$tolvex -Y -q|")
                    run "$label" "$link" "$set" "$s" "$r"
                done
            done
        done
    done
done

python3 - "$results" "$mib" "$repeat" <<'PY'
import statistics, sys
mib = float(sys.argv[2])
runs, order = {}, []
for line in open(sys.argv[1]):
    who, link, name, out, ok = line.rstrip("\n").split("|")
    done, end, cpu, status = out.split()
    if status != "0": ok += "(status %s)" % status
    key = (link, name, who)
    if key not in runs: runs[key] = []; order.append(key)
    runs[key].append((float(done), float(end), float(cpu), ok))
def size(name):
    return {"small.bin": 1000 / 1048576.0, "many": None}.get(name, mib)
import os
print("%s, %s runs" % ("load average %.2f %.2f %.2f" % os.getloadavg(), sys.argv[3]))
print("%-5s %-10s %-10s %7s %7s %7s %7s %8s %6s %6s %6s %6s  %s" % (
    "link", "file", "who", "done s", "(med)", "exit s", "(med)", "MB/s", "CPU s", "(med)",
    "speed", "CPU/MB", "check"))
print("%-5s %-10s %-10s %7s %7s %7s %7s %8s %6s %6s %6s %6s" % (
    "", "", "", "fastest", "", "fastest", "", "files/s", "", "", "lrzsz", "lrzsz"))
def summary(v):
    good = [r for r in v if r[3] == "ok"]
    bad = [r for r in v if r[3] != "ok"]
    ok = "ok" if not bad else "FAILED %d/%d (%s)" % (len(bad), len(v), bad[0][3])
    if not good: return (nan, nan, nan, nan, nan, nan, ok)
    quick = min(good, key=lambda r: r[1])   # the fastest run by what the user waits for
    med = lambda i: statistics.median(r[i] for r in good)
    return (min(r[0] for r in good), med(0), quick[1], med(1), quick[2], med(2), ok)
nan = float("nan")
best = {k: summary(v) for k, v in runs.items()}
for link in ("pipe", "sock", "pty"):
    for name in ("random.bin", "text.txt", "small.bin", "many"):
        for key in order:
            if key[0] != link or key[1] != name: continue
            done, dmed, end, emed, cpu, cmed, ok = best[key]
            peer = best.get((link, name, "lrzsz"))
            mb = size(name)
            rate = "%8.1f" % (mb / emed) if mb else "%8.0f" % (2000 / emed)
            speed = "%6.2f" % (peer[3] / emed) if peer else "%6s" % "-"
            cpumb = "%6.2f" % (cmed / peer[5]) if peer and peer[5] else "%6s" % "-"
            big = name in ("random.bin", "text.txt")
            print("%-5s %-10s %-10s %7s %7s %7.3f %7.3f %s %6.2f %6.2f %s %s  %s" % (
                link, name, key[2], "%.3f" % done if big else "-", "%.3f" % dmed if big else "-",
                end, emed, rate, cpu, cmed, speed, cpumb, ok))
PY
