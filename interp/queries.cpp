// User queries: yes/no, messages, text and file-name questions asked in the middle of an
// operation.  Each runs through the parser under a temporary prompt with recall off, and
// puts the interrupted command's prompt back before it returns.
#include "interp/queries.h"

#include "interp/evaluate.h"
#include "interp/lexer.h"
#include "core/console.h"
#include "core/keywords.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/vxstring.h"
#include "core/zname.h"
#include "interp/fields.h"
#include "interp/prompted.h"
#include "interp/recall.h"

#include <cstring>
#include <string>

// Asks the questions in one of two ways. Yes/no and file-name answers are parsed here in a loop
// that asks again until the answer is usable or the input ends, while text answers are handed to
// readtext and readpass, which accept an empty line. The keyword values below are what getyesno
// returns, so a caller may see 0 for no, 1 for ok or yes, 2 for quit and 3 for go.
const keyword_entry q0yesno[] = {{"no", 0, 0}, {"ok", 1, 0}, {"yes", 1, 0}};
const keyword_entry q1yesno[] = {{"no", 0, 0}, {"ok", 1, 0}, {"quit", 2, 0}, {"yes", 1, 0}};
const keyword_entry q2yesno[] = {{"go", 3, 0}, {"no", 0, 0}, {"ok", 1, 0}, {"yes", 1, 0}};
const keyword_entry q3yesno[] = {
    {"go", 3, 0}, {"no", 0, 0}, {"ok", 1, 0}, {"quit", 2, 0}, {"yes", 1, 0}};
const int nq0yesno = 3, nq1yesno = 4, nq2yesno = 4, nq3yesno = 5;
// Overwritten by each question, so every holder restores from its own string copy, not from here.
char psave[1024] = "";

namespace {
// Holds the interrupted command's prompt while a question is shown.
struct prompt_saver {
    std::string saved;
    bool had;
    // Must be built before cmsetp installs the question, or the question itself would be saved as
    // the old prompt.
    prompt_saver() : had(psetf != 0) {
        cmsavp(psave, sizeof psave);
        saved = psave;
    }
    ~prompt_saver() {
        if (had) cmsetp(saved.c_str());
        else psetf = 0;
    }
};
}  // namespace

// Returns the value of the chosen keyword, or -4 at end of input or on an interrupt. A type other
// than 0, 1 or 2 offers all five words.
int getyesno(const char *question, int type) {
    if (apcactive && (apcstatus & 4)) {
        // The refusal looks like a typed "no"; only success tells them apart.
        success = 0;
        return 0;
    }
    const keyword_entry *tab = q3yesno;
    int n = nq3yesno;
    if (type == 0) tab = q0yesno, n = nq0yesno;
    else if (type == 1) tab = q1yesno, n = nq1yesno;
    else if (type == 2) tab = q2yesno, n = nq2yesno;
    on_recall = 0;
    prompt_saver keep;
    cmsetp(question);
    cmini(vxxech);
    // The outer loop asks afresh; the inner one rereads an edited line without showing the prompt
    // again.
    for (int reparse = 0;; reparse = 0) {
        prompt(nullptr);
        int y, z;
        do {   // an edit of what was typed parses the answer again
            cmres();
            y = cmkey(tab, n, "", "", nullptr);
            z = (y >= 0) ? cmcfm() : 0;
            // A pending interrupt ends the rereading even when the parser reports -1.
            reparse = (y == -1 || z == -1) && !intr_pending();
        } while (reparse);
        if (y == -4 || z == -4 || intr_pending()) return -4;
        // A keyword counts only once the rest of the line is confirmed too.
        if (y >= 0 && z == 0) return y;
        if (y == -3) vxxprintf(" Please respond; type '?' to see valid answers.\n");
        cmini(vxxech);
    }
}

