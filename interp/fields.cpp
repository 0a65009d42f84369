// Field parsers: keywords and switches, numbers, words, the rest of the line, the end of
// the command, and descriptor chains.  File and directory fields are in filefields.cpp.
//
// Every parser reads through gtword and shares its conventions: a field parser called
// after the command ended takes its default; "?" prints help and shows the command again;
// Esc with nothing typed takes a non-empty default; -10 is read again until the field's
// time limit is reached.
#include "interp/fields.h"

#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/interrupts.h"
#include "core/timers.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "interp/evaluate.h"
#include "interp/expr.h"
#include "interp/fieldutil.h"
#include "interp/recall.h"

#include <cctype>
#include <cstring>
#include <string>
#include <strings.h>

// Turns the words that gtword leaves in atmbuf into keywords, numbers, single words or lines of
// text. A parser stores its default in cmdefault, fetches a token and loops on the status code
// until the field is accepted, refused or timed out; evaluated text passes through atxbuf on the
// way. cmfdb runs the same parsers as alternatives for one field and rewinds the command buffer
// between tries. The state is shared at file level, so a result must be used or copied before the
// next field is parsed. cmflgs == 1 tells the next parser that the command has already ended.
const char *cmdv = "Command package 8.0.153, 26 Jul 2002";   // SHOW VERSIONS

parse_result cmresult = {nullptr, -1, nullptr, 0, 0};
// One default at a time: each parser overwrites it on entry, and the later steps test only its
// first character to learn whether a default exists.
char cmdefault[1024] = "";
// atxn is the room left in atxbuf after an evaluation. nomsg and xcmfdb are 1 while cmfdb runs one
// alternative; cmcfm reads xcmfdb to refuse without printing.
int atxn = 0, nomsg = 0, xcmfdb = 0;

// ---- shared helpers ---------------------------------------------------------------------

int cmsetdef(const char *dflt) {
    if (!dflt || !*dflt) {
        cmdefault[0] = 0;
        return 0;
    }
    // An oversized default is refused, not cut: 1023 characters fit with the NUL, 1024 give -9.
    if (std::strlen(dflt) >= sizeof cmdefault) {
        vxxprintf("?Default too long\n");
        return -9;
    }
    vxstrncpy(cmdefault, dflt, sizeof cmdefault);
    return 0;
}

void cmhelp(const char *help, const char *own) {
    vxxprintf(" %s\n", (help && *help) ? help : own);
    cmdrepaint();
}

// The message is withheld while an interrupt is pending; the result is -9 either way.
int cmtoolong() {
    if (!intr_pending()) vxxprintf("Command or field too long\n");
    return -9;
}

int cmtimedout() {
    // The elapsed time counts from the last rtimer() call, so a parser that relies on this check
    // restarts the timer on entry. 0 means there is time left and the caller may read again.
    if (gtimer() < timelimit) return 0;
    if (inserver) {
        vxxprintf("\r\nZTVD IDLE TIMEOUT: %d sec\r\n", timelimit);
        doexit(0, -1);
    }
    return -10;
}

// Shared handling of -9 and -10. Returns 1 when *x holds a freshly read token and the caller's
// loop must go round again, 0 when *x is the final result to return, and -1 when the code is
// neither of the two.
int cmcommon(int *x, int swmode) {
    if (*x == -9) {
        *x = cmtoolong();
        return 0;
    }
    if (*x != -10) return -1;
    int t = cmtimedout();
    if (t < 0) {
        *x = t;
        return 0;
    }
    *x = gtword(swmode);
    return 1;
}

// Evaluates text into atxbuf. The room has to be set again for each call because the evaluator
// subtracts what it stores. text must not lie in atxbuf, whose first byte is cleared before the
// evaluation starts.
int cmeval(preprocessor_fn f, const char *text) {
    // The evaluator moves this pointer to the terminating NUL, so it gets a local copy and atxbuf
    // stays the start of the result.
    char *out = atxbuf;
    atxn = CMDBL;
    atxbuf[0] = 0;
    if (f(text, &out, &atxn) < 0) return -2;
    return 0;
}

// Makes the default look typed: it is echoed, appended to the command buffer and made the atom.
// Callers then set their status to 0 so that the ordinary word branch handles it.
void cmtakedef() {
    vxxprintf("%s ", cmdefault);
    std::fflush(stdout);
    addbuf(cmdefault);
    setatm(cmdefault, 0);
}

