// User queries (first cut).
#include "interp/queries.h"

const keyword_entry q0yesno[] = {{"no", 0, 0}, {"ok", 1, 0}, {"yes", 1, 0}};
const keyword_entry q1yesno[] = {{"no", 0, 0}, {"ok", 1, 0}, {"quit", 2, 0}, {"yes", 1, 0}};
const keyword_entry q2yesno[] = {{"go", 3, 0}, {"no", 0, 0}, {"ok", 1, 0}, {"yes", 1, 0}};
const keyword_entry q3yesno[] = {
    {"go", 3, 0}, {"no", 0, 0}, {"ok", 1, 0}, {"quit", 2, 0}, {"yes", 1, 0}};
const int nq0yesno = 3, nq1yesno = 4, nq2yesno = 4, nq3yesno = 5;
char psave[1024] = "";

int getyesno(const char *, int) { return -4; }
int uq_ok(const char *, const char *, int) { return -1; }
int uq_txt(const char *, const char *, int, const char **, char *, int, const char *) { return 0; }
int uq_mtxt(const char *, const char **, int, uq_textbox *) { return 0; }
int uq_file(const char *, const char *, int, const char **, const char *, char *, int) { return -1; }
