// Receiving files: the local name of an incoming file, its end, the end of the batch.
#include "protocol/recvfile.h"

char ofilnam[4097] = "";
char ofn1[4097] = "";
char *ofn2 = nullptr;
long ofn1len = -1;
int ofn1x = 0;
char *fspec = nullptr;
char ofperms[24] = "";
int opnerr = 0;
int g_fnrpath = -1;
char *rcvfilter = nullptr;
char *rcv_move = nullptr;
char *rcv_rename = nullptr;
int adl_ask = 0;

int rcvfil(char *) { return 0; }
int reof(const char *, fileattr *) { return 0; }
void reot() {}