// ---- keywords and switches --------------------------------------------------------------

int cmkey(const keyword_entry *t, int n, const char *help, const char *dflt, preprocessor_fn f) {
    // Flag 1 turns messages on: an ambiguous word is reported here and comes back as -9.
    return cmkey2(t, n, help, dflt, "", f, 1);
}
int cmkeyx(const keyword_entry *t, int n, const char *help, const char *dflt, preprocessor_fn f) {
    // With no flags an ambiguous word comes back as -2 with nothing printed, leaving the report to
    // the caller.
    return cmkey2(t, n, help, dflt, "", f, 0);
}
int cmswi(const keyword_entry *t, int n, const char *help, const char *dflt, preprocessor_fn f) {
    // Flag 4 demands a leading slash. As the value is exactly 4, it also makes cmkey2 read with
    // gtword(1), which a combination such as 5 would not.
    return cmkey2(t, n, help, dflt, "", f, 4);
}

namespace {
// Evaluates the atom in place; 0, -2 when the evaluation failed, -9 when it doesn't fit.
int evalword(preprocessor_fn f, const char *toolong) {
    if (!f || !*atmbuf) return 0;
    std::size_t n = 0;
    bool plain = true;   // no backslash, blank or tab
    for (; atmbuf[n]; n++)
        if (atmbuf[n] == '\\' || atmbuf[n] == ' ' || atmbuf[n] == '\t') plain = false;
    // The word as typed is kept in ppvnambuf, cut to its size if need be, because evaluation
    // replaces the atom.
    const std::size_t kept = n < sizeof ppvnambuf ? n : sizeof ppvnambuf - 1;
    std::memcpy(ppvnambuf, atmbuf, kept);
    ppvnambuf[kept] = 0;
    // The shortcut holds for zzstring alone; another preprocessor might change even a plain word,
    // so it has to be called.
    if (f == zzstring && plain) {
        // A word with no backslash evaluates to itself and, having no blank, is its own
        // atom again: only what evaluation always leaves behind is done (an atom always
        // fits the evaluation buffer).
        std::memcpy(atxbuf, atmbuf, n + 1);
        // The same count a real evaluation leaves: a five-letter word gives CMDBL - 5.
        atxn = CMDBL - static_cast<int>(n);
        ispattern = 0;
        return 0;
    }
    if (cmeval(f, atmbuf) < 0) return -2;
    // A word that evaluates to nothing is replaced by the default.
    if (setatm(*atxbuf ? atxbuf : cmdefault, 0) < 0) {
        vxxprintf("%s", toolong);
        return -9;
    }
    return 0;
}

// Completion after an ambiguous prefix: extend it to what every candidate shares.
void partial(const keyword_entry *t, int n, int i, int flags) {
    const std::size_t typed = std::strlen(atmbuf);
    // Rows that must not shorten the shared prefix: abbreviations, and help-only words unless flag
    // 2 admits them.
    auto refused = [&](int k) {
        return (t[k].flags & KW_ABBREV) || ((t[k].flags & KW_HELPONLY) && !(flags & 2));
    };
    while (i < n - 1 && (t[i].flags & KW_ABBREV) && (t[i].flags & KW_HELPONLY) && !(flags & 2))
        i++;
    std::size_t len = std::strlen(t[i].word);
    // Stops at the first row that doesn't start with the typed text, which relies on matching rows
    // being adjacent in the table.
    for (int j = i + 1; j < n; j++) {
        if (!t[j].word || strncasecmp(t[j].word, atmbuf, typed) != 0) break;
        if (refused(j)) continue;
        // The prefix shrinks to what all candidates share: with "s" typed and the rows "send" and
        // "set", len drops from 4 to 2 and only "e" is added.
        std::size_t k = static_cast<std::size_t>(vxstrpre(t[i].word, t[j].word));
        if (k < len) len = k;
    }
    if (len <= typed) return;
    std::string extra(t[i].word + typed, len - typed);
    vxxprintf("%s", extra.c_str());
    std::fflush(stdout);
    // The command buffer and the atom grow in step, so the next gtword continues the same word;
    // the copy stops as soon as either is full.
    for (char c : extra) {
        if (bp >= cmdbuf + CMDBL || std::strlen(atmbuf) >= static_cast<std::size_t>(ATMBL)) break;
        *bp++ = c;
        std::size_t a = std::strlen(atmbuf);
        atmbuf[a] = c;
        atmbuf[a + 1] = 0;
    }
    *bp = 0;
}
}  // namespace

