// Dates and times: the free-form date converter (`cmcvtdate`), relative offsets, the date
// field of the parser, and the fixed-format services under them (now and today in the
// standard form, Modified Julian Day numbers, days of the year, differences).
//
// The standard form is "yyyymmdd hh:mm:ss" (17 characters, local time) or the date alone
// "yyyymmdd"; dates compare correctly as texts.  Results live in static buffers: the
// converter and `cmdelta` keep rotating areas (a result stays valid across many later
// calls), every other function one buffer valid until its next call.  Nothing here prints.
#pragma once

#include "core/keywords.h"
#include "interp/lexer.h"

// Keyword tables of the converter (sorted by word; any unique abbreviation, any case).
extern const keyword_entry cmonths[];      // january 1 .. december 12
extern const int ncmonths;
extern const keyword_entry daysofweek[];   // sunday 0 .. saturday 6
extern const int ndaysofweek;
extern const keyword_entry symdaytab[];    // now 0, today 1, tomorrow 2, yesterday 3
extern const int nsymdays;
extern const keyword_entry usatz[];        // hours to add to reach UTC
extern const int nusatz;
extern const keyword_entry timeunits[];    // days 0, weeks 1, months 2, years 3
extern const int nunits;

extern char *cmdatemsg;   // why the last conversion failed (heap text; read only after one)

// Free-form date and time to the standard form; NULL with cmdatemsg set.  Mode 0: a date
// alone yields "yyyymmdd"; 1: the time is always included; 2: like 1, hours past 24 kept.
const char *cmcvtdate(const char *text, int mode);
// cmcvtdate, or "<BAD_DATE_OR_TIME>" when it fails.
const char *vxcvtdate(const char *text, int mode);
// The date and time moved by the offset (backward for a negative sign); NULL with
// cmdatemsg set.
const char *cmdelta(int year, int month, int day, int hour, int minute, int second, int sign,
                    int years, int months, int days, int hours, int minutes, int seconds);
// A relative offset ("+3", "-2d") in seconds: 0, -1 invalid, -2 too large for an int.
int delta2sec(const char *text, int *seconds);
// The date field: 0 with *result the standard form, or a negative parse code.
int cmdate(const char *help, const char *dflt, char **result, int quiet, preprocessor_fn f);

// Fixed-format services.
const char *vxdate();      // now, "yyyymmdd hh:mm:ss", or "<BAD_MONTH>"
const char *zzndate();     // today "yyyymmdd", "" when the clock gives no time
int mjd(const char *date); // day number of "yyyymmdd...": 0 for NULL or "", -1 malformed
const char *mjd2date(long long n);             // "yyyymmdd" of a day number
long long mjdnum(long long y, long long m, long long d);   // day number; days run on
int mjdwday(long long n);  // weekday of a day number, 0 Sunday .. 6 Saturday
const char *zjdate(const char *date);          // "yyyyddd" (and the rest), "0", "-1"
const char *jzdate(const char *doy);           // "yyyymmdd" (and the rest), "0", "-1"
int cmvdate(const char *text);                 // 1 when the text is in the standard form
const char *cmdiffdate(const char *d1, const char *d2);   // relative time d2 to d1, NULL
const char *shuffledate(const char *date, int format);    // 1 "2001-Dec-25", 2 "25-Dec-2001"
