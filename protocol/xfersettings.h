// The settings and lists the transfer commands fill and the protocol engine reads: the
// send list of ADD SEND-LIST, the SEND family's hand-over state, where a REMOTE reply
// goes, the DIRECTORY defaults a server's directory listing follows, and the save slots
// the server itself empties.  The commands own their values; they live here so that the
// engine reads them without reaching up.
//
// Invariant: the send list is a chain of heap nodes (name and asname heap texts) owned by
// the list; only clrsendlist frees it, and filenext points into it or is NULL.
#pragma once

// The send list of ADD SEND-LIST, read by the file sender while addlist is set.
struct sendlist_node {
    char *name;            // fully qualified file name (may hold wildcards)
    int mode;              // transfer mode, copied into binary: 0 text, 1 binary
    char *asname;          // as-name or as-name template, NULL none
    sendlist_node *next;   // NULL at the end
};
extern sendlist_node *filehead, *filetail, *filenext;   // list, its end, the send cursor
extern int filesinlist;      // nodes in the list
extern int addlist;          // the send takes its files from the list
void clrsendlist();          // empties the send list (CLEAR SEND-LIST)

// Hand-over state of the SEND family.
extern int moving;                   // delete each file after it was sent
extern int rmailf, rprintf;          // send with mail / print disposition
extern char optbuf[256];             // the address or the print options
extern int sndxin, sndxlo, sndxhi;   // SEND /ARRAY: array number, element range

// Output redirection of a REMOTE reply.
extern char *remdest;        // the file or command, heap text, NULL none
extern int rempipe;          // remdest is a command

// DIRECTORY defaults a server's listing follows too (-1 not set).
extern int dir_head, dir_dots, dir_back;

// Save slots of one command's settings (commands/transfer/xfersave.h) that a server
// request empties, so that ftreset leaves the value the request set.
extern int g_fncact, g_fncnv, g_binary;

// Where GET, SEND and REMOTE go, read by the built-in variables and CLOSE as well.
extern int ftpget;           // GET-PUT-REMOTE: 0 own protocol, 1 FTP, 2 automatic
