// Settings a transfer command changes for one command only, their save slots, and
// `ftreset`, which puts every saved value back and clears what belongs to one transaction.
//
// A slot is empty at -1 (pointers: NULL).  A command copies a setting into its slot before
// it changes it; the command loop calls ftreset before the next command (and the interrupt
// trap when a command is interrupted), so between commands every slot is empty.  The
// standing values of SET SEND/RECEIVE MOVE-TO, RENAME-TO and FILTER (g_snd_move ...) are
// not slots: ftreset copies them back and never empties them.
#pragma once

#include "protocol/xfersettings.h"   // g_fncact, g_fncnv, g_binary
#include "connect/setlin.h"   // g_pswd, g_pflg, g_pcpt
extern int g_urpsiz, g_spsizf, g_spsiz, g_spsizr, g_spmax, g_wslotr, g_prefixing;
extern int g_fnspath, g_xfrxla, g_patterns, g_xfermode;
extern int g_skipbup, g_displa, g_spath, g_rpath, g_matchdot, g_usepipes;
// g_proto (core/globals.h), g_fnrpath (protocol/recvfile.h) and g_fncact, g_fncnv,
// g_binary (protocol/xfersettings.h) are slots too.

// The standing values, heap texts or NULL.
extern char *g_snd_move, *g_snd_rename, *g_rcv_move, *g_rcv_rename, *g_sfilter, *g_rfilter;


void ftreset();
