// FTP GET, REGET, PUT and APPEND of one file against real servers (vsftpd and the scripted
// pyftpdlib server): the bytes on both sides, the commands the server received, what the
// user was shown, and each command's success.
#include "ftp_session.h"
#include "ftpservers.h"
#include "script_run.h"
#include "script_steps.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace ftpe2e;

// ---- Binary, both ways, both servers, passive and active ----------------------------------

void binaryroundtrip(Srv &srv, const std::string &setup, const char *datacmd) {
    // Sizes take in the empty file, a single byte, the three lengths around 10240, and 8u << 20 =
    // 8388608 bytes, so a mistake at the start, at that edge or in a long run shows up.
    const std::vector<size_t> sizes = {0, 1, 10239, 10240, 10241, 8u << 20};
    e2e::ScriptRun run;
    std::vector<std::string> cmds;
    for (size_t i = 0; i < sizes.size(); i++) {
        std::string n = "b" + std::to_string(sizes[i]);
        // The seed is i + 1, and the check loop below calls randbytes again with the same size and
        // seed. That works because equal arguments give equal bytes, so the expected data need not
        // be kept between the loops.
        serverfile(srv, n, randbytes(sizes[i], static_cast<unsigned>(i + 1)));
        cmds.push_back("ftp get /binary " + n);
        // The PUT sends back the copy the GET has just made, so it depends on the GET before it.
        // The "up-" prefix gives the upload a name of its own on the server; without it the
        // original would be overwritten and the check could pass on the untouched source.
        cmds.push_back("ftp put /binary " + n + " up-" + n);
    }
    auto o = session(srv, run, cmds, setup);
    allok(o);
    for (size_t i = 0; i < sizes.size(); i++) {
        std::string n = "b" + std::to_string(sizes[i]);
        SCOPED_TRACE(n);
        std::string want = randbytes(sizes[i], static_cast<unsigned>(i + 1));
        // Comparing with == inside EXPECT_TRUE keeps a mismatch from printing up to 8 MiB of
        // binary data twice, as EXPECT_EQ would. The other tests with random content do the same.
        EXPECT_TRUE(slurp(run.dir.file(n)) == want);
        EXPECT_TRUE(slurp(srv.home() + "/up-" + n) == want);
        EXPECT_TRUE(o.sentline("RETR " + n));
        EXPECT_TRUE(o.sentline("STOR up-" + n));
    }
    // Six sizes, one GET and one PUT for each, need at least 12 data connections, and every one
    // has to be announced by the command for the chosen mode.
    EXPECT_GE(o.count(datacmd), static_cast<int>(2 * sizes.size())) << o.output;
}

TEST(FtpTransfer, BinaryPassiveAndActiveOnBothServers) {
    for (bool vs : {false, true}) {
        for (bool psv : {true, false}) {
            SCOPED_TRACE(std::string(vs ? "vsftpd" : "pyftpdlib") + (psv ? " passive" : " active"));
            // The server is made inside the inner loop, so each of the four combinations starts
            // with an empty command record and no files from the one before.
            Srv srv = vs ? vsftpd() : peer();
            // An empty setup leaves the client in its default mode, which the expected PASV shows
            // to be passive. Setup text is script lines, so each setting ends with its own
            // newline.
            binaryroundtrip(srv, psv ? "" : "set ftp passive-mode off\n", psv ? "PASV" : "PORT ");
        }
    }
}

// Over IPv6 the four-number address of PASV and PORT cannot be used, so the extended commands must
// take their place on both servers.
TEST(FtpTransfer, Ipv6UsesEpsvAndEprtOnBothServers) {
    for (bool vs : {false, true}) {
        for (bool psv : {true, false}) {
            SCOPED_TRACE(std::string(vs ? "vsftpd" : "pyftpdlib") + (psv ? " EPSV" : " EPRT"));
            ftpsrv::VsftpdOptions vo;
            vo.ipv6 = true;
            // The two servers are put on IPv6 in different ways: vsftpd by an option, the scripted
            // one by the address it is given.
            Srv srv = vs ? vsftpd(vo) : peer("", "::1");
            e2e::ScriptRun run;
            serverfile(srv, "six", randbytes(30000, 6));
            spit(run.dir.file("up6"), randbytes(20000, 7));
            auto o = session(srv, run, {"ftp get six", "ftp put up6"},
                             psv ? "" : "set ftp passive-mode off\n");
            allok(o);
            EXPECT_TRUE(slurp(run.dir.file("six")) == randbytes(30000, 6));
            EXPECT_TRUE(slurp(srv.home() + "/up6") == randbytes(20000, 7));
            // In EPRT the field between the first two bars is the address family, 2 for IPv6, and
            // the address follows. One GET and one PUT make two such commands in either mode.
            EXPECT_EQ(o.count(psv ? "EPSV" : "EPRT |2|::1|"), 2) << o.output;
            // A client that tried the older commands first and then fell back would still move the
            // files, so their absence is checked separately.
            EXPECT_EQ(o.count("PASV") + o.count("PORT "), 0) << o.output;
        }
    }
}

// ---- Text ---------------------------------------------------------------------------------

