// X11 forwarding over Telnet.  Server role: a display on 127.0.0.1 port
// 6001..6999 whose X clients must present the random cookie written for it;
// the cookie is taken out of their setup, so the client side puts in the real
// one.  Client role: each OPEN becomes a connection to the user's X server,
// and a setup without authorization gets the user's MIT-MAGIC-COOKIE-1.
// A setup is gathered whole (at most FWDX_SETUPMAX bytes) before it moves on;
// cookies are never traced and are wiped wherever they were held.
#include "connect/fwdx.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "connect/netlookup.h"
#include "connect/telnet.h"
#include "connect/xauth.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/ttio.h"
#include "core/ttline.h"

namespace {

// The byte after SB FORWARD-X. fwdx_tn_sb acts on SCREEN only in the server role and on OPEN,
// OPTIONS, XOFF and XON only in the client role, while DATA and CLOSE run both ways. In the server
// role SCREEN creates the display, fwdx_check_sockets accepts an X client and sends OPEN, and DATA
// then carries its bytes until one end sends CLOSE. The select loop calls fwdx_init_fd_set before
// it waits and fwdx_check_sockets after.
constexpr int FX_SCREEN = 0, FX_OPEN = 1, FX_CLOSE = 2, FX_DATA = 3, FX_OPTIONS = 4,
              FX_OPTION_DATA = 5, FX_XOFF = 6, FX_XON = 7;
// A DATA message is cut when it reaches this size, so that it fits the peer's
// subnegotiation buffer with its closing IAC SE.
constexpr size_t FX_DATACUT = 2045;
constexpr char MIT_COOKIE[] = "MIT-MAGIC-COOKIE-1";
constexpr int MIT_NAMELEN = 18, MIT_DATALEN = 16;

xauth_entry *real_xauth = nullptr;    // the user's authorization for the real display
// Indexed like fwdx_chans, so a slot and its gathered bytes must be cleared together; free_slot
// does both.
std::string setups[NFWDXCHANS];       // setup bytes gathered per slot
unsigned char cookie[MIT_DATALEN];    // the forwarding display's cookie
// While this is false cookie_ok refuses every setup, whatever the cookie array holds.
bool have_cookie = false;
std::string cookie_path;              // its authority file
// What DISPLAY and XAUTHORITY were before the forwarding display replaced them.
std::string saved_display, saved_xauthority;
// exported is true from the first export_display until fwdx_close_all. It guards the saved values,
// which hold the user's environment only if they were taken before our own were set.
bool saved_has_display = false, saved_has_xauthority = false, exported = false;
// One read buffer shared by all channels. fwdx_check_sockets must finish with one channel's bytes
// before it reads the next, so nothing may keep a pointer into it.
unsigned char rbuf[32000];

telopt_state &fx() { return telopt_rec(TELOPT_FORWARD_X); }
bool in_effect() { return sstelnet ? fx().me : fx().u; }
// While this holds, the senders return 0 without writing anything and fwdx_tn_sb ignores what
// arrives, so a 0 from a sender does not prove that a message went out.
bool held_back() { return telopt_states[TELOPT_START_TLS].me_follows != 0; }

// Rounds up to a multiple of 4, the padding X uses for strings: 18 gives 20, 16 stays 16.
int pad4(int n) { return (n + 3) & ~3; }

// Maps a channel number to its slot. In the server role the two are equal, but in the client role
// the peer chose the number, so it must not be used as an index. The check for negatives matters
// because free slots carry id -1 and a short message also yields channel -1.
int slot_of(int ch) {
    if (ch < 0) return -1;
    for (int i = 0; i < NFWDXCHANS; i++)
        if (fwdx_chans[i].id == ch && fwdx_chans[i].fd >= 0) return i;
    return -1;
}

// explicit_bzero is used because a compiler may drop an ordinary clearing of memory that is not
// read again. It has to come before clear(), after which the size is 0 and nothing would be
// overwritten.
void wipe(std::string &s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

// Closes the socket and frees the slot without telling the peer. Calling it on a slot that is
// already free does no harm, which fwdx_close_all relies on.
void free_slot(int i) {
    if (fwdx_chans[i].fd >= 0) close(fwdx_chans[i].fd);
    fwdx_chans[i] = {-1, -1, 0, 0};
    wipe(setups[i]);
}

// Inside a subnegotiation a byte 255 must be doubled, or the receiver would take it for the start
// of a Telnet command. Channel numbers go through here too: channel 255 is sent as 0, 255, 255.
void add_byte(std::string &m, unsigned char b) {
    m += static_cast<char>(b);
    if (b == TN_IAC) m += static_cast<char>(TN_IAC);
}

std::string head(int cmd) {
    std::string m = {static_cast<char>(TN_IAC), static_cast<char>(TN_SB),
                     static_cast<char>(TELOPT_FORWARD_X)};
    m += static_cast<char>(cmd);
    return m;
}

void add_channel(std::string &m, int ch) {
    add_byte(m, static_cast<unsigned char>(ch >> 8));
    add_byte(m, static_cast<unsigned char>(ch));
}

// Closes the message with IAC SE, which must not be doubled and so bypasses add_byte. The message
// is changed in place and can be sent only once.
int send_msg(std::string &m) {
    m += static_cast<char>(TN_IAC);
    m += static_cast<char>(TN_SE);
    const int n = static_cast<int>(m.size());
    return ttol(m.data(), n) < n ? -1 : 0;
}

void trace_sent(const std::string &text) {
    if (!tn_tracing()) return;
    tn_trace(("TELNET SENT SB FORWARD-X " + text + " IAC SE").c_str(), TELOPT_FORWARD_X);
}

int send_channel_cmd(int cmd, int ch, const char *word) {
    if (held_back()) return 0;
    std::string m = head(cmd);
    add_channel(m, ch);
    trace_sent(std::string(word) + " CHANNEL=" + std::to_string(ch));
    return send_msg(m);
}

// Writes everything, or fails; never raises SIGPIPE.
int write_all(int fd, const void *p, size_t n) {
    // send may take only part of the data, so the loop advances until nothing is left.
    // MSG_NOSIGNAL turns a closed peer into an error return, and a descriptor that is not a socket
    // falls back to write.
    const char *c = static_cast<const char *>(p);
    while (n > 0) {
        ssize_t w = send(fd, c, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == ENOTSOCK) w = write(fd, c, n);
        if (w <= 0) return -1;
        c += w;
        n -= static_cast<size_t>(w);
    }
    return 0;
}

// X traffic consists of many small requests and events, which would otherwise be delayed while TCP
// waits to combine them.
void set_nodelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The display the user's X clients use.
std::string real_display() {
    if (const char *d = std::getenv("DISPLAY"); d && *d) return d;
    if (const char *d = tn_get_display(); d && *d) return d;
    return "127.0.0.1:0.0";
}

// The first IPv4 address of host: 1, 0 when it does not resolve.
int resolve4(const std::string &host, in_addr *out) {
    // A dotted address is taken as it stands, with no lookup. Only the first address of a name is
    // used, even if it has several.
    if (inet_aton(host.c_str(), out)) return 1;
    addrinfo hints {}, *res = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return 0;
    *out = reinterpret_cast<sockaddr_in *>(res->ai_addr)->sin_addr;
    freeaddrinfo(res);
    return 1;
}

struct display_addr {
    int family = 0, display = 0, screen = 0;
    std::string host;
};

// Parses the real display: 1, 0 malformed.
int real_display_addr(display_addr &a) {
    // The parser hands out heap copies, so the host is copied into a before both are freed. On
    // failure they are still null and a keeps its defaults.
    char *host = nullptr, *rest = nullptr;
    const std::string name = real_display();
    int ok = fwdx_parse_displayname(name.c_str(), &a.family, &host, &a.display, &a.screen, &rest);
    if (ok) a.host = host ? host : "";
    std::free(host);
    std::free(rest);
    return ok;
}

std::string ipv4_host(const std::string &host) {
    if (!host.empty()) return host;
    return *myipaddr ? myipaddr : "127.0.0.1";
}

// A connection to the display: the socket, -1 failure, -2 the host does not resolve.
int connect_display(const display_addr &a) {
    if (a.family == XAU_FAMILY_LOCAL) {
        sockaddr_un u {};
        u.sun_family = AF_UNIX;
        // A local display is reached through its socket file, so display 0 is /tmp/.X11-unix/X0.
        // The screen number plays no part in connecting.
        std::snprintf(u.sun_path, sizeof u.sun_path, "/tmp/.X11-unix/X%d", a.display);
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (connect(fd, reinterpret_cast<sockaddr *>(&u), sizeof u) < 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    // Display N listens on port 6000+N. The limit keeps the port within 16 bits: display 59535
    // gives 65535, while 59536 would wrap to 0 in the cast.
    if (a.family != XAU_FAMILY_INTERNET || a.display > 65535 - 6000) return -1;
    sockaddr_in in {};
    in.sin_family = AF_INET;
    in.sin_port = htons(static_cast<uint16_t>(6000 + a.display));
    if (!resolve4(ipv4_host(a.host), &in.sin_addr)) return -2;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr *>(&in), sizeof in) < 0) {
        close(fd);
        return -1;
    }
    set_nodelay(fd);
    return fd;
}

std::string this_host() {
    // The zeroed array and the size less one keep the name terminated even when gethostname cuts
    // it short.
    char h[256] = "";
    if (gethostname(h, sizeof h - 1) != 0 || !*h) return "localhost";
    return h;
}

// The user's authorization for the real display, held in real_xauth.
const xauth_entry *find_real_xauth() {
    // Frees the entry of an earlier call first, so a pointer returned before is invalid after
    // this. The result belongs to real_xauth and callers must not free it.
    fwdx_reset_auth();
    display_addr a;
    if (!real_display_addr(a)) return nullptr;
    // Authority files store the display number as decimal text, so display 10 is looked up as the
    // two characters "10".
    const std::string num = std::to_string(a.display);
    const auto nlen = static_cast<unsigned short>(num.size());
    if (a.family == XAU_FAMILY_LOCAL) {
        const std::string h = this_host();
        // The scheme length of 0 asks for an entry of any scheme, which is why the caller must
        // check the name and lengths before using the data.
        real_xauth = XauGetAuthByAddr(XAU_FAMILY_LOCAL, static_cast<unsigned short>(h.size()),
                                      h.data(), nlen, num.data(), 0, nullptr);
    } else if (a.family == XAU_FAMILY_INTERNET) {
        in_addr ip {};
        if (!resolve4(ipv4_host(a.host), &ip)) return nullptr;
        real_xauth = XauGetAuthByAddr(XAU_FAMILY_INTERNET, 4, reinterpret_cast<const char *>(&ip),
                                      nlen, num.data(), 0, nullptr);
    }
    return real_xauth;
}

// Reads a 16-bit number in the X client's own byte order: bytes 0, 11 give 11 with msb set, and
// bytes 11, 0 give 11 without it. The caller must make sure that at + 1 lies inside s.
unsigned short get16(const std::string &s, size_t at, bool msb) {
    const auto b0 = static_cast<unsigned char>(s[at]), b1 = static_cast<unsigned char>(s[at + 1]);
    return static_cast<unsigned short>(msb ? b0 << 8 | b1 : b1 << 8 | b0);
}

void put16(std::string &s, unsigned v, bool msb) {
    s += static_cast<char>(msb ? v >> 8 : v & 0xff);
    s += static_cast<char>(msb ? v & 0xff : v >> 8);
}

// A setup's first 12 bytes with the given authorization lengths.
std::string setup_head(const std::string &setup, unsigned n, unsigned d) {
    const bool msb = setup[0] == 'B';
    // Bytes 0 to 5 hold the byte order mark, an unused byte and the protocol version. They are
    // kept as the client sent them, and the new lengths are written in the same byte order.
    std::string s = setup.substr(0, 6);
    put16(s, n, msb);
    put16(s, d, msb);
    s.append(2, '\0');
    return s;
}

// Tells a refused X client why, the way an X server does.
void refuse_client(int fd, const std::string &setup) {
    static const char why[] = "Invalid MIT-MAGIC-COOKIE-1 key";
    // The text has 30 characters, padded with two zeros to 32. The reply therefore states 8
    // four-byte units after its 8-byte head, 40 bytes in all.
    const int len = static_cast<int>(sizeof why - 1);
    // A setup refused early may be empty, so its first byte is read only after that check.
    const bool msb = !setup.empty() && setup[0] == 'B';
    std::string r;
    r += '\0';
    r += static_cast<char>(len);
    put16(r, 11, msb);
    put16(r, 0, msb);
    put16(r, static_cast<unsigned>(pad4(len) / 4), msb);
    r.append(why, len);
    r.append(static_cast<size_t>(pad4(len) - len), '\0');
    write_all(fd, r.data(), r.size());
}

// The setup holds our cookie (compared in constant time).
bool cookie_ok(const std::string &setup) {
    // Needs a setup that fwdx_setup_gather has reported complete, since the lengths are read
    // without a bounds check.
    const bool msb = setup[0] == 'B';
    const int n = get16(setup, 6, msb), d = get16(setup, 8, msb);
    // Exact lengths are demanded before any comparison. They fix the data at offset 12 + 20 = 32
    // and the whole setup at 48 bytes, so the loop below stays inside the string.
    if (!have_cookie || n != MIT_NAMELEN || d != MIT_DATALEN) return false;
    if (setup.compare(12, MIT_NAMELEN, MIT_COOKIE) != 0) return false;
    const size_t at = 12 + static_cast<size_t>(pad4(n));
    unsigned char diff = 0;
    // Every byte is compared even after a difference, so the time taken does not show how many
    // leading bytes were right.
    for (int i = 0; i < MIT_DATALEN; i++) diff |= static_cast<unsigned char>(setup[at + i]) ^ cookie[i];
    return diff == 0;
}

void close_and_tell(int slot) {
    // The number must be read before free_slot resets it to -1, or the CLOSE would name the wrong
    // channel.
    const int ch = fwdx_chans[slot].id;
    free_slot(slot);
    fwdx_send_close(ch);
}

// Server role: an X client's bytes while its setup is gathered and checked.
void server_setup(int slot, const unsigned char *p, int n) {
    // Nothing from the X client reaches the peer until its setup is complete and the cookie
    // matches. A partial setup just waits in setups for the next read.
    fwdx_channel &c = fwdx_chans[slot];
    size_t used = 0;
    const int g = fwdx_setup_gather(setups[slot], p, n, &used);
    if (g == 0) return;
    if (g < 0 || !cookie_ok(setups[slot])) {
        // The channel was announced to the peer with OPEN as soon as it was accepted, so a refusal
        // must also send CLOSE after the X client gets its answer.
        dodebug(DEB_NUM, "fwdx_check_sockets: X client refused, channel", nullptr, c.id);
        refuse_client(c.fd, setups[slot]);
        close_and_tell(slot);
        return;
    }
    // From here on fwdx_check_sockets relays this channel's bytes without looking at them.
    c.need_to_send_xauth = 0;
    // Both lengths become 0 and the cookie is left out, so a 48-byte setup goes on as 12 bytes.
    // The peer takes zero lengths as the sign to add the real authorization.
    std::string out = setup_head(setups[slot], 0, 0);
    wipe(setups[slot]);
    // One read may hold the end of the setup and the first requests after it. Those bytes follow
    // the setup at once, or they would be lost.
    out.append(reinterpret_cast<const char *>(p) + used, static_cast<size_t>(n) - used);
    if (fwdx_send_data_from_channel(c.id, reinterpret_cast<const unsigned char *>(out.data()),
                                    static_cast<int>(out.size())) < 0)
        free_slot(slot);
}

// The forwarding display's authority file: Local (this host) and Internet
// (127.0.0.1) entries, since X clients look up either for a loopback display.
int write_cookie_file(int display) {
    // A failure at any step returns -1, perhaps with a new cookie already in place;
    // fwdx_create_listen_socket then wipes it and clears have_cookie.
    if (getrandom(cookie, sizeof cookie, 0) != static_cast<ssize_t>(sizeof cookie)) return -1;
    have_cookie = true;
    const char *tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvex-xauth-XXXXXX";
    int fd = mkstemp(path.data());   // 0600
    if (fd < 0) return -1;
    // On success the stream owns the descriptor and fclose closes it; only when fdopen fails must
    // it be closed here.
    FILE *f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        unlink(path.c_str());
        return -1;
    }
    // The entry below only points into these strings, so they must live until both writes are
    // done.
    std::string num = std::to_string(display), host = this_host();
    in_addr lo {};
    lo.s_addr = htonl(INADDR_LOOPBACK);
    char name[] = "MIT-MAGIC-COOKIE-1";
    xauth_entry e {};
    e.number_length = static_cast<unsigned short>(num.size());
    e.number = num.data();
    e.name_length = MIT_NAMELEN;
    e.name = name;
    e.data_length = MIT_DATALEN;
    e.data = reinterpret_cast<char *>(cookie);
    e.family = XAU_FAMILY_LOCAL;
    e.address_length = static_cast<unsigned short>(host.size());
    e.address = host.data();
    int ok = XauWriteAuth(f, &e);
    e.family = XAU_FAMILY_INTERNET;
    e.address_length = 4;
    e.address = reinterpret_cast<char *>(&lo);
    ok = ok && XauWriteAuth(f, &e);
    // Buffered bytes may reach the disk only at fclose, so its result counts as well. A file that
    // may be incomplete is removed and its path is not recorded.
    if (std::fclose(f) != 0 || !ok) {
        unlink(path.c_str());
        return -1;
    }
    cookie_path = path;
    return 0;
}

void save_env(const char *name, std::string &value, bool &has) {
    const char *v = std::getenv(name);
    has = v != nullptr;
    value = v ? v : "";
}

void restore_env(const char *name, const std::string &value, bool has) {
    if (has) setenv(name, value.c_str(), 1);
    else unsetenv(name);
}

void export_display(int display, int screen) {
    // Saves only on the first call. A second SCREEN would otherwise store our own DISPLAY as the
    // user's, and fwdx_close_all would restore the wrong value.
    if (!exported) {
        save_env("DISPLAY", saved_display, saved_has_display);
        save_env("XAUTHORITY", saved_xauthority, saved_has_xauthority);
        exported = true;
    }
    char disp[512];
    std::snprintf(disp, sizeof disp, "127.0.0.1:%d.%d", display, screen);
    setenv("DISPLAY", disp, 1);
    setenv("XAUTHORITY", cookie_path.c_str(), 1);
    dodebug(DEB_TEXT, "fwdx_create_listen_socket DISPLAY", disp);
}

}  // namespace

