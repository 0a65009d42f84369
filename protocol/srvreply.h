// The server's answers to REMOTE commands: text replies sent like a file (announced by an
// X packet, their bytes taken from a generator: help, directory listing, deletion report,
// a file's text, a command's output, a string), short replies in an acknowledgement, the
// REMOTE SET table, QUERY and ASSIGN, LOGIN, COPY and RENAME, directory creation and the
// end of serving on an idle timeout, a lost connection or an interrupt.
//
// Invariants:
// - A generic command's fields are walked within the decoded data (srvfields): a field
//   that runs past the end makes the whole command badly formed.
// - Nothing a peer sends is evaluated as code or handed to a shell except as one quoted
//   literal argument; a peer's wildcard is matched by this program, never by a shell.
// - Every refusal is an Error packet; the routines that make their own permission checks
//   say so below.
#pragma once

#include <cstddef>
#include <string_view>

// Generic command layout in srvcmd: the subcommand letter, then fields (tochar(n) and n
// characters; a blank length character: the field runs to the end of the data).
constexpr int SRVFIELDS = 3;
extern int srvcmdn;          // characters decoded into srvcmd
// The longest name a generic command may carry: what the file layer says about a name
// (the name, a colon, the system's reason) must fit the service daemon's console line of
// 4096 characters, whose overflow ends the session.
constexpr size_t SRVNAMEMAX = 4096 - 128;
// Splits srvcmd into its fields: the count (0..3), or -1 when a field runs past the end
// or one of the first two is longer than SRVNAMEMAX.
int srvfields(std::string_view f[SRVFIELDS]);

// Generator state.
extern char funcbuf[8256];   // the text line being handed out
extern int funcnxt, funclen; // position in it and its length
extern int srvhlpnum;        // next row of the help table
extern long nfiles, ndirs, nbytes;   // listing or deletion totals
extern int sd_hdg, sd_bkp, sd_dot;   // listing options: heading, backup files, dot files
extern const char *endline;  // "\n"
extern int logtries;         // failed REMOTE LOGINs
extern char vxmkdbuf[4097];  // the message of vxmkdir
extern const char *SPACMD, *SPACM2, *WHOCMD;   // "df ", "df ", "who "

// Text replies: 1 started (the caller's state becomes ssinit), 0 not; snddir and snddel
// give -1 when nothing matches.
int sndhlp();
int sndtype(const char *name);
int snddir(const char *spec);
int snddel(const char *spec);
int sndstring(const char *text);
// The generators: the next byte, -1 at the end.
int nxthlp();
int nxttype();
int nxtdir();
int nxtdel();

// REMOTE CD to the directory in the field: 0 failed, 1 changed (acknowledged with the new
// directory), 2 changed and a directory message file is to be sent.
int cwd(std::string_view dir);
// A command with its output sent as a text reply; the argument, when not empty, is added
// as one word quoted for the shell.  1 started, 0 failed (also when it is too long).
int syscmd(const char *command, std::string_view arg);
// REMOTE SET: the code in the first field, the value in the second.  1 applied, 0 unknown
// or invalid.
int remset(std::string_view code, std::string_view value);

// The V, K, R and I generic commands (their own permission checks): -1 serve on, 0 back to
// the command loop, -9 the engine could not be reset.
int srv_query();
int srv_copy();
int srv_rename();
int srv_login();
// The end of serving on the pseudo-input 'q': success, -1 when a refused interrupt lets
// serving go on, -9 the engine could not be reset.
int srv_timeout();
// After a server function: ready for the next request (-1), or 0 when serving ends.
int srv_next();

const char *xnm(int perm);   // the help table's status word of a permission

// Creates (remove 0) or removes (remove 1) a directory: zmkdir's or zrmdir's result, -2
// for no name; the message goes to vxmkdbuf (and to the console when print is set); with
// convert the name is treated as one received from the peer.
int vxmkdir(int remove, const char *name, char **msg, int print, int convert);

// Login checks of srv_login, for the unit tests: 1 when user and password are those of
// SET SERVER LOGIN (compared in constant time).
int srvlogin_matches(const char *user, const char *password);
