// The server's answers to REMOTE commands (see srvreply.h).
//
// A text reply is a send of one pseudo-file: xflg set, the header text in cmdstr, and the
// bytes from a generator (funcstr/funcptr), a string (memstr/memptr) or a command's output
// on the input-file channel.  The generators hand out funcbuf one byte at a time and fill
// it again with the next line when it runs out.
#include "protocol/srvreply.h"

#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "protocol/xferdisp.h"
#include "core/ztvdb.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/permit.h"
#include "core/timers.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "core/keywords.h"
#include "protocol/datacode.h"
#include "protocol/interpops.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "protocol/sendfile.h"
#include "protocol/server.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"
#include "protocol/window.h"
#include "protocol/xferfile.h"
#include "protocol/xfersettings.h"

// The generators keep their place in these globals, so one text reply can be under way at a time:
// starting another overwrites the current line, the help row and the totals of the first.
int srvcmdn = 0;
char funcbuf[8256] = "";
int funcnxt = 0, funclen = 0;
int srvhlpnum = 0;
long nfiles = 0, ndirs = 0, nbytes = 0;
int sd_hdg = 0, sd_bkp = 1, sd_dot = 0;
const char *endline = "\n";
int logtries = 0;
char vxmkdbuf[4097] = "";
const char *SPACMD = "df ";
const char *SPACM2 = "df ";
const char *WHOCMD = "who ";

namespace {

int nxpnd = 0;               // matches still to list or delete
// An empty funcbuf can mean that the next line is due or that everything has been sent. This flag
// tells the two apart, so a closing line put in funcbuf is still handed out before the generator
// returns -1.
bool gen_done = false;       // the generator's last line went out
constexpr size_t CMDMAX = 1024;   // a command with its argument

// The next byte of funcbuf; false when it is used up.
bool funcbyte(int *c) {
    // The byte is widened as unsigned, so 0xFF comes out as 255 and can't be taken for the -1 that
    // ends a generator.
    if (funcnxt >= funclen) return false;
    *c = static_cast<unsigned char>(funcbuf[funcnxt++]);
    return true;
}

// The length is measured after the copy, so a line cut to the size of funcbuf doesn't claim more
// bytes than are there. An empty text leaves funclen 0: funcbyte fails at once and the generator's
// loop goes on to its next step.
void setfunc(const std::string &s) {
    vxstrncpy(funcbuf, s.c_str(), sizeof funcbuf);
    funcnxt = 0;
    funclen = static_cast<int>(std::strlen(funcbuf));
}

// Starts a text reply with the header text and the bytes of the generator.
int textreply(const char *header, source_fn gen) {
    // The caller has already put any first line in funcbuf and reset gen_done where its generator
    // uses it. Every source flag is set before sinit, because memstr or funcstr left over from an
    // earlier reply would select the wrong source of bytes.
    vxstrncpy(cmdstr, header, sizeof cmdstr);
    xflg = 1;
    binary = 0;
    nfils = 0;
    memstr = 0;
    funcstr = gen ? 1 : 0;
    funcptr = gen;
    first = 1;
    return sinit() ? 1 : 0;
}

std::string fmt(const char *f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char *f, ...) {
    // The same size as funcbuf, so a text that fits here also fits there; vsnprintf cuts a longer
    // one and still terminates it.
    char buf[8256];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(buf, sizeof buf, f, ap);
    va_end(ap);
    return buf;
}

// The name as given must be its own last component.
bool plainname(const char *name) {
    char *p;
    // For "sub/a.txt" the last component is "a.txt", which differs from the whole name, so the
    // answer is false; "a.txt" alone passes. Null is treated as an empty name.
    zstrip(name ? name : "", &p);
    return std::strcmp(name ? name : "", p) == 0;
}

}  // namespace

