// The dialing directory and phone-number conversion.
//
// Directory lines come from getnct (continuations joined, comments removed); an entry may
// span several lines with the same name.  Old-format lines carry speed and parity words
// and are converted (on request) into the current format, the old file kept beside it.
#include "connect/dialdir.h"
#include "connect/dial.h"

#include "core/console.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zname.h"
#include "connect/netdir.h"
#include "protocol/sendfile.h"
#include "interp/cmdfiles.h"
#include "interp/evaluate.h"
#include "interp/builtins.h"
#include "interp/fields.h"
#include "interp/queries.h"

#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

// Looks a name up in the dialing directories and turns the numbers found into strings to dial,
// following the country, area, prefix and PBX settings held in the globals below. ludial fills
// dn_p and dncount, then dncvt converts one slot at a time, and pncvt does the same for a number
// that is not in a slot. Both go through convert, which also leaves dialtype, pdsfx and matchpxx
// behind as side results. getdialenv loads the settings from the environment and has
// dialccdefaults fill the gaps, so explicit values must be in place first.
char *dialdir[MAXDDIR] = {};
int ndialdir = 0;
// Parallel slots: dn_p[i] is the number as found, dn_p2[i] its dial string and dn_x[i] its call
// class. ludial uses at most MAXDNUMS of them, from 0 to dncount - 1.
char *dn_p[MAXDNUMS + 1] = {}, *dn_p2[MAXDNUMS + 1] = {};
// Call class as set by convert: 0 inside the PBX, 1 toll-free, 2 local, 3 dialed as written, 4
// long distance, 5 international.
int dn_x[MAXDNUMS + 1] = {};
int dncount = 0;
char *d_name = nullptr;
// The exchange matched by the latest internal PBX call; other conversions leave it as it was.
char *matchpxx = nullptr;
// What convert put after the digits of the latest outside call to a + number; numbers without the
// + and internal calls do not touch it.
char pdsfx[64] = "";
int dialtype = -1;

char *diallcc = nullptr, *diallac = nullptr, *dialnpr = nullptr, *dialsfx = nullptr;
char *diallcp = nullptr, *diallcs = nullptr, *dialldp = nullptr, *diallds = nullptr;
char *dialixp = nullptr, *dialixs = nullptr, *dialtfp = nullptr, *dialpxo = nullptr;
char *dialpxi = nullptr;
char *dialtfc[MAXTOLLFREE] = {};
int ntollfree = 0;
char *diallcac[MAXLOCALAC] = {};
int nlocalac = 0;
char *dialpxx[MAXPBXEXCH] = {};
int ndialpxx = 0;
char *dialtocc[MAXTPCC] = {}, *dialpucc[MAXTPCC] = {};
int ndialtocc = 0, ndialpucc = 0;
// A nonzero dialfld makes callisld and convert treat calls within the country as long distance.
// dialcvt rules what ludial does with an old-format directory: 2 asks, 1 converts without asking,
// other values leave the file alone.
int dialfld = 0, dialmth = 0, dialmauto = 1, dialcvt = 2;

// The 9 for "auto" is not a dialing method: getdialenv turns it into dialmauto = 1 with dialmth =
// 0, while the other values go into dialmth.
const keyword_entry dialmtab[] = {
    {"auto", 9, 0}, {"default", 0, 0}, {"pulse", 3, 0}, {"tone", 2, 0},
};
const int ndialmtab = static_cast<int>(std::size(dialmtab));

namespace {

std::string nz(const char *s) { return s ? s : ""; }

// Up to max words of a line split at blanks and tabs; with rest, the last takes the rest
// of the line.
std::vector<std::string> words(const std::string &line, size_t max, bool rest) {
    std::vector<std::string> w;
    size_t i = 0;
    while (w.size() < max) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
        // Trailing blanks end the loop here, so no word is ever empty and a blank line gives an
        // empty vector.
        if (i >= line.size()) break;
        // With max 3 and rest, "a b c d" gives "a", "b" and "c d": inner blanks stay, trailing
        // ones go.
        if (rest && w.size() + 1 == max) {
            std::string r = line.substr(i);
            while (!r.empty() && static_cast<unsigned char>(r.back()) <= ' ') r.pop_back();
            w.push_back(r);
            break;
        }
        size_t b = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
        w.push_back(line.substr(b, i - b));
    }
    return w;
}

