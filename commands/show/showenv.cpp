// SHOW EXIT, PRINTER, EDITOR, BROWSER, CD, DEFAULT, LOGS, ALARM, TRIGGER and
// EXTENDED-OPTIONS: how the program leaves, where it prints, what it starts, its
// directories and logs, the alarm, the CONNECT triggers and the service daemon's options.
//
// Only SHOW EDITOR and SHOW BROWSER change anything: an unset editor or browser adopts
// the environment's.
#include "commands/show/showenv.h"

#include "commands/syscmds.h"
#include "interp/builtins.h"
#include "commands/set/setenv.h"
#include "commands/set/setscript.h"
#include "commands/show/showcmd.h"
#include "commands/show/showscript.h"
#include "connect/conect.h"
#include "core/showtext.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "commands/ztvset.h"
#include "core/zname.h"
#include "core/ztvdb.h"
#include "interp/cmdfiles.h"

#include <cstdlib>

namespace {

// Prints session settings from global variables, one report per function, each returning 1 to its
// caller. The reports do not depend on one another and need no order of calls. Strings that may be
// null or empty pass through none or showstring before they are printed. shoxopts is the one
// report whose length depends on where it runs: it stops early when inserver is set.
const char *none(const char *s) { return s && *s ? s : "(none)"; }

// An unset editor or browser takes the environment's value.
void adoptenv(char *setting, const char *var) {
    const char *e = std::getenv(var);
    // A setting that already has text is kept, and an empty variable counts as unset. The copy is
    // limited by EXTPATHL, so the buffer passed in must be of at least that size.
    if (!*setting && e && *e) vxstrncpy(setting, e, EXTPATHL);
}

}  // namespace

int shoexit() {
    shoprintf("\n Exit warning %s\n", xitwarn == 0 ? "off" : xitwarn == 1 ? "on" : "always");
    shoprintf(" Exit on-disconnect: %s\n", showoff(exitonclose));
    shoprintf(" Exit hangup: %s\n", showoff(exithangup));
    shoprintf(" Current exit status: %d\n\n", xitsta);
    return 1;
}

int shoprinter() {
    shoprintf("Printer: %s%s\n", printpipe ? "| " : "",
              printername && *printername ? printername : "(default)");
    return 1;
}

int shoeditor() {
    // Adoption comes before printing, so the first report already shows the environment's editor
    // along with its options and file lines.
    adoptenv(editor, "EDITOR");
    shoprintf("\n editor:  %s\n", none(editor));
    // Options and file have no use without an editor, so they are skipped when none was set or
    // adopted.
    if (*editor) {
        shoprintf(" options: %s\n", none(editopts));
        shoprintf(" file:    %s\n", none(editfile));
    }
    shoprintf("\n");
    return 1;
}

int shobrowser() {
    // Works as in shoeditor: the adopted value stays in browser after the report.
    adoptenv(browser, "BROWSER");
    shoprintf("\n browser: %s\n", none(browser));
    if (*browser) {
        shoprintf(" options: %s\n", none(browsopts));
        shoprintf(" url:     %s\n", none(browsurl));
    }
    shoprintf("\n");
    return 1;
}

int shocd() {
    shoprintf("\n current directory:  %s\n", zgtdir());
    shoprintf(" previous directory: %s\n", none(prevdir));
    shoprintf(" cd home:            %s\n", homepath());
    // A vxcdpath that is set wins even when it is empty, and then shows as (none); CDPATH is
    // consulted only when the pointer is null.
    shoprintf(" cd path:            %s\n", none(vxcdpath ? vxcdpath : std::getenv("CDPATH")));
    // Two switches share srvcdmsg: bit 2 is the local message and bit 1 the server's. A value of 3
    // has both set, a value of 2 only the local one.
    shoprintf(" cd message:         %s\n", showoff(srvcdmsg & 2));
    shoprintf(" server cd-message:  %s\n", showoff(srvcdmsg & 1));
    shoprintf(" cd message file:    %s\n\n", none(cdmsgstr));
    return 1;
}

