// Converts a 64 MiB Latin-1 file to UTF-8 and back through the per-byte
// paths the program uses (b_to_u, then u_to_b on a conversion stream), and
// has iconv do the same conversion in the same run.  Prints both as file
// bytes per second (MB = 10^6 bytes) for the whole round trip, reading and
// writing the files included, by elapsed and by processor time: the best
// round and the median one.  Removing the last round's files is not timed.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/register.h"
#include "charsets/csets.h"
#include "charsets/ucs.h"

namespace {

constexpr size_t FILESIZE = 64u << 20;

using clk = std::chrono::steady_clock;

// Elapsed time, and the processor time of this process or its children:
// on a shared machine the second counts only the time the work really ran.
struct timing {
    double wall = -1, cpu = -1;
};

double cpu_seconds(int who) {
    rusage ru{};
    getrusage(who, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

template <typename F>
timing measure(int who, F work) {
    auto w0 = clk::now();
    double c0 = cpu_seconds(who);
    if (!work()) return {};
    return {std::chrono::duration<double>(clk::now() - w0).count(), cpu_seconds(who) - c0};
}

bool write_file(const std::string &path, const std::vector<unsigned char> &data) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    size_t off = 0;
    while (off < data.size()) {
        ssize_t n = write(fd, data.data() + off, data.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    close(fd);
    return off == data.size();
}

std::vector<unsigned char> read_file(const std::string &path) {
    std::vector<unsigned char> data;
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return data;
    unsigned char buf[1 << 16];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) data.insert(data.end(), buf, buf + n);
    close(fd);
    return data;
}

// Latin-1 prose: words of several European languages, with punctuation and
// line ends; about one byte in seven is accented, more than most prose has.
std::vector<unsigned char> make_text() {
    static const char *const words[] = {
        "le", "caf\xE9", "na\xEFve", "\xE0", "r\xE9sum\xE9", "fran\xE7" "ais", "\xE9t\xE9", "o\xF9",
        "der", "M\xFCller", "Stra\xDF" "e", "sch\xF6n", "\xC4rger", "\xFC" "ber", "und", "nicht",
        "el", "ni\xF1o", "ma\xF1" "ana", "coraz\xF3n", "a\xF1o", "est\xE1", "qu\xE9", "the",
        "text", "file", "transfer", "and", "of", "character", "set", "with", "data", "line",
        "S\xE3o", "Paulo", "cora\xE7\xE3o", "m\xE6nd", "s\xF8", "bl\xE5" "b\xE6r", "\xBFqu\xE9?", "\xA1s\xED!"};
    std::vector<unsigned char> t;
    t.reserve(FILESIZE + 64);
    unsigned x = 12345, col = 0;
    while (t.size() < FILESIZE) {
        x = x * 1103515245u + 12345u;
        const char *w = words[(x >> 16) % std::size(words)];
        for (; *w; w++, col++) t.push_back(static_cast<unsigned char>(*w));
        if (col > 70) t.push_back('\n'), col = 0;
        else t.push_back((x >> 8) % 13 == 0 ? ',' : ' '), col++;
    }
    t.resize(FILESIZE);
    return t;
}

// Streams a file through conv in blocks of the size the file layer uses;
// conv turns n bytes of in into at most 3n + 4 bytes of out and returns
// the count.  False when a read or write fails.
template <typename F>
bool stream(const std::string &from, const std::string &to, F conv) {
    constexpr size_t BLOCK = 32768;
    static unsigned char in[BLOCK], out[3 * BLOCK + 4];
    int fi = open(from.c_str(), O_RDONLY), fo = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool ok = fi >= 0 && fo >= 0;
    for (ssize_t n; ok && (n = read(fi, in, BLOCK)) > 0;) {
        size_t k = conv(in, static_cast<size_t>(n), out);
        ok = write(fo, out, k) == static_cast<ssize_t>(k);
    }
    if (fi >= 0) close(fi);
    if (fo >= 0) close(fo);
    return ok;
}

bool ours(const std::string &in, const std::string &mid, const std::string &out) {
    initxlate(FC_LATIN1_ISO, FC_UTF8);      // as TRANSLATE selects the conversion
    bool ok = stream(in, mid, [](const unsigned char *s, size_t n, unsigned char *d) {
        const int size = fcsinfo[FC_LATIN1_ISO].size;
        size_t k = 0;
        for (size_t i = 0; i < n; i++) {
            char buf[8];
            int m = b_to_u(s[i], buf, sizeof buf, size);
            std::memcpy(d + k, buf, 4);   // at most three bytes and the NUL
            k += static_cast<size_t>(m);
        }
        return k;
    });
    initxlate(FC_UTF8, FC_LATIN1_ISO);      // this also starts utf8_conv afresh
    ok = ok && stream(mid, out, [](const unsigned char *s, size_t n, unsigned char *d) {
        size_t k = 0;
        for (size_t i = 0; i < n; i++) {
            int b = u_to_b(utf8_conv, s[i]);
            d[k] = static_cast<unsigned char>(b);
            k += b >= 0;
        }
        return k;
    });
    return ok;
}

int run(const std::vector<const char *> &argv) {
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], const_cast<char *const *>(argv.data()));
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool peer(const std::string &in, const std::string &mid, const std::string &out) {
    return run({"iconv", "-f", "ISO-8859-1", "-t", "UTF-8", "-o", mid.c_str(), in.c_str(), nullptr}) == 0 &&
           run({"iconv", "-f", "UTF-8", "-t", "ISO-8859-1", "-o", out.c_str(), mid.c_str(), nullptr}) == 0;
}

}  // namespace

int main() {
    vxregister();   // the floors' wiring, as the program's start-up does it
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_charsets.XXXXXX";
    if (!mkdtemp(dir.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string in = dir + "/latin1", mid = dir + "/utf8", out = dir + "/back";
    std::vector<unsigned char> text = make_text();
    if (!write_file(in, text)) {
        std::perror(in.c_str());
        return 1;
    }
    double mb = FILESIZE / 1e6;

    constexpr int ROUNDS = 7;
    struct contender {
        const char *name;
        int who;
        bool (*run)(const std::string &, const std::string &, const std::string &);
        std::vector<timing> t;
        bool ok = true;
    } cs[] = {{"tolvex (b_to_u, u_to_b)", RUSAGE_SELF, ours, {}}, {"iconv", RUSAGE_CHILDREN, peer, {}}};
    for (int round = 0; round < ROUNDS; round++)
        for (contender &c : cs) {
            unlink(mid.c_str());
            unlink(out.c_str());
            timing t = measure(c.who, [&] { return c.run(in, mid, out); });
            c.ok = c.ok && t.wall >= 0 && read_file(out) == text;
            if (t.wall >= 0) c.t.push_back(t);
        }
    size_t accented = static_cast<size_t>(std::count_if(text.begin(), text.end(), [](unsigned char c) { return c >= 0x80; }));
    std::printf("Latin-1 -> UTF-8 -> Latin-1 of a %zu MiB file (%.1f%% of its bytes above 0x7F), files read\n"
                "and written, %d rounds\n",
                FILESIZE >> 20, 100.0 * accented / FILESIZE, ROUNDS);
    std::printf("  %-24s %12s %12s %12s %12s\n", "MB/s", "best wall", "best cpu", "median wall", "median cpu");
    for (contender &c : cs) {
        if (!c.ok || c.t.empty()) {
            std::printf("  %-24s failed or did not round-trip exactly\n", c.name);
            continue;
        }
        auto rate = [&](auto field, bool median) {
            std::vector<double> v;
            for (const timing &t : c.t) v.push_back(t.*field);
            std::sort(v.begin(), v.end());
            return mb / std::max(median ? v[v.size() / 2] : v.front(), 1e-6);
        };
        std::printf("  %-24s %12.1f %12.1f %12.1f %12.1f\n", c.name, rate(&timing::wall, false),
                    rate(&timing::cpu, false), rate(&timing::wall, true), rate(&timing::cpu, true));
    }

    unlink(in.c_str());
    unlink(mid.c_str());
    unlink(out.c_str());
    rmdir(dir.c_str());
    return cs[0].ok ? 0 : 1;
}
