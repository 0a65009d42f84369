// The program's string and number library: bounded copy and join, searches
// that accept NULL, comparison with length and case options, numbers as text,
// numeric backslash codes, the heap-string setter makestr, brace lists, Base64,
// a Shell sort, the wildcard matcher vxmatch and the word splitter vxsplit.
//
// Conventions: a NULL text counts as the empty text unless stated otherwise;
// "case" arguments are 0 for case-insensitive comparison; returned positions
// are 1-based, 0 meaning "not found".
//
// Static results: the number-to-text family shares one rotating 1 KB buffer,
// so several results can go into one message but only about 1 KB of later
// results keeps them valid; vxctoa and vxctox have rings of 15 and 16 slots.
// vxradix, ulongtohex, hhmmss and chartostr return static buffers valid until
// their next call.  The words of vxsplit stay valid until the next split.
// Everything here is single-threaded and never called from a signal handler.
#pragma once

#include <string_view>

// ---- Bounded copy and join (never write past size, always terminate) ------

// Copies at most size-1 bytes; returns the count.  size <= 0 or a NULL src
// leaves dst empty (when dst is not NULL) and returns 0.
int vxstrncpy(char *dst, const char *src, int size);
// Appends while the whole text stays below size; returns the count appended.
// size <= 0 or a NULL src empties dst.
int vxstrncat(char *dst, const char *src, int size);
// Joins the non-NULL pieces; the total length, or minus the bytes copied
// so far when a piece was cut short.
int vxmakmsg(char *dst, int size, const char *s1, const char *s2,
             const char *s3 = nullptr, const char *s4 = nullptr);
int vxmakxmsg(char *dst, int size, const char *s1, const char *s2,
              const char *s3 = nullptr, const char *s4 = nullptr,
              const char *s5 = nullptr, const char *s6 = nullptr,
              const char *s7 = nullptr, const char *s8 = nullptr,
              const char *s9 = nullptr, const char *s10 = nullptr,
              const char *s11 = nullptr, const char *s12 = nullptr);

// ---- Searching and comparing ----------------------------------------------

int vxrchar(const char *s);                          // last character, 0 if empty
const char *vxstrchr(const char *s, int c);          // NULL if none or s NULL
char *vxstrchr(char *s, int c);
const char *vxstrrchr(const char *s, int c);
char *vxstrrchr(char *s, int c);
const char *vxstrpbrk(const char *s, const char *set);
char *vxstrpbrk(char *s, const char *set);
const char *vxstrstr(const char *haystack, const char *needle);  // case-sensitive
char *vxstrstr(char *haystack, const char *needle);
// 1-based position of needle in haystack, 0 if absent.  start is a 0-based
// offset (forward: negative means the last offset; reverse: counted from the
// end, <= 0 meaning the end).
int vxindex(const char *needle, const char *haystack, int start, int reverse, int cs);
// -1, 0 or 1.  len -1 is unlimited, 0 always gives 0; cs 0 ignores case.
int vxstrcmp(const char *a, const char *b, int len, int cs);
int vxstrpre(const char *a, const char *b);          // common prefix, ignoring case
int vxlower(char *s);                                // in place; the length
int vxupper(char *s);

// ---- Numbers as text (rotating buffers) -----------------------------------

char *vxltoa(long n);
char *vxitoa(int n);
char *vxultoa(unsigned long n);
char *vxuitoa(unsigned int n);
char *vxltox(long n);               // "0x" + lower-case digits, even count
char *vxitox(int n);
char *vxctoa(char c);               // the character as a text
char *vxctox(int byte, int upper);  // two hex digits
char *ulongtohex(unsigned long n, int width);  // width (<= 16) upper-case digits
char *hhmmss(long seconds);         // "hh:mm:ss"; "" for a negative number
char *chartostr(int code);          // "NUL".."US", "DEL", C1 names, "SHY", or the character
const char *parnam(int parity);     // "none", "even", "odd", "mark", "space", "invalid"

// ---- Text to number and checks --------------------------------------------

extern double floatval;             // value found by the last successful isfloat

