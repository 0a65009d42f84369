#!/bin/sh
# What one service session costs the daemon beside an FTP server's, one at a time (see the script).
#   sh bench/ztvd_session.sh BUILD_DIR [SESSIONS]
exec python3 "$(dirname "$0")/ztvd_session.py" "$@"
