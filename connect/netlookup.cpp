// Host, service and address lookups: service ports, DNS SRV and TXT records,
// the host-entry ring, name and address conversions, the peer's and this
// host's address.
//
// Invariants: a DNS answer is walked within the smaller of the length the
// resolver returned and the buffer it filled; names go through dn_expand,
// which never reads past the end; a record whose fixed part or data runs past
// the end ends the walk.  Results returned as static buffers stay valid until
// the same function is called again.
#include "connect/netlookup.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <resolv.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

#include "connect/tcpconn.h"
#include "core/console.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "core/vxstring.h"

// Turns service names into ports, and names into addresses and back, for the connection code. DNS
// queries go through dnsquery, and srv_walk and txt_walk read the answers by way of walk_answers,
// which does the bounds checks on record headers and lengths. System resolver calls are wrapped in
// resolve and reverse_name, on which most of the name and address functions rest. Several
// functions hand back static buffers or ring slots, so results are overwritten by later calls and
// the code is not meant for concurrent use.
char ipaddr[IPADDRLEN] = "";
char myipaddr[IPADDRLEN] = "";
// This and peerxipaddr hold IPv4 addresses in host byte order, converted with ntohl.
unsigned int myxipaddr = 0;
unsigned int peerxipaddr = 0;
int tcp_dns_srv = 0;
char *tcp_probe_addr = const_cast<char *>("192.0.2.1");

namespace {

// A longer answer is cut at this size, and dnsquery then reports only the part that fits.
constexpr int SRV_ANSWER = 2048;   // room for one SRV or TXT answer
constexpr int QNAME_MAX = 976;     // longest query name built
constexpr int T_SRV_ = 33, T_TXT_ = 16, C_IN_ = 1;

// DNS numbers are big-endian: the bytes 0x06 0x71 give 6 * 256 + 113 = 1649. Reading by bytes also
// avoids any need for alignment.
unsigned get16(const unsigned char *p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }

// Skips the question section: the first answer record, or NULL.
const unsigned char *skip_questions(const unsigned char *ans, const unsigned char *end) {
    // The fixed DNS header takes 12 bytes, with the question count at offset 4 and the answer
    // count at offset 6.
    if (end - ans < 12) return nullptr;
    unsigned qd = get16(ans + 4);
    const unsigned char *p = ans + 12;
    char name[NS_MAXDNAME];
    for (unsigned i = 0; i < qd; i++) {
        int n = dn_expand(ans, end, p, name, sizeof name);
        // dn_expand returns the bytes the name takes up in the message, not its expanded length.
        // The 4 added are the question's type and class.
        if (n < 0 || end - p < n + 4) return nullptr;
        p += n + 4;
    }
    return p;
}

// Calls each(type, class, data, length) for every answer record that lies
// wholly within the answer; each returns false to stop.
template <class F>
void walk_answers(const unsigned char *ans, int len, F each) {
    if (!ans || len < 12) return;
    const unsigned char *end = ans + len;
    const unsigned char *p = skip_questions(ans, end);
    if (!p) return;
    unsigned an = get16(ans + 6);
    char name[NS_MAXDNAME];
    for (unsigned i = 0; i < an; i++) {
        int n = dn_expand(ans, end, p, name, sizeof name);
        if (n < 0) return;
        p += n;
        // The fixed part after the name is 10 bytes: type, class, a 4-byte time to live, and the
        // data length at offset 8.
        if (end - p < 10) return;
        unsigned type = get16(p), cls = get16(p + 2), rdlen = get16(p + 8);
        p += 10;
        // p is at most end here, so the difference is not negative and the cast to unsigned keeps
        // its value.
        if (static_cast<unsigned>(end - p) < rdlen) return;
        const unsigned char *rd = p;
        p += rdlen;
        if (!each(type, cls, rd, static_cast<int>(rdlen))) return;
    }
}

// Queries name for class IN and the type into buf; the usable length or 0.
int dnsquery(const std::string &name, int type, unsigned char *buf, int size) {
    int n = res_query(name.c_str(), C_IN_, type, buf, size);
    // Covers the -1 of a failed query as well as answers too short to hold a header.
    if (n <= 11) return 0;
    // res_query can report the full length of an answer that did not fit: 3000 for a 2048-byte
    // buffer becomes 2048, so the walk stays inside buf.
    return n < size ? n : size;
}

// The built-in port of a service name, 0 when unknown.
int builtin_port(const char *name) {
    static constexpr struct { const char *name; int port; } ports[] = {
        {"tolvex", 1649}, {"telnet", 23}, {"http", 80},    {"login", 513},  {"https", 443},
        {"ssl-telnet", 151}, {"telnets", 992}, {"klogin", 543}, {"eklogin", 2105},
    };
    for (const auto &p : ports)
        if (!strcasecmp(name, p.name)) return p.port;
    return 0;
}

// The address of a socket address as text.
std::string addrtext(const sockaddr *sa) {
    char buf[IPADDRLEN] = "";
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(sa)->sin_addr, buf, sizeof buf);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(sa)->sin6_addr, buf,
                  sizeof buf);
    return buf;
}