int rdigits(const char *s);         // 1: non-empty and all decimal digits
int chknum(const char *s);          // 1: optionally signed integer, leading blanks allowed
// 1 integer, 2 with a decimal point, 0 not a number; prefix 1 accepts the
// number in front of other characters.
int isfloat(const char *s, int prefix);
long hextoulong(const char *s, int len);     // -1 on a bad character or more than 8 digits
char *vxradix(const char *s, int from, int to);  // NULL on a bad radix or digit
// One numeric backslash code at *s (\65, \d65, \o101, \x41, also in braces): 0..255 and *s
// moved past it, or -1.
int xxesc(const char **s);
int unhex(char c);                  // a hex digit's value, -1 for any other character

// ---- Heap strings and lists -----------------------------------------------

extern int makestrlen;              // length of the text last copied by makestr

// Replaces *p by a fresh heap copy of s (NULL frees and stores NULL); nothing
// happens when s is *p.  Returns the copied length, -1 when the copy could not
// be allocated (then *p is NULL).  The only way heap texts held by globals
// are replaced.
int makestr(char **p, const char *s);
int xmakestr(char **p, const char *s);       // like makestr; NULL s leaves *p alone
// Splits "{a} {b c} ..." (optionally inside one more pair of braces) into at
// most n heap elements of list; returns the number of elements set.
int makelist(const char *s, char *list[], int n);
char *brstrip(char *s);             // strips one pair of braces (or doublequotes with dblquo)
std::string_view brstripped(std::string_view s);   // the same, as a view of s
int dquote(char *s, int size, int braces);
void lset(char *field, const char *s, int width, int fill);  // no terminator written
void rset(char *field, const char *s, int width, int fill);

// ---- Base64 ---------------------------------------------------------------

// Encoded length, or -1 when out is too small; n < 0 means up to the NUL.
int b8tob64(const char *s, int n, char *out, int outsize);
long vxcountlf(const char *p, size_t n);   // line feeds in a block (vectorised)
long vxcountlf_portable(const char *p, size_t n);   // the same, a byte at a time
// Decoded count; n 0 resets the decoder and gives 0; n < 0 the whole text;
// -2 for a character outside the alphabet, -1 when out is too small.
int b64tob8(const char *s, int n, char *out, int outsize);

// ---- Sorting, matching, splitting -----------------------------------------

// Shell sort of n texts compared from character offset col; mode 0 text
// without case, 1 text with case, 2 numeric.  parallel (or NULL) moves along.
void sh_sort(char **a, char **parallel, int n, int col, int descending, int mode);

// vxmatch option bits.
enum : int {
    VXM_DOTOK  = 1,   // a leading "." in the subject needs no explicit match
    VXM_PATH   = 2,   // "*" and "?" do not match "/"
    VXM_SEARCH = 4    // unanchored unless "^" / "$"
};
// 0, or the 1-based position in subject where the match starts.
int vxmatch(const char *pattern, const char *subject, int cs, int opts);

#define VXSPLIT_MAXWORDS 4096
struct split_result {
    char **words;   // words[1..count]; words[count+1] is "" when count < 4096
    int count;      // -1 out of memory, -2 too many words or groups nested too deep
};
extern split_result vx_sval;

// Grouping mask bits of vxsplit.
enum : int {
    SPLIT_DQUOTE = 1, SPLIT_BRACE = 2, SPLIT_APOS = 4,
    SPLIT_PAREN = 8, SPLIT_BRACKET = 16, SPLIT_ANGLE = 32
};
// all 1: every word; all 0: only word number n (stored as word 1).  breaks
// NULL or empty: words are ASCII letters and digits; includes adds word
// characters; grouping < 0 enables all pairs; prefix (or 0) keeps a prefix
// character with its word; keepempty makes each break end a field.
split_result *vxsplit(int all, int n, const char *text, const char *breaks,
                      const char *includes, int grouping, int prefix, int keepempty);
// Stores word n of the word store; 1, or 0 when it could not be allocated.
int setword(int n, const char *s, int len);

extern const char *vxlibv;   // this module's version text (SHOW VERSIONS)
