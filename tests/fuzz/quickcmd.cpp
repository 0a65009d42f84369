// The commands the loop runs without the parser must do exactly what the parser does.  The
// input becomes a macro of a few commands built from the words of those shapes, run twice
// through the real loop from the same start: once with the shortcuts and the one-scan
// reading on, once with both off.  The output, \%a..\%c and SUCCESS must be the same.
//
// A GOTO may loop for ever, so every command read from the macro is echoed (SET MACRO
// ECHO) and the run is interrupted, as a keyboard interrupt would, once the output passes
// a bound: both runs stop at the same byte when they agree.
#include "core/globals.h"
#include "core/interrupts.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/lexer.h"
#include "interp/macros.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace {

constexpr size_t OUTMAX = 16384;   // output of one run before it is interrupted
constexpr size_t BODYMAX = 600;    // characters of the macro body

std::string out;

ssize_t gather(void *, const char *buf, size_t n) {
    out.append(buf, n);
    if (out.size() > OUTMAX) sig_int_pending = 1;
    return static_cast<ssize_t>(n);
}

// Standard output into `out`, unbuffered so that the bound is seen as the text is written.
void capture() {
    cookie_io_functions_t io{};
    io.write = gather;
    FILE *f = fopencookie(nullptr, "w", io);
    if (!f) std::abort();
    std::setvbuf(f, nullptr, _IONBF, 0);
    stdout = f;
}

// Words of the shapes the loop takes without the parser, and what lies next to them.
constexpr std::string_view words[] = {
    ":",         "goto ",     "goto",   "incr ",  "decr ",  "increment ", "decrement ",
    "if ",       "not ",      "< ",     "= ",     "> ",     "<= ",        ">= ",
    "!= ",       "== ",       "( ",     ") ",     "(",      ")",          ".\\%a ::= ",
    ".\\%b ::= ", ".\\%c ::= ", "0",      "1",      "2",      "7",          "-1",
    "10",        "65536",     "\\%a",   "\\%b",   "\\%c",   "\\%a ",      "\\%b ",
    "\\%c ",     "+",         "-",      "*",      "/",      "%",          "echo ",
    "else ",     ", ",        ",",      " ",      "  ",     "\t",         "x",
    "lp",        ":lp, ",     "goto lp, ", "{",   "}",      "echo \\%a, ", "if < \\%a 3 "};
constexpr size_t nwords = std::size(words);

// Bytes that make no letters: no command beyond the words above can be spelled, so no
// run waits for input or reaches the system.
constexpr std::string_view odd = " !\"#$&'()*+-./0123456789:;<=>?@[\\]^_`{|}~";

// Values the variables start from: numbers of each form, empty, and texts that are not.
constexpr const char *starts[] = {"0", "1", "3", "-2", "10", "", "x", "2147483648"};

struct state {
    std::string text;
    std::string vars[3];
    int success;
};

state run(const std::string &body, const char *const vals[3], int macerr, int fast) {
    quickcmds = fast;
    lexfast = fast;
    dostop();
    initmac();
    defbuiltinmacros();
    for (int i = 0; i < 3; i++) {
        const char name[] = {'\\', '%', static_cast<char>('a' + i), '\0'};
        if (*vals[i]) addmac(name, vals[i]);
    }
    merror[0] = macerr;
    ifcmd[0] = iftest[0] = 0;
    success = 1;
    out.clear();
    sig_int_pending = 0;
    const int x = addmac("fz", body.c_str());
    if (x < 0 || dodo(x, nullptr, 0) < 0) std::abort();
    while (cmdlvl > 0 && !intr_pending()) parser(1);
    if (intr_pending()) fixcmd();
    sig_int_pending = 0;
    state s;
    for (int i = 0; i < 3; i++) {
        const char *v = pctvalue(static_cast<unsigned char>('a' + i));
        s.vars[i] = v ? v : "";
    }
    s.success = success;
    dostop();
    s.text = out;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static bool ready = [] {
        cmdini();
        capture();
        // A command that reads on from the console finds its end at once.
        if (!std::freopen("/dev/null", "r", stdin)) std::abort();
        bgset = 0;    // in the foreground: a failure in the background ends the program
        nopush = 1;   // no shell escapes, whatever the bytes make
        mecho = 1;
        return true;
    }();
    (void)ready;
    if (size < 2) return 0;
    const char *vals[3] = {starts[data[0] & 7], starts[(data[0] >> 3) & 7], starts[data[1] & 7]};
    const int macerr = (data[1] >> 3) & 1;
    std::string body;
    for (size_t i = 2; i < size && body.size() < BODYMAX; i++) {
        const std::uint8_t b = data[i];
        if (b >= 0xd0) body += odd[(b - 0xd0) % odd.size()];
        else body += words[b % nwords];
    }
    const state quick = run(body, vals, macerr, 1);
    const state parsed = run(body, vals, macerr, 0);
    quickcmds = lexfast = 1;
    bool same = quick.text == parsed.text && quick.success == parsed.success;
    for (int i = 0; i < 3; i++) same = same && quick.vars[i] == parsed.vars[i];
    if (!same) {
        std::fprintf(stderr, "macro: %s\n", body.c_str());
        for (const state *s : {&quick, &parsed})
            std::fprintf(stderr, "--- %s: success %d, a=[%s] b=[%s] c=[%s]\n%s\n",
                         s == &quick ? "shortcuts" : "parser", s->success, s->vars[0].c_str(),
                         s->vars[1].c_str(), s->vars[2].c_str(), s->text.c_str());
        std::abort();
    }
    return 0;
}
