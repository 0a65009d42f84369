// FTP GET and PUT families' switches against real servers: the refusals (nothing sent),
// what each selection, naming, output and after-action switch does, and the commands at
// the prompt that reach them while FTP is in use.
#include "ftp_session.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace ftpe2e;

// One row of the refusal table: a command line and the text its output must begin with. Only the
// start is compared, so the row whose message is just "?" accepts any complaint that opens with a
// question mark.
struct refusal {
    const char *cmd;
    const char *msg;
};

// The whole table runs as one script in one session. Commands are collected in table order, so
// step i of the outcome belongs to row i; a row can be added anywhere without touching the checks,
// provided the files it names are created below.
TEST(FtpSwitches, RefusalsSendNothing) {
    const std::vector<refusal> table = {
        {"ftp get /after a.txt", "?Sorry, \"/after\" works only with [M]PUT"},
        {"ftp mget /permissions *", "?Sorry, \"/permissions\" works only with [M]PUT"},
        {"ftp get /command", "?Sorry, a command to write to is required"},
        {"ftp get /delete /move-to:moved a.txt", "?Sorry, /DELETE conflicts with /MOVE or /RENAME"},
        {"ftp mget /rename-to:fixed *", "?/RENAME for file group must contain variables such as \\v(filename)"},
        {"ftp mget /as-name:x.c *.c", "?As-name for MGET must contain variables such as \\v(filename)"},
        {"ftp get", "?Filename required but not given"},
        {"ftp get /listfile:names.lst a.txt", "?You can't give both /LISTFILE and a remote filename"},
        {"ftp get /listfile:*.lst", "?Wildcards not allowed"},
        {"ftp get /text /recover a.txt", "?Sorry, GET /RECOVER requires binary mode"},
        {"ftp get /filter:cat a.txt", "?Filter must contain a replacement variable for filename."},
        {"ftp get /filter:{cat \\v(filename)} /command a.txt {cat}", "?Switch conflict: /FILTER and /COMMAND"},
        {"ftp get /binary /recover /command a.txt {cat}", "?Switch conflict: /FILTER or /COMMAND and /RECOVER"},
        {"ftp get /update /command a.txt {cat}", "?Switch conflict: /FILTER or /COMMAND and Date Checking"},
        {"ftp mget /except", "?This switch requires an argument"},
        {"ftp get /binary:x a.txt", "?This switch does not take arguments"},
        {"ftp get /listfile:empty.lst", "?Empty listfile - \"empty.lst\""},
        {"ftp put /delete /move-to:moved a.txt", "?Sorry, /DELETE conflicts with /MOVE or /RENAME"},
        {"ftp put *.txt fixed", "?As-name for file group must contain variables such as \\v(filename)"},
        {"ftp put /rename-to:fixed *.txt", "?/RENAME for file group must contain variables such as \\v(filename)"},
        {"ftp put /server-rename-to:fixed *.txt",
         "?/SERVER-RENAME for file group must contain variables such as \\v(filename)"},
        {"ftp put /recover /unique-server-names a.txt", "?Conflicting switches: /RECOVER /UNIQUE"},
        {"ftp put /recover /simulate a.txt", "?Conflicting switches: /RECOVER /UPDATE"},
        {"ftp put /update /unique-server-names a.txt", "?Conflicting switches: /UPDATE /UNIQUE"},
        {"ftp put /permissions:on /unique-server-names a.txt", "?Conflicting switches: /PERMISSIONS /UNIQUE"},
        {"ftp put /filter:cat a.txt", "?Filter must contain a replacement variable for filename."},
        {"ftp put /recover /filter:{cat \\v(filename)} a.txt", "?Sorry, no /RECOVER or /START if SEND FILTER selected"},
        {"ftp put /command", "?Sorry, a command to send from is required"},
        {"ftp put /listfile:names.lst a.txt", "?You may not give a PUT filespec and a /LISTFILE"},
        {"ftp put /after:nonsense-date a.txt", "?"},
        {"ftp put no-such-file", "?File not found - \"no-such-file\""},
        {"ftp put *.none", "?No files match - \"*.none\""},
        {"ftp mput a.txt no-such-file", "?File not found - \"no-such-file\""},
        {"ftp put", "?Filename required but not given"},
        {"ftp mput /except:*.txt *.txt", "?No files selected"},
        {"ftp put /smaller-than:1 a.txt", "?No files selected"},
        {"mail a.txt someone@example.com", "?Sorry, No MAIL with FTP"},
    };
    Srv srv = peer();
    // a.txt exists on both sides and b.txt makes *.txt match two local files, so the group rows
    // really see a group and the other rows are refused for their switches rather than for an
    // absent file.
    serverfile(srv, "a.txt", "a\n");
    e2e::ScriptRun run;
    spit(run.dir.file("a.txt"), "a\n");
    spit(run.dir.file("b.txt"), "b\n");
    spit(run.dir.file("names.lst"), "a.txt\n");
    // Zero bytes long, for the row that expects the empty listfile message.
    spit(run.dir.file("empty.lst"), "");
    std::vector<std::string> cmds;
    for (const auto &r : table) cmds.push_back(r.cmd);
    // Most rows name ftp themselves; the mail row has no such prefix and relies on this setting to
    // be taken as an FTP command.
    auto o = session(srv, run, cmds, "set get-put-remote ftp\n");
    // The script ends in "exit 0", so a zero status here means it ran to its end even though every
    // step in it is expected to fail.
    EXPECT_EQ(o.status, 0) << o.output;
    // Fatal on purpose: the loop below indexes the outcome by table row, and a short outcome would
    // be read out of range.
    ASSERT_EQ(o.ok.size(), table.size()) << o.output;
    for (size_t i = 0; i < table.size(); i++) {
        EXPECT_EQ(o.ok[i], 0) << table[i].cmd << "\n" << o.said[i];
        EXPECT_EQ(o.said[i].rfind(table[i].msg, 0), 0u) << table[i].cmd << "\n" << o.said[i];
    }
    // These are the verbs that transfer, delete or start a rename. Listing commands are not
    // counted, so a refusal that came after a listing would still pass here.
    for (const char *c : {"RETR", "STOR", "STOU", "APPE", "DELE", "RNFR"}) EXPECT_EQ(o.count(c), 0) << c;
    EXPECT_EQ(slurp(run.dir.file("a.txt")), "a\n");
}

