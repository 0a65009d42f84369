// Prompted text and password input: the lowest layer of the questions asked outside the
// command language.  The line is read through the parser (line editing, no evaluation)
// under a temporary prompt; the prompt in force comes back afterwards.
//
// A password line never leaves this module except into the caller's buffer: debug
// records and the system log are off while it is read, it is never offered to command
// recall or LEARN, and the parser's copy of it is wiped before returning.
#include "interp/prompted.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/queries.h"
#include "interp/recall.h"

#include <cstring>

prompt_hold::prompt_hold(const char *question) : had_(psetf != 0) {
    psave[0] = 0;
    cmsavp(psave, sizeof psave);
    saved_ = psave;
    cmsetp(question ? question : "");
}

prompt_hold::~prompt_hold() {
    if (had_) cmsetp(saved_.c_str());
    else psetf = 0;
    psave[0] = 0;
}

namespace {

// Reads the rest of one line, unevaluated, into buf.  Only an edit of what was typed reads
// again; end of input, an interrupt or any other failure leaves the text empty.
void readline(const char *question, char *buf, int size, int echo) {
    if (buf && size > 0) buf[0] = 0;
    on_recall = 0;
    prompt_hold keep(question);
    concb(static_cast<char>(escape));
    cmini(echo);
    // A hidden line is not a command: addcmd must not offer it to recall, LEARN or a log.
    if (!echo) newcmd = 0;
    if (pflag) prompt(xxstring);
    for (;;) {
        cmres();
        char *s = nullptr;
        int x = cmtxt("", "", &s, nullptr);
        if (x >= 0) {
            if (buf && size > 0) vxstrncpy(buf, s, size);
            if (!echo && s) std::memset(s, 0, std::strlen(s));
            break;
        }
        if (x != -1 || intr_pending()) break;
    }
    if (!echo) cmini(0);   // wipes the parser's buffers, which held the line
}

}  // namespace

int readtext(const char *question, char *buf, int size) {
    readline(question, buf, size, 1);
    return 0;
}

int readpass(const char *question, char *buf, int size) {
    debok = 0;
    int savsys = vxxsyslog;
    vxxsyslog = 0;
    readline(question, buf, size, 0);
    vxxprintf("\r\n");
    cmini(1);
    vxxsyslog = savsys;
    debok = 1;
    return 0;
}