int fwdx_setup_gather(std::string &held, const unsigned char *p, int n, size_t *used) {
    *used = 0;
    if (n < 0 || (!p && n > 0)) return -1;
    // Moves bytes from p to held until held has upto bytes or the input runs out. It does nothing
    // when held is already that long, so the same steps work for the first piece and for later
    // ones.
    auto take = [&](size_t upto) {
        const size_t k = std::min(upto > held.size() ? upto - held.size() : 0,
                                  static_cast<size_t>(n) - *used);
        held.append(reinterpret_cast<const char *>(p) + *used, k);
        *used += k;
    };
    // The fixed part comes first because it contains the lengths that decide how much more to
    // take.
    take(12);
    if (held.size() < 12) return 0;
    const bool msb = held[0] == 'B';
    // The first byte chooses the byte order, B for high byte first and l for low byte first, so it
    // must be known to read the version. Only protocol 11.0 is accepted.
    if ((held[0] != 'B' && held[0] != 'l') || get16(held, 2, msb) != 11 || get16(held, 4, msb) != 0)
        return -1;
    // With an 18-byte name and 16 bytes of data this is 12 + 20 + 16 = 48; without authorization
    // it is 12. The largest lengths a setup can state pass the limit below and are refused before
    // being gathered.
    const size_t need = 12 + static_cast<size_t>(pad4(get16(held, 6, msb))) +
                        static_cast<size_t>(pad4(get16(held, 8, msb)));
    if (need > static_cast<size_t>(FWDX_SETUPMAX)) return -1;
    take(need);
    return held.size() == need ? 1 : 0;
}

