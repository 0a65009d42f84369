// Placeholders for parts of the command set nobody is building yet.
#include "commands/placeholders.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "interp/fields.h"
#include "interp/queries.h"
#include "interp/recall.h"
#include "core/zfile.h"
#include <iterator>
#include <string>


#include "commands/docmd.h"
#include "commands/set/setcmd.h"
#include "ftp/placeholders.h"


#include "core/conutil.h"

