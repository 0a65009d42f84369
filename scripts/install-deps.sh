#!/bin/sh
# Installs the Debian packages the build and the tests need.
# As root it runs apt-get; otherwise it prints the apt-get line and stops.
set -e
PKGS="g++ cmake ninja-build make libgtest-dev libgmock-dev libssl-dev libkrb5-dev libpam0g-dev
libncurses-dev pkg-config socat clang libclang-rt-14-dev lrzsz python3 tzdata faketime
libcrypt-dev xinetd pamtester inetutils-telnet inetutils-telnetd python3-pexpect vsftpd
python3-pyftpdlib tmux krb5-kdc krb5-admin-server krb5-user"

missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends $missing
else
  echo "Missing packages:$missing"
  echo "Run as root:  apt-get update && apt-get install -y$missing"
  exit 1
fi
