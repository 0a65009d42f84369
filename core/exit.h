// The program's one way out.  doexit() runs the exit hooks ("on_logout",
// "on_close", "on_exit", each at most once per process), closes logs, files
// and the line in a fixed order (doclean), restores the console and ends the
// process.  fatal() prints its message, writes "Fatal:" to the transaction
// log and exits with bit 1 set.  Neither is ever called from a signal
// handler: a hang-up only records sig_hup_pending and chkintr() exits.
#pragma once

// The steps of the floors above that the way out takes in its fixed order; start-up
// registers them (exit_register) before anything can exit.  A step left empty is skipped:
// what its floor would close was never opened.
struct exit_steps {
    // Runs the macro to its end when it is defined, setting *started first, so that a
    // macro that exits cannot start itself again; nothing when it is not defined.
    void (*runmacro)(const char *name, const char *arg, bool *started);
    void (*logstats)();        // the command counts into the debug log
    void (*closescreen)();     // the full-screen form gives the console back
    void (*stopmacros)();      // every macro and command file level ends
    void (*dropreceived)();    // a file being received is discarded if so configured
    void (*hangup)();          // the modem hangs up
    void (*closeftp)();        // the FTP connection closes
    void (*dropcredentials)(); // the Kerberos tickets of this session go
    void (*logout)();          // the service login logs out
};
void exit_register(const exit_steps &steps);

// Ends the process.  code -1: the status alone; any other code is or'ed in.
[[noreturn]] void doexit(int status, int code);
// Closes logs and files; final 1 at exit, 0 for RESET (the debug log is then
// closed too, and the line, the console and the macros are left alone).
int doclean(int final);
[[noreturn]] void fatal(const char *msg);