char *copystring(const char *s, int len) {
    // A null pointer with length 0 passes and gives an empty string; null with any other length is
    // refused.
    if (!s && len) return nullptr;
    if (len < 0) return nullptr;
    char *c = static_cast<char *>(std::malloc(static_cast<size_t>(len) + 1));
    if (!c) return nullptr;
    if (len) std::memcpy(c, s, static_cast<size_t>(len));
    c[len] = '\0';
    return c;
}

int fwdx_parse_displayname(const char *name, int *family, char **host, int *display, int *screen,
                           char **rest) {
    if (!name) return 0;
    // The outputs are set only on success. As an example, "myhost:10.2" gives Internet, "myhost",
    // display 10 and screen 2, while ":0" gives local, "unix", display 0 and screen 0. A double
    // colon, as in "node::0", means DECnet.
    const char *colon = std::strchr(name, ':');
    if (!colon || !colon[1]) return 0;
    const char *p = colon + 1;
    int fam;
    std::string h(name, static_cast<size_t>(colon - name));
    if (*p == ':') {
        p++;
        if (!*p) return 0;
        fam = XAU_FAMILY_DECNET;
    } else if (h.empty() || h == "unix") {
        fam = XAU_FAMILY_LOCAL;
        h = "unix";
    } else {
        fam = XAU_FAMILY_INTERNET;
    }
    // Digits, at most a display number TCP can reach and then some; no overflow.
    auto digits = [&](int *out) {
        long v = 0;
        const char *s = p;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            // Checking after each digit means v is at most 99999 before it is multiplied, so it
            // cannot exceed 999999 and never overflows.
            if (v > 99999) return false;
        }
        *out = static_cast<int>(v);
        // False when there was no digit at all, which makes "host:" followed by a dot malformed.
        return p > s;
    };
    int d = 0, s = 0;
    const char *more = nullptr;
    if (!digits(&d)) return 0;
    if (*p == '.') {
        p++;
        if (!digits(&s)) return 0;
        // Anything after a second dot is returned as rest, even when it is empty; any other
        // character after the screen number is an error.
        if (*p == '.') more = p + 1;
        else if (*p) return 0;
    } else if (*p) {
        return 0;
    }
    *family = fam;
    *display = d;
    *screen = s;
    *host = copystring(h.data(), static_cast<int>(h.size()));
    *rest = more ? copystring(more, static_cast<int>(std::strlen(more))) : nullptr;
    return 1;
}

