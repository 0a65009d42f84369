// Placeholders for parts of the system layer nobody is building yet: the
// least behaviour their callers need, each until its module is built.
// Append-only: add lines, never remove others'.
#pragma once

// The communication line is built: its interface is in these headers.
#include "core/ttio.h"
#include "core/ttline.h"

// The service login, the session database, extended options and URLs are built: their
// interfaces are in these headers.
#include "core/url.h"
#include "core/xopts.h"
#include "core/ztvdb.h"
#include "core/ztvlogin.h"

// Console, exit and interrupts: what they use of the line.
#include <cstdio>
extern int zchkod;           // zchko accepts directory names
extern int zchkid;           // zchki accepts directory names

// Start-up: what it calls of options, URLs, the service login, the line and the
// session database.

// Command-line options are built: their interface is in this header.
#include "core/cmdlin.h"

// The transfer display is built: its interface is in these headers.
#include "core/fullscreen.h"
#include "core/xferdisp.h"

// SET LOGIN is built: the login password (pwbuf, pwflg, pwcrypt) is in this header.
#include "core/console.h"
