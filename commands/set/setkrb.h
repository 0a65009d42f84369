// SET AUTHENTICATION KERBEROS4 and KERBEROS5: the Kerberos defaults the ticket operations
// start from, and SET SSH / SHOW SSH.
#pragma once

#include "connect/setlin.h"   // sshcmd
#include "core/keywords.h"

extern const keyword_entry k4tab[], k5tab[], kdestab[], krbprmtab[], sshtab[];   // sorted
extern const int nk4tab, nk5tab, nkdestab, nkrbprmtab, nsshtab;

// The lock and the guard every SET AUTHENTICATION parameter passes once confirmed: 1 go on,
// else *exitcode holds the parameter's result (nothing may then be stored).
int setauthguards(int *exitcode);

// The rest of SET AUTHENTICATION after the type: version 1 Kerberos IV, 2 Kerberos 5.
int setkerb(int version);
int setsshcmd(int cx, int remote);   // SET SSH
void shossh();                       // SHOW SSH