int fwdx_available() { return 1; }

int fwdx_server_avail() {
    display_addr a;
    if (!real_display_addr(a)) return 0;
    // Tests the display by really connecting and then closing at once, without sending a setup.
    int fd = connect_display(a);
    if (fd == -2) return -1;
    if (fd < 0) return 0;
    close(fd);
    return 1;
}

void fwdx_reset_auth() {
    XauDisposeAuth(real_xauth);
    real_xauth = nullptr;
}

const char *fwdx_cookie_file() { return cookie_path.c_str(); }

int fwdx_send_open(int ch) { return send_channel_cmd(FX_OPEN, ch, "OPEN"); }
int fwdx_send_close(int ch) { return send_channel_cmd(FX_CLOSE, ch, "CLOSE"); }

int fwdx_send_options() {
    if (held_back()) return 0;
    std::string m = head(FX_OPTIONS);
    // One zero byte of options, meaning that none is asked for.
    m += '\0';
    trace_sent("OPTIONS 00");
    return send_msg(m);
}

int fwdx_client_reply_options(const unsigned char *, int n) {
    if (held_back()) return 0;
    if (n < 0) n = 0;
    std::string m = head(FX_OPTIONS);
    // Answers with as many zero bytes as the server sent, declining all of its options whatever
    // they are.
    m.append(static_cast<size_t>(n), '\0');
    trace_sent(n ? "OPTIONS 00" : "OPTIONS");
    return send_msg(m);
}

