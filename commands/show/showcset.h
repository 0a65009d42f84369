// SHOW reports on character sets and the terminal (commands/show/showcset.cpp).
#pragma once

void shocharset();           // the transfer character-set lines (CHARACTER-SETS, LANGUAGES)
void shotcs(int lcs, int rcs);   // the terminal character-set line: local, remote set
int shocsets();              // SHOW CHARACTER-SETS
void shoparl();              // SHOW LANGUAGES
void showassoc();            // SHOW ASSOCIATIONS
void shotrm();               // SHOW TERMINAL
int shoxmit();               // SHOW TRANSMIT
