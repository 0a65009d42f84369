// Server permissions: the one test through which every ENABLE/DISABLE setting is checked.
//
// Each setting holds two bits: bit 1 allows the function when this side is local on a
// connection it made itself, bit 2 otherwise (remote mode, or a connection accepted by
// this program's own listener, tcp_incoming, even in local mode).
#pragma once

// 1 when permission p allows its function now, else 0.
int en_ok(int p);
// The same for the functions that can harm the most (host commands, deletion, exit): on
// a connection accepted by our listener they also need a completed login.
int en_oklogin(int p);
