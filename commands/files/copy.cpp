// COPY, RENAME and CHMOD.
//
// Plain copies and renames are the file layer's (zcopy, zrename); the content-changing
// copies (/APPEND, /SWAP-BYTES, /TOB64, /FROMB64) are done here a block at a time.  In
// the service daemon replacing an existing file needs the DELETE permission.
#include "commands/files/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "commands/docmd.h"
#include "commands/files/fileutil.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/globals.h"
#include "core/vxstring.h"
#include "core/zattr.h"
#include "core/zfile.h"
#include "core/zname.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "core/keywords.h"

namespace {

enum : int { CPY_APP, CPY_FRB, CPY_LIS, CPY_NOL, CPY_SWA, CPY_TOB };
// Several spellings share a code, so docopy needs only one case for /LIST, /LOG and /VERBOSE. The
// listing entries are repeated in qvswtab for RENAME, and a new synonym has to be added to both
// tables.
const keyword_entry copytab[] = {
    {"/append", CPY_APP, 0},
    {"/fromb64", CPY_FRB, 0},
    {"/l", CPY_LIS, KW_INVISIBLE | KW_ABBREV},
    {"/list", CPY_LIS, 0},
    {"/log", CPY_LIS, KW_INVISIBLE},
    {"/nol", CPY_NOL, KW_INVISIBLE | KW_ABBREV},
    {"/nolist", CPY_NOL, 0},
    {"/nolog", CPY_NOL, KW_INVISIBLE},
    {"/quiet", CPY_NOL, KW_INVISIBLE},
    {"/swap-bytes", CPY_SWA, 0},
    {"/tob64", CPY_TOB, 0},
    {"/verbose", CPY_LIS, KW_INVISIBLE},
};
constexpr int ncopytab = static_cast<int>(std::size(copytab));

// These entries yield either CPY_LIS or CPY_NOL and nothing else. dorenam depends on that, since
// it sets its list flag by comparing the code with CPY_LIS; another kind of switch added here
// would turn listing off.
const keyword_entry qvswtab[] = {
    {"/l", CPY_LIS, KW_INVISIBLE | KW_ABBREV},
    {"/list", CPY_LIS, 0},
    {"/log", CPY_LIS, KW_INVISIBLE},
    {"/nol", CPY_NOL, KW_INVISIBLE | KW_ABBREV},
    {"/nolist", CPY_NOL, 0},
    {"/nolog", CPY_NOL, KW_INVISIBLE},
    {"/quiet", CPY_NOL, KW_INVISIBLE},
    {"/verbose", CPY_LIS, KW_INVISIBLE},
};
constexpr int nqvswtab = static_cast<int>(std::size(qvswtab));

enum : int { CHM_DIR, CHM_DOT, CHM_FIL, CHM_LIS, CHM_NOL, CHM_NOP, CHM_PAG, CHM_REC, CHM_SIM,
             CHM_TYP };
const keyword_entry uchmodsw[] = {
    {"/directories", CHM_DIR, 0},
    {"/dotfiles", CHM_DOT, 0},
    {"/files", CHM_FIL, 0},
    {"/list", CHM_LIS, 0},
    {"/nolist", CHM_NOL, 0},
    {"/nopage", CHM_NOP, 0},
    {"/page", CHM_PAG, 0},
    {"/quiet", CHM_NOL, KW_INVISIBLE},
    {"/recursive", CHM_REC, 0},
    {"/simulate", CHM_SIM, 0},
    {"/type", CHM_TYP, KW_ARG},
    {"/verbose", CHM_LIS, KW_INVISIBLE},
};
constexpr int nuchmodsw = static_cast<int>(std::size(uchmodsw));

// lstat describes the link itself, where stat would follow it and report on the target. A name
// that cannot be examined counts as not being a link.
bool islink(const char *name) {
    struct stat st {};
    return lstat(name, &st) == 0 && S_ISLNK(st.st_mode);
}

// Takes what follows the last slash: "a/b/c.txt" gives "c.txt", a name without a slash comes back
// whole, and a name ending in a slash gives an empty string.
std::string basename(const std::string &p) {
    size_t s = p.rfind('/');
    return s == std::string::npos ? p : p.substr(s + 1);
}

// What one COPY does.
struct copyjob {
    // Swapping can be combined with either base64 direction. With all four content flags off,
    // docopy uses zcopy and this job never reaches contentcopy.
    bool list = false, append = false, swap = false, tob64 = false, fromb64 = false;
    std::string dest, destfile;
    bool destdir = false;
};

// One content copy: 1 done, 0 failed (reported when listing).
int contentcopy(const copyjob &j, const std::string &src) {
    auto say = [&](const std::string &s) {
        if (j.list) vxxprintf("%s", s.c_str());
    };
    // The source is opened before the destination, so a missing or unreadable source leaves an
    // existing destination untouched.
    FILE *in = std::fopen(src.c_str(), "rb");
    if (!in) {
        say(std::string("(FAILED: ") + vx_errstr() + ")\n");
        return 0;
    }
    // The two parts are joined without a separator, because docopy has already made sure that a
    // directory name ends in a slash.
    std::string to = j.destdir ? j.dest + basename(src) : j.dest;
    // This comparison must precede the fopen below: mode "wb" empties the file, and if both names
    // meant the same one, the source would be lost before its first byte was read.
    if (zcmpfn(src.c_str(), to.c_str())) {
        std::fclose(in);
        say("(FAILED: Source and destination identical)\n");
        return 0;
    }
    FILE *out = std::fopen(to.c_str(), j.append ? "ab" : "wb");
    if (!out) {
        std::fclose(in);
        say("(FAILED: " + to + " - " + vx_errstr() + ")\n");
        return 0;
    }
    struct closer {
        // The guard is given only the input, so that stream is closed on all the returns below.
        // The output is closed by hand, because the result of that fclose decides whether the copy
        // succeeded.
        FILE *a, *b;
        ~closer() {
            std::fclose(a);
            if (b) std::fclose(b);
        }
    } c{in, nullptr};
    auto writefail = [&]() {
        say("(FAILED: " + to + " - " + vx_errstr() + ")\n");
        return 0;
    };
    int result = 1;
    if (j.tob64) {
        // 54 is divisible by 3 and by 2. A full block therefore encodes to exactly 72 characters
        // without padding, and swapped pairs never straddle two blocks. The encoder is limited to
        // 180 of the 200 bytes, which leaves room for the newline.
        char blk[54], enc[200];
        size_t prev = 0;
        bool first = true;
        for (;;) {
            size_t n = std::fread(blk, 1, sizeof blk, in);
            if (n == 0) break;
            // Only the last block may have a length that is not a multiple of 3, since its
            // encoding ends in padding. If a block of 53 bytes were followed by more data, padding
            // would land in the middle of the output, so the copy stops.
            if (!first && prev % 3) {
                say("(FAILED: Phase error at " + std::to_string(prev) + ")\n");
                result = 0;
                break;
            }
            first = false;
            if (j.swap) {
                // An odd block cannot be swapped, and this path does not fill it up. A 55-byte
                // file writes its first 54 bytes as one line and then fails here on the single
                // byte left; the line already written stays in the destination.
                if (n % 2) {
                    say("(FAILED: Swap error)\n");
                    result = 0;
                    break;
                }
                swapbytes(blk, n);
            }
            int k = b8tob64(blk, static_cast<int>(n), enc, 180);
            if (k < 0) {
                say("(FAILED: Encoding error)\n");
                result = 0;
                break;
            }
            enc[k] = '\n';
            if (std::fwrite(enc, 1, static_cast<size_t>(k) + 1, out) != static_cast<size_t>(k) + 1) {
                result = writefail();
                break;
            }
            prev = n;
        }
    } else if (j.fromb64) {
        // Input is cut into 80-byte pieces without regard to line ends or groups of four
        // characters, so decoding has to carry over from one feed to the next. reset must come
        // before the first feed, and it leaves the swap flag as set.
        b64decoder d;
        d.swap = j.swap;
        d.reset();
        char blk[80];
        std::string dec;
        for (;;) {
            size_t n = std::fread(blk, 1, sizeof blk, in);
            if (n == 0) break;
            dec.clear();
            if (d.feed(blk, n, dec) < 0) {
                say("(FAILED: Decoding error)\n");
                result = 0;
                break;
            }
            if (!dec.empty() && std::fwrite(dec.data(), 1, dec.size(), out) != dec.size()) {
                result = writefail();
                break;
            }
        }
        dec.clear();
        // After the last block, a byte may still be waiting for its swap partner, and finish
        // releases it. After a failure this is skipped and dec is empty, so nothing more is
        // written.
        if (result) d.finish(dec);
        if (!dec.empty() && std::fwrite(dec.data(), 1, dec.size(), out) != dec.size())
            result = writefail();
    } else {
        // The buffer length is even, so a full block holds whole pairs. It also means that an odd
        // n is below the buffer's size, and the extra byte stored for it fits.
        std::vector<char> buf(65536);
        bool odd = false;
        for (;;) {
            size_t n = std::fread(buf.data(), 1, buf.size(), in);
            if (n == 0) break;
            if (j.swap) {
                if (n % 2) {
                    // Only the file's very end can be odd: fread fills the block otherwise.
                    int more = std::fgetc(in);
                    if (more != EOF) {
                        buf[n++] = static_cast<char>(more);
                    } else {
                        buf[n++] = 0;
                        odd = true;
                    }
                }
                swapbytes(buf.data(), n);
                // For bytes 1 2 3 4 5, a zero is added and swapping gives 2 1 4 3 0 5. This second
                // exchange turns the last pair back, so the file ends 5 0, one byte longer than
                // the source.
                if (odd) std::swap(buf[n - 2], buf[n - 1]);   // the last byte, then a zero
            }
            if (std::fwrite(buf.data(), 1, n, out) != n) {
                result = writefail();
                break;
            }
        }
        if (odd && result) vxxprintf("(WARNING: Odd byte count)%s", j.list ? " " : "\n");
    }
    // Buffered data may reach the disk only now, so a full disk can first show up as an fclose
    // error; "(OK)" must wait for it. After an earlier failure the stream is closed without a
    // second message.
    if (result && std::fclose(out) != 0) {
        result = writefail();
    } else if (!result) {
        std::fclose(out);
    }
    if (result) say("(OK)\n");
    return result;
}

}  // namespace