// Judges by the fourth word alone, which in old lines is the parity: "bob 5551234 2400 even" is
// old, a line of two words is not. The keywords are compared over their own length and in any
// case. Indexing p[0] is valid because words never returns an empty word.
bool oldformat(const std::vector<std::string> &w) {
    if (w.size() < 4) return false;
    const std::string &p = w[3];
    if (p[0] == '=') return true;
    for (const char *k : {"none", "even", "space", "mark", "odd"})
        if (strncasecmp(p.c_str(), k, std::strlen(k)) == 0) return true;
    return false;
}

bool startsnocase(const std::string &s, const std::string &with) {
    return s.size() >= with.size() && strncasecmp(s.c_str(), with.c_str(), with.size()) == 0;
}

// An exact, case-sensitive match; null slots are passed over.
bool inlist(char *const *list, int n, const std::string &v) {
    for (int i = 0; i < n; i++)
        if (list[i] && v == list[i]) return true;
    return false;
}

void freeslots() {
    // The bound is inclusive because the arrays have MAXDNUMS + 1 slots.
    for (int i = 0; i <= MAXDNUMS; i++) {
        makestr(&dn_p[i], nullptr);
        makestr(&dn_p2[i], nullptr);
        dn_x[i] = 0;
    }
    dncount = 0;
}

}  // namespace

// Drops the numbers of the last lookup but leaves d_name as it was.
void dnclear() { freeslots(); }

// Expands text through zzstring into at most max characters. room counts the terminator too, and
// the last byte is forced to NUL so that a result filling the buffer still ends inside it. A
// failed expansion gives an empty string.
std::string dialeval(const std::string &text, int max) {
    std::vector<char> buf(static_cast<size_t>(max) + 1);
    char *bp = buf.data();
    int room = max + 1;
    if (zzstring(text.c_str(), &bp, &room) < 0) return "";
    buf[static_cast<size_t>(max)] = '\0';
    return buf.data();
}

void setlist(char **list, int *count, int max, char *const *w, int n) {
    // Goes through all max slots, not just n, so that a shorter list leaves no entries of the
    // previous one behind. Words beyond max are dropped.
    for (int i = 0; i < max; i++) makestr(&list[i], i < n ? w[i] : nullptr);
    *count = n < max ? n : max;
}

const char *getdname() { return d_name ? d_name : ""; }

// Gives the number as it stands in the directory, not the converted one; an index outside the
// found range gives "" rather than null.
const char *getdnum(int n) {
    if (n < 0 || n >= dncount || n > MAXDNUMS) return "";
    return dn_p[n] ? dn_p[n] : "";
}

