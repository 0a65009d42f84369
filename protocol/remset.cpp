// REMOTE SET on the server: the table of the parameter codes a client may set here, one
// row per code, sorted by code.  A row either stores the number into one or two settings
// (within its bounds) or runs its own function.
//
// Values are decimal (the leading digits; none gives 0), read with an overflow check; a
// value outside a row's bounds is refused and changes nothing.
#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "charsets/csets.h"
#include "core/globals.h"
#include "core/permit.h"
#include "core/vxstring.h"
#include "core/keywords.h"
#include "protocol/pktbuf.h"
#include "protocol/proto.h"
#include "protocol/sendfile.h"
#include "protocol/sinit.h"
#include "protocol/srvreply.h"
#include "protocol/window.h"
#include "protocol/xferfile.h"
#include "protocol/xfersettings.h"

namespace {

using setfn = bool (*)(long value, std::string_view text);

struct remset_entry {
    int code;
    int *a, *b;        // settings that take the value (b may be NULL)
    long lo, hi;       // its bounds
    setfn fn;          // or the row's own function
};

bool fsettype(long v, std::string_view) {
    binary = b_save = static_cast<int>(v);
    g_binary = -1;
    return true;
}

bool fsetnames(long v, std::string_view) {
    fncnv = f_save = 1 - static_cast<int>(v);
    g_fncnv = -1;
    return true;
}

bool fsetcollision(long v, std::string_view) {
    if (inserver && isguest) return false;
    // Replacing what is here needs the DELETE permission.
    if (!en_oklogin(en_del) && (v == 1 || v == 6)) return false;
    fncact = static_cast<int>(v);
    if (v == 0) vxwarn = 1;
    else if (v == 1) vxwarn = 0;
    return true;
}

bool fsetfcs(long, std::string_view text) {
    std::string name(text);
    int x = -1;
    int y = lookup(fcstab, name.c_str(), nfilc, &x);
    if (y < 0 || y >= NFCS) return false;
    fcharset = y;
    s_cset = r_cset = 1;
    setxlatype(tcharset, fcharset);
    fcs_save = -1;
    return true;
}

bool fsetdots(long v, std::string_view) {
    matchdot = static_cast<int>(v);
    dir_dots = -1;
    return true;
}

bool fsetbct(long v, std::string_view text) {
    if (!text.empty() && (text[0] == 'B' || text[0] == 'b')) v = 4;
    else if (v < 1 || v > 4) return false;
    bctr = static_cast<int>(v);
    c_save = -1;
    return true;
}

bool fsetrpsiz(long v, std::string_view) {
    if (v < 10) return false;   // shorter than any packet can be
    urpsiz = static_cast<int>(v > MAXSP ? MAXSP : v);
    rpsiz = static_cast<int>(v > 94 ? 94 : v);
    urpsiz = adjpkl(urpsiz, wslots, bigrbsiz);
    return true;
}

bool fsettimeout(long v, std::string_view) {
    pkttim = chktimo(static_cast<int>(v), timef);
    return true;
}

bool fsettcs(long, std::string_view text) {
    std::string name(text);
    int t = -1;
    for (int i = 0; i < ntcsets && i < NTCS; i++)
        if (tcsinfo[i].keyword && !vxstrcmp(tcsinfo[i].keyword, name.c_str(), -1, 0)) t = i;
    if (t < 0) return false;
    tcharset = t;
    if (s_cset == 0 && axcset[t] >= 0 && axcset[t] < NFCS) fcharset = axcset[t];
    setxlatype(tcharset, fcharset);
    tcs_save = -1;
    return true;
}

bool fsetwindow(long v, std::string_view) {
    if (v == 0) v = 1;
    wslotr = static_cast<int>(v);
    swcapr = 1;
    urpsiz = adjpkl(urpsiz, wslotr, bigrbsiz);
    return true;
}

bool fsetxfermode(long v, std::string_view) {
    xfermode = v ? 1 : 0;
    return true;
}

constexpr long ANY = LONG_MAX;

const remset_entry remsettab[] = {
    {132, &atcapr, nullptr, 0, ANY, nullptr},
    {133, &atleno, &atleni, 0, ANY, nullptr},
    {134, &attypo, &attypi, 0, ANY, nullptr},
    {135, &atdato, &atdati, 0, ANY, nullptr},
    {139, &atblko, &atblki, 0, ANY, nullptr},
    {141, &atenco, &atenci, 0, ANY, nullptr},
    {142, &atdiso, &atdisi, 0, ANY, nullptr},
    {145, &atsido, &atsidi, 0, ANY, nullptr},
    {147, &atsyso, &atsysi, 0, ANY, nullptr},
    {148, &atleno, &atleni, 0, ANY, nullptr},
    {232, &atcapr, nullptr, 0, ANY, nullptr},
    {233, &atleno, &atleni, 0, ANY, nullptr},
    {234, &attypo, &attypi, 0, ANY, nullptr},
    {235, &atdato, &atdati, 0, ANY, nullptr},
    {239, &atblko, &atblki, 0, ANY, nullptr},
    {241, &atenco, &atenci, 0, ANY, nullptr},
    {242, &atdiso, &atdisi, 0, ANY, nullptr},
    {245, &atsido, &atsidi, 0, ANY, nullptr},
    {247, &atsyso, &atsysi, 0, ANY, nullptr},
    {248, &atleno, &atleni, 0, ANY, nullptr},
    {300, nullptr, nullptr, 0, ANY, fsettype},
    {301, nullptr, nullptr, 0, 1, fsetnames},
    {302, nullptr, nullptr, 0, 7, fsetcollision},
    {310, &keep, nullptr, 0, ANY, nullptr},
    {311, &fblksiz, nullptr, 0, ANY, nullptr},
    {312, &frecl, nullptr, 0, ANY, nullptr},
    {313, &frecfm, nullptr, 0, ANY, nullptr},
    {314, &forg, nullptr, 0, ANY, nullptr},
    {315, &fcctrl, nullptr, 0, ANY, nullptr},
    {320, nullptr, nullptr, 0, ANY, fsetfcs},
    {330, nullptr, nullptr, 0, ANY, fsetdots},
    {331, &matchfifo, nullptr, 0, ANY, nullptr},
    {400, nullptr, nullptr, 0, ANY, fsetbct},
    {401, nullptr, nullptr, 0, ANY, fsetrpsiz},
    {402, nullptr, nullptr, 0, 998, fsettimeout},
    {403, &maxtry, nullptr, 0, 94, nullptr},
    {404, &srvtim, nullptr, 0, ANY, nullptr},
    {405, nullptr, nullptr, 0, ANY, fsettcs},
    {406, nullptr, nullptr, 0, 32, fsetwindow},
    {410, nullptr, nullptr, 0, ANY, fsetxfermode},
    {420, &srvcdmsg, nullptr, 0, ANY, nullptr},
};

// The leading decimal digits of v: their value (0 for none), false on overflow.
bool leadnum(std::string_view v, long *out) {
    long x = 0;
    for (size_t i = 0; i < v.size() && v[i] >= '0' && v[i] <= '9'; i++) {
        int d = v[i] - '0';
        if (x > (INT_MAX - d) / 10) return false;   // every setting is an int
        x = x * 10 + d;
    }
    *out = x;
    return true;
}

}  // namespace

int remset(std::string_view code, std::string_view value) {
    long c, v;
    if (!leadnum(code, &c) || !leadnum(value, &v)) return 0;
    const remset_entry *row = nullptr;
    for (const remset_entry &r : remsettab)
        if (r.code == c) row = &r;
    if (!row) return 0;
    if (v < row->lo || v > row->hi) return 0;
    if (row->fn) return row->fn(v, value) ? 1 : 0;
    *row->a = static_cast<int>(v);
    if (row->b) *row->b = static_cast<int>(v);
    return 1;
}