void swapbytes(char *buf, size_t n) {
    // Testing i + 1 < n leaves an odd last byte in place and also holds for n = 0, where n - 1
    // would wrap around to a huge unsigned value.
    for (size_t i = 0; i + 1 < n; i += 2) std::swap(buf[i], buf[i + 1]);
}

// The null call to b64tob8 restarts the decoder underneath. feed passes it no handle to this
// object, so any state it keeps between calls is common to all b64decoder objects; finish one
// stream before starting another.
void b64decoder::reset() {
    carry = -1;
    b64tob8(nullptr, 0, nullptr, 0);
}

int b64decoder::feed(const char *text, size_t n, std::string &out) {
    // Base64 yields at most three bytes for four characters, so n + 4 bytes are ample even when
    // characters held over from the previous call complete a group.
    std::string tmp(n + 4, '\0');
    int k = b64tob8(text, static_cast<int>(n), tmp.data(), static_cast<int>(tmp.size()));
    if (k == -2) return -2;
    if (k < 0) return -2;
    size_t before = out.size();
    if (!swap) {
        out.append(tmp.data(), static_cast<size_t>(k));
        return k;
    }
    for (int i = 0; i < k; i++) {
        char c = tmp[static_cast<size_t>(i)];
        if (carry < 0) {
            // The first byte of a pair waits here, possibly until the next feed. With 1 2 3 and
            // then 4, the first call appends 2 1 and the second 4 3. The unsigned conversion keeps
            // byte 255 distinct from the empty mark -1.
            carry = static_cast<unsigned char>(c);
        } else {
            out.push_back(c);
            out.push_back(static_cast<char>(carry));
            carry = -1;
        }
    }
    return static_cast<int>(out.size() - before);
}