// Returns 0 when the file was rewritten in the current format and -1 otherwise. The rename comes
// before the writing because opening name with "w" would otherwise truncate the original.
int ddcvt(const char *name) {
    if (!name || !*name) return -1;
    char *newname = nullptr;
    znewn(name, &newname);
    if (!newname) return -1;
    std::string saved = newname;
    if (zrename(name, saved.c_str()) < 0) {
        vxxperror(saved.c_str());
        return -1;
    }
    FILE *in = std::fopen(saved.c_str(), "r");
    if (!in) {
        vxxperror(saved.c_str());
        return -1;
    }
    struct stat st {};
    // The mode is taken from the renamed file, since nothing exists under the old name until the
    // next fopen creates it.
    bool havemode = stat(saved.c_str(), &st) == 0;
    FILE *out = std::fopen(name, "w");
    if (!out) {
        vxxperror(name);
        std::fclose(in);
        return -1;
    }
    // The converted directory keeps the old one's permissions.
    if (havemode) chmod(name, st.st_mode & 07777);
    vxxprintf("\nSaving old directory as %s.\nConverting %s...", saved.c_str(), name);
    std::fprintf(out, "; %s - Tolvex dialing directory\n", name);
    std::fprintf(out, "%-16s %-20s ; %5s %-6s ; %s\n", "; Name", "Number", "Speed", "Parity",
                 "Comment");
    char buf[1024];
    while (std::fgets(buf, sizeof buf, in)) {
        std::string line = buf;
        // No newline means either a line longer than the buffer or a last line without one; in the
        // second case the skipping loop meets EOF at once.
        bool whole = !line.empty() && line.back() == '\n';
        // A longer line is read to its end; what does not fit is dropped.
        if (!whole) {
            int c;
            while ((c = std::fgetc(in)) != EOF && c != '\n') {}
        }
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.pop_back();
        if (line.empty()) {
            std::fprintf(out, "\n");
            continue;
        }
        // The fifth word takes the rest of the line, so a remark keeps its spaces. Short lines are
        // then padded with empty words because the fprintf below reads all five.
        auto w = words(line, 5, true);
        while (w.size() < 5) w.emplace_back();
        // Speed and parity move behind a ';', so "bob 5551234 2400 even" becomes "bob 5551234 ;
        // 2400 even" apart from padding. Parity is then no longer the fourth word, and oldformat
        // does not take the line for an old one again.
        std::fprintf(out, "%-16s %-20s ; %5s %-6s %s\n", w[0].c_str(), w[1].c_str(),
                     w[2].c_str(), w[3].c_str(), w[4].c_str());
    }
    vxxprintf(" OK\n\n");
    std::fclose(in);
    std::fclose(out);
    return 0;
}