// A server file with its time set (seconds since 1970).
void serverfileat(const Srv &srv, const std::string &name, const std::string &data, long t) {
    // The write has to come before utimes, because writing the file sets its modification time to
    // the present.
    serverfile(srv, name, data);
    const struct timeval tv[2] = {{t, 0}, {t, 0}};
    // A fatal assertion needs a function returning void, and it leaves only this helper: the
    // calling test carries on after a failure.
    ASSERT_EQ(utimes((srv.home() + "/" + name).c_str(), tv), 0);
}

// The local counterpart of serverfileat: it takes a complete path instead of a name in the
// server's area and leaves the ownership alone. The time is again set after the data is written.
void localat(const std::string &path, const std::string &data, long t) {
    spit(path, data);
    const struct timeval tv[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimes(path.c_str(), tv), 0);
}

TEST(FtpSwitches, MgetSelectionAndNameLists) {
    Srv srv = peer();
    // The sizes are 6, 5000 and 2 bytes, so a limit of 100 puts a.txt and c.bin on one side and
    // big.txt on the other.
    serverfile(srv, "a.txt", "small\n");
    serverfile(srv, "big.txt", std::string(5000, 'x'));
    serverfile(srv, "c.bin", "cc");
    e2e::ScriptRun run;
    // Each selection downloads into a directory of its own, so a file's presence shows which
    // command fetched it. The script's cd steps count as steps too: the name list to the screen is
    // step 7 and /to-screen is step 10.
    for (const char *d : {"exc", "small", "large", "screen"}) ASSERT_EQ(mkdir(run.dir.file(d).c_str(), 0755), 0);
    auto o = session(srv, run,
                     {"cd exc", "ftp mget /binary /except:big* *.txt", "cd ../small",
                      "ftp mget /binary /smaller-than:100 *", "cd ../large",
                      "ftp mget /binary /larger-than:100 *", "cd ..", "ftp mget /namelist:- *",
                      "ftp mget /namelist:names.out *.txt", "cd screen", "ftp get /to-screen a.txt"});
    allok(o);
    EXPECT_TRUE(exists(run.dir.file("exc/a.txt")));
    EXPECT_FALSE(exists(run.dir.file("exc/big.txt")));
    EXPECT_TRUE(exists(run.dir.file("small/a.txt")) && exists(run.dir.file("small/c.bin")));
    EXPECT_FALSE(exists(run.dir.file("small/big.txt")));
    EXPECT_TRUE(exists(run.dir.file("large/big.txt")));
    EXPECT_FALSE(exists(run.dir.file("large/a.txt")) || exists(run.dir.file("large/c.bin")));
    // MLSD gave the sizes: no SIZE for the size limits.
    EXPECT_FALSE(o.sentline("SIZE big.txt") || o.sentline("SIZE c.bin")) << o.output;
    for (const char *n : {"a.txt", "big.txt", "c.bin"}) EXPECT_NE(o.said[7].find(std::string(n) + "\n"), std::string::npos) << o.said[7];
    const std::string nl = slurp(run.dir.file("names.out"));
    // Either order is accepted, since the order of the server's listing is not fixed. c.bin must
    // be absent because the pattern was *.txt.
    EXPECT_TRUE(nl == "a.txt\nbig.txt\n" || nl == "big.txt\na.txt\n") << nl;
    EXPECT_NE(o.said[10].find("small"), std::string::npos) << o.said[10];
    EXPECT_FALSE(exists(run.dir.file("screen/a.txt")));
    // Each file came once per command that stored it; the name lists fetched nothing.
    EXPECT_EQ(o.count("RETR a.txt"), 3) << o.output;
    // Only the /larger-than step may fetch big.txt: /except:big* and /smaller-than:100 both leave
    // it out. The three fetches of a.txt are those into exc, into small and to the screen.
    EXPECT_EQ(o.count("RETR big.txt"), 1) << o.output;
}