// An odd last byte is written alone, with no zero added, unlike the plain swapping copy. Clearing
// the carry makes a second call harmless.
void b64decoder::finish(std::string &out) {
    if (carry >= 0) out.push_back(static_cast<char>(carry));
    carry = -1;
}

int docopy(int) {
    copyjob j;
    // A name the file field turns down comes back as text, so that COPY can say why.
    fdb sw, fi, fl;
    cmfdbi(&sw, FDB_KEYWORD, "Filename or switch", "", "", ncopytab, 4, xxstring, copytab, &fi);
    cmfdbi(&fi, FDB_INFILE, "File to copy", "", "", 0, 0, xxstring, nullptr, &fl);
    cmfdbi(&fl, FDB_FIELD, "File to copy", "", "", 0, 0, xxstring, nullptr, nullptr);
    std::string src;
    bool wild = false;
    for (;;) {
        int x = cmfdb(&sw);
        if (x == -3) {
            vxxprintf("?A file specification is required\n");
            return -9;
        }
        if (x < 0) return x;
        if (cmresult.fcode == FDB_FIELD) {
            std::string name = cmresult.text ? cmresult.text : "";
            // Reaching the field block means that the word was neither a switch nor an acceptable
            // file. zchki is asked again only to choose the message: -3 is reported as a
            // permission problem, anything else as no match.
            if (!name.empty() && zchki(name.c_str()) == -3) {
                vxxprintf("?Read permission denied - %s\n", name.c_str());
                return -9;
            }
            vxxprintf("?Does not match filename or switch: \"%s\"\n", name.c_str());
            return -9;
        }
        if (cmresult.fcode == FDB_INFILE) {
            src = cmresult.text ? cmresult.text : "";
            wild = cmresult.nresult != 0;
            break;
        }
        // The code is copied before swvalue runs, so the switch below does not depend on what that
        // call leaves in cmresult.
        const int v = cmresult.nresult;
        if ((x = swvalue(cmresult.kwflags)) < 0) return x;
        switch (v) {
        case CPY_APP: j.append = true; break;
        case CPY_FRB: j.fromb64 = true; break;
        case CPY_TOB: j.tob64 = true; break;
        case CPY_SWA: j.swap = true; break;
        case CPY_LIS: j.list = true; break;
        case CPY_NOL: j.list = false; break;
        default: break;
        }
    }
    char *s = nullptr;
    int x = cmofi("destination name and/or directory", ".", &s, xxstring);
    if (x == -3 || (x >= 0 && (!s || !*s))) {
        vxxprintf("?Name for destination file required\n");
        return -9;
    }
    if (x < 0) return x;
    j.dest = s;
    if ((x = cmcfm()) < 0) return x;
    if (j.append && j.swap) {
        vxxprintf("?Sorry, /APPEND and /SWAP conflict\n");
        return -9;
    }
    j.destdir = isdir(j.dest.c_str());
    // The slash is added here once for all sources. contentcopy depends on it when it appends the
    // base name, and the listing shows the directory in the same form.
    if (j.destdir && j.dest.back() != '/') j.dest += '/';
    // Several sources may share one ordinary file only with /APPEND, where contentcopy opens the
    // target in "ab" mode for each source and so joins them. Other modes would replace the
    // previous copy each time.
    if (wild && !j.destdir && !j.append) {
        vxxprintf("?Multiple source files not allowed if target is not a directory.\n");
        return -9;
    }
    std::vector<std::string> names;
    if (wild) {
        // The sorted order is also the order of the contents when several files are appended to
        // one target.
        names = expanded();
        sortnames(names);
    } else {
        names.push_back(src);
    }
    // The final path decides whether something would be overwritten.
    if (overwritedenied(names, j.dest, j.destdir)) return -9;
    // The two conversions cancel out, so with both switches and neither /APPEND nor /SWAP-BYTES
    // the job becomes an ordinary zcopy. `plain` has to be computed after this line to see the
    // change.
    if (j.tob64 && j.fromb64) j.tob64 = j.fromb64 = false;
    const bool plain = !j.append && !j.swap && !j.tob64 && !j.fromb64;
    int result = 1;
    for (const auto &n : names) {
        if (j.list) vxxprintf("%s => %s ", visname(n).c_str(), visname(j.dest).c_str());
        if (plain) {
            int r = zcopy(n.c_str(), j.dest.c_str());
            // The error text is fetched straight after zcopy, before any printing can disturb the
            // system error it is based on.
            const char *e = vx_errstr();
            switch (r) {
            case 0: if (j.list) vxxprintf("(OK)\n"); break;
            case -7: vxxprintf("(FAILED: %s - %s)\n", j.dest.c_str(), e); result = 0; break;
            case -6: vxxprintf("(FAILED: Input/Output error)\n"); result = 0; break;
            // Copying a file onto itself is reported but leaves the result at 1, whereas
            // contentcopy counts it as a failure. Plain copies print their errors even without
            // /LIST; contentcopy reports its own only when listing.
            case -5: vxxprintf("(Source and destination are the same file)\n"); break;
            case -4: vxxprintf("(FAILED: Permission denied)\n"); result = 0; break;
            case -3: vxxprintf("(FAILED: Not found or not accessible)\n"); result = 0; break;
            case -2: vxxprintf("(FAILED: Not a regular file)\n"); result = 0; break;
            default: vxxprintf("(FAILED: %s)\n", e); result = 0; break;
            }
        } else if (!contentcopy(j, n)) {
            result = 0;
        }
        concb(static_cast<char>(escape));
    }
    success = result;
    return result;
}

