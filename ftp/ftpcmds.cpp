// The FTP command and its simple subcommands, REMOTE over FTP, the session queries, and
// the display and clock helpers of the transfers.
//
// A handler parses its operands first, then checks the connection, then talks to the
// server through the command channel; its outcome goes into `success`.  Progress messages
// (SET FTP PROGRESS-MESSAGES) never show a password.
#include "ftp/ftpcmds.h"

#include "commands/docmd.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "protocol/xferdisp.h"
#include "ftp/ftpdata.h"
#include "ftp/ftpfile.h"
#include "ftp/ftpopen.h"
#include "ftp/ftpxfer.h"
#include "core/vxstring.h"
#include "ftp/ftpchan.h"
#include "ftp/ftplog.h"
#include "ftp/ftpsession.h"
#include "ftp/ftpset.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/lexer.h"
#include "interp/recall.h"
#include "security/kerberos.h"

#include <cctype>
#include <initializer_list>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>

// Stays 0 until ftscreen first draws for a command. ftp_cmdprep clears it again, so the next
// command that uses the display starts it afresh.
int dpyactive = 0;
// ftp_cmdprep closes this before the next command unless it is stdout, so a file left here does
// not outlive the command that opened it.
FILE *fp_nml = nullptr;
char *ftp_nml = nullptr;
int ftp_fai = 0;
const char *nocx = "?No FTP control connection\n";

// Rows are in alphabetical order, and new ones should keep it. Synonyms share a value, so bye,
// close and quit all reach the FTP_CLS case of doxftp. KW_NORECALL marks words whose arguments may
// hold a log-in secret; ftpnorecall reads that flag. The row "opt" is there because those letters
// begin both "options" and "opts".
const keyword_entry ftpcmdtab[] = {
    {"account", FTP_ACC, KW_NORECALL},
    {"append", FTP_APP, 0},
    {"bye", FTP_CLS, 0},
    {"cd", FTP_CWD, 0},
    {"cdup", FTP_CDU, 0},
    {"check", FTP_CHK, 0},
    {"chmod", FTP_CHM, 0},
    {"close", FTP_CLS, 0},
    {"cwd", FTP_CWD, KW_INVISIBLE},
    {"delete", FTP_MDE, 0},
    {"directory", FTP_DIR, 0},
    {"disable", FTP_DIS, 0},
    {"enable", FTP_ENA, 0},
    {"features", FTP_FEA, 0},
    {"get", FTP_GET, 0},
    {"help", FTP_HLP, 0},
    {"idle", FTP_IDL, 0},
    {"login", FTP_USR, KW_INVISIBLE | KW_NORECALL},
    {"mdelete", FTP_MDE, KW_INVISIBLE},
    {"mget", FTP_MGE, 0},
    {"mkdir", FTP_MKD, 0},
    {"modtime", FTP_MOD, 0},
    {"mput", FTP_MPU, 0},
    {"open", FTP_OPN, 0},
    {"opt", FTP_OPT, KW_INVISIBLE | KW_ABBREV},
    {"options", FTP_OPT, 0},
    {"opts", FTP_OPT, KW_INVISIBLE},
    {"put", FTP_PUT, 0},
    {"pwd", FTP_PWD, 0},
    {"quit", FTP_CLS, KW_INVISIBLE},
    {"quote", FTP_QUO, 0},
    {"reget", FTP_RGE, 0},
    {"rename", FTP_REN, 0},
    {"reset", FTP_RES, 0},
    {"rmdir", FTP_RMD, 0},
    {"send", FTP_PUT, KW_INVISIBLE},
    {"site", FTP_SIT, 0},
    {"size", FTP_SIZ, 0},
    {"status", FTP_STA, 0},
    {"system", FTP_SYS, 0},
    {"type", FTP_TYP, 0},
    {"umask", FTP_UMA, 0},
    {"up", FTP_CDU, KW_INVISIBLE},
    {"user", FTP_USR, KW_NORECALL},
    {"vdirectory", FTP_VDI, 0},
};
const int nftpcmd = static_cast<int>(sizeof ftpcmdtab / sizeof ftpcmdtab[0]);