// Returns the count of numbers found, 0 for none, -1 for a missing name, no directories or mixed
// formats, and -2 for an ambiguous name. The numbers stay in dn_p and the entry's name in d_name
// until the next lookup clears them.
int ludial(const char *name, const char *mode) {
    if (!name || !*name || ndialdir < 1) return -1;
    std::string want = name;
    bool lookup = mode && *mode == 'o';
    // The first pass accepts any entry whose name begins with the wanted one; the second, if
    // needed, wants the full name. For "bob" with entries "Bob" and "Bobby", the second name
    // restarts the scan and only "Bob" is kept. With "Bobby" and "Bobcat" the exact pass finds
    // nothing and the result is -2.
    bool exact = false;
    bool first = true;
    freeslots();
    makestr(&d_name, nullptr);
again:
    for (int f = 0; f < ndialdir; f++) {
        if (!dialdir[f]) continue;
        FILE *fp = std::fopen(dialdir[f], "r");
        if (!fp) {
            vxxperror(dialdir[f]);
            continue;
        }
        if (dialdpy && first) vxxprintf("Opening: %s...\n", dialdir[f]);
        dirline = 0;
        bool isold = false, comments = false, decided = false;
        char buf[1024];
        for (;;) {
            int r = getnct(buf, sizeof buf - 1, fp, 1);
            if (r == -1) break;
            if (r < 0) break;
            std::string line = buf;
            if (line.empty()) continue;
            auto w = words(line, 5, false);
            if (w.empty()) continue;
            if (w[0][0] == ';') {
                // A line starting with ';' counts as a sign of the new format in the check for
                // mixed entries below.
                comments = true;
                continue;
            }
            if (w.size() < 2) continue;
            bool plus = w[1][0] == '+';
            bool old = oldformat(w);
            // Once a file has shown an old-format line, a + number or an earlier ';' line
            // contradicts it, as both belong to the new format. The whole lookup then ends, not
            // just this file.
            if (old || isold) {
                if (plus || comments) {
                    vxxprintf("\nERROR: You seem to have old- and new-format entries mixed "
                              "in your\n");
                    vxxprintf("dialing directory.  You'll have to edit it by hand to convert "
                              "it to the\n");
                    vxxprintf("new format.  Type HELP DIAL for further information.\n\n");
                    std::fclose(fp);
                    return -1;
                }
            }
            if (old && !isold) {
                isold = true;
                // Allows one conversion attempt each time the file is opened: a successful one
                // clears isold, and without decided another old-looking line would start it again.
                if (!decided) {
                    decided = true;
                    int yes = 0;
                    if (dialcvt == 2) {
                        std::string pre = "WARNING: Old-style dialing directory detected:\n" + line;
                        yes = uq_ok(pre.c_str(), "Shall I convert it for you? ", 3) > 0;
                    } else if (dialcvt == 1) {
                        yes = 1;
                    }
                    if (yes) {
                        // The file must be closed before ddcvt renames and rewrites it. On success
                        // it is reopened and read from the top with the format flags reset; on
                        // failure isold stays set, so only the first two words of each line are
                        // used.
                        std::fclose(fp);
                        if (ddcvt(dialdir[f]) == 0 && (fp = std::fopen(dialdir[f], "r"))) {
                            isold = false;
                            comments = false;
                            dirline = 0;
                            continue;
                        }
                        vxxprintf("  Sorry, can't convert.");
                        vxxprintf("  Will ignore speed and parity fields, continuing...\n\n");
                        // The file is read again from where it is now, or not at all.
                        if (!fp) fp = std::fopen(dialdir[f], "r");
                        if (!fp) break;
                    } else if (dialcvt == 2) {
                        vxxprintf("  OK, will ignore speed and parity fields, "
                                  "continuing...\n\n");
                    }
                }
            }
            std::string entry, number;
            if (isold) {
                entry = w[0];
                number = w[1];
            } else {
                // In the new format the number is everything after the name, so it may hold
                // blanks: "office +1 (212) 555 1234" gives the number "+1 (212) 555 1234". The
                // words in w would have cut it at the first blank.
                size_t i = 0;
                while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
                size_t b = i;
                while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
                entry = line.substr(b, i - b);
                while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) i++;
                number = line.substr(i);
                while (!number.empty() && static_cast<unsigned char>(number.back()) <= ' ')
                    number.pop_back();
                if (number.empty()) continue;
            }
            if (!startsnocase(entry, want)) continue;
            if (exact && entry.size() != want.size()) continue;
            // d_name is the name of the first match. Comparing without case lets lines named "Bob"
            // and "BOB" add up as numbers of one entry.
            if (d_name && strcasecmp(d_name, entry.c_str()) != 0) {
                // Another entry's name also begins with the wanted one.
                if (!exact) {
                    std::fclose(fp);
                    // The numbers gathered by prefix must go before the restart, or they would be
                    // counted together with those of the exact pass.
                    freeslots();
                    makestr(&d_name, nullptr);
                    exact = true;
                    first = false;
                    goto again;
                }
                continue;
            }
            // One match more than fits ends the search; the first MAXDNUMS are kept and returned.
            if (dncount >= MAXDNUMS) {
                vxxprintf("Warning: %d matches found, %d max\n", dncount, MAXDNUMS);
                std::fclose(fp);
                return dncount;
            }
            if (!d_name) makestr(&d_name, entry.c_str());
            makestr(&dn_p[dncount++], number.c_str());
        }
        std::fclose(fp);
    }
    first = false;
    // The exact pass runs only after two different names matched, so finding nothing here means
    // the wanted name is just a common beginning.
    if (exact && dncount == 0) {
        vxxprintf(" Lookup: \"%s\" - ambiguous%s\n", want.c_str(),
                  lookup ? "" : " - dialing skipped");
        return -2;
    }
    return dncount;
}

// Drops one leading 0 from the area code for the listed countries, where it is dialed only inside
// the country: "44" with "0171" gives "171". The result may point into ac, so it lives no longer
// than the caller's string.
const char *chk_ac(const char *cc, const char *ac) {
    static constexpr const char *drop0[] = {"27", "30", "31", "33", "36", "39", "41", "42", "43",
                                            "44", "48", "49", "55", "351", "352", "358", "972"};
    if (!ac) return "";
    if (!cc || *ac != '0') return ac;
    for (const char *c : drop0)
        if (std::strcmp(c, cc) == 0) return ac + 1;
    return ac;
}

// Returns 0 for the home area, 1 for long distance and 2 for a local call that needs its area
// code. A code in diallcac gives 2 even if it is the home area, and dialfld overrides both.
int callisld(const char *lac, const char *ac) {
    if (dialfld) return 1;
    bool listed = inlist(diallcac, nlocalac, nz(ac));
    if (lac && ac && std::strcmp(lac, ac) == 0) return listed ? 2 : 0;
    return listed ? 2 : 1;
}

