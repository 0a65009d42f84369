// HELP: the topic tables against the tables they answer, the texts and refusals of the
// topics with behaviour of their own, the function-name forms and the pager's counts.
#include "cmdrun.h"
#include "commands/filecmd.h"
#include "commands/help.h"
#include "commands/set/setcmd.h"
#include "commands/transfer/transfer.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/globals.h"
#include "app/xopts.h"
#include "interp/builtins.h"
#include "interp/cmdloop.h"

#include "interp/cmdtab.h"
#include "ptydriver.h"

#include <gtest/gtest.h>
#include <cstring>
#include <set>
#include <string>
#include <strings.h>

namespace {

using cmdrun::dispatch;

struct Kind {
    const char *name;
    const helptopic *rows;
    int n;
    const keyword_entry *tab;
    int ntab;
};

std::vector<Kind> kinds() {
    return {{"commands", cmdhlp, ncmdhlp, cmdtab, ncmd},   {"set", sethlp, nsethlp, prmtab, nprm},
            {"remote", rmthlp, nrmthlp, remcmd, nrmt},     {"file", filhlp, nfilhlp, fctab, nfctab},
            {"functions", fnchlp, nfnchlp, fnctab, nfuncs}};
}

bool onlist(const char *w, const char *const *list, int n) {
    for (int i = 0; i < n; i++)
        if (!strcasecmp(w, list[i])) return true;
    return false;
}

// Rows are sorted, every topic is a word of the table it answers, and no two rows answer
// the same entry (the second would never be shown).
TEST(HelpTables, SortedAndEveryTopicAWordOfItsTable) {
    for (const Kind &k : kinds()) {
        std::set<int> seen;
        for (int i = 0; i < k.n; i++) {
            if (i) {
                EXPECT_LT(strcasecmp(k.rows[i - 1].word, k.rows[i].word), 0) << k.rows[i].word;
            }
            int idx = 0;
            EXPECT_GE(lookup(k.tab, k.rows[i].word, k.ntab, &idx), 0) << k.name << " " << k.rows[i].word;
            EXPECT_STRCASEEQ(k.tab[idx].word, k.rows[i].word) << k.name;
            EXPECT_TRUE(seen.insert(k.tab[idx].value).second) << "again: " << k.rows[i].word;
        }
    }
}

// Each row of the five tables has its text, or is one of those that have none.
TEST(HelpTables, EveryRowHasItsTextOrIsListedWithout) {
    const char *const nofunc[] = {"dimension", "b64encode", "b64decode", "word"};
    const char *const special[] = {"connect", "cq", "define", ".", "push", "run", "!", "@",
                                   "spawn", "remote", "set", "ftp", "function", "options",
                                   "extended-options", "HELP", "file", "fclose", "fcount",
                                   "fflush", "flist", "fopen", "fread", "frewind", "fseek",
                                   "fstatus", "fwrite"};
    for (const Kind &k : kinds()) {
        std::set<int> have;
        for (int i = 0; i < k.n; i++) {
            int idx = 0;
            have.insert(lookup(k.tab, k.rows[i].word, k.ntab, &idx));
        }
        for (int i = 0; i < k.ntab; i++) {
            const keyword_entry &r = k.tab[i];
            if (r.flags & KW_ABBREV || have.count(r.value)) continue;
            const std::string kind = k.name;
            bool without = (kind == "commands" && (r.word[0] == '_' || onlist(r.word, nohlpcmd, nnohlpcmd) ||
                                                   onlist(r.word, special, std::size(special)))) ||
                           (kind == "set" && (onlist(r.word, nohlpset, nnohlpset) ||
                                              r.value == XYLINE || r.value == XYFTP)) ||
                           (kind == "remote" && (r.value == 25 || r.value == 14)) ||
                           (kind == "functions" && onlist(r.word, nofunc, std::size(nofunc)));
            EXPECT_TRUE(without) << k.name << ": " << r.word;
        }
    }
}

class Help : public ::testing::Test {
  protected:
    cmdrun::Keep keep;
    void SetUp() override {
        cmdini();
        keep(nopush)(success)(cmd_rows)(xaskmore)(helpfile);
        xaskmore = 0;
        helpfile = nullptr;
    }
};

TEST_F(Help, TopicsAndRefusals) {
    struct { const char *cmd; std::string said; int rc; } cases[] = {
        {"help open",
         "\nSyntax:  OPEN mode filename\n  For use with READ and WRITE commands.  Open the local file in the\n"
         "  specified mode: READ, WRITE, or APPEND.  !READ and !WRITE mean to read\n"
         "  from or write to a system command rather than a file.  Examples:\n \n"
         "    OPEN READ oofa.txt\n    OPEN !READ sort foo.bar\n\n", 0},
        {"help pwd", "\nSyntax: PWD\n  Shows the current working directory.\n\n", 0},
        {"help login", "Sorry, help not available for \"login\"\n", 0},
        {"help set q8flag", "Not available - \"help set q8flag\"\n", 0},
        {"help remote cdup", "?Sorry, no help available - \"help remote cdup\"\n", -9},
        {"help function nosuch", "?No such function - \"nosuch\"\n", -9},
        {"help function b64encode", "Sorry, help not available for \"help function b64encode\"\n", 0},
        {"help fclose", "\nSyntax: FILE CLOSE <channel>\n  Closes the file on the given channel if it "
                        "was open.\n  Also see HELP FILE OPEN.  Synonym: FCLOSE.\n\n", 0},
        {"help options xy", "?A single character, please, or carriage to list them all.\n", -9},
        {"help pwd now", "?Not confirmed - now\n", -9},
    };
    for (auto &c : cases) {
        auto o = dispatch(c.cmd);
        EXPECT_EQ(o.said, c.said) << c.cmd;
        EXPECT_EQ(o.rc, c.rc) << c.cmd;
    }
    std::string status = dispatch("help function _status").said;
    EXPECT_EQ(status, "\n\\f_status(n1)\n  n1 = channel number.\nReturns number:\n"
                      "  Sum of open modes of channel n1: 1 = read; 2 = write; 4 = append, or:\n"
                      "  0 if not open.\n");
    success = 1;
    nopush = 1;
    EXPECT_EQ(dispatch("help !").said, "Sorry, help not available for \"help !\"\n");
    EXPECT_EQ(success, 0);
}

// 24 rows: a text of 30 one-line elements pauses after its 21st line; an element's inner
// line feeds count too.
TEST_F(Help, ThePagerCountsLineFeedsInsideElements) {
    keep(askmore_getc)(backgrd)(inserver);
    backgrd = 0;
    inserver = 0;
    xaskmore = 1;
    cmd_rows = 24;
    askmore_getc = [](int) { return static_cast<int>('y'); };
    std::vector<std::string> lines;
    for (int i = 1; i <= 30; i++) lines.push_back("line" + std::to_string(i));
    auto run = [&] {
        std::vector<const char *> v;
        for (auto &l : lines) v.push_back(l.c_str());
        v.push_back("");
        cmini(0);
        std::snprintf(cmdbuf, CMDBUFL, "\n");
        cmres();
        testsupport::Capture out;
        EXPECT_EQ(hmsga(v.data()), 0);
        return out.text();
    };
    std::string t = run();
    EXPECT_NE(t.find("line21\nmore? "), std::string::npos) << t;
    EXPECT_EQ(t.find("more? "), t.rfind("more? "));   // once: 9 lines are left
    lines[1] = "two\nthree\nfour";                     // 3 lines in one element
    t = run();
    EXPECT_NE(t.find("line19\nmore? "), std::string::npos) << t;
    askmore_getc = [](int) { return static_cast<int>('n'); };
    t = run();
    EXPECT_EQ(t.find("line20"), std::string::npos);
    EXPECT_TRUE(t.ends_with("more? \r\n")) << t;   // declined: no final line feed
}

}  // namespace
