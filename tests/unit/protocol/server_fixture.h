// Shared set-up of the server tests: a server run by the state machine against a scripted
// client (its packets handed to the packet reader one per read, what the server writes
// read back from the line), in a temporary directory, with the server settings put back
// to their defaults around each test.
#pragma once

#include <string>
#include <vector>

#include "commands/files/files.h"
#include "commands/transfer/xfersave.h"
#include "core/globals.h"
#include "protocol/autodl.h"
#include "protocol/datacode.h"
#include "protocol/packet.h"
#include "protocol/requests.h"
#include "protocol/server.h"
#include "protocol/srvreply.h"
#include "protocol/statemachine.h"
#include "protocol/window.h"
#include "peerpacket.h"
#include "xfer_fixture.h"

namespace srvtest {

// A packet from the client with a type-1 check.
inline std::string pkt(int type, int seq, const std::string &d = "") {
    return peerpacket(type, seq, d);
}

// A generic command: the letter and its fields, each with its length character.
inline std::string gfields(char letter, const std::vector<std::string> &fields) {
    std::string s(1, letter);
    for (const auto &f : fields) s += static_cast<char>(tochar(static_cast<int>(f.size()))) + f;
    return s;
}
// The same encoded for a packet's data field (no eighth-bit or repeat prefixes are agreed
// here: only the control prefix is doubled).
inline std::string gcmd(char letter, const std::vector<std::string> &fields = {}) {
    std::string out;
    for (char c : gfields(letter, fields)) {
        if (c == '#') out += '#';
        out += c;
    }
    return out;
}

// A packet the server wrote.
struct seen {
    char type;
    int seq;
    std::string data;
};

inline void serverdefaults() {
    en_asg = en_cpy = en_cwd = en_dir = en_get = en_mkd = en_ren = en_sen = en_spa = 3;
    en_typ = en_who = en_fin = en_que = en_set = en_mai = en_pri = 3;
    en_del = en_xit = en_hos = en_rmd = en_bye = 2;
    x_login = x_logged = 0;
    x_user = x_passwd = nullptr;
    logtries = 0;
    tcp_incoming = 0;
    server = justone = 0;
    inserver = isguest = logged_in = 0;
    nopush = 0;
    usepipes = 0;
    srvcdmsg = 0;
    for (char *&m : cdmsgfile) m = nullptr;
    sendipkts = 1;
    srvtim = srvidl = 0;
    idletmo = 0;
    interrupted = 0;
    state = 0;
    xitsta = 0;
    g_fncact = -1;
    dir_head = 0;
    dir_back = 1;
    dir_dots = -1;
}

class ServerTest : public xfertest::XferTest {
  protected:
    void SetUp() override {
        XferTest::SetUp();
        serverdefaults();
    }
    void TearDown() override {
        serverdefaults();
        XferTest::TearDown();
    }
    static void lost() { pkttest::script.push_back({-3, ""}); }
    static void feed(const std::string &bytes) { pkttest::feed(bytes); }
    // Serves the scripted requests (ended by a lost line); quarl's result.
    int serve() {
        lost();
        server = 1;
        sstate = 'x';
        return quarl();
    }
    std::vector<seen> packets() {
        std::string out = wire();
        std::vector<seen> v;
        for (size_t i = 0; i + 4 < out.size(); i++) {
            if (out[i] != 1) continue;
            int len = unchar(static_cast<unsigned char>(out[i + 1]));
            std::string d = len > 3 ? out.substr(i + 4, static_cast<size_t>(len - 3)) : "";
            v.push_back({out[i + 3], unchar(static_cast<unsigned char>(out[i + 2])), d});
            i += static_cast<size_t>(len) + 1;
        }
        return v;
    }
    // The answers to the requests, one text each: "Y:data", "E:text" or "S" (a reply sent
    // as a transfer); the I packet's answer is left out.
    std::vector<std::string> answers() {
        std::vector<std::string> out;
        for (const seen &p : packets()) out.push_back(std::string(1, p.type) + ":" + p.data);
        return out;
    }
};

// The whole text of a generator.
inline std::string generated(int (*gen)()) {
    std::string s;
    for (int c; (c = gen()) >= 0;) s += static_cast<char>(c);
    return s;
}

}  // namespace srvtest