namespace {

// Converts one number; the dial string and class, or false after a message (quiet: none).
bool convert(const std::string &num, bool quiet, bool prefixes, bool suffixes, std::string &out,
             int &cls) {
    // Outside calls are built from the outside in: P for the PBX, N, the prefix of the call class,
    // the digits, the class suffix, then S. Parts that are switched off become empty strings, so
    // the joins below need no tests of their own.
    std::string P = prefixes ? nz(dialpxo) : "", N = prefixes ? nz(dialnpr) : "";
    std::string S = suffixes ? nz(dialsfx) : "";
    auto pre = [&](const char *s) { return prefixes ? nz(s) : std::string(); };
    auto suf = [&](const char *s) { return suffixes ? nz(s) : std::string(); };
    auto setsfx = [&](const std::string &s) { vxstrncpy(pdsfx, s.c_str(), sizeof pdsfx); };
    dialtype = -1;
    if (num.empty()) {
        vxxprintf("Error - No phone number to convert\n");
        return false;
    }
    if (num.size() > 200) {
        vxxprintf("?Too long: \"%s...\"\n", num.substr(0, 39).c_str());
        return false;
    }
    // Without a + nothing is known about country or area, so the text is dialed as written between
    // P, N and S. It needs no country code, which is why this comes before that check.
    if (num[0] != '+') {
        cls = 3;
        out = P + N + num + S;
        dialtype = 0;
        return true;
    }
    if (!diallcc || !*diallcc) {
        if (!quiet) vxxprintf("Error - prior SET DIAL COUNTRY-CODE command required\n");
        return false;
    }
    std::string lcc = diallcc, lac = nz(diallac);
    std::string cc, ac, rest;
    size_t i = 1;
    // Splits "+1(212)555-1234" into cc "1", ac "212" and rest "555-1234". Without a '(' the loop
    // runs to the end, and without a ')' rest stays empty; both cases fall through to the
    // digits-only part.
    for (; i < num.size() && num[i] != '('; i++)
        if (std::isdigit(static_cast<unsigned char>(num[i])) && cc.size() < 128) cc += num[i];
    bool haveac = false;
    if (i < num.size() && num[i] == '(') {
        for (i++; i < num.size() && num[i] != ')'; i++)
            if (std::isdigit(static_cast<unsigned char>(num[i])) && ac.size() < 24) ac += num[i];
        if (i < num.size()) i++;
        haveac = true;
        while (i < num.size() && num[i] == ' ') i++;
        rest = num.substr(i);
    }
    auto nointl = [&]() {
        if (!quiet) vxxprintf("Error - No international dialing prefix defined\n");
        return false;
    };
    // An internal PBX call: the number after the exchange behind the inside prefix.
    auto internal = [&](const std::string &xch, const std::string &after) {
        // P is left out because the call does not leave the PBX. matchpxx is set before dialeval
        // runs, so that an expression in dialpxi that reads it gets the current exchange. Only a
        // prefix starting with \v or \f, in either case, is evaluated.
        cls = 0;
        dialtype = 0;
        makestr(&matchpxx, xch.c_str());
        std::string ip = nz(dialpxi);
        if (ip.size() >= 2 && ip[0] == '\\' && std::strchr("vVfF", ip[1])) ip = dialeval(ip, 32);
        out = N + ip + after + S;
        return true;
    };
    if (haveac && !rest.empty()) {
        ac = chk_ac(cc.c_str(), ac.c_str());
        size_t k = 0;
        while (k < rest.size() && (rest[k] == '-' || rest[k] == '.')) k++;
        rest = rest.substr(k);
        // With lcc "1" and dialixp "011", "+44(0171)5551234" has already lost its 0 in chk_ac and
        // becomes "011441715551234" plus the other prefixes and suffixes. Without an international
        // prefix the call can't be built.
        if (cc != lcc) {
            if (!dialixp || !*dialixp) return nointl();
            cls = 5;
            out = P + N + pre(dialixp) + cc + ac + rest + suf(dialixs) + S;
            setsfx(suf(dialixs) + S);
            dialtype = cls;
            return true;
        }
        int ld = callisld(lac.c_str(), ac.c_str());
        if ((ld == 1 || ld == 2) && lcc == "1" && lac.empty() && !quiet)
            vxxprintf("WARNING - Prior SET DIAL AREA-CODE needed\n");
        if (ld == 2) {
            // A local call across areas: the local prefix and suffix, but the area code is still
            // dialed.
            cls = 2;
            out = P + N + pre(diallcp) + ac + rest + suf(diallcs) + S;
            setsfx(suf(diallcs) + S);
        } else if (ld == 1 && inlist(dialtfc, ntollfree, ac)) {
            // Toll-free codes take dialtfp, or the long-distance prefix if that is empty, and get
            // no long-distance suffix.
            cls = 1;
            out = P + N + pre(dialtfp && *dialtfp ? dialtfp : dialldp) + ac + rest + S;
            setsfx(S);
        } else if (ld == 1) {
            // From area 212 with dialldp "1", "+1(415)5551234" gives "14155551234".
            cls = 4;
            out = P + N + pre(dialldp) + ac + rest + suf(diallds) + S;
            setsfx(suf(diallds) + S);
        } else {
            cls = 2;
            // The local-call suffix goes on when prefixes, not suffixes, are on.
            std::string lcs = prefixes ? nz(diallcs) : "";
            if (prefixes && ndialpxx > 0) {
                for (int x = 0; x < ndialpxx; x++) {
                    // An exchange must be shorter than the number, so that an extension is left to
                    // dial: "5551" against "5551234" leaves "234". The first match in the list
                    // wins.
                    std::string e = nz(dialpxx[x]);
                    if (!e.empty() && e.size() < rest.size() && startsnocase(rest, e))
                        return internal(e, rest.substr(e.size()));
                }
                out = P + N + pre(diallcp) + rest + lcs + S;
            } else {
                out = N + pre(diallcp) + rest + lcs + S;
            }
            setsfx(lcs + S);
        }
        dialtype = cls;
        return true;
    }
    // Digits only.
    std::string D;
    for (char c : num)
        if (std::isdigit(static_cast<unsigned char>(c)) && D.size() < 255) D += c;
    int local = 0;   // 1 same area, 2 a local call with its area code
    size_t matched = 0;
    // No parentheses mark the area code here, so it is found by comparing the leading digits with
    // the country code plus each known area code. The diallcac entries come first, since their
    // calls keep the area code. With dialfld set nothing is local.
    if (!dialfld) {
        for (int x = 0; x < nlocalac && !local; x++) {
            std::string p = lcc + nz(diallcac[x]);
            if (diallcac[x] && D.compare(0, p.size(), p) == 0) {
                local = 2;
                matched = p.size();
            }
        }
        if (!local) {
            std::string p = lcc + lac;
            if (D.compare(0, p.size(), p) == 0) {
                local = 1;
                matched = p.size();
            }
        }
    }
    // Numbers without parentheses report dialtype 0 whatever class goes into cls, unlike the
    // parenthesised form above.
    dialtype = 0;
    if (!local) {
        // Same country: its code is cut off and the long-distance prefix takes its place. In the
        // international case below, D keeps the country code because it must be dialed.
        if (D.compare(0, lcc.size(), lcc) == 0) {
            cls = 4;
            out = P + N + pre(dialldp) + D.substr(lcc.size()) + suf(diallds) + S;
            setsfx(suf(diallds) + S);
            return true;
        }
        if (!dialixp || !*dialixp) return nointl();
        cls = 5;
        out = P + N + pre(dialixp) + D + suf(dialixs) + S;
        setsfx(suf(dialixs) + S);
        return true;
    }
    std::string after = D.substr(matched);
    for (int x = 0; x < ndialpxx; x++) {
        std::string e = nz(dialpxx[x]);
        if (!e.empty() && e.size() < after.size() && after.compare(0, e.size(), e) == 0)
            return internal(e, after.substr(e.size()));
    }
    cls = 2;
    // With country 1 and home area 212, "+12125551234" leaves "5551234"; with 718 listed in
    // diallcac, "+17185551234" loses only the country code and leaves "7185551234".
    std::string digits = local == 1 ? after : D.substr(lcc.size());
    out = P + N + pre(diallcp) + digits + suf(diallcs) + S;
    setsfx(suf(diallcs) + S);
    return true;
}

}  // namespace