// The values are the case numbers of doftprmt, which a caller may also pass directly as its code
// argument. A changed number has to change in both places.
const keyword_entry ftprmt[] = {
    {"cd", 1, 0},         {"cdup", 25, 0},    {"cwd", 1, KW_INVISIBLE}, {"delete", 2, 0},
    {"directory", 3, 0},  {"exit", 24, 0},    {"help", 4, 0},           {"login", 7, 0},
    {"logout", 8, 0},     {"mkdir", 22, 0},   {"pwd", 19, 0},           {"rename", 13, 0},
    {"rmdir", 23, 0},     {"type", 17, 0},
};
const int nftprmt = static_cast<int>(sizeof ftprmt / sizeof ftprmt[0]);

// The values select a case in ftpenable and are not the FEAT_ indexes of sfttab: SIZE is 4 here
// but FEAT_SIZE is 8. The short forms ML and MLS give the same value as MLST and MLSD.
const keyword_entry ftpenatab[] = {
    {"AUTH", 5, 0},
    {"FEAT", 1, 0},
    {"MDTM", 2, 0},
    {"ML", 3, KW_INVISIBLE | KW_ABBREV},
    {"MLS", 3, KW_INVISIBLE | KW_ABBREV},
    {"MLSD", 3, KW_INVISIBLE},
    {"MLST", 3, 0},
    {"SIZE", 4, 0},
};
const int nftpena = static_cast<int>(sizeof ftpenatab / sizeof ftpenatab[0]);

namespace {

// Security switches FTP OPEN takes before the host name.
const keyword_entry tlstab[] = {{"/ssl", 7, 0}, {"/tls", 7, 0}};

// Compares whole words without regard to case: "pass" matches "PASS", while "PASSWD" does not.
bool iswordof(const std::string &w, std::initializer_list<const char *> words) {
    for (const char *x : words)
        if (!strcasecmp(w.c_str(), x)) return true;
    return false;
}

// Stores and returns the same 0 or 1, so a handler can end with it. Any nonzero argument counts as
// success, even -1, which is why reply classes are compared with 2 before they get here.
int setsucc(int ok) {
    success = ok ? 1 : 0;
    return success;
}

// Returns 0 or a negative code like those of the parse functions, so handlers test both the same
// way. The message is already printed when -9 comes back.
int needcx() {
    if (connected) return 0;
    vxxprintf("%s", nocx);
    return -9;
}

// The rest of the line as one text; its parse result, with the text in out.
int textfield(const char *help, std::string &out) {
    // On a negative parse result out is left untouched; a null text from the parser becomes an
    // empty string.
    char *s = nullptr;
    int x = cmtxt(help, "", &s, xxstring);
    if (x < 0) return x;
    out = s ? s : "";
    return x;
}

// Reads one field where textfield takes the rest of the line, so the caller must still parse or
// confirm what follows. Some callers accept -3, an omitted field, and then go on with the empty
// string they declared, since out is not written in that case.
int wordfield(const char *help, const char *dflt, std::string &out) {
    char *s = nullptr;
    int x = cmfld(help, dflt, &s, xxstring);
    if (x < 0) return x;
    out = s ? s : "";
    return x;
}

// A protocol command with a file-name argument; its 2xx decides success.
int namecmd(const char *cmd, const std::string &arg, int vbm) {
    int lcs, rcs;
    // The name is translated between these two character sets, so a file name must go through here
    // and not be sent with -1, -1.
    ftp_namecs(&lcs, &rcs);
    // Only class 2 is success; a 1xx, 3xx or negative result gives 0. The result is also the
    // return value, which lets the SIZE case test it directly.
    return setsucc(ftpcmd(cmd, arg.c_str(), lcs, rcs, vbm) == 2);
}

// Tries a command, and its older X form when the server does not know it.
int withfallback(const char *cmd, const char *xcmd, const char *arg, int lcs, int rcs, int vbm,
                 const char *notice) {
    // Returns 1 or 0 and leaves `success` alone, so that callers can use it as a step of something
    // larger.
    if (ftpcmd(cmd, arg, lcs, rcs, vbm) == 2) return 1;
    // 500 and 502 are the replies for a command that is unknown or not implemented. Any other
    // refusal, such as 550 for a missing directory, is about the argument, and the older form
    // would not help. Negative local results in ftpcode also stop here.
    if (ftpcode != 500 && ftpcode != 502) return 0;
    if (notice && !quiet) vxxprintf("%s", notice);
    return ftpcmd(xcmd, arg, lcs, rcs, vbm) == 2;
}

}  // namespace

