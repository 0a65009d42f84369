/*
 * Runs integer expressions through evala, which returns the value as decimal text or an empty
 * string on an error, and checks what is printed along the way. Errors also set the global flags
 * divbyzero and xerror, which the next evaluation clears, so they are read straight after the call
 * they belong to. evalx is the quiet form. Names are looked up in the global macro table, which
 * the last test replaces with its own and then detaches.
 */
#include "interp/expr.h"
#include "interp/cmdloop.h"
#include "interp/macros.h"
#include "parsetest.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct Case {
    const char *text;
    const char *value;   // "" for an error
};

TEST(Expr, OperatorsPrecedenceAndOverflow) {
    // The less obvious operators are # for exclusive or, @ for the greatest common divisor, and <
    // and > for shifts whose count wraps at 32, so 1<33 is 2. Results wrap to 32 bits: 13! is
    // 6227020800, less 4294967296 gives 1932053504. Numerals are clamped instead, so the lowest
    // int has to be written as -2147483647-1.
    const Case cases[] = {
        {"1+2", "3"}, {"7-10", "-3"}, {"6*7", "42"}, {"7/2", "3"}, {"-7/2", "-3"},
        {"-7%2", "-1"}, {"12&10", "8"}, {"12|3", "15"}, {"12#10", "6"}, {"12@18", "6"},
        {"0@5", "5"}, {"0@0", "0"}, {"-12@18", "6"}, {"1<4", "16"}, {"-16>2", "-4"},
        {"1<33", "2"}, {"2^10", "1024"}, {"2^-1", "0"}, {"(-2)^3", "-8"}, {"-2^2", "4"},
        {"2^3^2", "512"}, {"5!", "120"}, {"!0", "1"}, {"!7", "0"}, {"!3!", "0"}, {"~0", "-1"},
        {"+5", "5"}, {"2+3*4", "14"}, {"(2+3)*4", "20"}, {"1|0&0", "1"}, {"3.9+1", "4"},
        {"  4 \t* 2", "8"}, {"8\n+1", "8"},
        // numerals of digits alone at either side of nine digits, leading zeros, a fraction
        {"999999999+1", "1000000000"}, {"1000000000+1", "1000000001"}, {"007*2", "14"},
        {"0000000012*2", "24"}, {"2147483648", "2147483647"}, {"1.5*2", "2"}, {"\v3+\f1\r", "4"},
        // wrapping and clamping
        {"2147483647+1", "-2147483648"}, {"-2147483647-1-1", "2147483647"},
        {"(-2147483647-1)/-1", "-2147483648"}, {"(-2147483647-1)%-1", "0"},
        {"-(-2147483647-1)", "-2147483648"}, {"65536*65536", "0"}, {"13!", "1932053504"},
        {"40!", "0"}, {"2147483647!", "0"}, {"99999999999", "2147483647"},
        {"-99999999999", "-2147483647"}, {"2^31", "-2147483648"}, {"(-2147483647-1)@6", "2"},
        // errors
        {"1/0", ""}, {"5%0", ""}, {"0x10", ""}, {"(1+2", ""}, {"1+", ""}, {"--1", ""},
        {"1 2", ""}, {"$", ""}, {"", ""}, {"nosuchmacro*2", ""}, {"12a", ""}, {"1/0+7", ""},
    };
    for (const auto &c : cases) {
        parsetest::Capture out;
        EXPECT_EQ(std::string(evala(c.text)), c.value) << c.text;
    }
}

TEST(Expr, MessagesAndFlags) {
    struct Msg {
        const char *text, *message;
    } const msgs[] = {
        {"1/0", "?Divide by zero\n"},
        {"(1+2", "?Missing right parenthesis\n"},
        {"*3", "?Operator unexpected\n"},
        {"1 2", "?Extra characters after expression\n"},
        {"0x10", "Bad number - \"0x10\"\n"},
    };
    for (const auto &m : msgs) {
        parsetest::Capture out;
        evala(m.text);
        EXPECT_EQ(out.text(), m.message) << m.text;
    }
    {
        parsetest::Capture out;
        EXPECT_EQ(std::string(evala("1/0")), "");
        EXPECT_TRUE(divbyzero);
        EXPECT_TRUE(xerror);
        EXPECT_EQ(std::string(evala("1+1")), "2");
        EXPECT_FALSE(divbyzero);
        EXPECT_FALSE(xerror);
    }
    {   // silent forms: evalx, and inside a command file (not the prompt)
        parsetest::Capture out;
        EXPECT_EQ(std::string(evalx("(1")), "");
        EXPECT_EQ(x_ifnum, 0);
        // A level above 0 stands for running inside a command file. It has to go back to 0, or the
        // messages expected below would not appear.
        cmdlvl = 1;
        EXPECT_EQ(std::string(evala("(1")), "");
        cmdlvl = 0;
        EXPECT_EQ(out.text(), "");
    }
    {   // only the first error of an evaluation is shown; "Too long" always
        parsetest::Capture out;
        // This text has two errors, the division and the missing parenthesis, and the first one
        // met is printed.
        evala("(1/0");
        std::string w(85, 'a');
        evalx(w.c_str());
        EXPECT_EQ(out.text(), "?Divide by zero\nToo long - \"" + w + "\"\n");
    }
    EXPECT_EQ(std::string(evala(nullptr)), "");
}

TEST(Expr, MacroValues) {
    char n[] = "n", five[] = "5", t[] = "t", text[] = "abc";
    macro_entry tab[] = {{n, five, 0}, {t, text, 0}};
    mactab = tab;
    nmac = 2;
    parsetest::Capture out;
    EXPECT_EQ(std::string(evala("n*2")), "10");
    // Names match without regard to case, so N finds n.
    EXPECT_EQ(std::string(evala("N+1")), "6");
    EXPECT_EQ(std::string(evala("t+1")), "");
    // The table is a local array, so the global pointer must not outlive this function.
    mactab = nullptr;
    nmac = 0;
}

}  // namespace
