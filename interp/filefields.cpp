// File and directory fields: an output file that could be created, an existing input
// file or directory (wildcards, a search path, Esc completion and "?" listings).
//
// Inside a descriptor chain (`xcmfdb`) and with `nomsg` these fields stay silent, so that
// the chain can print one message for the whole position.  `z_error` keeps the reason of
// a refused input file for the FILE commands.
#include "interp/fields.h"

#include "interp/filechan.h"
#include "interp/cmdfiles.h"
#include "interp/conditions.h"
#include "interp/lexer.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/fieldutil.h"

#include <cstring>
#include <dirent.h>
#include <string>
#include <vector>

namespace {
// Callers receive a pointer into this string, so an input-file or directory name stays valid only
// until another such field stores its own; a caller that needs it longer has to copy it.
std::string fieldname;   // the accepted name, handed back to the caller

// Strips one level of braces or doublequotes from a copy of the text.
std::string stripped(const char *s) {
    // A null pointer counts as empty text. brstrip works on the local copy, and its result is
    // copied into the returned string before that copy goes away.
    std::string t = s ? s : "";
    return brstrip(t.data());
}

// Evaluates a name holding a variable reference; an empty result means the default.
int evalname(preprocessor_fn f, std::string &name) {
    // Returns 0 with the name untouched when there is no preprocessor or no reference, 1 when the
    // name was replaced, and -2 when evaluation failed.
    if (!f || !chkvar(name.c_str())) return 0;
    if (cmeval(f, name.c_str()) < 0) return -2;
    name = *atxbuf ? atxbuf : cmdefault;
    return 1;
}

// Replaces a leading "~" part by its expansion. False means only that the expansion is longer than
// ATMBL; a name without a tilde, or one tilde_expand gives nothing for, is left as it is and
// counts as success.
bool tilde(std::string &name) {
    if (name.empty() || name[0] != '~') return true;
    const char *t = tilde_expand(name.c_str());
    if (!t) return true;
    if (std::strlen(t) > static_cast<std::size_t>(ATMBL)) return false;
    name = t;
    return true;
}

// True at the first entry other than "." and "..". A directory that cannot be opened counts as
// having none, so completion then treats it as a finished name.
bool hasentries(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (!d) return false;
    bool any = false;
    while (dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) {
            any = true;
            break;
        }
    }
    closedir(d);
    return any;
}

// Replaces the word being typed (from pp) on the screen and in the command.
bool retype(const std::string &text, bool erase) {
    // The text before the word, pp - cmdbuf characters, stays in the buffer and counts against
    // CMDBL. The test comes first, so a refusal leaves both screen and command unchanged.
    if (static_cast<long>(text.size()) + (pp - cmdbuf) > CMDBL) return false;
    std::size_t typed = static_cast<std::size_t>(bp - pp);
    // When the new text merely continues what was typed, only the rest is printed: "rea" completed
    // to "readme " prints "dme ". Otherwise, or when the caller asks for it, each typed character
    // is wiped and the whole text printed.
    if (erase || text.compare(0, typed, std::string(pp, typed)) != 0) {
        for (std::size_t i = 0; i < typed; i++) vxxprintf("\b \b");
        vxxprintf("%s", text.c_str());
    } else {
        vxxprintf("%s", text.c_str() + typed);
    }
    std::fflush(stdout);
    std::memcpy(pp, text.data(), text.size());
    bp = pp + text.size();
    *bp = 0;
    return true;
}

// A name with a blank, enclosed the way the user began it.
std::string quoted(const std::string &name, char opening) {
    // A name without a blank comes back bare even if the user began it with a brace or quote. With
    // a blank, doublequotes are used only while dblquo allows them and the user did not open with
    // a brace.
    if (name.find(' ') == std::string::npos) return name;
    if (opening == '{' || !dblquo) return "{" + name + "}";
    return "\"" + name + "\"";
}

// Collects the names found by the latest nzxpand, reading znext until it has no more.
std::vector<std::string> expansion() {
    std::vector<std::string> v;
    char buf[ZMAXPATH + 8];
    while (znext(buf) > 0) v.emplace_back(buf);
    return v;
}

const char *what(int dirflg) { return dirflg ? "directories" : "files"; }

