#!/bin/sh
# FTP transfer speed against vsftpd on 127.0.0.1 (a free port, its own account), client
# files on a tmpfs (/dev/shm): (a) one large random file, GET and PUT, by ours (display
# off) and by curl (and lftp when installed); (b) many small files on one
# connection: ours as a FOR loop of FTP GET (with SET FTP DATES on and off), curl with every
# URL in one config file, lftp mget when installed; (c) the large file fetched under
# PROT P (TLS on the control and the data connection, a throw-away certificate, a second
# vsftpd that forces TLS and session reuse) by ours, curl --ssl-reqd and lftp when
# installed, with CPU seconds per MB.
#
# Each case runs REPEAT times (default 3), interleaved; fastest and median of the good runs
# are shown (a run is good when the client exited with 0 and what it fetched or stored is
# the same as its source; a failed run is never counted and marks the case FAILED): MB/s
# or files/s and client CPU seconds (user + system) of the median, and the speed beside
# curl's (its median time over ours).  Needs root (the account).
#
#   sh bench/ftp.sh BUILD_DIR [SIZE_MIB [FILES [REPEAT]]]
set -eu

mib=${2:-256}
nfiles=${3:-2000}
repeat=${4:-3}
[ "$(id -u)" = 0 ] || { echo "needs root (a local account for vsftpd)" >&2; exit 1; }
. "$(dirname "$0")/benchlib.sh"
TMPDIR=/dev/shm bench_init "${1:-build}" /usr/sbin/vsftpd curl openssl python3
chmod 755 "$work"
user=tvbench$$
pass=Pw-$$-bench
cleanup() {
    [ -n "${vpid:-}" ] && kill "$vpid" 2>/dev/null || true
    [ -n "${tpid:-}" ] && kill "$tpid" 2>/dev/null || true
    userdel -f "$user" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
[ -n "${FTPBENCH_DEBUG:-}" ] && set -x

home=$work/home
mkdir -p "$home/small" "$work/client" /var/run/vsftpd/empty
useradd -M -d "$home" -s /bin/sh "$user"
echo "$user:$pass" | chpasswd
port=$(python3 -c 'import benchlib; print(benchlib.free_port())')
cat > "$work/vsftpd.conf" <<EOF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=NO
local_enable=YES
write_enable=YES
local_umask=022
pam_service_name=vsftpd
secure_chroot_dir=/var/run/vsftpd/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
userlist_enable=NO
delay_failed_login=0
max_per_ip=0
max_clients=0
EOF
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
tport=$(python3 -c 'import benchlib; print(benchlib.free_port())')
sed -e "s/^listen_port=.*/listen_port=$tport/" "$work/vsftpd.conf" > "$work/tls.conf"
cat >> "$work/tls.conf" <<EOF
ssl_enable=YES
rsa_cert_file=$work/cert.pem
rsa_private_key_file=$work/key.pem
force_local_logins_ssl=YES
force_local_data_ssl=YES
require_ssl_reuse=YES
ssl_ciphers=HIGH
EOF
head -c $((mib * 1048576)) /dev/urandom > "$home/big"
python3 - "$home/small" "$nfiles" <<'EOF'
import os, random, sys
d, n = sys.argv[1], int(sys.argv[2])
r = random.Random(7)
for i in range(n):
    with open(os.path.join(d, "f%05d" % i), "wb") as f:
        f.write(os.urandom(r.randint(1024, 8192)))
EOF
cp "$home/big" "$work/client/up"
chown -R "$user" "$home"
/usr/sbin/vsftpd "$work/vsftpd.conf" > "$work/vsftpd.out" 2>&1 &
vpid=$!
/usr/sbin/vsftpd "$work/tls.conf" > "$work/tls.out" 2>&1 &
tpid=$!
for p in $port $tport; do
    for i in $(seq 1 100); do
        python3 -c "import socket; socket.create_connection(('127.0.0.1',$p))" 2>/dev/null && break
        sleep 0.1
    done
done

# Runs a command; prints "wall cpu status" (seconds, the exit status).
timed() {
    python3 - "$@" <<'EOF'
import os, subprocess, sys, benchlib
out = None if os.environ.get("FTPBENCH_DEBUG") else subprocess.DEVNULL
wall, cpu, _, st = benchlib.timed(sys.argv[1:], stdout=out, stderr=out)
print("%.3f %.3f %d" % (wall, cpu, st))
EOF
}
# The check of a run: "ok" when FILE is the same as SOURCE (for a directory, every file).
same() {
    if [ -d "$2" ]; then diff -r -q "$2" "$1" >/dev/null 2>&1 && echo ok || echo DIFFERS
    else cmp -s "$2" "$1" && echo ok || echo DIFFERS; fi
}

c=$work/client
login="set ftp autologin off, set transfer display none, ftp open 127.0.0.1 $port, if fail exit 1, ftp user $user $pass, if fail exit 1"
ours_get() { cd "$c" && rm -f big && echo "$(timed "$prog" -Y -C "$login, ftp get /binary big, if fail exit 1, exit") $(same big "$home/big")"; }
ours_put() { rm -f "$home/up"; cd "$c" && echo "$(timed "$prog" -Y -C "$login, ftp put /binary up up, if fail exit 1, exit") $(same "$home/up" up)"; }
curl_get() { rm -f "$c/c-big"; echo "$(timed curl -s -o "$c/c-big" "ftp://$user:$pass@127.0.0.1:$port/big") $(same "$c/c-big" "$home/big")"; }
curl_put() { rm -f "$home/up"; echo "$(timed curl -s -T "$c/up" "ftp://$user:$pass@127.0.0.1:$port/up") $(same "$home/up" "$c/up")"; }
lftp_get() { rm -f "$c/l-big"; echo "$(timed lftp -c "open -u $user,$pass -p $port 127.0.0.1; get big -o $c/l-big") $(same "$c/l-big" "$home/big")"; }
lftp_put() { rm -f "$home/up"; echo "$(timed lftp -c "open -u $user,$pass -p $port 127.0.0.1; put $c/up -o up") $(same "$home/up" "$c/up")"; }
ours_many() {
    cd "$c" && rm -rf small && mkdir small && cd small &&
        echo "$(timed "$prog" -Y -C "$login, ftp cd small, set ftp dates $1, for \\%i 0 $((nfiles - 1)) 1 { ftp get f\\flpad(\\%i,5,0), if fail exit 1 }, exit") $(same "$c/small" "$home/small")"
}
curl_many() {
    cfg=$work/curl.cfg
    : > "$cfg"
    rm -rf "$c/c-small"; mkdir "$c/c-small"
    i=0
    while [ $i -lt "$nfiles" ]; do
        n=$(printf 'f%05d' $i)
        printf 'url = "ftp://%s:%s@127.0.0.1:%s/small/%s"\noutput = "%s/c-small/%s"\n' \
            "$user" "$pass" "$port" "$n" "$c" "$n" >> "$cfg"
        i=$((i + 1))
    done
    echo "$(timed curl -s -K "$cfg") $(same "$c/c-small" "$home/small")"
}
lftp_many() {
    rm -rf "$c/l-small"; mkdir "$c/l-small"
    echo "$(timed lftp -c "open -u $user,$pass -p $port 127.0.0.1; cd small; lcd $c/l-small; mget *") $(same "$c/l-small" "$home/small")"
}

tlslogin="set ftp autologin off, set transfer display none, set auth tls verify-file $work/cert.pem, set ftp authtype tls, ftp open localhost $tport, if fail exit 1, ftp user $user $pass, if fail exit 1, set ftp data-protection-level private"
ours_tls() { cd "$c" && rm -f big && echo "$(timed "$prog" -Y -C "$tlslogin, ftp get /binary big, if fail exit 1, exit") $(same big "$home/big")"; }
curl_tls() { rm -f "$c/c-big"; echo "$(timed curl -s --ssl-reqd --cacert "$work/cert.pem" -o "$c/c-big" "ftp://$user:$pass@localhost:$tport/big") $(same "$c/c-big" "$home/big")"; }
lftp_tls() {
    rm -f "$c/l-big"
    echo "$(timed lftp -c "set ssl:ca-file $work/cert.pem; set ftp:ssl-force true; set ftp:ssl-protect-data true; open -u $user,$pass -p $tport localhost; get big -o $c/l-big") $(same "$c/l-big" "$home/big")"
}
cases="ours_get curl_get ours_put curl_put"
tlscases="ours_tls curl_tls"
if command -v lftp >/dev/null; then
    cases="$cases lftp_get lftp_put"
    tlscases="$tlscases lftp_tls"
fi

: > "$work/r"
for r in $(seq 1 "$repeat"); do
    for k in $cases; do echo "$k $($k)" >> "$work/r"; done
    echo "ours_many_on $(ours_many on)" >> "$work/r"
    echo "ours_many_off $(ours_many off)" >> "$work/r"
    echo "curl_many $(curl_many)" >> "$work/r"
    if command -v lftp >/dev/null; then echo "lftp_many $(lftp_many)" >> "$work/r"; fi
    for k in $tlscases; do echo "$k $($k)" >> "$work/r"; done
done

python3 - "$work/r" "$mib" "$nfiles" "$repeat" <<'PY'
import sys, benchlib
mib, nfiles = float(sys.argv[2]), int(sys.argv[3])
rows = {k[0]: v for k, v in benchlib.summaries(sys.argv[1]).items()}
def table(title, names, amount, unit):
    print("== %s (%s)" % (title, benchlib.loadavg()))
    print("  %-14s %8s %8s %10s %8s %10s %7s  %s" % ("case", "fastest", "median", unit, "CPU s",
                                                   "CPU/unit", "speed", "check"))
    for n in names:
        if n not in rows: continue
        r = rows[n]
        f = lambda v: "%8.3f" % v if v is not None else "%8s" % "-"
        rate = "%10.1f" % (amount / r["med"]) if r["med"] else "%10s" % "-"
        cpu = "%10.4f" % (r["cpumed"] / amount) if r["cpumed"] is not None else "%10s" % "-"
        peer = "curl_" + n.split("_", 1)[1].replace("many_on", "many").replace("many_off", "many")
        sp = benchlib.speed(rows[peer], r) if n.startswith("ours") and peer in rows else ""
        print("  %-14s %s %s %s %s %s %7s  %s" % (n, f(r["fast"]), f(r["med"]), rate,
                                                f(r["cpumed"]), cpu, sp, r["check"]))
print("%s runs each; speed: curl's median time over ours (above 1: ours is faster)" % sys.argv[4])
table("%d MiB GET and PUT" % mib, ["ours_get", "curl_get", "lftp_get", "ours_put", "curl_put", "lftp_put"], mib, "MB/s")
table("%d small files, one connection" % nfiles, ["ours_many_on", "ours_many_off", "curl_many", "lftp_many"], nfiles, "files/s")
table("%d MiB GET under PROT P" % mib, ["ours_tls", "curl_tls", "lftp_tls"], mib, "MB/s")
PY
command -v lftp >/dev/null || echo "lftp: not installed"