// Returns the value of the matched row, or a negative code: -3 for no word and no default, -5 for
// a character from tok, -6 for a word that may belong to another kind of field, and -2 or -9 for a
// refusal. Flag 1 allows messages, 2 admits help-only words in completion and help, 4 asks for a
// switch.
int cmkey2(const keyword_entry *table, int n, const char *help, const char *dflt,
           const char *tok, preprocessor_fn f, int flags) {
    if (!help) help = "";
    if (!dflt) dflt = "";
    if (!tok) tok = "";
    // Clears what an earlier field of a chain may have set; cmnum would otherwise still strip
    // parentheses.
    cmfldflgs = 0;
    if (!table) {
        vxxprintf("?Keyword table missing\n");
        return -9;
    }
    if (cmsetdef(dflt) < 0) return -9;
    cc = 0;
    rtimer();
    const int msgs = (flags & 1) && !quiet;
    const int swmode = (flags == 4);
    int zz;
    // The command has already ended, so nothing is read and the default stands in as a word ended
    // by the line end.
    if (cmflgs == 1) {
        if (setatm(cmdefault, 0) < 0) {
            vxxprintf("?Default too long\n");
            return -9;
        }
        zz = 1;
    } else {
        zz = gtword(swmode);
    }
    for (;;) {
        switch (zz) {
        case 0:
        case 1:
        case 4: {
            if (!*atmbuf && *cmdefault) setatm(cmdefault, zz == 4 ? 2 : 0);
            if (!*atmbuf && zz == 1) return -3;
            // Evaluation comes before the slash, token and table tests, so a variable can supply
            // any of them.
            int e = evalword(f, "Evaluated keyword too long\n");
            if (e < 0) return e;
            if (flags & 4) {
                if (*atmbuf != '/') {
                    if (flags & 1) {
                        bleep();
                        vxxprintf("?Not a switch - %s\n", atmbuf);
                    }
                    cmflgs = -2;
                    return -6;
                }
                // Only the name is looked up: the atom "/size:100" becomes "/size", and brkchar
                // remembers the colon.
                char *cut = std::strpbrk(atmbuf, ":=");
                if (cut) {
                    brkchar = *cut;
                    *cut = 0;
                }
            }
            // A leading character from tok is no keyword. The word is put back so that the caller
            // can read it again; letters are excluded, so they go on to the table.
            if (*tok && *atmbuf && !std::isalpha(static_cast<unsigned char>(*atmbuf)) &&
                std::strchr(tok, *atmbuf)) {
                ungword();
                return -5;
            }
            int i = -1;
            int y = lookup(table, atmbuf, n, &i);
            switch (y) {
            case -2:
                cmflgs = -2;
                if (!(flags & 1)) return -2;
                bleep();
                vxxprintf("?Ambiguous - %s\n", atmbuf);
                return -9;
            case -3:
                return -3;
            case -1:
                // When tokens are allowed, an unknown word is not reported here. At the line end
                // or for a switch the result is -6, otherwise -2, and the caller decides what the
                // word is.
                if (*tok) {
                    if (zz == 1 || (flags & 4)) {
                        cmflgs = -6;
                        return -6;
                    }
                    cmflgs = -2;
                    return -2;
                }
                if (msgs) {
                    bleep();
                    vxxprintf("?No keywords match - %s\n", atmbuf);
                }
                cmflgs = -9;
                return -9;
            default:
                if (table[i].flags & KW_NORECALL) no_recall = 1;
                // Status 4 means the word ended at a switch delimiter, so an argument follows
                // directly.
                if (zz == 4) swarg = 1;
                cmkwflgs = table[i].flags;
                return y;
            }
        }
        case 2: {   // Esc: complete
            if (!*atmbuf) {
                if (*cmdefault) {
                    cmtakedef();
                    // Status 0 sends the default through the normal branch, where it is evaluated
                    // and looked up like typed text.
                    zz = 0;
                    continue;
                }
                if (flags & 5) bleep();
                zz = gtword(swmode);
                continue;
            }
            int e = evalword(f, "Evaluated keyword too long\n");
            if (e < 0) return e;
            int i = -1;
            int y = lookup(table, atmbuf, n, &i);
            // After extending the prefix the field stays open, and the user goes on typing the
            // same word.
            if (y == -2) {
                partial(table, n, i, flags);
                bleep();
                zz = gtword(swmode);
                continue;
            }
            if (y == -3) {
                bleep();
                zz = gtword(swmode);
                continue;
            }
            // A help-only word is accepted when typed in full but not completed by Esc, unless
            // flag 2 is set. The -1 test must come first, because i may not index a row then.
            if (y == -1 || ((table[i].flags & KW_HELPONLY) && !(flags & 2))) {
                if (msgs) {
                    bleep();
                    if (y == -1) vxxprintf("?No keywords match - \"%s\"\n", atmbuf);
                    else vxxprintf("?No keywords match - %s\n", atmbuf);
                }
                cmflgs = -2;
                return -9;
            }
            int row = i;
            // An abbreviation stands for a full word of the same value, so that word is the one
            // echoed. Only later rows are searched; if none fits, the abbreviation itself is used.
            if (table[i].flags & KW_ABBREV) {
                for (int j = i + 1; j < n; j++) {
                    if (table[j].value == y && !(table[j].flags & (KW_ABBREV | KW_INVISIBLE))) {
                        row = j;
                        break;
                    }
                }
            }
            const char *word = table[row].word;
            std::size_t typed = std::strlen(atmbuf);
            // When the atom is as long as the word or longer, there is nothing left to append.
            const char *rest = std::strlen(word) > typed ? word + typed : "";
            const bool arg = (flags & 4) && (table[row].flags & KW_ARG);
            vxxprintf("%s%c", rest, arg ? ':' : ' ');
            std::fflush(stdout);
            brkchar = arg ? ':' : ' ';
            if (table[row].flags & KW_NORECALL) no_recall = 1;
            cmkwflgs = table[row].flags;
            addbuf(rest);
            // The last character in the command buffer becomes the colon already shown on the
            // screen, so that the argument is read right after the switch. The bp test prevents a
            // write before the buffer.
            if (arg && bp > cmdbuf) {
                bp[-1] = ':';
                swarg = 1;
            }
            inword = 0;
            cmflgs = 0;
            return y;
        }
        case 3: {   // "?": list the choices
            int e = evalword(f, "?Evaluated keyword too long\n");
            if (e < 0) return e;
            int i = -1;
            // An empty atom skips the lookup, so "?" alone lists the whole table.
            if (*atmbuf && lookup(table, atmbuf, n, &i) == -1) {
                cmflgs = -2;
                if (!(flags & 1) || quiet) return -2;
                bleep();
                vxxprintf(" No keywords match\n");
                return -9;
            }
            if (*tok && *atmbuf && std::strchr(tok, *atmbuf)) {
                ungword();
                cmflgs = 3;
                return -5;
            }
            if (*help) vxxprintf(" %s, one of the following:\n", help);
            else vxxprintf(" One of the following:\n");
            // Bit 1 changes meaning here: the message flag is masked off and the bit says whether
            // something was typed. Flags 5 with an empty atom pass 4, flags 1 with "se" typed pass
            // 1.
            kwdhelp(table, n, atmbuf, "", "", 1, (flags & 6) | (*atmbuf ? 1 : 0));
            if (!havetoken) {
                bool hint = *tok && topcmd != XXHLP;
                if (hint) vxxprintf("or a macro name (\"do ?\" for a list) ");
                if (!*atmbuf && std::strlen(tok) == 1) vxxprintf("or the token %c\n", *tok);
                else if (!*atmbuf && std::strlen(tok) > 1)
                    vxxprintf("or one of the tokens: %s\n", vxspread(tok));
                else if (hint) vxxprintf("\n");
            }
            cmdrepaint();
            zz = gtword(swmode);
            continue;
        }
        case -10:
        case -9:
            if (zz == -9) cmflgs = -9;
            // A positive result means zz holds a new token; otherwise zz is the code to return.
            if (cmcommon(&zz, swmode) > 0) continue;
            return zz;
        case -1:
        case -2:
        case -3:
        case -4:
            cmflgs = zz;
            return zz;
        default:
            vxxprintf("\n%d - Unexpected return code from gtword\n", zz);
            cmflgs = -2;
            return -2;
        }
    }
}

