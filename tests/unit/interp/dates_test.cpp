// Dates: day numbers, weekdays and days of the year against Python's calendar, moving
// dates by offsets, the free-form converter's forms and failures by step, zones under two
// time zones, offsets in seconds and the fixed-format helpers.
#include "interp/dates.h"

#include "core/vxstring.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/macros.h"
#include "parsetest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What python3 prints for the program.
std::string python(const std::string &program) {
    // The shell gets the program inside single quotes, so double quotes, percent signs and
    // newlines pass through untouched, but a single quote in the program would end the argument
    // early. The programs built below use double quotes for that reason.
    std::string cmd = "python3 -c '" + program + "'";
    std::FILE *p = popen(cmd.c_str(), "r");
    // popen starts a shell, so it can succeed even where python3 is missing; the output is then
    // empty, as it is here. The row counts asserted by the callers turn either case into a
    // failure.
    if (!p) return "";
    std::string out;
    char buf[4096];
    // fread adds no terminating NUL, so the bytes are appended by count, and a count of 0 at the
    // end of the pipe stops the loop.
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// Splits the output into lines and each line into words at white space. A value that must stay in
// one piece can hold no space, which is why dates with times are printed with an underscore and
// patched afterwards. Empty lines give no row, so row numbers match the printed records.
std::vector<std::vector<std::string>> rows(const std::string &text) {
    std::vector<std::vector<std::string>> r;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::vector<std::string> f;
        std::string x;
        while (w >> x) f.push_back(x);
        if (!f.empty()) r.push_back(f);
    }
    return r;
}

// A conversion's result, or "?" and the message.
std::string cvt(const char *text, int mode) {
    // The result is copied into a string at once, so a check compares text and not pointers. A
    // failure with no message set gives a bare "?", since building a string from a null pointer is
    // undefined.
    const char *r = cmcvtdate(text, mode);
    return r ? std::string(r) : "?" + std::string(cmdatemsg ? cmdatemsg : "");
}

