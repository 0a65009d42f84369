// Feeds the attribute reader a packet's data field, and the sender's reader of the
// receiver's verdict the same bytes.  Neither may read past the data, and what the record
// keeps must be within its buffers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/vxstring.h"
#include "protocol/attr.h"
#include "protocol/recvfile.h"
#include "protocol/sendfile.h"
#include "protocol/xferfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        bool q = std::freopen("/dev/null", "w", stdout) != nullptr;
        vxstrncpy(filnam, "/nonexistent/fuzz.bin", sizeof filnam);
        return q;
    }();
    (void)once;
    if (size < 1) return 0;
    std::string d(reinterpret_cast<const char *>(in + 1), size - 1);
    d = d.c_str();
    fncact = (in[0] & 1) ? 6 : 2;
    dest = (in[0] & 2) ? 2 : 0;
    discard = 0;
    rejection = -1;
    fncsav = -1;
    fileattr a;
    initattr(&a);
    int x = gattr(d.data(), &a);
    if (x != 0 && x != -1) std::abort();
    if (a.reply.len < 0 || static_cast<size_t>(a.reply.len) != std::strlen(a.reply.val)) std::abort();
    if (x < 0 && a.reply.val[0] != 'N') std::abort();
    for (const attrval *v : {&a.type, &a.date, &a.encoding, &a.disp, &a.systemid, &a.recfm,
                             &a.sysparam, &a.gprotect})
        if (v->len < 0 || static_cast<size_t>(v->len) != std::strlen(v->val)) std::abort();
    getreason(a.reply.val);
    sendmode = (in[0] & 4) ? 2 : 0;
    fsize = 1000;
    rsattr(d.c_str());
    if (!refused) std::abort();
    sendmode = 0;
    sendstart = 0;
    fncact = 2;
    return 0;
}
