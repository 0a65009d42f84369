// FTP DIRECTORY, VDIRECTORY and CHECK against real servers: where the listing goes, which
// list command is used (MLSD matched here on pyftpdlib, NLST on vsftpd, one fall-back
// from a refused MLSD), and names a server sends that must never be used.
#include "ftp_session.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using namespace ftpe2e;

// A server holding alpha.txt and beta.bin.
Srv twofiles(bool vs, const std::string &modes = "") {
    Srv srv = vs ? vsftpd() : peer(modes);
    serverfile(srv, "alpha.txt", "a");
    serverfile(srv, "beta.bin", "bb");
    return srv;
}

TEST(FtpLists, DirectoryToScreenFileAndCommandOnBothServers) {
    for (bool vs : {false, true}) {
        SCOPED_TRACE(vs ? "vsftpd" : "pyftpdlib");
        Srv srv = twofiles(vs);
        e2e::ScriptRun run;
        auto o = session(srv, run,
                         {"ftp directory", "ftp directory > listing.txt", "ftp dir beta.bin",
                          "ftp directory | cat > piped.txt", "directory",
                          "ftp directory >> listing.txt"},
                         "set locus remote\n");
        allok(o);
        ASSERT_EQ(o.said.size(), 6u);
        EXPECT_NE(o.said[0].find("Directory of files at 127.0.0.1:"), std::string::npos) << o.said[0];
        EXPECT_NE(o.said[0].find("alpha.txt"), std::string::npos) << o.said[0];
        EXPECT_NE(o.said[0].find("beta.bin"), std::string::npos) << o.said[0];
        // Into the file, not onto the screen.
        EXPECT_EQ(o.said[1].find("alpha.txt"), std::string::npos) << o.said[1];
        EXPECT_NE(o.said[2].find("Directory of files beta.bin at 127.0.0.1:"), std::string::npos);
        EXPECT_NE(o.said[2].find("beta.bin"), std::string::npos);
        EXPECT_EQ(o.said[2].find("alpha.txt"), std::string::npos) << o.said[2];
        EXPECT_NE(slurp(run.dir.file("piped.txt")).find("alpha.txt"), std::string::npos);
        // The plain DIRECTORY with the remote locus lists the server too.
        EXPECT_NE(o.said[4].find("beta.bin"), std::string::npos) << o.said[4];
        std::string l = slurp(run.dir.file("listing.txt"));
        size_t first = l.find("alpha.txt");
        ASSERT_NE(first, std::string::npos) << l;
        EXPECT_NE(l.find("alpha.txt", first + 1), std::string::npos) << "appended: " << l;
        // The listing's CR LF becomes the local line end, in the binary session too.
        EXPECT_EQ(l.find('\r'), std::string::npos) << l;
        EXPECT_EQ(slurp(run.dir.file("piped.txt")).find('\r'), std::string::npos);
        EXPECT_TRUE(o.sentline("LIST beta.bin"));
        EXPECT_GE(o.count("LIST"), 6) << o.output;
    }
}

TEST(FtpLists, DirectoryFailsOnAMissingFileAndWithoutConnection) {
    Srv srv = peer();
    e2e::ScriptRun run;
    auto o = session(srv, run, {"ftp directory no-such-file"});
    ASSERT_EQ(o.ok.size(), 1u);
    EXPECT_EQ(o.ok[0], 0) << o.output;
    auto r = run.run("ftp directory\nif success exit 0\nexit 3\n", "", 30000);
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_NE(r.output.find("?No FTP control connection"), std::string::npos) << r.output;
}