// Takes the fourteen digits after the first blank of the reply: "213 20240131235958" gives 2024,
// 1, 31, 23, 59, 58. Anything after the fourteenth digit is ignored, and the ranges of the fields
// are not checked. On false, t may be partly filled and must not be used.
bool ftp_mdtmtime(const char *reply, int t[6]) {
    const char *p = reply ? std::strchr(reply, ' ') : nullptr;
    if (!p) return false;
    p++;
    static const int width[6] = {4, 2, 2, 2, 2, 2};
    for (int i = 0; i < 6; i++) {
        t[i] = 0;
        for (int k = 0; k < width[i]; k++, p++) {
            // The terminating NUL is not a digit, so a short reply ends here before p can run past
            // it. The cast keeps bytes above 127 within what isdigit accepts.
            if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
            t[i] = t[i] * 10 + (*p - '0');
        }
    }
    return true;
}

namespace {

int ftpidle() {
    int n = -1;
    // The default of -1 turns an omitted number into the query form below. A given 300 is sent as
    // SITE IDLE with the argument 300.
    int x = cmnum("Number of seconds", "-1", 10, &n, xxstring);
    if (x < 0) return x;
    if ((x = cmcfm()) < 0) return x;
    if ((x = needcx()) < 0) return x;
    if (n < 0) {
        if (ftp_testing) vxxprintf(" ftp query idle timeout...\n");
        return setsucc(ftpcmd("SITE IDLE", nullptr, -1, -1, 1) == 2);
    }
    if (ftp_testing) vxxprintf(" ftp idle timeout set: %d...\n", n);
    return setsucc(ftpcmd("SITE IDLE", std::to_string(n).c_str(), -1, -1, 1) == 2);
}

int ftpmodtime() {
    std::string f;
    int x = textfield("Remote filename", f);
    if (x < 0) return x;
    if ((x = needcx()) < 0) return x;
    if (ftp_testing) vxxprintf(" ftp modtime \"%s\"...\n", f.c_str());
    int lcs, rcs;
    ftp_namecs(&lcs, &rcs);
    // Cleared first because the two failure exits below return 0 without going through setsucc.
    success = 0;
    if (ftpcmd("MDTM", f.c_str(), lcs, rcs, ftp_vbm) != 2) return 0;
    int t[6];
    if (!ftp_mdtmtime(ftp_reply_str, t)) return 0;
    // A reply that parsed as a time shows that the server supports MDTM, so the switch is turned
    // on even if it was off before.
    mdtmok = 1;
    vxxprintf(" %s %04d-%02d-%02d %02d:%02d:%02d GMT\n", f.c_str(), t[0], t[1], t[2], t[3], t[4],
              t[5]);
    return setsucc(1);
}

int ftpchmod() {
    std::string perm, f;
    int x = wordfield("Permissions or protection code", "", perm);
    if (x < 0) return x;
    if ((x = textfield("Remote filename", f)) < 0) return x;
    // The protocol wants the permission code first, then the name. The name may contain blanks
    // because it was read as the rest of the line.
    std::string arg = perm + " " + f;
    if (arg.size() > FTP_REPLYLEN - 1) arg.resize(FTP_REPLYLEN - 1);
    if ((x = needcx()) < 0) return x;
    if (ftp_testing) vxxprintf(" ftp chmod: %s\n", arg.c_str());
    return namecmd("SITE CHMOD", arg, ftp_vbm);
}

int ftptype() {
    int y = cmkey(ftptyp, nftptyp, "", "", xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    if ((x = needcx()) < 0) return x;
    // Both are set because ftp_cmdprep copies g_ftp_typ back into ftp_typ before each command; a
    // change to ftp_typ alone would be undone there.
    ftp_typ = g_ftp_typ = y;
    // Type 6 is the one sent as "L 8".
    tenex = y == 6;
    changetype(y, ftp_vbm);
    success = 1;
    return 1;
}

int ftpfeatures() {
    int x = cmcfm();
    if (x < 0) return x;
    if ((x = needcx()) < 0) return x;
    if (ftpcmd("FEAT", nullptr, -1, -1, 1) != 2) return setsucc(0);
    // The server's list decides which commands this session uses; the AUTH setting
    // stays as the user made it.
    if (sfttab[0] > 0) {
        // Reached only when at least one feature was counted. An empty list leaves the three
        // switches as they were instead of turning them all off.
        sizeok = sfttab[FEAT_SIZE];
        mdtmok = sfttab[FEAT_MDTM];
        mlstok = sfttab[FEAT_MLST];
    }
    return setsucc(1);
}

int ftpoptions() {
    std::string cmd, opts;
    int x = wordfield("FTP command", "", cmd);
    if (x < 0) return x;
    if ((x = textfield("Options for this command", opts)) < 0) return x;
    if ((x = needcx()) < 0) return x;
    // The command and its options travel as one argument: "UTF8" and "ON" are sent as OPTS UTF8
    // ON, and without options no trailing blank is added.
    std::string arg = cmd;
    if (!opts.empty()) arg += " " + opts;
    return namecmd("OPTS", arg, ftp_vbm);
}

// Serves both ENABLE (on is 1) and DISABLE (on is 0).
int ftpenable(int on) {
    int y = cmkey(ftpenatab, nftpena, "", "", xxstring);
    if (y < 0) return y;
    int x = cmcfm();
    if (x < 0) return x;
    switch (y) {
    case 1: featok = on; break;
    // The switch and its sfttab entry change together so that they agree. A later FTP FEATURES
    // that counts any features overwrites the MDTM, MLST and SIZE switches with the server's list.
    case 2: mdtmok = sfttab[FEAT_MDTM] = on; break;
    case 3: mlstok = sfttab[FEAT_MLST] = on; break;
    case 4: sizeok = sfttab[FEAT_SIZE] = on; break;
    case 5: ftp_aut = sfttab[FEAT_AUTH] = on; break;
    default: break;
    }
    return setsucc(1);
}

int ftpquote() {
    std::string w, t;
    int x = wordfield("FTP protocol command", "", w);
    // An omitted command is not refused yet: the connection check comes first, and the message for
    // an empty command follows it.
    if (x == -3) w.clear();
    else if (x < 0) return x;
    // A log-in secret typed after it stays out of recall and the logs.
    if (iswordof(w, {"PASS", "ACCT"})) no_recall = 1;
    // The flag above has to be set before this parse, since this is where the secret itself is
    // read. With no first word there is nothing further to read.
    if (!w.empty() && (x = textfield("FTP protocol command", t)) < 0) return x;
    if (!t.empty()) w += " " + t;
    t = w;
    if ((x = needcx()) < 0) return x;
    if (t.empty()) {
        vxxprintf("?FTP protocol command required\n");
        return -9;
    }
    // The whole line goes as the command name with no argument and no character sets, so it is not
    // translated as a file name would be.
    return setsucc(ftpcmd(t.c_str(), nullptr, -1, -1, ftp_vbm) == 2);
}

// FTP OPEN: the security switches, the host, then the least form of the open.
int ftpopencmd() {
    int tls = 0;
    // Each pass reads one field. A switch sets tls and goes round again, so switches may be
    // repeated before the host; the host field ends the loop by opening the connection.
    for (;;) {
        fdb sw, host;
        cmfdbi(&host, FDB_FIELD, "Hostname or address", "", "", 0, 0, xxstring, nullptr, nullptr);
        // The host block is chained behind the switch table, so a word that is not a switch is
        // taken as the host name.
        cmfdbi(&sw, FDB_KEYWORD, "Hostname or address; or switch", "", "",
               static_cast<int>(sizeof tlstab / sizeof tlstab[0]), 4, xxstring, tlstab, &host);
        int x = cmfdb(&sw);
        if (x == -3) {
            vxxprintf("?Hostname or address required\n");
            return -9;
        }
        if (x < 0) return x;
        if (cmresult.fcode == FDB_KEYWORD) {
            tls = 1;
            continue;
        }
        std::string h = cmresult.text ? cmresult.text : "";
        return openftp(h.c_str(), tls);
    }
}

}  // namespace

// Resets what one command may have left behind for the next. Handlers that call it do so before
// they parse, because they rely on the type and verbosity set here.
void ftp_cmdprep() {
    // A negative g_ftp_typ means no lasting type was chosen, and ftp_typ then keeps its value.
    if (g_ftp_typ >= 0) ftp_typ = g_ftp_typ;
    // Debugging wins over quiet, and quiet wins over the setting: with ftp_deb and quiet both on,
    // the result is 1.
    ftp_vbm = ftp_deb ? 1 : quiet ? 0 : ftp_vbx;
    ftp_dates &= 1;
    dpyactive = 0;
    printlines = 0;
    if (fp_nml) {
        // stdout belongs to the whole program and must stay open; only the pointer is dropped.
        if (fp_nml != stdout) std::fclose(fp_nml);
        fp_nml = nullptr;
    }
    makestr(&ftp_nml, nullptr);
}

// Parses the word after FTP and hands over to the handler for its value. Handlers return a
// negative parse code, -9 after printing their own message, or their outcome.
int doxftp() {
    if (inserver) return -2;
    ftp_cmdprep();
    fdb kw, host;
    cmfdbi(&host, FDB_FIELD, "Hostname or address", "", "", 0, 0, xxstring, nullptr, nullptr);
    // The host block is chained behind the command table, so a first word that is no subcommand is
    // taken as a host to open.
    cmfdbi(&kw, FDB_KEYWORD, "Hostname; or FTP command", "", "", nftpcmd, 0, xxstring, ftpcmdtab,
           &host);
    int x = cmfdb(&kw);
    if (x == -3) {
        vxxprintf("?ftp what? \"help ftp\" for hints\n");
        return -9;
    }
    if (x < 0) return x;
    if (cmresult.fcode != FDB_KEYWORD) {
        std::string h = cmresult.text ? cmresult.text : "";
        return openftp(h.c_str(), 0);
    }
    const int cx = cmresult.nresult;
    std::string t;
    switch (cx) {
    case FTP_ACC: return doftpacct();
    case FTP_APP:
    case FTP_MPU:
    // The command value is passed on because the three commands share one handler, which has to
    // tell them apart.
    case FTP_PUT: return doftpput(cx, 1);
    case FTP_CWD:
        if ((x = textfield("Remote directory", t)) < 0) return x;
        if ((x = needcx()) < 0) return x;
        if (ftp_testing) vxxprintf(" ftp cd: \"%s\"\n", t.c_str());
        return setsucc(doftpcwd(t.c_str(), 1));
    case FTP_CHM: return ftpchmod();
    case FTP_CLS:
        if ((x = cmcfm()) < 0) return x;
        if ((x = needcx()) < 0) return x;
        if (ftp_testing) vxxprintf(" ftp closing...\n");
        ftpclose();
        return setsucc(1);
    case FTP_DIR:
    case FTP_VDI: return doftpdir(cx);
    case FTP_GET:
    case FTP_MDE:
    case FTP_MGE:
    case FTP_RGE: return doftpget(cx, 1);
    case FTP_IDL: return ftpidle();
    case FTP_MKD: return doftpmkd();
    case FTP_MOD: return ftpmodtime();
    case FTP_OPN: return ftpopencmd();
    case FTP_PWD: return doftppwd();
    case FTP_REN: return doftpren();
    case FTP_RES: return doftpres();
    case FTP_HLP: return doftpxhlp();
    case FTP_RMD: return doftprmd();
    case FTP_SIT: return doftpsite();
    case FTP_USR: return doftpusr();
    case FTP_STA:
        if ((x = textfield("Command", t)) < 0) return x;
        if ((x = needcx()) < 0) return x;
        if (ftp_testing) vxxprintf(" ftp status \"%s\"...\n", t.c_str());
        return namecmd("STAT", t, 1);
    case FTP_SIZ:
        if ((x = textfield("Remote filename", t)) < 0) return x;
        if ((x = needcx()) < 0) return x;
        if (ftp_testing) vxxprintf(" ftp size \"%s\"...\n", t.c_str());
        // A size reply shows that the server knows SIZE, so the switch is turned on; a refusal
        // does not turn it off.
        if (namecmd("SIZE", t, 1)) sizeok = 1;
        return success;
    case FTP_SYS:
        if ((x = cmcfm()) < 0) return x;
        if ((x = needcx()) < 0) return x;
        if (ftp_testing) vxxprintf(" ftp system...\n");
        return setsucc(ftpcmd("SYST", nullptr, -1, -1, 1) == 2);
    case FTP_UMA:
        // An omitted umask, -3, is allowed: t stays empty, which ftp_umask receives as the query.
        if ((x = wordfield("Umask to set or nothing to query", "", t)) < 0 && x != -3) return x;
        if ((x = cmcfm()) < 0) return x;
        if ((x = needcx()) < 0) return x;
        if (ftp_testing) {
            if (t.empty()) vxxprintf(" ftp query umask...\n");
            else vxxprintf(" ftp umask \"%s\"...\n", t.c_str());
        }
        return setsucc(ftp_umask(t.c_str()));
    case FTP_CDU:
        if ((x = cmcfm()) < 0) return x;
        if ((x = needcx()) < 0) return x;
        if (ftp_testing) vxxprintf(" ftp cd: \"(up)\"\n");
        return setsucc(doftpcdup());
    case FTP_QUO: return ftpquote();
    case FTP_TYP: return ftptype();
    case FTP_FEA: return ftpfeatures();
    case FTP_OPT: return ftpoptions();
    case FTP_CHK: return ftpcheck();
    case FTP_ENA: return ftpenable(1);
    case FTP_DIS: return ftpenable(0);
    default: return -2;
    }
}

int doftpacct() {
    ftp_cmdprep();
    std::string a;
    // Keeps the account out of the debug log while it is parsed. It must go back to 1 before any
    // return, or logging would stay off for the commands that follow.
    debok = 0;
    int x = textfield("Remote account", a);
    debok = 1;
    if (x < 0) return x;
    // Stored before the connection check, so the account is remembered even when no connection is
    // open. The command below sends this copy, since the local one is wiped at once.
    makestr(&ftp_acc, a.c_str());
    std::fill(a.begin(), a.end(), '\0');
    if ((x = needcx()) < 0) return x;
    if (ftp_testing) vxxprintf(" ftp account: \"%s\"\n", "XXXX");
    return setsucc(ftpcmd("ACCT", ftp_acc, -1, -1, ftp_vbm) == 2);
}

int doftpusr() {
    ftp_cmdprep();
    std::string user, acct;
    char pass[256] = "";
    // Nothing of a log-in reaches the debug log while it is parsed.
    debok = 0;
    // Each exit from here on has to restore debok, and once a password may have been read, also
    // wipe pass.
    int x = wordfield("Remote username or ID", "", user);
    if (x == -3) {
        debok = 1;
        vxxprintf("?Username required\n");
        return -9;
    }
    if (x >= 0) {
        char *s = nullptr;
        x = cmfld("Remote password", "", &s, xxstring);
        if (x >= 0 && s) vxstrncpy(pass, s, sizeof pass);
        // Clears the parser's own copy of the password; pass is wiped separately on the later
        // exits.
        if (s) std::memset(s, 0, std::strlen(s));
        // An omitted password or account is not an error. Setting x to 0 lets parsing continue,
        // and the field stays empty.
        if (x == -3) x = 0;
        if (x >= 0) {
            x = textfield("Remote account\n or Enter or CR to confirm the command", acct);
            if (x == -3) x = 0;
        }
    }
    debok = 1;
    if (x < 0) {
        std::memset(pass, 0, sizeof pass);
        return x;
    }
    // An account counts only after a password.
    if (!pass[0]) acct.clear();
    if ((x = needcx()) < 0) {
        std::memset(pass, 0, sizeof pass);
        return x;
    }
    if (ftp_testing) vxxprintf(" ftp user \"%s\"...\n", user.c_str());
    // An empty account is passed as a null pointer, so "none given" differs from an empty string.
    success = ftp_user(user.c_str(), pass, acct.empty() ? nullptr : acct.c_str());
    std::memset(pass, 0, sizeof pass);
    std::fill(acct.begin(), acct.end(), '\0');
    dologftp();
    return success;
}

int doftpres() {
    ftp_cmdprep();
    int x = cmcfm();
    if (x < 0) return x;
    if ((x = needcx()) < 0) return x;
    if (ftp_testing) vxxprintf(" ftp reset...\n");
    return setsucc(ftp_reset());
}

int doftpsite() {
    ftp_cmdprep();
    std::string t;
    int x = textfield("Command", t);
    if (x < 0) return x;
    if ((x = needcx()) < 0) return x;
    if (ftp_testing) vxxprintf(" ftp site \"%s\"...\n", t.c_str());
    int lcs, rcs;
    ftp_namecs(&lcs, &rcs);
    // The server may send preliminary 1xx replies first. They are read until a final one arrives;
    // otherwise the next command would find this one's reply still waiting.
    int r = ftpcmd("SITE", t.c_str(), lcs, rcs, ftp_vbm);
    while (r == 1) r = getreply(0, lcs, rcs, ftp_vbm, 0);
    return setsucc(r == 2);
}

int doftptyp(int type) {
    ftp_cmdprep();
    int x = cmcfm();
    if (x < 0) return x;
    if ((x = needcx()) < 0) return x;
    // Unlike FTP TYPE, this leaves g_ftp_typ alone, so when a lasting type is set the next
    // ftp_cmdprep brings that one back.
    ftp_typ = type;
    changetype(type, ftp_vbm);
    success = 1;
    return 1;
}

int doftpcwd(const char *dir, int vbm) {
    int lcs, rcs;
    ftp_namecs(&lcs, &rcs);
    return withfallback("CWD", "XCWD", dir, lcs, rcs, vbm,
                        "CWD command not recognized, trying XCWD\n");
}

int doftpcdup() {
    return withfallback("CDUP", "XCUP", nullptr, -1, -1, 1,
                        "CDUP command not recognized, trying XCUP\n");
}

int doftpxmkd(const char *dir, int vbm) {
    int lcs, rcs;
    ftp_namecs(&lcs, &rcs);
    return withfallback("MKD", "XMKD", dir, lcs, rcs, vbm,
                        "MKD command not recognized, trying XMKD\n");
}

int doftpmkd() {
    std::string t;
    int x = textfield("Remote directory name", t);
    if (x < 0) return x;
    if ((x = needcx()) < 0) return x;
    if (ftp_testing) vxxprintf(" ftp mkdir \"%s\"...\n", t.c_str());
    // Verbosity -1 means the user's setting. setsucc is needed here because doftpxmkd only reports
    // its result.
    return setsucc(doftpxmkd(t.c_str(), -1));
}

int doftprmd() {
    std::string t;
    int x = textfield("Remote directory", t);
    if (x < 0) return x;
    if ((x = needcx()) < 0) return x;
    if (ftp_testing) vxxprintf(" ftp rmdir \"%s\"...\n", t.c_str());
    int lcs, rcs;
    ftp_namecs(&lcs, &rcs);
    return setsucc(withfallback("RMD", "XRMD", t.c_str(), lcs, rcs, ftp_vbm,
                                "RMD command not recognized, trying XRMD\n"));
}

int doftpren() {
    std::string from, to;
    int x = wordfield("Remote filename", "", from);
    if (x < 0) return x;
    if ((x = wordfield("New name for remote file", "", to)) < 0) return x;
    // The two names are read as single fields, so the end of the line must be confirmed
    // separately. Handlers that use textfield have no such step because it takes the rest of the
    // line.
    if ((x = cmcfm()) < 0) return x;
    // A name with blanks comes grouped in braces or quotes, as for GET and DELETE.
    from = std::string(brstripped(from));
    to = std::string(brstripped(to));
    if ((x = needcx()) < 0) return x;
    if (ftp_testing) vxxprintf(" ftp rename \"%s\" (to) \"%s\"...\n", from.c_str(), to.c_str());
    return setsucc(ftp_rename(from.c_str(), to.c_str()));
}

int doftpxhlp() {
    std::string t;
    int x = textfield("Command name", t);
    if (x < 0) return x;
    if ((x = needcx()) < 0) return x;
    if (ftp_testing) vxxprintf(" ftp help \"%s\"...\n", t.c_str());
    // Verbosity 1 is requested because the reply text is itself the answer the user asked for.
    return setsucc(ftpcmd("HELP", t.c_str(), -1, -1, 1) == 2);
}

int doftppwd() {
    int x = cmcfm();
    if (x < 0) return x;
    if ((x = needcx()) < 0) return x;
    int lcs, rcs;
    ftp_namecs(&lcs, &rcs);
    if (ftpcmd("PWD", nullptr, lcs, rcs, 1) == 2) return setsucc(1);
    // A refused PWD is a failure like any other.
    if (ftpcode != 500 && ftpcode != 502) return setsucc(0);
    // The notice appears only when debugging; withfallback would show it whenever quiet is off, so
    // the retry is written out here.
    if (ftp_deb) vxxprintf("PWD command not recognized, trying XPWD\n");
    return setsucc(ftpcmd("XPWD", nullptr, lcs, rcs, 1) == 2);
}

int doftprmt(int code, int flag) {
    // A nonzero flag returns before anything is parsed or changed.
    if (flag) return 0;
    ftp_cmdprep();
    // Code 0 means the remote command is still to be read from the line; any other code was
    // already chosen by the caller.
    if (code == 0) {
        int y = cmkey(ftprmt, nftprmt, "Remote command", "", xxstring);
        if (y == -3) {
            vxxprintf("?You must specify a command for the remote server\n");
            return -9;
        }
        if (y < 0) return y;
        code = y;
    }
    std::string t;
    int x;
    switch (code) {
    case 1:
        if ((x = textfield("Remote directory", t)) < 0) return x;
        if ((x = needcx()) < 0) return x;
        return setsucc(doftpcwd(t.c_str(), 1));
    case 2: return doftpget(FTP_MDE, 1);
    case 3: return doftpdir(FTP_DIR);
    case 4: return doftpxhlp();
    case 8: return doftpres();
    case 13: return doftpren();
    case 19: return doftppwd();
    case 22: return doftpmkd();
    case 23: return doftprmd();
    // No connection check here: ftpbye treats an absent connection as already closed and succeeds.
    case 24:
        if ((x = cmcfm()) < 0) return x;
        return setsucc(ftpbye());
    case 25:
        if ((x = cmcfm()) < 0) return x;
        if ((x = needcx()) < 0) return x;
        return setsucc(doftpcdup());
    default:
        vxxprintf("?Not usable with FTP - \"%s\"\n", atmbuf ? atmbuf : "");
        return -9;
    }
}

int ftpbye() {
    // Both are tested because a socket can still be open after `connected` has gone to 0, and it
    // then has to be closed below.
    if (!connected && csocket < 0) return 1;
    if (ftp_testing) vxxprintf(" ftp closing %s...\n", ftp_host ? ftp_host : "");
    // ftpclose returns 0 when it worked, so the result is turned round to the 1 for success used
    // here.
    return ftpclose() == 0;
}

int ftpisconnected() { return connected; }
// loggedin may still hold an old value after the connection has gone, so it counts only while
// connected.
int ftpisloggedin() { return connected ? loggedin : 0; }
int ftpissecure() { return ftp_dpl != 1; }

void ftscreen(int object, int code, long number, const char *text) {
    // Returns before dpyactive is touched, so the start-up call below still happens if the display
    // becomes allowed later in the same command.
    if (!displa || !fdispla || backgrd || quiet || out2screen) return;
    // The first update of a command sends one SCR_PT 'S' call ahead of its own, and later updates
    // skip it.
    if (!dpyactive) {
        vxscreen(SCR_PT, 'S', 0, "");
        dpyactive = 1;
    }
    vxscreen(object, static_cast<char>(code), number, text);
}

// Milliseconds from a clock that changes of the system time do not move, so only differences
// between two calls mean anything. 12 s and 345678901 ns give 12345.
unsigned long gmstimer() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<unsigned long>(t.tv_sec) * 1000UL +
           static_cast<unsigned long>(t.tv_nsec / 1000000L);
}

