#!/bin/sh
# X11 forwarding: 10 runs each of `xwd -root -silent` (a 1920x1080x24 screen, bulk data)
# and `xlsatoms` (many round trips) against Xvfb, directly, through a socat relay from
# TCP to the server's socket, and forwarded over Telnet (an X client of A's forwarding
# display, B connected to the X server).  The fastest of REPEAT runs (default 3),
# interleaved, with its ratio to direct and to socat.  Figures only: nothing is asserted.
#
#   sh bench/x11fwd.sh BUILD_DIR [REPEAT]
set -eu

repeat=${2:-3}
. "$(dirname "$0")/benchlib.sh"
bench_init "${1:-build}" Xvfb xauth xdpyinfo xwd xlsatoms socat python3
python3 "$BENCH/x11fwd.py" "$prog" "$work" "$repeat"
