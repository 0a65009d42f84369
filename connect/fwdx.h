// X11 forwarding over Telnet (option FORWARD-X): the channels between the
// Telnet connection and X clients (server role) or the user's X server
// (client role), the forwarding display with its cookie, and the relay that
// CONNECT's select loop drives.
#pragma once

#include <sys/select.h>

#include <string>

int fwdx_available();        // 1: the option can be negotiated
int fwdx_server_avail();     // 1 the user's X server answers, 0 not or a bad name, -1 unknown host
// One FORWARD-X subnegotiation: data from the command byte, len counting the
// closing IAC SE.  0, -1 malformed or refused.
int fwdx_tn_sb(const unsigned char *data, int len);
int fwdx_send_options();     // the server's OPTIONS 00: 0, -1
void fwdx_close_all();       // every channel, the display and its cookie file
void fwdx_reset_auth();      // forgets the real display's authorization (Telnet reset)
// Adds the forwarding display and every unsuspended channel to rfds (raising
// *maxfd): the count, -1 none of either, 0 while the option is off.
int fwdx_init_fd_set(fd_set *rfds, int *maxfd);
void fwdx_check_sockets(const fd_set *rfds);   // relays every ready channel

int fwdx_create_listen_socket(int screen);   // server: 0, -1
int fwdx_open_server_channel();              // server: accepts what waits; 0, -1
int fwdx_open_client_channel(int channel);   // client: 0, -1
int fwdx_close_channel(int channel);         // 0, -1 none has that number
int fwdx_write_data_to_channel(int channel, const unsigned char *p, int n);   // n, 0, -1
// Client: examines a channel's connection setup; how many of the n bytes it took
// (0 once the setup is through), -1 a bad or too long setup.
int fwdx_send_xauth_to_xserver(int channel, const unsigned char *p, int n);
int fwdx_send_open(int channel);             // senders: 0, -1 the line write failed
int fwdx_send_close(int channel);
int fwdx_send_data_from_channel(int channel, const unsigned char *p, int n);
int fwdx_client_reply_options(const unsigned char *opts, int n);

// host:display.screen[.rest]: 1 with the parts (host and rest heap copies, the
// caller frees them), 0 malformed.  Families 256 local, 1 DECnet, 0 Internet.
int fwdx_parse_displayname(const char *name, int *family, char **host, int *display, int *screen,
                           char **rest);
char *copystring(const char *s, int len);   // heap copy of len bytes; NULL for NULL and len > 0

// An X connection setup gathered across pieces into held: 1 complete (*used of
// the n bytes taken, the rest follows it), 0 more to come (all taken), -1
// malformed or longer than FWDX_SETUPMAX.
constexpr int FWDX_SETUPMAX = 4096;
int fwdx_setup_gather(std::string &held, const unsigned char *p, int n, size_t *used);
// The forwarding display's cookie file (server role), empty when none.
const char *fwdx_cookie_file();
