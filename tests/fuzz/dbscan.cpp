// Takes a slot in a damaged session database: the fuzzer's bytes are the file.  The slot
// taken lies within the file's slots (or just after them), the file is left holding whole
// slots only, and the slot written reads back as ours.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/vxstring.h"
#include "core/ztvdb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static std::string dir = [] {
        char t[] = "/tmp/tolvex-fuzz-dbXXXXXX";
        return std::string(mkdtemp(t) ? t : "/tmp");
    }();
    static bool once = [] {
        makestr(&dbdir, (dir + "/").c_str());
        makestr(&dbfile, (dir + "/ztvd.db").c_str());
        vxstrncpy(myhexip, "7f000001", sizeof myhexip);
        myip = 0x7f000001;
        mypid = getpid();
        dblockwait = 1;
        return true;
    }();
    (void)once;
    FILE *f = std::fopen(dbfile, "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    int slot = getslot();
    if (slot < 0 || static_cast<std::size_t>(slot) > size / DBSLOTSIZ) std::abort();
    struct stat st {};
    if (stat(dbfile, &st) != 0 || st.st_size % DBSLOTSIZ != 0) std::abort();
    if (dbgetnum(DB_PID) != mypid || dbgetnum(DB_FLAGS) != DBF_INUSE) std::abort();
    dbclose();
    return 0;
}
