// Sending files: the file list of a send (fnlist), the choice of the next file (gnfile),
// its header packet (sfile), its data packets while window slots are free (sdata), its
// end (seof, sxeof, szeof) and the end of the transaction (seot).  The state machine
// calls these between the acknowledgements it receives; the FTP client calls gnfile.
//
// Invariants:
// - filnam always holds a terminated name of at most 4096 characters.
// - A file that vanishes or cannot be read is skipped and logged, never fatal; only an
//   empty result of the whole list is reported, through gnferror.
// - tcs_save / fcs_save hold the character sets in force before the automatic choice of
//   the previous file (-1 when none was made); sfile puts them back first.
#pragma once

// Where the files come from: -9 calibration, -1 a wildcard expansion being handed out,
// 0 one name (cmlist[0]), 1 a list (the send list, a list file, or cmlist).
extern int sndsrc;
extern char filnam[4097];      // the file now being sent (or received)
extern char *cmargbuf;         // 4097-byte buffer for the as-name
extern int tcs_save, fcs_save; // character sets before an automatic choice, -1 none
extern int gnferror;           // why gnfile found no file: -1 .. -6
extern int drain;              // the end of the file waits for outstanding ACKs
extern char cmdstr[1025];      // a command whose output is sent as displayed text (X)
extern int fromgetpath;        // the name was found through the server's GET path
extern int rejection;          // why the current file was refused: -1 none, 1 name, else a tag
extern int gnf_binary;         // the transaction's transfer mode, each file starts from it

// Settings of SEND and SET SEND / SET FILE that these steps read.
extern int s_cset;             // SET SEND CHARACTER-SET-SELECTION: 0 automatic, 1 manual
extern int dcset7, dcset8;     // default file sets for 7-bit and 8-bit text
extern char *sndfilter;        // SET SEND FILTER, NULL none
extern char *sndafter, *sndbefore, *sndnafter, *sndnbefore;   // date criteria, NULL none
extern long sndsmaller, sndlarger;   // size criteria, -1 none
extern int skipbup;            // skip backup files (name.~N~)
extern char *filefile;         // a file listing the names to send, NULL none
extern char *sndxnam;          // name the array source is sent under
constexpr int MAXGETPATH = 128;
extern char *getpath[MAXGETPATH];   // the server's GET search path, directory prefixes
extern int ngetpath;

// Names the engine sends for sources that are not files.
extern const char *const stdin_name;   // "stdin"

void fnlist();                 // prepares the file list from nfils / cmlist / cmarg2
// The next file into filnam: 1, 0 none left (gnferror says why none at all was found),
// -4 the group was cancelled, -5 an internal error or too many wildcard matches.
int gnfile();
// Sends the header of the next file (x: an X packet for displayed text).  1 sent, 0 the
// file cannot be opened or sent (epktmsg says why), a negative spack result.
int sfile(int x);
// Sends data packets: 1 the window is full or input is waiting, 0 draining, -1 the end
// of the file (or a cancel without windows), -2 a line error, -9 a keyboard interrupt.
// At the end of a streamed file the output is left gathering (spbatch) for the EOF: the
// caller ends it.
int sdata();
int seof(int discard);         // Z with the current number: 0, or -1 when no buffer is free
int sxeof(int discard);        // Z with the next number
int szeof(const char *text);   // Z with data "D" (discard) or empty
int seot();                    // B: 0, -1 when no number is free, or the spack error
