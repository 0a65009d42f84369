// The readers of single reply lines: the SYST word, the MDTM time and a FEAT line.  No read
// outside the text, the SYST word no longer than the text, MDTM's six fields in range for
// their widths, and the feature table only counting up.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ftp/ftpchan.h"
#include "ftp/ftpcmds.h"
#include "ftp/ftpsession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    if (size > 20000) return 0;
    // A line as the reader stores it: no NUL inside.
    std::string line(reinterpret_cast<const char *>(in), size);
    line = line.substr(0, line.find('\0'));
    std::string w = ftp_systword(line.c_str());
    if (w.size() > line.size()) std::abort();
    int t[6];
    if (ftp_mdtmtime(line.c_str(), t)) {
        if (t[0] < 0 || t[0] > 9999) std::abort();
        for (int i = 1; i < 6; i++)
            if (t[i] < 0 || t[i] > 99) std::abort();
    }
    int before = sfttab[0];
    parsefeat(line.c_str());
    if (sfttab[0] < before || sfttab[0] > before + 1) std::abort();
    if (sfttab[0] > 1000000) std::memset(sfttab, 0, sizeof sfttab);
    return 0;
}
