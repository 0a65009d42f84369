// The keyword tables of the transfer commands: the switches of SEND, MSEND, GET and
// RECEIVE, their value tables, and the REMOTE subcommands.  Each table is sorted by word
// ignoring case (the lookup depends on it; a unit test checks it).  A switch's value is
// its slot in the command's switch array; GET and RECEIVE give the switches they share
// with SEND the same slots.
#include "commands/transfer/transfer.h"

#include <iterator>

namespace {
constexpr int T = KW_ARG, I = KW_INVISIBLE, A = KW_ABBREV | KW_INVISIBLE, S = KW_NOPUSH;
// Only login and its short forms in remcmd carry this flag.
constexpr int R = KW_NORECALL;   // the line may carry a password
}

// Words that share a slot are one switch to the handler: /since fills the slot of /after, and
// /subject that of /as-name, so a mail subject arrives as SND_ASN. The short rows settle prefixes
// that fit several words: /b could be /before or /binary and gets SND_BIN, while /su and /sub
// could be /subdirectories or /subject and get SND_ASN. Those two repeat the T of /subject because
// a value follows them as well.
const keyword_entry sndtab[] = {
    {"/after", SND_AFT, T},
    {"/array", SND_ARR, T},
    {"/as-name", SND_ASN, T},
    {"/b", SND_BIN, A},
    {"/before", SND_BEF, T},
    {"/binary", SND_BIN, 0},
    {"/c", SND_CMD, A},
    {"/calibrate", SND_CAL, I | T},
    {"/command", SND_CMD, S},
    {"/delete", SND_DEL, 0},
    {"/dotfiles", SND_DOT, 0},
    {"/except", SND_EXC, T},
    {"/filenames", SND_NAM, T},
    {"/filter", SND_FLT, T | S},
    {"/followlinks", SND_LNK, 0},
    {"/image", SND_BIN, I},
    {"/larger-than", SND_LAR, T},
    {"/listfile", SND_FIL, T},
    {"/mail", SND_MAI, T},
    {"/move-to", SND_MOV, T},
    {"/nobackupfiles", SND_NOB, 0},
    {"/nodotfiles", SND_NOD, 0},
    {"/nofollowlinks", SND_NLK, 0},
    {"/not-after", SND_NAF, T},
    {"/not-before", SND_NBE, T},
    {"/pathnames", SND_PTH, T},
    {"/print", SND_PRI, T},
    {"/protocol", SND_PRO, T},
    {"/quiet", SND_SHH, 0},
    {"/recover", SND_RES, 0},
    {"/recursive", SND_REC, 0},
    {"/rename-to", SND_REN, T},
    {"/since", SND_AFT, I | T},
    {"/smaller-than", SND_SMA, T},
    {"/starting-at", SND_STA, T},
    {"/su", SND_ASN, A | T},
    {"/sub", SND_ASN, A | T},
    {"/subdirectories", SND_REC, I},
    {"/subject", SND_ASN, T},
    {"/text", SND_TXT, 0},
    {"/transparent", SND_XPA, 0},
    {"/type", SND_TYP, T},
    {"", 0, 0},
};
// The empty last row ends the table and is not counted, hence the minus one. The count is taken
// here because transfer.h declares the arrays without a size, so std::size cannot work on them
// elsewhere. That header must stay included: its extern declarations give these const objects
// external linkage.
const int nsndtab = static_cast<int>(std::size(sndtab)) - 1;

// MSEND has no /as-name, yet /subject still fills SND_ASN. There are no short-form rows here, so
// /b has no entry of its own and fits both /before and /binary. The list file switch is spelled
// /list, not /listfile, with the same slot.
const keyword_entry msndtab[] = {
    {"/after", SND_AFT, T},
    {"/before", SND_BEF, T},
    {"/binary", SND_BIN, 0},
    {"/delete", SND_DEL, 0},
    {"/except", SND_EXC, T},
    {"/filenames", SND_NAM, T},
    {"/followlinks", SND_LNK, 0},
    {"/image", SND_BIN, I},
    {"/larger-than", SND_LAR, T},
    {"/list", SND_FIL, T},
    {"/mail", SND_MAI, T},
    {"/move-to", SND_MOV, T},
    {"/nofollowlinks", SND_NLK, 0},
    {"/not-after", SND_NAF, T},
    {"/not-before", SND_NBE, T},
    {"/pathnames", SND_PTH, T},
    {"/print", SND_PRI, T},
    {"/protocol", SND_PRO, T},
    {"/quiet", SND_SHH, 0},
    {"/recover", SND_RES, 0},
    {"/rename-to", SND_REN, T},
    {"/since", SND_AFT, I | T},
    {"/smaller-than", SND_SMA, T},
    {"/starting-at", SND_STA, T},
    {"/subject", SND_ASN, T},
    {"/text", SND_TXT, 0},
    {"/transparent", SND_XPA, 0},
    {"/type", SND_TYP, T},
    {"", 0, 0},
};
const int nmsndtab = static_cast<int>(std::size(msndtab)) - 1;

