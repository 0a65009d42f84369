// Arrays as scripts use them: DECLARE and UNDECLARE, the ARRAY operations with their
// refusals and the refusal of a dimension too large to allocate, and the orders of SORT.
#include "script_run.h"

#include <gtest/gtest.h>
#include <string>

using e2e::ScriptRun;

namespace {

// Prints elements 0..n of array a as "[e0][e1]...".
std::string dump(char a, int n) {
    std::string s = "echo ";
    // The upper bound is inclusive, so n + 1 elements are printed and a dump may go past the
    // dimension: an element that does not exist reads as empty, and dump('a', 1) after a destroy
    // gives "[][]". The std::string around the first literal is needed because a literal plus a
    // char would be pointer arithmetic.
    for (int i = 0; i <= n; i++) s += std::string("[\\&") + a + "[" + std::to_string(i) + "]]";
    return s + "\n";
}

// The script is one long chain: a step works on the arrays as the earlier steps left them, and the
// dump after it adds one line to the expected text. Moving a command changes the lines that follow
// it.
TEST(ScriptArrays, DeclareAndTheOperations) {
    ScriptRun s;
    // Where the declared size and the values differ, the size wins: \&b[5] with two words has
    // three empty elements, and c[2] given p q r drops r. A copied segment lands from element 1
    // on, so a[2:3] becomes e[1] and e[2], while a target of b[3] puts x, y z and w in b[3] to
    // b[5]. The resize to 2 discards those, and growing to 4 brings back empty elements.
    auto r = s.run("declare \\&a[] = x {y z} w\n" + dump('a', 3) +
                   "declare \\&b[5] one two\n" + dump('b', 5) +
                   "define \\%l c\n"
                   "declare \\&\\%l[2] p q r\n" + dump('c', 3) +
                   "array copy \\&a[] \\&d[]\n" + dump('d', 3) +
                   "array copy \\&a[2:3] \\&e[]\n" + dump('e', 2) +
                   "array copy \\&a[] \\&b[3]\n" + dump('b', 5) +
                   "array resize \\&b 2\n" + dump('b', 3) +
                   "array resize \\&b[4]\n" + dump('b', 4) +
                   "array set \\&b[2:3] set\n" + dump('b', 4) +
                   "array clear \\&b[3]\n" + dump('b', 4) +
                   "array link \\&l[] \\&a[]\n" + dump('l', 3) +
                   "declare \\&a[2] new\n" + dump('l', 2) +
                   "undeclare \\&l[]\n" + dump('a', 1) +
                   "array destroy \\&a[]\n" + dump('a', 1) +
                   "array destroy \\&a[]\n"
                   "status\n");
    // The last lines follow the link. Redeclaring \&a[] shows through \&l[] as "[][new][]", and
    // undeclaring the link leaves \&a[] with its value. After the destroy both elements read as
    // empty, and destroying the array a second time still counts as SUCCESS.
    EXPECT_EQ(r.output, "[][x][y z][w]\n"
                        "[][one][two][][][]\n"
                        "[][p][q][]\n"
                        "[][x][y z][w]\n"
                        "[][y z][w]\n"
                        "[][one][two][x][y z][w]\n"
                        "[][one][two][]\n"
                        "[][one][two][][]\n"
                        "[][one][set][set][]\n"
                        "[][one][set][][]\n"
                        "[][x][y z][w]\n"
                        "[][new][]\n"
                        "[][new]\n"
                        "[][]\n"
                        " SUCCESS\n");
}

TEST(ScriptArrays, Refusals) {
    ScriptRun s;
    auto r = s.run("declare \\&a[3] x\n"
                   "declare \\&a[1:2]\n"
                   "declare 3x\n"
                   "array resize \\&q 3\n"
                   "array resize \\&a[1:2]\n"
                   "array resize \\&a\n"
                   "array copy \\&q[] \\&r[]\n"
                   "array set \\&q[] v\n"
                   "array destroy \\&a[2]\n"
                   "array link \\&a[] \\&b[]\n"
                   "array link \\&l[] \\&q[]\n"
                   "array link \\&l[2] \\&a[]\n"
                   "array link \\&l[] \\&a[]\n"
                   "array link \\&m[] \\&l[]\n"
                   "array clear \\&@[]\n"
                   "array frob\n"
                   "echo [\\&a[1]]\n");
    auto f = [&](const char *m, int line) { return s.failed(m, line); };
    EXPECT_EQ(r.output, f("?Segment notation not allowed in array declarations", 2) +
                            f("?Bad array name - \"3x\"", 3) +
                            f("?Array not declared - \"\\&q\"", 4) +
                            f("?Array segments not allowed for this operation", 5) +
                            f("?New size required", 6) +
                            f("?Array not declared - \"\\&q[]\"", 7) +
                            f("?Array \\&q[] is not declared", 8) +
                            f("?Partial arrays can not be destroyed", 9) +
                            f("?Array already exists: \\&a[]", 10) +
                            f("?Array is not declared: \\&q[]", 11) +
                            f("?Sorry, whole arrays only: \\&l[2]", 12) +
                            f("?Links to links not allowed: \\&l[]", 14) +
                            f("?Sorry, \\&@[] is read-only", 15) +
                            f("\a?No keywords match - frob", 16) + "[x]\n");
}

// A dimension whose vector could not be allocated is refused before anything changes.
TEST(ScriptArrays, OverflowingDimensionsAreRefused) {
    ScriptRun s;
    // Elements count from 0, so a dimension of 2147483647 needs 2147483648 entries, one more than
    // a signed 32-bit int can hold. DECLARE, RESIZE and the target range of COPY are tried in
    // turn, since a size can come in through any of them.
    auto r = s.run("declare \\&a[2] keep\n"
                   "declare \\&a[2147483647]\n"
                   "declare \\&b[2000000000] x\n"
                   "array resize \\&a 2147483647\n"
                   "array copy \\&a[] \\&c[1:2147483647]\n"
                   "echo [\\&a[1]] [\\&b[1]]\n");
    auto f = [&](int line) { return s.failed("?Memory allocation error", line); };
    // "keep" shows that redeclaring \&a[] with an impossible size did not first throw away the old
    // array, and the empty pair that \&b[] was not left half declared.
    EXPECT_EQ(r.output, f(2) + f(3) + f(4) + f(5) + "[keep] []\n");
}

// Since \&t[] starts as 1..6, its final contents give the old position of the element now beside
// it, if it was sorted along. In "10 100 9 ... / 1 5 2 ..." the 100 came from position 5. When
// \&t[] is not named in the command it has to stay 1..6.
struct SortCase {
    const char *command;
    const char *expected;   // \&s[1..6] and \&t[1..6] after the command
};

// \&s[] holds 10 9 Banana apple 100 Cherry, \&t[] the positions 1..6.
const SortCase sorts[] = {
    {"sort \\&s[]", "10 100 9 apple Banana Cherry / 1 2 3 4 5 6"},
    {"sort /reverse \\&s[]", "Cherry Banana apple 9 100 10 / 1 2 3 4 5 6"},
    {"sort /case \\&s[]", "10 100 9 Banana Cherry apple / 1 2 3 4 5 6"},
    {"sort /case:off \\&s[]", "10 100 9 apple Banana Cherry / 1 2 3 4 5 6"},
    {"sort /numeric \\&s[1:2]", "9 10 Banana apple 100 Cherry / 1 2 3 4 5 6"},
    {"sort /numeric /reverse /range:1:2 \\&s[]", "10 9 Banana apple 100 Cherry / 1 2 3 4 5 6"},
    {"sort /range:3:6 \\&s[] \\&t[]", "10 9 100 apple Banana Cherry / 1 2 5 4 3 6"},
    {"sort /key:2 \\&s[4:6] \\&t[]", "10 9 Banana 100 Cherry apple / 1 2 3 5 6 4"},
    {"sort \\&s[] \\&t[]", "10 100 9 apple Banana Cherry / 1 5 2 4 3 6"},
    {"sort \\&s[] \\&s[]", "10 100 9 apple Banana Cherry / 1 2 3 4 5 6"},
    {"sort /reverse \\&t[] \\&s[]", "Cherry 100 apple Banana 9 10 / 6 5 4 3 2 1"},
};

// The plain order compares text without regard to case, so 100 comes before 9, and /case puts the
// capitals before apple. With /key:2 the comparison starts at the second character: of apple, 100
// and Cherry it sees "pple", "00" and "herry", which gives 100 Cherry apple. Elements outside a
// range or segment keep their places.
TEST(ScriptArrays, SortOrders) {
    for (const auto &c : sorts) {
        // A new run for each case, with both arrays declared again, keeps one sort from feeding
        // the next.
        ScriptRun s;
        auto r = s.run(std::string("declare \\&s[] = 10 9 Banana apple 100 Cherry\n"
                                   "declare \\&t[] = 1 2 3 4 5 6\n") +
                       c.command +
                       "\necho \\&s[1] \\&s[2] \\&s[3] \\&s[4] \\&s[5] \\&s[6] /"
                       " \\&t[1] \\&t[2] \\&t[3] \\&t[4] \\&t[5] \\&t[6]\n");
        EXPECT_EQ(r.output, std::string(c.expected) + "\n") << c.command;
    }
}

TEST(ScriptArrays, SortNumericReversePutsTenBeforeNine) {
    ScriptRun s;
    // Compared as text, the reverse order would be 9 25 100 10 1, so the expected line proves that
    // /numeric still holds when /reverse is written before it. The command goes through ARRAY SORT
    // here rather than plain SORT.
    auto r = s.run("declare \\&a[] = 9 10 1 100 25\n"
                   "array sort /reverse /numeric \\&a[]\n"
                   "echo \\&a[1] \\&a[2] \\&a[3] \\&a[4] \\&a[5]\n");
    EXPECT_EQ(r.output, "100 25 10 9 1\n");
}

TEST(ScriptArrays, SortRefusals) {
    ScriptRun s;
    auto r = s.run("declare \\&a[] = b a\n"
                   "declare \\&b[1] x\n"
                   "sort\n"
                   "sort \\&z[]\n"
                   "sort foo\n"
                   "sort \\&a[1:3]\n"
                   "sort /range:2:1 \\&a[]\n"
                   "sort /range:x \\&a[]\n"
                   "sort /numeric:1 \\&a[]\n"
                   "sort \\&a[] \\&b[]\n"
                   "echo \\&a[1] \\&a[2]\n");
    auto f = [&](const char *m, int line) { return s.failed(m, line); };
    EXPECT_EQ(r.output, f("?Array name required", 3) + f("?Array not declared: \\&z[]", 4) +
                            f("?Bad array name: foo", 5) +
                            f("?range 1:3 exceeds array dimension 2", 6) +
                            f("?Bad range: 2:1", 7) + f("?Not numeric: x", 8) +
                            f("?This switch does not take arguments", 9) +
                            f("?Array \\&b[] smaller than \\&a[]", 10) + "b a\n");
}

// ARRAY LINK of a LOCAL array to the caller's array of the same name: changes made
// through it survive the macro, and the caller's array is whole again afterwards.
TEST(ScriptArrays, LinkToTheCallersArray) {
    ScriptRun s;
    // The resize has to come before the define, because the caller's array has two elements and
    // \&a[3] would be out of range. The dump runs after mymac has returned, so "three" can only
    // have got there through the link.
    auto r = s.run("declare \\&a[] = one two\n"
                   "define mymac { local \\&a[], array link \\&a[] \\&a[], echo in [\\&a[2]],"
                   " array resize \\&a 3, define \\&a[3] three }\n"
                   "mymac\n" + dump('a', 3));
    EXPECT_EQ(r.output, "in [two]\n[][one][two][three]\n");
}

// A negative dimension, written or evaluated, declares nothing and fails.
TEST(ScriptArrays, NegativeDimensionFails) {
    ScriptRun s;
    // The -5 is written out, while the -1 comes from \%n and is followed by a value. The last
    // declaration reuses the name without brackets' contents and succeeds, so the two failures
    // leave nothing in its way.
    auto r = s.run("declare \\&i[-5]\nstatus\ndefine \\%n -1\ndeclare \\&i[\\%n] = a\nstatus\n"
                   "declare \\&i[] = b\nstatus\necho [\\&i[1]]\n");
    EXPECT_EQ(r.output, "?Declare failed\n FAILURE\n?Declare failed\n FAILURE\n SUCCESS\n[b]\n");
}

// LOCAL takes a mix of names, an array written without brackets among them; a bad array
// name costs only itself.  All come back when the macro returns.
TEST(ScriptArrays, LocalMixOfNames) {
    ScriptRun s;
    // \&q[] has one element outside and two inside, so the empty \&q[2] at the end shows that the
    // old array came back whole and not just its first value. In m2 the bad name \&1 stands before
    // \%a, yet \%a is made local all the same: A3 is gone after the return and the status is
    // SUCCESS.
    auto r = s.run("define \\%a A1\ndefine mx M1\ndeclare \\&q[] = Q1\n"
                   "define m1 { local \\%a mx \\&q, status, define \\%a A2, define mx M2,"
                   " declare \\&q[] = Q2 Q3, echo in [\\%a] [\\m(mx)] [\\&q[1]] [\\&q[2]] }\n"
                   "m1\necho out [\\%a] [\\m(mx)] [\\&q[1]] [\\&q[2]]\n"
                   "define m2 { local \\&1 \\%a, status, define \\%a A3 }\nm2\necho [\\%a]\n");
    EXPECT_EQ(r.output, " SUCCESS\nin [A2] [M2] [Q2] [Q3]\nout [A1] [M1] [Q1] []\n"
                        " SUCCESS\n[A1]\n");
}

}  // namespace