// Converts slot n and returns 0, or -1 on failure. The old dial string is cleared first, so a
// failure can't leave the result of an earlier call in dn_p2. A mode starting with 'o' quiets the
// messages about missing settings, but those for an empty or overlong number still appear.
int dncvt(int n, const char *mode, int prefixes, int suffixes) {
    if (n < 0 || n > MAXDNUMS) return -1;
    makestr(&dn_p2[n], nullptr);
    std::string out;
    int cls = 3;
    if (!convert(nz(dn_p[n]), mode && *mode == 'o', prefixes, suffixes, out, cls)) {
        dialtype = -1;
        return -1;
    }
    if (out.size() > 255) out.resize(255);
    makestr(&dn_p2[n], out.c_str());
    dn_x[n] = cls;
    return 0;
}

// Returns a static buffer that the next call overwrites, so callers must copy what they keep. A
// null, empty or unconvertible number gives "". Like dncvt, it changes the side results left by
// convert.
const char *pncvt(const char *number) {
    static char result[127];
    std::string out;
    int cls = 3;
    result[0] = '\0';
    if (!number || !*number) return result;
    if (!convert(number, true, 1, 1, out, cls)) return result;
    vxstrncpy(result, out.c_str(), sizeof result);
    return result;
}

void dialccdefaults(bool startup) {
    if (!diallcc || !*diallcc) return;
    // Only empty settings are filled, so whatever was set explicitly survives.
    auto dflt = [](char **s, const char *v) {
        if (!*s || !**s) makestr(s, v);
    };
    if (std::strcmp(diallcc, "1") == 0) {
        dflt(&dialldp, "1");
        dflt(&dialtfp, "1");
        dflt(&dialixp, "011");
        if (ntollfree == 0) {
            char *tf[] = {const_cast<char *>("800"), const_cast<char *>("888"),
                          const_cast<char *>("877"), const_cast<char *>("866")};
            setlist(dialtfc, &ntollfree, MAXTOLLFREE, tf, 4);
        }
    } else if (startup && std::strcmp(diallcc, "358") == 0) {
        // Year, month and day have fixed widths, so strcmp orders the strings as dates; the newer
        // prefixes apply from the day after the one compared. When not starting up, this country
        // gets the general "0" and "00" below.
        char today[16];
        std::time_t t = std::time(nullptr);
        std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&t));
        bool later = std::strcmp(today, "19961011") > 0;
        dflt(&dialldp, later ? "9" : "0");
        dflt(&dialixp, later ? "990" : "00");
    } else {
        dflt(&dialldp, "0");
        dflt(&dialixp, "00");
    }
}