// The views point into srvcmd, so a caller must copy what it needs before that buffer is used
// again. Example: K#foo"ab has length 8. At position 1 '#' stands for 3, giving "foo" and position
// 5; there '"' stands for 2, giving "ab" and position 8, so the count is 2.
int srvfields(std::string_view f[SRVFIELDS]) {
    // Fields that were not sent stay empty views, so callers can read all three without looking at
    // the count.
    for (int i = 0; i < SRVFIELDS; i++) f[i] = {};
    int len = srvcmdn;
    if (!srvcmd || len < 0) return -1;
    int pos = 1, n = 0;
    while (pos < len && n < SRVFIELDS) {
        unsigned char c = static_cast<unsigned char>(srvcmd[pos]);
        if (c == 0) break;                     // no more fields
        // A blank is also what tochar(0) gives, so an empty field can only stand last. As pos is
        // below len, the length computed here can't drop under zero; a blank at the very end gives
        // an empty view.
        if (c == ' ') {                        // a long field: the rest of the data
            f[n++] = std::string_view(srvcmd + pos + 1, static_cast<size_t>(len - pos - 1));
            break;
        }
        // A control character would decode to a negative length, so it is refused before the
        // arithmetic below.
        if (c < ' ') return -1;
        int k = unchar(c);
        // K#fo has length 4, but its field would end at 1 + 1 + 3 = 5, so the whole command is
        // refused rather than the field shortened.
        if (pos + 1 + k > len) return -1;
        f[n++] = std::string_view(srvcmd + pos + 1, static_cast<size_t>(k));
        pos += 1 + k;
    }
    // The first two fields name files, users and parameters; only the third (a value to
    // assign, a name to query) may run longer.
    for (int i = 0; i < n && i < 2; i++)
        if (f[i].size() > SRVNAMEMAX) return -1;
    return n;
}

// ---- Help ------------------------------------------------------------------------------

const char *xnm(int perm) {
    // Bit 0 permits local use and bit 1 remote use. The service daemon's clients are remote, so
    // there only bit 1 counts: a value of 1 reads "Local only" in an ordinary server and
    // "Disabled" in the daemon.
    int x = perm & 3;
    if (inserver) return x >= 2 ? "Enabled" : "Disabled";
    switch (x) {
    case 0: return "Disabled";
    case 1: return "Local only";
    case 2: return "Remote only";
    default: return "Enabled";
    }
}

namespace {

// perm points at the setting instead of holding its value, so a row shows the permission in force
// when it is printed. A null text marks the row whose wording nxthlp picks from xfinish.
struct helprow {
    const char *name;
    const int *perm;
    bool daemonoff;           // shown disabled as the service daemon
    const char *text;
};

const helprow helptab[] = {
    {"GET", &en_get, false, "Transfer file(s) from server to client."},
    {"SEND", &en_sen, false, "Transfer file(s) from client to server."},
    {"MAIL", &en_mai, true, "Send file(s) as e-mail."},
    {"REMOTE ASSIGN", &en_asg, false, "Assign value to server variable or macro."},
    {"REMOTE CD", &en_cwd, false, "Change server's directory."},
    {"REMOTE COPY", &en_cpy, false, "Copy a file on the server."},
    {"REMOTE DELETE", &en_del, false, "Delete a file on the server."},
    {"REMOTE DIRECTORY", &en_dir, false, "List files on the server."},
    {"REMOTE EXIT", &en_xit, false, "Exit from Tolvex server program."},
    {"REMOTE HOST", &en_hos, true, "Execute a shell command on the server."},
    {"REMOTE PRINT", &en_pri, true, "Send a file to the server for printing."},
    {"REMOTE QUERY", &en_que, false, "Get value of server variable or macro."},
    {"REMOTE MKDIR", &en_mkd, false, "Create a directory on the server."},
    {"REMOTE RMDIR", &en_rmd, false, "Remove a directory on the server."},
    {"REMOTE RENAME", &en_ren, false, "Rename a file on the server."},
    {"REMOTE SET", &en_set, false, "Set a parameter on the server"},
    {"REMOTE SPACE", &en_spa, false, "Inquire about disk space on the server."},
    {"REMOTE TYPE", &en_typ, false, "Display a server file on your screen."},
    {"REMOTE WHO", &en_who, true, "List who is logged in to the server."},
    {"FINISH", &en_fin, false, nullptr},
    {"BYE", &en_bye, false, "Log the server out and disconnect."},
};
constexpr int NHELP = static_cast<int>(sizeof helptab / sizeof helptab[0]);

}  // namespace

int nxthlp() {
    int c;
    while (!funcbyte(&c)) {
        if (gen_done) return -1;
        // Row 0 is the heading, row 1 the login notice and row r from 2 on is helptab[r - 2]. With
        // the 21 entries here row 22 is the last of the table, and row 23 sets gen_done.
        int row = srvhlpnum++;
        if (row == 0) {
            setfunc("Client Command     Status        Description\n");
        } else if (row == 1) {
            // Without a login requirement this sets an empty line, which sends nothing and lets
            // the loop go straight on to the first table row.
            setfunc(qneedlogin() ? " REMOTE LOGIN       required\n" : "");
        } else if (row - 2 < NHELP) {
            const helprow &h = helptab[row - 2];
            int perm = (h.daemonoff && inserver) ? 0 : *h.perm;
            const char *text = h.text ? h.text
                             : xfinish ? "Exit from Tolvex server program."
                                       : "Return the server to its command prompt.";
            bool last = row - 2 == NHELP - 1;
            setfunc(fmt(" %-19s%-14s%s\n%s", h.name, xnm(perm), text, last ? "\n" : ""));
        } else {
            // No new line is set, so funcbyte fails again and the test at the top of the loop
            // returns -1.
            gen_done = true;
        }
    }
    return c;
}