TEST(FtpSwitches, ForcedListMethods) {
    Srv vs = vsftpd();
    serverfile(vs, "a.txt", "a\n");
    e2e::ScriptRun run;
    // A forced method must not fall back to another: /mlsd fails outright on this server, and
    // /nlst then works in the same session. The a.txt checked below can therefore only have come
    // from the second step.
    auto o = session(vs, run, {"ftp mget /mlsd *", "ftp mget /nlst *.txt"});
    ASSERT_EQ(o.ok.size(), 2u);
    EXPECT_EQ(o.ok[0], 0) << o.output;
    EXPECT_EQ(o.ok[1], 1) << o.output;
    EXPECT_NE(o.said[0].find("?MLSD: Not supported by server"), std::string::npos) << o.said[0];
    EXPECT_EQ(slurp(run.dir.file("a.txt")), "a\n");
    Srv py = peer();
    serverfile(py, ".hidden", "h");
    serverfile(py, "shown", "s");
    // A second run has its own directory, so files from the vsftpd half cannot satisfy the checks
    // on this half.
    e2e::ScriptRun run2;
    auto o2 = session(py, run2, {"ftp mget /nlst /nodotfiles ."});
    allok(o2);
    // The argument "." must reach the server unchanged, as sentline compares the complete command
    // line.
    EXPECT_TRUE(o2.sentline("NLST .")) << o2.output;
    EXPECT_EQ(o2.count("MLSD"), 0) << o2.output;
    EXPECT_TRUE(exists(run2.dir.file("shown")));
    EXPECT_FALSE(exists(run2.dir.file(".hidden")));
}