struct ai_free {
    void operator()(addrinfo *a) const { freeaddrinfo(a); }
};
using ai_ptr = std::unique_ptr<addrinfo, ai_free>;

ai_ptr resolve(const char *name, int family, int flags) {
    addrinfo hints {}, *res = nullptr;
    hints.ai_family = family;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0) return ai_ptr();
    return ai_ptr(res);
}

// The name of an address by reverse lookup, "" when there is none.
std::string reverse_name(const sockaddr *sa, socklen_t len) {
    char host[NI_MAXHOST];
    // NI_NAMEREQD makes the call fail when there is no name; without it the numeric address would
    // come back as if it were one.
    if (getnameinfo(sa, len, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0) return "";
    return host;
}

// One ring slot: the entry and the storage its pointers point into.
struct ring_slot {
    // h points into the strings and vectors of the same slot, so a filled slot must not be copied
    // or moved, nor its members changed.
    hostent h {};
    std::string name;
    std::vector<std::string> aliases;
    std::vector<char *> aliasp;
    std::vector<std::string> addrs;
    std::vector<char *> addrp;
};
std::array<ring_slot, HOSTRING> ring;
int ring_next = 0;

}  // namespace

// ---- Services ----------------------------------------------------------------

servent *vxgetservice(const char *host, const char *service, char *hostout, int hostlen) {
    static servent entry {};
    static char sname[80];
    static char *noaliases[1] = {nullptr};
    if (!service || !*service) return nullptr;
    vxstrncpy(sname, service, sizeof sname);
    entry.s_name = sname;
    entry.s_aliases = noaliases;
    entry.s_proto = const_cast<char *>("tcp");
    if (std::isdigit(static_cast<unsigned char>(*service))) {
        // Tests the range as a long, before narrowing: 65559 cast to 16 bits would turn into port
        // 23.
        long port = std::strtol(service, nullptr, 10);
        if (port > 65535) return nullptr;   // would wrap to another port
        entry.s_port = htons(static_cast<uint16_t>(port));
        return &entry;
    }
    if (tcp_dns_srv && host && *host) {
        if (!quiet) vxxprintf(" DNS SRV Lookup... ");
        sockaddr_in *list = nullptr;
        int n = 0;
        std::string h = host;   // hostout may be the host's own buffer
        // Entry 0 belongs to the lowest-numbered priority whose target resolved, so it is the one
        // used.
        if (locate_srv_dns(h.c_str(), service, "tcp", &list, &n) && n > 0) {
            if (hostout && hostlen > 0) {
                char a[IPADDRLEN] = "";
                inet_ntop(AF_INET, &list[0].sin_addr, a, sizeof a);
                vxstrncpy(hostout, a, hostlen);
            }
            // Already in network byte order, since locate_srv_dns stored it with htons; a second
            // conversion would swap the bytes back.
            entry.s_port = list[0].sin_port;
            std::free(list);
            return &entry;
        }
        std::free(list);
    }
    // The system's services database comes before the built-in table, so a local entry overrides
    // the ports listed there.
    if (servent *s = getservbyname(service, "tcp")) return s;
    if (int port = builtin_port(service)) {
        entry.s_port = htons(static_cast<uint16_t>(port));
        return &entry;
    }
    return nullptr;
}