// The messages of one read go out in one write.
int fwdx_send_data_from_channel(int ch, const unsigned char *p, int n) {
    if (held_back()) return 0;
    std::string all;
    int at = 0;
    // The body runs at least once, so a call with n of 0 still sends one empty DATA message.
    do {
        std::string m = head(FX_DATA);
        add_channel(m, ch);
        const int from = at;
        // Runs between bytes 255 are copied whole; each 255 goes doubled.
        while (at < n && m.size() < FX_DATACUT) {
            // The search covers only what still fits. A run may end exactly at 2045 bytes, and a
            // doubled 255 begun at 2044 ends at 2046; with IAC SE a message has at most 2048
            // bytes.
            const size_t left = std::min(FX_DATACUT - m.size(), static_cast<size_t>(n - at));
            const auto *ff = static_cast<const unsigned char *>(std::memchr(p + at, TN_IAC, left));
            const size_t run = ff ? static_cast<size_t>(ff - (p + at)) : left;
            m.append(reinterpret_cast<const char *>(p + at), run);
            at += static_cast<int>(run);
            if (ff && m.size() < FX_DATACUT) add_byte(m, p[at++]);
        }
        if (tn_tracing())
            trace_sent("DATA CHANNEL=" + std::to_string(ch) + " <" + std::to_string(at - from) +
                       " bytes>");
        m += static_cast<char>(TN_IAC);
        m += static_cast<char>(TN_SE);
        all += m;
    } while (at < n);
    const int len = static_cast<int>(all.size());
    return ttol(all.data(), len) < len ? -1 : 0;
}

