#!/bin/sh
# FTP transfer speed against vsftpd on 127.0.0.1 (a free port, its own account), client
# files on a tmpfs (/dev/shm): (a) one large random file, GET and PUT, by ours (display
# off) and by curl (and lftp and inetutils-ftp when installed); (b) many small files on one
# connection: ours as a FOR loop of FTP GET (with SET FTP DATES on and off), curl with every
# URL in one config file, lftp mget when installed; (c) the large file fetched under
# PROT P (TLS on the control and the data connection, a throw-away certificate, a second
# vsftpd that forces TLS and session reuse) by ours, curl --ssl-reqd and lftp when
# installed, with CPU seconds per MB.
#
# Each case runs REPEAT times (default 3), interleaved; the fastest run is shown: wall
# seconds, MB/s (MiB per wall second) or files/s, client CPU seconds (user + system), and
# the ratio of our rate to curl's (above 1: ours is faster).  Needs root (the account).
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

# Runs a command; prints "wall cpu" (seconds).
timed() {
    python3 - "$@" <<'EOF'
import os, subprocess, sys, benchlib
out = None if os.environ.get("FTPBENCH_DEBUG") else subprocess.DEVNULL
wall, cpu, _, _ = benchlib.timed(sys.argv[1:], stdout=out, stderr=out)
print("%.3f %.3f" % (wall, cpu))
EOF
}

login="set ftp autologin off, set transfer display none, ftp open 127.0.0.1 $port, ftp user $user $pass"
ours_get() { cd "$work/client" && rm -f big && timed "$prog" -Y -C "$login, ftp get /binary big, exit"; }
ours_put() { cd "$work/client" && timed "$prog" -Y -C "$login, ftp put /binary up up, exit"; }
curl_get() { timed curl -s -o "$work/client/big" "ftp://$user:$pass@127.0.0.1:$port/big"; }
curl_put() { timed curl -s -T "$work/client/up" "ftp://$user:$pass@127.0.0.1:$port/up"; }
ours_many() {
    cd "$work/client" && rm -rf small && mkdir small && cd small &&
        timed "$prog" -Y -C "$login, ftp cd small, set ftp dates $1, for \\%i 0 $((nfiles - 1)) 1 { ftp get f\\flpad(\\%i,5,0) }, exit"
}
curl_many() {
    cfg=$work/curl.cfg
    : > "$cfg"
    i=0
    while [ $i -lt "$nfiles" ]; do
        n=$(printf 'f%05d' $i)
        printf 'url = "ftp://%s:%s@127.0.0.1:%s/small/%s"\noutput = "%s/client/c-%s"\n' \
            "$user" "$pass" "$port" "$n" "$work" "$n" >> "$cfg"
        i=$((i + 1))
    done
    timed curl -s -K "$cfg"
}

tlslogin="set ftp autologin off, set transfer display none, set auth tls verify-file $work/cert.pem, set ftp authtype tls, ftp open localhost $tport, ftp user $user $pass, set ftp data-protection-level private"
ours_tls() { cd "$work/client" && rm -f big && timed "$prog" -Y -C "$tlslogin, ftp get /binary big, if fail exit 1, exit"; }
curl_tls() { timed curl -s --ssl-reqd --cacert "$work/cert.pem" -o "$work/client/c-big" "ftp://$user:$pass@localhost:$tport/big"; }
lftp_tls() {
    timed lftp -c "set ssl:ca-file $work/cert.pem; set ftp:ssl-force true; set ftp:ssl-protect-data true; open -u $user,$pass -p $tport localhost; get big -o $work/client/l-big"
}
tlscases="ours_tls curl_tls"
command -v lftp >/dev/null && tlscases="$tlscases lftp_tls"

best() { sort -n | head -1; }
: > "$work/r"
for r in $(seq 1 "$repeat"); do
    for c in ours_get curl_get ours_put curl_put; do echo "$c $($c)" >> "$work/r"; done
    echo "ours_many_on $(ours_many on)" >> "$work/r"
    echo "ours_many_off $(ours_many off)" >> "$work/r"
    echo "curl_many $(curl_many)" >> "$work/r"
done
cmp -s "$home/big" "$work/client/big" && echo "download: identical" || echo "download: DIFFERS"
for r in $(seq 1 "$repeat"); do
    for c in $tlscases; do echo "$c $($c)" >> "$work/r"; done
done
cmp -s "$home/big" "$work/client/big" && echo "download under PROT P: identical" || echo "download under PROT P: DIFFERS"
cmp -s "$home/big" "$work/client/c-big" && echo "curl under PROT P: identical" || echo "curl under PROT P: DIFFERS"
cmp -s "$home/up" "$work/client/up" && echo "upload: identical" || echo "upload: DIFFERS"

show() {   # case, unit amount, unit
    line=$(grep "^$1 " "$work/r" | sort -k2 -n | head -1)
    wall=$(echo "$line" | cut -d' ' -f2)
    cpu=$(echo "$line" | cut -d' ' -f3)
    rate=$(python3 -c "print('%.1f' % ($2 / $wall))")
    cpm=$(python3 -c "print('%.4f' % ($cpu / $2))")
    printf '%-15s wall %8.3f s  %8s %s  cpu %7.3f s  cpu/unit %s s\n' "$1" "$wall" "$rate" "$3" "$cpu" "$cpm"
    eval "rate_$1=$rate"
    eval "cpm_$1=$cpm"
}
echo "== $mib MiB GET and PUT"
show ours_get "$mib" MB/s
show curl_get "$mib" MB/s
show ours_put "$mib" MB/s
show curl_put "$mib" MB/s
echo "== $nfiles small files, one connection"
show ours_many_on "$nfiles" files/s
show ours_many_off "$nfiles" files/s
show curl_many "$nfiles" files/s
echo "== $mib MiB GET under PROT P"
for c in $tlscases; do show "$c" "$mib" MB/s; done
python3 -c "
print('ratio GET  ours/curl %.2f' % ($rate_ours_get / $rate_curl_get))
print('ratio PUT  ours/curl %.2f' % ($rate_ours_put / $rate_curl_put))
print('ratio many ours/curl %.2f (dates on), %.2f (dates off)' % ($rate_ours_many_on / $rate_curl_many, $rate_ours_many_off / $rate_curl_many))
print('ratio PROT P GET ours/curl %.2f MB/s, %.2f CPU per MB' % ($rate_ours_tls / $rate_curl_tls, $cpm_ours_tls / $cpm_curl_tls))
"
command -v lftp >/dev/null || echo "lftp: not installed"
command -v inetutils-ftp >/dev/null || echo "inetutils-ftp: not installed"
