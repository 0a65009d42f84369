// Questions asked of the user in the middle of an operation: yes/no, a message to
// acknowledge, lines of text (echoed or hidden) and a file or directory name.  They run
// through the command parser with a temporary prompt (so answers get the usual editing,
// help and completion), keep recall off, and restore the interrupted command's prompt.
#pragma once

#include "core/keywords.h"

struct uq_textbox {
    char *buf;           // where the answer goes
    int buflen;          // its size
    const char *prompt;  // shown before the answer
    int reserved;
    int echo;            // 1 echoed, anything else hidden
};

extern const keyword_entry q0yesno[], q1yesno[], q2yesno[], q3yesno[];
extern const int nq0yesno, nq1yesno, nq2yesno, nq3yesno;
extern char psave[1024];   // the interrupted command's prompt

// 0 no, 1 yes or ok, 2 quit, 3 go; -4 end of input.  Type 0..2 choose q0..q2, else q3.
int getyesno(const char *question, int type);
// Mode 1 show a message (1); mode 3 yes/no (1 yes, 0 no); -1 error; -4 end of input.
int uq_ok(const char *preface, const char *text, int mode);
int uq_txt(const char *preface, const char *prompt, int echo, const char **help, char *buf,
           int size, const char *dflt);
int uq_mtxt(const char *preface, const char **help, int n, uq_textbox *fields);
// Type 1 existing file, 2 directory (result 1), 3 output file (2), 4 output file (1);
// -1 when input ended.
int uq_file(const char *preface, const char *text, int type, const char **help,
            const char *dflt, char *result, int size);
