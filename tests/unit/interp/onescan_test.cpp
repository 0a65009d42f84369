// Text already in the command buffer is read in one scan where that is known to end as the
// character loop ends it.  Every line here is parsed both ways, field by field, and all the
// lexer leaves behind (codes, atom, pointers, the buffer, the output) must be the same.
#include "core/globals.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/recall.h"
#include "parsetest.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>

using parsetest::Capture;
using parsetest::command;

namespace {

const keyword_entry words[] = {
    {"alpha", 1, 0}, {"beta", 2, 0}, {"better", 3, 0}, {"echo", 4, 0}, {"x", 5, 0},
};
const keyword_entry switches[] = {{"/quiet", 10, 0}, {"/type", 11, KW_ARG}};

struct setup {
    int cmnocon, quoting, blocklvl;
    const char *typed;   // what the console gives a field that reads on from it
};

// One field of the kind the letter names; what it returned and what it left.
std::string field(char kind) {
    char *s = nullptr;
    int r = 0;
    switch (kind) {
    case 'f': r = cmfld("", "", &s, nullptr); break;
    case 'F': r = cmfld("", "", &s, zzstring); break;
    case 't': r = cmtxt("", "", &s, nullptr); break;
    case 'T': r = cmtxt("", "dflt", &s, zzstring); break;
    case 'k': r = cmkey(words, 5, "", "", nullptr); break;
    case 's': r = cmswi(switches, 2, "", "", nullptr); break;
    case 'c': r = cmcfm(); break;
    }
    auto at = [](const char *p) { return p ? std::to_string(p - cmdbuf) : std::string("-"); };
    return std::string(1, kind) + " r=" + std::to_string(r) + " s=[" + (s ? s : "-") +
           "] atom=[" + atmbuf + "] cc=" + std::to_string(cc) +
           " flags=" + std::to_string(cmflgs) + " brk=" + std::to_string(brkchar) +
           " cr=" + std::to_string(crflag) + " inword=" + std::to_string(inword) +
           " bp=" + at(bp) + " pp=" + at(pp) + " np=" + at(np) + " cmbptr=" + at(cmbptr) +
           " linebegin=" + std::to_string(linebegin) + " blocklvl=" + std::to_string(blocklvl) +
           " swarg=" + std::to_string(swarg) + "\n";
}

// The whole run of fields over the line, with the buffer and the output at the end.
std::string parse(const std::string &line, const char *kinds, const setup &how, int fast) {
    lexfast = fast;
    cmdsquo(how.quoting);
    command(line);
    cmnocon = how.cmnocon;
    blocklvl = how.blocklvl;
    brkchar = 0;
    std::string got;
    {
        parsetest::Stdin console(how.typed);
        Capture out;
        for (const char *k = kinds; *k; k++) got += field(*k);
        got += "out=[" + out.text() + "]\n";
    }
    got += "buf=[" + std::string(cmdbuf, cmdbuf + CMDBUFL) + "]\n";
    lexfast = 1;
    cmdsquo(1);
    return got;
}

TEST(OneScan, ReadsAsTheCharacterLoopReads) {
    const std::string atom(ATMBL, 'a'), longer(ATMBL + 1, 'b');
    const std::string lines[] = {
        "echo hello world\n", "echo hello world\r", "echo hello world", "echo\n", "\n", "",
        "   \n", "echo   \n", "  echo  lead  and  trail  \n", "echo \\%s + \\%i\n",
        "x a\\ b c\n", "x a\\\\ b\n", "x a\\ \n", "x abc\\\n", "x \\\n", "x \\\\\n",
        "x {a b} c\n", "x {a\n", "x a} b\n", "x \"a b\" c\n", "x a\"b c\n", "x (a b) c\n",
        "x \\flength(\\%i)\n", "x a;b c\n", "x ;comment\n", "x #c\n", "x a #c\n", "x a\\;b\n",
        "x a\\{b c} d\n", "x a\\}b c\n", "x \\\"a b\\\" c\n", "x a\\\tb c\n", "/ty\\:pe:x y\n",
        "x \\(a b\\) c\n", "x a\\\001b\n", "x \\/a:b\n", "/\\type:x\n",
        "x tab\there\n", "x ctl\001here\n", "x feed\014here\n", "x caf\xc3\xa9 \xff\n",
        "x a=b:c d\n", "x a\rnext line\n", "x a\n b\n", "x -\n", "x a {\n",
        "/quiet x\n", "/type:text rest of it\n", "/type=text\n", "/type: text\n", "/ty:\n",
        "x " + atom + " y\n", "x " + atom + "\n", "x " + longer + " y\n", "x " + longer + "\n",
        "x " + atom + "\\ y\n", "x y " + std::string(CMDBL - 5, 'c') + "\n",
        "x " + std::string(CMDBL - 2, ' ') + "\n",
    };
    const char *runs[] = {"t", "T", "ft", "fT", "fft", "kt", "ff", "fffc", "F", "Ft",
                          "sft", "sfc", "st", "kc"};
    const setup setups[] = {
        {0, 1, 0, ""}, {1, 1, 0, ""}, {0, 0, 0, ""}, {0, 1, 1, ""}, {0, 1, 0, "more of it\n"},
        {0, 1, 0, "\\ x {y} z\n"},
    };
    for (const auto &how : setups)
        for (const auto &line : lines)
            for (const char *kinds : runs) {
                const std::string slow = parse(line, kinds, how, 0);
                const std::string fast = parse(line, kinds, how, 1);
                ASSERT_EQ(fast, slow) << "line [" << line.substr(0, 60) << "] fields " << kinds
                                      << " cmnocon " << how.cmnocon << " quoting "
                                      << how.quoting << " blocklvl " << how.blocklvl
                                      << " typed " << how.typed;
            }
}

}  // namespace