TEST(FtpTransfer, TextLineEndsOnTheWireAndRoundTrips) {
    // Both strings hold the same four lines, the third one empty, and differ just in their line
    // ends; each is the expected result of converting the other.
    const std::string crlf = "one\r\ntwo\r\n\r\nthree\r\n";
    const std::string lf = "one\ntwo\n\nthree\n";
    {
        SCOPED_TRACE("vsftpd without ASCII conversion shows the wire form");
        ftpsrv::VsftpdOptions vo;
        // With conversion off, the server stores and sends text bytes as they are. What lies on
        // its disk is then what went over the wire, so the CRLF in l.txt and the LF in w.txt can
        // come from the client alone.
        vo.ascii = 0;
        Srv srv = vsftpd(vo);
        e2e::ScriptRun run;
        serverfile(srv, "w.txt", crlf);
        // Two of the three linefeeds, after a and b, have no carriage return before them; the one
        // after c does. The client is to report 2, keep the bare ones as line ends, and turn the
        // last pair into a single linefeed.
        serverfile(srv, "bare.txt", "a\nb\nc\r\n");
        spit(run.dir.file("l.txt"), lf);
        auto o = session(srv, run, {"ftp get /text w.txt", "ftp put /text l.txt", "ftp get /text bare.txt"});
        allok(o);
        EXPECT_EQ(slurp(run.dir.file("w.txt")), lf);
        EXPECT_EQ(slurp(srv.home() + "/l.txt"), crlf);
        EXPECT_EQ(slurp(run.dir.file("bare.txt")), "a\nb\nc\n");
        // The entries of said and ok follow the order of the command list, so index 2 is the GET
        // of bare.txt and index 0 the GET of w.txt.
        EXPECT_NE(o.said[2].find("WARNING! 2 bare linefeeds received in ASCII mode"),
                  std::string::npos) << o.said[2];
        EXPECT_NE(o.said[2].find("File might not have transferred correctly."), std::string::npos);
        // A file with proper line ends must not set off the warning, otherwise the warning would
        // tell the user nothing.
        EXPECT_EQ(o.said[0].find("WARNING!"), std::string::npos) << o.said[0];
    }
    for (bool vs : {true, false}) {
        SCOPED_TRACE(vs ? "vsftpd with ASCII conversion" : "pyftpdlib");
        ftpsrv::VsftpdOptions vo;
        vo.ascii = 1;
        Srv srv = vs ? vsftpd(vo) : peer();
        e2e::ScriptRun run;
        spit(run.dir.file("r.orig"), lf);
        // The upload goes under another name, so the GET creates r.txt anew and leaves r.orig
        // alone. Had both used one name, a GET that did nothing would still leave the right bytes
        // in place.
        auto o = session(srv, run, {"ftp put /text r.orig r.txt", "ftp get /text r.txt"});
        allok(o);
        // Here the server converts as well, so its disk holds plain linefeeds. Extra carriage
        // returns in this file would mean that one side converted twice or not at all.
        EXPECT_EQ(slurp(srv.home() + "/r.txt"), lf);
        EXPECT_EQ(slurp(run.dir.file("r.txt")), lf);
        EXPECT_TRUE(o.sentline("TYPE A"));
    }
}

TEST(FtpTransfer, TextCarriageReturnsAndTheScreen) {
    Srv srv = peer("rawascii");
    e2e::ScriptRun run;
    // The length 9 is given because the string contains a NUL, at which the constructor without a
    // length would stop after "a\r".
    serverfile(srv, "cr.txt", std::string("a\r\0b\rc\r\nd", 9));
    serverfile(srv, "show.txt", "shown on the screen\r\n");
    auto o = session(srv, run, {"ftp get /text cr.txt", "ftp get /text show.txt {-}"});
    allok(o);
    // Traced through: the CR NUL after a vanishes, the lone CR after b vanishes, CR LF after c
    // becomes one linefeed, and d stays although no line end follows it.
    EXPECT_EQ(slurp(run.dir.file("cr.txt")), "abc\nd");
    EXPECT_NE(o.said[1].find("shown on the screen\n"), std::string::npos) << o.said[1];
    // The as-name {-} stands for the screen, so there must be neither a file called "-" nor one
    // under the server's name.
    EXPECT_FALSE(exists(run.dir.file("-")));
    EXPECT_FALSE(exists(run.dir.file("show.txt")));
}

TEST(FtpTransfer, ServerCharacterSetTranslatesText) {
    Srv srv = peer();
    e2e::ScriptRun run;
    // Four letters here take two bytes in UTF-8 and one in Latin-1, for example c3 a9 against e9,
    // so the stored upload is four bytes shorter than its source.
    const std::string utf8 = "caf\xc3\xa9 na\xc3\xafve \xc3\x85ngstr\xc3\xb6m\n";
    const std::string latin1 = "caf\xe9 na\xefve \xc5ngstr\xf6m\r\n";
    spit(run.dir.file("u.orig"), utf8);
    auto o = session(srv, run, {"ftp put /text u.orig u.txt", "ftp get /text u.txt"},
                     "set file character-set utf8\nset ftp character-set-translation on\n"
                     "set ftp server-character-set latin1\n");
    allok(o);
    // pyftpdlib stores an ASCII upload with its own line ends.
    EXPECT_EQ(slurp(srv.home() + "/u.txt"), "caf\xe9 na\xefve \xc5ngstr\xf6m\n");
    // The download has to translate back: without that step the file would hold single bytes such
    // as e9, which are not valid UTF-8 in these places.
    EXPECT_EQ(slurp(run.dir.file("u.txt")), utf8);
    (void)latin1;
}

// ---- Data connections ---------------------------------------------------------------------

TEST(FtpTransfer, PassiveRefusedFallsBackToPortOnce) {
    Srv srv = peer("nopasv");
    e2e::ScriptRun run;
    serverfile(srv, "f", "12345");
    // Two transfers are needed to see that the refusal is remembered: the first tries PASV, is
    // refused and goes on with PORT, the second starts with PORT. That gives one PASV and two PORT
    // commands, and the message just once.
    auto o = session(srv, run, {"ftp get f", "ftp get f g"});
    allok(o);
    EXPECT_NE(o.said[0].find("Passive mode refused"), std::string::npos) << o.output;
    EXPECT_EQ(o.said[1].find("Passive mode refused"), std::string::npos) << o.output;
    EXPECT_EQ(o.count("PASV"), 1) << o.output;
    EXPECT_EQ(o.count("PORT "), 2) << o.output;
    EXPECT_EQ(slurp(run.dir.file("g")), "12345");
}

// The default data port is the control connection's own port number on this address, which
// another program's connection to somewhere else may share at that moment: the kernel then
// refuses the listening socket ("bind: Address already in use"), a failure the client reports
// as it should but no fault of its own, so such a run goes again with a fresh server.
bool defportcollision(const Outcome &o, int attempt) {
    // Attempts 0 to 3 may be repeated; attempt 4, the fifth run, is judged whatever it shows, so a
    // lasting bind failure ends as a failed test and not as an endless loop.
    return attempt < 4 && o.output.find("bind: Address already in use") != std::string::npos;
}