int fwdx_create_listen_socket(int screen) {
    // Another SCREEN keeps the display its X clients already use, and its cookie.
    if (fx().listen_socket >= 0) {
        sockaddr_in a {};
        socklen_t len = sizeof a;
        if (getsockname(fx().listen_socket, reinterpret_cast<sockaddr *>(&a), &len) == 0) {
            // The display number comes back from the bound port, so port 6012 is display 12. Only
            // the screen in DISPLAY changes.
            export_display(ntohs(a.sin_port) - 6000, screen);
            return 0;
        }
        close(fx().listen_socket);
        fx().listen_socket = -1;
    }
    int fd = -1, port = 0;
    // The first port that binds wins, so a display already in use is skipped: with 6001 taken the
    // result is display 2 on port 6002. Each try needs a new socket.
    for (port = 6001; port <= 6999; port++) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        // Loopback only: the display is for this host's programs.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) break;
        close(fd);
        fd = -1;
    }
    if (fd < 0 || listen(fd, 5) < 0) {
        if (fd >= 0) close(fd);
        dodebug(DEB_LABEL, "fwdx_create_listen_socket: no display port");
        return -1;
    }
    const int display = port - 6000;
    // An authority file from an earlier display must go before its path is replaced, or nothing
    // would remove it later.
    if (!cookie_path.empty()) unlink(cookie_path.c_str());
    cookie_path.clear();
    if (write_cookie_file(display) < 0) {
        close(fd);
        explicit_bzero(cookie, sizeof cookie);
        have_cookie = false;
        dodebug(DEB_LABEL, "fwdx_create_listen_socket: cannot write the cookie file");
        return -1;
    }
    // The socket is recorded only once the cookie file exists, so no X client is accepted before
    // it can find the cookie.
    fx().listen_socket = fd;
    export_display(display, screen);
    return 0;
}

