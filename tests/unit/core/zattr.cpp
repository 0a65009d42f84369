// File attributes: date texts both ways, attribute records out and in,
// permission texts, copy and rename (also across file systems and when the
// copy fails), printing without shell injection, and the root jail.
#include "core/zattr.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/globals.h"
#include "core/zfile.h"
#include "ptydriver.h"

namespace {

// Reads the entry itself, not what a link points to. A missing name gives 0, which an existing
// entry cannot give because the file type bits are set, so callers mask with 07777 or 0777 before
// comparing.
mode_t modeof(const std::string &p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

bool exists(const std::string &p) { return access(p.c_str(), F_OK) == 0; }

// Runs the test body in a time zone, putting the old one back.
class InZone {
  public:
    // The old value is copied into old_ at once, because setenv() may invalidate the pointer
    // getenv() returned. had_ keeps an unset TZ apart from one set to an empty text.
    explicit InZone(const char *tz) {
        const char *o = std::getenv("TZ");
        had_ = o != nullptr;
        if (o) old_ = o;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~InZone() {
        // An unset TZ has to be unset again: an empty value would mean UTC to the library, not the
        // system's default zone.
        if (had_) setenv("TZ", old_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

  private:
    bool had_ = false;
    std::string old_;
};

// A zone set in the environment counts from the next date on, with no tzset() of the
// caller's: the zone read once is kept only while TZ stays the same.
TEST(ZattrDates, TextToTimeFollowsAChangedZone) {
    // The guard also undoes the setenv() calls further down, since its destructor puts back the
    // value saved here.
    InZone z("UTC0");
    EXPECT_EQ(zstrdt("19700101 00:00:00", 17), 0);
    // The sign in a TZ text counts westward, so -9 lies nine hours east of UTC and 09:00 there is
    // second 0.
    setenv("TZ", "JST-9", 1);
    EXPECT_EQ(zstrdt("19700101 09:00:00", 17), 0);
    setenv("TZ", "UTC0", 1);
    EXPECT_EQ(zstrdt("19700101 00:00:00", 17), 0);
}

TEST(ZattrDates, TextToTime) {
    {
        InZone z("UTC0");
        EXPECT_EQ(zstrdt("19700101 00:00:00", 17), 0);
        // The first of March follows the leap day of 2000: 10957 + 31 + 29 = 11017 days, times
        // 86400, plus 45296 seconds for 12:34:56.
        EXPECT_EQ(zstrdt("20000301 12:34:56", 17), 951914096);
        EXPECT_STREQ(zlocaltime("20000101 05:00:00"), "20000101 05:00:00");
    }
    {
        // Daylight saving time runs from the second Sunday in March to the first Sunday in
        // November, so January and July take different offsets.
        InZone z("EST5EDT,M3.2.0,M11.1.0");
        EXPECT_EQ(zstrdt("19700101 00:00:00", 17), 5 * 3600);   // the offset west of UTC
        // Noon in July is four hours behind UTC, hence 16:00 UTC. Using the winter offset of five
        // hours would give a value 3600 higher.
        EXPECT_EQ(zstrdt("20000701 12:00:00", 17), 962467200);   // daylight saving time
        // The argument is read as UTC and the result is local: 05:00 less five hours is midnight.
        EXPECT_STREQ(zlocaltime("20000101 05:00:00"), "20000101 00:00:00");
    }
    // Each text breaks one rule: no space between date and time, month 13, a date before 1970, day
    // 32, hour 24, a wrong separator, and a letter among the digits.
    const char *bad[] = {"1970010100:00:00",  "19701301 00:00:00", "19691231 23:59:59",
                         "19700132 00:00:00", "19700101 24:00:00", "19700101-00:00:00",
                         "1970o101 00:00:00"};
    for (const char *b : bad) {
        EXPECT_EQ(zstrdt(b, static_cast<int>(std::strlen(b))), -1) << b;
        EXPECT_EQ(zlocaltime(b), nullptr) << b;
    }
    // The error value of zstrdt turns into an empty text, so a failed conversion does not print as
    // a date just before 1970.
    EXPECT_STREQ(zdtstr(-1), "");
}

TEST(ZattrDates, RoundTripsOutsideTheRepeatedHour) {
    // When the clocks go back in October, one hour of local texts stands for two instants each, so
    // no time in the list below falls into it.
    InZone z("CET-1CEST,M3.5.0,M10.5.0/3");
    // Winter and summer times are mixed to exercise both offsets. The last value is beyond the
    // range of a signed 32-bit time and falls in the year 2100 locally.
    const time_t times[] = {0, 86399, 951914096, 962467200, 1700000000, 1719835200, 4102444799};
    for (time_t t : times) {
        std::string s = zdtstr(t);
        ASSERT_EQ(s.size(), 17u);
        EXPECT_EQ(zstrdt(s.c_str(), 17), t) << s;
    }
    EXPECT_STREQ(zdtstr(0), "19700101 01:00:00");
}

class Zattr : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    // Set while the fixture is constructed, before a test creates files, since the expected modes
    // are computed with a umask of 022.
    mode_t oldmask = umask(022);
    char cwd[4097] = "";
    void SetUp() override { ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr); }
    // The flags and names are globals that outlive a test, so they go back to neutral values here;
    // a leftover isguest, for example, would make later copies and renames fail.
    void TearDown() override {
        umask(oldmask);
        ASSERT_EQ(chdir(cwd), 0);
        isguest = inserver = local = tcp_incoming = 0;
        en_del = 2;
        nambuf[0] = '\0';
        iflen = -1;
    }
    // Gives the full path. The mode is set by a separate chmod() because the umask would otherwise
    // take bits away from it.
    std::string make(const std::string &name, const std::string &text, mode_t mode = 0644) {
        dir.write(name, text);
        chmod(dir.file(name).c_str(), mode);
        return dir.file(name);
    }
};

TEST_F(Zattr, OutgoingRecord) {
    std::string f = make("x.bin", std::string(1025, 'x'), 0755);
    // Has to run before zsattr, which gets no file name of its own: it reports on the file and
    // size that the check left in the globals nambuf and iflen.
    ASSERT_EQ(zchki(f.c_str()), 1025);
    fileattr a{};
    EXPECT_EQ(zsattr(&a), 0);
    // Kilobytes are rounded up: 1025 bytes are one more than 1024, so 2 are announced.
    EXPECT_EQ(a.lengthk, 2);
    EXPECT_EQ(a.length, 1025);
    EXPECT_STREQ(a.lprotect.val, "755");
    ASSERT_EQ(a.gprotect.len, 1);
    // The bits are sent as one printable character by adding 32. Here the sum is 55, the character
    // '7'.
    EXPECT_EQ(a.gprotect.val[0], 32 + 1 + 2 + 16 + 4);
    EXPECT_STREQ(a.systemid.val, "U1");
    EXPECT_EQ(a.systemid.len, 2);
    EXPECT_EQ(a.blksize, -1);
    EXPECT_EQ(a.date.len, 17);
    EXPECT_STREQ(a.date.val, zfcdat(f.c_str()));
    EXPECT_EQ(a.encoding.val, nullptr);
    EXPECT_EQ(a.type.len, 0);
    // A size that is not known still announces one kilobyte.
    iflen = -1;
    // Without a name there is no file to look up, so both permission fields come out empty
    // although the same record was filled a moment ago.
    nambuf[0] = '\0';
    zsattr(&a);
    EXPECT_EQ(a.lengthk, 1);
    EXPECT_EQ(a.lprotect.len, 0);
    EXPECT_EQ(a.gprotect.len, 0);
}

// A record as a peer sends it.
struct Rec {
    // The record holds bare pointers into the strings below. A Rec must therefore outlive the call
    // it is passed to, and a copy would still point into the original's strings.
    fileattr a{};
    std::string date, lp, gp, sys;
    Rec(const char *d, const char *l, const char *g, const char *s, int lplen = 0) : date(d), lp(l), gp(g), sys(s) {
        set(a.date, date);
        set(a.lprotect, lp);
        // Has to follow set(), which writes the length of the text. The text stays in place, so a
        // negative length can serve as a marker beside valid digits.
        if (lplen) a.lprotect.len = lplen;
        set(a.gprotect, gp);
        set(a.systemid, sys);
    }
    // An empty text gives length 0 with a pointer that is not null, so receivers have to go by the
    // length.
    static void set(attrval &v, std::string &s) {
        v.val = s.data();
        v.len = static_cast<int>(s.size());
    }
};

TEST_F(Zattr, ApplyingDatesAndPermissions) {
    std::string f = make("in.txt", "data", 0600);
    const std::string date = "20200102 03:04:05";
    struct Case {
        const char *lp, *gp, *sys;
        int lplen;
        mode_t want;
    };
    // The generic character less 32 gives the bits: '#' is 35, so 3, read and write, 0666 less 022
    // = 0644. The apostrophe is 39, so 7, which adds execute: 0777 less 022 = 0755.
    const Case cases[] = {
        {"", "#", "", 0, 0644},        // generic read and write, umask 022
        {"", "'", "", 0, 0755},        // generic read, write and execute
        {"640", "", "U1", 0, 0640},    // octal from this kind of system
        {"4755", "", "U1", 0, 0755},   // never set-id bits from a peer
        {"640", "#", "D7", 0, 0644},   // octal from another system: the generic one
        {"600", "", "D7", -3, 0600},   // the replaced local file's own permissions
        {"6x0", "!", "U1", 0, 0644},   // a bad octal text falls back to the generic one
    };
    for (const auto &c : cases) {
        // Puts the mode back, so that a result left by the case before cannot pass for this one.
        chmod(f.c_str(), 0600);
        Rec r(date.c_str(), c.lp, c.gp, c.sys, c.lplen);
        EXPECT_EQ(zstime(f.c_str(), &r.a, 0), 0);
        // The mask keeps the set-id bits in view; with 0777 a set-id bit taken over from "4755"
        // would go unnoticed.
        EXPECT_EQ(modeof(f) & 07777, c.want) << c.lp << "/" << c.gp;
    }
    struct stat st;
    ASSERT_EQ(stat(f.c_str(), &st), 0);
    // The loop applied the date along with the permissions, and the last case leaves it in place
    // for the comparisons below.
    EXPECT_EQ(st.st_mtime, zstrdt(date.c_str(), 17));
    EXPECT_STREQ(zfcdat(f.c_str()), date.c_str());

    // Comparing: the file is not older than an earlier date, older than a later one.
    Rec older("20200101 00:00:00", "", "", "");
    Rec newer("20300101 00:00:00", "", "", "");
    // Function 1 compares and answers 1 when the file is not older than the record, 0 when it is.
    // The file is dated 2 January 2020, between the two records.
    EXPECT_EQ(zstime(f.c_str(), &older.a, 1), 1);
    EXPECT_EQ(zstime(f.c_str(), &newer.a, 1), 0);
    // An unknown function code is an error even with a valid record.
    EXPECT_EQ(zstime(f.c_str(), &older.a, 2), -1);
    // A date that cannot be parsed fails the call, while an absent one, as in the next record, is
    // simply nothing to do and counts as success.
    Rec baddate("2020", "", "", "");
    EXPECT_EQ(zstime(f.c_str(), &baddate.a, 0), -1);
    Rec nothing("", "", "", "");
    EXPECT_EQ(zstime(f.c_str(), &nothing.a, 0), 0);
    EXPECT_EQ(zstime("", &older.a, 0), -1);

    // A guest's files keep their permissions.
    isguest = 1;
    // A mode that neither the record nor the umask could produce, so finding it afterwards proves
    // it was left alone. The call still reports success.
    chmod(f.c_str(), 0040);
    Rec g(date.c_str(), "777", "", "U1");
    EXPECT_EQ(zstime(f.c_str(), &g.a, 0), 0);
    EXPECT_EQ(modeof(f) & 07777, 0040u);
}

TEST_F(Zattr, PermissionTexts) {
    std::string f = make("f", "x", 0644);
    mkdir(dir.file("d").c_str(), 0755);
    // The umask would strip the write bits from a mode given to mkdir(), so the sticky,
    // world-writable mode is set afterwards.
    chmod(dir.file("d").c_str(), 01777);
    // The target is relative to the directory of the link, not to the current one.
    symlink("f", dir.file("l").c_str());
    // The octal text covers the whole mode, so a regular file shows 100 ahead of its 644.
    EXPECT_STREQ(zgperm(f.c_str()), "100644");
    EXPECT_STREQ(zgperm(dir.file("missing").c_str()), "----------");
    EXPECT_STREQ(zgperm(""), "----------");
    struct Case {
        mode_t mode;
        const char *want;
    };
    // A set-id bit takes the place of the execute letter: small s when execute is also set,
    // capital S when it is not, as with 04644. A regular file of mode 0 gives the same text as a
    // missing one.
    const Case cases[] = {{0644, "-rw-r--r--"}, {04755, "-rwsr-xr-x"}, {04644, "-rwSr--r--"},
                          {02750, "-rwxr-s---"}, {02740, "-rwxr-S---"}, {0, "----------"}};
    for (const auto &c : cases) {
        chmod(f.c_str(), c.mode);
        EXPECT_STREQ(ziperm(f.c_str()), c.want);
    }
    EXPECT_STREQ(ziperm(dir.file("d").c_str()), "drwxrwxrwt");
    // The first letter alone is checked, because the permission bits of a link differ between
    // systems.
    EXPECT_EQ(ziperm(dir.file("l").c_str())[0], 'l');
    EXPECT_STREQ(ziperm(dir.file("missing").c_str()), "----------");
    // Unlike zgperm, an empty name gives a null pointer here, which a caller has to test before
    // using the text.
    EXPECT_EQ(ziperm(""), nullptr);

    // The set-id bits 06000 are dropped and the rest is applied; 1 means success and 0 refusal.
    EXPECT_EQ(zsetperm(f.c_str(), 06755), 1);
    EXPECT_EQ(modeof(f) & 07777, 0755u);
    isguest = 1;
    EXPECT_EQ(zsetperm(f.c_str(), 0600), 0);
    EXPECT_EQ(modeof(f) & 07777, 0755u);
}

TEST_F(Zattr, Copy) {
    std::string src = make("src", "hello", 0750);
    // With this umask a new file starts at 0640. The source's execute bits for owner and group,
    // 0110, bring it to 0750.
    umask(027);
    EXPECT_EQ(zcopy(src.c_str(), dir.file("dst").c_str()), 0);
    EXPECT_EQ(dir.read("dst"), "hello");
    EXPECT_EQ(modeof(dir.file("dst")) & 0777, 0750u);   // 0666 less the umask, plus the execute bits
    mkdir(dir.file("sub").c_str(), 0755);
    // When the target is a directory, the last part of the source name is added to it.
    EXPECT_EQ(zcopy(src.c_str(), dir.file("sub").c_str()), 0);
    EXPECT_EQ(dir.read("sub/src"), "hello");

    symlink("src", dir.file("alias").c_str());
    // Source and target are matched by identity, not by spelling: the link and the directory case
    // have different texts but reach the same file. Opening the target for writing would empty the
    // source, which is why its text is read back.
    EXPECT_EQ(zcopy(src.c_str(), src.c_str()), -5);
    EXPECT_EQ(zcopy(src.c_str(), dir.file("alias").c_str()), -5);
    EXPECT_EQ(zcopy(src.c_str(), dir.path().c_str()), -5);   // into its own directory
    EXPECT_EQ(dir.read("src"), "hello");
    // The codes tell the failures apart: -3 for a file that cannot be opened on either side, -2
    // for a source that is a directory, -1 for an empty name.
    EXPECT_EQ(zcopy(dir.file("none").c_str(), dir.file("x").c_str()), -3);
    EXPECT_EQ(zcopy(dir.file("sub").c_str(), dir.file("x").c_str()), -2);
    EXPECT_EQ(zcopy("", dir.file("x").c_str()), -1);
    EXPECT_EQ(zcopy(src.c_str(), dir.file("nodir/x").c_str()), -3);

    // In service mode, replacing a file needs the DELETE permission.
    inserver = 1;
    en_del = 0;
    // The target exists from the first copy, so this is a replacement.
    EXPECT_EQ(zcopy(src.c_str(), dir.file("dst").c_str()), -4);
    en_del = 2;
    EXPECT_EQ(zcopy(src.c_str(), dir.file("dst").c_str()), 0);
    isguest = 1;
    // A guest is refused even for a name that does not exist yet, and although en_del would allow
    // replacing.
    EXPECT_EQ(zcopy(src.c_str(), dir.file("y").c_str()), -4);
}

TEST_F(Zattr, Rename) {
    std::string a = make("a", "A");
    mkdir(dir.file("d").c_str(), 0755);
    EXPECT_EQ(zrename(a.c_str(), dir.file("d").c_str()), 0);   // into the directory, same name
    EXPECT_FALSE(exists(a));
    EXPECT_EQ(dir.read("d/a"), "A");
    EXPECT_EQ(zrename(dir.file("d/a").c_str(), dir.file("b").c_str()), 0);
    EXPECT_EQ(dir.read("b"), "A");

    // A rename that fails and whose copy fails too keeps the old name.
    make("c", "C");
    // The parent directory is missing, so neither the rename nor the copy that follows can
    // succeed, and the source must not be deleted.
    EXPECT_LT(zrename(dir.file("c").c_str(), dir.file("nodir/c").c_str()), 0);
    EXPECT_EQ(dir.read("c"), "C");
    // A directory cannot replace a file, and zcopy refuses directories. Both names have to survive
    // the failed attempt.
    EXPECT_LT(zrename(dir.file("d").c_str(), dir.file("c").c_str()), 0);
    EXPECT_TRUE(exists(dir.file("d")));
    EXPECT_EQ(dir.read("c"), "C");
    EXPECT_LT(zrename(dir.file("none").c_str(), dir.file("x").c_str()), 0);

    inserver = 1;
    en_del = 1;   // only for the local side; this side is remote
    // The target exists, and the value 1 does not grant its replacement here. The same call passes
    // once local is set.
    EXPECT_EQ(zrename(dir.file("b").c_str(), dir.file("c").c_str()), -1);
    EXPECT_EQ(dir.read("b"), "A");
    local = 1;
    EXPECT_EQ(zrename(dir.file("b").c_str(), dir.file("c").c_str()), 0);
    EXPECT_EQ(dir.read("c"), "A");
    isguest = 1;
    EXPECT_EQ(zrename(dir.file("c").c_str(), dir.file("e").c_str()), -1);
}

TEST_F(Zattr, RenameAcrossFileSystemsCopiesThenDeletes) {
    struct stat a, b;
    // The device numbers must differ, otherwise a plain rename would do the job and the copy path
    // would not be reached.
    if (stat("/dev/shm", &b) != 0 || stat(dir.path().c_str(), &a) != 0 || a.st_dev == b.st_dev ||
        access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    std::string f = make("moved", "payload");
    // The process number keeps test runs at the same time from sharing a name.
    std::string to = "/dev/shm/zattr-test-" + std::to_string(getpid());
    EXPECT_EQ(zrename(f.c_str(), to.c_str()), 0);
    EXPECT_FALSE(exists(f));
    std::string back = dir.file("back");
    EXPECT_EQ(zrename(to.c_str(), back.c_str()), 0);
    EXPECT_EQ(dir.read("back"), "payload");
    // Clears up if the move back failed; after a good move there is nothing left to remove.
    unlink(to.c_str());
}

TEST_F(Zattr, PrintQuotesNameAndOptions) {
    // The quote would end a carelessly quoted name, and what follows the semicolon would then run
    // as a command.
    std::string f = make("it's; touch pwned1", "to print\n");
    std::string out = dir.file("out");
    std::string cmd = "cat >> " + out;
    // PRINTCMD keeps a pointer into cmd, so it is set back below before cmd goes out of scope.
    PRINTCMD = cmd.data();
    // A relative touch would leave its file in this directory, where the checks below look for it.
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EQ(zprint("$(touch pwned2)", f.c_str()), 0);
    PRINTCMD = const_cast<char *>("lp");
    EXPECT_FALSE(exists(dir.file("pwned1")));
    EXPECT_FALSE(exists(dir.file("pwned2")));
    // The option reached the command as one argument: cat could not open it.
    EXPECT_EQ(dir.read("out"), "");

    // The name is a plain file here, which receives the text in place of the print command's
    // output. As with PRINTCMD, the pointer must be cleared while the string still lives.
    std::string printer = dir.file("printer");
    printername = printer.data();
    EXPECT_EQ(zprint("", f.c_str()), 0);
    EXPECT_EQ(dir.read("printer"), "to print\n");
    printername = nullptr;
    EXPECT_EQ(zprint("", ""), -1);
    // An option text of 300 characters is refused as a whole, not cut short.
    EXPECT_EQ(zprint(std::string(300, 'o').c_str(), f.c_str()), -2);
    isguest = 1;
    EXPECT_EQ(zprint("", f.c_str()), -2);
}

TEST_F(Zattr, SeekTheFileBeingSent) {
    // Static, because the global keeps pointing to it after the test has ended.
    static char inbuf[ZINBUFSIZ];
    if (!zinbuffer) zinbuffer = inbuf;
    std::string f = make("s", "0123456789");
    ASSERT_EQ(zopeni(ZINFILE, f.c_str()), 1);
    EXPECT_EQ(zfseek(5), 0);
    // Seeking drops what was buffered, so the next zgetbyte has to read from the file again and
    // gets the byte at offset 5, not a stale one.
    EXPECT_EQ(zincnt, -1);
    EXPECT_EQ(zgetbyte(), '5');
    zclose(ZINFILE);
    EXPECT_EQ(zfseek(0), -1);
}

class Jail : public ::testing::Test {
  protected:
    e2e::TempDir dir;
    // Built from dir, so it has to be declared after it.
    std::string jail = dir.file("pub");
    char cwd[4097];
    void SetUp() override {
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        mkdir(jail.c_str(), 0755);
        mkdir((jail + "/sub").c_str(), 0755);
        // Shares the first letters of the jail's name: a check by text prefix without the slash
        // would take it for inside.
        mkdir(dir.file("pubx").c_str(), 0755);
        dir.write("pub/in.txt", "in");
        dir.write("secret", "out");
        symlink(dir.file("secret").c_str(), (jail + "/tosecret").c_str());
        symlink(dir.path().c_str(), (jail + "/up").c_str());
        symlink(dir.file("newfile").c_str(), (jail + "/dangling").c_str());
        symlink("sub", (jail + "/tosub").c_str());
        // Comes last because it also makes the jail the current directory. The tests rely on that
        // for their relative names.
        ASSERT_EQ(zsetroot(jail.c_str()), 1);
    }
    void TearDown() override {
        // Reset by hand, since zsetroot can narrow the root but not lift it.
        vxrootset = 0;
        vxroot[0] = '\0';
        vxrooterr = 0;
        ASSERT_EQ(chdir(cwd), 0);
    }
};

TEST_F(Jail, NamesThatTryToLeave) {
    EXPECT_STREQ(zgetroot(), (jail + "/").c_str());
    // Holds the length of the root with its final slash, and at the same time serves as the flag
    // that a root is set.
    EXPECT_EQ(vxrootset, static_cast<int>(jail.size()) + 1);
    char here[4097];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    EXPECT_EQ(std::string(here), jail);
    struct Case {
        std::string name;
        int in;
    };
    const Case cases[] = {
        {jail, 1},
        {jail + "/", 1},
        {jail + "/in.txt", 1},
        {"in.txt", 1},
        {"sub/new/deeper.txt", 1},
        {"tosub/x", 1},
        {"sub/../in.txt", 1},
        {dir.file("pubx"), 0},
        {dir.file("pubx/f"), 0},
        {jail + "/../secret", 0},
        {"../secret", 0},
        {"sub/../../secret", 0},
        {"/etc/passwd", 0},
        {"tosecret", 0},      // a link to a file outside
        {"up/secret", 0},     // through a link to a directory outside
        {"up/newfile", 0},    // a new name under such a link
        {"dangling", 0},      // a link to a name outside that does not exist yet
        {"nonexistent/../../secret", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(zinroot(c.name.c_str()), c.in) << c.name;
        // The error flag is written by both outcomes, so an earlier refusal does not stick to a
        // later good name.
        EXPECT_EQ(vxrooterr, c.in ? 0 : 1) << c.name;
    }
}

TEST_F(Jail, OperationsRefuseOutside) {
    // The text of the name stays below the jail, but the directory link leads out, so the refusal
    // needs links resolved.
    EXPECT_EQ(zcopy("in.txt", "up/copied"), -1);
    EXPECT_EQ(vxrooterr, 1);
    EXPECT_FALSE(exists(dir.file("copied")));
    // Opening this link for writing would create its target outside, although nothing exists there
    // yet.
    EXPECT_EQ(zcopy("in.txt", "dangling"), -1);
    EXPECT_FALSE(exists(dir.file("newfile")));
    EXPECT_EQ(zrename("in.txt", "../moved"), -1);
    EXPECT_TRUE(exists(jail + "/in.txt"));
    EXPECT_STREQ(zfcdat("../secret"), "");
    // The answer is the same as for a missing file, so it does not reveal that the target exists.
    EXPECT_STREQ(zgperm("tosecret"), "----------");
    EXPECT_EQ(zsetperm("../secret", 0777), 0);
    fileattr a{};
    std::string d = "20200101 00:00:00";
    a.date = {17, d.data()};
    EXPECT_EQ(zstime("../secret", &a, 0), 0);   // nothing done, success
    EXPECT_NE(zfcdat(dir.file("secret").c_str()), std::string("20200101 00:00:00"));
    EXPECT_EQ(zcopy("in.txt", "sub/copy.txt"), 0);   // inside still works
}

TEST_F(Jail, RootOnlyNarrows) {
    EXPECT_EQ(zsetroot(dir.path().c_str()), -5);
    // The link resolves to the jail's parent, so it is refused like the plain path above.
    EXPECT_EQ(zsetroot("up"), -5);
    EXPECT_EQ(zsetroot(""), -1);
    EXPECT_EQ(zsetroot("in.txt"), -2);
    // Taken relative to the current jail. Once it holds, the old root itself counts as outside.
    EXPECT_EQ(zsetroot("sub"), 1);
    EXPECT_STREQ(zgetroot(), (jail + "/sub/").c_str());
    EXPECT_EQ(zinroot(jail.c_str()), 0);
    // With the flag at 0 no root is in force: there is no root name to give, and an absolute path
    // passes.
    vxrootset = 0;
    EXPECT_EQ(zgetroot(), nullptr);
    EXPECT_EQ(zinroot("/etc/passwd"), 1);
}

}  // namespace