// ---- numbers ---------------------------------------------------------------------------

namespace {
// A whole-field numeric backslash code: 0..255, -2 with text after it, -1 not a code.
int wholeesc(const char *s) {
    if (*s != '\\') return -1;
    const char *p = s;
    // xxesc moves p past the code, so whatever remains at p is text after it and gives -2.
    int v = xxesc(&p);
    if (v < 0) return -1;
    return *p ? -2 : v;
}

// In radix 8 the numeral must be octal; its decimal form, or NULL.
const char *octal(const char *numeral) {
    while (*numeral == ' ' || *numeral == '\t') numeral++;
    // The numeral "17" comes back as "15". "-1" counts as a failed conversion, just as NULL does.
    const char *r = vxradix(numeral, 8, 10);
    if (!r || std::strcmp(r, "-1") == 0) return nullptr;
    return r;
}
}  // namespace

// Tries the cheapest reading first: a plain numeral, then a numeric backslash code, then the
// evaluated text under the same two tests, and last that text as an expression. Success is always
// 0, even when the number ended the command, and a NULL result only checks the field.
int cmnum(const char *help, const char *dflt, int radix, int *result, preprocessor_fn f) {
    if (radix != 10 && radix != 8) {
        vxxprintf("cmnum: illegal radix - %d\n", radix);
        return -2;
    }
    char *s = nullptr;
    // cmfld gets no preprocessor, so the raw text can be tested before anything is evaluated.
    int x = cmfld(help && *help ? help : "Number", dflt, &s, nullptr);
    if (x < 0) return x;
    // A copy is needed because s points into the shared atmbuf and brstrip works on the text in
    // place.
    std::string field = s;
    char *p = brstrip(field.data());
    std::string t = p;
    // With bit 1 of cmfldflgs set, "(3+4)" is treated as "3+4".
    if ((cmfldflgs & 1) && t.size() >= 2 && t.front() == '(' && t.back() == ')')
        t = t.substr(1, t.size() - 2);
    auto value = [&](const char *numeral) {
        if (radix == 8 && !(numeral = octal(numeral))) return -2;
        if (result) *result = vxclampatoi(numeral);
        return 0;
    };
    if (chknum(t.c_str())) return value(t.c_str());
    int e = wholeesc(t.c_str());
    // A code with text after it is refused at once, without trying evaluation.
    if (e == -2) return -2;
    if (e >= 0) {
        if (result) *result = e;
        return 0;
    }
    if (!f) return -2;
    if (cmeval(f, t.c_str()) < 0) return -2;
    std::string v = *atxbuf ? atxbuf : cmdefault;
    if (chknum(v.c_str())) return value(v.c_str());
    e = wholeesc(v.c_str());
    if (e == -2) return -2;
    if (e >= 0) {
        if (result) *result = e;
        return 0;
    }
    const char *r = evala(v.c_str());
    // evala gives "" for an invalid expression, which must not be stored as a number.
    if (!r || !chknum(r)) return -2;
    // In radix 8 the evaluated text itself has to convert; the decimal result of the expression is
    // not used.
    if (radix == 8) return octal(v.c_str()) ? value(v.c_str()) : -2;
    if (result) *result = vxclampatoi(r);
    return 0;
}