int fwdx_open_server_channel() {
    const int ls = fx().listen_socket;
    if (ls < 0) return -1;
    for (;;) {
        // A poll without waiting comes before each accept, so the loop takes every waiting client
        // and then returns instead of blocking.
        pollfd pf {ls, POLLIN, 0};
        if (poll(&pf, 1, 0) <= 0 || !(pf.revents & POLLIN)) return 0;
        int fd = accept4(ls, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
        int slot = -1;
        for (int i = 0; i < NFWDXCHANS && slot < 0; i++)
            if (fwdx_chans[i].fd == -1) slot = i;
        // OPEN goes out before the slot is filled. If it fails, or no slot is free, closing the
        // socket is all the cleanup needed.
        if (slot < 0 || fwdx_send_open(slot) < 0) {
            close(fd);
            return -1;
        }
        set_nodelay(fd);
        // The slot index becomes the channel number sent to the peer. The 1 marks the setup as
        // still to be checked, so the first bytes go to server_setup.
        fwdx_chans[slot] = {fd, slot, 1, 0};
        setups[slot].clear();
    }
}

int fwdx_open_client_channel(int ch) {
    // A repeated OPEN keeps the existing connection, rather than giving two slots the same number.
    if (slot_of(ch) >= 0) return 0;
    int slot = -1;
    for (int i = 0; i < NFWDXCHANS && slot < 0; i++)
        if (fwdx_chans[i].id == -1) slot = i;
    if (slot < 0) {
        dodebug(DEB_NUM, "fwdx_open_client_channel: no free channel for", nullptr, ch);
        return -1;
    }
    display_addr a;
    // A bad display name returns 0 although no channel exists, so fwdx_tn_sb also checks slot_of
    // after this call.
    if (!real_display_addr(a)) return 0;
    int fd = connect_display(a);
    if (fd < 0) return -1;
    fwdx_chans[slot] = {fd, ch, 1, 0};
    setups[slot].clear();
    return 0;
}

int fwdx_close_channel(int ch) {
    int slot = slot_of(ch);
    if (slot < 0) return -1;
    free_slot(slot);
    return 0;
}

void fwdx_close_all() {
    if (fx().listen_socket >= 0) close(fx().listen_socket);
    fx().listen_socket = -1;
    // Channels are closed without a CLOSE message to the peer. The authorization in real_xauth is
    // left alone; fwdx_reset_auth releases that.
    for (int i = 0; i < NFWDXCHANS; i++) free_slot(i);
    if (!cookie_path.empty()) unlink(cookie_path.c_str());
    cookie_path.clear();
    explicit_bzero(cookie, sizeof cookie);
    have_cookie = false;
    // Variables that did not exist before are removed again rather than left empty. Clearing
    // exported lets the next display save the environment afresh.
    if (exported) {
        restore_env("DISPLAY", saved_display, saved_has_display);
        restore_env("XAUTHORITY", saved_xauthority, saved_has_xauthority);
        exported = false;
    }
}

int fwdx_write_data_to_channel(int ch, const unsigned char *p, int n) {
    if (n < 1) return 0;
    int slot = slot_of(ch);
    if (slot < 0) {
        dodebug(DEB_NUM, "fwdx_write_data_to_channel: attempting to write to closed channel",
                nullptr, ch);
        return -1;
    }
    // Channel and count only: the bytes may hold an authorization.
    dodebug(DEB_NUM, "fwdx_write_data_to_channel bytes", nullptr, n);
    return write_all(fwdx_chans[slot].fd, p, static_cast<size_t>(n)) < 0 ? -1 : n;
}

int fwdx_send_xauth_to_xserver(int ch, const unsigned char *p, int n) {
    int slot = slot_of(ch);
    if (slot < 0) return -1;
    fwdx_channel &c = fwdx_chans[slot];
    // 0 tells the caller that none of the bytes were taken and all of them are ordinary data.
    if (!c.need_to_send_xauth) return 0;
    std::string &held = setups[slot];
    size_t used = 0;
    const int g = fwdx_setup_gather(held, p, n, &used);
    if (g < 0) {
        dodebug(DEB_LABEL, "fwdx_send_xauth_to_xserver error");
        return -1;
    }
    // The whole piece was kept for later, so n is returned and the caller writes nothing to the X
    // server yet.
    if (g == 0) return n;
    c.need_to_send_xauth = 0;
    const bool msb = held[0] == 'B';
    std::string out;
    const xauth_entry *x = nullptr;
    // Authorization is looked up only when the setup carries none; a setup that brings its own
    // goes through unchanged.
    if (get16(held, 6, msb) + get16(held, 8, msb) == 0) x = find_real_xauth();
    if (x && x->name_length == MIT_NAMELEN && x->data_length == MIT_DATALEN &&
        std::memcmp(x->name, MIT_COOKIE, MIT_NAMELEN) == 0) {
        // The new setup is 12 + 18 + 2 + 16 = 48 bytes, where the two zeros pad the name to a
        // multiple of 4. Without a usable cookie the setup goes out as received, and the X server
        // decides.
        out = setup_head(held, MIT_NAMELEN, MIT_DATALEN);
        out.append(MIT_COOKIE, MIT_NAMELEN);
        out.append(2, '\0');
        out.append(x->data, MIT_DATALEN);
    } else {
        out = held;
    }
    // held is wiped before the write and out after it, so neither keeps the cookie, even when the
    // write fails.
    wipe(held);
    const int w = write_all(c.fd, out.data(), out.size());
    wipe(out);
    if (w < 0) {
        dodebug(DEB_LABEL, "fwdx_send_xauth_to_xserver error");
        return -1;
    }
    // Counts only bytes of this piece, not those gathered earlier. If 8 bytes came before and this
    // piece has 20, a 12-byte setup takes 4 and the caller writes the other 16.
    return static_cast<int>(used);
}

int fwdx_tn_sb(const unsigned char *data, int len) {
    if (!in_effect()) {
        dodebug(DEB_LABEL, "fwdx_tn_sb() not negotiated");
        return 0;
    }
    if (held_back()) return 0;
    if (!data || len < 3) return -1;
    const int cmd = data[0];
    const unsigned char *p = data + 1;
    // len counts the command byte and the closing IAC SE, so 3 is taken off. An OPEN for channel 5
    // has len 5, leaving n = 2 and the bytes 0 and 5.
    const int n = len - 3;
    const int ch = n >= 2 ? p[0] << 8 | p[1] : -1;
    switch (cmd) {
    case FX_SCREEN:
        if (!sstelnet || n != 1) return -1;
        return fwdx_create_listen_socket(p[0]);
    case FX_OPEN:
        if (sstelnet || n != 2) return -1;
        // No channel after all (no slot, no X server, a bad display name): the
        // peer's X client is told at once instead of waiting.
        if (fwdx_open_client_channel(ch) < 0 || slot_of(ch) < 0)
            return fwdx_send_close(ch) < 0 ? -1 : 0;
        return 0;
    case FX_CLOSE:
        // Both roles accept CLOSE. An unknown number is ignored, since both ends may close the
        // same channel at nearly the same time.
        if (n < 2) return -1;
        fwdx_close_channel(ch);
        return 0;
    case FX_DATA: {
        if (n < 2) return -1;
        int used = 0;
        // In the client role the setup step may take some or all of the bytes, and only the rest
        // is written. The server role leaves used at 0 and writes everything to the X client.
        if (!sstelnet) {
            used = fwdx_send_xauth_to_xserver(ch, p + 2, n - 2);
            if (used < 0) {
                fwdx_close_channel(ch);
                fwdx_send_close(ch);
                return -1;
            }
        }
        if (used < n - 2 && fwdx_write_data_to_channel(ch, p + 2 + used, n - 2 - used) < 0) {
            fwdx_close_channel(ch);
            return fwdx_send_close(ch) < 0 ? -1 : 0;
        }
        return 0;
    }
    case FX_OPTIONS:
        if (sstelnet) return 0;
        // The reply must come before tn_sndfwdx, so that the server has its answer to OPTIONS
        // first.
        if (fwdx_client_reply_options(p, n) < 0) return -1;
        return tn_sndfwdx() < 0 ? -1 : 0;
    case FX_OPTION_DATA:
        return 0;
    case FX_XOFF:
    case FX_XON: {
        if (sstelnet || n < 2) return -1;
        int slot = slot_of(ch);
        // Suspending only stops reads from this channel's socket; DATA arriving for it is still
        // written.
        if (slot >= 0) fwdx_chans[slot].suspend = cmd == FX_XOFF;
        return 0;
    }
    default:
        return -1;
    }
}

int fwdx_init_fd_set(fd_set *rfds, int *maxfd) {
    if (!in_effect()) return 0;
    int count = 0;
    auto add = [&](int fd) {
        // An fd_set has room only for descriptors below FD_SETSIZE, and FD_SET beyond that would
        // write outside it. Such a descriptor is neither watched nor counted.
        if (fd < 0 || fd >= FD_SETSIZE) return;
        FD_SET(fd, rfds);
        if (maxfd && fd > *maxfd) *maxfd = fd;
        count++;
    };
    add(fx().listen_socket);
    bool open = false;
    for (const fwdx_channel &c : fwdx_chans) {
        if (c.fd < 0) continue;
        // Set before the suspend test, so when every channel is suspended and there is no display
        // the result is 0, not -1.
        open = true;
        if (!c.suspend) add(c.fd);
    }
    if (fx().listen_socket < 0 && !open) return -1;
    return count;
}

void fwdx_check_sockets(const fd_set *rfds) {
    if (!in_effect()) {
        dodebug(DEB_LABEL, "TELOPT_FORWARD_X not negotiated");
        return;
    }
    const int ls = fx().listen_socket;
    // New X clients are accepted before the channels are relayed, and each gets its slot and OPEN
    // here.
    if (ls >= 0 && ls < FD_SETSIZE && FD_ISSET(ls, rfds)) fwdx_open_server_channel();
    for (int i = 0; i < NFWDXCHANS; i++) {
        fwdx_channel &c = fwdx_chans[i];
        // The range checks must come before FD_ISSET, which would otherwise look outside the set.
        // Suspended channels are skipped even if their descriptor is ready.
        if (c.fd < 0 || c.fd >= FD_SETSIZE || c.suspend || !FD_ISSET(c.fd, rfds)) continue;
        ssize_t r = read(c.fd, rbuf, sizeof rbuf);
        if (r < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (r <= 0) {
            // End of input and real read errors both end the channel and tell the peer; an
            // interrupted read is left for the next round.
            close_and_tell(i);
            continue;
        }
        // In the client role this flag concerns data from the peer, so bytes from the X server are
        // relayed even while it is set.
        if (sstelnet && c.need_to_send_xauth) {
            server_setup(i, rbuf, static_cast<int>(r));
        } else if (fwdx_send_data_from_channel(c.id, rbuf, static_cast<int>(r)) < 0) {
            // The Telnet line itself failed, so the slot is freed without trying to send a CLOSE
            // over it.
            free_slot(i);
        }
    }
}
