#!/bin/sh
# HTTP transfer speed against nginx (started as the tests start it, on free ports of
# 127.0.0.1; GET served by sendfile, PUT stored by its DAV module), everything on a tmpfs
# (/dev/shm): one random file of SIZE_MIB (default 256) fetched and stored, plain and over
# TLS, by the HTTP command at the prompt, by the program started as "http", and by
# `curl -o` and `curl -T` (with `-H 'Expect:'`, as we send no Expect either).
#
# The cases run REPEAT times (default 3), interleaved; the fastest run of each is shown:
# wall seconds, MB/s (MiB per wall second), client CPU seconds (user + system) and CPU
# seconds per MB.  Every run's exit status is checked and its file compared with the
# original; a run that fails or differs stops the benchmark.
#
#   sh bench/http.sh BUILD_DIR [SIZE_MIB [REPEAT]]
set -eu

mib=${2:-256}
repeat=${3:-3}
. "$(dirname "$0")/benchlib.sh"
TMPDIR=/dev/shm bench_init "${1:-build}" curl openssl python3 /usr/sbin/nginx
serve=$build/bench_httpserve
[ -x "$serve" ] || { echo "no $serve" >&2; exit 1; }
cleanup() {
    [ -n "${spid:-}" ] && kill "$spid" 2>/dev/null || true
    [ -n "${spid:-}" ] && wait "$spid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

mkdir -p "$work/www/put" "$work/client"
head -c $((mib * 1048576)) /dev/urandom > "$work/www/big"
cp "$work/www/big" "$work/client/up"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
mkfifo "$work/ctl"
TMPDIR=/dev/shm "$serve" "$work/www" "$work/cert.pem" "$work/key.pem" < "$work/ctl" > "$work/ports" &
spid=$!
exec 3> "$work/ctl"
for i in $(seq 1 300); do [ -s "$work/ports" ] && break; sleep 0.1; done
read -r port tport < "$work/ports"

export PROG="$prog" HTTPP="$build/http" PORT="$port" TPORT="$tport" MIB="$mib" REPEAT="$repeat"
python3 - <<'PYEOF'
import filecmp, os, sys, benchlib
work, prog, httpp = os.environ["WORK"], os.environ["PROG"], os.environ["HTTPP"]
port, tport, mib = os.environ["PORT"], os.environ["TPORT"], int(os.environ["MIB"])
cli, www, cert = work + "/client", work + "/www", work + "/cert.pem"
up, big = cli + "/up", www + "/big"
plain, tls = "http://127.0.0.1:" + port, "https://localhost:" + tport
env = dict(os.environ, HOME=work + "/home")

def prompt(cmds, tls=False):
    # The CA only for TLS: loading it is no part of a plain transfer's cost.
    pre = ["set auth tls verify-file " + cert] if tls else []
    return [prog, "-Y", "-C", ", ".join(pre + cmds + ["if fail exit 1", "exit 0"])]

# case: (argv, the file it makes, the original it must equal)
cases = {
    "prompt_get": (prompt(["http open 127.0.0.1 " + port, "http get /big pg.out"]), cli + "/pg.out", big),
    "pers_get": ([httpp, "-Y", "-q", "127.0.0.1", port, "-g", "/big", "-l", "hg.out"], cli + "/hg.out", big),
    "curl_get": (["curl", "-sf", "-o", cli + "/cg.out", plain + "/big"], cli + "/cg.out", big),
    "prompt_put": (prompt(["http open 127.0.0.1 " + port, "http put up /put/pp.bin"]), www + "/put/pp.bin", up),
    "pers_put": ([httpp, "-Y", "-q", "127.0.0.1", port, "-p", "/put/hp.bin", "-l", "up"], www + "/put/hp.bin", up),
    "curl_put": (["curl", "-sf", "-H", "Expect:", "-T", up, plain + "/put/cp.bin"], www + "/put/cp.bin", up),
    "prompt_get_tls": (prompt(["http get " + tls + "/big pgs.out"], True), cli + "/pgs.out", big),
    "pers_get_tls": ([httpp, "-Y", "-q", "localhost", tport, "-z", "secure", "-z", "verify=0",
                      "-g", "/big", "-l", "hgs.out"], cli + "/hgs.out", big),
    "curl_get_tls": (["curl", "-sf", "--cacert", cert, "-o", cli + "/cgs.out", tls + "/big"], cli + "/cgs.out", big),
    "prompt_put_tls": (prompt(["http open /tls localhost " + tport, "http put up /put/pps.bin"], True),
                       www + "/put/pps.bin", up),
    "pers_put_tls": ([httpp, "-Y", "-q", "localhost", tport, "-z", "secure", "-z", "verify=0",
                      "-p", "/put/hps.bin", "-l", "up"], www + "/put/hps.bin", up),
    "curl_put_tls": (["curl", "-sf", "--cacert", cert, "-H", "Expect:", "-T", up, tls + "/put/cps.bin"],
                     www + "/put/cps.bin", up),
}

def run(name):
    argv, made, orig = cases[name]
    if os.path.exists(made): os.unlink(made)
    wall, cpu, out, status = benchlib.timed(argv, cwd=cli, env=env)
    if status != 0: sys.exit("%s: exit status %d: %s" % (name, status, out.decode(errors="replace")[-500:]))
    if not filecmp.cmp(made, orig, shallow=False): sys.exit("%s: the file differs" % name)
    os.unlink(made)
    return wall, cpu

res = benchlib.interleaved(int(os.environ["REPEAT"]), list(cases), run)
print("== %d MiB, fastest of %s; every run's file identical, every status 0" % (mib, os.environ["REPEAT"]))
best = {}
for name in cases:
    wall, cpu = min(res[name])
    best[name] = (mib / wall, cpu / mib)
    print("%-15s wall %7.3f s  %8.1f MB/s  cpu %6.3f s  cpu/MB %.5f s" % (name, wall, mib / wall, cpu, cpu / mib))
for op in ("get", "put", "get_tls", "put_tls"):
    c = best["curl_" + op]
    for who in ("prompt", "pers"):
        o = best[who + "_" + op]
        print("ratio %-6s %-7s ours/curl: %.2f MB/s, %.2f CPU per MB" % (who, op, o[0] / c[0], o[1] / c[1]))
PYEOF
