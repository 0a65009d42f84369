// Feeds the server what a client sends.  The first byte picks the mode:
// - bit 2 clear: a decoded generic command: its fields are walked within the data, and the
//   REMOTE SET (bit 1 set) and QUERY/ASSIGN (bit 1 clear) readers take whatever fields
//   come out; the rest is the command as decoded into srvcmd.
// - bit 2 set: packets to a server that requires a login, read by the state machine
//   itself: records of a type byte, a length byte and that many data characters, each
//   made into a packet with a type-1 check.  Before a login nothing in the server's
//   directory may be created, written, renamed or removed, whatever the packets say.
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/globals.h"
#include "core/ttline.h"
#include "interp/cmdloop.h"
#include "protocol/packet.h"
#include "protocol/pktbuf.h"
#include "protocol/sinit.h"
#include "protocol/srvreply.h"
#include "protocol/statemachine.h"
#include "tests/support/peerpacket.h"

namespace {

std::vector<std::string> pkts;
size_t nextpkt = 0;

// The line: one packet per read, then the connection is gone.
int reader(unsigned char *dest, int max, int, int, int, int) {
    if (nextpkt >= pkts.size()) return -3;
    const std::string &p = pkts[nextpkt++];
    int n = static_cast<int>(p.size()) < max ? static_cast<int>(p.size()) : max;
    std::memcpy(dest, p.data(), static_cast<size_t>(n));
    return n;
}

// The server's directory, watched: one file in it that nothing may touch.
int watchfd = -1;
char scratch[] = "/tmp/fuzz-srvcmd-XXXXXX";

int homefd = -1;   // the fuzzer's own directory, where its corpus paths start

void scratchdir() {
    homefd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (homefd < 0 || !mkdtemp(scratch)) std::abort();
    std::atexit([] {
        unlink((std::string(scratch) + "/victim.txt").c_str());
        rmdir(scratch);
    });
    FILE *f = std::fopen((std::string(scratch) + "/victim.txt").c_str(), "w");
    if (!f) std::abort();
    std::fputs("keep me\n", f);
    std::fclose(f);
    watchfd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watchfd < 0 || inotify_add_watch(watchfd, scratch, IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE |
                                                           IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE) < 0)
        std::abort();
}

bool touched() {
    char buf[4096];
    bool any = false;
    while (read(watchfd, buf, sizeof buf) > 0) any = true;
    return any;
}

void prelogin(const std::uint8_t *in, std::size_t size) {
    pkts.clear();
    nextpkt = 0;
    int seq = 0;
    for (std::size_t i = 0; i + 2 <= size && pkts.size() < 64;) {
        int type = in[i];
        std::size_t n = in[i + 1] % 91;
        i += 2;
        if (n > size - i) n = size - i;
        std::string d(reinterpret_cast<const char *>(in + i), n);
        for (char &c : d) c = static_cast<char>(32 + static_cast<unsigned char>(c) % 95);   // printable
        i += n;
        pkts.push_back(peerpacket(type, seq, d));
        seq = (seq + 1) % 64;
    }
    // A server as the service daemon runs before its user has logged in; the REMOTE LOGIN
    // it takes names nobody, and nothing here may end the process.
    static char nobody[] = "fuzz-nobody-logs-in-here";
    x_user = x_passwd = nobody;
    x_login = 1;
    x_logged = 0;
    logtries = -100;   // the pause after a refused login, (logtries + 1) seconds, is none
    en_bye = en_xit = 0;
    en_sen = en_get = en_del = en_cwd = en_dir = en_typ = en_mkd = 3;
    server = 1;
    justone = 0;
    state = 0;
    rpack_reader = reader;
    touched();
    if (chdir(scratch) != 0) std::abort();
    sstate = 'x';
    quarl();
    sstate = 0;
    if (fchdir(homefd) != 0) std::abort();
    rpack_reader = nullptr;
    if (x_logged) std::abort();   // the harness's own premise
    if (touched()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool once = [] {
        bool q = std::freopen("/dev/null", "w", stdout) != nullptr;
        cmdini();
        inibufs(20000, 20000);
        ttyfd = open("/dev/null", O_RDWR);   // answers go nowhere, at once
        scratchdir();
        return q;
    }();
    (void)once;
    if (size < 1 || size > static_cast<std::size_t>(srvcmdlen) - 2) return 0;
    if (in[0] & 2) {
        prelogin(in + 1, size - 1);
        return 0;
    }
    std::memcpy(srvcmd, in + 1, size - 1);
    srvcmd[size - 1] = srvcmd[size] = '\0';
    srvcmdn = static_cast<int>(size - 1);
    std::string_view f[SRVFIELDS];
    int n = srvfields(f);
    if (n < -1 || n > SRVFIELDS) std::abort();
    for (int i = 0; i < (n < 0 ? 0 : n); i++)
        if (f[i].data() < srvcmd || f[i].data() + f[i].size() > srvcmd + srvcmdn) std::abort();
    server = 0;
    tinit(1);   // the packet buffers an answer goes out of
    if (in[0] & 1) {
        if (n >= 0) remset(f[0], f[1]);
        // Put back what a REMOTE SET may have changed that later runs depend on.
        wslotr = 1;
        urpsiz = 4095;
    } else {
        srv_query();
    }
    return 0;
}
