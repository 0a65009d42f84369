/*
 * Answers a variable code with the text of one setting or result, looked up afresh on each call.
 * Unset values and unknown codes give an empty string rather than null. Reading the editor or
 * browser can also change it: fromenv fills an empty setting from the environment, and that value
 * then stays as the setting.
 */
#include "commands/cmdvars.h"

#include "commands/files/files.h"
#include "commands/set/setenv.h"
#include "commands/show/showcmd.h"
#include "commands/syscmds.h"
#include "commands/transfer/transfer.h"
#include "core/vxstring.h"
#include "interp/bicodes.h"
#include "interp/builtins.h"

#include <cstdlib>

namespace {

// The editor or browser setting, adopting the environment's value when unset.
const char *fromenv(char *setting, size_t size, const char *env) {
    if (!*setting) {
        const char *v = std::getenv(env);
        if (v && *v) vxstrncpy(setting, v, static_cast<int>(size));
    }
    return setting;
}

}  // namespace

const char *cmdvar(int code) {
    switch (code) {
    case VN_TMPDIR: return tempdir ? tempdir : "";
    case VN_EDITOR: return fromenv(editor, sizeof editor, "EDITOR");
    case VN_BROWSER: return fromenv(browser, sizeof browser, "BROWSER");
    case VN_EDITOPTS: return editopts;
    case VN_EDITFILE: return editfile;
    case VN_BROWSOPTS: return browsopts;
    case VN_BROWSURL: return browsurl;
    case VN_MODEM: return gmdmtyp();
    // The nodes are counted from filehead at each request, so an empty list gives 0.
    case VN_SENDLIST: {
        long n = 0;
        for (const sendlist_node *p = filehead; p; p = p->next) n++;
        return nvnum(n);
    }
    case VN_TY_LN: return nvnum(typ_lines);
    case VN_TY_LM: return nvnum(typ_mtchs);
    default: return "";
    }
}