int srv_walk(const unsigned char *answer, int len, std::vector<srv_record> &out) {
    out.clear();
    walk_answers(answer, len, [&](unsigned type, unsigned cls, const unsigned char *rd, int n) {
        if (type != T_SRV_ || cls != C_IN_) return true;
        // Priority, weight and port take 6 bytes, and the target name needs at least one more.
        if (n < 7) return false;
        char name[NS_MAXDNAME];
        // The end given is that of this record, so a name running beyond its own data is rejected.
        // Compression pointers may still refer back to earlier parts of the answer.
        int k = dn_expand(answer, rd + n, rd + 6, name, sizeof name);
        if (k < 0) return false;
        srv_record r{static_cast<int>(get16(rd)), static_cast<int>(get16(rd + 2)),
                     static_cast<int>(get16(rd + 4)), name};
        // Inserts after the entries of equal or lower priority value, which keeps ties in answer
        // order: priorities 10, 5, 10 come out as 5, 10, 10 with the first 10 still ahead of the
        // second.
        auto at = out.begin();
        while (at != out.end() && at->priority <= r.priority) ++at;
        out.insert(at, r);
        return true;
    });
    return static_cast<int>(out.size());
}

int txt_walk(const unsigned char *answer, int len, std::string &out) {
    bool found = false;
    walk_answers(answer, len, [&](unsigned type, unsigned cls, const unsigned char *rd, int n) {
        if (type != T_TXT_ || cls != C_IN_) return true;
        // A text string starts with its own length byte, which must fit in the remaining n - 1
        // bytes.
        if (n < 1 || rd[0] > n - 1) return false;
        // Only the first string of the first TXT record is taken. The bytes 4, "abc." give "abc",
        // as one final dot is dropped.
        out.assign(reinterpret_cast<const char *>(rd + 1), rd[0]);
        if (!out.empty() && out.back() == '.') out.pop_back();
        found = true;
        return false;
    });
    return found ? 1 : 0;
}

int locate_srv_dns(const char *host, const char *service, const char *protocol,
                   sockaddr_in **addrs, int *count) {
    // Cleared before the checks, so a caller can free the list after a failure too, as
    // vxgetservice does.
    if (addrs) *addrs = nullptr;
    if (count) *count = 0;
    if (!host || !service || !protocol || !addrs || !count) return 0;
    // The 5 counts two underscores, two joining dots and the final dot, as in
    // "_telnet._tcp.host.".
    if (std::strlen(host) + std::strlen(service) + std::strlen(protocol) + 5 > QNAME_MAX) return 0;
    std::string q = std::string("_") + service + "._" + protocol + "." + host;
    if (q.back() != '.') q += '.';
    unsigned char ans[SRV_ANSWER];
    int n = dnsquery(q, T_SRV_, ans, sizeof ans);
    std::vector<srv_record> recs;
    if (n == 0 || srv_walk(ans, n, recs) == 0) return 0;
    std::vector<sockaddr_in> got;
    // The records are in priority order and their addresses are appended in turn, so the result
    // keeps that order. A target without an IPv4 address adds nothing.
    for (const auto &r : recs) {
        ai_ptr res = resolve(r.target.c_str(), AF_INET, 0);
        for (addrinfo *a = res.get(); a; a = a->ai_next) {
            if (a->ai_family != AF_INET) continue;
            sockaddr_in s = *reinterpret_cast<sockaddr_in *>(a->ai_addr);
            s.sin_port = htons(static_cast<uint16_t>(r.port));
            got.push_back(s);
        }
    }
    if (got.empty()) return 0;
    // Allocated with malloc because the caller owns the array and releases it with free.
    auto *arr = static_cast<sockaddr_in *>(std::malloc(got.size() * sizeof(sockaddr_in)));
    if (!arr) return 0;
    std::memcpy(arr, got.data(), got.size() * sizeof(sockaddr_in));
    *addrs = arr;
    *count = static_cast<int>(got.size());
    return 1;
}

