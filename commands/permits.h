// ENABLE, DISABLE, CHECK, BUG and SAVE (server permissions, feature checks, the support
// notice, the saved key map and command history).
#pragma once

#include "core/keywords.h"

extern const keyword_entry enatab[];   // server functions of ENABLE and DISABLE
extern const int nena;
extern const keyword_entry kmstab[];   // both, local, remote
extern const int nkms;
extern const keyword_entry ftrtab[];   // CHECK features: 0 available, 1 not
extern const int nftr;
extern const keyword_entry savtab[];
extern const int nsav;

// Sets a permission: 1, 0 for a guest (nothing changed), -2 no such item, -9 after the
// message about DISABLE ENABLE.
int doenable(int value, int item);
int doenadis(int cx);                  // ENABLE (cx XXENABLE) or DISABLE, from the item on
int dochk();                           // CHECK: 1 available, 0 not (also in success)
int dobug();                           // the support notice: 1, 0 when declined at a pause
int dosave(int item);                  // SAVE KEYMAP (0) or COMMAND (1), from the file on
int dosavecmd();                       // SAVE, from its option on
int savkeys(const char *file, int append);   // 1 written, 0 not opened (also in success)