// The refusal of an expansion that failed or found nothing.
int nomatch(int n, const std::string &name, int dirflg) {
    // The root-jail refusal is tested first, because the count alone would report it as too many
    // matches or none. This prints without looking at nomsg or xcmfdb, so a caller that has to
    // stay silent tests them beforehand.
    if (vxrooterr) vxxprintf("?Off Limits: %s\n", name.c_str());
    else if (n < 0) vxxprintf("?Too many %s match - %s\n", what(dirflg), name.c_str());
    else vxxprintf("?No %s match - %s\n", what(dirflg), name.c_str());
    return -9;
}
}  // namespace

// Returns 2 for an existing directory, otherwise 0 or the code of cmfld. The name is handed back
// in atmbuf itself, so it must be used or copied before another field is parsed.
int cmofi(const char *help, const char *dflt, char **xp, preprocessor_fn f) {
    cmfldflgs = 0;
    if (!help || !*help) help = "Output file";
    char *s = nullptr;
    // cmfld gets no preprocessor, so the text arrives unevaluated; braces are stripped first and
    // variables evaluated afterwards, here.
    int x = cmfld(help, dflt, &s, nullptr);
    if (x < 0) return x;
    std::string name = stripped(s);
    int e = evalname(f, name);
    if (e < 0) return -2;
    if (e > 0) x = 0;
    if (!tilde(name) || setatm(name.c_str(), 1) < 0) {
        vxxprintf("?Name too long\n");
        return -9;
    }
    // Tested on the final name, after evaluation and tilde expansion, so a wildcard that came out
    // of a variable is refused too.
    if (iswild(atmbuf)) {
        if (!xcmfdb) vxxprintf("?Wildcards not allowed - %s\n", atmbuf);
        return -2;
    }
    if (xp) *xp = atmbuf;
    // A directory is reported before the write check and with *xp already set, leaving the caller
    // to decide what to do with it. The terminal device skips the write check altogether.
    if (isdir(atmbuf)) return 2;
    if (std::strcmp(atmbuf, "/dev/tty") != 0 && zchko(atmbuf) < 0) {
        if (!xcmfdb) {
            if (vxrooterr) vxxprintf("?Off Limits: %s\n", atmbuf);
            else vxxprintf("?Write permission denied - %s\n", atmbuf);
        }
        z_error = -10;
        return -9;
    }
    return x;
}