int locate_txt_rr(const char *host, const char *label, char **text) {
    if (text) *text = nullptr;
    if (!host || !text) return 0;
    std::string q = host;
    if (label && *label) q = q + "." + label;
    if (q.size() > QNAME_MAX) return 0;
    unsigned char ans[SRV_ANSWER];
    int n = dnsquery(q, T_TXT_, ans, sizeof ans);
    std::string s;
    if (n == 0 || !txt_walk(ans, n, s)) return 0;
    *text = strdup(s.c_str());
    // When the text was found but could not be copied, the result is 12 and *text is NULL, so
    // success is 1 and not merely nonzero.
    return *text ? 1 : 12;
}

// ---- The host-entry ring -------------------------------------------------------

hostent *vx_copyhostent(const hostent *h) {
    if (!h) return nullptr;
    // The oldest slot is reused, so a returned entry lasts until HOSTRING further copies have been
    // made.
    ring_slot &s = ring[ring_next];
    ring_next = (ring_next + 1) % HOSTRING;
    s = ring_slot();
    s.name = h->h_name ? h->h_name : "";
    for (char **a = h->h_aliases; a && *a; a++) s.aliases.emplace_back(*a);
    // Pointers are taken only once the vector is complete: adding a string can move the earlier
    // ones and leave their pointers dangling.
    for (auto &a : s.aliases) s.aliasp.push_back(a.data());
    s.aliasp.push_back(nullptr);
    int len = h->h_length > 0 ? h->h_length : 0;
    // Addresses are binary and may contain zero bytes, so they are copied by length, 4 bytes for
    // IPv4, rather than as C strings.
    for (char **a = h->h_addr_list; a && *a; a++) s.addrs.emplace_back(*a, static_cast<size_t>(len));
    for (auto &a : s.addrs) s.addrp.push_back(a.data());
    s.addrp.push_back(nullptr);
    s.h.h_name = s.name.data();
    s.h.h_aliases = s.aliasp.data();
    s.h.h_addrtype = h->h_addrtype;
    s.h.h_length = h->h_length;
    s.h.h_addr_list = s.addrp.data();
    return &s.h;
}

// ---- Names and addresses ---------------------------------------------------------

const char *vxname2addr(const char *name) {
    static char buf[IPADDRLEN];
    buf[0] = '\0';
    if (!name || !*name) return buf;
    ai_ptr res = resolve(name, AF_UNSPEC, 0);
    // The first address found is held until an IPv4 one turns up; the first IPv4 address then
    // stays, and without one the first address of the list is used.
    const addrinfo *pick = nullptr;
    for (const addrinfo *a = res.get(); a; a = a->ai_next)
        if (!pick || (a->ai_family == AF_INET && pick->ai_family != AF_INET)) pick = a;
    if (pick) vxstrncpy(buf, addrtext(pick->ai_addr).c_str(), sizeof buf);
    return buf;
}

const char *vxaddr2name(const char *addr) {
    static char buf[NI_MAXHOST];
    buf[0] = '\0';
    if (!addr || !*addr) return buf;
    // With AI_NUMERICHOST only a numeric address is accepted, so a host name yields "" without a
    // forward lookup.
    ai_ptr res = resolve(addr, AF_UNSPEC, AI_NUMERICHOST);
    if (res) vxstrncpy(buf, reverse_name(res->ai_addr, res->ai_addrlen).c_str(), sizeof buf);
    return buf;
}

