// The FTP client's text converter between two file character sets, one byte at a time
// through UCS-2: reply text, command arguments and the text of transfers.  Sets it cannot
// convert (UCS-2, the Japanese sets) pass bytes unchanged; a malformed UTF-8 sequence
// becomes one replacement character.
#pragma once

#include "charsets/csets.h"
#include "charsets/ucs.h"

#include <string>

// The converter between two file character sets: bytes in, bytes out, one character at a
// time, through UCS-2.  Sets it cannot convert (UCS-2, the Japanese sets) pass bytes.
struct ftp_xlator {
    int from = -1, to = -1;
    bool on = false;
    utf8_state st;
    void reset(int f, int t) {
        from = f;
        to = t;
        utf8_reset(st);
        auto known = [](int cs) {
            if (cs < 0 || cs >= NFCS || cs == FC_UCS2) return false;
            return cs == FC_UTF8 || (xl_fcu[cs] && xl_ufc[cs]);
        };
        on = f != t && known(f) && known(t);
    }
    // Appends what byte c completes; false while a character is incomplete.
    bool put(int c, std::string &out) {
        c &= 0xFF;
        if (!on) {
            out += static_cast<char>(c);
            return true;
        }
        int u;
        if (from == FC_UTF8) {
            unsigned short *p = nullptr;
            int r = utf8_to_ucs2(st, c, &p);
            if (r > 0) return false;
            u = r < 0 ? 0xFFFD : *p;
        } else {
            u = (fcsinfo[from].size == 256 && c < 0x80) ? c : xl_fcu[from](c);
        }
        if (to == FC_UTF8) {
            unsigned char *p = nullptr;
            int n = ucs2_to_utf8(u, &p);
            out.append(reinterpret_cast<char *>(p), static_cast<size_t>(n));
        } else {
            int b = u < 0x80 && fcsinfo[to].size == 256 ? u : xl_ufc[to](u);
            out += static_cast<char>(b < 0 ? '?' : b);
        }
        return true;
    }
};

