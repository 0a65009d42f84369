// TRANSLATE and the terminal transfer set (see xlate.h).
//
// An output that is the input itself is refused before anything is opened: writing it
// would empty the file being read.
#include "connect/xlate.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "charsets/csets.h"
#include "connect/locus.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "protocol/datacode.h"
#include "protocol/bytepipe.h"
#include "protocol/pktbuf.h"

// Set by the handler and polled by the copying loops in xlate, once per character. A signal
// handler may safely write only such a flag, so the message and the closing of files happen in
// normal code after the loop sees it.
volatile sig_atomic_t tr_int = 0;

void trtrap(int) { tr_int = 1; }

// The tests run from most to least specific and the first hit wins, so their order decides mixed
// pairs: FC_CP852 with FC_CP858 gives TC_LATIN2_ISO, because Latin-2 is tried before Latin-9. A
// number outside 0 to NFCS-1 counts as Roman and never indexes fcsinfo.
int gettcs(int remote, int local) {
    auto alpha = [](int cs) { return cs >= 0 && cs < NFCS ? fcsinfo[cs].alphabet : AL_ROMAN; };
    auto latin2 = [](int cs) {
        return cs == FC_LATIN2_ISO || cs == FC_CP852 || cs == FC_CP1250 || cs == FC_MAZOVIA_PC;
    };
    auto latin9 = [](int cs) { return cs == FC_LATIN9_ISO || cs == FC_CP858; };
    if (alpha(remote) == AL_JAPANESE || alpha(local) == AL_JAPANESE) return TC_TRANSPARENT;
    if (alpha(local) == AL_CYRILLIC) return TC_CYRILLIC_ISO;
    if (alpha(remote) == AL_HEBREW || alpha(local) == AL_HEBREW) return TC_HEBREW_ISO;
    if (alpha(remote) == AL_GREEK || alpha(local) == AL_GREEK) return TC_GREEK_ISO;
    if (latin2(remote) || latin2(local)) return TC_LATIN2_ISO;
    if (latin9(remote) || latin9(local)) return TC_LATIN9_ISO;
    return TC_LATIN1_ISO;
}

namespace {

// Compares device and inode rather than names, so links and different spellings of one path are
// caught too. A failed stat means "different", which lets an output that does not exist yet pass.
bool samefile(const char *a, const char *b) {
    struct stat sa {}, sb {};
    if (stat(a, &sa) < 0 || stat(b, &sb) < 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

const char *kw(int cs) { return cs >= 0 && cs < NFCS ? fcsinfo[cs].keyword : ""; }

}  // namespace

int xlate(const char *in, const char *out, int from, int to) {
    if (samefile(in, out)) {
        vxxprintf("?Output file is the input file - %s\n", out);
        return success = 0;
    }
    if (!zopeni(ZINFILE, in)) return success = 0;
    fileinfo fi{};
    fi.os_specific = "";
    if (!zopeno(ZOFILE, out, nullptr, &fi)) {
        zclose(ZINFILE);
        vxxprintf("?Can't open output file %s\n", out);
        return success = 0;
    }
    // The block ends the guard's life before the files are closed, and that clears tr_int. The
    // outcome must therefore be carried out of it in ok.
    int ok = 1;
    {
        trguard guard;
        if (!quiet) {
            vxxprintf(" %s (%s) => %s (%s)\n", in, kw(from), out, kw(to));
            std::fflush(stdout);
        }
        initxlate(from, to);
        ffc = 0;
        auto fail = [&](const char *what) {
            if (what) vxxprintf("?File output error: %s\n", vx_errstr());
            else vxxprintf("^C...\n");
            ok = 0;
        };
        // With a translation chosen by initxlate, each character passes through UCS-2: xgnbyte
        // delivers it from the input set and xpnbyte writes it in the output set through putfil.
        // Otherwise bytes are copied unchanged.
        if (xlatype != XLATYPE_NONE) {
            xpnbyte(-1, TC_UCS2, to, putfil);
            for (;;) {
                if (tr_int) {
                    fail(nullptr);
                    break;
                }
                int c = xgnbyte(FC_UCS2, from, nullptr);
                if (c < 0) break;
                if (xpnbyte(c, TC_UCS2, to, putfil) < 0) {
                    fail("output");
                    break;
                }
            }
        } else {
            for (;;) {
                if (tr_int) {
                    fail(nullptr);
                    break;
                }
                int c = sndarray ? agnbyte() : zgetbyte();
                if (c < 0) break;
                if (zputbyte(static_cast<unsigned char>(c)) < 0) {
                    fail("output");
                    break;
                }
            }
        }
    }
    zclose(ZINFILE);
    // The close comes first in the condition so that it happens even after a failure. Its error
    // counts because buffered output may only be written now; testing ok avoids a second message.
    if (zclose(ZOFILE) < 0 && ok) {
        vxxprintf("?File output error: %s\n", vx_errstr());
        ok = 0;
    }
    return success = ok;
}

int doxlate() {
    char *s = nullptr;
    int wild = 0;
    int x = cmifi("File(s) to translate", "", &s, &wild, xxstring);
    if (x == -3) {
        vxxprintf("?Name of an existing file\n");
        return -9;
    }
    if (x < 0) return x;
    // Copied at once, since s is reused for the output name below.
    std::string in = s ? s : "";
    int from = cmkey(fcstab, nfilc, "from character-set", "", xxstring);
    if (from < 0) return from;
    int to = cmkey(fcstab, nfilc, "to character-set", getdcset(), xxstring);
    if (to < 0) return to;
    x = cmofi("output file", "/dev/tty", &s, xxstring);
    if (x < 0) return x;
    bool todir = x == 2;
    std::string out = s ? s : "";
    if (out.empty()) return -2;
    if ((x = cmcfm()) < 0) return x;

    // Only one plain input with a plain output skips the file list. A directory target takes the
    // longer path even for a single file.
    if (!todir && !wild) return xlate(in.c_str(), out.c_str(), from, to);
    if (!todir) {
        if (isdir(out.c_str())) {
            todir = true;
        } else if (out.compare(0, 5, "/dev/") != 0) {
            vxxprintf("?A single file please\n");
            return -9;
        }
    }
    if (todir) {
        if (out.back() != '/') out += '/';
        if (out.size() >= 4097) return -2;
    }
    int n = zxrewind();
    if (n < 1) {
        vxxprintf("?Wildcard expansion error\n");
        return -9;
    }
    std::vector<std::string> names;
    std::vector<char> buf(4097);
    while (znext(buf.data()) > 0 && buf[0]) names.emplace_back(buf.data());
    std::vector<char *> ptrs;
    // The pointers refer into the strings of names, so names must be complete before this loop and
    // must not grow afterwards.
    for (auto &nm : names) ptrs.push_back(nm.data());
    sh_sort(ptrs.data(), nullptr, static_cast<int>(ptrs.size()), 0, 0, 1);
    for (char *name : ptrs) {
        std::string target = out;
        // For a directory "conv/" and a base name "a.txt" the target is "conv/a.txt"; otherwise
        // every input gets the same target.
        if (todir) {
            char *base = nullptr;
            zstrip(name, &base);
            target += base ? base : "";
        }
        // The first failure ends the whole run, leaving later files untouched.
        if (!xlate(name, target.c_str(), from, to)) return success = 0;
    }
    return success = 1;
}