int sndhlp() {
    // versio begins with the program's name already.
    std::string head = fmt("%s,%s\n\n", versio ? versio : "Tolvex", vxxsys);
    if (inserver) head += "Internet Tolvex Service (EXPERIMENTAL)\n\n";
    // The title goes into funcbuf before the reply starts, so nxthlp hands it out first and only
    // then counts from row 0.
    setfunc(head);
    srvhlpnum = 0;
    gen_done = false;
    return textreply("REMOTE HELP", nxthlp);
}

// ---- TYPE ------------------------------------------------------------------------------

int nxttype() {
    // This generator bypasses funcbuf and gen_done and reads the open file directly. Any negative
    // result ends the reply and closes the channel that sndtype opened.
    int c = zgetbyte();
    if (c < 0) {
        zclose(ZINFILE);
        return -1;
    }
    return c;
}

int sndtype(const char *name) {
    if (!name || !*name || isdir(name)) return 0;
    if (zopeni(ZINFILE, name) <= 0) return 0;
    zincnt = 0;
    i_isopen = 1;
    // If the send can't start, nxttype won't be called to close the file, so the channel and its
    // flag are undone here.
    if (!textreply("type", nxttype)) {
        zclose(ZINFILE);
        i_isopen = 0;
        return 0;
    }
    return 1;
}

int sndstring(const char *text) {
    vxstrncpy(cmdstr, versio ? versio : "", sizeof cmdstr);
    xflg = 1;
    binary = 0;
    nfils = 0;
    funcstr = 0;
    funcptr = nullptr;
    memstr = 1;
    // Only the pointer is kept, so the text must stay in place and unchanged until it has been
    // sent. srv_query therefore passes querybuf and not its local string.
    memptr = const_cast<char *>(text ? text : "");
    first = 1;
    return sinit() ? 1 : 0;
}

// ---- DIRECTORY -------------------------------------------------------------------------

namespace {

// "yyyymmdd hh:mm:ss" as "yyyy-mm-dd hh:mm:ss".
std::string listdate(const char *d) {
    // A full date has 17 characters. The nine from index 8 are the blank and the time, so they are
    // copied unchanged after the hyphenated date; null or a shorter text gives the zero date.
    if (!d || std::strlen(d) < 17) return "0000-00-00 00:00:00";
    return std::string(d, 4) + "-" + std::string(d + 4, 2) + "-" + std::string(d + 6, 2) +
           std::string(d + 8, 9);
}

// A digit must follow the first tilde: "a.txt.~3~" matches, "a.txt~" does not.
bool backupname(const char *name) { return vxmatch("*.~[0-9]*~", name, 1, 0) != 0; }

}  // namespace

