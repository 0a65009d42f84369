// The transfer commands' settings the engine reads (see xfersettings.h).
#include "protocol/xfersettings.h"

#include <cstdlib>

sendlist_node *filehead = nullptr, *filetail = nullptr, *filenext = nullptr;
int filesinlist = 0;
int addlist = 0;

void clrsendlist() {
    for (sendlist_node *n = filehead; n;) {
        sendlist_node *next = n->next;
        std::free(n->name);
        std::free(n->asname);
        std::free(n);
        n = next;
    }
    filehead = filetail = filenext = nullptr;
    filesinlist = 0;
}

int moving = 0;
int rmailf = 0, rprintf = 0;
char optbuf[256] = "";
int sndxin = -1, sndxlo = -1, sndxhi = -1;

char *remdest = nullptr;
int rempipe = 0;

int dir_head = 0, dir_dots = -1, dir_back = 1;

int g_fncact = -1, g_fncnv = -1, g_binary = -1;

int ftpget = 2;