TEST(FtpSwitches, ServerNamesInCommandsAreQuoted) {
    Srv srv = peer();
    // Each way of passing this name to a shell without proper quoting leaves a marker file. Bare,
    // the backquotes and the semicolon run and make PWNED2 and PWNED3.txt; between plain single
    // quotes, the name's own quotes close them and $(touch PWNED) runs; between double quotes,
    // both substitutions run. The .txt ending lets *.txt select it.
    const std::string evil = "q'$(touch PWNED)'`touch PWNED2`;touch PWNED3.txt";
    serverfile(srv, evil, "evil bytes\n");
    serverfile(srv, "plain.txt", "plain\n");
    e2e::ScriptRun run;
    // The filter writes one output per file, so ">" is enough there. The /command form runs once
    // for each file into shared outputs, so it must append or the second file would erase the
    // first.
    auto o = session(srv, run,
                     {"ftp mget /binary /filter:{cat > out-\\v(filename)} *.txt",
                      "ftp mget /binary /command /as-name:{cat >> all.out; echo \\v(filename) >> names.out} *.txt"});
    allok(o);
    EXPECT_FALSE(exists(run.dir.file("PWNED")) || exists(run.dir.file("PWNED2")) ||
                 exists(run.dir.file("PWNED3.txt")));
    EXPECT_EQ(slurp(run.dir.file("out-" + evil)), "evil bytes\n");
    EXPECT_EQ(slurp(run.dir.file("out-plain.txt")), "plain\n");
    std::string all = slurp(run.dir.file("all.out"));
    // A search instead of an exact comparison, because all.out holds both files and their order
    // depends on the listing.
    EXPECT_NE(all.find("evil bytes\n"), std::string::npos) << all;
    EXPECT_NE(slurp(run.dir.file("names.out")).find(evil + "\n"), std::string::npos);
    // Nothing was stored under the server's name.
    EXPECT_FALSE(exists(run.dir.file(evil)));
    // SET RECEIVE FILTER is quoted the same way.
    e2e::ScriptRun run2;
    // The fresh directory matters: markers or outputs left by the first run could otherwise decide
    // the checks below.
    auto o2 = session(srv, run2, {"ftp mget /binary *.txt"}, "set receive filter {cat > rf-\\v(filename)}\n");
    allok(o2);
    EXPECT_EQ(slurp(run2.dir.file("rf-" + evil)), "evil bytes\n");
    EXPECT_EQ(slurp(run2.dir.file("rf-plain.txt")), "plain\n");
    EXPECT_FALSE(exists(run2.dir.file("PWNED")) || exists(run2.dir.file("PWNED2")) ||
                 exists(run2.dir.file("PWNED3.txt")));
}

TEST(FtpSwitches, GetAfterActionsFollowOnlySuccess) {
    Srv srv = peer();
    for (const char *n : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) serverfile(srv, n, std::string(n) + "\n");
    e2e::ScriptRun run;
    // Step 1 asks for a file the server does not have, and the script still goes on to the later
    // steps. The last step, retrieve, has no ftp prefix and depends on the get-put-remote setting.
    auto o = session(srv, run,
                     {"ftp get /delete a.txt", "ftp get /delete missing.txt",
                      "ftp get /rename-to:\\v(filename).got b.txt", "ftp get /move-to:moved c.txt",
                      "ftp get /server-rename-to:\\v(filename).done d.txt", "retrieve e.txt"},
                     "set get-put-remote ftp\n");
    ASSERT_EQ(o.ok.size(), 6u);
    EXPECT_EQ(o.ok[1], 0) << o.output;
    for (size_t i : {0u, 2u, 3u, 4u, 5u}) EXPECT_EQ(o.ok[i], 1) << i << "\n" << o.output;
    EXPECT_EQ(slurp(run.dir.file("a.txt")), "a.txt\n");
    EXPECT_FALSE(exists(srv.home() + "/a.txt"));
    // The two deletions are a.txt, through /delete, and e.txt, because retrieve removes the source
    // after fetching it.
    EXPECT_EQ(o.count("DELE"), 2) << "missing.txt was not deleted: " << o.output;
    EXPECT_EQ(slurp(run.dir.file("b.txt.got")), "b.txt\n");
    EXPECT_FALSE(exists(run.dir.file("b.txt")));
    // The test never makes the directory "moved", so /move-to has to create it.
    EXPECT_EQ(slurp(run.dir.file("moved/c.txt")), "c.txt\n");
    EXPECT_TRUE(exists(srv.home() + "/d.txt.done"));
    EXPECT_FALSE(exists(srv.home() + "/d.txt"));
    EXPECT_EQ(slurp(run.dir.file("e.txt")), "e.txt\n");
    EXPECT_FALSE(exists(srv.home() + "/e.txt"));
}