// ---- one word -------------------------------------------------------------------------

int cmfld(const char *help, const char *dflt, char **xp, preprocessor_fn f) {
    // Returns 0 when the word ended inside the command and 1 when it ended the line. *xp points
    // into atmbuf, so the text lasts only until the next atom is stored.
    cc = 0;
    if (cmsetdef(dflt) < 0) return -9;
    if (xp) *xp = atmbuf;
    int x;
    if (cmflgs == 1) {
        setatm(cmdefault, 0);
        x = 1;
    } else {
        x = gtword(0);
    }
    for (;;) {
        switch (x) {
        case 0:
        case 1:
        case 4:
            if (x == 4) x = 0;
            // A default put in here is evaluated like a typed word.
            if (!*atmbuf) setatm(cmdefault, 0);
            if (f && *atmbuf) {
                if (cmeval(f, atmbuf) < 0) return -2;
                if (setatm(atxbuf, 1) < 0) {
                    vxxprintf("Value too long\n");
                    return -9;
                }
            }
            // Reached with an empty atom when evaluation yielded nothing; the default then goes in
            // as it stands, without evaluation.
            if (!*atmbuf) {
                if (!*cmdefault) return -3;
                setatm(cmdefault, 0);
            }
            if (xp) *xp = atmbuf;
            return x;
        case 3:
            cmhelp(help, "Please complete this field");
            x = gtword(0);
            continue;
        case 2:
            if (!*atmbuf && *cmdefault) {
                cmtakedef();
                x = 0;
                continue;
            }
            bleep();
            x = gtword(0);
            continue;
        case -10:
            x = gtword(0);
            continue;
        case -9:
            return cmtoolong();
        default:
            return x;
        }
    }
}

