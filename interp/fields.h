// Field parsers: one typed field of a command (keyword or switch, number, word, rest of
// the line, output file, input file or directory, end of command) and descriptor chains
// that offer several kinds of field at one position.  All of them read through the lexer
// and share its conventions for defaults, "?" help, Esc completion and timeouts.
//
// Results: 0 or positive on success; -1 reparse, -2 invalid, -3 empty field, -4 end of
// input, -5 a token character where a keyword was expected, -6 no match (a chain may try
// its next alternative; nothing printed), -9 error already reported, -10 time limit.
#pragma once

#include "core/keywords.h"
#include "core/vxstring.h"   // xxesc, unhex
#include "interp/lexer.h"

// Descriptor kinds.
enum : int {
    FDB_NUMBER = 0, FDB_OUTFILE = 1, FDB_INFILE = 2, FDB_FIELD = 3, FDB_TEXT = 4,
    FDB_KEYWORD = 5, FDB_CONFIRM = 6,
};

struct fdb {
    int fcode;                 // FDB_*
    const char *help;          // shown for "?"
    const char *default_text;  // the default
    const char *text_data;     // token characters of a keyword field, or the search path
    int number1;               // rows of a keyword table, radix, or input-file option bits
    int number2;               // keyword flags, 1 = directory wanted, or word-field flags
    preprocessor_fn preprocessor;
    const keyword_entry *keywords;
    fdb *next;                 // the next alternative
};

struct parse_result {
    fdb *matched;      // the descriptor that accepted the field, NULL before a success
    int fcode;         // its kind, -1 before a success
    char *text;        // word, rest of line or file name; NULL for keywords and numbers
    int nresult;       // keyword value, number, or several-files flag of an input file
    int kwflags;       // flags of the matched keyword row
};
extern parse_result cmresult;

// Shared state.
extern char cmdefault[1024];   // the default of the field being parsed
extern int atxn;               // room left for the preprocessor in atxbuf
extern int nomsg;              // file fields print no "not found" messages
extern int xcmfdb;             // a chain is being parsed: file and confirm fields give -6

// Keyword and switch fields.  cmkey2 flags: 1 print messages, 2 accept help-only rows,
// 4 switch table.
int cmkey(const keyword_entry *table, int n, const char *help, const char *dflt,
          preprocessor_fn f);
int cmkeyx(const keyword_entry *table, int n, const char *help, const char *dflt,
           preprocessor_fn f);
int cmswi(const keyword_entry *table, int n, const char *help, const char *dflt,
          preprocessor_fn f);
int cmkey2(const keyword_entry *table, int n, const char *help, const char *dflt,
           const char *tokens, preprocessor_fn f, int flags);

int cmnum(const char *help, const char *dflt, int radix, int *result, preprocessor_fn f);
int cmfld(const char *help, const char *dflt, char **result, preprocessor_fn f);
int cmtxt(const char *help, const char *dflt, char **result, preprocessor_fn f);
int cmofi(const char *help, const char *dflt, char **result, preprocessor_fn f);
// Input file or directory: option bits 1 directories acceptable, 2 do not follow links;
// `path` is a ':'-separated search path or NULL; `dirflg` 1 wants a directory.
int cmifi2(const char *help, const char *dflt, char **result, int *several, int options,
           const char *path, preprocessor_fn f, int dirflg);
int cmifi(const char *help, const char *dflt, char **result, int *several, preprocessor_fn f);
int cmiofi(const char *help, const char *dflt, char **result, int *several, preprocessor_fn f);
int cmifip(const char *help, const char *dflt, char **result, int *several, int unused,
           const char *path, preprocessor_fn f);
int cmdir(const char *help, const char *dflt, char **result, preprocessor_fn f);
int cmdirp(const char *help, const char *dflt, char **result, const char *path,
           preprocessor_fn f);
int cmcfm();

void cmfdbi(fdb *d, int fcode, const char *help, const char *dflt, const char *text_data,
            int number1, int number2, preprocessor_fn f, const keyword_entry *keywords,
            fdb *next);
int cmfdb(fdb *first);


extern const char *cmdv;   // this module's version text (SHOW VERSIONS)
