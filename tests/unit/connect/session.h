// A CONNECT session driven step by step: the line is one end of a socket pair (an
// inherited descriptor), the test is the host at the other end, the keyboard is what the
// test types through cx_keys, and the screen is what the session writes on standard
// output.  Standard input is an empty pipe, so a session that reads past what was typed
// sees the end of the keyboard.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "charsets/csets.h"
#include "commands/set/setscript.h"
#include "connect/conect.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/tables.h"
#include "core/ttio.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "core/zfile.h"
#include "interp/cmdloop.h"
#include "interp/learn.h"
#include "interp/lexer.h"
#include "protocol/autodl.h"
#include "protocol/packet.h"

namespace session {

inline unsigned char keymapbuf[256];
inline char *macrobuf[256];

// Standard output caught while it lives.
class Screen {
  public:
    Screen() {
        std::fflush(stdout);
        file_ = std::tmpfile();
        saved_ = dup(1);
        dup2(fileno(file_), 1);
    }
    ~Screen() { text(); }
    std::string text() {
        if (saved_ >= 0) {
            std::fflush(stdout);
            dup2(saved_, 1);
            close(saved_);
            saved_ = -1;
            std::rewind(file_);
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) got_.append(buf, n);
            std::fclose(file_);
        }
        return got_;
    }

  private:
    std::FILE *file_ = nullptr;
    int saved_ = -1;
    std::string got_;
};

class Session : public ::testing::Test {
  protected:
    int far = -1;

    void SetUp() override {
        std::signal(SIGPIPE, SIG_IGN);
        cmdini();
        keymap = keymapbuf;
        macrotab = macrobuf;
        for (int i = 0; i < 256; i++) {
            keymapbuf[i] = static_cast<unsigned char>(i);
            makestr(&macrobuf[i], nullptr);
        }
        makestr(&ptab[PROTO_Z].ext_recv_bin, "rz");
        makestr(&ptab[PROTO_Z].ext_recv_text, "rz");
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        near_ = sv[0];
        far = sv[1];
        int lcl = 1;
        ASSERT_GE(ttopen(std::to_string(near_).c_str(), &lcl, 0, 0), 0);
        local = 1;
        network = 0;
        speed = 9600;
        parity = 0;
        cmask = cmdmsk = 255;
        duplex = 0;
        tcsl = tcsr = FC_ASCII;
        apcstatus = 0;
        tt_print = 0;
        sosi = 0;
        tnlm = 0;
        tt_crd = 0;
        autodl = 1;
        debses = 0;
        seslog = 0;
        escape = 28;
        tt_escape = 1;
        stchr = 1;
        eol = 13;
        binary = 1;
        protocol = PROTO_K;
        for (char *&t : tt_trigger) makestr(&t, nullptr);
        for (char *&m : tt_trmatch) m = nullptr;
        ksbuf[0] = '\0';
        int in[2];
        ASSERT_EQ(pipe(in), 0);
        close(in[1]);
        savedin_ = dup(0);
        dup2(in[0], 0);
        close(in[0]);
        cx_status = 0;
        dohangup = quitnow = 0;
        cx_begin();
    }
    void TearDown() override {
        if (learnfp) std::fclose(learnfp);
        learnfp = nullptr;
        learning = 0;
        apcstatus = 0;
        tt_print = 0;
        tcsl = tcsr = FC_ASCII;
        cmask = cmdmsk = 255;
        sosi = 0;
        duplex = 0;
        dohangup = quitnow = 0;
        printing = 0;
        zclose(ZMISCFILE);
        makestr(&printername, nullptr);
        for (char *&t : tt_trigger) makestr(&t, nullptr);
        ttclos(0);
        close(near_);
        if (far >= 0) close(far);
        dup2(savedin_, 0);
        close(savedin_);
        what = 0;
        active = 0;
    }

    // The host sends each piece as one read of the line; what the screen showed.
    std::string fromhost(const std::vector<std::string> &reads) {
        Screen s;
        for (const std::string &r : reads) {
            if (!active) break;
            if (write(far, r.data(), r.size()) != static_cast<ssize_t>(r.size())) break;
            cx_lineside();
        }
        return s.text();
    }
    // Typed keys; what the screen showed.
    std::string type(const std::string &keys) {
        Screen s;
        cx_keys(keys.data(), static_cast<int>(keys.size()));
        vxcputf();
        return s.text();
    }
    // What the host has received so far.
    std::string hostgot(int ms = 100) {
        std::string got;
        for (;;) {
            pollfd p{far, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) break;
            char buf[4096];
            ssize_t n = read(far, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }

  private:
    int near_ = -1;
    int savedin_ = -1;
};

}  // namespace session
