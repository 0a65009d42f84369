#!/bin/sh
# Service-daemon logins and fetches beside an FTP server's under the same inetd (see the script).
#   sh bench/ztvd.sh BUILD_DIR [COUNT [REPEAT]]
exec python3 "$(dirname "$0")/ztvd_bench.py" "$@"