int dorenam(int) {
    bool list = false;
    fdb sw, fi;
    cmfdbi(&sw, FDB_KEYWORD, "Filename or switch", "", "", nqvswtab, 4, xxstring, qvswtab, &fi);
    cmfdbi(&fi, FDB_INFILE, "File to rename", "", "", 1 | 2, 0, xxstring, nullptr, nullptr);
    std::string src;
    bool wild = false;
    for (;;) {
        int x = cmfdb(&sw);
        if (x == -3) {
            vxxprintf("?A file specification is required\n");
            return -9;
        }
        if (x < 0) return x;
        if (cmresult.fcode == FDB_INFILE) {
            src = cmresult.text ? cmresult.text : "";
            // A pattern counts as wild even if it matches a single file, so its target must be a
            // directory. The rule then depends on what was typed and not on how many files happen
            // to exist.
            wild = cmresult.nresult != 0 || iswild(src.c_str());
            break;
        }
        const int v = cmresult.nresult;
        if ((x = swvalue(cmresult.kwflags)) < 0) return x;
        list = v == CPY_LIS;
    }
    const char *prompt = wild ? "Target directory" : "New name";
    char *s = nullptr;
    int x = cmofi(prompt, "", &s, xxstring);
    if (x == -3 || (x >= 0 && (!s || !*s))) {
        vxxprintf("?%s required\n", prompt);
        return -9;
    }
    if (x < 0) return x;
    std::string dest = s;
    if ((x = cmcfm()) < 0) return x;
    std::vector<std::string> names;
    if (wild) {
        if (!isdir(dest.c_str())) {
            vxxprintf("?Multiple source files not allowed if target is not a directory.\n");
            return -9;
        }
        names = expanded();
        sortnames(names);
    } else {
        names.push_back(src);
    }
    if (overwritedenied(names, dest, isdir(dest.c_str()) != 0)) return -9;
    int result = 1;
    for (const auto &n : names) {
        if (list) vxxprintf("%s => %s ", visname(n).c_str(), visname(dest).c_str());
        // A failed rename does not end the loop: later names are still tried, and one failure
        // makes the whole command unsuccessful. Without /LIST the success variable is the only
        // sign of it.
        if (zrename(n.c_str(), dest.c_str()) < 0) {
            if (list) vxxprintf("(FAILED: %s\n", vx_errstr());
            result = 0;
        } else if (list) {
            vxxprintf("(OK)\n");
        }
    }
    success = result;
    return result;
}

