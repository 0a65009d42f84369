// Attribute packets (see attr.h).
//
// sattr keeps the record of the file being sent, which attributes went out and the room
// of one packet between its calls for one file.  gattr fills iattr with texts that live
// in its own static buffers until the next attribute packet.
#include "protocol/attr.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "charsets/csets.h"
#include "protocol/xferdisp.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/permit.h"
#include "core/translog.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/proto.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/sinit.h"
#include "protocol/statemachine.h"
#include "protocol/window.h"
#include "protocol/xferfile.h"
#include "protocol/xfersettings.h"

// Builds and reads attribute packets, whose data is a run of fields: a tag character, a length
// character made by tochar, then the value. On the sending side sattr is called with first set and
// then again until it returns 0, and rsattr judges each acknowledgment. On the receiving side
// gattr walks the fields, stores them in the caller's record, adjusts transfer globals such as
// binary, tcharset, fcharset, fncact and fsize, and leaves its answer in yy->reply. A refusal
// travels as "N" plus the refused tags, and getreason turns the first tag into a word for the
// user.
fileattr iattr;

namespace {

char emptytext[1] = "";

// Points a at buf, so buf must outlive the record. A value that does not fit is cut to size - 1
// characters, and len is the stored length, not the received one.
void settext(attrval &a, char *buf, size_t size, std::string_view v) {
    size_t n = v.size() < size ? v.size() : size - 1;
    std::memcpy(buf, v.data(), n);
    buf[n] = '\0';
    a.val = buf;
    a.len = static_cast<int>(n);
}

// The leading decimal digits of v (at most maxdigits of them); false on overflow.  No
// digits at all gives -1 (unknown).
bool readnum(std::string_view v, size_t maxdigits, long *out) {
    long x = 0;
    size_t i = 0;
    // Parsing stops quietly at the first other character, so "12x" gives 12; callers that must
    // reject such text check it themselves, as rsattr does.
    for (; i < v.size() && i < maxdigits && v[i] >= '0' && v[i] <= '9'; i++) {
        int d = v[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. On this exit out is not
        // written, so a caller may use the number only after a true return.
        if (x > (LONG_MAX - d) / 10) return false;
        x = x * 10 + d;
    }
    *out = i ? x : -1;
    return true;
}

// ---- Sending ----------------------------------------------------------------------------

// The attributes in the order they are sent.
enum { SA_SYSID, SA_TYPE, SA_ENC, SA_DATE, SA_LENK, SA_LEN, SA_LPRO, SA_GPRO, SA_BLK,
       SA_DISP, SA_RESEND, SA_END, SA_COUNT };

fileattr sa_rec;             // the file being sent
bool sa_done[SA_COUNT];      // sent already
bool sa_real;                // the file is read from disk
int sa_room;                 // data characters of one packet
// This buffer and sa_sysid back the pointers in sa_rec when no file is read from disk; they are
// static because later calls for the same file still read the record.
char sa_date[24];
char sa_sysid[16];

// The value of attribute k for the file being sent; false when it is not to be sent.
bool savalue(int k, std::string &v) {
    switch (k) {
    case SA_SYSID:
        if (!atsido) return false;
        v = vxsysid && *vxsysid ? vxsysid : "U1";
        return true;
    case SA_TYPE:
        if (!attypo) return false;
        v = binary ? "B8" : "AMJ";
        return true;
    case SA_ENC:
        // Encoding has no switch of its own: it follows the type attribute and is sent for text
        // only.
        if (!attypo || binary) return false;
        if (!xfrxla || tcharset == TC_TRANSPARENT) {
            v = "A";
            return true;
        }
        // The range test must come before the table is indexed. A set without a designator cannot
        // be named to the peer, so the field is left out.
        if (tcharset < 0 || tcharset >= NTCS || !tcsinfo[tcharset].designator ||
            !*tcsinfo[tcharset].designator)
            return false;
        v = std::string("C") + tcsinfo[tcharset].designator;
        return true;
    case SA_DATE:
        if (!atdato || sa_rec.date.len <= 0 || !sa_rec.date.val) return false;
        v.assign(sa_rec.date.val, static_cast<size_t>(sa_rec.date.len));
        return true;
    case SA_LENK:
        if (!atleno || sa_rec.lengthk < 0) return false;
        v = std::to_string(sa_rec.lengthk);
        return true;
    case SA_LEN:
        if (!atleno || sa_rec.length < 0) return false;
        v = std::to_string(sa_rec.length);
        return true;
    case SA_LPRO:
        // The length must be positive: initattr uses a negative one for permissions of a file
        // being replaced, and those are not sent.
        if (!atlpro || !sa_real || sa_rec.lprotect.len <= 0 || !sa_rec.lprotect.val) return false;
        v.assign(sa_rec.lprotect.val, static_cast<size_t>(sa_rec.lprotect.len));
        return true;
    case SA_GPRO:
        if (!atgpro || !sa_real || sa_rec.gprotect.len <= 0 || !sa_rec.gprotect.val) return false;
        v.assign(sa_rec.gprotect.val, static_cast<size_t>(sa_rec.gprotect.len));
        return true;
    case SA_BLK:
        if (!atblko || !sa_real || !fblksiz) return false;
        v = std::to_string(fblksiz);
        return true;
    case SA_DISP:
        if (!atdiso || !(rprintf || rmailf)) return false;
        v = std::string(rprintf ? "P" : "M") + optbuf;
        return true;
    case SA_RESEND:
        // The one disposition field goes to a print or mail disposition when there is one;
        // a disposition merely considered and not sent leaves it free for the resend.
        if (sendmode != 2 || (atdiso && (rprintf || rmailf))) return false;
        v = "R";
        return true;
    default: return false;
    }
}

// Indexed by the SA_ values, so both lists must keep the same order. "+" stands twice because a
// resend uses the disposition field; savalue lets only one of the two through.
constexpr char sa_tags[SA_COUNT] = {'.', '"', '*', '#', '!', '1', ',', '-', '(', '+', '+', '@'};

}  // namespace

// Resets a record: -1 marks an unknown number, and texts become empty rather than null. The
// exception is lprotect, which shows a copy of ofperms with its length negated, so "644" gives -3;
// gattr takes that sign to mean that received permissions must not replace it. The copy is static,
// so the next call overwrites it for earlier records too.
int initattr(fileattr *yy) {
    static char perms[24];
    if (!yy) return 0;
    attrval none{0, emptytext};
    yy->lengthk = yy->blksize = yy->length = -1;
    yy->type = yy->date = yy->creator = yy->account = yy->area = yy->password = none;
    yy->access = yy->encoding = yy->disp = yy->gprotect = yy->systemid = none;
    yy->recfm = yy->sysparam = yy->reply = none;
    vxstrncpy(perms, ofperms, sizeof perms);
    yy->lprotect.val = perms;
    yy->lprotect.len = perms[0] ? -static_cast<int>(std::strlen(perms)) : 0;
    return 0;
}

// Sends the next packet of attributes for one file. The first call must have first set, because
// the record and the sent flags persist from the previous file. Returns 0 when nothing is left to
// send, -1 when nxtpkt fails, otherwise the result of spack.
int sattr(int notafile, int first) {
    if (first) {
        initattr(&sa_rec);
        sa_rec.lprotect = {0, emptytext};   // nothing is being replaced on this side
        for (bool &d : sa_done) d = false;
        sa_room = maxdata();
        sa_real = !notafile && !calibrate && !pipesend && !sndarray && !memstr && !funcstr;
        if (sa_real) {
            if (zsattr(&sa_rec) < 0) return 0;
        } else {
            if (calibrate) {
                sa_rec.length = calibrate;
                // Rounds up to whole K: 1024 bytes give 1 and 1025 give 2.
                sa_rec.lengthk = (calibrate + 1023) / 1024;
            }
            vxstrncpy(sa_sysid, "U1", sizeof sa_sysid);
            sa_rec.systemid = {2, sa_sysid};
            vxstrncpy(sa_date, zdtstr(std::time(nullptr)), sizeof sa_date);
            sa_rec.date = {static_cast<int>(std::strlen(sa_date)), sa_date};
        }
    } else if (sa_done[SA_END]) {
        return 0;
    }
    if (nxtpkt() < 0) return -1;

    std::string d;
    int room = sa_room;
    bool leftover = false, added = false;
    for (int k = 0; k < SA_END; k++) {
        if (sa_done[k]) continue;
        std::string v;
        // The length travels as one printable character, and 94 is the largest that fits: 94 + 32
        // is 126, "~".
        if (!savalue(k, v) || v.size() > 94) {
            sa_done[k] = true;   // nothing to send, or a value no attribute can carry
            continue;
        }
        int need = 2 + static_cast<int>(v.size());
        // Reserves the room of the longer value, "AMJ", for "B8" as well; only the characters
        // really used are deducted below.
        if (k == SA_TYPE && need < 5) need = 5;
        if (need > room) {
            // The attribute stays unsent for the next call, while the loop goes on because a
            // shorter one may still fit. With 12 characters of room, system id "U1" takes 4, type
            // "AMJ" 5 and encoding "A" 3; a 17-character date then has to wait.
            leftover = true;
            continue;
        }
        d += sa_tags[k];
        d += static_cast<char>(tochar(static_cast<int>(v.size())));
        d += v;
        room -= 2 + static_cast<int>(v.size());
        sa_done[k] = added = true;
    }
    // The end marker normally waits until nothing is left over. If not even one leftover fits into
    // a fresh packet, none ever will, so the marker goes out without them instead of stalling the
    // exchange. When the room is used up, the marker travels alone in the next packet.
    if ((!leftover || !added) && room > 2) {
        // The space is the length character for zero: the marker has no value.
        d += "@ ";
        sa_done[SA_END] = added = true;
    }
    if (!added) return 0;
    return spack('A', pktnum, static_cast<int>(d.size()), d.c_str());
}

// ---- Receiving --------------------------------------------------------------------------

namespace {

// Looks a received designator up among the transfer sets: the set, or -1.
int designated(std::string des) {
    // These two designators are replaced before the lookup, so a peer using either spelling
    // reaches the same table entry.
    if (des == "I196") des = "I190";
    else if (des == "I6/204") des = "I6/100";
    for (int t = 0; t < ntcsets && t < NTCS; t++) {
        const char *d = tcsinfo[t].designator;
        if (d && *d && des == d) return t;
    }
    return -1;
}

// A mail address or print option that a command could take for something else.
bool unsafe_option(std::string_view v) {
    if (!v.empty() && v[0] == '-') return true;
    // The characters must be unsigned here: as negative values, bytes above 127 would count as
    // control characters.
    for (unsigned char c : v)
        if (c < 32 || c == 127) return true;
    return false;
}

}  // namespace

// Reads one attribute packet into yy and returns 0 to accept the file or -1 to refuse it. A
// refused field does not stop the loop, so the reply can list several tags; only a field cut short
// by the end of the data does. Settings changed along the way, such as binary and tcharset, are
// not put back on refusal; fncact is.
int gattr(char *s, fileattr *yy) {
    static char reply[32], type[32], date[32], enc[96], disp[104], lprot[24];
    static char gprot[2], sysid[12], recfm[12], spar[516];
    std::string refusals;
    auto refuse = [&refusals](char tag, const char *why) {
        // Lists each tag once, however often its field is refused.
        if (refusals.find(tag) == std::string::npos) refusals += tag;
        if (why && !opnerr) dotlog(DEB_TEXT, why, "", 0);
    };
    if (!yy) return -1;
    const char *name = (fncact == 0 && ofn1x) ? ofn1 : filnam;
    // A default for the printer destination; a disposition field in the packet replaces it.
    if (dest == 2) settext(yy->disp, disp, sizeof disp, "P");
    bool resend = false;
    const char *p = s ? s : "";
    const char *end = p + std::strlen(p);
    while (p < end) {
        char tag = *p++;
        if (p >= end) {
            refuse(tag, nullptr);
            break;
        }
        int n = unchar(*p++);
        if (n > end - p) {
            refuse(tag, nullptr);   // the value runs past the data
            break;
        }
        std::string_view v(p, static_cast<size_t>(n));
        p += n;
        long num;
        switch (tag) {
        case '!':   // kept only when its length in bytes can be had too
            if (!readnum(v, 40, &num) || num > LONG_MAX / 1024) refuse(tag, " refused: length K");
            else yy->lengthk = num;
            break;
        case '1':
            if (!readnum(v, 40, &num)) refuse(tag, " refused: length bytes");
            else yy->length = num;
            break;
        case '"':
            if (!attypi) break;
            settext(yy->type, type, sizeof type, v);
            // Only the first letter counts. "I" is accepted but leaves the current mode alone; an
            // empty value is refused.
            if (!v.empty() && v[0] == 'A') binary = 0;
            else if (!v.empty() && v[0] == 'B') binary = 1;
            else if (v.empty() || v[0] != 'I') refuse(tag, " refused: type");
            break;
        case '#':
            if (!atdati || xflg) break;
            settext(yy->date, date, sizeof date, v);
            // The date is stored first because zstime receives the whole record. The comparison
            // applies only when a file of that name exists.
            if (fncact == 6 && zchki(name) >= 0 && zstime(name, yy, 1) == 1)
                refuse(tag, " refused: date");
            break;
        case '(':
            if (!atblki) break;
            if (!readnum(v, 20, &num)) refuse(tag, nullptr);
            else yy->blksize = num;
            break;
        case '*': {
            if (!atenci) break;
            settext(yy->encoding, enc, sizeof enc, v);
            char kind = v.empty() ? 0 : v[0];
            if (kind == 'A') {
                tcharset = TC_TRANSPARENT;
                setxlatype(tcharset, fcharset);
            } else if (kind == 'C' && !xfrxla) {
                tcharset = TC_TRANSPARENT;
                setxlatype(tcharset, fcharset);
            } else if (kind == 'C') {
                int t = designated(std::string(v.substr(1)));
                if (t >= 0) {
                    tcharset = t;
                    // The file character set follows the one associated with the transfer set
                    // unless r_cset is set; entries outside 1 to NFCS - 1 leave it unchanged. This
                    // precedes setxlatype, which takes both sets.
                    if (!r_cset && axcset[t] >= 1 && axcset[t] < NFCS) fcharset = axcset[t];
                    setxlatype(tcharset, fcharset);
                } else if (!unkcs) {
                    refuse(tag, " refused: character set");
                }
            } else if (!unkcs) {
                refuse(tag, " refused: encoding");
            }
            break;
        }
        case '+': {
            if (!atdisi) break;
            std::string_view d = v.substr(0, 100);
            settext(yy->disp, disp, sizeof disp, d);
            char kind = d.empty() ? 0 : d[0];
            if (kind == 'M' || kind == 'P') {
                if (!en_ok(kind == 'M' ? en_mai : en_pri))
                    refuse(tag, kind == 'M' ? " refused: mail disabled" : " refused: print disabled");
                else if (unsafe_option(d.substr(1)))
                    refuse(tag, " refused: bad disposition");
            } else if (kind == 'R') {
                resend = true;
                rs_len = zgetfs(name);
                if (rs_len < 0) rs_len = 0;
                // The test on fncsav keeps a second resend field from saving the temporary 3 as if
                // it were the user's setting.
                if (rs_len >= 1 && fncsav == -1) {
                    fncsav = fncact;
                    fncact = 3;   // append to what is there
                }
            } else {
                refuse(tag, " refused: bad disposition");
            }
            break;
        }
        case ',':
            if (!atlpri || yy->lprotect.len < 0) break;   // the replaced file's own count
            settext(yy->lprotect, lprot, sizeof lprot, v);
            break;
        case '-':
            if (!atgpri) break;
            settext(yy->gprotect, gprot, sizeof gprot, v.substr(0, 1));
            break;
        case '.':
            if (!atsidi) break;
            settext(yy->systemid, sysid, sizeof sysid, v);
            break;
        case '/':
            settext(yy->recfm, recfm, sizeof recfm, v);
            if (v != "A" && v != "AM" && v != "AMJ") refuse(tag, nullptr);
            break;
        case '0':
            if (!atsysi) break;
            settext(yy->sysparam, spar, sizeof spar, v);
            break;
        // Unknown tags are ignored; their values were already stepped over by length.
        default: break;
        }
    }
    // The exact byte length wins over the K length, so 3 K counts as 3072 only when no byte length
    // came. -1 means unknown and skips the space check.
    fsize = yy->length >= 0 ? yy->length : yy->lengthk >= 0 ? yy->lengthk * 1024 : -1;
    if (fsize >= 0 && !zchkspa(name, fsize)) refuse(yy->length >= 0 ? '1' : '!', nullptr);

    // Decided after the loop because the type field, which sets binary, may follow the disposition
    // field.
    if (refusals.empty() && resend) {
        if (binary) {
            discard = 0;
            std::string len = std::to_string(rs_len);
            // Tells the sender how much is already here: 5120 bytes give "1$5120", "$" being the
            // length character for 4. rsattr parses this form.
            std::snprintf(reply, sizeof reply, "1%c%s",
                          static_cast<char>(tochar(static_cast<int>(len.size()))), len.c_str());
            yy->reply = {static_cast<int>(std::strlen(reply)), reply};
            return 0;
        }
        // Only binary files can be resumed, so in text mode the resend is refused by its own tag.
        refusals = "+";
    } else if (refusals.empty() && discard) {
        // The file was already marked for discarding; getreason words this tag as "name".
        refusals = "?";
    }
    if (refusals.empty()) {
        reply[0] = '\0';
        yy->reply = {0, reply};
        return 0;
    }
    std::snprintf(reply, sizeof reply, "N%s", refusals.c_str());
    yy->reply = {static_cast<int>(std::strlen(reply)), reply};
    discard = 1;
    rejection = static_cast<unsigned char>(refusals[0]);
    // Undoes the switch to appending, so a refused resend does not affect later files.
    if (fncsav != -1) {
        fncact = fncsav;
        fncsav = -1;
    }
    return -1;
}

// Returns 0 to go on with the file and -1 when it was refused. The global refused is left pointing
// at the reason, or at an empty string, which is why the local texts are static.
int rsattr(const char *ackdata) {
    static char empty[1] = "";
    static char size[] = "size";
    const char *a = ackdata ? ackdata : "";
    if (*a == 'N') {
        refused = const_cast<char *>(getreason(a));
        dotlog(DEB_TEXT, " refused:", refused, 0);
        return -1;
    }
    if (sendmode == 2 && *a == '1' && a[1]) {
        int n = unchar(a[1]);
        // strnlen stops at the terminator, so a reply shorter than it claims yields fewer than n
        // digits and fails the test below. "1$5120" gives n = 4 and "5120".
        std::string_view digits(a + 2, strnlen(a + 2, static_cast<size_t>(n)));
        long pos;
        // A position the peer cannot have reached (beyond the local file) or that does
        // not read as a number would resume at the wrong place.
        bool ok = static_cast<int>(digits.size()) == n && n > 0 &&
                  digits.find_first_not_of("0123456789") == std::string_view::npos &&
                  readnum(digits, 20, &pos);
        // pos is set only if readnum ran and succeeded, so ok must be tested first. A position
        // equal to the file size is allowed: the peer has everything.
        if (ok && pos > 0 && fsize >= 0 && pos > fsize) ok = false;
        // Position 0 needs no seek; the file is sent from its start.
        if (ok && pos > 0) {
            sendstart = pos;
            if (zfseek(pos) < 0) ok = false;
            else vxscreen(SCR_FILESIZE, 0, fsize, "");
        }
        if (!ok) {
            refused = size;
            dotlog(DEB_TEXT, " refused:", refused, 0);
            return -1;
        }
    }
    refused = empty;
    return 0;
}

// Besides returning the word it records the tag in rejection. A rejection of 1 overrides the
// reply, and a reply that is no refusal gives an empty string. Of several refused tags only the
// first is reported.
const char *getreason(const char *reply) {
    // Indexed by tag - 33, so "#" (35) finds entry 2, "date". Null entries are tags without a
    // word.
    static const char *const reasons[32] = {
        "size", "type", "date", "creator", "account", "area", "password", "blocksize",
        "access", "encoding", "disposition", "protection", "protection", "origin", "format",
        "sys-dependent", "size", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "name", nullptr,
    };
    static char one[2];
    if (rejection == 1) return "name";
    if (!reply || *reply != 'N') return "";
    if (!reply[1]) return reply + 1;
    int tag = static_cast<unsigned char>(reply[1]);
    rejection = tag;
    if (tag < 33 || tag > 64) return "unknown";
    if (reasons[tag - 33]) return reasons[tag - 33];
    // A tag without a word is shown as itself, in a buffer that the next such call overwrites.
    one[0] = static_cast<char>(tag);
    one[1] = '\0';
    return one;
}

int adebu(const char *name, fileattr *yy) {
    if (!deblog || !yy) return 0;
    auto text = [](const char *label, const attrval &a) {
        // The length may be negative, as initattr leaves it for lprotect, so its magnitude is
        // used.
        std::string v = a.val ? std::string(a.val, static_cast<size_t>(a.len < 0 ? -a.len : a.len)) : "";
        dodebug(DEB_TEXT, label, v.c_str());
    };
    dodebug(DEB_TEXT, "Attributes for incoming file ", name ? name : "");
    dodebug(DEB_NUM, " length in K", "", yy->lengthk);
    text(" file type", yy->type);
    text(" creation date", yy->date);
    text(" creator", yy->creator);
    text(" account", yy->account);
    text(" area", yy->area);
    // A password that was supplied is logged as empty text, which keeps it out of the debug log.
    text(" password", yy->password.len ? attrval{0, emptytext} : yy->password);
    dodebug(DEB_NUM, " blksize", "", yy->blksize);
    text(" access", yy->access);
    text(" encoding", yy->encoding);
    text(" disposition", yy->disp);
    text(" lprotection", yy->lprotect);
    text(" gprotection", yy->gprotect);
    text(" systemid", yy->systemid);
    text(" recfm", yy->recfm);
    text(" sysparam", yy->sysparam);
    dodebug(DEB_NUM, " length", "", yy->length);
    text(" reply", yy->reply);
    return 0;
}
