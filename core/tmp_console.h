// Temporary: interpreter and protocol calls used before their placeholders land.
#pragma once
extern int maclvl;
int parser(int mode);
int dodo(int index, const char *args, int flags);
void proto();
int tmp_binary_me();   // Telnet BINARY in effect for this side