TEST(FtpLists, CheckUsesMlsdMatchedHereOrNlst) {
    for (bool vs : {false, true}) {
        SCOPED_TRACE(vs ? "vsftpd" : "pyftpdlib");
        Srv srv = twofiles(vs);
        e2e::ScriptRun run;
        auto o = session(srv, run, {"ftp check al*", "ftp check zz*", "ftp check beta.bin"});
        ASSERT_EQ(o.ok.size(), 3u);
        EXPECT_EQ(o.ok[0], 1) << o.output;
        EXPECT_EQ(o.ok[1], 0) << o.output;
        EXPECT_EQ(o.ok[2], 1) << o.output;
        if (vs) {
            EXPECT_EQ(o.count("MLSD"), 0) << o.output;
            EXPECT_TRUE(o.sentline("NLST al*"));
        } else {
            // The wildcard stays here; the facts already came, so no SIZE or MDTM.
            EXPECT_TRUE(o.sentline("MLSD")) << o.output;
            EXPECT_EQ(o.count("MLSD al"), 0);
            EXPECT_EQ(o.count("SIZE") + o.count("MDTM"), 0) << o.output;
        }
    }
}

TEST(FtpLists, RefusedMlsdFallsBackToNlstOnce) {
    Srv srv = peer("nomlsd");
    serverfile(srv, "alpha.txt", "a");
    e2e::ScriptRun run;
    // pyftpdlib's NLST does not expand wildcards: a plain name.
    auto o = session(srv, run, {"ftp check alpha.txt", "ftp check alpha.txt"});
    allok(o);
    EXPECT_EQ(o.count("MLSD"), 1) << o.output;
    EXPECT_EQ(o.count("NLST"), 2) << o.output;
}

TEST(FtpLists, VdirectorySendsStatForEachNameAndSkipsUnsafeNames) {
    // The default "*" goes as MLSD without it; NLST (pyftpdlib's does not expand
    // wildcards) is given the directory.
    for (const char *mode : {"badnames", "badnames,nomlsd"}) {
        SCOPED_TRACE(mode);
        const bool nlst = std::string(mode).find("nomlsd") != std::string::npos;
        Srv srv = twofiles(false, mode);
        e2e::ScriptRun run;
        auto o = session(srv, run, {nlst ? "ftp vdirectory ." : "ftp vdirectory"});
        allok(o);
        EXPECT_TRUE(o.sentline(nlst ? "NLST ." : "MLSD")) << o.output;
        EXPECT_TRUE(o.sentline("STAT alpha.txt")) << o.output;
        EXPECT_TRUE(o.sentline("STAT beta.bin")) << o.output;
        EXPECT_EQ(o.count("STAT"), 2) << o.output;
        // Every one is reported, also those beginning with "." that "*" would not match.
        for (const char *bad : {"..", "../evil", "/tmp/evil", "sub/../../evil", "ctl_name", "."})
            EXPECT_NE(o.output.find(std::string("?Unsafe name from server skipped: \"") + bad + "\""),
                      std::string::npos)
                << bad << "\n" << o.output;
    }
}

TEST(FtpLists, VdirectoryOnAVmsServerListsStarDotStar) {
    Srv srv = peer("syst=VMS V5.5");
    serverfile(srv, "alpha.txt", "a");
    serverfile(srv, "noext", "n");
    e2e::ScriptRun run;
    auto o = session(srv, run, {"ftp vdirectory"});
    allok(o);
    EXPECT_NE(o.output.find("Directory of files *.* at 127.0.0.1:"), std::string::npos) << o.output;
    EXPECT_TRUE(o.sentline("STAT alpha.txt")) << o.output;
    EXPECT_EQ(o.count("STAT noext"), 0) << o.output;
}

// ---- Groups -------------------------------------------------------------------------------

void serverdir(const Srv &srv, const std::string &name) {
    std::string p = srv.home() + "/" + name;
    ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
    struct stat st;
    if (stat(srv.home().c_str(), &st) == 0) {
        EXPECT_EQ(chown(p.c_str(), st.st_uid, st.st_gid), 0);
    }
}