// /calibrate takes no value here, unlike in sndtab, so a handler shared with SEND cannot count on
// a text in SND_CAL.
const keyword_entry gettab[] = {
    {"/as-name", SND_ASN, T},
    {"/binary", SND_BIN, 0},
    {"/calibrate", SND_CAL, I},
    {"/command", SND_CMD, S},
    {"/delete", SND_DEL, 0},
    {"/except", SND_EXC, T},
    {"/filenames", SND_NAM, T},
    {"/filter", SND_FLT, T | S},
    {"/image", SND_BIN, I},
    {"/move-to", SND_MOV, T},
    {"/pathnames", SND_PTH, T},
    {"/pipes", SND_PIP, T | S},
    {"/quiet", SND_SHH, 0},
    {"/recover", SND_RES, 0},
    {"/recursive", SND_REC, 0},
    {"/rename-to", SND_REN, T},
    {"/subdirectories", SND_REC, I},
    {"/text", SND_TXT, 0},
    {"/transparent", SND_XPA, 0},
    {"", 0, 0},
};
const int ngettab = static_cast<int>(std::size(gettab)) - 1;

// Compared with gettab this adds /protocol and leaves out /delete, /recover and /subdirectories.
// No word here leads to SND_DEL or SND_RES, so parsing RECEIVE's switches leaves those slots at
// their initial {NULL, -1}.
const keyword_entry rcvtab[] = {
    {"/as-name", SND_ASN, T},
    {"/binary", SND_BIN, 0},
    {"/calibrate", SND_CAL, I},
    {"/command", SND_CMD, S},
    {"/except", SND_EXC, T},
    {"/filenames", SND_NAM, T},
    {"/filter", SND_FLT, T | S},
    {"/image", SND_BIN, I},
    {"/move-to", SND_MOV, T},
    {"/pathnames", SND_PTH, T},
    {"/pipes", SND_PIP, T | S},
    {"/protocol", SND_PRO, T},
    {"/quiet", SND_SHH, 0},
    {"/recursive", SND_REC, 0},
    {"/rename-to", SND_REN, T},
    {"/text", SND_TXT, 0},
    {"/transparent", SND_XPA, 0},
    {"", 0, 0},
};
const int nrcvtab = static_cast<int>(std::size(rcvtab)) - 1;

// Values are rows of ptab.
const keyword_entry protos[] = {
    {"g", 4, A},
    {"other", 6, 0},
    {"tolvex", 0, 0},
    {"x", 1, A},
    {"xmodem", 1, 0},
    {"xmodem-crc", 2, 0},
    {"y", 3, A},
    {"ymodem", 3, 0},
    {"ymodem-g", 4, 0},
    {"zmodem", 5, 0},
    {"", 0, 0},
};
// In protos the values follow ptab's row order, not the alphabet, so reordering ptab means
// renumbering them. Row 0 is a valid choice, not a sign of "none given". The letter x picks xmodem
// (1) rather than xmodem-crc (2), and g picks ymodem-g (4).
const int nprotokw = static_cast<int>(std::size(protos)) - 1;

const keyword_entry pathtab[] = {
    {"absolute", 2, 0}, {"none", 0, I}, {"off", 0, 0}, {"on", 2, I}, {"relative", 1, 0},
    {"", 0, 0},
};
const int npathtab = static_cast<int>(std::size(pathtab)) - 1;

// Numbers agree with pathtab, plus auto as 4, the value ftreset puts into fnrpath when autopath is
// set.
const keyword_entry rpathtab[] = {
    {"absolute", 2, 0}, {"auto", 4, 0}, {"none", 0, I}, {"off", 0, 0}, {"on", 2, I},
    {"relative", 1, 0}, {"", 0, 0},
};
const int nrpathtab = static_cast<int>(std::size(rpathtab)) - 1;

const keyword_entry fntab[] = {
    {"converted", 1, 0}, {"literal", 0, 0}, {"standard", 1, I}, {"", 0, 0},
};
const int nfntab = static_cast<int>(std::size(fntab)) - 1;

// The numbers are those of sendlist_node's mode: 0 text, 1 binary.
const keyword_entry fttab[] = {
    {"ascii", 0, I}, {"binary", 1, 0}, {"text", 0, 0}, {"", 0, 0},
};
const int nfttab = static_cast<int>(std::size(fttab)) - 1;

// Extends fttab's numbering with all as 2, which is not a transfer mode and must not be stored as
// one.
const keyword_entry txtbin[] = {
    {"all", 2, 0}, {"binary", 1, 0}, {"text", 0, 0}, {"", 0, 0},
};
const int ntxtbin = static_cast<int>(std::size(txtbin)) - 1;

// REMOTE subcommands; the values are the REMOTE codes the dispatcher's R-words use too.
const keyword_entry remcmd[] = {
    {"as", 21, A},      {"asg", 21, I},      {"assign", 21, 0},  {"cd", 1, 0},
    {"cdup", 25, I},    {"copy", 0, 0},      {"cwd", 1, I},      {"delete", 2, 0},
    {"directory", 3, 0}, {"e", 24, A},       {"erase", 2, I},    {"exit", 24, 0},
    {"help", 4, 0},     {"host", 5, 0},      {"l", 7, A | R},    {"lo", 7, A | R},
    {"log", 7, A | R},  {"login", 7, R},     {"logout", 8, 0},   {"mkdir", 22, 0},
    {"print", 12, 0},   {"pwd", 19, 0},      {"query", 20, 0},   {"rename", 13, 0},
    {"rmdir", 23, 0},   {"set", 14, 0},      {"space", 15, 0},   {"tolvex", 6, 0},
    {"type", 17, 0},    {"who", 18, 0},      {"", 0, 0},
};
// In remcmd, l, lo and log fit both login and logout and are given to login (7); they repeat R
// since a password may follow the short form too. Likewise e means exit (24), not erase (2). Code
// 0 is copy, so zero cannot stand for "no subcommand".
const int nrmt = static_cast<int>(std::size(remcmd)) - 1;
