// Placeholders for parts of the interpreter nobody is building yet: the
// least behaviour their callers need, each until its module is built.
#pragma once

#include "interp/lexer.h"
#include "interp/cmdloop.h"
#include "interp/cmdfiles.h"
#include "interp/macros.h"
#include "interp/variables.h"

extern int unkmacro;         // "on_unknown_command" is running
#include "interp/evaluate.h"   // xxstring, zzstring
#include "interp/loops.h"        // dofor, doswitch, dogoto: built
#include "interp/arraycmds.h"    // dodcl, dosort and the ARRAY operations: built

#include "interp/conditions.h"   // chkvar, doif, doelse: built
#include "interp/varcmds.h"      // dodef, doask, doincr, doundef: built
#include "interp/waits.h"        // dopaus: built

#include "interp/builtins.h"      // nvlook, fneval, homepath, vartab, fnctab: built
#include "interp/dates.h"         // cmcvtdate, cmdatemsg and the date services: built
#include "interp/sexpr.h"         // dosexp, sexprc, sexppv, initfloat: built