TEST(FtpTransfer, PortRefusedUsesTheDefaultDataPortThenPortAgain) {
    // The loop ends by the break after a judged run. The server and the working directory are made
    // in its body, so a repeat starts afresh with both.
    for (int attempt = 0;; attempt++) {
        Srv srv = peer("noport,defport");
        e2e::ScriptRun run;
        serverfile(srv, "f", randbytes(5000, 3));
        auto o = session(srv, run, {"ftp get f", "ftp get f g"}, "set ftp passive-mode off\n");
        // This comes before the checks because a gtest failure, once recorded, cannot be taken
        // back by a later good run.
        if (defportcollision(o, attempt)) continue;
        allok(o);
        // Unlike a refused PASV, a refused PORT is not remembered: the client offers PORT again
        // for the second file, hence two commands for two transfers.
        EXPECT_EQ(o.count("PORT "), 2) << o.output;
        EXPECT_TRUE(slurp(run.dir.file("f")) == randbytes(5000, 3));
        EXPECT_TRUE(slurp(run.dir.file("g")) == randbytes(5000, 3));
        break;
    }
}

TEST(FtpTransfer, NoPortCommandsUseTheDefaultDataPort) {
    for (int attempt = 0;; attempt++) {
        Srv srv = peer("defport");
        e2e::ScriptRun run;
        serverfile(srv, "f", "default port\n");
        auto o = session(srv, run, {"ftp get f"},
                         "set ftp passive-mode off\nset ftp send-port-commands off\n");
        if (defportcollision(o, attempt)) continue;
        allok(o);
        // With passive mode and PORT commands both off, nothing about the data connection is sent
        // at all, and the file still has to arrive through the default port.
        EXPECT_EQ(o.count("PORT ") + o.count("PASV"), 0) << o.output;
        EXPECT_EQ(slurp(run.dir.file("f")), "default port\n");
        break;
    }
}

TEST(FtpTransfer, PassiveAddressIsNeverUsedAndBadRepliesFail) {
    {
        // The reply names another host: the data connection still goes to the server.
        Srv srv = peer("pasvaddr=127.0.0.2");
        e2e::ScriptRun run;
        serverfile(srv, "f", "from the server\n");
        auto o = session(srv, run, {"ftp get f"});
        allok(o);
        EXPECT_EQ(slurp(run.dir.file("f")), "from the server\n");
    }
    // The replies are wrong in three ways: one number too few, an address byte of 256 where 255 is
    // the highest, and a port of 0 * 256 + 0 = 0.
    for (const char *bad : {"127,0,0,1,P1", "127,0,0,256,P1,P2", "127,0,0,1,0,0"}) {
        SCOPED_TRACE(bad);
        Srv srv = peer(std::string("pasvtext=") + bad);
        e2e::ScriptRun run;
        serverfile(srv, "f", "x");
        auto o = session(srv, run, {"ftp get f", "ftp pwd"});
        EXPECT_EQ(o.ok[0], 0) << o.output;
        EXPECT_NE(o.said[0].find("Passive mode address scan failure"), std::string::npos)
            << o.output;
        // The bad address has to stop the GET before RETR is sent and before a local file is
        // created, so nothing is left to clean up.
        EXPECT_FALSE(exists(run.dir.file("f")));
        EXPECT_FALSE(o.sentline("RETR f"));
        // The PWD shows that the session outlives the failed transfer and that replies still match
        // their commands.
        EXPECT_EQ(o.ok[1], 1) << o.output;
    }
}

TEST(FtpTransfer, ActiveConnectionFromAnotherHostIsTurnedAway) {
    Srv srv = peer("stray");
    e2e::ScriptRun run;
    serverfile(srv, "f", randbytes(4000, 9));
    auto o = session(srv, run, {"ftp get f"}, "set ftp passive-mode off\n");
    allok(o);
    // This line proves that the foreign connection took place. Without it the test would also pass
    // if the server had never made one and had simply sent the file.
    EXPECT_TRUE(o.sentline("STRAY CONNECTED")) << o.output;
    EXPECT_TRUE(slurp(run.dir.file("f")) == randbytes(4000, 9));
}

// ---- Restarts -----------------------------------------------------------------------------

TEST(FtpTransfer, RegetAndPutRecover) {
    for (bool vs : {false, true}) {
        SCOPED_TRACE(vs ? "vsftpd" : "pyftpdlib");
        Srv srv = vs ? vsftpd() : peer();
        e2e::ScriptRun run;
        const std::string data = randbytes(50000, 11);
        serverfile(srv, "big", data);
        // The local copy holds the first 20000 of 50000 bytes, so the REGET has to ask for REST
        // 20000 and add the remaining 30000. With random content, joining at a wrong offset would
        // break the comparison.
        spit(run.dir.file("big"), data.substr(0, 20000));
        serverfile(srv, "done", data);
        // The local copy is already complete, so the REGET has to succeed without a RETR.
        spit(run.dir.file("done"), data);
        spit(run.dir.file("up"), data);
        // The server has 30000 of 50000 bytes. The client learns that from SIZE, skips as much of
        // its source and sends the last 20000 with APPE.
        serverfile(srv, "up", data.substr(0, 30000));
        spit(run.dir.file("full"), data);
        // Equal sizes on both sides leave nothing to send: SIZE is asked, and neither APPE nor
        // STOR may follow.
        serverfile(srv, "full", data);
        auto o = session(srv, run,
                         {"ftp reget big", "ftp reget done", "ftp put /recover up",
                          "ftp put /recover full"},
                         "set ftp dates off\n");
        allok(o);
        EXPECT_TRUE(slurp(run.dir.file("big")) == data);
        EXPECT_TRUE(o.sentline("REST 20000")) << o.output;
        EXPECT_FALSE(o.sentline("RETR done")) << o.output;
        EXPECT_TRUE(slurp(srv.home() + "/up") == data);
        EXPECT_TRUE(o.sentline("SIZE up"));
        EXPECT_TRUE(o.sentline("APPE up")) << o.output;
        EXPECT_TRUE(o.sentline("SIZE full"));
        EXPECT_FALSE(o.sentline("APPE full"));
        EXPECT_FALSE(o.sentline("STOR full"));
    }
}

TEST(FtpTransfer, RegetWhenRestIsRefusedFetchesTheWholeFile) {
    Srv srv = peer("norest");
    e2e::ScriptRun run;
    const std::string data = randbytes(40000, 19);
    serverfile(srv, "big", data);
    spit(run.dir.file("big"), data.substr(0, 10000));
    auto o = session(srv, run, {"ftp reget big"});
    allok(o);
    EXPECT_TRUE(o.sentline("REST 10000"));
    EXPECT_TRUE(o.sentline("RETR big"));
    // After the refused REST the server sends from byte 0, so the client has to replace its
    // partial file. Appending would give 10000 + 40000 = 50000 bytes in place of 40000.
    EXPECT_TRUE(slurp(run.dir.file("big")) == data);
}