int nxtdir() {
    int c;
    while (!funcbyte(&c)) {
        if (gen_done) return -1;
        // With the list used up, gen_done is set before the summary is stored. The summary is
        // handed out by the next pass of the loop, and the pass after it returns -1. Without a
        // heading there is no summary and the end comes at once.
        if (nxpnd <= 0) {
            gen_done = true;
            diractive = 0;
            if (!sd_hdg) return -1;
            bool any = ndirs || nfiles || nbytes;
            setfunc(fmt("%sSummary: %ld director%s, %ld file%s, %ld byte%s%s", any ? endline : "",
                        ndirs, ndirs == 1 ? "y" : "ies", nfiles, nfiles == 1 ? "" : "s", nbytes,
                        nbytes == 1 ? "" : "s", endline));
            continue;
        }
        char name[ZMAXPATH + 1];
        nxpnd--;
        // znext may run out before the count does; clearing nxpnd sends the loop to the summary
        // instead of asking again.
        if (znext(name) <= 0) {
            nxpnd = 0;
            continue;
        }
        char *base;
        zstrip(name, &base);
        // A skipped backup file sets no line and enters no total. nxpnd has already been lowered,
        // so the loop still moves on.
        if (!sd_bkp && backupname(base)) continue;
        // zgetfs also leaves its findings in zgfs_dir, zgfs_link and linkname. They are copied
        // here, before further file calls are made for the same entry.
        long size = zgetfs(name);
        bool dir = zgfs_dir != 0;
        bool link = zgfs_link != 0;
        std::string lnk = linkname;
        char *pp = ziperm(name);
        std::string perms = pp ? pp : "";
        std::string date = listdate(zfcdat(name));
        // A directory without a usable size shows <DIR> in the size column; one with a size is
        // printed like a file. Both are counted under ndirs below.
        if (dir && size < 0) {
            setfunc(perms.empty() ? fmt("%-10s  %s  %s\n", "<DIR>", date.c_str(), name)
                                  : fmt("%10s%-10s  %s  %s\n", perms.c_str(), "<DIR>",
                                        date.c_str(), name));
        } else {
            const char *arrow = link ? " -> " : "";
            const char *target = link ? lnk.c_str() : "";
            setfunc(perms.empty()
                        ? fmt("%10ld  %s  %s%s%s\n", size, date.c_str(), name, arrow, target)
                        : fmt("%10s%10ld  %s  %s%s%s\n", perms.c_str(), size, date.c_str(), name,
                              arrow, target));
        }
        if (dir) {
            ndirs++;
        } else {
            nfiles++;
            // A negative size means no size was obtained, and adding it would lower the total.
            if (size > 0) nbytes += size;
        }
    }
    return c;
}

int snddir(const char *spec) {
    sd_hdg = dir_head;
    sd_bkp = dir_back;
    // A dir_dots of -1 means no choice was made for listings, so the general matchdot setting
    // applies.
    sd_dot = dir_dots > -1 ? dir_dots : matchdot;
    nfiles = ndirs = nbytes = 0;
    std::string s = (spec && *spec) ? spec : "./*";
    // Without a heading nothing else fills funcbuf before the send, and bytes left from an earlier
    // reply would come out first.
    funclen = funcnxt = 0;
    funcbuf[0] = '\0';
    if (sd_hdg) {
        char full[ZMAXPATH + 1];
        fnfp_info *fi = zfnqfp(s.c_str(), sizeof full, full);
        setfunc(fmt("Listing files: %s%s%s", fi ? full : s.c_str(), endline, endline));
    }
    diractive = 1;
    std::string pattern = s;
    if (!iswild(pattern.c_str()) && isdir(pattern.c_str()))
        pattern += pattern.back() == '/' ? "*" : "/*";
    int n = nzxpand(pattern.c_str(), (sd_dot ? ZX_MATCHDOT : 0) | (recursive ? ZX_RECURSE : 0));
    // diractive was set before the expansion, so each way out that starts no reply has to clear
    // it.
    if (n <= 0) {
        diractive = 0;
        return -1;
    }
    nxpnd = n;
    gen_done = false;
    // "DIRECTORY " adds 10 characters, so a header with the name is at most 1022 long; for a
    // longer name the word stands alone.
    std::string header = s.size() > 1012 ? "DIRECTORY" : "DIRECTORY " + s;
    if (!textreply(header.c_str(), nxtdir)) {
        diractive = 0;
        return 0;
    }
    return 1;
}

// ---- DELETE ----------------------------------------------------------------------------

int nxtdel() {
    int c;
    while (!funcbyte(&c)) {
        if (gen_done) return -1;
        // Files are deleted one by one as the reply is read, not when the command arrives. If the
        // transfer stops midway, the files not yet reached remain.
        if (nxpnd <= 0) {
            gen_done = true;
            setfunc(fmt("%s%ld file%s deleted, %ld byte%s freed%s", endline, nfiles,
                        nfiles == 1 ? "" : "s", nbytes, nbytes == 1 ? "" : "s", endline));
            continue;
        }
        char name[ZMAXPATH + 1];
        nxpnd--;
        if (znext(name) <= 0) {
            nxpnd = 0;
            continue;
        }
        char *p;
        zstrip(name, &p);
        std::string base = p;
        // The size must be taken before zdelet, as afterwards there is no file to ask about. It is
        // added to the total only when the deletion succeeded.
        long size = zchki(name);
        if (size < 0) {
            setfunc(fmt(" directory: %s%s", base.c_str(), endline));
            continue;
        }
        bool gone = zdelet(name) == 0;
        if (gone) {
            nfiles++;
            nbytes += size;
        }
        setfunc(fmt(" %10s: %s%s", gone ? "deleted" : "skipping", base.c_str(), endline));
    }
    return c;
}