TEST(FtpLists, MgetOfPatternsAndNamesOnBothServers) {
    for (bool vs : {false, true}) {
        SCOPED_TRACE(vs ? "vsftpd" : "pyftpdlib");
        Srv srv = vs ? vsftpd() : peer();
        serverfile(srv, "a.txt", randbytes(3000, 1));
        const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimes((srv.home() + "/a.txt").c_str(), old), 0);
        serverfile(srv, "b.txt", randbytes(70000, 2));
        serverfile(srv, "c.bin", randbytes(10, 3));
        serverdir(srv, "sub");
        serverfile(srv, "sub/d.txt", randbytes(500, 4));
        e2e::ScriptRun run;
        auto o = session(srv, run, {"ftp mget /binary *.txt", "ftp mget c.bin sub/d.txt", "mget zz*"},
                         "set get-put-remote ftp\n");
        allok(o);
        EXPECT_TRUE(slurp(run.dir.file("a.txt")) == randbytes(3000, 1));
        EXPECT_TRUE(slurp(run.dir.file("b.txt")) == randbytes(70000, 2));
        EXPECT_TRUE(slurp(run.dir.file("c.bin")) == randbytes(10, 3));
        EXPECT_TRUE(slurp(run.dir.file("d.txt")) == randbytes(500, 4));
        EXPECT_FALSE(exists(run.dir.file("sub")));
        EXPECT_TRUE(o.sentline("RETR a.txt") && o.sentline("RETR b.txt") && o.sentline("RETR sub/d.txt"))
            << o.output;
        if (!vs) {
            // MLSD listed the sizes and times: nothing more is asked for those files.
            EXPECT_TRUE(o.sentline("MLSD")) << o.output;
            EXPECT_FALSE(o.sentline("SIZE a.txt")) << o.output;
            EXPECT_FALSE(o.sentline("MDTM a.txt")) << o.output;
            struct stat here, there;
            ASSERT_EQ(stat(run.dir.file("a.txt").c_str(), &here), 0);
            ASSERT_EQ(stat((srv.home() + "/a.txt").c_str(), &there), 0);
            EXPECT_EQ(here.st_mtime, 1000000000) << "the listing's time is the file's";
        }
    }
}

TEST(FtpLists, MdeleteRemovesOnlyWhatMatched) {
    for (bool vs : {false, true}) {
        SCOPED_TRACE(vs ? "vsftpd" : "pyftpdlib (unsafe names in its lists)");
        Srv srv = vs ? vsftpd() : peer("badnames");
        for (const char *n : {"x.tmp", "y.tmp", "keep.txt"}) serverfile(srv, n, "z");
        e2e::ScriptRun run;
        auto o = session(srv, run, {"ftp mdelete *.tmp", "ftp delete /quiet keep.txt", "ftp mdelete *.none"});
        allok(o);
        EXPECT_NE(o.said[0].find(" x.tmp...OK"), std::string::npos) << o.said[0];
        EXPECT_NE(o.said[0].find(" y.tmp...OK"), std::string::npos) << o.said[0];
        EXPECT_FALSE(exists(srv.home() + "/x.tmp"));
        EXPECT_FALSE(exists(srv.home() + "/y.tmp"));
        EXPECT_FALSE(exists(srv.home() + "/keep.txt"));
        EXPECT_EQ(o.said[1].find("keep.txt..."), std::string::npos) << o.said[1];
        EXPECT_EQ(o.count("DELE"), 3) << o.output;
        EXPECT_EQ(o.count("DELE ."), 0) << o.output;
        EXPECT_EQ(o.count("DELE /"), 0) << o.output;
    }
}