// ---- Upload variants ----------------------------------------------------------------------

TEST(FtpTransfer, UniqueNamesAppendAndPermissions) {
    Srv srv = peer("stounoarg");
    e2e::ScriptRun run;
    spit(run.dir.file("u"), "unique\n");
    spit(run.dir.file("tail"), "more\n");
    serverfile(srv, "head", "start\n");
    spit(run.dir.file("p"), "perm\n");
    // The mode is set explicitly because the umask would otherwise have a say in it. The same
    // digits have to come back in SITE CHMOD 640 below.
    chmod(run.dir.file("p").c_str(), 0640);
    // The settings are turned on and off between the transfers, so their order matters: unique
    // names apply to the two PUTs of u, and permissions to p.
    auto o = session(srv, run,
                     {"set ftp unique-server-names on", "ftp put u", "ftp put u",
                      "set ftp unique-server-names off", "ftp append tail head",
                      "set ftp permissions on", "ftp put p"});
    allok(o);
    // The server takes STOU without a name only. The client first tries it with one, then without,
    // and leaves the name out from the start for the second PUT.
    EXPECT_TRUE(o.sentline("STOU u"));
    EXPECT_EQ(o.count("STOU"), 3) << o.output;   // "STOU u", then "STOU" twice
    EXPECT_TRUE(o.sentline("APPE head"));
    EXPECT_EQ(slurp(srv.home() + "/head"), "start\nmore\n");
    EXPECT_TRUE(o.sentline("SITE CHMOD 640 p")) << o.output;
}