int shodefault() {
    shoprintf("%s\n", zgtdir());
    return 1;
}

int shologs() {
    // The flag decides, not the name: a file name left over from a closed log is not shown.
    shoprintf("\n Debug log:       %s\n", deblog ? none(debfil) : "(none)");
    shoprintf(" Packet log:      %s\n", pktlog ? none(pktfil) : "(none)");
    shoprintf(" Session log:     %s\n", seslog ? none(sesfil) : "(none)");
    shoprintf(" Transaction log: %s (%s)\n", tralog ? none(trafil) : "(none)",
              tlogfmt == 0 ? "brief" : tlogfmt == 2 ? "ftp" : "verbose");
    shoprintf(" Connection log:  %s\n", dialog ? none(diafil) : "(none)");
    shoprintf("\n");
    return 1;
}

int shoalarm() {
    if (vx_alarm) shoprintf("Alarm at %s %s\n", alrm_date, alrm_time);
    else shoprintf("(no alarm set)\n");
    return 1;
}

int shotrigger() {
    // An empty first entry means an empty list, and the report ends without mentioning the most
    // recent trigger.
    if (!tt_trigger[0]) {
        shoprintf(" Triggers: (none)\n");
        return 1;
    }
    shoprintf(" Triggers:\n");
    // The index is tested before the entry is read, so a table with all 8 places filled needs no
    // null at its end.
    for (int i = 0; i < 8 && tt_trigger[i]; i++) shoprintf("  \"%s\"\n", tt_trigger[i]);
    shoprintf(" Most recent trigger encountered: ");
    if (triggerval) shoprintf("\"%s\"\n", triggerval);
    else shoprintf("(none)\n");
    return 1;
}

int shoxopts() {
    shoprintf("\n");
    // The option is a negative one, so it is listed when cmdint is off.
    if (!cmdint) shoprintf(" --nointerrupts\n");
    shoprintf(" --bannerfile=%s\n", showstring(bannerfile));
    shoprintf(" --cdfile:%s\n", showstring(cdmsgstr));
    // The number is shown whole, in the form the option takes; shocd splits the same value into
    // its two bits.
    shoprintf(" --cdmessage:%d\n", srvcdmsg);
    shoprintf(" --helpfile:%s\n", showstring(helpfile));
    // Within a server session the report ends here, so the login, log and database settings below
    // are not listed.
    if (inserver) {
        shoprintf("\n");
        return 1;
    }
    shoprintf(" --syslog:%d\n", vxxsyslog);
    shoprintf(" --wtmplog:%d\n", vxxwtmp);
    shoprintf(" --wtmpfile=%s\n", showstring(wtmpfile));
    shoprintf(" --anonymous:%d\n", vxxanon);
    shoprintf(" --privid:%d\n", vxxpriv);
    // Printed in octal with leading zeros, as file modes are written: decimal 18 prints as 0022.
    // The cast is there because %o takes an unsigned argument.
    shoprintf(" --permission:%04o\n", static_cast<unsigned>(vxxperms));
    shoprintf(" --initfile:%s\n", showstring(anonfile));
    shoprintf(" --userfile:%s\n", showstring(userfile));
    shoprintf(" --root:%s\n", showstring(anonroot));
    // Once the log is open the setting holds its descriptor: show whether it is wanted.
    shoprintf(" --xferlog=%d\n", xferlog ? 1 : 0);
    shoprintf(" --xferfile=%s\n", showstring(xferfile));
    shoprintf(" --timeout=%d\n", logintimo);
    shoprintf(" --database=%d\n", dbenabled);
    shoprintf(" --dbfile=%s\n", showstring(dbfile));
    if (dbdir) shoprintf("   (db directory=[%s])\n", dbdir);
    shoprintf(" ZTVD conf=%s\n", showstring(ztvdconf));
    shoprintf("\n");
    return 1;
}