const char *vxgetpeer() {
    static char buf[80];
    if (ttyfd < 0) return nullptr;
    sockaddr_storage ss {};
    socklen_t len = sizeof ss;
    if (getpeername(ttyfd, reinterpret_cast<sockaddr *>(&ss), &len) < 0) return nullptr;
    auto *sa = reinterpret_cast<sockaddr *>(&ss);
    if (sa->sa_family != AF_INET && sa->sa_family != AF_INET6) return nullptr;
    // Set anew before the cached name is considered, so it is right on the quick return too. It
    // stays 0 for an IPv6 peer that maps no IPv4 address.
    peerxipaddr = 0;
    if (sa->sa_family == AF_INET) {
        peerxipaddr = ntohl(reinterpret_cast<sockaddr_in *>(sa)->sin_addr.s_addr);
    } else {
        // An IPv4 peer of an IPv6 socket still has its IPv4 address.
        const in6_addr &a6 = reinterpret_cast<sockaddr_in6 *>(sa)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a6)) {
            uint32_t v4;
            // A mapped address carries the IPv4 address in its last 4 of 16 bytes, hence the
            // offset 12.
            std::memcpy(&v4, a6.s6_addr + 12, 4);
            peerxipaddr = ntohl(v4);
        }
    }
    // The name is looked up once per connection: start-up and login ask for it several
    // times, and each look-up reads the hosts file again.  The socket's identity keys it,
    // so another connection, even from the same address, is looked up afresh.
    static struct {
        dev_t dev;
        ino_t ino;
        sockaddr_storage addr;
        socklen_t len;
        bool valid;
    } known {};
    struct stat st {};
    bool same = fstat(ttyfd, &st) == 0;
    if (same && known.valid && known.dev == st.st_dev && known.ino == st.st_ino &&
        known.len == len && std::memcmp(&known.addr, &ss, len) == 0)
        return buf;
    std::string name = reverse_name(sa, len);
    vxstrncpy(buf, (name.empty() ? addrtext(sa) : name).c_str(), sizeof buf);
    // If fstat failed there is no identity to compare, so the cache is marked invalid and the next
    // call looks the name up again.
    known.valid = same;
    known.dev = st.st_dev;
    known.ino = st.st_ino;
    known.addr = ss;
    known.len = len;
    return buf;
}

const char *vxgetfqhostname(const char *text) {
    static char buf[256];
    buf[0] = '\0';
    if (!text) return buf;
    std::string host, suffix;
    bool bracketed = false;
    netsplit_host(text, host, suffix, bracketed);
    ai_ptr res = resolve(host.c_str(), AF_UNSPEC, 0);
    std::string name = res ? reverse_name(res->ai_addr, res->ai_addrlen) : "";
    // Without a name from the reverse lookup the host is kept as given, with its brackets
    // restored, so that the suffix can be appended again unambiguously.
    if (name.empty()) name = bracketed ? "[" + host + "]" : host;
    vxstrncpy(buf, (name + suffix).c_str(), sizeof buf);
    return buf;
}

int getlocalipaddr() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s >= 0) {
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(7);
        sockaddr_in me {};
        socklen_t len = sizeof me;
        // Connecting a datagram socket sends nothing; it only makes the system choose a route and
        // with it the local address, which getsockname then reads. The probe address need not
        // answer.
        bool ok = tcp_probe_addr && inet_pton(AF_INET, tcp_probe_addr, &to.sin_addr) == 1 &&
                  connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to) == 0 &&
                  getsockname(s, reinterpret_cast<sockaddr *>(&me), &len) == 0 &&
                  me.sin_addr.s_addr != 0;
        close(s);
        if (ok) {
            myxipaddr = ntohl(me.sin_addr.s_addr);
            inet_ntop(AF_INET, &me.sin_addr, myipaddr, sizeof myipaddr);
            return 0;
        }
    }
    // Reached when the socket or the probe failed; the address is then sought through the host's
    // own name.
    return getlocalipaddrs(myipaddr, sizeof myipaddr, 0);
}

int getlocalipaddrs(char *buf, int size, int index) {
    if (!buf || size <= 0) return -1;
    buf[0] = '\0';
    char me[256] = "";
    // One byte is held back so that the zeroed array stays terminated even if the name is cut.
    if (gethostname(me, sizeof me - 1) < 0) return -1;
    hostent *h = vx_copyhostent(gethostbyname(me));
    if (!h) return -1;
    if (index < 0 || index > 63 || h->h_addrtype != AF_INET) return -1;
    // The list ends with NULL, so the entries are checked in turn; going straight to index could
    // read beyond a shorter list.
    for (int i = 0; i <= index; i++)
        if (!h->h_addr_list[i]) return -1;
    char a[IPADDRLEN];
    if (!inet_ntop(AF_INET, h->h_addr_list[index], a, sizeof a)) return -1;
    vxstrncpy(buf, a, size);
    return 0;
}