// PUT of a local path stores the file under its own name: the path is this system's.
TEST(FtpTransfer, PutOfAPathSendsTheFilesOwnName) {
    Srv srv = peer();
    e2e::ScriptRun run;
    ASSERT_EQ(mkdir(run.dir.file("data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(run.dir.file("sub").c_str(), 0755), 0);
    // The server gets a data directory of its own. A STOR to data/b.txt by mistake would therefore
    // succeed, and the checks on the command and on the stored place are what would catch it. The
    // explicit as-name data/as.txt needs the directory too.
    ASSERT_EQ(mkdir((srv.home() + "/data").c_str(), 0755), 0);
    // Each file contains its own name, so the content check below also catches two files being
    // mixed up.
    for (const char *f : {"a.txt", "b.txt", "c.txt"}) spit(run.dir.file(std::string("data/") + f), f);
    // One absolute path, one relative path and, after the local directory changes to sub, one that
    // climbs out of it: in all three just the last part may reach the server.
    auto o = session(srv, run,
                     {"ftp put " + run.dir.file("data/a.txt"), "ftp put data/b.txt", "cd sub",
                      "ftp put ../data/c.txt", "ftp put ../data/c.txt data/as.txt"});
    allok(o);
    for (const char *f : {"a.txt", "b.txt", "c.txt"}) {
        EXPECT_TRUE(o.sentline(std::string("STOR ") + f)) << f << "\n" << o.output;
        EXPECT_EQ(slurp(srv.home() + "/" + f), f);
    }
    EXPECT_TRUE(o.sentline("STOR data/as.txt")) << "an as-name is the user's own";
}

// ---- Failures -----------------------------------------------------------------------------

TEST(FtpTransfer, FailuresLeaveNoFileOrKeepThePartAsSet) {
    {
        Srv srv = peer();
        e2e::ScriptRun run;
        auto o = session(srv, run, {"ftp get nosuchfile", "ftp pwd"});
        EXPECT_EQ(o.ok[0], 0) << o.output;
        // A GET that the server turns down must not leave an empty local file behind.
        EXPECT_FALSE(exists(run.dir.file("nosuchfile")));
        EXPECT_EQ(o.ok[1], 1);
    }
    for (const char *incomplete : {"keep", "discard"}) {
        SCOPED_TRACE(incomplete);
        // The server breaks off the data connection at 20000 of the 100000 bytes, so a part exists
        // to be kept or removed. The fixed MDTM answer gives the kept part a known date.
        Srv srv = peer("reset=20000,mdtm=20240102030405");
        e2e::ScriptRun run;
        serverfile(srv, "r", randbytes(100000, 12));
        auto o = session(srv, run, {"ftp get r", "ftp pwd"},
                         std::string("set file incomplete ") + incomplete + "\n");
        EXPECT_EQ(o.ok[0], 0) << o.output;
        EXPECT_EQ(o.ok[1], 1) << o.output;
        if (std::string(incomplete) == "keep") {
            EXPECT_TRUE(exists(run.dir.file("r")));
            // The size has an upper limit and no exact value because a reset connection may lose
            // bytes that were sent but not yet read.
            EXPECT_LE(slurp(run.dir.file("r")).size(), 20000u);
            // The part kept gets the server's time too.
            struct stat st;
            ASSERT_EQ(stat(run.dir.file("r").c_str(), &st), 0);
            // 1704164645 is 2024-01-02 03:04:05 UTC, the time in the mdtm option above; MDTM times
            // are in UTC.
            EXPECT_EQ(static_cast<long>(st.st_mtime), 1704164645L);
        } else {
            EXPECT_FALSE(exists(run.dir.file("r")));
        }
    }
}

TEST(FtpTransfer, FullDiskFailsDespiteTheServersCompletion) {
    ASSERT_EQ(geteuid(), 0u) << "needs root to mount a small file system";
    Srv srv = peer();
    e2e::ScriptRun run;
    // The file has 3 MiB and the file system made below 1 MiB, so writing fails partway while the
    // server can still send everything and report success.
    serverfile(srv, "huge", randbytes(3u << 20, 13));
    const std::string mnt = run.dir.file("small");
    mkdir(mnt.c_str(), 0755);
    ASSERT_EQ(mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
    // The destructor unmounts on every way out, including the return from a failed ASSERT. Because
    // um is declared after run, it is destroyed first, so the mount is gone before run and its
    // directory are.
    struct unmount {
        std::string m;
        ~unmount() { umount(m.c_str()); }
    } um{mnt};
    // With keep, the part that was written stays and goes on filling the small disk. It has to be
    // deleted before each further attempt, so that each one starts with free space and runs out by
    // itself.
    auto o = session(srv, run, {"ftp get huge small/huge", "ftp pwd"}, "set file incomplete keep\n");
    EXPECT_EQ(o.ok[0], 0) << o.output;
    EXPECT_NE(o.said[0].find("short write"), std::string::npos) << o.output;
    EXPECT_NE(o.said[0].find("No space left on device"), std::string::npos) << o.output;
    EXPECT_EQ(o.ok[1], 1) << o.output;
    // The brief display at the prompt and the ftp personality show the reason too.
    unlink((mnt + "/huge").c_str());
    {
        // The process works inside the mount and would keep it busy. Its own block ends its life
        // before the test goes on, and so before the unmount.
        e2e::RunOptions opt;
        opt.cwd = mnt;
        e2e::PtyProcess p({e2e::build_path(), "-Y"}, opt);
        ASSERT_TRUE(p.expect(">"));
        p.sendline("set ftp autologin off");
        p.sendline("set transfer display brief");
        p.sendline("ftp open 127.0.0.1 " + std::to_string(srv.s->port));
        p.sendline(srv.login);
        p.sendline("ftp get huge");
        EXPECT_TRUE(p.expect(": FAILED: No space left on device\r\n", 20000)) << p.output();
        EXPECT_TRUE(p.expect(">", 10000)) << p.output();
        // If the terminal echoes the typed line, that shows the variable's name and not its value,
        // so "status-1" can match the evaluated output alone. Other interactive tests here rely on
        // this as well.
        p.sendline("echo status-\\v(status)");
        EXPECT_TRUE(p.expect("status-1", 10000)) << p.output();
        p.sendline("exit");
        p.wait_exit(10000);
    }
    unlink((mnt + "/huge").c_str());
    // The program is started through a link called ftp because it takes on the ftp personality
    // from the name it is run by.
    const std::string link = run.dir.file("ftp");
    ASSERT_EQ(symlink(e2e::build_path().c_str(), link.c_str()), 0);
    e2e::RunOptions opt;
    opt.cwd = mnt;
    auto r = e2e::run({link, "-Y", "-u", "alice", "-P", "Secret-a1", "127.0.0.1",
                       std::to_string(srv.s->port), "-g", "huge"},
                      "", opt);
    // In this form the failure also has to reach the calling shell, as exit status 1.
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("No space left on device"), std::string::npos) << r.output;
}

// ---- Interruptions ------------------------------------------------------------------------

// An interactive session logged in to srv in cwd, the display off, setup typed first.
bool sawabort(const ftpsrv::Server &s, bool interrupt) {
    // ABOR is looked for at the end of a command because Telnet control bytes may stand before it.
    // The length test comes first: for a shorter command size() - 4 would wrap around and substr
    // would throw. The doubled backslashes match the bytes ff f4, Telnet's interrupt sequence, in
    // the escaped form the record uses.
    for (const auto &c : s.commands())
        if (c.size() >= 4 && c.substr(c.size() - 4) == "ABOR" &&
            (!interrupt || c.find("\\xff\\xf4") != std::string::npos))
            return true;
    return false;
}

TEST(FtpTransfer, CtrlCAbortsTheDownloadAndTheNextCommandWorks) {
    for (const char *incomplete : {"discard", "keep"}) {
        SCOPED_TRACE(incomplete);
        // The server is slowed down so that the 2000000-byte file is still far from complete when
        // the interrupt comes.
        Srv srv = peer("throttle=20000");
        serverfile(srv, "slow", randbytes(2000000, 14));
        e2e::TempDir cwd;
        auto p = interactive(srv, cwd, std::string("set file incomplete ") + incomplete);
        p->sendline("ftp get slow");
        // Waiting for 30000 bytes on disk makes sure that the transfer is under way; an interrupt
        // sent straight after the command could arrive before the data.
        grown(*p, cwd.file("slow"), 30000);
        p->interrupt();
        ASSERT_TRUE(p->expect("Canceling", 10000)) << p->output();
        // After an abort the server may answer the transfer and the ABOR separately. A correct PWD
        // answer shows that those replies were read and not taken for the next command's.
        p->sendline("ftp pwd");
        ASSERT_TRUE(p->expect("is the current directory", 10000)) << p->output();
        p->sendline("exit");
        EXPECT_EQ(p->wait_exit(10000), 0);
        EXPECT_TRUE(sawabort(*srv.s, true)) << srv.s->logtext();
        if (std::string(incomplete) == "discard") {
            EXPECT_FALSE(exists(cwd.file("slow")));
        } else {
            ASSERT_TRUE(exists(cwd.file("slow")));
            // The kept file must be shorter than the whole, or the interrupt would have come too
            // late to test anything.
            EXPECT_LT(slurp(cwd.file("slow")).size(), 2000000u);
        }
    }
}

// Ctrl-C in a transfer run from a command file or a macro ends every level: the commands
// after the transfer never run and the prompt comes back at level 0.
TEST(FtpTransfer, CtrlCInACommandFileOrMacroUnwindsToThePrompt) {
    struct Case {
        const char *what, *run;
        bool up;
    } cases[] = {
        {"GET from a command file", "take inner.tv", false},
        {"MGET from a macro in a command file", "take outer.tv", false},
        {"PUT from a macro", "do upm", true},
        {"MPUT from a command file", "take mput.tv", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A download from a slow server; an upload from a filter that gives part of the file
        // and then waits.
        Srv srv = c.up ? peer() : peer("throttle=30000");
        serverfile(srv, "slow", randbytes(2000000, 14));
        e2e::TempDir cwd;
        // The names matter to the wildcards in the command files: sl* has to find slow on the
        // server, and bi* has to find big here.
        spit(cwd.file("big"), randbytes(2000000, 17));
        spit(cwd.file("inner.tv"), "ftp get slow\necho AFTER-XFER\n");
        spit(cwd.file("outer.tv"), "define getm ftp mget sl*, echo AFTER-XFER\ndo getm\n"
                                   "echo AFTER-MACRO\n");
        spit(cwd.file("mput.tv"), "ftp mput bi*\necho AFTER-XFER\n");
        auto p = interactive(srv, cwd, "define upm ftp put big, echo AFTER-XFER");
        // The filter passes on 50000 bytes and then sleeps, so the upload stands still with its
        // connection open. The 40000 bytes waited for below lie under that amount and can
        // therefore be reached.
        if (c.up) p->sendline("set send filter {head -c 50000 \\v(filename); exec sleep 60}");
        // The setup line typed earlier contains AFTER-XFER itself. Searching from this position on
        // leaves it out, so that a hit means a command after the transfer has run.
        const size_t from = p->output().size();
        p->sendline(c.run);
        grown(*p, c.up ? srv.home() + "/big" : cwd.file("slow"), c.up ? 40000 : 30000);
        p->interrupt();
        // The shorter word fits both "Canceling" and "Canceled", as the cases cover downloads and
        // uploads.
        ASSERT_TRUE(p->expect("Cancel", 10000)) << p->output();
        p->sendline("echo level-\\v(cmdlevel)-status-\\v(status)");
        ASSERT_TRUE(p->expect("level-0-status-1", 10000)) << p->output();
        p->sendline("ftp pwd");
        ASSERT_TRUE(p->expect("is the current directory", 10000)) << p->output();
        p->sendline("exit");
        EXPECT_EQ(p->wait_exit(10000), 0);
        // The check waits until the program has exited, so a leftover command that ran late would
        // be seen too.
        EXPECT_EQ(p->output().find("AFTER-", from), std::string::npos) << p->output();
    }
}

TEST(FtpTransfer, CtrlCStopsAnUploadAndKeepsItsSource) {
    Srv srv = peer();
    e2e::TempDir cwd;
    spit(cwd.file("big"), randbytes(2000000, 17));
    // The source is a filter that gives part of the file and then nothing for a long time,
    // so the interrupt comes while the upload waits for its source.
    auto p = interactive(srv, cwd, "set send filter {head -c 50000 \\v(filename); exec sleep 60}");
    // With /delete a successful PUT removes its source. A cancelled one must not, which the
    // comparison at the end confirms byte for byte.
    p->sendline("ftp put /delete big");
    grown(*p, srv.home() + "/big", 40000);
    p->interrupt();
    ASSERT_TRUE(p->expect("Canceled", 10000)) << p->output();
    p->sendline("ftp pwd");
    ASSERT_TRUE(p->expect("is the current directory", 10000)) << p->output();
    p->sendline("exit");
    EXPECT_EQ(p->wait_exit(10000), 0);
    EXPECT_TRUE(slurp(cwd.file("big")) == randbytes(2000000, 17));
}

TEST(FtpTransfer, XAndZKeysCancelTheFile) {
    for (const char *key : {"x", "z"}) {
        SCOPED_TRACE(key);
        Srv srv = peer("throttle=20000");
        serverfile(srv, "slow", randbytes(2000000, 15));
        e2e::TempDir cwd;
        auto p = interactive(srv, cwd);
        p->sendline("ftp get slow");
        grown(*p, cwd.file("slow"), 30000);
        // The key goes out without a line end, since it has to act at once during the transfer.
        p->send(key);
        ASSERT_TRUE(p->expect("Canceling", 10000)) << p->output();
        p->sendline("if fail echo [[cancelled]]");
        ASSERT_TRUE(p->expect("[[cancelled]]", 10000)) << p->output();
        p->sendline("exit");
        p->wait_exit(10000);
        // For the keys an ABOR in the record is enough; the Telnet interrupt before it is not
        // asked for, unlike in the Ctrl-C test.
        EXPECT_TRUE(sawabort(*srv.s, false)) << srv.s->logtext();
    }
}

// X in an MGET cancels the file at hand with the abort exchange and the group goes on with
// the server's next name; Z ends the group.  Both servers, slowed down.
TEST(FtpTransfer, XAndZInAnMgetOnBothServers) {
    for (bool vs : {false, true}) {
        for (const char *key : {"x", "z"}) {
            SCOPED_TRACE(std::string(vs ? "vsftpd " : "pyftpdlib ") + key);
            ftpsrv::VsftpdOptions vo;
            vo.max_rate = 100000;
            Srv srv = vs ? vsftpd(vo) : peer("throttle=100000");
            // Three files are needed: after X on the first and Z on the second, the third is the
            // one that must not be requested.
            for (const char *f : {"s1.bin", "s2.bin", "s3.bin"}) serverfile(srv, f, randbytes(500000, 25));
            e2e::TempDir cwd;
            auto p = interactive(srv, cwd);
            p->sendline("ftp mget s*.bin");
            grown(*p, cwd.file("s1.bin"), 30000);
            p->send(key);
            ASSERT_TRUE(p->expect("Canceling", 10000)) << p->output();
            if (*key == 'x') {
                // Once the next file has begun, cancel the rest too.
                for (int i = 0; i < 200; i++) {
                    int retr = 0;
                    // rfind with start position 0 can match at the very beginning alone, so this
                    // counts the commands that start with "RETR ".
                    for (const auto &c : srv.s->commands()) retr += c.rfind("RETR ", 0) == 0;
                    if (retr >= 2) break;
                    p->drain(50);
                }
                // RETR in the record means that the server has the command, not that the client is
                // already receiving. The short pause lets the second transfer get going before Z
                // is sent.
                p->drain(300);
                p->send("z");
                ASSERT_TRUE(p->expect("Canceling", 10000)) << p->output();
            }
            ASSERT_TRUE(p->expect("Tolvex>", 20000)) << p->output();
            p->sendline("echo done-\\v(status)");
            ASSERT_TRUE(p->expect("done-1", 20000)) << p->output();
            p->sendline("exit");
            p->wait_exit(10000);
            std::vector<std::string> order;
            int aborts = 0;
            for (const auto &c : srv.s->commands()) {
                if (c.rfind("RETR ", 0) == 0) order.push_back(c.substr(5));
                if (c.size() >= 4 && c.substr(c.size() - 4) == "ABOR") aborts++;
            }
            // The files come in the server's list order, whatever it is: two different ones.
            const size_t want = *key == 'x' ? 2 : 1;
            // X and then Z give two RETRs and two ABORs, Z alone gives one of each. ASSERT is used
            // because order[0] and order[1] are read next and must exist.
            ASSERT_EQ(order.size(), want) << srv.s->logtext();
            if (want == 2) {
                EXPECT_NE(order[0], order[1]);
            }
            EXPECT_EQ(aborts, static_cast<int>(want)) << srv.s->logtext();
        }
    }
}

TEST(FtpTransfer, BriefDisplayShowsEachFilesOutcome) {
    Srv srv = peer();
    serverfile(srv, "shown", randbytes(20000, 18));
    e2e::TempDir cwd;
    auto pp = interactive(srv, cwd, "set transfer display brief");
    auto &p = *pp;
    p.sendline("ftp get shown");
    ASSERT_TRUE(p.expect("OK", 10000)) << p.output();
    p.sendline("ftp get missing");
    ASSERT_TRUE(p.expect("missing", 10000)) << p.output();
    p.sendline("exit");
    p.wait_exit(10000);
    EXPECT_NE(p.output().find("shown"), std::string::npos) << p.output();
    EXPECT_NE(p.output().find("20000"), std::string::npos) << p.output();
}

// The brief display's summary counts the files' bytes (never a listing's), a failed file's
// line ends with its reason, and a group in which a file failed fails and says so.
TEST(FtpTransfer, BriefSummaryFiguresAndFailedFiles) {
    Srv srv = peer();
    serverfile(srv, "a.bin", randbytes(3000, 21));
    serverfile(srv, "b.bin", "xyz");
    serverfile(srv, "c.dat", "c");
    e2e::TempDir cwd;
    // A directory where c.dat would go: that download fails.
    ASSERT_EQ(mkdir(cwd.file("c.dat").c_str(), 0755), 0);
    spit(cwd.file("u1.bin"), randbytes(1000, 22));
    spit(cwd.file("u2.bin"), randbytes(24, 23));
    // The order of the cases counts: the MGET of *.bin comes before the MPUT, because u1.bin and
    // u2.bin would match on the server afterwards. The sums are 3000 + 3 = 3003 and 1000 + 24 =
    // 1024. In the fourth case c.dat fails and adds no bytes, which leaves 3000, though it still
    // counts among the 2 files.
    struct Case {
        std::string cmd;
        std::vector<std::string> shows;
        int status;
    } cases[] = {
        {"ftp mget a.bin b.bin", {" SUMMARY: 2 files, 3003 bytes, "}, 0},
        {"ftp mget *.bin", {" SUMMARY: 2 files, 3003 bytes, "}, 0},
        {"ftp mput u1.bin u2.bin", {" SUMMARY: 2 files, 1024 bytes, "}, 0},
        {"ftp mget /binary a.bin c.dat",
         {" GET c.dat (binary) (-1 bytes): FAILED: ",
          "\r\n?1 of 2 files failed\r\n", " SUMMARY: 2 files, 3000 bytes, "},
         1},
        {"ftp mput /as-name:nodir/\\v(filename) u*.bin", {"?2 of 2 files failed"}, 1},
    };
    auto p = interactive(srv, cwd, "set transfer display brief");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cmd);
        const size_t from = p->output().size();
        p->sendline(c.cmd);
        // The summary is awaited first and the prompt after it, so the text is complete when it is
        // cut out below. A prompt awaited alone could be an earlier one.
        ASSERT_TRUE(p->expect(" SUMMARY: ", 10000)) << p->output().substr(from);
        ASSERT_TRUE(p->expect(">", 10000)) << p->output().substr(from);
        // The equals signs on both sides fence the number in, so that an expected 1 cannot match
        // the start of a longer value.
        p->sendline("echo status=\\v(status)=");
        ASSERT_TRUE(p->expect("status=" + std::to_string(c.status) + "=", 10000))
            << p->output().substr(from);
        const std::string out = p->output().substr(from);
        for (const auto &t : c.shows) EXPECT_NE(out.find(t), std::string::npos) << t << "\n" << out;
    }
    p->sendline("exit");
    p->wait_exit(10000);
}

// After a full-screen transfer the terminal's modes are those from before it: output line
// ends still get their carriage return (no staircase), typed ones still end the line.
TEST(FtpTransfer, FullScreenTransferGivesTheTerminalItsModesBack) {
    Srv srv = peer();
    serverfile(srv, "f.bin", randbytes(200000, 24));
    e2e::TempDir cwd;
    e2e::RunOptions opt;
    opt.cwd = cwd.path();
    // A terminal type is set for the program so that the full-screen display has known control
    // sequences to work with.
    opt.env = {"TERM=vt100"};
    e2e::PtyProcess p({e2e::build_path(), "-Y"}, opt);
    ASSERT_TRUE(p.expect(">"));
    p.sendline("set ftp autologin off");
    p.sendline("set transfer display fullscreen");
    p.sendline("ftp open 127.0.0.1 " + std::to_string(srv.s->port));
    p.sendline(srv.login);
    ASSERT_TRUE(p.expect("Default transfer mode", 10000)) << p.output();
    // The second round starts from the modes the first one gave back, so a setting saved or
    // restored wrongly would show in the next transfer or at the prompt after it.
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round);
        p.sendline("ftp get f.bin");
        ASSERT_TRUE(p.expect("SUCCESS.  Files: 1", 20000)) << p.output();
        ASSERT_TRUE(p.expect(">", 10000)) << p.output();
        p.sendline("echo mark-\\v(status)-end");
        // The carriage return in the expected text is the point of the test: the terminal adds it
        // to a linefeed just while its output processing is on. That the command ran at all shows
        // that a typed line end still works.
        EXPECT_TRUE(p.expect("mark-0-end\r\n", 10000)) << p.output();
    }
    EXPECT_TRUE(slurp(cwd.file("f.bin")) == randbytes(200000, 24));
    p.sendline("exit");
    EXPECT_EQ(p.wait_exit(10000), 0);
}

