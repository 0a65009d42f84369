// Interval timers, short waits and the clock.
//
// One whole-second and one fractional interval timer, shared by the whole
// program (the protocol engine's statistics, INPUT, timed parser fields).
// The waits return early, with the signal's flag left set, when SIGINT or
// SIGALRM arrives, so that the guard around the caller sees it.
#pragma once

#include <ctime>

extern int ztmsec;   // milliseconds of the last ztime(), -1 before the first
extern int ztusec;   // microseconds of the last ztime(), -1 before the first

void rtimer();       // starts the whole-second timer
int gtimer();        // whole seconds since rtimer(), never below 0
void rftimer();      // starts the fractional timer
double gftimer();    // seconds since rftimer(), never below 0.005

// Sleeps ms milliseconds; 0 (also for ms <= 0), -1 when the time of day
// cannot be read.
int msleep(int ms);
// 1 when fd becomes readable within secs seconds, else 0.
int ttwait(int fd, int secs);
// Sets ztmsec and ztusec; with text, points *text to the local date and time
// in asctime() form (with its line feed), valid until the next call.
void ztime(char **text);
// The broken-down time of "yyyymmdd hh:mm:ss", or NULL when the text has
// another length or form; a static record.
struct tm *cmdate2tm(const char *text, int utc);