void getdialenv() {
    // A variable that is set but empty counts as not set.
    auto env = [](const char *name) -> const char * {
        const char *v = std::getenv(name);
        return v && *v ? v : nullptr;
    };
    auto split = [](const char *v, size_t max) {
        return words(v ? v : "", max, false);
    };
    auto tolist = [](const std::vector<std::string> &w, char **list, int *count, int max) {
        std::vector<char *> p;
        for (const auto &s : w) p.push_back(const_cast<char *>(s.c_str()));
        setlist(list, count, max, p.data(), static_cast<int>(p.size()));
    };
    if (const char *v = env("T_DIAL_DIRECTORY")) {
        // Names are split at blanks, so a path containing a space would become two entries.
        auto w = split(v, 30);
        tolist(w, dialdir, &ndialdir, MAXDDIR);
    }
    if (const char *v = env("T_COUNTRYCODE")) makestr(&diallcc, v);
    if (const char *v = env("T_LD_PREFIX")) makestr(&dialldp, v);
    if (const char *v = env("T_INTL_PREFIX")) makestr(&dialixp, v);
    if (const char *v = env("T_TF_PREFIX")) makestr(&dialtfp, v);
    if (const char *v = env("T_DIAL_METHOD")) {
        int x = lookup(dialmtab, v, ndialmtab, nullptr);
        // An unknown method name gives a negative value and leaves both settings as they were.
        if (x == 9) {
            dialmauto = 1;
            dialmth = 0;
        } else if (x >= 0) {
            dialmauto = 0;
            dialmth = x;
        }
    }
    if (const char *v = env("T_TF_AREACODE")) tolist(split(v, 7), dialtfc, &ntollfree, MAXTOLLFREE);
    static const std::vector<std::string> tone = {"1",  "31", "32", "33", "352", "353", "354",
                                                  "358", "39", "44", "45", "46", "47", "49"};
    tolist(tone, dialtocc, &ndialtocc, MAXTPCC);
    tolist({}, dialpucc, &ndialpucc, MAXTPCC);
    // Must follow the reading of the country code, prefixes and toll-free codes. With
    // T_COUNTRYCODE=1 alone dialixp becomes "011", but a T_INTL_PREFIX of "00" stays.
    dialccdefaults(true);
    if (const char *v = env("T_AREACODE")) makestr(&diallac, v);
    if (const char *v = env("T_PBX_OCP")) makestr(&dialpxo, v);
    if (const char *v = env("T_PBX_ICP")) makestr(&dialpxi, v);
    if (const char *v = env("T_PBX_XCH")) tolist(split(v, 8), dialpxx, &ndialpxx, MAXPBXEXCH);
}

