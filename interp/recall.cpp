// Command recall and parser-state stack (first cut).
#include "interp/recall.h"

std::vector<std::string> recall;
int cm_recall = 10, on_recall = 1, in_recall = 0, rlast = -1, current = -1, last_recall = -1;
int no_recall = 0, force_add = 0, cmddep = -1;

int cmrini(int n) { cm_recall = n; return 0; }
void addcmd(const char *) {}
const char *cmgetcmd(const char *) { return nullptr; }
void cmaddnext() {}
void cmhistory() {}
int savhistory(const char *, int) { return 0; }
int cmrecall_back() { return 0; }
int cmrecall_forward() { return 0; }
int cmpush() { return -1; }
int cmpop() { return -1; }
