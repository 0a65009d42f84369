// DISABLE SEND and DISABLE GET hold for a logged-in client of a serving instance on every
// path the scripted client (tests/tools/tvpeer.py) can take: a file sent in the usual way,
// a Send-Init followed by a file, the state machine's own start letters, and every kind
// of GET.  What each answer says is the server's business; no file may move.
#include <gtest/gtest.h>

#include "transfer_link.h"

using namespace tlink;

namespace {

// The rows that could bring a file in, whatever the server answers to each.
std::string inbound() {
    std::string t = "* | send x.txt in1.txt | error\n"
                    "* | sinit | any\n"
                    "* | packet F in2.txt 1 | any\n"
                    "* | packet D evil 2 | any\n"
                    "* | packet Z \"\" 3 | any\n"
                    "* | packet Z \"\" 1 | any\n";
    for (const char *c : {"g", "k", "c", "v", "s"}) {
        t += std::string("* | packet ") + c + " | any\n";
        t += "* | packet F in3.txt | any\n* | packet D evil | any\n* | packet Z | any\n";
    }
    return t;
}

// The rows that could take a file out.
std::string outbound() {
    std::string t;
    for (const char *g : {"get", "get/delete", "get/recursive", "get/recover"})
        t += std::string("* | ") + g + " a.txt | error\n";
    for (const char *c : {"r", "j", "h", "w"})
        t += std::string("* | packet ") + c + " a.txt | any\n* | packet Z \"\" 1 | any\n";
    return t;
}

struct Case {
    const char *disable;
    std::string rows;
};

TEST(ServerPermissions, NothingMovesPastADisabledDirection) {
    const Case cases[] = {{"send", inbound()}, {"get", outbound()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.disable);
        Side srv, client;
        SockPair sp;
        spit(srv.path("a.txt"), "alpha\n");
        spit(client.path("x.txt"), "sent\n");
        spit(srv.home.file("cmd.tv"),
             std::string("set server login alice sesame\ndisable ") + c.disable + "\n");
        Proc server = spawn({build_path(), srv.home.file("cmd.tv"), "-Y", "-l", "3", "-x"},
                            srv.dir.path(), srv.home.path(), srv.nextlog(), sp.fd[1]);
        std::string tab = client.home.file("perm.table");
        spit(tab, "* | login alice sesame | ack\n" + c.rows + "* | finish | ack:\n");
        Proc peer = spawn({"/usr/bin/env", "python3", e2e::source_path("tests/tools/tvpeer.py"),
                           "fd:3", tab, "--into", client.dir.path()},
                          client.dir.path(), client.home.path(), client.nextlog(), sp.fd[0]);
        EXPECT_EQ(finish(peer, 120000), 0) << slurp(peer.log);
        int end = finish(server, 20000);
        EXPECT_TRUE(end >= 0 && end < 128) << end << slurp(server.log);
        for (const char *f : {"in1.txt", "in2.txt", "in3.txt", "x.txt"})
            EXPECT_FALSE(exists(srv.path(f))) << f;
        EXPECT_FALSE(exists(client.path("a.txt")));
        EXPECT_EQ(slurp(srv.path("a.txt")), "alpha\n");
    }
}

}  // namespace
