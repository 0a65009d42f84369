// The line side of a CONNECT session on arbitrary host bytes.  The first byte picks the
// settings (Telnet, translation either way, APC, transparent print, triggers, LEARN,
// locking shifts); the rest arrives in reads whose sizes the input also picks.  A
// complete APC string never outgrows its buffer, and every LEARN line is one command.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "charsets/csets.h"
#include "commands/set/setscript.h"
#include "connect/conect.h"
#include "connect/tcpconn.h"
#include "connect/telnet.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "core/tables.h"
#include "interp/learn.h"
#include "protocol/autodl.h"
#include "protocol/packet.h"

namespace {

int farfd = -1;

// The line: one end of a socket pair, the host at the other.
void openline() {
    if (farfd >= 0) shutdown(farfd, SHUT_RDWR);   // its reader ends and closes it
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) std::abort();
    farfd = sv[1];
    // The host reads all the time, as a real one does: a session sends a byte per write,
    // and a socket whose reader waits fills up long before the bytes would.
    std::thread([fd = farfd] {
        char buf[8192];
        while (read(fd, buf, sizeof buf) > 0) {
        }
        close(fd);
    }).detach();
    int lcl = 1;
    if (ttopen(std::to_string(sv[0]).c_str(), &lcl, 0, 0) < 0) std::abort();
    local = 1;
}

// Where the host's Telnet commands stand, across its pieces.
enum TnState { TS_DATA, TS_IAC, TS_OPT, TS_SBOPT, TS_SB, TS_SBIAC };
TnState tnstate = TS_DATA;

// The bytes that finish a Telnet command the piece leaves open, as the engine reads it.
std::string tncomplete(const std::string &piece) {
    for (unsigned char c : piece) {
        switch (tnstate) {
        case TS_DATA: tnstate = c == 255 ? TS_IAC : TS_DATA; break;
        case TS_IAC:
            tnstate = c >= 251 && c <= 254 ? TS_OPT : c == 250 ? TS_SBOPT : TS_DATA;
            break;
        case TS_OPT: tnstate = TS_DATA; break;
        case TS_SBOPT: tnstate = TS_SB; break;
        case TS_SB: tnstate = c == 255 ? TS_SBIAC : TS_SB; break;
        // IAC SE (or IAC DONT) ends it, IAC IAC is data, anything else breaks it off.
        case TS_SBIAC: tnstate = c == 255 ? TS_SB : TS_DATA; break;
        }
    }
    static const char *const tails[] = {"", "\xf1", "\x01", "\x01\xff\xf0", "\xff\xf0", "\xf0"};
    std::string tail = tails[tnstate];
    tnstate = TS_DATA;
    return tail;
}

void setup() {
    std::signal(SIGPIPE, SIG_IGN);
    int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    close(devnull);
    cmdini();
    openline();
    nopush = 1;   // typed escape commands never start a shell or stop the fuzzer
    speed = 9600;
    escape = 28;
    makestr(&printername, "/dev/null");
    printpipe = 0;
    makestr(&ptab[PROTO_Z].ext_recv_bin, "rz");
}

// Every line the recorder wrote starts as one of its commands.
void checklearn(const char *text, size_t n) {
    static const char *const kinds[] = {"INPUT ", "IF FAIL STOP 1 INPUT timeout", "PAUSE 1",
                                        "OUTPUT ", "ASKQ "};
    std::string all(text, n);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        std::string line = all.substr(at, end - at);
        at = end + 1;
        if (line.empty()) continue;
        bool ok = false;
        for (const char *k : kinds) ok = ok || line.rfind(k, 0) == 0;
        if (!ok) std::abort();
        if (line.rfind("INPUT ", 0) == 0) {
            // The data is between the first { and the last }; no other brace or backslash
            // but the numeric codes.
            size_t open = line.find('{'), close = line.rfind('}');
            if (open == std::string::npos || close != line.size() - 1) std::abort();
            for (size_t i = open + 1; i < close; i++) {
                char c = line[i];
                if (c == '\\') {
                    size_t e = line.find('}', i);
                    if (line[i + 1] != '{' || e >= close) std::abort();
                    i = e;
                } else if (c == '{' || c == '}' || c == ';') {
                    std::abort();
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *in, std::size_t size) {
    static bool ready = false;
    if (!ready) {
        setup();
        ready = true;
    }
    if (size < 2) return 0;
    const int cfg = in[0] | (in[1] << 8);
    static const int sets[] = {FC_ASCII, FC_UTF8, FC_LATIN1_ISO, FC_CP437, FC_GERMAN, FC_KOI8R};
    const bool tel = cfg & 1;
    network = tel ? 1 : 0;
    nettype = ttnet = 1;
    ttnproto = tel ? NP_TELNET : 0;
    tcsr = sets[(cfg >> 1) % 6];
    tcsl = sets[(cfg >> 4) % 6];
    apcstatus = (cfg & 0x80) ? 1 : 0;
    tt_print = (cfg & 0x100) ? 1 : 0;
    sosi = (cfg & 0x200) ? 1 : 0;
    cmask = (cfg & 0x400) ? 127 : 255;
    autodl = (cfg & 0x800) ? 1 : 0;
    debses = (cfg & 0x1000) ? 1 : 0;
    telopt_states[TELOPT_BINARY].u = (cfg & 0x2000) ? 1 : 0;
    makestr(&tt_trigger[0], (cfg & 0x4000) ? "login:" : nullptr);
    for (char *&m : tt_trmatch) m = nullptr;
    char *learned = nullptr;
    size_t learnedn = 0;
    if (cfg & 0x8000) {
        learnfp = open_memstream(&learned, &learnedn);
        learning = 1;
    }
    ksbuf[0] = '\0';
    if (tel) {
        // A connection whose negotiation is over: the host's commands are answered, not
        // waited for.
        tn_reset();
        tn_init = tn_begun = 1;
        tnstate = TS_DATA;
    }
    cx_begin();

    size_t i = 2;
    while (i < size) {
        // A piece's length is the next byte's low bits (1..64), its top bit says whether
        // the host sends the bytes that follow or the user types them.
        size_t n = (in[i] & 63) + 1;
        bool typed = in[i] & 0x80;
        i++;
        if (n > size - i) n = size - i;
        if (n == 0) break;
        if (!active) cx_begin();
        if (typed) {
            cx_keys(reinterpret_cast<const char *>(in + i), static_cast<int>(n));
            i += n;
        } else {
            std::string piece(reinterpret_cast<const char *>(in + i), n);
            i += n;
            // The session waits for the rest of a Telnet command, as it must; the command
            // is completed here so the fuzzer is not left waiting.
            if (tel) piece += tncomplete(piece);
            if (write(farfd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size()))
                std::abort();
            cx_lineside();
        }
        if (apcactive == 1 && std::strlen(apcbuf) > static_cast<size_t>(APCBUFLEN)) std::abort();
        if (apclength > APCBUFLEN) std::abort();
        // Only the Telnet engine may close the line (DO LOGOUT, a refused requirement).
        if (ttyfd < 0) {
            if (!tel) std::abort();
            openline();
        }
    }
    // Whatever the session left unread is not read by the next input.
    cx_giveback();
    for (int k; (k = ttchk()) > 0;) {
        char junk[4097];
        if (ttxin(k > 4096 ? 4096 : k, junk) <= 0) break;
    }
    if (printing) printoff();
    if (learnfp) {
        learnend();
        std::fclose(learnfp);
        learnfp = nullptr;
        learning = 0;
        checklearn(learned, learnedn);
        std::free(learned);
    }
    makestr(&tt_trigger[0], nullptr);
    active = 0;
    return 0;
}