// ---- rest of the line -----------------------------------------------------------------

int cmtxt(const char *help, const char *dflt, char **xp, preprocessor_fn f) {
    cc = 0;
    if (cmsetdef(dflt) < 0) return -9;
    // Static so that the pointer in *xp outlives the call; the next cmtxt that completes replaces
    // the text.
    static std::string result;
    if (xp) *xp = const_cast<char *>("");
    int x;
    char *start = nullptr;
    if (cmflgs == 1) {
        x = 1;
        start = bp;
    } else {
        // cmflgs is -1 after cmfdb has rewound the buffer, and reading must restart at the
        // beginning of this field.
        if (cmflgs == -1) np = pp;
        rtimer();
        x = gtrest(&start);
        if (x == -1) x = gtword(0);
    }
    for (;;) {
        // Fixed at the first successful token, so that later words extend the text and don't move
        // its start.
        if (!start && x >= 0) start = pp;
        switch (x) {
        case 0:
        case 4:
            // The end of a word doesn't end the field; reading goes on until the line end gives 1.
            x = gtword(0);
            continue;
        case 1: {
            std::string text = start ? start : "";
            // The default is put in before evaluation, so it is evaluated too; text that evaluates
            // to nothing gets the default again, this time unevaluated.
            if (text.empty()) text = cmdefault;
            if (f) {
                if (cmeval(f, text.c_str()) < 0) return -2;
                text = *atxbuf ? atxbuf : cmdefault;
            }
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
            result = text;
            if (xp) *xp = result.data();
            return 1;
        }
        case 2: {
            std::string typed = start ? std::string(start, bp) : std::string();
            const char *d = cmdefault;
            std::size_t dl = std::strlen(d);
            // Esc completes when the typed text begins the default, ignoring case: with the
            // default "hello world" and "hel" typed, "lo world" is added. Text that differs or is
            // already as long only beeps.
            if ((typed.empty() && dl) ||
                (typed.size() < dl && strncasecmp(typed.c_str(), d, typed.size()) == 0)) {
                const char *rest = d + typed.size();
                vxxprintf("%s", rest);
                std::fflush(stdout);
                while (*rest && bp < cmdbuf + CMDBL) *bp++ = *rest++;
                *bp = 0;
            } else {
                bleep();
            }
            x = gtword(0);
            continue;
        }
        case 3:
            cmhelp(help, "Text string");
            x = gtword(0);
            continue;
        case -10:
        case -9:
            if (cmcommon(&x, 0) > 0) continue;
            return x;
        case -1:
        case -2:
        case -4:
            return x;
        default:
            vxxprintf("?Unexpected return code from gtword() - %d\n", x);
            return -2;
        }
    }
}

// ---- end of command --------------------------------------------------------------------

int cmcfm() {
    atmbuf[0] = 0;
    // An earlier field already consumed the line end, so reading again would wait for a second
    // one.
    if (cmflgs == 1) {
        debok = 1;
        return 0;
    }
    // Within a chain the refusal is a silent -6, which lets cmfdb try the next alternative;
    // outside one it is reported and becomes -9.
    auto refuse = [] {
        if (xcmfdb) return -6;
        vxxprintf("?Not confirmed - %s\n", atmbuf);
        return -9;
    };
    for (;;) {
        int x = gtword(0);
        switch (x) {
        case 0:
        case 4:
            if (*atmbuf) return refuse();
            // An empty word is only spacing, so the wait for the line end continues.
            continue;
        case 1:
            if (*atmbuf) return refuse();
            debok = 1;
            return 0;
        case 2:
            if (*atmbuf) return refuse();
            bleep();
            continue;
        case 3:
            if (*atmbuf) return refuse();
            vxxprintf("\n Press the Return or Enter key to confirm the command\n");
            cmdrepaint();
            continue;
        case -10:
            continue;
        case -9:
            return cmtoolong();
        default:
            return x;
        }
    }
}

// ---- descriptor chains -----------------------------------------------------------------

