// FILE channels: the numbered channels scripts open on local files, independent of the file
// layer's fixed channels.  The table is made by the first open and never freed; channel
// numbers are its indexes 0 to z_maxchan - 1, lowest free first.  Every operation returns
// an integer (negative: a channel error code, also stored in z_error) and prints nothing.
#pragma once

#include <cstdio>

constexpr int Z_PATHMAX = 4096;   // longest full path a channel keeps

struct z_channel {
    FILE *stream;              // nullptr: the channel is free
    int modes;                 // 1 read, 2 write, 4 append, 8 binary
    int lineno;                // lines passed since the start, -1 when not tracked
    char path[Z_PATHMAX + 1];
};

extern z_channel *z_file;      // the table, nullptr until the first open
extern int z_maxchan;          // channels, -2 until the table exists
extern int z_inited;           // 1 once the table exists
extern int z_nopen;            // channels open now
extern int z_error;            // code of the last failure
extern long z_filcount;        // the result of the last FILE COUNT, -1 before the first
constexpr int z_openmax = 16;  // what FILE LIST shows as the system limit

enum : int {
    FM_READ = 1, FM_WRITE = 2, FM_APPEND = 4, FM_BINARY = 8, FM_COMMAND = 16, FM_EOF = 64,
};

int z_open(const char *name, int modes);             // channel number or error
int z_close(int n);
int z_out(int n, const char *text, int length, int flags);          // flags 0 line, 1 block
int z_in(int n, char *buf, int size, int length, int flags);        // flags 0 line, 1 block
int z_flush(int n);
int z_seek(int n, long position);                    // -1 end, -2 last byte
int z_line(int n, long target);                      // -1 end, -2 start of last line
long z_count(int n, int unit);                       // unit 1 bytes, else lines
const char *z_getname(int n);                        // nullptr on error
int z_getmode(int n);                                // modes | FM_EOF; 0 free; -4 range
long z_getpos(int n);
int z_getline(int n);
int z_getfnum(int n);
const char *vxferror(int code);                      // the text of a channel error code