// ---- Types, dates and logs ----------------------------------------------------------------

TEST(FtpTransfer, TypeByNameAndByScan) {
    Srv srv = peer();
    e2e::ScriptRun run;
    // Both server files end in CR LF, so the type chosen can be read from the result: text loses
    // the carriage return, binary keeps it. For the uploads the names give no hint, and the
    // content has to decide.
    serverfile(srv, "a.txt", "text\r\n");
    serverfile(srv, "a.bin", "bin\r\n");
    spit(run.dir.file("t.up"), "plain text\n");
    spit(run.dir.file("b.up"), randbytes(3000, 16));
    auto o = session(srv, run, {"ftp get a.txt", "ftp get a.bin", "ftp put t.up", "ftp put b.up"},
                     "set file patterns on\n");
    allok(o);
    EXPECT_EQ(slurp(run.dir.file("a.txt")), "text\n");
    EXPECT_EQ(slurp(run.dir.file("a.bin")), "bin\r\n");
    EXPECT_EQ(slurp(srv.home() + "/t.up"), "plain text\n");
    EXPECT_TRUE(slurp(srv.home() + "/b.up") == randbytes(3000, 16));
}

TEST(FtpTransfer, GetAndSendAtThePromptUseFtp) {
    Srv srv = peer();
    e2e::ScriptRun run;
    serverfile(srv, "top", "fetched by GET\n");
    spit(run.dir.file("sent"), "sent by SEND\n");
    // The commands are given without the ftp prefix, and with a connection open they have to act
    // on the FTP server.
    auto o = session(srv, run, {"get top", "send sent", "reget top"});
    allok(o);
    EXPECT_EQ(slurp(run.dir.file("top")), "fetched by GET\n");
    EXPECT_EQ(slurp(srv.home() + "/sent"), "sent by SEND\n");
    EXPECT_EQ(o.count("RETR top"), 1) << o.output;   // the REGET found the copy complete
}

