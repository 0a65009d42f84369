// Field parsers (first cut).
#include "interp/fields.h"

parse_result cmresult = {nullptr, -1, nullptr, 0, 0};
char cmdefault[1024] = "";
int atxn = 0, nomsg = 0, xcmfdb = 0, debok = 1;

int cmkey(const keyword_entry *, int, const char *, const char *, preprocessor_fn) { return -2; }
int cmkeyx(const keyword_entry *, int, const char *, const char *, preprocessor_fn) { return -2; }
int cmswi(const keyword_entry *, int, const char *, const char *, preprocessor_fn) { return -2; }
int cmkey2(const keyword_entry *, int, const char *, const char *, const char *, preprocessor_fn,
           int) { return -2; }
int cmnum(const char *, const char *, int, int *, preprocessor_fn) { return -2; }
int cmfld(const char *, const char *, char **, preprocessor_fn) { return -2; }
int cmtxt(const char *, const char *, char **, preprocessor_fn) { return -2; }
int cmofi(const char *, const char *, char **, preprocessor_fn) { return -2; }
int cmifi2(const char *, const char *, char **, int *, int, const char *, preprocessor_fn, int) {
    return -2;
}
int cmifi(const char *, const char *, char **, int *, preprocessor_fn) { return -2; }
int cmiofi(const char *, const char *, char **, int *, preprocessor_fn) { return -2; }
int cmifip(const char *, const char *, char **, int *, int, const char *, preprocessor_fn) {
    return -2;
}
int cmdir(const char *, const char *, char **, preprocessor_fn) { return -2; }
int cmdirp(const char *, const char *, char **, const char *, preprocessor_fn) { return -2; }
int cmcfm() { return -2; }
void cmfdbi(fdb *d, int fcode, const char *help, const char *dflt, const char *text_data,
            int number1, int number2, preprocessor_fn f, const keyword_entry *keywords,
            fdb *next) {
    *d = {fcode, help, dflt, text_data, number1, number2, f, keywords, next};
}
int cmfdb(fdb *) { return -2; }
int xxesc(const char **) { return -1; }
int unhex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
