// SET FILE and REMOTE SET FILE (setfil), and ADD and REMOVE of the filename-pattern
// lists by which a file's transfer mode is chosen (doadd).
//
// The pattern lists hold at most FTPATTERNS heap strings followed by NULL; an ADD that
// would pass that adds nothing.
#include "commands/transfer/transfer.h"
#include "commands/transfer/xferutil.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "commands/docmd.h"
#include "commands/placeholders.h"
#include "core/console.h"
#include "core/ftype.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"

int doadd(int cx, int list) {
    std::vector<std::string> given;
    for (;;) {
        char *s = nullptr;
        int x = cmfld("Pattern", "", &s, xxstring);
        if (x == -3) break;
        if (x < 0) return x;
        vxstrncpy(line, s, LINBUFSIZ);
        given.emplace_back(brstrip(line));
        if (given.size() > static_cast<size_t>(FTPATTERNS)) {
            vxxprintf("?Too many patterns - %d is the maximum\n", FTPATTERNS);
            return -9;
        }
    }
    char **pat = list == 1 ? binpatterns : txtpatterns;
    int n = 0;
    while (n < FTPATTERNS && pat[n]) n++;
    auto find = [&](const std::string &p) {
        for (int i = 0; i < n; i++)
            if (!vxstrcmp(pat[i], p.c_str(), -1, filecase)) return i;
        return -1;
    };
    if (cx == XXADD) {
        if (n + static_cast<int>(given.size()) > FTPATTERNS) {
            vxxprintf("?Too many patterns - %d is the maximum\n", FTPATTERNS);
            return -9;
        }
        for (const auto &p : given) {
            if (find(p) >= 0) continue;
            pat[n] = nullptr;
            makestr(&pat[n], p.c_str());
            if (pat[n]) n++;
        }
        pat[n] = nullptr;
        success = 1;
        return 1;
    }
    for (const auto &p : given) {
        int i = find(p);
        if (i < 0) continue;
        std::free(pat[i]);
        for (int k = i; k < n - 1; k++) pat[k] = pat[k + 1];
        pat[--n] = nullptr;
    }
    success = 1;
    return 0;
}
