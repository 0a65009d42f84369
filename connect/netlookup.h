// Host, service and address lookups, and the TCP socket options.
//
// Lookups: a service's port (a number, DNS SRV records, the services database,
// then a built-in table), copies of host-lookup results that outlive later
// lookups (a ring of HOSTRING copies), names and addresses for the script
// language, the peer's and this host's own address.  Addresses are IPv4 or
// IPv6 text; DNS SRV answers give IPv4 addresses only.
//
// Socket options: each setting is remembered even with no socket open and
// applied by its setter to every socket the program connects or accepts.
// Nothing read from a DNS answer is trusted: the walkers check every length
// against the bytes really there and stop at the first bad record.
#pragma once

#include <netdb.h>
#include <netinet/in.h>

#include <string>
#include <vector>

constexpr int IPADDRLEN = 48;    // room for an IPv6 address as text
constexpr int HOSTRING = 5;      // copies vx_copyhostent keeps alive

extern char ipaddr[IPADDRLEN];   // the peer's address; emptied at every open and close
extern char myipaddr[IPADDRLEN]; // this side's address of the connection
extern unsigned int myxipaddr;   // the same, IPv4 as a number in host order (0 for IPv6)
extern unsigned int peerxipaddr; // the peer's, as vxgetpeer found it
extern int tcp_dns_srv;          // SET TCP DNS-SERVICE-RECORDS
// The outside address getlocalipaddr "connects" a datagram socket to so that
// the system picks the outgoing interface; nothing is sent to it.
extern char *tcp_probe_addr;

// The service entry for a service text (a number, a name), or NULL.  When a
// DNS SRV record supplied it, hostout (when given with a positive size)
// receives the chosen target's address.  The entry is static or the system's.
servent *vxgetservice(const char *host, const char *service, char *hostout, int hostlen);

// DNS SRV lookup of _service._protocol.host: 1 with a malloc'd array of count
// IPv4 addresses in priority order (the caller frees it), 0 when none.
int locate_srv_dns(const char *host, const char *service, const char *protocol,
                   sockaddr_in **addrs, int *count);
// The first string of the first TXT record of host.label (host alone for an
// empty label): 1 with a malloc'd copy, 0 none, 12 out of memory.
int locate_txt_rr(const char *host, const char *label, char **text);

// One SRV record of an answer.
struct srv_record {
    int priority, weight, port;
    std::string target;
};
// Walks a DNS answer of len bytes: the SRV records of class IN, in priority
// order (ties in answer order); a record that runs past the end ends the walk.
int srv_walk(const unsigned char *answer, int len, std::vector<srv_record> &out);
// The first character string of the first TXT record, one final "." dropped:
// 1 found, 0 none.
int txt_walk(const unsigned char *answer, int len, std::string &out);

// A copy of the entry in the next ring slot (the slot's old copy is freed);
// NULL for NULL.  A copy stays valid until HOSTRING further copies are made.
hostent *vx_copyhostent(const hostent *h);

const char *vxname2addr(const char *name);    // the first address (IPv4 first), "" none
const char *vxaddr2name(const char *addr);    // the address's name, "" none
const char *vxgetpeer();                      // the peer of ttyfd (name, else address), NULL
// The fully qualified name of a host text; a ":port" (or "]:port") suffix is
// kept.  A static buffer of 256 bytes; the text itself when nothing is found.
const char *vxgetfqhostname(const char *host);
int getlocalipaddr();                         // sets myipaddr, myxipaddr; 0, -1
int getlocalipaddrs(char *buf, int size, int index);   // the index-th address; 0, -1

// ---- TCP socket options ----------------------------------------------------

extern int tcp_keepalive;    // SO_KEEPALIVE (1)
extern int tcp_linger;       // SO_LINGER on (0)
extern int tcp_linger_tmo;   // and its time (0)
extern int tcp_sendbuf;      // SO_SNDBUF, -1 the system's (-1)
extern int tcp_recvbuf;      // SO_RCVBUF, -1 the system's (-1)
extern int tcp_dontroute;    // SO_DONTROUTE (0)
extern int tcp_nodelay;      // TCP_NODELAY (0)

// Each returns 1 when the setting now holds (only stored when no TCP socket
// is at hand), 0 when the system refused or answered unexpectedly.
int keepalive(int sock, int on);
int sendbuf(int sock, int size);
int recvbuf(int sock, int size);
int dontroute(int sock, int on);
int no_delay(int sock, int on);
int vx_linger(int sock, int on, int timo);
// Every remembered setting on a socket, SET TCP DONTROUTE only when route is set.
void tcp_sockopts(int sock, bool route);
