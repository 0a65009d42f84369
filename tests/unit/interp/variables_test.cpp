#include "interp/variables.h"

#include "core/globals.h"
#include "interp/macros.h"
#include "interptest.h"
#include "parsetest.h"

#include <string>

using parsetest::Capture;

namespace {

using Variables = InterpTest;

TEST_F(Variables, ArrayReferences) {
    struct Case {
        const char *ref;
        int msgs;
        int rc;
        int letter;
        int sub;
        const char *printed;
    } cases[] = {
        {"\\&a[3]", 1, 0, 'a', 3, ""},
        {"&A[ 2 ]", 1, 0, 'a', 2, ""},
        {"\\&@[0]", 1, 0, '`', 0, ""},
        {"\\&_[1+2*3]", 1, 0, '_', 7, ""},
        {"\\&a[]", 1, -2, 'a', -17, ""},
        {"\\&a[-1]", 1, -9, 'a', -1, "\n?Array dimension or subscript not positive or zero\n"},
        {"\\&a[-1]", 0, -2, 'a', -1, ""},
        {"\\&a[x]", 1, -9, 'a', -1,
         "Bad number - \"x\"\n?Array dimension or subscript missing or not numeric\n"},
        {"\\&a[2", 1, -9, 'a', -1, "?No closing bracket on array dimension - \\&a[2\n"},
        {"\\%a", 1, -9, 0, -1, "?Not an array - \\%a\n"},
        {"\\&1[2]", 1, -9, 0, -1, "?Invalid format for array name - \\&1[2]\n"},
        {"\\&1[2]", 0, -2, 0, -1, ""},
    };
    int saved = msgflg;
    for (const auto &c : cases) {
        msgflg = c.msgs;
        int letter = 0, sub = 0;
        Capture out;
        EXPECT_EQ(arraynam(c.ref, &letter, &sub), c.rc) << c.ref;
        EXPECT_EQ(out.text(), c.printed) << c.ref;
        if (c.letter) {
            EXPECT_EQ(letter, c.letter) << c.ref;
        }
        EXPECT_EQ(sub, c.sub) << c.ref;
    }
    msgflg = saved;
    std::string huge = "\\&a[" + std::string(1100, '1') + "]";
    int letter = 0, sub = 0;
    Capture out;
    EXPECT_EQ(arraynam(huge.c_str(), &letter, &sub), -9);
    EXPECT_EQ(out.text().rfind("?Array reference too long", 0), 0u);
}

TEST_F(Variables, ElementsNeedADeclaredArrayWithinItsDimension) {
    EXPECT_EQ(addmac("\\&a[1]", "x"), -3);
    EXPECT_EQ(dclarray('A', 3), 2);
    EXPECT_EQ(addmac("\\&a[3]", "three"), 0);
    EXPECT_EQ(addmac("\\&a[4]", "x"), -2);
    EXPECT_EQ(value("\\&A[3]"), "three");
    EXPECT_EQ(chkarray('a', 3), 3);
    EXPECT_EQ(chkarray('a', 4), -2);
    EXPECT_EQ(chkarray('b', 0), -1);
    EXPECT_EQ(chkarray('!', 0), -2);
    EXPECT_EQ(delmac("\\&a[3]", 1), 0);
    EXPECT_EQ(value("\\&a[3]"), "");
    EXPECT_EQ(delmac("\\&a[9]", 1), -3);
    EXPECT_EQ(delmac("\\&q[1]", 1), -2);
    EXPECT_EQ(dclarray('a', 0), 0);
    EXPECT_EQ(a_ptr[2], nullptr);
    EXPECT_EQ(dclarray('#', 2), -1);
}

TEST_F(Variables, LinkedNamesFollowRedeclaration) {
    ASSERT_EQ(dclarray('a', 2), 2);
    a_link[3] = 2;   // \&b[] made a name of \&a[]
    a_ptr[3] = a_ptr[2];
    a_dim[3] = a_dim[2];
    ASSERT_EQ(dclarray('a', 5), 2);
    EXPECT_EQ(a_ptr[3], a_ptr[2]);
    EXPECT_EQ(a_dim[3], 5);
    ASSERT_EQ(dclarray('b', 7), 3);   // redeclaring through the link redeclares the target
    EXPECT_EQ(a_dim[2], 7);
    EXPECT_EQ(dclarray('b', 0), 0);   // only the link goes
    EXPECT_EQ(a_ptr[3], nullptr);
    EXPECT_NE(a_ptr[2], nullptr);
    a_link[3] = 2;
    a_ptr[3] = a_ptr[2];
    EXPECT_EQ(dclarray('a', 0), 0);   // destroying the target unlinks its names
    EXPECT_EQ(a_ptr[3], nullptr);
    EXPECT_EQ(a_link[3], -1);
}

// A reset drops the LOCAL saves of every level, the deepest as well as the first, so that
// no later pop brings back a vector the reset freed.
TEST_F(Variables, AResetDropsTheLocalSavesOfEveryLevel) {
    const int x = arrayatoi('c');
    const int saved = cmdlvl;
    for (int l : {1, CMDSTKL - 1}) {
        ASSERT_GE(dclarray('c', 3), 0);
        cmdlvl = l;
        ASSERT_EQ(pusharray('c', 0), 0);
        cmdlvl = saved;
        ASSERT_NE(aa_ptr[l][x], nullptr);
    }
    initmac();
    for (int l : {1, CMDSTKL - 1}) {
        ASSERT_EQ(aa_ptr[l][x], nullptr) << "level " << l;
        EXPECT_EQ(aa_dim[l][x], 0) << "level " << l;
        poparrays(l);
        EXPECT_EQ(a_ptr[x], nullptr) << "level " << l;
    }
}

TEST_F(Variables, LettersAndIndices) {
    EXPECT_EQ(arrayatoi('_'), 0);
    EXPECT_EQ(arrayatoi('@'), 1);
    EXPECT_EQ(arrayatoi('`'), 1);
    EXPECT_EQ(arrayatoi('Z'), 27);
    EXPECT_EQ(arrayatoi('1'), -1);
    for (int i = 0; i < NARRAYS; i++) EXPECT_EQ(arrayatoi(arrayitoa(i)), i);
    EXPECT_EQ(arrayitoa(28), -1);
    EXPECT_EQ(xarray("\\&c[4]"), 4);
    EXPECT_EQ(xarray("&c"), 4);
    EXPECT_EQ(xarray("c"), 4);
    EXPECT_EQ(xarray("\\c"), -1);
    EXPECT_EQ(xarray("cd"), -1);
}

TEST_F(Variables, Bounds) {
    struct Case {
        const char *ref;
        int rc, lo, hi;
    } cases[] = {
        {"\\&a[]", 2, -1, -1},      {"\\&a[2:5]", 2, 2, 5}, {"\\&b[3]", 3, 3, -1},
        {"\\&a[:5]", 2, -1, -1},    {"\\&a[1+1:2*3]", 2, 2, 6}, {"\\&a[x:3]", -1, -1, -1},
        {"\\&a[2:y]", -1, -1, -1},  {"\\%a", -1, -1, -1},
    };
    for (const auto &c : cases) {
        int lo = 0, hi = 0;
        EXPECT_EQ(arraybounds(c.ref, &lo, &hi), c.rc) << c.ref;
        EXPECT_EQ(lo, c.lo) << c.ref;
        EXPECT_EQ(hi, c.hi) << c.ref;
    }
}

TEST_F(Variables, AssignableNames) {
    dclarray('a', 2);
    struct Case {
        const char *name;
        int rc;
        const char *printed;
    } cases[] = {
        {"\\%x", 1, ""},
        {"\\&a[2]", 2, ""},
        {"\\&a[]", 0, ""},
        {"x", -9, "?Not a variable name - x\n"},
        {"\\%", -9, "?Incomplete variable name - \\%\n"},
        {"\\%xy", -9, "?Only one character after '%' in variable name, please\n"},
        {"\\&ab", -9, "?Array subscript expected - \\&ab\n"},
        {"\\&a[3]", -9, "?Array not declared or subscript out of range\n"},
        {"\\&b[1]", -9, "?Array not declared or subscript out of range\n"},
    };
    for (const auto &c : cases) {
        int v = 0, s = 0;
        Capture out;
        EXPECT_EQ(parsevar(c.name, &v, &s), c.rc) << c.name;
        EXPECT_EQ(out.text(), c.printed) << c.name;
    }
    EXPECT_NE(a_ptr[2], nullptr);   // a name check hides no array
}

TEST_F(Variables, NumericValuesAndIncrements) {
    int v = -1;
    EXPECT_EQ(incvar("\\%i", 1, 1), 0);   // undefined counts as 0
    EXPECT_EQ(value("\\%i"), "1");
    EXPECT_EQ(incvar("\\%i", 5, 0), 0);
    EXPECT_EQ(value("\\%i"), "-4");
    addmac("\\%w", "word");
    EXPECT_EQ(incvar("\\%w", 1, 1), -1);
    EXPECT_EQ(value("\\%w"), "word");
    addmac("\\%e", "2*3");
    EXPECT_EQ(varval("\\%e", &v), 0);
    EXPECT_EQ(v, 6);
    addmac("\\%m", "2147483647");
    EXPECT_EQ(incvar("\\%m", 1, 1), 0);   // wraps like the expression evaluator
    EXPECT_EQ(value("\\%m"), "-2147483648");
}

// A \%c variable's number is read from its text in place when that text is plain; each
// row beside the edge where the evaluator must read it instead.
TEST_F(Variables, NumbersOfLetterVariables) {
    const std::string zeros(28, '0');
    addmac("\\%b", "5");
    const struct {
        std::string text;   // the value of \%a, "" to leave it undefined
        int rc;
        int number;
    } cases[] = {
        {"", 0, 0},
        {"12", 0, 12},
        {"-7", 0, -7},
        {"\\%b", 0, 5},          // a reference: evaluated
        {"\\%b1", 0, 51},
        {"1.5", 0, 1},            // no numeral: read as an expression
        {"2*3", 0, 6},
        {"word", -1, 0},
        {zeros + "42", 0, 42},    // 30 characters
        {zeros + "042", 0, 42},   // 31: the evaluator's room
        {zeros + "0042", -1, 0},  // 32: more than a number can be
    };
    for (const auto &c : cases) {
        if (c.text.empty()) delmac("\\%a", 1);
        else addmac("\\%a", c.text.c_str());
        int v = 0;
        EXPECT_EQ(varval("\\%a", &v), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(v, c.number) << c.text;
        }
    }
}

}  // namespace