TEST(FtpTransfer, TypeSettingsAndSwitches) {
    Srv srv = peer();
    e2e::ScriptRun run;
    serverfile(srv, "a.bin", "bin\r\n");
    serverfile(srv, "b.txt", "txt\r\n");
    // By its name a.bin would be taken as binary, as the name test above shows. With switching
    // off, the ASCII session type wins and its carriage return goes, while /binary keeps the one
    // in b.txt.
    auto o = session(srv, run, {"set ftp type ascii", "ftp get a.bin", "ftp get /binary b.txt"},
                     "set file patterns on\nset ftp get-filetype-switching off\n");
    allok(o);
    // Switching off: the session's type for every file; a switch still wins.
    EXPECT_EQ(slurp(run.dir.file("a.bin")), "bin\n");
    EXPECT_EQ(slurp(run.dir.file("b.txt")), "txt\r\n");
}

TEST(FtpTransfer, DeleteAfterPutOnlyWhenItWorked) {
    Srv srv = peer();
    e2e::ScriptRun run;
    spit(run.dir.file("gone"), "sent\n");
    spit(run.dir.file("kept"), "not sent\n");
    spit(run.dir.file("whole"), "already there\n");
    serverfile(srv, "whole", "already there\n");
    // One PUT that works, one into a directory the server does not have, and one with nothing left
    // to send. The second has to fail, so success is checked command by command.
    auto o = session(srv, run,
                     {"ftp put /delete gone", "ftp put /delete kept nodir/kept",
                      "ftp put /recover /delete whole"});
    EXPECT_EQ(o.ok[0], 1) << o.output;
    EXPECT_EQ(o.ok[1], 0) << o.output;
    EXPECT_EQ(o.ok[2], 1) << o.output;
    EXPECT_FALSE(exists(run.dir.file("gone")));
    EXPECT_EQ(slurp(srv.home() + "/gone"), "sent\n");
    // The failed PUT must leave its source in place with its content unchanged.
    EXPECT_EQ(slurp(run.dir.file("kept")), "not sent\n");
    // Recovery not needed: nothing sent, and the source still goes.
    EXPECT_FALSE(exists(run.dir.file("whole")));
    EXPECT_FALSE(o.sentline("APPE whole"));
}