int snddel(const char *spec) {
    if (!spec || !*spec) return 0;
    nfiles = ndirs = nbytes = 0;
    setfunc(fmt("Deleting \"%s\"%s", spec, endline));
    int n = nzxpand(spec, ZX_FILONLY | (matchdot ? ZX_MATCHDOT : 0));
    if (n <= 0) return -1;
    nxpnd = n;
    gen_done = false;
    return textreply("REMOTE DELETE", nxtdel);
}

// ---- CD, host commands -----------------------------------------------------------------

int cwd(std::string_view dir) {
    // A view into srvcmd has no terminating zero of its own, so the name is copied before it is
    // used as a C string.
    std::string d(dir);
    dotlog(DEB_TEXT, "Directory requested:", d.c_str(), 0);
    if (!zchdir(d.empty() ? nullptr : d.c_str())) {
        dotlog(DEB_TEXT, "Failed to change directory to", d.c_str(), 0);
        return 0;
    }
    const char *now = zgtdir();
    vxscreen(SCR_CWD, 0, 0, now);
    dotlog(DEB_TEXT, "Changed directory to", now, 0);
    if (srvcdmsg) {
        // The check comes after the change of directory, so a relative message file name is looked
        // for in the new directory. A result of 2 returns before ackstr: the caller still owes the
        // peer its answer.
        for (const char *m : cdmsgfile)
            if (m && *m && zchki(m) >= 0) return 2;
    }
    ackstr(now);
    return 1;
}

int syscmd(const char *command, std::string_view arg) {
    if (!command || !*command) return 0;
    std::string cmd = command;
    if (!arg.empty()) {
        // "who" gets a blank before the argument, while "df " already ends in one.
        if (cmd.back() != ' ') cmd += ' ';
        std::string a(arg);
        cmd += shquote(a.c_str());
    }
    // Too long a command is refused before anything is started. Cutting it could drop the closing
    // quote or change what the command does.
    if (cmd.size() > CMDMAX) return 0;
    vxstrncpy(cmdstr, cmd.c_str(), sizeof cmdstr);
    if (zxcmd(ZINFILE, cmdstr) <= 0) return 0;
    zincnt = 0;
    sndsrc = 0;
    nfils = 0;
    hcflg = 1;
    xflg = 1;
    binary = 0;
    // With memstr and funcstr both clear, the bytes come from the ZINFILE channel on which zxcmd
    // has put the command's output. cmdstr now serves as the reply's header as well.
    memstr = funcstr = 0;
    funcptr = nullptr;
    first = 1;
    i_isopen = 1;
    if (!sinit()) {
        zclose(ZINFILE);
        i_isopen = 0;
        return 0;
    }
    return 1;
}

// ---- QUERY and ASSIGN ------------------------------------------------------------------