// Reads a list of names for the dialing directories (kind 0), the network directories (1) or the
// getpath list (2). The names are gathered locally and stored only after the whole command has
// parsed, so an error leaves the old list untouched.
int parsdir(int kind) {
    const size_t max = kind == 2 ? MAXGETPATH : 32;
    std::vector<std::string> names;
    for (;;) {
        char *s = nullptr;
        int several = 0, x;
        if (kind == 2) {
            x = cmdir("Directory name", "", &s, xxstring);
        } else {
            std::string home = homepath();
            x = cmifip("Names of one or more directory files, separated by spaces", "", &s,
                       &several, 0, home.c_str(), xxstring);
        }
        // No further name was given, so the end of the command is confirmed. If none was given at
        // all, the list ends up empty.
        if (x == -3) {
            if ((x = cmcfm()) < 0) return x;
            break;
        }
        if (x < 0) return x;
        std::string name = s ? s : "";
        if (several || iswild(name.c_str())) {
            vxxprintf("?Wildcards not allowed\n");
            return -9;
        }
        if (kind == 2) {
            if (!isdir(name.c_str())) {
                vxxprintf("?Not a directory - %s\n", name.c_str());
                return -9;
            }
            // Directories get the current system's path separator at the end unless they already
            // have it; with no known system they stay as typed.
            const sysid_entry *me = myindex >= 0 ? &sysidlist[myindex] : nullptr;
            if (me && me->path_flag && me->path_sep && (name.empty() || name.back() != me->path_sep))
                name += me->path_sep;
        } else if (name[0] != '/') {
            // A full path keeps the entry valid after a change of the current directory. If zfnqfp
            // fails, the name is kept as typed.
            char full[4097];
            if (zfnqfp(name.c_str(), sizeof full, full)) name = full;
        }
        if (names.size() == max) {
            vxxprintf("?Too many directories - %d max\n", static_cast<int>(max));
            return -9;
        }
        names.push_back(name);
        if (cmflgs == 1) break;   // that name ended the command
    }
    char **list = kind == 0 ? dialdir : kind == 1 ? netdir : getpath;
    int &count = kind == 0 ? ndialdir : kind == 1 ? nnetdir : ngetpath;
    // Slots beyond the new names are cleared too, so nothing of a longer earlier list remains.
    for (size_t i = 0; i < max; i++) makestr(&list[i], i < names.size() ? names[i].c_str() : nullptr);
    count = static_cast<int>(names.size());
    success = 1;
    return 1;
}