int douchmod(int) {
    cmdstate saved;
    if (xaskmore < 0) xaskmore = 1;
    int page = xaskmore;
    bool list = false, simulate = false;
    // `show` is 1 for files, 2 for directories and 3 for both. `type` starts at 2, which switches
    // the content filter off; swtype replaces it when /TYPE is given.
    int show = 3, type = 2;
    if (inserver && isguest) {
        vxxprintf("?Sorry, CHMOD unavailable to guests\n");
        return -9;
    }
    fdb sw, nu;
    cmfdbi(&sw, FDB_KEYWORD, "Octal file permission code, or switch", "", "", nuchmodsw, 4,
           xxstring, uchmodsw, &nu);
    // The base is 8, so 644 is read as octal and arrives in `code` as decimal 420, ready for
    // zsetperm. A number also ends the switches.
    cmfdbi(&nu, FDB_NUMBER, "", "", "", 8, 0, xxstring, nullptr, nullptr);
    int code = 0;
    for (;;) {
        int x = cmfdb(&sw);
        if (x == -3) {
            vxxprintf("?Filename required\n");
            return -9;
        }
        if (x < 0) return x;
        if (cmresult.fcode == FDB_NUMBER) {
            code = cmresult.nresult;
            break;
        }
        const int v = cmresult.nresult;
        if ((x = swvalue(cmresult.kwflags)) < 0) return x;
        switch (v) {
        case CHM_DIR: show = 2; break;
        case CHM_FIL: show = 1; break;
        case CHM_DOT: matchdot = 1; break;
        case CHM_LIS: list = true; break;
        case CHM_NOL: list = false; break;
        // /PAGE turns listing on because the pager runs only when both are set. /NOPAGE leaves the
        // list flag as it was, so /PAGE /NOPAGE lists without stopping.
        case CHM_PAG: page = 1; list = true; break;
        case CHM_NOP: page = 0; break;
        case CHM_REC: recursive = 1; break;
        case CHM_SIM: simulate = true; break;
        case CHM_TYP:
            if ((x = swtype(type)) < 0) return x;
            break;
        default: break;
        }
    }
    char *s = nullptr;
    int several = 0;
    int x = cmifi2("File specification", "", &s, &several, (show == 1 ? 0 : 1) | 2, nullptr,
                   xxstring, show == 2 ? 1 : 0);
    if (x == -3) {
        vxxprintf("?A file specification is required\n");
        return -9;
    }
    if (x < 0) return x;
    std::string spec = s ? s : "";
    if ((x = cmcfm()) < 0) return x;
    std::vector<std::string> names;
    // A single name without /RECURSIVE is used as typed and skips the expansion. This also exempts
    // it from the link test in the loop, so a link named outright is processed.
    bool one = !several && !recursive;
    if (one) {
        names.push_back(spec);
    } else {
        int opts = (show == 2 ? ZX_DIRONLY : show == 1 ? ZX_FILONLY : 0) | ZX_NOLINKS |
                   (matchdot ? ZX_MATCHDOT : 0) | (recursive ? ZX_RECURSE : 0);
        std::string pattern = spec;
        if (recursive && !iswild(spec.c_str()) && isdir(spec.c_str()))
            pattern = spec + "/*";
        // expanded() returns the list that this call builds, so the expansion has to succeed
        // before the names are fetched.
        if (nzxpand(pattern.c_str(), opts) < 1) {
            vxxprintf("?No files match - \"%s\"\n", spec.c_str());
            return -9;
        }
        names = expanded();
    }
    xaskmore = page;
    pager pg;
    pg.on = list && page;
    if (pg.on) refreshsize();
    int result = 1;
    for (const auto &n : names) {
        const char *name = n.c_str();
        // Links met by a wildcard or a walk are left alone, as the system's own tool does.
        if (!one && islink(name)) continue;
        if (type != 2) {
            if (isdir(name) || islink(name)) continue;
            int k = contentkind(name);
            // A negative kind means that the content could not be classified, and such a file is
            // kept. Only a definite mismatch with the requested type skips it.
            if (k >= 0 && k != type) continue;
        }
        std::string shown = visname(n);
        if (simulate) {
            // zchkod is forced to 1 just for this zchko call and then put back, so the simulation
            // leaves the setting as found. The verdict is printed with or without /LIST, since it
            // is the whole result of a simulated run.
            int save = zchkod;
            zchkod = 1;
            bool ok = zchko(name) >= 0 && access(name, W_OK) == 0;
            zchkod = save;
            vxxprintf("%s - %s\n", shown.c_str(), ok ? "OK" : "Access denied");
        } else if (!zsetperm(name, code)) {
            if (list || one) vxxprintf("%s: %s\n", shown.c_str(), vx_errstr());
            result = 0;
        } else if (list) {
            vxxprintf("%s  %s\n", ziperm(name), shown.c_str());
        }
        // Declining to continue at a page prompt ends the work as well as the display: names not
        // yet reached keep their permissions, and the result reflects only the files handled so
        // far.
        if (pg.on && !pg.count(0)) break;
    }
    success = result;
    return result;
}
