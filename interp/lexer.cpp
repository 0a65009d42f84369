// Command lexer (first cut: buffers and state; word reading follows).
#include "interp/lexer.h"

static char s_cmdbuf[CMDBUFL], s_savbuf[CMDBUFL], s_atmbuf[ATMBUFL], s_atxbuf[CMDBUFL],
    s_atybuf[ATMBUFL], s_filbuf[ATMBUFL], s_cmprom[PROMPTBUFL], s_cmprxx[PROMPTBUFL];
char *cmdbuf = nullptr, *savbuf = nullptr, *atmbuf = nullptr, *atxbuf = nullptr,
     *atybuf = nullptr, *filbuf = nullptr, *cmprom = nullptr, *cmprxx = nullptr;
char *bp = nullptr, *pp = nullptr, *np = nullptr, *cmbptr = nullptr;
int cc = 0, inword = 0, cmflgs = -5;
char brkchar = 0;
int crflag = 0, qmflag = 0, esflag = 0, swarg = 0, ungw = 0, cmfsav = 0, pushc = 0;
int chsrc = 0, dpx = 0, blocklvl = 0, linebegin = 1, newcmd = 0, psetf = 0;
const char *dfprom = "Command? ";
int quoting = 1, cmdmsk = 255, timelimit = 0, cmdadl = 1, cmfldflgs = 0, askflag = 0;
int cmd_quoting = 1;

int cmsetup() {
    cmdbuf = s_cmdbuf; savbuf = s_savbuf; atmbuf = s_atmbuf; atxbuf = s_atxbuf;
    atybuf = s_atybuf; filbuf = s_filbuf; cmprom = s_cmprom; cmprxx = s_cmprxx;
    return 0;
}
void cmres() { bp = pp = np = cmdbuf; inword = cc = cmfldflgs = ungw = 0; cmflgs = -5; }
void cmini(int echo) { if (!cmdbuf) cmsetup(); cmdbuf[0] = 0; dpx = echo; cmres(); newcmd = 1; }
void cmsetp(const char *) { psetf = 1; }
void cmsavp(char *buf, int size) { if (buf && size > 0) buf[0] = 0; }
const char *cmgetp() { return cmprxx ? cmprxx : ""; }
void prompt(preprocessor_fn) {}
void pushcmd(const char *) {}
void pushqcmd(const char *) {}
int gtword(int) { return -4; }
int setatm(const char *, int) { return -1; }
int addbuf(const char *) { return 0; }
int ungword() { return 0; }
void unungw() {}
const char *cmpeek() { return np; }
char cmgbrk() { return brkchar; }
int cmdsquo(int v) { quoting = v; return 1; }
int cmdgquo() { return quoting; }
int cmdgetc(int) { return -1; }
void untab(char *) {}
void cmdecho(char, int) {}
void cmdnewl(char) {}
void cmdchardel() {}
void bleep() {}
int cmdconchk() { return 0; }
void cmdrepaint() {}