TEST(FtpTransfer, DatesFromTheServer) {
    struct Case {
        std::string mdtm, setup;
        long want;   // seconds since 1970
    };
    // The second answer has 15 digits: the year is written as 19 followed by 100, the years since
    // 1900, so 19100 means 2000 and the rest is January 2, 03:04:05. An offset of +1 adds an hour,
    // 3600 seconds. A want of -1 marks the case in which the server's date is not to be used.
    const std::vector<Case> cases = {
        {"20240102030405", "", 1704164645},
        {"191000102030405", "", 946782245},   // a "191" year field: 2000
        {"20240102030405", "set ftp server-time-offset +1\n", 1704164645 + 3600},
        {"20240102030405", "set ftp dates off\n", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mdtm + " " + c.setup);
        Srv srv = peer("mdtm=" + c.mdtm);
        e2e::ScriptRun run;
        serverfile(srv, "d", "dated\n");
        auto o = session(srv, run, {"ftp get d"}, c.setup);
        allok(o);
        struct stat st;
        ASSERT_EQ(stat(run.dir.file("d").c_str(), &st), 0);
        if (c.want < 0) {
            EXPECT_FALSE(o.sentline("MDTM d"));
            // With dates off the file keeps the time of its creation, which lies more than a day
            // after the date the server would have given.
            EXPECT_GT(st.st_mtime, 1704164645 + 86400);
        } else {
            EXPECT_EQ(static_cast<long>(st.st_mtime), c.want);
        }
    }
}

TEST(FtpTransfer, TransactionLogRecords) {
    for (const char *fmt : {"verbose", "brief"}) {
        SCOPED_TRACE(fmt);
        Srv srv = peer();
        e2e::ScriptRun run;
        serverfile(srv, "logged", "in the log\n");
        // One GET that works and one that fails put both kinds of record into the same log. The
        // format is set before the log is opened, so it applies from the first record.
        auto o = session(srv, run, {"ftp get logged", "ftp get missing"},
                         std::string("set transaction-log ") + fmt + "\nlog transactions " +
                             run.dir.file("t.log") + "\n");
        EXPECT_EQ(o.ok[0], 1) << o.output;
        EXPECT_EQ(o.ok[1], 0) << o.output;
        std::string log = slurp(run.dir.file("t.log"));
        // The two formats use different words for the same outcomes, so each is searched for its
        // own: a success, a failure and the operation's name.
        if (std::string(fmt) == "verbose") {
            EXPECT_NE(log.find("ftp get"), std::string::npos) << log;
            EXPECT_NE(log.find(" complete, size"), std::string::npos) << log;
            EXPECT_NE(log.find(" failed:"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find("GET"), std::string::npos) << log;
            EXPECT_NE(log.find("OK"), std::string::npos) << log;
            EXPECT_NE(log.find("FAILED"), std::string::npos) << log;
        }
    }
}

}  // namespace