// Decides from the text after FTP whether the line must stay out of recall: 1 to keep it out, 0 to
// allow it. Nothing is executed, so it can run before the line is parsed.
int ftpnorecall(const char *rest) {
    std::string s = rest ? rest : "";
    size_t at = 0;
    // Each call skips blanks, returns the next word and moves the shared position past it, so the
    // text from `at` is what has not been looked at yet. At the end of the line it returns an
    // empty word.
    auto word = [&s, &at]() {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) at++;
        size_t b = at;
        while (at < s.size() && s[at] != ' ' && s[at] != '\t' && s[at] != '\r' && s[at] != '\n')
            at++;
        return s.substr(b, at - b);
    };
    std::string w = word();
    int i = -1;
    if (w.empty()) return 0;
    // Not a subcommand: a host to open, whose /PASSWORD switch is found as AUTHENTICATE's is.
    if (lookup(ftpcmdtab, w.c_str(), nftpcmd, &i) < 0 || i < 0 || ftpcmdtab[i].value == FTP_OPN)
        return authnorecall(s.c_str() + at);
    // Only the word after QUOTE matters: "quote pass x" gives 1 and "quote stat" gives 0, the same
    // test that ftpquote makes.
    if (ftpcmdtab[i].value == FTP_QUO) return iswordof(word(), {"PASS", "ACCT"}) ? 1 : 0;
    return (ftpcmdtab[i].flags & KW_NORECALL) ? 1 : 0;
}
