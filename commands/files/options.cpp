// SET OPTIONS and SHOW OPTIONS: the per-command defaults of DELETE, DIRECTORY, PURGE and
// TYPE, each command's setter reading its own switch table.
#include <iterator>

#include "commands/docmd.h"
#include "commands/files/files.h"
#include "commands/files/fileutil.h"
#include "core/console.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "core/keywords.h"

namespace {
const keyword_entry optstab[] = {
    {"delete", XXDELETE, 0},
    {"directory", XXDIRECTORY, 0},
    {"purge", XXPURGE, 0},
    {"type", XXTYPE, 0},
};
constexpr int noptstab = static_cast<int>(std::size(optstab));
int optlines = 0;
}  // namespace

int setoptions(int, int) {
    int x = cmkey(optstab, noptstab, "Command whose default switches are to be set", "",
                  xxstring);
    if (x == -3) {
        vxxprintf("?Command name required\n");
        return -9;
    }
    if (x < 0) return x;
    switch (x) {
    case XXDELETE: return setdelopts();
    case XXDIRECTORY: return setdiropts();
    case XXPURGE: return setpurgopts();
    case XXTYPE: return settypopts();
    default: return -2;
    }
}

int shooptions() {
    optlines = 0;
    showdelopts(&optlines);
    showdiropts(&optlines);
    showpurgopts(&optlines);
    showtypopts(&optlines);
    return 1;
}