void cmfdbi(fdb *d, int fcode, const char *help, const char *dflt, const char *text_data,
            int number1, int number2, preprocessor_fn f, const keyword_entry *keywords,
            fdb *next) {
    *d = {fcode, help, dflt, text_data, number1, number2, f, keywords, next};
}

int cmfdb(fdb *d) {
    // Cleared first, so matched stays NULL when no alternative accepts the field.
    cmresult = {nullptr, -1, nullptr, 0, 0};
    cmfldflgs = 0;
    // Every alternative must start at this same place in the command buffer.
    char *const bsave = bp;
    // One bit per kind of field tried, used at the end to choose the error text.
    int mask = 0;
    for (;;) {
        // Set again on each pass, because both flags are cleared after every alternative.
        nomsg = 1;
        xcmfdb = 1;
        int x = -9, num = 0;
        char *s = nullptr;
        switch (d->fcode) {
        case FDB_NUMBER:
            // Keeps evala quiet about text that a later alternative may accept.
            x_ifnum = 1;
            x = cmnum(d->help, d->default_text, d->number1 == 8 ? 8 : 10, &num, d->preprocessor);
            x_ifnum = 0;
            mask |= 1;
            break;
        case FDB_OUTFILE:
            x = cmofi(d->help, d->default_text, &s, d->preprocessor);
            mask |= 2;
            break;
        case FDB_INFILE:
            x = cmifi2(d->help, d->default_text, &s, &num, d->number1, d->text_data,
                       d->preprocessor, d->number2);
            mask |= 4;
            break;
        case FDB_FIELD:
            cmfldflgs = d->number2;
            x = cmfld(d->help, d->default_text, &s, d->preprocessor);
            mask |= 8;
            break;
        case FDB_TEXT:
            x = cmtxt(d->help, d->default_text, &s, d->preprocessor);
            mask |= 16;
            break;
        case FDB_KEYWORD:
            // For keywords number1 is the row count, text_data the token characters and number2
            // the flags of cmkey2.
            x = cmkey2(d->keywords, d->number1, d->help, d->default_text, d->text_data,
                       d->preprocessor, d->number2);
            mask |= (d->number2 & 4) ? 32 : 64;
            break;
        case FDB_CONFIRM:
            x = cmcfm();
            mask |= 128;
            break;
        default:
            vxxprintf("?cmfdb - unexpected function code: %d\n", d->fcode);
            x = -9;
        }
        if (x >= 0) {
            cmresult.matched = d;
            cmresult.fcode = d->fcode;
            cmresult.text = s;
            // A keyword's value is the parser's return code itself; the number and file parsers
            // deliver theirs through num.
            cmresult.nresult = (d->fcode == FDB_KEYWORD) ? x : num;
            cmresult.kwflags = (d->fcode == FDB_KEYWORD) ? cmkwflgs : 0;
            nomsg = xcmfdb = 0;
            // The line end went with this field, so the next parser takes its default and doesn't
            // read.
            if (crflag) cmflgs = 1;
            return x;
        }
        nomsg = xcmfdb = 0;
        // Only these refusals move on to the next alternative. Other codes, such as -5 for a token
        // or -10 for a timeout, end the chain at once, as does a pending interrupt.
        if ((x == -9 || x == -6 || x == -3 || x == -2) && d->next && !intr_pending()) {
            // Forgets what the failed parser consumed; cmflgs = -1 marks the field as one to be
            // read again.
            bp = np = pp = bsave;
            cmflgs = -1;
            // The key that ended the failed read is queued again, so the next alternative sees the
            // same line end, "?" or Esc. This is skipped while askflag is set.
            if (!askflag) {
                if (crflag) pushc = '\n';
                else if (qmflag) pushc = '?';
                else if (esflag) pushc = 27;
            }
            d = d->next;
            continue;
        }
        // -6 has a meaning only inside the chain; callers see the ordinary -9.
        if (x == -6) x = -9;
        if (x == -9 && !intr_pending()) {
            const char *why = "Not valid in this position";
            if (vxrooterr) why = "Off Limits";
            else if (mask == 65) why = "Not a number or valid keyword";
            else if (mask == 33) why = "Not a number or valid switch";
            else if (mask == 68) why = "Does not match filename or keyword";
            else if (mask == 36) why = "Does not match filename or switch";
            vxxprintf("?%s: \"%s\"\n", why, atmbuf);
        }
        return x;
    }
}
