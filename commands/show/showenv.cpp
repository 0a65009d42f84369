// SHOW EXIT, PRINTER, EDITOR, BROWSER, CD, DEFAULT, LOGS, ALARM, TRIGGER and
// EXTENDED-OPTIONS: how the program leaves, where it prints, what it starts, its
// directories and logs, the alarm, the CONNECT triggers and the service daemon's options.
//
// Only SHOW EDITOR and SHOW BROWSER change anything: an unset editor or browser adopts
// the environment's.
#include "commands/show/showenv.h"

#include "commands/placeholders.h"
#include "commands/set/setenv.h"
#include "commands/set/setscript.h"
#include "commands/show/showcmd.h"
#include "connect/placeholders.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/placeholders.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/cmdfiles.h"
#include "interp/placeholders.h"

#include <cstdlib>

namespace {

const char *none(const char *s) { return s && *s ? s : "(none)"; }

// An unset editor or browser takes the environment's value.
void adoptenv(char *setting, const char *var) {
    const char *e = std::getenv(var);
    if (!*setting && e && *e) vxstrncpy(setting, e, EXTPATHL);
}

}  // namespace

int shoexit() {
    vxxprintf("\n Exit warning %s\n", xitwarn == 0 ? "off" : xitwarn == 1 ? "on" : "always");
    vxxprintf(" Exit on-disconnect: %s\n", showoff(exitonclose));
    vxxprintf(" Exit hangup: %s\n", showoff(exithangup));
    vxxprintf(" Current exit status: %d\n\n", xitsta);
    return 1;
}

int shoprinter() {
    vxxprintf("Printer: %s%s\n", printpipe ? "| " : "",
              printername && *printername ? printername : "(default)");
    return 1;
}

int shoeditor() {
    adoptenv(editor, "EDITOR");
    vxxprintf("\n editor:  %s\n", none(editor));
    if (*editor) {
        vxxprintf(" options: %s\n", none(editopts));
        vxxprintf(" file:    %s\n", none(editfile));
    }
    vxxprintf("\n");
    return 1;
}

int shobrowser() {
    adoptenv(browser, "BROWSER");
    vxxprintf("\n browser: %s\n", none(browser));
    if (*browser) {
        vxxprintf(" options: %s\n", none(browsopts));
        vxxprintf(" url:     %s\n", none(browsurl));
    }
    vxxprintf("\n");
    return 1;
}

int shocd() {
    vxxprintf("\n current directory:  %s\n", zgtdir());
    vxxprintf(" previous directory: %s\n", none(prevdir));
    vxxprintf(" cd home:            %s\n", homepath());
    vxxprintf(" cd path:            %s\n", none(vxcdpath ? vxcdpath : std::getenv("CDPATH")));
    vxxprintf(" cd message:         %s\n", showoff(srvcdmsg & 2));
    vxxprintf(" server cd-message:  %s\n", showoff(srvcdmsg & 1));
    vxxprintf(" cd message file:    %s\n\n", none(cdmsgstr));
    return 1;
}

int shodefault() {
    vxxprintf("%s\n", zgtdir());
    return 1;
}

int shologs() {
    vxxprintf("\n Debug log:       %s\n", deblog ? none(debfil) : "(none)");
    vxxprintf(" Packet log:      %s\n", pktlog ? none(pktfil) : "(none)");
    vxxprintf(" Session log:     %s\n", seslog ? none(sesfil) : "(none)");
    vxxprintf(" Transaction log: %s (%s)\n", tralog ? none(trafil) : "(none)",
              tlogfmt == 0 ? "brief" : tlogfmt == 2 ? "ftp" : "verbose");
    vxxprintf(" Connection log:  %s\n", dialog ? none(diafil) : "(none)");
    vxxprintf("\n");
    return 1;
}

int shoalarm() {
    if (vx_alarm) vxxprintf("Alarm at %s %s\n", alrm_date, alrm_time);
    else vxxprintf("(no alarm set)\n");
    return 1;
}

int shotrigger() {
    if (!tt_trigger[0]) {
        vxxprintf(" Triggers: (none)\n");
        return 1;
    }
    vxxprintf(" Triggers:\n");
    for (int i = 0; i < 8 && tt_trigger[i]; i++) vxxprintf("  \"%s\"\n", tt_trigger[i]);
    vxxprintf(" Most recent trigger encountered: ");
    if (triggerval) vxxprintf("\"%s\"\n", triggerval);
    else vxxprintf("(none)\n");
    return 1;
}

int shoxopts() {
    vxxprintf("\n");
    if (!cmdint) vxxprintf(" --nointerrupts\n");
    vxxprintf(" --bannerfile=%s\n", showstring(bannerfile));
    vxxprintf(" --cdfile:%s\n", showstring(cdmsgstr));
    vxxprintf(" --cdmessage:%d\n", srvcdmsg);
    vxxprintf(" --helpfile:%s\n", showstring(helpfile));
    if (inserver) {
        vxxprintf("\n");
        return 1;
    }
    vxxprintf(" --syslog:%d\n", vxxsyslog);
    vxxprintf(" --wtmplog:%d\n", vxxwtmp);
    vxxprintf(" --wtmpfile=%s\n", showstring(wtmpfile));
    vxxprintf(" --anonymous:%d\n", vxxanon);
    vxxprintf(" --privid:%d\n", vxxpriv);
    vxxprintf(" --permission:%04o\n", static_cast<unsigned>(vxxperms));
    vxxprintf(" --initfile:%s\n", showstring(anonfile));
    vxxprintf(" --userfile:%s\n", showstring(userfile));
    vxxprintf(" --root:%s\n", showstring(anonroot));
    // Once the log is open the setting holds its descriptor: show whether it is wanted.
    vxxprintf(" --xferlog=%d\n", xferlog ? 1 : 0);
    vxxprintf(" --xferfile=%s\n", showstring(xferfile));
    vxxprintf(" --timeout=%d\n", logintimo);
    vxxprintf(" --database=%d\n", dbenabled);
    vxxprintf(" --dbfile=%s\n", showstring(dbfile));
    if (dbdir) vxxprintf("   (db directory=[%s])\n", dbdir);
    vxxprintf(" ZTVD conf=%s\n", showstring(ztvdconf));
    vxxprintf("\n");
    return 1;
}
