// The X authority file: our own reader and writer of its entries.  An entry
// handed out belongs to the caller, who gives it back with XauDisposeAuth;
// its data (a secret) is wiped before its memory is freed, on every path.
#pragma once

#include <cstdio>

// Family codes of the file.
constexpr unsigned short XAU_FAMILY_INTERNET = 0, XAU_FAMILY_DECNET = 1, XAU_FAMILY_LOCAL = 256,
                         XAU_FAMILY_WILD = 65535;

struct xauth_entry {
    unsigned short family;
    unsigned short address_length;
    char *address;               // heap bytes, NULL when the length is 0
    unsigned short number_length;
    char *number;
    unsigned short name_length;
    char *name;
    unsigned short data_length;
    char *data;
};

// The file's path (setting, XAUTHORITY, home/.Xauthority), valid until the next
// call; NULL only when memory runs out.
char *XauFileName();
xauth_entry *XauReadAuth(FILE *f);      // the next entry; NULL at the end, short or no memory
int XauWriteAuth(FILE *f, const xauth_entry *e);   // 1, 0 when a write fails
void XauDisposeAuth(xauth_entry *e);    // NULL allowed
// The file's first entry matching (length 0 or family 65535 on either side
// matches anything), NULL none.
xauth_entry *XauGetAuthByAddr(unsigned short family, unsigned short address_length,
                              const char *address, unsigned short number_length,
                              const char *number, unsigned short name_length, const char *name);