// Puts a time zone in force for the life of the object and gives the old one back on leaving the
// scope, also when an ASSERT returns early. The environment belongs to the whole process, so code
// running beside it in another thread would see the change too.
struct TZ {
    explicit TZ(const char *zone) {
        const char *old = std::getenv("TZ");
        had = old != nullptr;
        // getenv points into the environment, which the setenv below may overwrite, so the old
        // value has to be copied first.
        if (had) saved = old;
        setenv("TZ", zone, 1);
        // The C library keeps its own copy of the zone rules; tzset makes it read the changed
        // variable again, here and in the destructor.
        tzset();
    }
    ~TZ() {
        if (had) setenv("TZ", saved.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    // Tells an unset TZ from an empty one. The two mean different zones to the C library, so an
    // unset variable must be removed again and not set to an empty string.
    bool had;
    std::string saved;
};

TEST(Dates, DayNumbersWeekdaysAndDaysOfTheYearAgreeWithTheCalendar) {
    // Every month end and start of sampled years from 1 to 9999 (before 1858, the century
    // years, leap years) and a seeded sample of other days.
    std::string table = python(
        "import datetime, random\n"
        "ds = set()\n"
        "years = [1, 2, 4, 99, 100, 400, 1000, 1582, 1600, 1700, 1752, 1800, 1857, 1858, 1859,\n"
        "         1900, 1970, 1999, 2000, 2001, 2004, 2038, 2100, 2400, 9998, 9999]\n"
        "for y in years:\n"
        "    for m in range(1, 13):\n"
        "        ds.add(datetime.date(y, m, 1))\n"
        "        nxt = datetime.date(y + 1, 1, 1) if m == 12 and y < 9999 else None\n"
        "        end = (nxt or datetime.date(9999, 12, 31)) if m == 12 else datetime.date(y, m + 1, 1)\n"
        "        ds.add(end - datetime.timedelta(days=1) if m < 12 else datetime.date(y, 12, 31))\n"
        "ds.add(datetime.date(1858, 11, 17)); ds.add(datetime.date(1858, 11, 16))\n"
        "random.seed(7)\n"
        "for i in range(3000):\n"
        "    ds.add(datetime.date.fromordinal(random.randint(1, datetime.date(9999, 12, 31).toordinal())))\n"
        "base = datetime.date(1858, 11, 17).toordinal()\n"
        "for d in sorted(ds):\n"
        "    print(d.strftime(\"%Y%m%d\").zfill(8), d.toordinal() - base, (d.weekday() + 1) % 7,\n"
        "          \"%04d%03d\" % (d.year, d.timetuple().tm_yday))\n");
    // The columns are the date, the days since 17 November 1858, the weekday counted from Sunday
    // as 0, and the year with the day of the year. For 1 January 2000, a Saturday, the row is
    // 20000101 51544 6 2000001. Python counts weekdays from Monday, hence the + 1 and % 7, and
    // zfill restores leading zeros where strftime prints year 1 without them.
    auto r = rows(table);
    // The set holds at most 26 * 24 + 2 + 3000 = 3626 dates, less the repeats. Without this check
    // an empty table would run the loop zero times and pass.
    ASSERT_GT(r.size(), 3000u);
    for (const auto &f : r) {
        ASSERT_EQ(f.size(), 4u);
        const std::string &date = f[0];
        // Days before 17 November 1858 are negative: 1 January of year 1 is 1 - 678576 = -678575.
        long long n = std::stoll(f[1]);
        // Both directions are held against Python's columns and not against one another, so an
        // error shared by mjd and mjd2date, or by zjdate and jzdate, cannot cancel out.
        EXPECT_EQ(mjd(date.c_str()), n) << date;
        EXPECT_EQ(mjd2date(n), date) << n;
        EXPECT_EQ(mjdwday(n), std::stoi(f[2])) << date;
        EXPECT_EQ(zjdate(date.c_str()), f[3]) << date;
        EXPECT_EQ(jzdate(f[3].c_str()), date) << f[3];
    }
    // Two fixed points that hold without Python: the day the count starts from and a well-known
    // later one.
    EXPECT_EQ(mjd("18581117"), 0);
    EXPECT_EQ(mjd("20000101"), 51544);
    // Every 32-bit day number gives a date, and weekdays stay 0..6 at both ends.
    for (long long n : {-2147483648LL, -2400001LL, -2400002LL, 2147483647LL}) {
        EXPECT_FALSE(std::string(mjd2date(n)).empty()) << n;
        // C++ gives a remainder the sign of the left operand, so a bare -2147483648 % 7 is -2.
        // mjdwday has to bring such a value back into 0 to 6.
        int w = mjdwday(n);
        EXPECT_TRUE(w >= 0 && w <= 6) << n;
    }
}

TEST(Dates, MalformedDayNumbersAndDaysOfTheYear) {
    // Empty and null text give 0, which is also the number of 18581117, and malformed text gives
    // -1, which is also the number of 18581116. The return value alone therefore does not tell a
    // caller which case it has.
    EXPECT_EQ(mjd(""), 0);
    EXPECT_EQ(mjd(nullptr), 0);
    EXPECT_EQ(mjd("2001122"), -1);
    EXPECT_EQ(mjd("2001x225"), -1);
    EXPECT_EQ(mjd("20010230"), mjd("20010302"));   // days run on into the next month
    // The text helpers report in text: "0" for empty input and "-1" for malformed input, never a
    // null pointer in these cases.
    EXPECT_STREQ(zjdate(""), "0");
    EXPECT_STREQ(zjdate("2001122"), "-1");
    // What follows the date is carried over as it stands. The day number is 334 days up to the end
    // of November plus 25, so 359.
    EXPECT_STREQ(zjdate("20011225 10:30:00"), "2001359 10:30:00");
    EXPECT_STREQ(jzdate(""), "0");
    EXPECT_STREQ(jzdate("200106"), "-1");
    // Day 366 is refused in 2001, which has 365 days; day 0 is refused too, and day 367 even in
    // the leap year 2000. Unlike mjd with its days, jzdate does not run on into the next year.
    EXPECT_STREQ(jzdate("2001366"), "-1");
    EXPECT_STREQ(jzdate("2001000"), "-1");
    EXPECT_STREQ(jzdate("2000367"), "-1");
    // Day 60 is 31 + 29 in the leap year 2000, so 29 February; in 2001 January and February make
    // 59 days, so day 60 is 1 March.
    EXPECT_STREQ(jzdate("2000060"), "20000229");
    EXPECT_STREQ(jzdate("2001060"), "20010301");
    // In this direction the time is brought to the standard form, so missing seconds are filled in
    // as 00.
    EXPECT_STREQ(jzdate("2001359 10:30"), "20011225 10:30:00");
    // A long rest is kept whole, never cut at a fixed size.
    EXPECT_EQ(std::string(zjdate(("20011225 " + std::string(200, 'x')).c_str())).size(), 208u);
}

TEST(Dates, MovingByOffsetsRunsOnAtMonthEndsLikeTheCalendar) {
    // Base date and time first, then a sign that applies to all six offsets together, then the
    // offsets as magnitudes.
    struct Case {
        int y, m, d, h, mi, s, sign, years, months, days, hours, minutes, seconds;
    } const cases[] = {
        {2001, 1, 31, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0},      {2000, 1, 31, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0},
        {2000, 2, 29, 12, 0, 0, 1, 1, 0, 0, 0, 0, 0},     {2000, 2, 29, 0, 0, 0, -1, 1, 0, 0, 0, 0, 0},
        {2001, 3, 1, 0, 30, 0, -1, 0, 0, 0, 1, 0, 0},     {2001, 12, 31, 23, 59, 59, 1, 0, 0, 0, 0, 0, 1},
        {2001, 3, 31, 0, 0, 0, -1, 0, 1, 0, 0, 0, 0},     {2001, 1, 15, 6, 0, 0, -1, 0, 13, 0, 0, 0, 0},
        {1900, 2, 28, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0},      {2100, 2, 28, 10, 0, 0, 1, 0, 0, 0, 24, 0, 0},
        {1858, 11, 17, 0, 0, 0, -1, 0, 0, 400, 0, 0, 0},  {2004, 2, 29, 0, 0, 0, 1, 0, 0, 366, 0, 0, 0},
        {2001, 5, 31, 1, 2, 3, 1, 2, 9, 10, 30, 75, 200}, {2001, 5, 31, 1, 2, 3, -1, 2, 9, 10, 30, 75, 200},
    };
    // The same cases are printed as Python tuples, so both sides work from one table and a new row
    // needs no second entry. Python accepts the comma left after the last tuple.
    std::string prog =
        "import datetime\n"
        "cases = [";
    for (const Case &c : cases) {
        // Thirteen ints of at most 11 characters, with commas and parentheses, come to 158
        // characters, so no row can be cut.
        char b[200];
        std::snprintf(b, sizeof b, "(%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d),", c.y, c.m, c.d, c.h,
                      c.mi, c.s, c.sign, c.years, c.months, c.days, c.hours, c.minutes, c.seconds);
        prog += b;
    }
    // The reference rule moves years and months first, then counts the day from the first of the
    // month reached, and adds the time and the remaining offsets last. 31 January 2001 plus a
    // month is thus day 31 of February, 3 March. Floor division handles going back: January 2001
    // less 13 months gives mm = -13, so the year drops by 2 and the month is 12, December 1999.
    prog +=
        "]\n"
        "for (y, m, d, h, mi, s, sg, ys, ms, ds, hs, mns, ss) in cases:\n"
        "    k = -1 if sg < 0 else 1\n"
        "    mm = m - 1 + k * ms\n"
        "    y = y + mm // 12 + k * ys\n"
        "    mm = mm % 12 + 1\n"
        "    t = datetime.datetime(y, mm, 1) + datetime.timedelta(days=d - 1)\n"
        "    t += datetime.timedelta(hours=h, minutes=mi, seconds=s)\n"
        "    t += k * datetime.timedelta(days=ds, hours=hs, minutes=mns, seconds=ss)\n"
        "    print(t.strftime(\"%Y%m%d_%H:%M:%S\"))\n";
    auto want = rows(python(prog));
    // One row for each case, or want[i] below would read past the end.
    ASSERT_EQ(want.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case &c = cases[i];
        const char *r = cmdelta(c.y, c.m, c.d, c.h, c.mi, c.s, c.sign, c.years, c.months, c.days,
                                c.hours, c.minutes, c.seconds);
        // Stops before the comparison below, which would read through a null pointer.
        ASSERT_NE(r, nullptr) << i;
        std::string w = want[i][0];
        // Index 8 is the underscore after the eight date digits; changing it to a space gives the
        // form cmdelta returns.
        w[8] = ' ';
        EXPECT_EQ(r, w) << i;
    }
    // The base must be a real date and time, so 29 February 2001 is refused here although a moved
    // date may run past the end of a month. In the last row the base is valid and the year
    // reached, 10000, is what fails.
    struct Bad {
        int y, m, d, h, mi, s, years;
        const char *msg;
    } const bad[] = {
        {10000, 1, 1, 0, 0, 0, 0, "Base year out of range"},
        {2001, 13, 1, 0, 0, 0, 0, "Base month out of range"},
        {2001, 2, 29, 0, 0, 0, 0, "Base day out of range"},
        {2001, 1, 1, 24, 0, 0, 0, "Base hour out of range"},
        {2001, 1, 1, 0, 60, 0, 0, "Base minute out of range"},
        {2001, 1, 1, 0, 0, 61, 0, "Base second out of range"},
        {9999, 1, 1, 0, 0, 0, 1, "Result year out of range"},
    };
    for (const Bad &b : bad) {
        EXPECT_EQ(cmdelta(b.y, b.m, b.d, b.h, b.mi, b.s, 1, b.years, 0, 0, 0, 0, 0), nullptr);
        // cmdatemsg is shared state, so it is read straight after the failing call, before another
        // call can replace it.
        EXPECT_STREQ(cmdatemsg, b.msg);
    }
}

// Day and month are told apart by value: in 25/12 and 12/25 the 25 cannot be a month, 5/5 is the
// same either way, and 11/12 is refused and not guessed. Two-digit years are taken beside a month
// name, where 49 means 2049 and 50 means 1950. Fractions of a second are rounded and carry
// upwards, but 23:59:59.5 becomes 24:00:00 on the same date and does not move to the next day.
TEST(Dates, FormsAndFailuresOfTheConverterByStep) {
    struct Case {
        // In an offset a hyphen after the day count joins days and hours and is no second sign:
        // 10:00 on the 25th with +1-2 moves one day and two hours forward, to 12:00 on the 26th. A
        // number with no unit counts as hours, so +3 turns 10:00 into 13:00.
        const char *text;
        // Mode 0 leaves a date without a time as it is, mode 1 adds 00:00:00 to it, and mode 2
        // also lets the time run past 24:00:00, so 25:00 passes under 2 and is an invalid hour
        // under 1.
        int mode;
        const char *want;   // the result, or "?" and the message
    } const cases[] = {
        // Whole-text forms: fourteen digits, the C library's time texts.
        {"20011225103000", 0, "20011225 10:30:00"},
        {"200112251030001", 1, "?Too many time digits"},
        {"Tue Dec 25 10:30:00 2001", 0, "20011225 10:30:00"},
        {"Tue Dec  5 10:30:00 2001", 0, "20011205 10:30:00"},
        {"Tue Xyz 25 10:30:00 2001", 0, "?Invalid month"},
        // Numeric dates.
        {"20011225", 0, "20011225"},
        {"20011225", 1, "20011225 00:00:00"},
        {"20011225_10:30", 0, "20011225 10:30:00"},
        {"20011225:10:30", 1, "20011225 10:30:00"},
        {"20011225T103000", 1, "20011225 10:30:00"},
        {"200112251", 0, "?Numeric date too long"},
        {"2001122510303", 0, "?Numeric date too long"},
        {"20011225x10", 0, "?Invalid date-time separator"},
        {"20011232", 0, "?Day out of range"},
        {"20011325", 0, "?Month out of range"},
        {"20010229", 0, "?Day out of range"},
        {"20000229", 0, "20000229"},
        // Separated dates: day or month first by value, year first, month names.
        {"25/12/2001", 0, "20011225"},
        {"12/25/2001", 0, "20011225"},
        {"25-12-2001", 1, "20011225 00:00:00"},
        {"25.12.2001", 0, "20011225"},
        {"25 12 2001", 0, "20011225"},
        {"5/5/2001", 0, "20010505"},
        {"11/12/2001", 0, "?Day and month are ambiguous"},
        {"13/14/2001", 0, "?Day and month are ambiguous"},
        {"0/5/2001", 0, "?Day or month out of range"},
        {"2001-12-25", 0, "20011225"},
        {"2001-Dec-25", 0, "20011225"},
        {"2001 december 25 10:30", 0, "20011225 10:30:00"},
        {"Dec 25 2001", 0, "20011225"},
        {"Dec 25, 2001", 0, "20011225"},
        {"25 Dec 2001", 0, "20011225"},
        {"25-dec-49", 0, "20491225"},
        {"25-dec-50", 0, "19501225"},
        {"25-dec-5", 0, "?Too few digits in year"},
        {"25-12-01", 0, "?Ambiguous numeric date"},
        {"25-12/2001", 0, "?Inconsistent date separators"},
        {"25-12", 0, "?Too few fields in date"},
        {"25 Dec", 0, "?Too few fields in date"},
        {"Dec Jan 2001", 0, "?Too many non-numeric fields in date"},
        {"Dec Jan 2001x", 0, "?Invalid date-time separator"},
        {"25 12 2001x", 0, "?Non-digit in third date field"},
        {"25 Xyz 2001", 0, "?Unknown month"},
        {"25 12 20011", 0, "?Too many digits in year"},
        {"2001 12 25 10:30:00.7", 1, "20011225 10:30:01"},
        // Times on a date: am and pm, fractions, 24:00 and beyond by mode.
        {"20011225 10am", 1, "20011225 10:00:00"},
        {"20011225 10pm", 1, "20011225 22:00:00"},
        {"20011225 12am", 1, "20011225 12:00:00"},
        {"20011225 10:30p.m.", 1, "20011225 22:30:00"},
        {"20011225 930", 1, "20011225 09:30:00"},
        {"20011225 23:59:59.5", 1, "20011225 24:00:00"},
        {"20011225 10:30:59.7", 1, "20011225 10:31:00"},
        {"20011225 24:00:00", 0, "20011225 24:00:00"},
        {"20011225 24:00:01", 1, "?Invalid minutes or seconds"},
        {"20011225 24:00:01", 2, "20011225 24:00:01"},
        {"20011225 25:00", 1, "?Invalid hours"},
        {"20011225 25:00", 2, "20011225 25:00:00"},
        {"20011225 10:61", 1, "?Invalid minutes"},
        {"20011225 10:30:61", 1, "?Invalid seconds"},
        {"20011225 10:30:60", 1, "20011225 10:30:60"},
        {"20011225 10:30:00:00", 1, "?Too many time fields"},
        {"20011225 10.5", 1, "?Improper fraction"},
        {"20011225 10:3#", 1, "?Invalid time characters"},
        {"20011225 x", 1, "?Invalid time"},
        {"20011225 10:30 (a comment) ", 1, "20011225 10:30:00"},
        {"20011225 10:30 junk", 1, "?Unknown timezone"},
        {"20011225 10:30 (c) junk", 1, "?Extraneous material at end"},
        // Offsets after a date.
        {"20010131 +1 month", 1, "20010303 00:00:00"},
        {"20000131 +1m", 1, "20000302 00:00:00"},
        {"20000229 +1y", 1, "20010301 00:00:00"},
        {"20000229 -1 years", 1, "19990301 00:00:00"},
        {"20011225 10:00 +3", 1, "20011225 13:00:00"},
        {"20011225 10:00 +2d", 1, "20011227 10:00:00"},
        {"20011225 10:00 -1w", 1, "20011218 10:00:00"},
        {"20011225 10:00 +1-2", 1, "20011226 12:00:00"},
        {"20011225 10:00 +1:30", 1, "20011225 11:30:00"},
        {"20011225 03:00 -05:30", 1, "20011224 21:30:00"},   // not four digits: an offset
        {"20011225 10:00 +0:0:30.5", 1, "20011225 10:00:31"},
        {"20011225 +3 weeks", 1, "20020115 00:00:00"},
        {"20011225 +3 minutes", 1, "?Invalid units in delta time"},
        {"20011225 +3x", 1, "?Invalid units in delta time"},
        {"20011225 +", 1, "?Invalid delta time"},
        {"20011225 +3,", 1, "?Invalid delta time"},
        {"99991231 +1y", 1, "?Result year out of range"},
        // Words.
        {"Sunday, Dec", 1, "?Invalid tokens after day of week"},
        {"Xday, 25", 1, "?Unrecognized day of week"},
        {"Monday 20011225", 1, "?Invalid tokens after day of week"},
        {"frobozz", 1, "?Unknown date-time word"},
    };
    // Fixes the local zone, so that the expected texts do not depend on the machine the tests run
    // on.
    TZ utc("UTC");
    for (const Case &c : cases) {
        if (!*c.want) continue;
        EXPECT_EQ(cvt(c.text, c.mode), c.want) << c.text << " mode " << c.mode;
    }
    // Fifteen digits already fail as too many time digits, so this other message shows that the
    // length is tested before the digits are looked at.
    EXPECT_EQ(cvt(std::string(128, '1').c_str(), 1), "?Date-time string too long");
    // Where cmcvtdate returns null, vxcvtdate returns a marker text, so its result can be used as
    // a string after a failure as well.
    EXPECT_STREQ(vxcvtdate("frobozz", 1), "<BAD_DATE_OR_TIME>");
    // A later success clears the message.
    EXPECT_NE(cmcvtdate("20011225", 1), nullptr);
    // Null and an empty string both count as no message, so readers of cmdatemsg have to allow for
    // either.
    EXPECT_TRUE(!cmdatemsg || !*cmdatemsg);
}

TEST(Dates, ResultsStayValidAcrossLaterConversions) {
    const char *a = cmcvtdate("20011225", 1);
    std::string saved = a;
    // The pointer a is kept on purpose while saved holds a copy of its text. If conversions shared
    // a single buffer, the first pass of this loop would overwrite it. The test vouches for forty
    // later calls and not for an unlimited life.
    for (int i = 0; i < 40; i++) cmcvtdate("19991231 23:59", 1);
    EXPECT_EQ(a, saved);
}

TEST(Dates, ZonesAreShownInLocalTimeUnderEachTimeZone) {
    // A typed offset is the zone's lead over UTC, so it is subtracted: 03:00 +0500 on the 25th is
    // 22:00 UTC on the 24th, which a run under Berlin time must show as 23:00. Zone names work
    // alike, est being five hours behind, so 22:00 est is 03:00 UTC the next day.
    struct Case {
        const char *text;
        const char *utc;   // the moment meant, in UTC
    } const cases[] = {
        {"20011225 22:00 est", "2001-12-26 03:00:00"},
        {"20011225 03:00 +0500", "2001-12-24 22:00:00"},
        {"20011225 03:00 -0530:00", "2001-12-25 08:30:00"},
        {"20010715 12:00 edt", "2001-07-15 16:00:00"},
        {"20010715 12:00 pst", "2001-07-15 20:00:00"},
        {"20010715 23:30 +0000", "2001-07-15 23:30:00"},
        {"20010715 12:00 gmt", "2001-07-15 12:00:00"},
        {"20010715 12:00 Z", "2001-07-15 12:00:00"},
        {"20010331 23:30 -0100 (summer time starts)", "2001-04-01 00:30:00"},
        {"Sun Jul 15 12:00:00 UTC 2001", "2001-07-15 12:00:00"},
    };
    // One zone without a shift, one ahead of UTC and one behind it. The last two change their
    // clocks, so the July and December rows need different shifts.
    for (const char *zone : {"UTC", "Europe/Berlin", "America/New_York"}) {
        // The zone is named in the program itself, so Python's answer does not depend on TZ, nor
        // on the C library code under test.
        std::string prog =
            "import datetime, zoneinfo\n"
            "z = zoneinfo.ZoneInfo(\"" + std::string(zone) + "\")\n"
            "for s in [";
        for (const Case &c : cases) prog += std::string("\"") + c.utc + "\",";
        prog +=
            "]:\n"
            "    t = datetime.datetime.fromisoformat(s).replace(tzinfo=datetime.timezone.utc)\n"
            "    print(t.astimezone(z).strftime(\"%Y%m%d_%H:%M:%S\"))\n";
        auto want = rows(python(prog));
        ASSERT_EQ(want.size(), std::size(cases)) << zone;
        // Declared inside the loop, so the old zone is back before the next one is set.
        TZ tz(zone);
        for (size_t i = 0; i < std::size(cases); i++) {
            std::string w = want[i][0];
            w[8] = ' ';
            EXPECT_EQ(cvt(cases[i].text, 1), w) << cases[i].text << " in " << zone;
        }
    }
}

TEST(Dates, OffsetsInSeconds) {
    struct Case {
        const char *text;
        // rc is 0 for success, -1 for text that is no valid offset and -2 for one that does not
        // fit in an int. 24856 days are 2147558400 seconds, too many, while 24855 days and 3:14:08
        // are 2147483648, which fits when negative. Weeks and months are refused here, and the
        // sign has to be the first character. The hyphen joins days and hours again: -1-1 is
        // -(86400 + 3600) = -90000.
        int rc, secs;
    } const cases[] = {
        {"+3", 0, 10800},          {"-3", 0, -10800},        {"+2d", 0, 172800},
        {"+ 2 days", 0, 172800},   {"+1d2:30", 0, 95400},    {"+0:0:1.5", 0, 2},
        {"-1-1", 0, -90000},       {"+1 weeks", -1, 0},      {"+1w", -1, 0},
        {"+1m", -1, 0},            {"+1 fortnights", -1, 0}, {"", -1, 0},
        {"3", -1, 0},              {" +3", -1, 0},           {"+", -1, 0},
        {"+24856d", -2, 0},        {"-24855d3:14:08", 0, -2147483648},
        {"+99999999999999999999999999", -2, 0},
    };
    for (const Case &c : cases) {
        int s = 0;
        EXPECT_EQ(delta2sec(c.text, &s), c.rc) << c.text;
        // The seconds are compared on success alone, as the table's 0 beside a failure is a
        // filler.
        if (c.rc == 0) {
            EXPECT_EQ(s, c.secs) << c.text;
        }
    }
    int s = 0;
    // The sign and 63 digits make 64 characters. The shorter run of nines above overflows with -2,
    // so the -1 here shows that the length is judged before the value.
    EXPECT_EQ(delta2sec(("+" + std::string(63, '1')).c_str(), &s), -1);   // too long a text
}

TEST(Dates, StandardFormDifferencesAndRewrites) {
    for (const char *ok : {"20011225 10:30:00", "20011225T10:30:00", "20011225_10:30:00",
                           "20011225-10:30:00", "20011225:10:30:00"})
        EXPECT_EQ(cmvdate(ok), 1) << ok;
    // The fourth text has the right length of 17 but no colons, so the length by itself is not
    // enough.
    for (const char *no : {"20011225 10:30:0", "20011225 10:30:000", "20011225x10:30:00",
                           "2001122510:30:00", "20011225 1030 000", ""})
        EXPECT_EQ(cmvdate(no), 0) << no;
    // UTC has no clock changes, so a day in the differences below is 24 hours.
    TZ utc("UTC");
    // The result is the first time minus the second, written so that it reads as an offset. Whole
    // days drop the time part, seconds appear when they are not zero, and equal times give +0:00.
    // From 12:30 on the 24th to 10:00 on the 26th is 45:30 hours, hence +1d21:30.
    EXPECT_STREQ(cmdiffdate("20011225 10:00", "20011225 10:00"), "+0:00");
    EXPECT_STREQ(cmdiffdate("20011226 10:00", "20011224 10:00"), "+2d");
    EXPECT_STREQ(cmdiffdate("20011224 10:00", "20011226 10:00"), "-2d");
    EXPECT_STREQ(cmdiffdate("20011225 10:00", "20011224 12:30"), "+21:30");
    EXPECT_STREQ(cmdiffdate("20011226 10:00:05", "20011224 12:30"), "+1d21:30:05");
    EXPECT_STREQ(cmdiffdate("20011226 10:00", "20011224 12:30"), "+1d21:30");
    EXPECT_EQ(cmdiffdate("frobozz", "20011224"), nullptr);
    // Style 1 puts the year first and style 2 the day first, both with a month name, and a time is
    // carried along behind. Another style, a month of 13 or a date of seven digits brings the text
    // back unchanged and not an error.
    EXPECT_STREQ(shuffledate("20011225", 1), "2001-Dec-25");
    EXPECT_STREQ(shuffledate("20011225 10:30:00", 2), "25-Dec-2001 10:30:00");
    EXPECT_STREQ(shuffledate("20011225", 3), "20011225");
    EXPECT_STREQ(shuffledate("20011325", 1), "20011325");
    EXPECT_STREQ(shuffledate("2001122", 1), "2001122");
}

TEST(Dates, TheDateFieldReadsOneWordAndSaysWhatIsWrong) {
    setenv("TZ", "UTC", 1);
    tzset();
    cmini(0);
    // The macro's value has spaces in it, so the case that uses it shows that evaluated text is
    // taken whole, though a typed date with spaces needs braces to be one word.
    addmac("when", "25 Dec 2001");
    struct Case {
        const char *line;
        // With zzstring the field is evaluated before it is converted; with null it is taken as
        // typed. The undefined macro evaluates to nothing, and the default then applies just as it
        // does for an empty line.
        preprocessor_fn f;
        int rc;
        const char *result, *said;
    } const cases[] = {
        {"20011225_10:30\n", nullptr, 0, "20011225 10:30:00", ""},
        {"{25 Dec 2001}\n", nullptr, 0, "20011225 00:00:00", ""},
        {"\\m(when)\n", zzstring, 0, "20011225 00:00:00", ""},
        {"\n", nullptr, 0, "20011224 00:00:00", ""},   // the default
        {"11/12/2001\n", nullptr, -9, "", "?Day and month are ambiguous\n"},
        {"\\m(nothing)\n", zzstring, 0, "20011224 00:00:00", ""},
    };
    for (const Case &c : cases) {
        parsetest::command(c.line);
        char *r = nullptr;
        parsetest::Capture out;
        int rc = cmdate("", "20011224", &r, 0, c.f);
        std::string said = out.text();
        EXPECT_EQ(rc, c.rc) << c.line;
        EXPECT_EQ(said, c.said) << c.line;
        // On failure the -9 and the printed message are what counts here; r is looked at in the
        // quiet case below.
        if (rc == 0) {
            EXPECT_STREQ(r, c.result) << c.line;
        }
    }
    parsetest::command("11/12/2001\n");
    char *r = nullptr;
    parsetest::Capture out;
    // The fourth argument, 1 here, suppresses the message but leaves the return code alone.
    EXPECT_EQ(cmdate("", "", &r, 1, nullptr), -9);
    EXPECT_EQ(out.text(), "");   // quiet
    // r started as null, so cmdate sets it to an empty string even when it fails.
    EXPECT_STREQ(r, "");
    // Macros outlive the test, so the definition is removed before other tests run.
    delmac("when", 1);
    unsetenv("TZ");
    tzset();
}

}  // namespace