TEST(FtpSwitches, CollisionsAndDates) {
    Srv srv = peer();
    const long t = 1500000000;
    // Both sides hold the same names with different contents, "new" on the server and "old"
    // locally, so the final contents show which copy won.
    for (const char *n : {"keep.txt", "back.txt", "app.txt"}) serverfile(srv, n, "new\n");
    serverfileat(srv, "same.txt", "server\n", t);
    // same.txt has equal times on both sides, while the server's newer.txt is 1000 seconds later
    // than the local one. Of the server's names only newer.txt matches *er.txt, so the last step
    // concerns that file alone.
    serverfileat(srv, "newer.txt", "server\n", t + 1000);
    e2e::ScriptRun run;
    for (const char *n : {"keep.txt", "back.txt", "app.txt"}) spit(run.dir.file(n), "old\n");
    localat(run.dir.file("same.txt"), "local\n", t);
    localat(run.dir.file("newer.txt"), "local\n", t);
    auto o = session(srv, run,
                     {"ftp get /collision:discard keep.txt", "ftp get /collision:backup back.txt",
                      "ftp get /collision:append app.txt", "ftp get /update same.txt",
                      "ftp get /dates-differ same.txt", "ftp mget /update *er.txt"});
    // Skipping a file because of a collision or its date counts as success, so the discard and
    // same.txt steps must also report 1.
    allok(o);
    EXPECT_EQ(slurp(run.dir.file("keep.txt")), "old\n");
    EXPECT_EQ(slurp(run.dir.file("back.txt")), "new\n");
    EXPECT_EQ(slurp(run.dir.file("back.txt.~1~")), "old\n");
    EXPECT_EQ(slurp(run.dir.file("app.txt")), "old\nnew\n");
    EXPECT_EQ(slurp(run.dir.file("same.txt")), "local\n");
    EXPECT_EQ(slurp(run.dir.file("newer.txt")), "server\n");
    // The decision to skip has to be made before the transfer: fetching the data and then throwing
    // it away would fail here.
    EXPECT_FALSE(o.sentline("RETR keep.txt"));
    EXPECT_FALSE(o.sentline("RETR same.txt"));
}