// The loop is driven by x, the lexer's code for the word. Each case either returns or puts a new
// code in x and goes round again; a completed name or an accepted default sets x to 0, so it
// passes through the same checks as a typed one.
int cmifi2(const char *help, const char *dflt, char **xp, int *several, int d, const char *path,
           preprocessor_fn f, int dirflg) {
    int nzxopts = 0;
    // The links bit moves into the expansion flags and is cleared, so that d afterwards tells only
    // whether directories are acceptable.
    if (d & 2) {
        nzxopts = ZX_NOLINKS;
        d &= ~2;
    }
    std::string spath = path ? path : "";
    // Start of the next search-path element to try; it only moves forward.
    std::size_t pathpos = 0;
    cmfldflgs = 0;
    if (cmsetdef(dflt) < 0) return -9;
    // Gives the caller an empty string to look at when the field fails early. It is a literal, so
    // nothing may be written through it.
    if (xp) *xp = const_cast<char *>("");
    const int silent = nomsg || xcmfdb;
    const int xflags = nzxopts | (matchdot ? ZX_MATCHDOT : 0) | (recursive ? ZX_RECURSE : 0);
    // A directory field expands to directories only; a file field expands to files only unless
    // option bit 1 lets in both.
    const int kind = dirflg ? ZX_DIRONLY : ((d & 1) ? 0 : ZX_FILONLY);
    int x;
    if (cmflgs == 1) {   // the command ended before this field: the atom is an old word
        setatm(cmdefault, 0);
        x = 1;
    } else {
        x = gtword(0);
    }
    for (;;) {
        switch (x) {
        case 0:
        case 1:
        case 4: {
            if (x == 4) x = 0;
            // An empty word takes the default. Emptiness is tested again after stripping, so
            // braces around nothing give -3 rather than the default, and again after evaluation,
            // where an empty result has already been replaced by the default.
            std::string name = *atmbuf ? atmbuf : cmdefault;
            name = stripped(name.c_str());
            if (name.empty()) return -3;
            if (evalname(f, name) < 0) return -2;
            if (name.empty()) return -3;
            // Only a directory field expands the tilde here; a file name goes to nzxpand with its
            // tilde still in place.
            if (dirflg && !tilde(name)) {
                vxxprintf("Expanded name too long\n");
                return -9;
            }
            const std::string typedname = name;
            for (;;) {   // once for the name, again for each element of the search path
                const bool wild = iswild(name.c_str());
                int n;
                bool expanded = true;
                // A plain directory name needs no expansion: isdir alone decides between one match
                // and none. `expanded` stays false then, so that the match list, which was not
                // filled for this name, is not read below.
                if (dirflg && !(wild || (diractive && (name == "." || name == "..")))) {
                    n = isdir(name.c_str()) ? 1 : 0;
                    expanded = false;
                } else {
                    n = nzxpand(name.c_str(), xflags | kind);
                }
                // With diractive set even a plain directory goes through nzxpand, so its count and
                // the name used below come from the match list.
                if (!expanded && diractive) {
                    n = nzxpand(name.c_str(), xflags | ZX_DIRONLY);
                    expanded = true;
                }
                const bool isd = isdir(name.c_str());
                // A wildcard counts as several files even when it matches just one: "*.txt" with a
                // single match still sets the flag. Recursion sets it whatever was matched, a
                // directory included.
                int many = !isd && (wild || n > 1);
                if (!many) many = recursive;
                if (dirflg && n > 1 && cdactive) {
                    vxxprintf("?Wildcard matches more than one directory\n");
                    return -9;
                }
                // An existing directory is never looked for along a search path: it goes
                // back to the caller, which says what it makes of one.
                if (!dirflg && isd && ((d & 1) || !spath.empty())) {
                    fieldname = name;
                    if (xp) *xp = fieldname.data();
                    if (several) *several = many;
                    return x;
                }
                if (n < 0) return nomatch(n, name, dirflg);
                // A wildcard or multiple match returns the pattern, not the matched names, and
                // none of the access checks below are made on it.
                if (n > 1 || (n == 1 && wild)) {
                    fieldname = name;
                    if (xp) *xp = fieldname.data();
                    if (several) *several = many;
                    return x;
                }
                // Exactly one match without a wildcard. The name from the match list replaces the
                // typed one and is checked for access before it is accepted.
                if (n == 1) {
                    std::string m = name;
                    if (expanded) {
                        auto v = expansion();
                        if (!v.empty()) m = v[0];
                    }
                    int r = x;
                    if (dirflg) {
                        if (!isdir(m.c_str())) {
                            // The reason is stored before the silent return, so it survives in
                            // z_error while -6 lets a chain try its next alternative. The other
                            // refusals in this block keep the same order.
                            z_error = -10;
                            if (xcmfdb) return -6;
                            vxxprintf("?Not a directory - %s\n", m.c_str());
                            return -9;
                        }
                    } else {
                        long z = zchki(m.c_str());
                        if (z == -3) {
                            z_error = -10;
                            if (xcmfdb) return -6;
                            if (diractive) vxxprintf("?Read permission denied\n");
                            else vxxprintf("?Read permission denied - %s\n", m.c_str());
                            return -9;
                        }
                        // A directory, or something zchki calls unreadable, passes unchanged under
                        // recursion, passes with result 0 when option bit 1 is set, and is refused
                        // otherwise.
                        if (z == -2 || isdir(m.c_str())) {
                            if (recursive) {
                            } else if (d & 1) {
                                r = 0;
                            } else {
                                z_error = -10;
                                if (xcmfdb) return -6;
                                vxxprintf("?File not readable - %s\n", m.c_str());
                                return -9;
                            }
                        } else if (z < 0) {
                            z_error = -6;
                            if (xcmfdb) return -6;
                            // nomsg silences only this message; the permission and readability
                            // refusals above are still printed outside a chain.
                            if (!nomsg) vxxprintf("?File not found - %s\n", m.c_str());
                            return -9;
                        }
                    }
                    fieldname = m;
                    if (xp) *xp = fieldname.data();
                    if (several) *several = many;
                    return r;
                }
                // The name as typed has been tried first. With path "/a:/b" and name "x", the
                // following rounds try "/a/x" and "/b/x"; each starts from typedname, since `name`
                // already carries the previous element. An empty element means the current
                // directory, and a name containing a slash is never searched for.
                if (pathpos < spath.size() && typedname.find('/') == std::string::npos) {
                    std::size_t colon = spath.find(':', pathpos);
                    std::string elem = spath.substr(pathpos, colon == std::string::npos
                                                                 ? std::string::npos
                                                                 : colon - pathpos);
                    pathpos = colon == std::string::npos ? spath.size() : colon + 1;
                    if (elem.empty()) elem = ".";
                    if (elem.back() != '/') elem += '/';
                    name = elem + typedname;
                    continue;
                }
                // When directories are acceptable, a missing name gives -2 with nothing printed
                // and *xp still the empty string.
                if (d & 1) return -2;
                // The name stays visible, so that a caller may go on to create the file.
                fieldname = name;
                if (xp) *xp = fieldname.data();
                if (silent) return -9;
                return nomatch(0, name, dirflg);
            }
        }
        case 2: {   // Esc: complete the name
            // Esc with nothing typed accepts the default, which must fit in the atom; without a
            // default it only beeps and reading goes on.
            if (!*atmbuf) {
                if (*cmdefault) {
                    if (std::strlen(cmdefault) > static_cast<std::size_t>(ATMBL)) {
                        vxxprintf("Default name too long\n");
                        return -9;
                    }
                    cmtakedef();
                    x = 0;
                    continue;
                }
                bleep();
                x = gtword(0);
                continue;
            }
            std::string typed = atmbuf;
            // Only the opening brace or quote is removed, as the closing one is normally not typed
            // yet. It is remembered so that the completed name can be enclosed the same way.
            char opening = 0;
            if (typed[0] == '{' || (dblquo && typed[0] == '"')) {
                opening = typed[0];
                typed.erase(0, 1);
            }
            if (evalname(f, typed) < 0) return -2;
            if (dirflg && !typed.empty() && typed[0] == '~') {
                // The expansion replaces the typed word on the screen at once, since the matches
                // will begin with the expanded path. That text has no opening quote any more, so
                // `opening` is cleared to match.
                if (!tilde(typed) || !retype(typed, true)) {
                    vxxprintf("Expanded name too long\n");
                    return -9;
                }
                opening = 0;
            }
            // Taken as complete without looking for matches. The added blank ends the word, and np
            // and cmbptr move to the new end of the command so that the next field is read from
            // there.
            if (typed == "..") {
                if (!retype(typed + " ", false)) return -9;
                np = cmbptr = bp;
                setatm(typed.c_str(), 0);
                x = 0;
                continue;
            }
            // Too ambiguous to complete: beep and have the command parsed again.
            if (typed == ".") {
                bleep();
                return -1;
            }
            int n = nzxpand((typed + "*").c_str(), xflags | kind);
            if (n == 0) {
                if (silent) {
                    bleep();
                    return -1;
                }
                return nomatch(0, typed, dirflg);
            }
            if (n < 0) return nomatch(n, typed, dirflg);
            // Matches may carry a leading "./" that the user did not type; it is removed, because
            // the names are compared with the typed text and shown in its place.
            auto names = expansion();
            if (typed.compare(0, 2, "./") != 0)
                for (auto &s : names)
                    if (s.compare(0, 2, "./") == 0) s.erase(0, 2);
            if (names.empty()) {
                bleep();
                x = gtword(0);
                continue;
            }
            // A single match ends the field unless it is a directory with something in it; that
            // one is completed only up to its slash, so the user can go on to a name below it.
            if (names.size() == 1 && !(isdir(names[0].c_str()) && hasentries(names[0]))) {
                const std::string &full = names[0];
                if (dirflg && !isdir(full.c_str())) {
                    vxxprintf("?Not a directory - %s\n", full.c_str());
                    return -9;
                }
                // The blank that ends the word goes into the command but not into the atom, so
                // only the name with its quoting is measured against ATMBL. The quoting is
                // stripped again when the word is accepted.
                std::string q = quoted(full, opening);
                if (q.size() > static_cast<std::size_t>(ATMBL) || !retype(q + " ", opening != 0)) {
                    vxxprintf("?Completed name too long\n");
                    return -9;
                }
                // Must follow retype, which is what moves bp to the end of the completed word.
                np = cmbptr = bp;
                setatm(q.c_str(), 1);
                inword = 0;
                x = 0;
                continue;
            }
            // The longest common beginning: start with the first name and cut it back against each
            // one. "report1", "report2" and "readme" give "report1", then "report", then "re". A
            // lone directory gets a slash instead, as in "/tmp" becoming "/tmp/".
            std::string prefix = names[0];
            if (names.size() == 1) {
                if (prefix.back() != '/') prefix += '/';
            } else {
                for (const auto &s : names) {
                    std::size_t k = 0;
                    while (k < prefix.size() && k < s.size() && prefix[k] == s[k]) k++;
                    prefix.resize(k);
                }
            }
            // The word is rewritten only when the matches add something to it. np and cmbptr stay
            // put, unlike after a full completion, because the same word is still being typed.
            if (prefix.size() > typed.size()) {
                std::string q = quoted(prefix, opening);
                if (q.size() > static_cast<std::size_t>(ATMBL) || !retype(q, opening != 0)) {
                    vxxprintf("?Partial name too long\n");
                    return -9;
                }
                setatm(q.c_str(), 1);
            }
            bleep();
            x = gtword(0);
            continue;
        }
        case 3: {   // "?": the names that match
            vxxprintf(" %s", (help && *help) ? help
                                             : (dirflg ? "Directory name" : "Input file specification"));
            std::string typed = atmbuf;
            if (!typed.empty() && (typed[0] == '{' || typed[0] == '"')) typed.erase(0, 1);
            if (evalname(f, typed) < 0) return -2;
            // Lists what Esc would choose from, by matching the typed beginning followed by "*".
            // Afterwards the command is shown again and reading continues in the same word.
            int n = nzxpand((typed + "*").c_str(), xflags | (dirflg ? ZX_DIRONLY : kind));
            if (n > 0) {
                vxxprintf(", one of the following:\n");
                if (filhelp(n, "", "", 1) < 0) return -9;
                cmdrepaint();
                x = gtword(0);
                continue;
            }
            // A silent field reports no refusal here; it echoes the text and asks for a reparse,
            // where the others return -9 after a message.
            if (n == 0 && silent) {
                vxxprintf(": %s\n", typed.c_str());
                cmdrepaint();
                return -1;
            }
            vxxprintf("\n");
            return nomatch(n, typed, dirflg);
        }
        case -10:
        case -9:
            // A positive result means x now holds a fresh word code to handle; otherwise x is the
            // code to return.
            if (cmcommon(&x, 0) > 0) continue;
            return x;
        default:
            return x;
        }
    }
}

