// A prompt that reads commands through the parser with a small demonstration vocabulary,
// for the end-to-end tests of editing, help, completion and recall.  Each command prints
// what its fields parsed to, in brackets.
#include "app/register.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "interp/fields.h"
#include "core/keywords.h"
#include "interp/lexer.h"
#include "interp/evaluate.h"
#include "interp/queries.h"
#include "interp/recall.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

enum { D_ASK = 1, D_COPY, D_ECHO, D_EXIT, D_FILE, D_HISTORY, D_NUMBER, D_PICK, D_SECRET, D_SET, D_SHOW };
// The invisible "e" carries the code of "exit", so the bare letter, which also begins "echo",
// leads to the exit case. "secret" runs the same code as "echo" and differs in its KW_NORECALL
// flag.
const keyword_entry demotab[] = {
    {"ask", D_ASK, 0},         {"copy", D_COPY, 0},       {"e", D_EXIT, KW_INVISIBLE | KW_ABBREV},
    {"echo", D_ECHO, 0},       {"exit", D_EXIT, 0},       {"file", D_FILE, 0},
    {"history", D_HISTORY, 0}, {"number", D_NUMBER, 0},   {"pick", D_PICK, 0},
    {"secret", D_SECRET, KW_NORECALL}, {"set", D_SET, 0}, {"show", D_SHOW, 0},
};
const int ndemotab = sizeof demotab / sizeof demotab[0];

enum { SW_QUIET = 1, SW_TYPE };
// copysw, settab and picktab are passed with a literal count of 2, while demotab's count is
// computed: a new row in one of them needs the number at its call changed too.
const keyword_entry copysw[] = {{"/quiet", SW_QUIET, 0}, {"/type", SW_TYPE, KW_ARG}};

enum { S_BELL = 1, S_RECALL };
const keyword_entry settab[] = {{"bell", S_BELL, 0}, {"recall-buffer-size", S_RECALL, 0}};

// The keyword values are themselves the numbers meant, so D_PICK reads one result whichever
// alternative matched: "pick all" prints pick=[100], "pick none" pick=[0].
const keyword_entry picktab[] = {{"all", 100, 0}, {"none", 0, 0}};

// One command; the parser's result (-1 asks for a reparse).
int command() {
    int x = cmkey(demotab, ndemotab, "Command", "", zzstring);
    if (x < 0) return x;
    char *s = nullptr;
    int n = 0, several = 0;
    switch (x) {
    case D_ECHO:
    case D_SECRET:
        if ((x = cmtxt("Text to show", "", &s, nullptr)) < 0) return x;
        vxxprintf("text=[%s]\n", s);
        return 0;
    case D_NUMBER:
        if ((x = cmnum("A number", "", 10, &n, zzstring)) < 0) return x;
        // Output waits for the confirmation: a -1 from cmcfm makes main run the whole command
        // again, and an earlier print would then appear twice.
        if ((x = cmcfm()) < 0) return x;
        vxxprintf("number=[%d]\n", n);
        return 0;
    case D_FILE:
        if ((x = cmifi("File to read", "", &s, &several, zzstring)) < 0) return x;
        {
            // The name is copied before the next parser call, since s points at storage this
            // function does not own.
            std::string name = s;
            if ((x = cmcfm()) < 0) return x;
            vxxprintf("file=[%s] several=[%d]\n", name.c_str(), several);
        }
        return 0;
    case D_COPY: {
        // Set afresh on each call, so a reparse starts from the defaults and collects the switches
        // again.
        std::string type = "text";
        int quiet_sw = 0;
        for (;;) {
            fdb sw, out;
            // The output file is built first because the switch descriptor links to it: cmfdb gets
            // the head of the chain and tries both. A switch goes round the loop again, a file
            // name ends it. With /quiet, /type binary and then out.txt the line printed is
            // copy=[out.txt] type=[binary] quiet=[1].
            cmfdbi(&out, FDB_OUTFILE, "Output file", "", "", 0, 0, zzstring, nullptr, nullptr);
            cmfdbi(&sw, FDB_KEYWORD, "Switch", "", "", 2, 4, zzstring, copysw, &out);
            if ((x = cmfdb(&sw)) < 0) return x;
            if (cmresult.fcode == FDB_OUTFILE) {
                std::string name = cmresult.text;
                if ((x = cmcfm()) < 0) return x;
                vxxprintf("copy=[%s] type=[%s] quiet=[%d]\n", name.c_str(), type.c_str(), quiet_sw);
                return 0;
            }
            if (cmresult.nresult == SW_QUIET) quiet_sw = 1;
            if (cmresult.nresult == SW_TYPE) {
                if ((x = cmfld("Type", "", &s, nullptr)) < 0) return x;
                type = s;
            }
        }
    }
    case D_PICK: {
        fdb num, kw;
        cmfdbi(&kw, FDB_KEYWORD, "", "", "", 2, 0, nullptr, picktab, nullptr);
        cmfdbi(&num, FDB_NUMBER, "How many", "", "", 10, 0, zzstring, nullptr, &kw);
        if ((x = cmfdb(&num)) < 0) return x;
        // Taken out of the global cmresult before cmcfm parses again.
        n = cmresult.nresult;
        if ((x = cmcfm()) < 0) return x;
        vxxprintf("pick=[%d]\n", n);
        return 0;
    }
    case D_SET:
        if ((x = cmkey(settab, 2, "Parameter", "", nullptr)) < 0) return x;
        if (x == S_RECALL) {
            if ((x = cmnum("Commands to keep", "10", 10, &n, nullptr)) < 0) return x;
            if ((x = cmcfm()) < 0) return x;
            cmrini(n);
        } else {
            if ((x = cmnum("0 or 1", "1", 10, &n, nullptr)) < 0) return x;
            if ((x = cmcfm()) < 0) return x;
            tt_bell = n;
        }
        return 0;
    case D_HISTORY:
    case D_SHOW:
        if ((x = cmcfm()) < 0) return x;
        cmhistory();
        return 0;
    case D_ASK:
        if ((x = cmcfm()) < 0) return x;
        vxxprintf("answer=[%d]\n", getyesno("Sure? ", 0));
        // Sets the main prompt again, whatever the question left in place.
        cmsetp("Demo> ");
        return 0;
    case D_EXIT:
        if ((x = cmcfm()) < 0) return x;
        // std::exit does not return to main, so the console is restored here as well.
        conres();
        std::exit(0);
    }
    return -2;
}

}  // namespace

int main() {
    vxregister();   // the floors' wiring, as the program's start-up does it
    sysinit();
    concb(0x1c);
    cmsetp("Demo> ");
    for (;;) {
        prompt(nullptr);
        cmini(1);
        int x;
        do {
            on_recall = 1;
            cmres();
            x = command();
        } while (x == -1);
        // -1 never gets here, as the inner loop repeats the command for it; -4 leaves through
        // conres, and other negative results just lead to a new prompt.
        if (x == -4) break;
        if (intr_pending()) {
            sig_int_pending = 0;
            vxxprintf("^C...\n");
        }
    }
    conres();
    return 0;
}