TEST(FtpSwitches, ListFileAndDownloadDirectory) {
    Srv srv = peer();
    serverfile(srv, "a.txt", "a\n");
    serverfile(srv, "b.txt", "b\n");
    e2e::ScriptRun run;
    // The list includes a name the server lacks and a blank line. The step must still succeed and
    // must still reach b.txt, which comes after both.
    spit(run.dir.file("names.lst"), "a.txt\nmissing.txt\n\nb.txt\n");
    ASSERT_EQ(mkdir(run.dir.file("dl").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(run.dir.file("elsewhere").c_str(), 0755), 0);
    // Giving download-directory without a value clears it. copy.txt is fetched while it is set and
    // lands in dl; b2.txt is fetched afterwards and lands in the working directory again.
    auto o = session(srv, run, {"ftp mget /listfile:names.lst", "set file download-directory dl",
                                "ftp get a.txt copy.txt", "set file download-directory", "ftp get b.txt b2.txt",
                                "ftp mget /as-name:" + run.dir.file("elsewhere") + "/got-\\v(filename) *.txt"});
    allok(o);
    // A template of the user's may name any directory.
    EXPECT_EQ(slurp(run.dir.file("elsewhere/got-a.txt")), "a\n");
    EXPECT_EQ(slurp(run.dir.file("elsewhere/got-b.txt")), "b\n");
    EXPECT_EQ(slurp(run.dir.file("a.txt")), "a\n");
    EXPECT_EQ(slurp(run.dir.file("b.txt")), "b\n");
    EXPECT_EQ(slurp(run.dir.file("dl/copy.txt")), "a\n");
    EXPECT_FALSE(exists(run.dir.file("copy.txt")));
    EXPECT_EQ(slurp(run.dir.file("b2.txt")), "b\n") << "back from the download directory";
}

TEST(FtpSwitches, PutNamingSelectionAndAfterActions) {
    for (bool vs : {false, true}) {
        SCOPED_TRACE(vs ? "vsftpd" : "pyftpdlib");
        Srv srv = vs ? vsftpd() : peer();
        e2e::ScriptRun run;
        // Each file contains its own name, so data stored under the wrong name shows up in the
        // comparisons.
        for (const char *n : {"a.txt", "b.txt", "c.dat", "d.dat", "e.dat", "f.low", "g.dat", "h1.dat", "h2.dat"})
            spit(run.dir.file(n), std::string(n) + "\n");
        spit(run.dir.file("big.bin"), std::string(5000, 'x'));
        spit(run.dir.file("list.txt"), "c.dat\nd.dat\n");
        ASSERT_EQ(mkdir(run.dir.file("dots").c_str(), 0755), 0);
        spit(run.dir.file("dots/.d"), "dot\n");
        spit(run.dir.file("dots/v"), "visible\n");
        // The order matters: the /listfile step needs c.dat and d.dat in place, and the next two
        // steps move and rename them locally. The cd into dots comes last because it changes what
        // every relative name means. In step 1, of a.txt, b.txt, list.txt and big.bin, only a.txt
        // passes both the exceptions and the size limit.
        auto o = session(srv, run,
                         {"ftp put /binary *.txt \\v(filename).bak",
                          "ftp mput /binary /except:{{b*} {l*}} /smaller-than:1000 *.txt *.bin",
                          "ftp put /binary /listfile:list.txt",
                          "ftp put /binary /move-to:sent c.dat", "ftp put /binary /rename-to:\\v(filename).sent d.dat",
                          "ftp put /binary /server-rename-to:\\v(filename).up e.dat",
                          "ftp put /binary /filter:{tr a-z A-Z < \\v(filename)} f.low",
                          "csend {printf piped} piped.out", "move /binary g.dat", "mmove /binary h1.dat h2.dat",
                          "cd dots", "ftp mput /binary *", "ftp put /binary /dotfiles /as-name:dot-\\v(filename) *"},
                         "set get-put-remote ftp\nset ftp display brief\n");
        allok(o);
        const std::string h = srv.home() + "/";
        EXPECT_EQ(slurp(h + "a.txt.bak"), "a.txt\n");
        EXPECT_EQ(slurp(h + "b.txt.bak"), "b.txt\n");
        EXPECT_EQ(slurp(h + "a.txt"), "a.txt\n");
        EXPECT_FALSE(exists(h + "b.txt")) << "excepted";
        EXPECT_FALSE(exists(h + "big.bin")) << "too large";
        EXPECT_FALSE(exists(h + "list.txt")) << "excepted";
        EXPECT_EQ(slurp(h + "c.dat"), "c.dat\n");
        EXPECT_EQ(slurp(run.dir.file("sent/c.dat")), "c.dat\n");
        // /rename-to acts on the local source, whereas /server-rename-to, checked next, changes
        // the name on the server.
        EXPECT_EQ(slurp(run.dir.file("d.dat.sent")), "d.dat\n");
        EXPECT_EQ(slurp(h + "e.dat.up"), "e.dat\n");
        // The filter's output is what gets sent, under the unfiltered file's name: "f.low" inside
        // the file becomes "F.LOW".
        EXPECT_EQ(slurp(h + "f.low"), "F.LOW\n");
        EXPECT_EQ(slurp(h + "piped.out"), "piped");
        EXPECT_EQ(slurp(h + "g.dat"), "g.dat\n");
        EXPECT_FALSE(exists(run.dir.file("g.dat")));
        EXPECT_FALSE(exists(run.dir.file("h1.dat")) || exists(run.dir.file("h2.dat")));
        EXPECT_EQ(slurp(h + "h2.dat"), "h2.dat\n");
        EXPECT_EQ(slurp(h + "v"), "visible\n");
        EXPECT_FALSE(exists(h + ".d")) << "dot files only with /DOTFILES";
        EXPECT_EQ(slurp(h + "dot-.d"), "dot\n");
    }
}

TEST(FtpSwitches, ErrorActionQuitStopsTheGroup) {
    Srv srv = peer();
    serverfile(srv, "a.dat", "a\n");
    serverfile(srv, "b.dat", "b\n");
    e2e::ScriptRun run;
    spit(run.dir.file("u1.dat"), "1\n");
    spit(run.dir.file("u2.dat"), "2\n");
    // A directory where a.dat would go: that download fails.
    ASSERT_EQ(mkdir(run.dir.file("a.dat").c_str(), 0755), 0);
    // The server has no directory nodir, so each upload into it fails. The downloads fail only for
    // a.dat, which is blocked by the local directory, and b.dat shows whether the group continued.
    auto o = session(srv, run,
                     {"ftp mget /binary /error-action:quit a.dat b.dat", "ftp mput /binary /error-action:quit /as-name:nodir/\\v(filename) u*.dat",
                      "ftp mput /binary /error-action:proceed /as-name:nodir/\\v(filename) u*.dat",
                      "ftp mget /binary /error-action:proceed a.dat b.dat"});
    ASSERT_EQ(o.ok.size(), 4u);
    EXPECT_EQ(o.ok[0], 0) << o.output;
    EXPECT_EQ(o.ok[1], 0) << o.output;
    EXPECT_EQ(o.ok[2], 0) << o.output;
    EXPECT_EQ(o.ok[3], 0) << o.output;   // went on, and still failed: a.dat did
    EXPECT_NE(o.said[1].find("?Fatal upload error: u1.dat"), std::string::npos) << o.said[1];
    EXPECT_NE(o.said[2].find("?2 of 2 files failed"), std::string::npos) << o.said[2];
    EXPECT_NE(o.said[3].find("?1 of 2 files failed"), std::string::npos) << o.said[3];
    // Quit stopped each group at its first failure; proceed went on.
    EXPECT_EQ(o.count("STOR nodir/u1.dat"), 2) << o.output;
    // u1.dat is tried by both upload steps, u2.dat only by the one that proceeds. Likewise b.dat
    // is requested only by the last step.
    EXPECT_EQ(o.count("STOR nodir/u2.dat"), 1) << o.output;
    EXPECT_EQ(o.count("RETR b.dat"), 1) << o.output;
    EXPECT_EQ(slurp(run.dir.file("b.dat")), "b\n");
}

TEST(FtpSwitches, RegetAndRetrieveOfGroups) {
    Srv srv = peer();
    // Random but repeatable bytes: a resume from the wrong offset gives different contents, which
    // a repeated character would hide.
    const std::string whole = randbytes(20000, 9);
    serverfile(srv, "p1.part", whole);
    serverfile(srv, "p2.part", whole);
    serverfile(srv, "x.log", "x\n");
    serverfile(srv, "y.log", "y\n");
    e2e::ScriptRun run;
    // p1.part already has its first 5000 of 20000 bytes and p2.part has no local copy, so one
    // reget must both resume a file and fetch one from the start.
    spit(run.dir.file("p1.part"), whole.substr(0, 5000));
    auto o = session(srv, run, {"reget *.part", "retrieve *.log"}, "set get-put-remote ftp\n");
    allok(o);
    // Compared inside EXPECT_TRUE so that a failure does not print 20000 random bytes.
    EXPECT_TRUE(slurp(run.dir.file("p1.part")) == whole);
    EXPECT_TRUE(slurp(run.dir.file("p2.part")) == whole);
    EXPECT_TRUE(o.sentline("REST 5000")) << "p1.part resumed";
    EXPECT_EQ(slurp(run.dir.file("x.log")), "x\n");
    EXPECT_EQ(slurp(run.dir.file("y.log")), "y\n");
    EXPECT_FALSE(exists(srv.home() + "/x.log") || exists(srv.home() + "/y.log"));
    // Unlike retrieve, reget leaves the server's copy in place.
    EXPECT_TRUE(exists(srv.home() + "/p1.part"));
}

TEST(FtpSwitches, SetsTypesDatesAndBackupsOfUploads) {
    Srv srv = peer();
    const long t = 1500000000;
    // The accented letter is two bytes in UTF-8, c3 a9, and one in Latin-1, e9. The converted copy
    // must therefore be a byte shorter, and the /transparent copy must keep both bytes.
    serverfile(srv, "u8.txt", "caf\xc3\xa9\n");
    serverfileat(srv, "older", "server\n", t + 1000);
    e2e::ScriptRun run;
    // For "older" the local time is t against the server's t + 1000, so /update holds it back; for
    // "newer" it is t + 5000 against t, so it is sent.
    localat(run.dir.file("older"), "local\n", t);
    localat(run.dir.file("newer"), "local new\n", t + 5000);
    serverfileat(srv, "newer", "server\n", t);
    spit(run.dir.file("keep.dat"), "k");
    // This name matches keep.* as well, so only /nobackupfiles can keep it from being uploaded.
    spit(run.dir.file("keep.dat.~1~"), "backup");
    spit(run.dir.file("bin.dat"), randbytes(3000, 21));
    // Shares the .dat suffix with bin.dat, so /type:binary has to tell the two apart by something
    // other than the suffix.
    spit(run.dir.file("text.dat"), "plain\n");
    auto o = session(srv, run,
                     {"ftp get /text /server-character-set:utf8 /local-character-set:latin1 u8.txt l1.txt",
                      "ftp get /text /transparent u8.txt raw.txt", "ftp mput /binary /update older newer",
                      "ftp mput /binary /nobackupfiles keep.*", "ftp mput /type:binary /as-name:t-\\v(filename) *.dat"});
    allok(o);
    EXPECT_EQ(slurp(run.dir.file("l1.txt")), "caf\xe9\n");
    EXPECT_EQ(slurp(run.dir.file("raw.txt")), "caf\xc3\xa9\n");
    EXPECT_EQ(slurp(srv.home() + "/older"), "server\n") << "the server's copy is newer";
    EXPECT_EQ(slurp(srv.home() + "/newer"), "local new\n");
    EXPECT_TRUE(exists(srv.home() + "/keep.dat"));
    EXPECT_FALSE(exists(srv.home() + "/keep.dat.~1~"));
    EXPECT_TRUE(exists(srv.home() + "/t-bin.dat")) << o.output;
    EXPECT_FALSE(exists(srv.home() + "/t-text.dat")) << "only binary files";
}

TEST(FtpSwitches, PutOfAnArray) {
    for (bool vs : {false, true}) {
        SCOPED_TRACE(vs ? "vsftpd" : "pyftpdlib");
        Srv srv = vs ? vsftpd() : peer();
        e2e::ScriptRun run;
        // Elements count from 1 and the braces make "two words" a single element, so a[2:3] gives
        // "two words" and "three". The last two steps are a range that runs backwards and an array
        // that was never declared; both must be refused.
        auto o = session(srv, run,
                         {"ftp put /array:a", "ftp put /text /array:a[2:3] two.txt", "ftp put /array:a[3:2]",
                          "ftp put /array:q"},
                         "declare \\&a[] = one {two words} three\n");
        ASSERT_EQ(o.ok.size(), 4u);
        EXPECT_EQ(o.ok[0], 1) << o.output;
        EXPECT_EQ(o.ok[1], 1) << o.output;
        EXPECT_EQ(o.ok[2], 0) << o.output;
        EXPECT_EQ(o.ok[3], 0) << o.output;
        // Text: one line each (vsftpd keeps the CR LF of the wire).
        auto lines = [](std::string t) {
            std::erase(t, '\r');
            return t;
        };
        // With no name given, the upload is stored under one built from the array's name.
        EXPECT_EQ(lines(slurp(srv.home() + "/_array_a_")), "one\ntwo words\nthree\n");
        EXPECT_EQ(lines(slurp(srv.home() + "/two.txt")), "two words\nthree\n");
        EXPECT_NE(o.said[2].find("?Bad array range - [3:2]"), std::string::npos) << o.said[2];
        EXPECT_NE(o.said[3].find("?No such array: q"), std::string::npos) << o.said[3];
    }
}

}  // namespace