int cmifi(const char *help, const char *dflt, char **xp, int *several, preprocessor_fn f) {
    return cmifi2(help, dflt, xp, several, 0, nullptr, f, 0);
}

// For a file that may or may not exist: a missing one gives -9 without a message but with its name
// in *xp, so the caller can create it. The previous nomsg is put back, as it may already have been
// set.
int cmiofi(const char *help, const char *dflt, char **xp, int *several, preprocessor_fn f) {
    int save = nomsg;
    nomsg = 1;
    int x = cmifi2(help, dflt, xp, several, 0, nullptr, f, 0);
    nomsg = save;
    return x;
}

// The unnamed argument is ignored. Without option bits, an existing directory is still returned as
// such when a search path is given.
int cmifip(const char *help, const char *dflt, char **xp, int *several, int, const char *path,
           preprocessor_fn f) {
    return cmifi2(help, dflt, xp, several, 0, path, f, 0);
}

// No `several` flag is passed on, so the caller cannot tell from the result whether a wildcard
// matched more than one directory; only cdactive makes that an error.
int cmdir(const char *help, const char *dflt, char **xp, preprocessor_fn f) {
    return cmifi2(help, dflt, xp, nullptr, 0, nullptr, f, 1);
}

// The directory is looked for as typed first, then below each element of the path.
int cmdirp(const char *help, const char *dflt, char **xp, const char *path, preprocessor_fn f) {
    return cmifi2(help, dflt, xp, nullptr, 0, path, f, 1);
}
