#!/bin/sh
# FTP download speed under PROT P (TLS on the control and the data connection) from
# vsftpd on 127.0.0.1 (a free port, its own account and a throw-away certificate), into a
# tmpfs (/dev/shm): one large random file fetched by ours (display off), by curl
# --ssl-reqd and by lftp when installed.
#
# Each case runs REPEAT times (default 3), interleaved; the fastest run is shown: wall
# seconds, MB/s (MiB per wall second), client CPU seconds (user + system) and CPU seconds
# per MB, and the ratio of our rate to curl's (above 1: ours is faster).  Needs root.
#
#   sh bench/ftp_tls.sh BUILD_DIR [SIZE_MIB [REPEAT]]
set -eu

mib=${2:-256}
repeat=${3:-3}
[ "$(id -u)" = 0 ] || { echo "needs root (a local account for vsftpd)" >&2; exit 1; }
. "$(dirname "$0")/benchlib.sh"
TMPDIR=/dev/shm bench_init "${1:-build}" /usr/sbin/vsftpd curl openssl python3
chmod 755 "$work"
user=tvtls$$
pass=Pw-$$-tls
cleanup() {
    [ -n "${vpid:-}" ] && kill "$vpid" 2>/dev/null || true
    userdel -f "$user" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

home=$work/home
mkdir -p "$home" "$work/client" /var/run/vsftpd/empty
useradd -M -d "$home" -s /bin/sh "$user"
echo "$user:$pass" | chpasswd
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -addext subjectAltName=DNS:localhost,IP:127.0.0.1 \
    -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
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
pam_service_name=vsftpd
secure_chroot_dir=/var/run/vsftpd/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
userlist_enable=NO
delay_failed_login=0
ssl_enable=YES
rsa_cert_file=$work/cert.pem
rsa_private_key_file=$work/key.pem
force_local_logins_ssl=YES
force_local_data_ssl=YES
require_ssl_reuse=YES
ssl_ciphers=HIGH
EOF
head -c $((mib * 1048576)) /dev/urandom > "$home/big"
chown -R "$user" "$home"
/usr/sbin/vsftpd "$work/vsftpd.conf" > "$work/vsftpd.out" 2>&1 &
vpid=$!
for i in $(seq 1 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1',$port))" 2>/dev/null && break
    sleep 0.1
done

timed() {
    python3 - "$@" <<'EOF'
import subprocess, sys, benchlib
wall, cpu, _, _ = benchlib.timed(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print("%.3f %.3f" % (wall, cpu))
EOF
}

login="set ftp autologin off, set transfer display none, set auth tls verify-file $work/cert.pem, set ftp authtype tls, ftp open localhost $port, ftp user $user $pass, set ftp data-protection-level private"
ours() { cd "$work/client" && rm -f big && timed "$prog" -Y -C "$login, ftp get /binary big, if fail exit 1, exit"; }
curlget() { rm -f "$work/client/c-big" && timed curl -s --ssl-reqd --cacert "$work/cert.pem" -o "$work/client/c-big" "ftp://$user:$pass@localhost:$port/big"; }
lftpget() {
    rm -f "$work/client/l-big"
    timed lftp -c "set ssl:ca-file $work/cert.pem; set ftp:ssl-force true; set ftp:ssl-protect-data true; open -u $user,$pass -p $port localhost; get big -o $work/client/l-big"
}
cases="ours curlget"
command -v lftp >/dev/null && cases="$cases lftpget"
: > "$work/r"
for r in $(seq 1 "$repeat"); do
    for c in $cases; do echo "$c $($c)" >> "$work/r"; done
done
cmp -s "$home/big" "$work/client/big" && echo "ours: identical" || echo "ours: DIFFERS"
cmp -s "$home/big" "$work/client/c-big" && echo "curl: identical" || echo "curl: DIFFERS"

show() {
    line=$(grep "^$1 " "$work/r" | sort -k2 -n | head -1)
    wall=$(echo "$line" | cut -d' ' -f2)
    cpu=$(echo "$line" | cut -d' ' -f3)
    rate=$(python3 -c "print('%.1f' % ($mib / $wall))")
    cpm=$(python3 -c "print('%.4f' % ($cpu / $mib))")
    printf '%-8s wall %8.3f s  %8s MB/s  cpu %7.3f s  cpu/MB %s s\n' "$1" "$wall" "$rate" "$cpu" "$cpm"
    eval "rate_$1=$rate"
    eval "cpm_$1=$cpm"
}
echo "== $mib MiB GET under PROT P, fastest of $repeat"
for c in $cases; do show "$c"; done
python3 -c "print('ratio ours/curl %.2f MB/s, %.2f CPU per MB' % ($rate_ours / $rate_curlget, $cpm_ours / $cpm_curlget))"
command -v lftp >/dev/null || echo "lftp: not installed"