TEST(FtpLists, MputOfPatternsAndNamesOnBothServers) {
    for (bool vs : {false, true}) {
        SCOPED_TRACE(vs ? "vsftpd" : "pyftpdlib");
        Srv srv = vs ? vsftpd() : peer();
        e2e::ScriptRun run;
        spit(run.dir.file("p1.dat"), randbytes(4000, 11));
        spit(run.dir.file("p2.dat"), randbytes(90000, 12));
        spit(run.dir.file("one.txt"), "one\n");
        spit(run.dir.file("other.bin"), "x");
        auto o = session(srv, run, {"ftp mput /binary *.dat one.txt", "mput other.bin",
                                    "ftp mput *.none"},
                         "set get-put-remote ftp\n");
        ASSERT_EQ(o.ok.size(), 3u);
        EXPECT_EQ(o.ok[0], 1) << o.output;
        EXPECT_EQ(o.ok[1], 1) << o.output;
        EXPECT_EQ(o.ok[2], 0) << o.output;
        EXPECT_NE(o.said[2].find("?No files match - \"*.none\""), std::string::npos) << o.said[2];
        EXPECT_TRUE(slurp(srv.home() + "/p1.dat") == randbytes(4000, 11));
        EXPECT_TRUE(slurp(srv.home() + "/p2.dat") == randbytes(90000, 12));
        EXPECT_EQ(slurp(srv.home() + "/one.txt"), "one\n");
        EXPECT_EQ(slurp(srv.home() + "/other.bin"), "x");
        EXPECT_EQ(o.count("STOR"), 4) << o.output;
    }
}

TEST(FtpLists, MputOfMoreThan1024FilesSendsNothing) {
    Srv srv = peer();
    e2e::ScriptRun run;
    std::string many = run.dir.file("many");
    ASSERT_EQ(mkdir(many.c_str(), 0755), 0);
    for (int i = 0; i < 1025; i++) spit(many + "/f" + std::to_string(i), "x");
    auto o = session(srv, run, {"ftp mput " + many + "/*"});
    ASSERT_EQ(o.ok.size(), 1u);
    EXPECT_EQ(o.ok[0], 0) << o.output;
    EXPECT_NE(o.said[0].find("?MPUT list too long"), std::string::npos) << o.said[0];
    EXPECT_EQ(o.count("STOR"), 0) << o.output;
}

// An unsafe name first in the list is reported like the others, and nothing is written.
TEST(FtpLists, UnsafeFirstNameIsReportedAndNotFetched) {
    for (const char *mode : {"badfirst", "badfirst,nomlsd"}) {
        SCOPED_TRACE(mode);
        Srv srv = peer(mode);
        serverfile(srv, "good.txt", "g");
        e2e::TempDir outer;
        std::string inner = outer.file("in");
        ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
        e2e::ScriptRun run;
        // pyftpdlib's NLST does not expand wildcards: it is given the directory.
        const bool nlst = std::string(mode).find("nomlsd") != std::string::npos;
        auto o = session(srv, run, {"cd " + inner, nlst ? "ftp mget ." : "ftp mget *"});
        allok(o);
        EXPECT_NE(o.said[1].find("?Unsafe name from server skipped: \"../evil1.txt\""),
                  std::string::npos) << o.output;
        EXPECT_EQ(slurp(inner + "/good.txt"), "g");
        EXPECT_FALSE(exists(outer.file("evil1.txt")));
        EXPECT_EQ(o.count("RETR"), 1) << o.output;
    }
}

TEST(FtpLists, MgetNeverWritesOutsideItsDirectory) {
    Srv srv = peer("badnames,nomlsd");
    serverfile(srv, "good.txt", "g");
    e2e::TempDir outer;
    std::string inner = outer.file("in");
    ASSERT_EQ(mkdir(inner.c_str(), 0755), 0);
    e2e::ScriptRun run;
    auto o = session(srv, run, {"cd " + inner, "ftp mget ."});
    allok(o);
    EXPECT_EQ(slurp(inner + "/good.txt"), "g");
    EXPECT_FALSE(exists(outer.file("evil")));
    EXPECT_FALSE(exists(inner + "/ctl\x01name"));
    EXPECT_EQ(o.count("RETR"), 1) << o.output;
}

}  // namespace
