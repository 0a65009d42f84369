// What the file commands share among themselves: switch values, the selection switches of
// DIRECTORY, DELETE and PURGE, output to the screen or a file, and paging.  Not for use
// outside commands/files.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "interp/lexer.h"

// The ":" or "=" after a switch against what the switch takes: 0 all right, else -9 with
// "?This switch does not take an argument" or "?This switch requires an argument".
int swvalue(int kwflags, bool required = true);
// The flags of the first row of a switch table with the value (cmswi leaves cmresult
// alone, so the setters look them up).
int swflags(const struct keyword_entry *table, int n, int value);
// The rest of a switch's value, evaluated; the parser's code.
int swword(const char *help, const char *dflt, std::string &out);

// The value of /TYPE (text 0, binary 1, all 2) into type: 0, -9 or the parser's code.
int swtype(int &type);
// In the service daemon: true (after "?Sorry, overwriting existing files is disabled")
// when one of the names would replace an existing file (into the directory, or the
// destination itself) and the DELETE permission or a guest login forbids it.
bool overwritedenied(const std::vector<std::string> &names, const std::string &dest,
                     bool destdir);

// The selection of files by date, size and exception patterns.
struct fselect {
    std::string after, before, nafter, nbefore;   // "yyyymmdd hh:mm:ss" or empty
    long long smaller = -1, larger = -1;
    std::string except;                           // the /EXCEPT text as given
    bool given = false;                           // a selecting switch was given
    bool nobackup = false;
    std::vector<std::string> pats;                // split from except
    // Reads the value of a date (0..3 after, before, not-after, not-before), size (4
    // smaller, 5 larger) or /EXCEPT (6) switch: 0, -9 or the parser's code.
    int read(int which);
    void split(int max);
    bool pass(const char *name) const;
};

// Where a command's output goes: the screen, or a file it opened.
struct fout {
    FILE *fp = nullptr;
    std::string name;                     // the file's name, for the error message
    int err = 0;                          // errno of the first failed write to the file
    ~fout() { close(); }
    bool open(const std::string &name, const char *mode = "w");
    // False when a write to the file failed, now or earlier.
    bool close();
    // Closes the file; a failed write is reported ("?Error writing NAME: reason").
    bool finish();
    void put(const char *s, size_t n);    // the bytes as they are (NUL bytes kept)
    void put(std::string_view s) { put(s.data(), s.size()); }
    void flush();
};

// Paging of long output: counts screen lines and asks "more?" past cmd_rows - 3.
struct pager {
    bool on = false;
    int lines = 0;
    // Counts a line of n characters; false when the user said no.
    bool count(size_t n);
    // True when counting a line of n characters would ask.
    bool due(size_t n) const;
};

// Refreshes cmd_rows and cmd_cols from the window size.
void refreshsize();
// True when a command sent by the remote host must not touch local files.
bool hostsent();
// The service daemon's permission word forbids this side.
bool srvdenies(int perm);
// Names of the last expansion, handed out by znext.
std::vector<std::string> expanded();
// Sorts names by their text, case-sensitive as SET FILE NAMES says.
void sortnames(std::vector<std::string> &v, bool descending = false);
// 0 text kinds, 1 binary, -1 unknown (scanfile).
int contentkind(const char *name);

#include "commands/transfer/transfer.h"   // txtbin: "all" 2, "binary" 1, "text" 0

// The setters and reports of SET OPTIONS and SHOW OPTIONS, by command.
int setdiropts();
int setdelopts();
int setpurgopts();
int settypopts();
void showdiropts(int *lines);
void showdelopts(int *lines);
void showpurgopts(int *lines);
void showtypopts(int *lines);

// The per-command settings a file command changes for its own duration (the command loop
// resets them too), put back however the command ends.
struct cmdstate {
    int matchdot, recursive, nolinks, diractive, xaskmore;
    cmdstate();
    ~cmdstate();
    cmdstate(const cmdstate &) = delete;
    cmdstate &operator=(const cmdstate &) = delete;
};