namespace {

// Functions a peer may call: they compute a text from their arguments alone, touching no
// file, line or command and running no macro.
const char *const safefns[] = {
    "basename", "capitalize", "character", "code", "evaluate", "hex2n", "hexify", "index",
    "left", "length", "literal", "lower", "lpad", "ltrim", "n2hex", "n2octal", "oct2n",
    "repeat", "replace", "reverse", "right", "rindex", "rpad", "rtrim", "squeeze",
    "substring", "trim", "unhexify", "upper", "word",
};

bool safefn(const std::string &name) {
    // The list is compared with the word fnword returns, not with the peer's spelling; a name it
    // doesn't know is refused.
    const char *word = protointerp.fnword(name.c_str());
    if (!word) return false;
    for (const char *s : safefns)
        if (!strcasecmp(word, s)) return true;
    return false;
}

// The value of a peer's query, looked up without evaluating anything: false when there is
// none (or when the name is not one that may be looked up).
bool queryvalue(char kind, std::string name, std::string &value) {
    // The outer form is peeled off and replaces the kind sent by the peer. "\v(time)" becomes kind
    // K with "time", "\$(HOME)" kind S with "HOME"; "\fupper(abc)" becomes K with "upper(abc)",
    // and "\fupper" gets "()" added so that it is taken as a function call.
    if (!name.empty() && name[0] == '\\') {   // \v(x), \$(x), \m(x), \fname(args)
        if (name.size() < 2) return false;
        char k = static_cast<char>(std::tolower(static_cast<unsigned char>(name[1])));
        std::string rest = name.substr(2);
        if (k == 'f') return !rest.empty() && queryvalue('K', rest.back() == ')' ? rest : rest + "()", value);
        // At least the two parentheses must be there, or size() - 2 below would wrap round.
        if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') return false;
        rest = rest.substr(1, rest.size() - 2);
        if (k == 'v') return queryvalue('K', rest, value);
        if (k == '$') return queryvalue('S', rest, value);
        if (k == 'm') return queryvalue('G', rest, value);
        return false;
    }
    // After the outer form no backslash may remain, in function arguments either, so no nested
    // form gets through. Ruling out an empty name also makes the back() below valid.
    if (name.empty() || name.find('\\') != std::string::npos) return false;
    if (kind == 'K' && name.back() == ')') {
        size_t open = name.find('(');
        if (open == std::string::npos || open == 0) return false;
        std::string fn = name.substr(0, open);
        // In "upper(a,b)" the parenthesis is at 5 and the size is 10, so 10 - 5 - 2 = 3 characters
        // remain: "a,b".
        std::string args = name.substr(open + 1, name.size() - open - 2);
        if (!safefn(fn)) return false;
        std::vector<std::string> argv;
        size_t start = 0;
        // Each comma separates, with no quoting: "a,,b" gives three arguments, the middle one
        // empty. Empty parentheses give one empty argument, not none.
        for (;;) {
            size_t comma = args.find(',', start);
            argv.push_back(args.substr(start, comma == std::string::npos ? std::string::npos
                                                                         : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        // The pointers refer to the strings inside argv, so they are taken after it is complete;
        // adding another string could move them.
        std::vector<char *> av;
        for (auto &a : argv) av.push_back(a.data());
        // A failure is told to the peer, not shown here.
        const char *v = protointerp.fncall(fn.c_str(), av.data(), static_cast<int>(av.size()), args.c_str());
        if (!v) return false;
        value = v;
        return true;
    }
    if (kind == 'S') {
        // Every name gets the same empty success, so the answer doesn't tell whether a variable
        // exists.
        if (inserver && isguest) {   // the daemon's environment is not a guest's business
            value.clear();
            return true;
        }
        const char *v = std::getenv(name.c_str());
        if (!v) return false;
        value = v;
        return true;
    }
    if (kind == 'G') {
        const char *v = nullptr;
        if (!protointerp.macrovalue(name.c_str(), &v)) return false;
        value = v ? v : "";
        return true;
    }
    // Kind K without parentheses ends here, and so does any kind letter not handled above.
    const char *v = nullptr;
    if (!protointerp.varvalue(name.c_str(), &v)) return false;
    value = v ? v : "";
    return true;
}

}  // namespace

// The first field selects the action. For Q the second is the kind letter and the third the name;
// for S they are the name and the value.
int srv_query() {
    std::string_view f[SRVFIELDS];
    int n = srvfields(f);
    if (n < 1 || (f[0] != "Q" && f[0] != "S")) {
        errpkt("Badly formed server command");
        return srv_next();
    }
    if (f[0] == "Q") {
        if (!en_ok(en_que)) {
            errpkt("REMOTE QUERY disabled");
            return srv_next();
        }
        querybuf[0] = '\0';
        qbufp = querybuf;
        qbufn = 0;
        char kind = f[1].empty() ? 'K' : f[1][0];
        std::string value;
        if (!queryvalue(kind, std::string(f[2]), value)) {
            errpkt("Can't get value");
            return srv_next();
        }
        // vxstrncpy would silently cut a longer value, so the peer gets an error instead of part
        // of the answer.
        if (value.size() > sizeof querybuf - 1) {
            errpkt("Value too long");
            return srv_next();
        }
        vxstrncpy(querybuf, value.c_str(), sizeof querybuf);
        qbufn = static_cast<int>(value.size());
        // Zero from ackstr means the acknowledgement settled the request. Otherwise the value goes
        // as a text reply: state becomes ssinit and Q_MORE is returned instead of srv_next, since
        // the exchange is still going on.
        if (ackstr(querybuf) == 0) return srv_next();
        if (sndstring(querybuf)) {
            state = ssinit;
            return Q_MORE;
        }
        errpkt("Can't send value");
        return srv_next();
    }
    if (!en_ok(en_asg)) {
        errpkt("REMOTE ASSIGN disabled");
        return srv_next();
    }
    std::string name(f[1]), value(f[2]);
    // Hooks and the control macros ("_...") decide what this program does by itself.
    bool hook = name.size() >= 3 && !strncasecmp(name.c_str(), "on_", 3);
    // The assignment is the last operand, so a refused name never reaches it. The hook test
    // ignores case, so "ON_x" is refused like "on_x".
    if (name.empty() || hook || name[0] == '_' || protointerp.assign(name.c_str(), value.c_str()) < 0) {
        errpkt("REMOTE ASSIGN failed");
        return srv_next();
    }
    ack();
    return srv_next();
}

// ---- COPY, RENAME ----------------------------------------------------------------------

namespace {

int copyorrename(bool copy) {
    if (!en_ok(copy ? en_cpy : en_ren)) {
        errpkt(copy ? "REMOTE COPY disabled" : "REMOTE RENAME disabled");
        return srv_next();
    }
    std::string_view f[SRVFIELDS];
    if (srvfields(f) < 0) {
        errpkt("Badly formed server command");
        return srv_next();
    }
    std::string from(f[0]), to(f[1]);
    // Without permission to change directory, both names must be plain, or a path would reach
    // other directories by another route.
    if (!en_ok(en_cwd) && (!plainname(from.c_str()) || !plainname(to.c_str()))) {
        errpkt("Access denied");
        return srv_next();
    }
    // A missing name gives -1 without calling the file layer and is reported like any other
    // failure.
    int x = (from.empty() || to.empty()) ? -1
          : copy ? zcopy(from.c_str(), to.c_str()) : zrename(from.c_str(), to.c_str());
    if (x < 0) {
        errpkt(copy ? "Can't copy file" : "Can't rename file");
        return srv_next();
    }
    ack();
    return srv_next();
}

}  // namespace

int srv_copy() { return copyorrename(true); }
int srv_rename() { return copyorrename(false); }

// ---- LOGIN -----------------------------------------------------------------------------

namespace {

// Equal texts, taking the same time wherever they first differ.
bool sametext(const char *a, const char *b) {
    size_t la = std::strlen(a), lb = std::strlen(b);
    size_t n = la > lb ? la : lb;
    // The lengths count as a difference too: "abc" against "ab" starts with 3 ^ 2 = 1. The loop
    // still runs for all three characters, with 0 in place of the missing one, and has no early
    // exit.
    unsigned diff = static_cast<unsigned>(la ^ lb);
    for (size_t i = 0; i < n; i++) {
        unsigned char ca = i < la ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char cb = i < lb ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned>(ca ^ cb);
    }
    return diff == 0;
}

void loginfailed() {
    // The wait grows with each failure: 1000 ms for the first, then 2000, then 3000.
    msleep((logtries + 1) * 1000);
    logtries++;
}

}  // namespace

int srvlogin_matches(const char *user, const char *password) {
    // Both results are computed before they are combined, so a wrong user name doesn't skip the
    // password comparison. When no password is set, the name alone decides.
    bool u = sametext(user ? user : "", x_user ? x_user : "");
    bool p = !x_passwd || !*x_passwd || sametext(password ? password : "", x_passwd);
    return u && p;
}

int srv_login() {
    std::string_view f[SRVFIELDS];
    if (srvfields(f) < 0) {
        errpkt("Badly formed server command");
        return srv_next();
    }
    // One command serves both purposes: a user name asks for a login, an empty one for a logout.
    std::string user(f[0]), pass(f[1]);
    if (!x_login) {
        errpkt(user.empty() ? "Logout ignored." : "Login ignored.");
        return srv_next();
    }
    if (x_logged) {
        if (!user.empty()) {
            errpkt("Already logged in.");
            return srv_next();
        }
        srvlog("REMOTE LOGOUT", "");
        if (ztvdbopen) slotstate(what, "REMOTE LOGOUT", "", "");
        dotlog(DEB_TEXT, "Logged out", x_user ? x_user : "", 0);
        // The answer goes out first, and half a second passes before the login is dropped and the
        // daemon's logout is called.
        ackstr("Logged out");
        success = 1;
        msleep(500);
        x_logged = 0;
        if (inserver) srvloginops.logout();
        return srv_next();
    }
    if (user.empty()) {
        errpkt("Logout ignored");
        return srv_next();
    }
    srvlog("REMOTE LOGIN", "");
    bool ok;
    // The daemon and a server without a configured user both ask srvloginops; with a configured
    // user, the name and password are compared here.
    if (inserver) {
        ok = srvloginops.login(user.c_str(), pass.c_str()) > 0;
        if (ok) {
            logtries = 0;
            // This makes the srv_next below return 0 once instead of restarting, so control goes
            // back to the command loop after the login.
            justone = 1;
        } else {
            loginfailed();
        }
    } else if (x_user && *x_user) {
        ok = srvlogin_matches(user.c_str(), pass.c_str());
        if (!ok) loginfailed();
    } else {
        ok = srvloginops.login(user.c_str(), pass.c_str()) > 0;
        if (!ok) loginfailed();
    }
    if (ok) {
        x_logged = 1;
        dotlog(DEB_TEXT, "Logged in", x_user && *x_user ? x_user : user.c_str(), 0);
        ackstr(isguest ? "Logged in as guest - restrictions apply" : "Logged in");
        success = 1;
        return srv_next();
    }
    dotlog(DEB_TEXT, "Login failed", user.c_str(), 0);
    errpkt("Access denied.");
    // loginfailed has already counted this attempt, so the third failure in a row reaches 3 and
    // logs out, after the error packet.
    if (inserver && logtries > 2) srvloginops.logout();
    return srv_next();
}

// ---- The end of serving ----------------------------------------------------------------

int srv_next() {
    if (server && !justone) return qrestart();
    // justone works for a single request: it is cleared as it is used, and the next call restarts
    // the server again.
    if (server && justone) justone = 0;
    return 0;
}

int srv_timeout() {
    // The causes are tested in order: an idle timeout hides a lost connection, and that hides an
    // interrupt.
    if (idletmo) {
        if (inserver) {
            vxxprintf("\r\nZTVD IDLE TIMEOUT: %d sec\r\n", srvidl);
            doexit(xitsta, -1);
        }
        idletmo = 0;
        vxxprintf("\r\nSERVER IDLE TIMEOUT: %d sec\r\n", srvidl);
        xitsta |= what & 15;
    } else if (fatalio) {
        srvlog("Connection lost", "");
        if (ztvdbopen) slotstate(what, "SERVER DISCONNECT", "", "");
        xitsta |= what;
    } else if (interrupted || sig_int_pending) {
        if (!en_ok(en_fin)) {
            // The server owns this interrupt: refusing it means serving goes on.
            sig_int_pending = 0;
            interrupted = 0;
            errpkt("QUIT disabled");
            return srv_next();
        }
        interrupted = 1;
        if (what == 0) {
            // With no transfer under way, an interrupt counts as success if no files were handled;
            // otherwise the earlier result stands.
            success = filcnt == 0 ? 1 : success;
        } else {
            success = 0;
            srvlog("Interrupted", "");
        }
        xitsta |= what & 15;
    }
    // quiet is raised just for closing the files and then put back, so the user's setting
    // survives.
    int q = quiet;
    quiet = 1;
    clsif();
    clsof(1);
    quiet = q;
    tsecs = gtimer();
    fptsecs = gftimer();
    return success;
}

// ---- Directories -----------------------------------------------------------------------

int vxmkdir(int remove, const char *name, char **msg, int print, int convert) {
    const char *verb = remove ? "rmdir" : "mkdir";
    vxmkdbuf[0] = '\0';
    // The caller gets a pointer to the shared buffer, not a copy; the next call overwrites the
    // message.
    if (msg) *msg = vxmkdbuf;
    if (!name || !*name) {
        std::snprintf(vxmkdbuf, sizeof vxmkdbuf, "%s: no name given", verb);
        if (print) vxxprintf("?%s\n", vxmkdbuf);
        return -2;
    }
    std::string d = tilde_expand(name);
    if (d.back() != '/') d += '/';
    if (convert) {
        char buf[ZMAXPATH + 1];
        nzrtol(d.c_str(), buf, 1, 2, sizeof buf);
        d = buf;
        if (d.back() != '/') d += '/';
    }
    // Clearing errno keeps an old error from being reported as the reason; if the call sets none,
    // the text is "failed".
    errno = 0;
    int x = remove ? zrmdir(d.c_str()) : zmkdir(d.c_str());
    if (x < 0) {
        std::snprintf(vxmkdbuf, sizeof vxmkdbuf, "%s: %s", d.c_str(),
                      errno ? std::strerror(errno) : "failed");
        if (print) vxxprintf("?%s\n", vxmkdbuf);
        return x;
    }
    if (remove) {
        std::snprintf(vxmkdbuf, sizeof vxmkdbuf, "%s: removed", d.c_str());
    } else {
        char full[ZMAXPATH + 1];
        // After a creation the message is the full path alone. If that can't be found, vxmkdbuf
        // stays empty and nothing is printed, though the result still reports success.
        fnfp_info *fi = zfnqfp(d.c_str(), sizeof full, full);
        if (fi) vxstrncpy(vxmkdbuf, full, sizeof vxmkdbuf);
    }
    if (print && vxmkdbuf[0]) vxxprintf("%s\n", vxmkdbuf);
    return x;
}
