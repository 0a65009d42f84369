// The program's one way out.  doexit() runs the exit hooks ("on_logout",
// "on_close", "on_exit", each at most once per process), closes logs, files
// and the line in a fixed order (doclean), restores the console and ends the
// process.  fatal() prints its message, writes "Fatal:" to the transaction
// log and exits with bit 1 set.  Neither is ever called from a signal
// handler: a hang-up only records sig_hup_pending and chkintr() exits.
#pragma once

// Ends the process.  code -1: the status alone; any other code is or'ed in.
[[noreturn]] void doexit(int status, int code);
// Closes logs and files; final 1 at exit, 0 for RESET (the debug log is then
// closed too, and the line, the console and the macros are left alone).
int doclean(int final);
[[noreturn]] void fatal(const char *msg);
