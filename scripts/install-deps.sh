#!/bin/sh
# Installs the Debian packages the build and the tests need.
# As root it runs apt-get; otherwise it prints the apt-get line and stops.
set -e
PKGS="g++ cmake ninja-build make libgtest-dev libgmock-dev libssl-dev libkrb5-dev libpam0g-dev
libncurses-dev pkg-config socat clang libclang-rt-14-dev lrzsz python3 tzdata faketime
libcrypt-dev xinetd pamtester inetutils-telnet inetutils-telnetd python3-pexpect vsftpd
python3-pyftpdlib python3-cryptography python3-openssl python3-gssapi tmux iputils-ping man-db expect krb5-kdc krb5-admin-server krb5-user
update-inetd rsh-redone-server xvfb xauth x11-utils x11-apps curl wget lftp ser2net
nginx libnginx-mod-http-echo tinyproxy"

# telnetd-ssl conflicts with inetutils-telnetd, which the Telnet tests use: it is never
# installed, only fetched and unpacked into a directory of its own for the TLS tests.
TELNETD_SSL_DIR=/opt/tolvex-test/telnetd-ssl
fetch_telnetd_ssl() {
  [ -x "$TELNETD_SSL_DIR/usr/sbin/in.telnetd" ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "As root, unpack telnetd-ssl: apt-get download telnetd-ssl && dpkg-deb -x telnetd-ssl_*.deb $TELNETD_SSL_DIR"
    return 1
  fi
  tmp=$(mktemp -d)
  chmod 755 "$tmp"
  chown _apt "$tmp" 2>/dev/null || true
  (cd "$tmp" && apt-get download telnetd-ssl) || { apt-get update && (cd "$tmp" && apt-get download telnetd-ssl); }
  mkdir -p "$TELNETD_SSL_DIR"
  dpkg-deb -x "$tmp"/telnetd-ssl_*.deb "$TELNETD_SSL_DIR"
  rm -rf "$tmp"
}

missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -z "$missing" ]; then
  fetch_telnetd_ssl
  exit $?
fi

if [ "$(id -u)" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends $missing
  fetch_telnetd_ssl
else
  echo "Missing packages:$missing"
  echo "Run as root:  apt-get update && apt-get install -y$missing"
  exit 1
fi