int uq_ok(const char *preface, const char *text, int mode) {
    if (!text) return -1;
    // Only the low two bits choose the mode: 7 acts as 3 and asks, 5 acts as 1 and just shows the
    // text.
    mode &= 3;
    if (mode == 1) {
        if (preface) vxxprintf("%s\n", preface);
        vxxprintf("%s\n", text);
        return 1;
    }
    if (mode == 3) {
        if (preface) vxxprintf("%s\n", preface);
        // Can also give -4, so callers must expect more than -1 as a negative result.
        return getyesno(text, 0);
    }
    vxxprintf("?Internal error: uq_ok()\n");
    return -1;
}

int uq_txt(const char *preface, const char *prompt_text, int echo, const char **, char *buf,
           int size, const char *) {
    if (!buf || size <= 0) return 0;
    if (preface) vxxprintf("%s\n", preface);
    // Any echo value but 1 reads the answer hidden.
    if (echo == 1) readtext(prompt_text, buf, size);
    else readpass(prompt_text, buf, size);
    return 1;
}

int uq_mtxt(const char *preface, const char **, int n, uq_textbox *fields) {
    if (n <= 0 || !fields) return 0;
    if (preface) vxxprintf("%s\n", preface);
    for (int i = 0; i < n; i++) {
        uq_textbox &f = fields[i];
        // A field without a usable buffer is skipped, and the result is still 1.
        if (!f.buf || f.buflen <= 0) continue;
        if (f.echo == 1) readtext(f.prompt, f.buf, f.buflen);
        else readpass(f.prompt, f.buf, f.buflen);
    }
    return 1;
}

// Gives 1 with the name in result, 2 instead for type 3, and -1 when no name was obtained.
int uq_file(const char *preface, const char *text, int type, const char **, const char *dflt,
            char *result, int size) {
    on_recall = 0;
    if (preface) vxxprintf("%s\n", preface);
    prompt_saver keep;
    std::string shown;
    if (dflt && *dflt) {
        static char full[ZMAXPATH + 8];
        fnfp_info *fi = zfnqfp(dflt, ZMAXPATH, full);
        shown = fi && fi->path ? fi->path : dflt;
    } else {
        const char *dir = zgtdir();
        shown = std::string(dir ? dir : "") + "newfile";
    }
    std::string p = (text && *text) ? text : (shown.empty() ? " Filename: " : " Filename");
    // With text "Send" and default /tmp/a the prompt reads "Send [/tmp/a]: ".
    p += " [" + shown + "]: ";
    if (type < 1 || type > 4) {
        cmsetp(p.c_str());
        prompt(nullptr);
        return -1;
    }
    cmsetp(p.c_str());
    cmini(vxxech);
    for (int reparse = 0;;) {
        if (!reparse) prompt(nullptr);
        cmres();
        char *s = nullptr;
        int several = 0, x;
        if (type == 1) x = cmifi("Name of existing file", dflt, &s, &several, xxstring);
        else if (type == 2) x = cmdir("Directory name", dflt, &s, xxstring);
        else x = cmofi("Output file specification", dflt, &s, xxstring);
        // Tested before the reparse case, so an interrupt cannot keep the loop going.
        if (x == -4 || intr_pending()) return -1;
        reparse = (x == -1);
        if (reparse) continue;
        if (x == -3) {
            vxxprintf(type == 2 ? " Please enter a directory name.\n" : " Please enter a filename.\n");
        } else if (x >= 0) {
            // A private copy, which stays intact while cmcfm parses on and which brstrip may
            // modify.
            std::string name = s ? s : "";
            // Leaves room for the terminator: a size of 10 accepts at most 9 characters, counted
            // before brstrip.
            if (name.size() >= static_cast<std::size_t>(size) || name.size() > 4096) {
                vxxprintf("?Name too long\n");
            } else if (type == 1 && several) {
                vxxprintf("?Wildcards not allowed\n");
            } else {
                int z = cmcfm();
                if (z == -4) return -1;
                if (z == -1) {
                    // The line was edited after the name, so the name is parsed again from the
                    // start.
                    reparse = 1;
                    continue;
                }
                if (z == 0) {
                    vxstrncpy(result, brstrip(name.data()), size);
                    return type == 3 ? 2 : 1;
                }
            }
        }
        // Every rejected answer ends here: the parser starts over and the prompt is shown again.
        cmini(vxxech);
    }
}
