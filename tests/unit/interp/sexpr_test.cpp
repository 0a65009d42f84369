// S-expressions: values and messages of each operator, variables and constants,
// assignments, wrapping integer arithmetic, the depth cap, and number formatting.
#include "interp/sexpr.h"

#include "interp/cmdloop.h"
#include "interp/lexer.h"
#include "interp/macros.h"
#include "interptest.h"
#include "parsetest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using parsetest::Capture;

namespace {

class Sexpr : public InterpTest {
  protected:
    void SetUp() override {
        InterpTest::SetUp();
        initfloat();
        sexpmaxdep = 1000;
    }
    // The value of an expression at the top, with what it printed; "!" before a value
    // that came with errors.
    static std::string eval(const std::string &text, std::string *said = nullptr) {
        std::vector<char> buf(text.begin(), text.end());
        buf.push_back(0);
        std::snprintf(cmdbuf, CMDBUFL, "%s", text.c_str());
        Capture out;
        sexprc = 0;
        std::string v = dosexp(buf.data());
        std::string o = out.text();
        if (said) *said = o;
        return sexprc ? "!" + v : v;
    }
};

TEST_F(Sexpr, OperatorsAndTheirValues) {
    struct Case {
        const char *expr, *value;
    } const cases[] = {
        {"(+ 1 2)", "3"},           {"(+ 1 2.5)", "3.5"},        {"(/ 7 2)", "3.5"},
        {"(/ 6 2)", "3"},           {"(/ 1 3)", "0.333333333333333"}, {"(- 5)", "-5"},
        {"(+)", "0"},               {"(-)", "0"},                {"(*)", "1"},
        {"(- 10 2 3)", "5"},        {"(* 2 3 4)", "24"},         {"(* 1.5 2)", "3.0"},
        {"(^ 2 10)", "1024"},       {"(** 3 3)", "27"},          {"(^ 2 -1)", "0"},
        {"(^ 2 0)", "1"},           {"(mod 7 4 2)", "1"},        {"(% -7 2)", "-1"},
        {"(< 1 2 3)", "1"},         {"(< 3 2 1)", "0"},          {"(< 1 1.5)", "1"},
        {"(= 3 3 3)", "1"},         {"(== 3 3.0)", "1"},         {"(!= 1 2 1)", "0"},
        {"(!= 1 2 3)", "1"},        {"(> 3 2 1)", "1"},          {"(<= 1 1 2)", "1"},
        {"(>= 2 3)", "0"},          {"(max 1 5 3)", "5"},        {"(min 4 2.5)", "2.5"},
        {"(abs -7)", "7"},          {"(abs -2.5)", "2.5"},       {"(round 2.5)", "3"},
        {"(round -2.5)", "-3"},     {"(round 2.4)", "2"},        {"(floor -2.5)", "-3"},
        {"(floor 2.5)", "2"},       {"(ceiling 2.1)", "3"},      {"(ceiling -2.1)", "-2"},
        {"(truncate 1.9)", "1"},    {"(truncate -0.5)", "0"},    {"(float 3)", "3.0"},
        {"(float 3.7)", "3.0"},     {"(not 0)", "1"},            {"(! 5)", "0"},
        {"(and 1 1)", "1"},         {"(and 1 0)", "0"},          {"(and)", "1"},
        {"(or 0 0 1)", "1"},        {"(|| 0 0)", "0"},           {"(or)", "0"},
        {"(and 1 2.5)", "1.0"},     {"(xor 1 0)", "1"},          {"(xor 1 2)", "0"},
        {"(# 5 3)", "6"},           {"(& 12 10)", "8"},          {"(| 12 10)", "14"},
        {"(~ 0)", "-1"},            {"(quote a)", "'(a)"},       {"(quote (+ 1 2))", "'(+ 1 2)"},
        {"(string (+ 1 2))", "'(3)"}, {"(if 0 1)", ""},          {"(if 1 2 3)", "2"},
        {"(if 0 2 3)", "3"},        {"(if (< 1 2) 'yes 'no)", "yes"},
        {"(if 1 '(yes) 'no)", "yes"}, {"(. 1 2 3)", "3"},        {"(eval (+ 1 1) 7)", "7"},
        {"(pi)", "3.141592653589793"}, {"(t)", "1"},             {"(nil)", ""},
        {"((if 1 '+ '-) 5 3)", "8"}, {"((((7))))", "7"},         {"+5", "5"},
        {"'(a b)", "'(a b)"},       {"-2.5", "-2.5"},            {"(+ 1 (+ 1 (+ 1 1)))", "4"},
        // Integer arithmetic wraps and never traps; where the wrapped integer and the
        // floating value part, the result is the floating one.
        {"(+ 2147483647 1)", "2147483648.0"},   {"(* 65536 65536)", "4294967296.0"},
        {"(/ -2147483648 -1)", "2147483648.0"}, {"(mod -2147483648 -1)", "0"},
        {"(- -2147483648)", "2147483648.0"},    {"(abs -2147483648)", "2147483648.0"},
        {"(+ 99999999999 0)", "99999999999.0"}, {"(# 99999999999 0)", "2147483647"},
        {"(^ 2 2000000000)", "0"},             {"(^ 3 -2)", "0"},
        {"(^ 2 -32)", "0"},                    {"(^ 1 -5)", "1"},
        {"(^ -1 -3)", "-1"},                   {"(^ -1 -2)", "1"},
        {"(mod 5 0.3)", "0.2"},                {"(mod 7 2.5)", "1.0"},
        {"(/ 5 0.5)", "10.0"},
    };
    for (const Case &c : cases) {
        std::string said;
        EXPECT_EQ(eval(c.expr, &said), c.value) << c.expr;
        EXPECT_EQ(said, "") << c.expr;
    }
}

TEST_F(Sexpr, ErrorsEndTheEvaluationWithTheirMessage) {
    addmac("word", "abc");
    struct Case {
        const char *expr, *message;
    } const cases[] = {
        {"(/ 1 0)", "?Divide by zero - \"(/ 1 0)\"\n"},
        {"(mod 3 0)", "?Divide by zero - \"(mod 3 0)\"\n"},
        {"(^ 0 -1)", "?Divide by zero - \"(^ 0 -1)\"\n"},
        {"(+ 1 undefinedname)", "?Not defined - \"undefinedname\"\n"},
        {"(+ 1 (nil))", "?Not Numeric - \"+ 1 (nil)\"\n"},
        {"(nosuchmacro 1 2)", "?Invalid operand - \"nosuchmacro\"\n"},
        {"(/ 1)", "?Too few operands - \"/ 1\"\n"},
        {"(max)", "?Too few operands - \"max\"\n"},
        {"(not 1 2)", "?Too many operands - \"not 1 2\"\n"},
        {"(not)", "?Too few operands - \"not\"\n"},
        {"(if 1 2 3 4)", "?Too many operands: IF - \"if 1 2 3 4\"\n"},
        {"(xor 1 2 3)", "?Too many operands - \"xor 1 2 3\"\n"},
        {"(setq 1 2)", "?Invalid assignment - \"setq 1 2\"\n"},
        {"(setq pi 3)", "?Assignment to constant - \"setq pi 3\"\n"},
        {"(++ word)", "?Not numeric - \"word\"\n"},
        {"(++ nothing)", "?Not defined - \"nothing\"\n"},
        {"(+ 1 (/ 1 0) (/ 2 0))", "?Divide by zero - \"(+ 1 (/ 1 0) (/ 2 0))\"\n"},
        {"(setq \\\\&q[5] 1)", "?Array not declared - \"\\&q[5]\"\n"},
    };
    for (const Case &c : cases) {
        std::string said;
        EXPECT_EQ(eval(c.expr, &said), "!") << c.expr;
        EXPECT_EQ(said, c.message) << c.expr;
    }
    std::string many = "(+";
    for (int i = 0; i < 1025; i++) many += " 1";
    std::string said;
    EXPECT_EQ(eval(many + ")", &said), "!");
    EXPECT_EQ(said, "?Too many operands: max = 1024\n");
    many = "(+";
    for (int i = 0; i < 1023; i++) many += " 1";
    EXPECT_EQ(eval(many + ")"), "1023");
}

TEST_F(Sexpr, VariablesAssignmentsAndTruthValues) {
    EXPECT_EQ(eval("(setq a 1 b 2)"), "2");
    EXPECT_EQ(value("a"), "1");
    EXPECT_EQ(value("b"), "2");
    EXPECT_EQ(eval("(setq a)"), "");
    EXPECT_EQ(value("a"), "");
    std::string said;
    EXPECT_EQ(eval("(++ a)", &said), "!");
    EXPECT_EQ(said, "?Not defined - \"a\"\n");
    EXPECT_EQ(eval("(++ b)"), "3");
    EXPECT_EQ(eval("(-- b 0.5)"), "2.5");
    EXPECT_EQ(eval("(++ b 2 b)"), "5.5");   // a pair without a value counts 1
    EXPECT_EQ(eval("(and 1 0 (setq x 5))"), "0");
    EXPECT_EQ(value("x"), "");
    addmac("sum", "(+ 1 2)");
    EXPECT_EQ(eval("sum"), "3");
    EXPECT_EQ(eval("(* sum 2)"), "6");
    addmac("q", "'(hello)");
    EXPECT_EQ(eval("q"), "hello");
    addmac("y", "7");
    EXPECT_EQ(eval("(setq z 'y)"), "'y");   // a variable holding another one's name
    EXPECT_EQ(eval("(+ z 1)"), "8");
    EXPECT_EQ(eval("(setq s (quote abc))"), "'(abc)");
    EXPECT_EQ(eval("(setq n (+ 2 2))"), "4");
    EXPECT_EQ(value("n"), "4");
    // Predicates leave their truth value, other operations -1.
    eval("(< 1 2)");
    EXPECT_EQ(sexppv, 1);
    eval("(> 1 2)");
    EXPECT_EQ(sexppv, 0);
    eval("((< 1 2))");
    EXPECT_EQ(sexppv, 1);
    eval("(+ (< 1 2) 1)");
    EXPECT_EQ(sexppv, -1);
    EXPECT_GE(sexpdmax, 2);
}

TEST_F(Sexpr, NestingReachesTheCapAndStopsBeyondItWithOneMessage) {
    sexpmaxdep = SEXPMAXLIMIT;
    // Both shapes of nesting, to the cap and one beyond it.
    for (int shape = 0; shape < 2; shape++) {
        for (int depth : {SEXPMAXLIMIT, SEXPMAXLIMIT + 1}) {
            // A list inside a list takes one depth per two parentheses.
            std::string t;
            int levels = shape ? (depth == SEXPMAXLIMIT ? 2 * depth - 1 : 2 * SEXPMAXLIMIT) : depth - 1;
            for (int i = 0; i < levels; i++) t += shape ? "(" : "(+ 1 ";
            t += shape ? "5" : "1";
            t.append(levels, ')');
            std::string said;
            std::string v = eval(t, &said);
            if (depth == SEXPMAXLIMIT) {
                EXPECT_EQ(v, shape ? "5" : std::to_string(SEXPMAXLIMIT)) << shape;
                EXPECT_EQ(said, "");
            } else {
                EXPECT_EQ(v, "!") << shape;
                EXPECT_EQ(said, "?S-Expression depth limit exceeded: 8192\n") << shape;
            }
        }
    }
    // A limit above the cap is held to it.
    sexpmaxdep = 100000;
    std::string t(2 * SEXPMAXLIMIT + 5, '(');
    t += "1" + std::string(2 * SEXPMAXLIMIT + 5, ')');
    std::string said;
    EXPECT_EQ(eval(t, &said), "!");
    EXPECT_EQ(said, "?S-Expression depth limit exceeded: 8192\n");
    sexpmaxdep = 1000;
    sexpfreeslots();
    EXPECT_EQ(eval("(+ 1 1)"), "2");
}

TEST_F(Sexpr, FloatingFormatAndPrecision) {
    EXPECT_EQ(fp_digits, 16);
    EXPECT_STREQ(math_pi, "3.141592653589793");
    EXPECT_EQ(fp_rounding, 1);
    struct Case {
        double v;
        int places, round;
        const char *want;
    } const cases[] = {
        {2.0, 0, 0, "2.0"},          {3.5, 0, 0, "3.5"},          {0.1999999, 0, 0, "0.20"},
        {2.9999999, 0, 0, "3.0"},    {9.9999999, 0, 0, "10.0"},   {-9.9999999, 0, 0, "-10.0"},
        {3.14159, 2, 0, "3.14"},     {3.1, 3, 0, "3.100"},        {2.5, -1, 0, "2"},
        {2.5, 0, 1, "2"},            {-0.0, 0, 0, "0.0"},         {0.1 + 0.2, 0, 0, "0.3"},
        {1e20, 0, 0, "100000000000000000000.0"},
        {1.0 / 3.0, 0, 0, "0.333333333333333"},
        {123456789.123456789, 0, 0, "123456789.1234567"},
    };
    for (const Case &c : cases) EXPECT_STREQ(fpformat(c.v, c.places, c.round), c.want) << c.want;
    // The ring keeps earlier results while it has room.
    const char *a = fpformat(1.5, 0, 0);
    fpformat(2.5, 0, 0);
    EXPECT_STREQ(a, "1.5");
    EXPECT_NE(fpformat(1.7976931348623157e308, 0, 0), nullptr);
}

TEST_F(Sexpr, ShowReportsTheSettingsAndTheLastValues) {
    Capture out;
    shosexp();
    std::string o = out.text();
    EXPECT_NE(o.find(" sexpression echo-result: automatic\n"), std::string::npos) << o;
    EXPECT_NE(o.find(" sexpression depth-limit: 1000\n"), std::string::npos);
    EXPECT_NE(o.find(" last sexpression:        "), std::string::npos);
}

}  // namespace
