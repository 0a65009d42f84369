// The help texts and the topic tables of HELP (commands/help.cpp), one table per kind of
// topic, each sorted by word.  A text's lines are separated by line feeds; the pager counts
// them.  Topics the tables do not name have no help.
#include "commands/help.h"

#include <iterator>

// What HELP says when the user has still to choose a topic: it names the other ways in (INTRO,
// LICENSE, HELP SET, HELP REMOTE, HELP FUNCTION, NEWS, SUPPORT, HELP OPTIONS). A new kind of topic
// is found from here only if a line for it is added. The neighbouring literals join into one
// string of 11 lines with 10 line feeds; the last line has none, because line feeds separate lines
// and do not end them. A namespace-level const is private to its source file in C++ unless
// declared extern before, so this name links elsewhere only because commands/help.h, which
// declares it, is included above.
const char *const tophlp =
    "  To exit from Tolvex, type EXIT or QUIT.\n"
    "  To get started, type INTRO for an introduction.\n"
    "  For the licence of the program, type LICENSE.\n"
    "  For help with a command, type HELP and the command's name; HELP SET for the\n"
    "  settings, HELP REMOTE for the REMOTE commands, HELP FUNCTION for functions.\n"
    "  The manual page is shown by the MANUAL command.\n"
    "  For what is new in this version, type NEWS.\n"
    "  For technical support, type SUPPORT.\n"
    " \n"
    "  At the prompt, type ? at any point to see what may come next, and press\n"
    "  Tab or Esc to complete a word.  HELP OPTIONS tells the command-line options.";
// CONNECT has no row in cmdhlp, so this is the text to edit for CONNECT, C and CQ alike. It speaks
// of "the escape character" without naming the key, because SET ESCAPE-CHARACTER can change it.
// The initial key, Ctrl-\, is named in introtxt and in the escape-character row of sethlp, so a
// new default has to be written in those two places and not here. The letter C has two meanings in
// the text: at the prompt it is short for CONNECT, after the escape character it leads back to the
// prompt.
const char *const hmxxcon =
    "Syntax: CONNECT (or C, or CQ) [ switches ]\n"
    "  Connects your terminal to the line or host of SET LINE or SET HOST, so that\n"
    "  what you type goes to the other side and what it sends is shown.  To get\n"
    "  back to the prompt, type the escape character and then C.  Type the escape\n"
    "  character and ? for the other things it can do.  CQ connects quietly.\n"
    "  Switches: /QUIETLY, /TRIGGER:text.";
// DEFINE has no row in cmdhlp, while its evaluating partner ASSIGN has one there under the word
// "asg"; the two texts refer to each other and have to agree. The difference they explain is the
// time of evaluation: if \%1 holds 5, DEFINE x \%1 stores the three characters \%1, while ASSIGN x
// \%1 stores 5. An empty definition is not stored as an empty value but removes the name, which is
// also what the undefine row describes.
const char *const hxxdef =
    "Syntax: DEFINE name [ definition ]\n"
    "  Defines a macro or variable, without evaluating the definition; an empty\n"
    "  definition removes it.  Also see ASSIGN, which evaluates.";
// Covers the commands that begin with a period. The number of colons before the equals sign picks
// the long command: none is DEFINE, one is ASSIGN, two is EVALUATE. So .n = 1+2 keeps the text
// 1+2, while .n ::= 1+2 stores 3. The rules behind the three forms are told in hxxdef and in the
// asg and evaluate rows of cmdhlp; if one of those commands changes its meaning, its short form
// changes with it and this text has to follow.
const char *const hxxdot =
    "Syntax: .name = definition, or: .name := expression, or: .name ::= expression\n"
    "  Short forms of DEFINE (=), ASSIGN (:=) and EVALUATE (::=).";
// One text for four spellings: PUSH opens a shell that lasts until EXIT is typed in it, while RUN,
// ! and @ run one command and come back. The spawn row of cmdhlp describes the same commands more
// briefly, so a change here has to be made there too. EXEC is a different matter and has its own
// row, because it replaces the program and there is nothing to come back to. The ! of !READ and
// !WRITE belongs to OPEN and is explained in the open row.
const char *const hxxshe =
    "Syntax: PUSH, or: RUN command (also ! command, @ command)\n"
    "  PUSH starts the system's shell; EXIT in the shell returns here.  RUN, ! and @\n"
    "  run one system command.";
// Explains SET as a whole; the single parameters are in sethlp. The text keeps two lists apart on
// purpose: SET ? shows the parameters that exist, HELP SET ? those that HELP explains. They differ
// by words such as the ones in nohlpset, for example "hints" or "eof", which are parameters
// without a help text. Unlike the rows of sethlp this text has no "Syntax:" line, and each of its
// lines is indented by two blanks.
const char *const hmhset =
    "  The SET command establishes communication, file, scripting, or other\n"
    "  parameters.  The HELP SET command explains them.  Type SET ? to see a list\n"
    "  of the parameters, and HELP SET ? to see a list of the ones HELP explains;\n"
    "  HELP SET name explains one.";
// Introduces REMOTE as a whole; the single requests are in rmthlp, and REMOTE SET in hrset. The
// R-words are commands of their own with rows in cmdhlp, which say little more than which REMOTE
// request they stand for. The list here uses abbreviations: RDIR and RDEL are filed there as
// "rdirectory" and "rdelete". Where the request goes, to a file-transfer server or to an FTP
// server, is decided by SET GET-PUT-REMOTE, which has its row in sethlp.
const char *const hmhrmt =
    "  The REMOTE command sends a request to a server of the file-transfer\n"
    "  protocol (or, with GET-PUT-REMOTE, to an FTP server).  Type REMOTE ? for the\n"
    "  requests and HELP REMOTE name for one.  Short forms: RCD, RDIR, RDEL, RHOST,\n"
    "  RPWD, RTYPE, RWHO and the other R-words.";
// The summary of the FILE family, with the details of each operation in filhlp. It names ten
// operations with their one-word forms, and filhlp has the same ten, so an operation added to one
// must be added to the other. The twelve functions named here are likewise the twelve rows of
// fnchlp whose words begin with an underscore. The doubled backslashes matter: "\\v" prints as \v
// and "\\f" as \f, while a single backslash would compile without an error and put a vertical tab
// or a form feed into the text.
const char *const hxxfile =
    "Syntax: FILE operation arguments\n"
    "  Scripts read and write local files on numbered channels.  Operations, each\n"
    "  also a word of its own:\n"
    "    FILE OPEN    (FOPEN)     FILE CLOSE  (FCLOSE)   FILE READ   (FREAD)\n"
    "    FILE WRITE   (FWRITE)    FILE REWIND (FREWIND)  FILE LIST   (FLIST)\n"
    "    FILE FLUSH   (FFLUSH)    FILE SEEK   (FSEEK)    FILE STATUS (FSTATUS)\n"
    "    FILE COUNT   (FCOUNT)\n"
    "  Variables: \\v(f_count), \\v(f_error), \\v(f_max).\n"
    "  Functions: \\f_eof(), \\f_errmsg(), \\f_getchar(), \\f_getline(), \\f_getblock(),\n"
    "  \\f_handle(), \\f_line(), \\f_pos(), \\f_putchar(), \\f_putline(), \\f_putblock(),\n"
    "  \\f_status().\n"
    "  Type HELP FILE and an operation for its details.";
// REMOTE SET has no row in rmthlp; this text stands in for one, and the rset row of cmdhlp leads
// to the same request. A word in front of parentheses takes one of the words inside before the
// value, so REMOTE SET FILE COLLISION needs a value after COLLISION. The values are not given
// here: they are those of the matching SET parameters in sethlp. Two of these are filed under
// other names, RETRY as "retry-limit" and WINDOW-SLOTS as "window-size".
const char *const hrset =
    "Syntax: REMOTE SET parameter value\n"
    "  Asks the server to change one of its settings:\n"
    "    ATTRIBUTES, BLOCK-CHECK, FILE (TYPE, NAMES, COLLISION, CHARACTER-SET,\n"
    "    INCOMPLETE, RECORD-LENGTH), INCOMPLETE, MATCH, RECEIVE (PACKET-LENGTH,\n"
    "    TIMEOUT), RETRY, SERVER (IDLE-TIMEOUT, TIMEOUT), TRANSFER (CHARACTER-SET,\n"
    "    MODE), WINDOW-SLOTS.";
// The function \fword has no row in fnchlp, so its text is changed here. Word numbers start at 1
// and run backwards when negative: in "one two three", 2 gives "two" and -1 gives "three". The
// setting n2 decides what neighbouring break characters mean. With a colon as the break character,
// "a::b" has the words "a" and "b", so word 2 is "b"; with n2 = 1 there is an empty word between
// the colons and word 2 is empty. Arguments go by position, as the nested brackets show, so n3 can
// be given only after places for s2, s3 and n2.
const char *const hmfword =
    "\\fword(s1,n1[,s2[,s3[,n2[,n3]]]])\n"
    "  s1 = string.\n"
    "  n1 = word number (1 = first; negative counts from the end).\n"
    "  s2 = break characters (default: blanks and most punctuation).\n"
    "  s3 = characters to keep as part of words.\n"
    "  n2 = 1 to treat adjacent break characters as separating empty words.\n"
    "  n3 = 1 to keep quoted groups together.\n"
    "Returns string:\n"
    "  Word number n1 of s1.\n"
    "  Also see \\fsplit().";
// The text of INTRO itself; the INTRO row of cmdhlp only says what the command is for. It is one
// string of 19 lines, four of them a single blank that sets the groups apart. The lines are broken
// by hand and stay below 80 columns. That matters for paging, since lines are counted by their
// line feeds: a line so long that the terminal wraps it would fill two rows but count as one. The
// doubled backslash in "Ctrl-\\" prints as one. The example commands are meant to be typed as they
// stand, so they have to stay valid.
const char *const introtxt =
    "Welcome to Tolvex, a communications program that makes connections over\n"
    "serial lines, modems, the network (Telnet, rlogin, TCP sockets), pseudo-\n"
    "terminals and pipes, transfers files with its own error-correcting protocol,\n"
    "and runs scripts.\n"
    " \n"
    "Editing commands: type ? to see what may come next, Tab or Esc to complete a\n"
    "word, Ctrl-U to erase the line, Ctrl-W a word, Ctrl-P and Ctrl-N to recall\n"
    "earlier commands.\n"
    " \n"
    "Basic commands: HELP, EXIT, SHOW, SET, CD, DIRECTORY, TYPE, TAKE.\n"
    "File transfer: SEND, RECEIVE, GET, SERVER, FINISH, BYE, REMOTE, STATISTICS.\n"
    "Tuning: FAST, CAUTIOUS, ROBUST, SET WINDOW-SIZE, SET RECEIVE PACKET-LENGTH.\n"
    " \n"
    "A serial connection: SET LINE /dev/ttyS0, SET SPEED 115200, CONNECT.\n"
    "A dialled one: SET MODEM TYPE name, SET LINE device, DIAL number.\n"
    "A network one: TELNET host, or SET HOST host port, then CONNECT.\n"
    "Back from CONNECT: type the escape character (Ctrl-\\ at first) and then C.\n"
    " \n"
    "Read further: HELP and a command, HELP SET, NEWS, and the manual (MANUAL).";
// The text of NEWS; the news row of cmdhlp only describes the command. It speaks of "this version"
// without a number, so its items hold only for the program they are built into and have to be
// replaced, not just added to, when the version changes. Each item is a single line that begins
// with a period and names the commands to look up; how they work is told in the rows for open,
// enable, disable, check, bug and save, and in hxxfile and filhlp. The string has six lines and
// therefore five line feeds.
const char *const newstxt =
    "What is new in this version of Tolvex:\n"
    "  . FILE channels for scripts (FILE OPEN, READ, WRITE, SEEK, COUNT ...).\n"
    "  . OPEN on files, commands and connections.\n"
    "  . Server permissions with ENABLE and DISABLE, binding in the service daemon.\n"
    "  . CHECK, BUG, SAVE KEYMAP and SAVE COMMAND HISTORY.\n"
    "  . Help for every command, parameter, REMOTE request and function.";

// The overview of HELP OPTIONS.
const char *const cmdlhlp[] = {
    "Command-line options: tolvex [ filename ] [ -x arg [ -x arg ... ] ] [ = text ]",
    "  filename  a command file to take first, instead of the initialization file;",
    "  -x arg    an option letter, with an argument where it takes one;",
    "  = text    the rest of the command line goes into \\%1, \\%2, ... untouched.",
    "  Action options (-s, -r, -g, -x, -f, -k and others) make the program do one",
    "  thing and exit; the others set it up for what follows.  --name[:value] are",
    "  the extended options (HELP EXTENDED-OPTIONS).",
    " ",
    "  HELP OPTIONS ALL lists every option; HELP OPTIONS x shows option x.",
    "",
};

// Besides these, the words that begin with "_".
const char *const nohlpcmd[] = {"LICENSE", "redo", "login", "pty", "else", "cls", "lineout",
                                "^", "{", "copyright", "debug", "nolocal", "nopush", "passive",
                                "rcdup", "rr", "site", "terminal", "undcl", "undeclare"};
// Comes to 20, and counts only the words that are spelled out; those that begin with "_" are a
// rule and not entries, so code that uses the list must test for the underscore itself. The count
// follows the list when a word is added or removed. It also follows a slip: if the comma between
// "rr" and "site" were lost, the compiler would join them to "rrsite" without an error and the
// count would be 19.
const int nnohlpcmd = static_cast<int>(std::size(nohlpcmd));
// The SET parameters without a row in sethlp; a parameter that is given a text there has to be
// taken off this list, or the two contradict each other. The words hold for SET alone: "evaluate"
// is listed here but has help as a command and as a function, and "login" is explained as a REMOTE
// request. In the same way "debug" and "terminal" are on the list for commands and yet have rows
// in sethlp. The order is not alphabetical, so a lookup has to walk through the entries and can
// not halve the range.
const char *const nohlpset[] = {"login", "startup-file", "destination", "eof", "flag",
                                "q8flag", "f-ack-bug", "hints", "evaluate", "f-ack-path",
                                "syslog", "qnx-port-lock", "sexpression"};
// Comes to 13. It has to stand below the list, because the number of elements is known only once
// the initializer has been read; the header declares the array with empty brackets, which tells
// other source files its element type but not its length.
const int nnohlpset = static_cast<int>(std::size(nohlpset));

const helptopic cmdhlp[] = {
    {"#",
     "Syntax: COMMENT text\n"
     "  Does nothing; the text is a remark.  A line that begins with # or ; is\n"
     "  a comment too, and ; begins a trailing comment after a blank."},
    {"(",
     "Syntax: (operator operand ...)\n"
     "  An S-expression: arithmetic and assignments in prefix form, for example\n"
     "  (setq a (+ b 1)).  The value is shown at the prompt and kept in \\v(sexpression)."},
    {":",
     "Syntax: :label\n"
     "  Marks a place for GOTO."},
    {"<",
     "Syntax: REDIRECT command\n"
     "  Runs the local command with its input and output on the connection."},
    {"about",
     "Syntax: VERSION (or ABOUT)\n"
     "  Shows the program's version, its build and the versions of its modules."},
    {"account",
     "Syntax: ACCOUNT text\n"
     "  Sends the account to the FTP server."},
    {"add",
     "Syntax: ADD { SEND-LIST filespec [ other-switches ] [ as-name ] }\n"
     "  Adds files to the SEND-LIST (see HELP SEND), or patterns to the BINARY-PATTERNS\n"
     "  or TEXT-PATTERNS lists (ADD BINARY-PATTERNS, ADD TEXT-PATTERNS)."},
    {"answer",
     "Syntax: ANSWER [ seconds ]\n"
     "  Waits for a call on the modem of SET LINE and answers it; a time limit\n"
     "  of 0 or none means wait indefinitely.  \\v(success) tells the result."},
    {"apc",
     "Syntax: APC text\n"
     "  Sends the text to the other side as an Application Program Command, which\n"
     "  a terminal that understands it may run."},
    {"array",
     "Syntax: ARRAY verb operands\n"
     "  Works on arrays: DECLARE, SHOW, CLEAR, SET, RESIZE, COPY, SORT, LINK,\n"
     "  UNDECLARE.  Also see HELP DECLARE."},
    {"ascii",
     "Syntax: ASCII (or TEXT)\n"
     "  Selects text mode for file transfer: SET FILE TYPE TEXT."},
    {"asg",
     "Syntax: ASSIGN variablename value\n"
     "  Evaluates the value and assigns the result to the variable or macro.\n"
     "  Also see DEFINE, which assigns without evaluating."},
    {"ask",
     "Syntax: ASK [ switches ] variablename [ prompt ]\n"
     "  Prints the prompt and stores what the user types in the variable.  ASKQ does\n"
     "  the same without echoing.  Switches: /TIMEOUT:n, /QUIET, /DEFAULT:text,\n"
     "  /ECHO:char."},
    {"askq",
     "Syntax: ASKQ [ switches ] variablename [ prompt ]\n"
     "  ASK without echoing what is typed, for passwords."},
    {"assert",
     "Syntax: ASSERT condition\n"
     "  Succeeds when the condition (as in IF) is true, fails otherwise."},
    {"associate",
     "Syntax: ASSOCIATE FILE-CHARACTER-SET name1 name2\n"
     "  or:    ASSOCIATE TRANSFER-CHARACTER-SET name2 name1\n"
     "  Ties a file character set and a transfer character set together, so that\n"
     "  choosing one also chooses the other."},
    {"authenticate",
     "Syntax: AUTHENTICATE type { operation ... }\n"
     "  Manages the credentials of the authentication methods the program knows\n"
     "  (for example AUTHENTICATE KERBEROS5 INITIALIZE, LIST-CREDENTIALS, DESTROY)."},
    {"back",
     "Syntax: BACK\n"
     "  Changes back to the directory you were in before the last CD."},
    {"beep",
     "Syntax: BEEP\n"
     "  Sounds the terminal's bell."},
    {"binary",
     "Syntax: BINARY\n"
     "  Selects binary mode for file transfer: SET FILE TYPE BINARY."},
    {"browse",
     "Syntax: BROWSE [ url ]\n"
     "  Starts the web browser of SET BROWSER on the URL, or on the last one."},
    {"bug",
     "Syntax: BUG (or SUPPORT)\n"
     "  Tells where to find help and how to report a problem."},
    {"bye",
     "Syntax: BYE\n"
     "  Shuts down and logs out a remote server of the file-transfer protocol, and\n"
     "  closes the connection."},
    {"cat",
     "Syntax: CAT filename\n"
     "  Shows the file without pausing between screens: TYPE /NOPAGE."},
    {"cautious",
     "Syntax: FAST, CAUTIOUS, or ROBUST\n"
     "  FAST sets the file-transfer protocol for speed (long packets, large windows,\n"
     "  little control-character prefixing); CAUTIOUS for medium conditions;\n"
     "  ROBUST for the worst connections (short packets, one window slot, every\n"
     "  control character prefixed)."},
    {"cd",
     "Syntax: CD [ directoryname ]\n"
     "  Changes the working directory; without a name, to your home directory.\n"
     "  Synonym: CWD.  Also see BACK, CDUP, PWD, SET CD."},
    {"cdup",
     "Syntax: CDUP\n"
     "  Changes the working directory to the one above it."},
    {"cget",
     "Syntax: CGET remote-file command\n"
     "  Asks the server for the file and hands it to the local command: GET /COMMAND."},
    {"check",
     "Syntax: CHECK feature\n"
     "  Tells whether the named feature is available in this version, and sets\n"
     "  SUCCESS if it is, FAILURE if not.  Type CHECK ? for a list."},
    {"chmod",
     "Syntax: CHMOD [ switches ] code filespec\n"
     "  Changes the permissions of the files to the octal code, as the system's\n"
     "  command does.  Switches: /FILES, /DIRECTORIES, /TYPE:, /RECURSIVE, /LIST, /SIMULATE."},
    {"chroot",
     "Syntax: SET ROOT directoryname\n"
     "  Confines every file access of this program to the directory and its\n"
     "  subdirectories.  It can not be undone."},
    {"clear",
     "Syntax: CLEAR [ item-name ]\n"
     "  Clears the named buffer or list: INPUT buffer, DEVICE buffer, SEND-LIST,\n"
     "  ALARM, APC, BINARY-PATTERNS, TEXT-PATTERNS, DIAL-STATUS, SCREEN."},
    {"close",
     "Syntax: CLOSE [ item ]\n"
     "  Closes the connection (CONNECTION), a log (DEBUG-LOG, PACKET-LOG, SESSION-LOG,\n"
     "  TRANSACTION-LOG, CONNECTION-LOG), or the file of OPEN (READ-FILE, WRITE-FILE,\n"
     "  !READ, !WRITE).  Also see HELP FILE CLOSE."},
    {"continue",
     "Syntax: CONTINUE\n"
     "  In a loop, goes on with its next iteration.  At the prompt of a\n"
     "  suspended script (after SET COMMAND ... or a PROMPT command), resumes it."},
    {"copy",
     "Syntax: COPY [ switches ] file1 file2\n"
     "  Copies the file (or files) to another name or directory.  Synonym: CP."},
    {"creceive",
     "Syntax: CRECEIVE command\n"
     "  Receives a file and hands it to the local command's standard input:\n"
     "  RECEIVE /COMMAND."},
    {"csend",
     "Syntax: CSEND command [ as-name ]\n"
     "  Sends the output of the local system command as a file: SEND /COMMAND."},
    {"date",
     "Syntax: DATE [ date-time [ timezone ] ] [ delta-time ]\n"
     "  Prints the current date and time, or the given one, in the standard format\n"
     "  yyyymmdd hh:mm:ss.  Also see \\fcvtdate()."},
    {"dcl",
     "Syntax: DECLARE \\&a[n] [ = initializers ]\n"
     "  Declares the array \\&a with n elements (numbered 0 to n).  Also see ARRAY and\n"
     "  SORT.  Synonyms: DCL, ARRAY DECLARE."},
    {"decrement",
     "Syntax: DECREMENT variablename [ value ]\n"
     "  Subtracts the value (default 1) from the variable's numeric value."},
    {"delete",
     "Syntax: DELETE [ switches ] filespec\n"
     "  Deletes the files.  Switches: /LIST, /ASK, /SIMULATE, /RECURSIVE, /DIRECTORIES,\n"
     "  /BEFORE:, /AFTER:, /LARGER-THAN:, /SMALLER-THAN:, /EXCEPT:, /DOTFILES, ...\n"
     "  Synonyms: RM, ERASE."},
    {"dial",
     "Syntax: DIAL phonenumber-or-dialing-directory-name\n"
     "  Dials the number on the modem of SET LINE after SET MODEM TYPE.  Also see\n"
     "  REDIAL, PDIAL, SET DIAL, LOOKUP."},
    {"directory",
     "Syntax: DIRECTORY [ switches ] [ filespec ]\n"
     "  Lists files, with their sizes and dates.  Switches: /BRIEF, /VERBOSE, /FILES,\n"
     "  /DIRECTORIES, /RECURSIVE, /SORT:, /REVERSE, /HEADING, /PAGE, /EXCEPT:, ..."},
    {"disable",
     "Syntax: DISABLE function [ { REMOTE, LOCAL, BOTH } ]\n"
     "  Forbids a server function: a request from the other side (REMOTE), or a\n"
     "  file command of a session that logged in to the service (LOCAL).  Type\n"
     "  DISABLE ? for the functions.  DISABLE ENABLE can not be undone."},
    {"do",
     "Syntax: DO macroname [ arguments ]\n"
     "  Runs the macro with the arguments as \\%1, \\%2, ...  The word DO may be left out."},
    {"e-packet",
     "Syntax: E-PACKET\n"
     "  Sends an Error packet to end a file transfer that is stuck."},
    {"echo",
     "Syntax: ECHO text\n"
     "  Prints the text (after evaluation) and a line end.  Also see XECHO, WRITE."},
    {"edit",
     "Syntax: EDIT [ filename ]\n"
     "  Starts the editor of SET EDITOR on the file, or on the last one edited."},
    {"eightbit",
     "Syntax: EIGHTBIT\n"
     "  Sets parity none and 8-bit terminal and command bytes."},
    {"enable",
     "Syntax: ENABLE function [ { REMOTE, LOCAL, BOTH } ]\n"
     "  Allows a server function (see HELP DISABLE).  Type ENABLE ? for a list."},
    {"end",
     "Syntax: END [ number [ message ] ]\n"
     "  Ends the current macro or command file, with the status (0 success) and\n"
     "  the message.  Synonym: POP."},
    {"evaluate",
     "Syntax: EVALUATE variable expression\n"
     "  Evaluates the integer expression and stores its value.  Operators: + - * /\n"
     "  % ^ ! & | # @ ~ and parentheses."},
    {"exec",
     "Syntax: EXEC command [ arguments ]\n"
     "  Replaces this program by the system command."},
    {"exit",
     "Syntax: EXIT (or QUIT) [ number [ text ] ]\n"
     "  Leaves the program, with the status (default the one of SET EXIT STATUS),\n"
     "  closing connections and logs.  Also see SET EXIT."},
    {"fail",
     "Syntax: FAIL\n"
     "  Sets FAILURE."},
    {"fast",
     "Syntax: FAST, CAUTIOUS, or ROBUST\n"
     "  FAST sets the file-transfer protocol for speed (long packets, large windows,\n"
     "  little control-character prefixing); CAUTIOUS for medium conditions;\n"
     "  ROBUST for the worst connections."},
    {"find",
     "Syntax: GREP [ switches ] pattern filespec\n"
     "  Shows the lines of the files that match the pattern.  Switches: /NOCASE,\n"
     "  /NOMATCH, /COUNT, /NAMEONLY, /LINENUMBERS, /RECURSIVE, /OUTPUT:, ...\n"
     "  Synonyms: FIND, SEARCH."},
    {"finish",
     "Syntax: FINISH\n"
     "  Asks a server of the file-transfer protocol to stop serving, leaving the\n"
     "  connection up."},
    {"firewall",
     "Firewalls: to reach a host through a firewall, use SET TCP HTTP-PROXY, a\n"
     "  SOCKS server, or SSH port forwarding, and FTP passive mode (SET FTP PASSIVE)."},
    {"for",
     "Syntax: FOR variablename initial-value final-value increment { commands }\n"
     "  Runs the commands once for each value of the variable."},
    {"forward",
     "Syntax: FORWARD label\n"
     "  Like GOTO, but looks for the label only further down."},
    {"get",
     "Syntax: GET [ switches ] remote-file [ local-name ]\n"
     "  Asks a server of the file-transfer protocol to send the file(s).\n"
     "  Switches: /AS-NAME:, /BINARY, /TEXT, /COMMAND, /DELETE, /RECURSIVE, /RECOVER, ...\n"
     "  Also see HELP RECEIVE, MGET, REGET, RETRIEVE."},
    {"getc",
     "Syntax: GETC variablename [ prompt ]\n"
     "  Reads one character from the keyboard into the variable."},
    {"getok",
     "Syntax: GETOK [ switches ] prompt\n"
     "  Asks a yes-or-no question; yes sets SUCCESS, no FAILURE.\n"
     "  Switches: /TIMEOUT:n, /DEFAULT:, /QUIET."},
    {"goto",
     "Syntax: GOTO label\n"
     "  In a command file or macro, goes to the line :label."},
    {"hangup",
     "Syntax: HANGUP\n"
     "  Hangs up the phone or closes the network connection."},
    {"head",
     "Syntax: HEAD [ switches ] filename\n"
     "  Shows the first lines of the file (10 unless /LINES:n)."},
    {"http",
     "Syntax: HTTP [ switches ] { GET, PUT, POST, HEAD, INDEX, DELETE, OPEN, CLOSE } ...\n"
     "  The web client: fetches or sends files over a connection to a web server."},
    {"if",
     "Syntax: IF [ NOT ] condition commandlist [ ELSE commandlist ]\n"
     "  Runs the commands when the condition holds: SUCCESS, FAILURE, DEFINED x,\n"
     "  EXIST file, EQUAL s1 s2, numeric comparisons ( < = > ), and others.\n"
     "  Type IF ? for the list."},
    {"increment",
     "Syntax: INCREMENT variablename [ value ]\n"
     "  Adds the value (default 1) to the variable's numeric value."},
    {"input",
     "Syntax: INPUT [ switches ] { number-of-seconds, time-of-day } [ text ]\n"
     "  Waits for the text to come in on the connection, or up to the time given.\n"
     "  SUCCESS when it came.  Also see MINPUT, REINPUT, SET INPUT."},
    {"INTRO",
     "Syntax: INTRO\n"
     "  A brief introduction to the program."},
    {"lcd",
     "Syntax: LCD [ directoryname ]\n"
     "  Changes the local working directory whatever SET LOCUS says."},
    {"lcdup",
     "Syntax: CDUP\n"
     "  Changes the working directory to the one above it."},
    {"ldelete",
     "Syntax: LDELETE filespec\n"
     "  Deletes local files whatever SET LOCUS says."},
    {"ldirectory",
     "Syntax: LDIRECTORY [ filespec ]\n"
     "  Lists local files whatever SET LOCUS says."},
    {"learn",
     "Syntax: LEARN [ /ON /OFF /CLOSE ] [ filename ]\n"
     "  Records what you type and what the other side sends during CONNECT as a\n"
     "  script in the file."},
    {"lmkdir",
     "Syntax: LMKDIR directoryname\n"
     "  Creates a local directory whatever SET LOCUS says."},
    {"local",
     "Syntax: LOCAL name [ name ... ]\n"
     "  Makes the variables and macros local to the current macro or command file."},
    {"log",
     "Syntax: LOG { DEBUG, PACKETS, SESSION, TRANSACTIONS, CONNECTIONS } [ filename [ append ] ]\n"
     "  Records the named activity in the file.  CLOSE closes the log again."},
    {"logout",
     "Syntax: LOGOUT\n"
     "  Logs out of the server of the file-transfer protocol, or of an FTP server."},
    {"lookup",
     "Syntax: LOOKUP name\n"
     "  Looks up the entry in the dialing directory and shows it."},
    {"lpwd",
     "Syntax: PWD\n"
     "  Shows the current working directory."},
    {"lrename",
     "Syntax: LRENAME file1 file2\n"
     "  Renames a local file whatever SET LOCUS says."},
    {"lrmdir",
     "Syntax: LRMDIR directoryname\n"
     "  Removes a local directory whatever SET LOCUS says."},
    {"ls",
     "Syntax: LS [ filespec ]\n"
     "  Lists files briefly: DIRECTORY /BRIEF."},
    {"mail",
     "Syntax: MAIL filename address\n"
     "  Sends the file to the other side, asking it to mail it to the address."},
    {"manual",
     "Syntax: MANUAL [ topic ]\n"
     "  Shows the program's manual page, or the page of the topic."},
    {"md",
     "Syntax: MKDIR directoryname\n"
     "  Creates the directory.  Synonym: MD."},
    {"mget",
     "Syntax: MGET [ switches ] remote-file [ remote-file ... ]\n"
     "  Asks the server for several files at once."},
    {"minput",
     "Syntax: MINPUT number-of-seconds text1 text2 ...\n"
     "  Waits for any of the texts; \\v(minput) tells which came (1 for the first)."},
    {"mmove",
     "Syntax: MMOVE filespec [ filespec ... ]\n"
     "  Sends the files and deletes each one that went through."},
    {"more",
     "Syntax: MORE filename\n"
     "  Shows the file a screen at a time: TYPE /PAGE."},
    {"move",
     "Syntax: MOVE [ switches ] filespec [ as-name ]\n"
     "  Sends the file(s) and deletes each one that went through: SEND /DELETE."},
    {"mpause",
     "Syntax: MSLEEP (or MPAUSE) number\n"
     "  Waits the number of milliseconds."},
    {"mput",
     "Syntax: MSEND [ switches ] filespec [ filespec ... ]\n"
     "  Sends the files given by several names or patterns."},
    {"mv",
     "Syntax: RENAME [ switches ] file1 file2\n"
     "  Renames or moves a file.  Synonym: MV."},
    {"news",
     "Syntax: NEWS\n"
     "  What is new in this version."},
    {"open",
     "Syntax:  OPEN mode filename\n"
     "  For use with READ and WRITE commands.  Open the local file in the\n"
     "  specified mode: READ, WRITE, or APPEND.  !READ and !WRITE mean to read\n"
     "  from or write to a system command rather than a file.  Examples:\n"
     " \n"
     "    OPEN READ oofa.txt\n"
     "    OPEN !READ sort foo.bar"},
    {"orientation",
     "Syntax: ORIENTATION\n"
     "  Shows the directories this program uses: the current one, your home, its\n"
     "  start-up and help files, the temporary directory."},
    {"output",
     "Syntax: OUTPUT text\n"
     "  Sends the text on the connection.  \\13 is a carriage return, \\b a BREAK,\n"
     "  \\l a long BREAK.  Also see SET OUTPUT."},
    {"patterns",
     "File patterns: the names matching *.txt and so on decide whether a file is\n"
     "  text or binary when SET TRANSFER MODE is AUTOMATIC; see ADD BINARY-PATTERNS,\n"
     "  ADD TEXT-PATTERNS and SHOW PATTERNS."},
    {"pause",
     "Syntax: PAUSE (or SLEEP) [ { number-of-seconds, hh:mm:ss } ]\n"
     "  Waits the time, or until a key is pressed when SET SLEEP CANCELLATION is on."},
    {"pdial",
     "Syntax: PDIAL phonenumber\n"
     "  Dials a number without waiting for the answer, for a voice call."},
    {"ping",
     "Syntax: PING [ hostname ]\n"
     "  Runs the system's ping on the host, by default the current one."},
    {"pipe",
     "Syntax: PIPE [ switches ] command\n"
     "  Makes a connection to a local command through a pipe: SET HOST /PIPE."},
    {"print",
     "Syntax: PRINT filename [ options ]\n"
     "  Prints the local file on the printer of SET PRINTER."},
    {"prompt",
     "Syntax: PROMPT [ text ]\n"
     "  Gives an interactive prompt inside a running script; CONTINUE resumes it,\n"
     "  END or STOP ends it."},
    {"psend",
     "Syntax: PSEND filename position [ as-name ]\n"
     "  Sends the file starting at the byte position."},
    {"purge",
     "Syntax: PURGE [ switches ] [ filespec ]\n"
     "  Deletes the old backup copies (name.~n~) of files, keeping the newest\n"
     "  /KEEP:n."},
    {"put",
     "Syntax: SEND [ switches ] filespec [ as-name ]\n"
     "  Sends the file(s) with the file-transfer protocol.  Switches: /AS-NAME:,\n"
     "  /BINARY, /TEXT, /DELETE, /RECURSIVE, /RECOVER, /EXCEPT:, /LARGER-THAN:, ...\n"
     "  Synonym: PUT.  Also see MSEND, MOVE, RESEND, PSEND."},
    {"pwd",
     "Syntax: PWD\n"
     "  Shows the current working directory."},
    {"query",
     "Syntax: RQUERY name\n"
     "  Short form of REMOTE QUERY."},
    {"quit",
     "Syntax: EXIT (or QUIT) [ number [ text ] ]\n"
     "  Leaves the program."},
    {"rasg",
     "Syntax: RASSIGN name value\n"
     "  Short form of REMOTE ASSIGN."},
    {"rcd",
     "Syntax: RCD directory\n"
     "  Short form of REMOTE CD."},
    {"rcopy",
     "Syntax: RCOPY file1 file2\n"
     "  Short form of REMOTE COPY."},
    {"rdelete",
     "Syntax: RDELETE filespec\n"
     "  Short form of REMOTE DELETE."},
    {"rdirectory",
     "Syntax: RDIRECTORY [ filespec ]\n"
     "  Short form of REMOTE DIRECTORY."},
    {"read",
     "Syntax: READ variablename\n"
     "  Reads a line from the file of OPEN READ into the variable; at its end the\n"
     "  file is closed and FAILURE set."},
    {"receive",
     "Syntax: RECEIVE [ switches ] [ name ]\n"
     "  Waits for files sent from the other side.  Switches: /AS-NAME:, /COMMAND,\n"
     "  /RECURSIVE, /MOVE-TO:, /RENAME-TO:, /PROTOCOL:."},
    {"redial",
     "Syntax: REDIAL\n"
     "  Dials the last number again."},
    {"reget",
     "Syntax: REGET remote-file [ local-name ]\n"
     "  Gets the rest of a file whose transfer was cut: GET /RECOVER."},
    {"reinput",
     "Syntax: REINPUT seconds text\n"
     "  Looks for the text in what INPUT has already read."},
    {"remove",
     "Syntax: REMOVE { SEND-LIST, BINARY-PATTERNS, TEXT-PATTERNS } [ item ]\n"
     "  Takes items off the list."},
    {"replay",
     "Syntax: TYPE [ switches ] filename\n"
     "  Shows the file.  Synonym: REPLAY."},
    {"resend",
     "Syntax: RESEND filespec [ as-name ]\n"
     "  Sends the rest of a file whose transfer was cut: SEND /RECOVER."},
    {"reset",
     "Syntax: RESET\n"
     "  Closes every file of the command level; ends a stuck OPEN or TAKE."},
    {"retrieve",
     "Syntax: RETRIEVE remote-file [ local-name ]\n"
     "  Gets the files and asks the server to delete them: GET /DELETE."},
    {"return",
     "Syntax: RETURN [ value ]\n"
     "  Ends the macro, giving the value to \\fexecute() or \\v(return)."},
    {"rexit",
     "Syntax: REXIT\n"
     "  Short form of REMOTE EXIT."},
    {"rhelp",
     "Syntax: RHELP\n"
     "  Short form of REMOTE HELP."},
    {"rhost",
     "Syntax: RHOST command\n"
     "  Short form of REMOTE HOST."},
    {"rlogin",
     "Syntax: RLOGIN [ switches ] host [ username ]\n"
     "  Makes an rlogin connection and CONNECTs to it."},
    {"rmdir",
     "Syntax: RMDIR directoryname\n"
     "  Removes the (empty) directory."},
    {"rmkdir",
     "Syntax: RMKDIR directory\n"
     "  Short form of REMOTE MKDIR."},
    {"robust",
     "Syntax: FAST, CAUTIOUS, or ROBUST\n"
     "  ROBUST sets the file-transfer protocol for the worst connections."},
    {"rprint",
     "Syntax: RPRINT filename [ options ]\n"
     "  Short form of REMOTE PRINT."},
    {"rpwd",
     "Syntax: RPWD\n"
     "  Short form of REMOTE PWD."},
    {"rrename",
     "Syntax: RRENAME file1 file2\n"
     "  Short form of REMOTE RENAME."},
    {"rrmdir",
     "Syntax: RRMDIR directory\n"
     "  Short form of REMOTE RMDIR."},
    {"rset",
     "Syntax: RSET parameter value\n"
     "  Short form of REMOTE SET."},
    {"rspace",
     "Syntax: RSPACE [ directory ]\n"
     "  Short form of REMOTE SPACE."},
    {"rtolvex",
     "Syntax: RTOLVEX command\n"
     "  Short form of REMOTE TOLVEX."},
    {"rtype",
     "Syntax: RTYPE filename\n"
     "  Short form of REMOTE TYPE."},
    {"rwho",
     "Syntax: RWHO [ user ]\n"
     "  Short form of REMOTE WHO."},
    {"save",
     "Syntax: SAVE { KEYMAP, COMMAND HISTORY } filename [ { NEW, APPEND } ]\n"
     "  Saves the key map as commands that TAKE reads back, or the recall buffer."},
    {"screen",
     "Syntax: SCREEN { CLEAR, CLEOL, MOVE-TO row [ column ] }\n"
     "  Clears the screen or the line, or moves the cursor."},
    {"script",
     "Syntax: SCRIPT text\n"
     "  Runs a login script of pairs: text to expect, then text to send."},
    {"server",
     "Syntax: SERVER\n"
     "  Serves requests of the file-transfer protocol that come in on the\n"
     "  connection (SEND, GET, REMOTE ...) until FINISH, BYE or an interrupt."},
    {"shift",
     "Syntax: SHIFT [ number ]\n"
     "  Shifts the macro arguments to the left by the number (default 1)."},
    {"show",
     "Syntax: SHOW [ what ]\n"
     "  Shows settings and status.  Type SHOW ? for what can be shown."},
    {"sort",
     "Syntax: SORT [ switches ] array-name [ array2 ]\n"
     "  Sorts the array.  Switches: /CASE, /KEY:, /REVERSE, /NUMERIC, /RANGE:."},
    {"space",
     "Syntax: SPACE [ directory ]\n"
     "  Shows the disk space of the current or the given directory."},
    {"spawn",
     "Syntax: PUSH, or: RUN command (also ! or @)\n"
     "  Runs the system's shell, or one command."},
    {"ssh",
     "Syntax: SSH [ switches ] host [ command ]\n"
     "  Makes a connection through the system's ssh client and CONNECTs to it."},
    {"statistics",
     "Syntax: STATISTICS [ /BRIEF, /VERBOSE ]\n"
     "  Shows the statistics of the last file transfer."},
    {"status",
     "Syntax: STATUS\n"
     "  Shows SUCCESS or FAILURE of the last command."},
    {"stop",
     "Syntax: STOP [ number [ message ] ]\n"
     "  Ends every macro and command file and returns to the prompt."},
    {"succeed",
     "Syntax: SUCCEED\n"
     "  Sets SUCCESS."},
    {"suspend",
     "Syntax: SUSPEND (or Z)\n"
     "  Stops the program until the shell continues it."},
    {"switch",
     "Syntax: SWITCH variable { :value1, commands..., break, :default, ... }\n"
     "  Runs the commands of the case that matches the variable's value."},
    {"tail",
     "Syntax: TAIL [ switches ] filename\n"
     "  Shows the last lines of the file (10 unless /LINES:n)."},
    {"take",
     "Syntax: TAKE filename [ arguments ]\n"
     "  Runs the commands in the file, with the arguments as \\%1, \\%2, ..."},
    {"tapi",
     "Syntax: TAPI ...\n"
     "  Not available on this system."},
    {"tcd",
     "Syntax: TCD directory\n"
     "  Changes the directory of the file-transfer client or server:\n"
     "  with the locus remote, a REMOTE CD, else a local CD."},
    {"telnet",
     "Syntax: TELNET [ switches ] host [ port ]\n"
     "  Makes a Telnet connection to the host and CONNECTs to it.\n"
     "  Switches: /AUTHENTICATE:, /ENCRYPT:, /USERID:, /PASSWORD:, /NOWAIT."},
    {"telopt",
     "Syntax: TELOPT { AO, AYT, BREAK, ... , DO, DONT, WILL, WONT, SB } [ option ]\n"
     "  Sends a Telnet command or option negotiation."},
    {"tolvex",
     "Syntax: TOLVEX [ command-line-options ]\n"
     "  Runs the command-line options as if given when the program started."},
    {"trace",
     "Syntax: TRACE { ASSIGNMENTS, COMMAND-LEVEL, ALL } [ { ON, OFF } ]\n"
     "  Shows assignments or entries and exits of command levels as they happen."},
    {"translate",
     "Syntax: TRANSLATE file1 cs1 cs2 [ file2 ]\n"
     "  Translates the file from character set cs1 to cs2."},
    {"transmit",
     "Syntax: TRANSMIT [ switches ] filename\n"
     "  Sends the file on the connection with no error checking, line by line\n"
     "  (text) or as it is (binary).  Also see SET TRANSMIT."},
    {"undefine",
     "Syntax: UNDEFINE name\n"
     "  Removes the macro or variable."},
    {"user",
     "Syntax: USER name [ password [ account ] ]\n"
     "  Logs in to the FTP server."},
    {"void",
     "Syntax: VOID text\n"
     "  Evaluates the text and discards the result, for its effects."},
    {"wait",
     "Syntax: WAIT { seconds, hh:mm:ss } [ modem-signals ]\n"
     "  Waits until the modem signals (CD, CTS, DSR, RI) are on, or for the time."},
    {"where",
     "Syntax: WHERE\n"
     "  Tells where the last files transferred went."},
    {"while",
     "Syntax: WHILE condition { commands }\n"
     "  Runs the commands as long as the condition holds."},
    {"who",
     "Syntax: WHO [ user ]\n"
     "  Shows who is logged in to this computer."},
    {"wildcards",
     "Wildcards in file names: * matches any characters, ? any one, [abc] one of\n"
     "  the characters, {a,b} either word.  SET MATCH DOTFILE decides whether * matches\n"
     "  names that begin with a period."},
    {"write",
     "Syntax: WRITE name text\n"
     "  Writes the text to the SCREEN, ERROR, FILE (of OPEN WRITE), SESSION,\n"
     "  DEBUG-LOG, PACKET-LOG or TRANSACTION-LOG."},
    {"write-line",
     "Syntax: WRITELN name text\n"
     "  WRITE with a line end after the text."},
    {"xecho",
     "Syntax: XECHO text\n"
     "  Prints the text without a line end."},
    {"xif",
     "Syntax: XIF condition { commands } [ ELSE { commands } ]\n"
     "  IF with command lists in braces, on several lines."},
    {"ztvd",
     "Syntax: ZTVD [ switches ] host [ port ]\n"
     "  Connects to a Tolvex service daemon."},
};
// Other source files can not work this number out for themselves: they see cmdhlp only as an array
// of unknown length, for which neither sizeof nor std::size compiles. So the count is taken here,
// where the initializer is visible, and exported beside the table. Valid indexes run from 0 to
// ncmdhlp - 1, and there is no closing row with null pointers, so a loop has to stop at the count.
const int ncmdhlp = static_cast<int>(std::size(cmdhlp));

// Filed like the commands, by the parameter table's word, which may differ from the name in the
// text: SET COMMAND is under "cmd", SET SPEED under "baud", and SET SLEEP CANCELLATION under
// "pause". The hyphen sorts before the letters, so "local-echo" comes before "locus" and
// "temp-directory" before "terminal"; a new row has to be placed by the same rule. For parameters
// with many settings of their own, such as FILE, TERMINAL or TRANSFER, the row lists the names
// only, often ending in "..." to show that the list is not complete. The telnet row here explains
// settings, while the one in cmdhlp explains the command.
const helptopic sethlp[] = {
    {"alarm",
     "Syntax: SET ALARM [ { seconds, hh:mm:ss } ]\n"
     "  Sets a time for IF ALARM to test."},
    {"ask-timer",
     "Syntax: SET ASK-TIMER number\n"
     "  The seconds ASK, GETC and GETOK wait for an answer; 0 for no limit."},
    {"attributes",
     "Syntax: SET ATTRIBUTES name ON or OFF\n"
     "  Turns the sending and use of the file attributes (ALL, DATE, LENGTH,\n"
     "  TYPE, CHARACTER-SET, DISPOSITION, PROTECTION, ...) of file transfer on or off."},
    {"authentication",
     "Syntax: SET AUTHENTICATION type parameter value\n"
     "  The settings of an authentication method (for example KERBEROS5, TLS)."},
    {"background",
     "Syntax: SET BACKGROUND { ON, OFF }\n"
     "  ON: run without prompts and messages, as when not started from a terminal."},
    {"baud",
     "Syntax: SET SPEED number\n"
     "  The transmission speed of the serial line in bits per second.  Synonym: BAUD."},
    {"bell",
     "Syntax: SET BELL { ON, OFF, AUDIBLE, VISIBLE }\n"
     "  Whether the program rings the bell, at the end of a transfer for example."},
    {"block-check",
     "Syntax: SET BLOCK-CHECK type\n"
     "  The error check of file-transfer packets: 1 (6 bits), 2 (12 bits), 3 (16-bit\n"
     "  CRC), BLANK-FREE-2, 5 (32-bit CRC)."},
    {"browser",
     "Syntax: SET BROWSER [ pathname [ options ] ]\n"
     "  The web browser BROWSE starts."},
    {"buffers",
     "Syntax: SET BUFFERS n1 [ n2 ]\n"
     "  The sizes of the send and receive packet buffers."},
    {"carrier-watch",
     "Syntax: SET CARRIER-WATCH { AUTO, OFF, ON }\n"
     "  Whether the carrier signal of a serial line is required."},
    {"case",
     "Syntax: SET CASE { ON, OFF }\n"
     "  Whether text comparisons of IF, INPUT and others tell capitals from small letters."},
    {"cd",
     "Syntax: SET CD { HOME path, PATH path, MESSAGE { ON, OFF, FILE name } }\n"
     "  Settings of CD: the home directory, the search path, the directory message."},
    {"clear-channel",
     "Syntax: SET CLEAR-CHANNEL { ON, OFF, AUTO }\n"
     "  Whether the connection is taken to pass every byte, so that no control\n"
     "  characters need prefixing."},
    {"close-on-disconnect",
     "Syntax: SET CLOSE-ON-DISCONNECT { ON, OFF }\n"
     "  Whether the line is closed when the connection drops."},
    {"cmd",
     "Syntax: SET COMMAND parameter value\n"
     "  Settings of the command parser: BYTESIZE, HEIGHT, WIDTH, MORE-PROMPTING,\n"
     "  RECALL-BUFFER-SIZE, QUOTING, ERROR-DISPLAY, AUTODOWNLOAD, ..."},
    {"control-character",
     "Syntax: SET CONTROL-CHARACTER { PREFIXED, UNPREFIXED } { code ..., ALL }\n"
     "  Which control characters file transfer prefixes."},
    {"count",
     "Syntax: SET COUNT number\n"
     "  Sets the counter that IF COUNT counts down."},
    {"debug",
     "Syntax: SET DEBUG { ON, OFF, SESSION, TIMESTAMPS, LINELENGTH }\n"
     "  Debug logging and the session display of control characters."},
    {"default",
     "Syntax: SET DEFAULT directory\n"
     "  The same as CD."},
    {"delay",
     "Syntax: SET DELAY number\n"
     "  Seconds to wait before sending the first packet after SEND in remote mode."},
    {"dial",
     "Syntax: SET DIAL parameter value\n"
     "  Settings of DIAL: TIMEOUT, RETRIES, DIRECTORY, PREFIX, METHOD, DISPLAY, ..."},
    {"duplex",
     "Syntax: SET DUPLEX { FULL, HALF }\n"
     "  HALF: CONNECT echoes what you type itself."},
    {"editor",
     "Syntax: SET EDITOR pathname [ options ]\n"
     "  The editor EDIT starts."},
    {"escape-character",
     "Syntax: SET ESCAPE-CHARACTER code\n"
     "  The character that, typed in CONNECT, gets back to the program (Ctrl-\\ at\n"
     "  first)."},
    {"exit",
     "Syntax: SET EXIT { STATUS number, ON-DISCONNECT, WARNING, HANGUP }\n"
     "  The exit status, and what EXIT does with an open connection."},
    {"file",
     "Syntax: SET FILE parameter value\n"
     "  File settings: TYPE, NAMES, COLLISION, CHARACTER-SET, INCOMPLETE, DISPLAY,\n"
     "  DESTINATION, BYTESIZE, PATTERNS, OUTPUT, ..."},
    {"flow-control",
     "Syntax: SET FLOW-CONTROL { NONE, XON/XOFF, RTS/CTS, AUTO, KEEP }\n"
     "  Flow control of the connection."},
    {"ftp-client",
     "Syntax: SET FTP-CLIENT ...\n"
     "  Not used on this system: the FTP client is built in (see HELP FTP)."},
    {"function",
     "Syntax: SET FUNCTION { DIAGNOSTICS, ERROR } { ON, OFF }\n"
     "  Whether a failing function prints its error and ends the command."},
    {"get-put-remote",
     "Syntax: SET GET-PUT-REMOTE { AUTO, FTP, TOLVEX }\n"
     "  Whether GET, PUT and REMOTE go to FTP or to the file-transfer protocol."},
    {"handshake",
     "Syntax: SET HANDSHAKE { NONE, XON, LF, BELL, CR, CODE number }\n"
     "  The character a half-duplex host sends when it may be sent to."},
    {"host",
     "Syntax: SET HOST [ switches ] hostname [ port ]\n"
     "  Opens a network connection.  Switches: /TELNET, /RAW-SOCKET, /PIPE, /PTY,\n"
     "  /CONNECT, /SERVER, /NOWAIT, /USERID:, /PASSWORD:, ..."},
    {"incomplete",
     "Syntax: SET INCOMPLETE { DISCARD, KEEP }\n"
     "  What is kept of a file whose reception did not finish."},
    {"input",
     "Syntax: SET INPUT parameter value\n"
     "  Settings of INPUT: CASE, ECHO, TIMEOUT-ACTION, BUFFER-LENGTH, SILENCE, ..."},
    {"key",
     "Syntax: SET KEY code [ definition ]\n"
     "  Makes the key send the definition in CONNECT; SET KEY CLEAR undoes every\n"
     "  mapping.  Also see SAVE KEYMAP."},
    {"language",
     "Syntax: SET LANGUAGE name\n"
     "  The language rules of the translation of text files."},
    {"local-echo",
     "Syntax: SET LOCAL-ECHO { ON, OFF }\n"
     "  The same as SET DUPLEX HALF or FULL."},
    {"locus",
     "Syntax: SET LOCUS { LOCAL, REMOTE, AUTO }\n"
     "  Whether CD, DIRECTORY, DELETE and the other file commands act here or on the\n"
     "  server of an FTP or file-transfer connection."},
    {"macro",
     "Syntax: SET MACRO { ECHO, ERROR } { ON, OFF }\n"
     "  Whether macro commands are shown, and whether a failure ends the macro."},
    {"match",
     "Syntax: SET MATCH { DOTFILE, FIFO } { ON, OFF }\n"
     "  Whether * matches names that begin with a period, and FIFOs."},
    {"modem",
     "Syntax: SET MODEM { TYPE name, HANGUP-METHOD, SPEED-MATCHING, ... }\n"
     "  The modem of SET LINE and its commands."},
    {"network",
     "Syntax: SET NETWORK { TYPE name, DIRECTORY files }\n"
     "  The network type and the network directories."},
    {"options",
     "Syntax: SET OPTIONS command switches\n"
     "  Default switches of DIRECTORY, DELETE, TYPE, PURGE, COPY."},
    {"output",
     "Syntax: SET OUTPUT { PACING number, SPECIAL-ESCAPES { ON, OFF } }\n"
     "  Milliseconds between the characters OUTPUT sends, and its escapes."},
    {"parity",
     "Syntax: SET PARITY { NONE, EVEN, ODD, MARK, SPACE }\n"
     "  The parity of the connection."},
    {"pause",
     "Syntax: SET SLEEP CANCELLATION { ON, OFF }\n"
     "  Whether a key ends a PAUSE or SLEEP early."},
    {"prefixing",
     "Syntax: SET PREFIXING { ALL, CAUTIOUS, MINIMAL, NONE }\n"
     "  How many control characters file transfer prefixes."},
    {"printer",
     "Syntax: SET PRINTER [ switches ] [ device, |command ]\n"
     "  Where PRINT and printing of the session go."},
    {"prompt",
     "Syntax: SET PROMPT [ text ]\n"
     "  The command prompt; variables in it are evaluated each time."},
    {"protocol",
     "Syntax: SET PROTOCOL { TOLVEX, XMODEM, YMODEM, ZMODEM, ... } [ commands ]\n"
     "  The file-transfer protocol, with external programs for the others."},
    {"quiet",
     "Syntax: SET QUIET { ON, OFF }\n"
     "  ON: no informational messages."},
    {"receive",
     "Syntax: SET RECEIVE parameter value\n"
     "  What to ask the sender for: PACKET-LENGTH, TIMEOUT, PAUSE, PADDING, EOL,\n"
     "  START-OF-PACKET, CONTROL-PREFIX, MOVE-TO, RENAME-TO, PATHNAMES, ..."},
    {"reliable",
     "Syntax: SET RELIABLE { ON, OFF, AUTO }\n"
     "  Whether the connection is taken to be error-free."},
    {"repeat",
     "Syntax: SET REPEAT { COUNTS { ON, OFF }, PREFIX code }\n"
     "  Compression of repeated characters in file transfer."},
    {"retry-limit",
     "Syntax: SET RETRY-LIMIT number\n"
     "  How many times a packet is sent again before the transfer fails."},
    {"root",
     "Syntax: SET ROOT directoryname\n"
     "  Confines every file access of this program to the directory and its\n"
     "  subdirectories.  It can not be undone."},
    {"script",
     "Syntax: SET SCRIPT ECHO { ON, OFF }\n"
     "  Whether SCRIPT shows what it does."},
    {"send",
     "Syntax: SET SEND parameter value\n"
     "  How to send: PACKET-LENGTH, TIMEOUT, PAUSE, PADDING, EOL, START-OF-PACKET,\n"
     "  CONTROL-PREFIX, MOVE-TO, RENAME-TO, PATHNAMES, BACKUP, ..."},
    {"serial",
     "Syntax: SET SERIAL dps\n"
     "  Data bits, parity and stop bits in one word, as 8N1 or 7E1."},
    {"server",
     "Syntax: SET SERVER parameter value\n"
     "  Settings of SERVER: TIMEOUT, IDLE-TIMEOUT, LOGIN, DISPLAY, CD-MESSAGE,\n"
     "  GET-PATH, KEEPALIVE."},
    {"session-log",
     "Syntax: SET SESSION-LOG { BINARY, TEXT, TIMESTAMPED-TEXT }\n"
     "  The form of the session log."},
    {"ssh",
     "Syntax: SET SSH parameter value\n"
     "  The command and options of the ssh client that SSH starts."},
    {"stop-bits",
     "Syntax: SET STOP-BITS { 1, 2 }\n"
     "  The stop bits of the serial line."},
    {"streaming",
     "Syntax: SET STREAMING { ON, OFF, AUTO }\n"
     "  Whether data packets go without acknowledgement on a reliable connection."},
    {"suspend",
     "Syntax: SET SUSPEND { ON, OFF }\n"
     "  Whether SUSPEND and Ctrl-Z may stop the program."},
    {"take",
     "Syntax: SET TAKE { ECHO, ERROR } { ON, OFF }\n"
     "  Whether command-file commands are shown, and whether a failure ends the file."},
    {"tcp",
     "Syntax: SET TCP parameter value\n"
     "  Socket options (KEEPALIVE, LINGER, NODELAY, RECVBUF, SENDBUF), the local\n"
     "  ADDRESS, REVERSE-DNS-LOOKUP, DNS-SERVICE-RECORDS, HTTP-PROXY."},
    {"telnet",
     "Syntax: SET TELNET parameter value\n"
     "  Settings of Telnet connections: TERMINAL-TYPE, ECHO, NEWLINE-MODE, BINARY-MODE,\n"
     "  WAIT-FOR-NEGOTIATIONS, LOCATION, ENVIRONMENT, ..."},
    {"telopt",
     "Syntax: SET TELOPT [ { /CLIENT, /SERVER } ] option { ACCEPTED, REFUSED, REQUESTED, REQUIRED }\n"
     "  How each Telnet option is negotiated."},
    {"temp-directory",
     "Syntax: SET TEMP-DIRECTORY [ directory ]\n"
     "  Where temporary files go."},
    {"terminal",
     "Syntax: SET TERMINAL parameter value\n"
     "  Settings of CONNECT: BYTESIZE, CHARACTER-SET, CR-DISPLAY, ECHO, LF-DISPLAY,\n"
     "  NEWLINE-MODE, TYPE, ..."},
    {"transaction-log",
     "Syntax: SET TRANSACTION-LOG { BRIEF, FTP, VERBOSE }\n"
     "  The form of the transaction log."},
    {"transfer",
     "Syntax: SET TRANSFER parameter value\n"
     "  Settings of file transfer: MODE, CHARACTER-SET, DISPLAY, CANCELLATION,\n"
     "  LOCKING-SHIFT, PIPES, TRANSLATION, REPORT, ..."},
    {"transmit",
     "Syntax: SET TRANSMIT parameter value\n"
     "  Settings of TRANSMIT: ECHO, EOF, FILL, LINEFEED, LOCKING-SHIFT, PAUSE, PROMPT."},
    {"unknown-char-set",
     "Syntax: SET UNKNOWN-CHAR-SET { DISCARD, KEEP }\n"
     "  What to do with a file in a character set this program does not know."},
    {"wildcard-expansion",
     "Syntax: SET WILDCARD-EXPANSION { ON, OFF, SHELL, SYSTEM }\n"
     "  Whether wildcards in file names are expanded, and by whom."},
    {"window-size",
     "Syntax: SET WINDOW-SIZE number\n"
     "  How many packets file transfer sends before waiting for acknowledgements (1-32)."},
    {"ztv",
     "Syntax: SET ZTV parameter value\n"
     "  Settings of the service daemon: ANONYMOUS, HELPFILE, USERFILE, TIMEOUT,\n"
     "  LOGS, PRIVILEGED, ROOT, SYSLOG, ..."},
};
// Comes to 79 for the rows above. Both the table and this count are constants worked out at
// compile time: the rows hold only addresses of string literals, and std::size is constexpr. They
// are therefore ready before any constructor of a global object runs, whatever the order in which
// source files are initialized. A row that had to call a function for its text would lose this.
const int nsethlp = static_cast<int>(std::size(sethlp));

// A table of its own is needed because the same words mean other things elsewhere: "delete" here
// asks the server to delete its files, while in cmdhlp it deletes files directly. The short forms
// there, such as RCD and RTYPE, refer back to these requests, so the explanation belongs here. In
// each row the comma after the word is essential. Without it the word and the text would join into
// one long word and the text pointer would be null, and the compiler would accept that, since
// members left out of an initializer are set to zero.
const helptopic rmthlp[] = {
    {"asg",
     "Syntax: REMOTE ASSIGN name value\n"
     "  Sets a global variable of the server."},
    {"cd",
     "Syntax: REMOTE CD [ directory ]\n"
     "  Asks the server to change its directory.  Synonym: REMOTE CWD."},
    {"copy",
     "Syntax: REMOTE COPY file1 file2\n"
     "  Asks the server to copy a file of its own."},
    {"delete",
     "Syntax: REMOTE DELETE filespec\n"
     "  Asks the server to delete the files.  Synonym: REMOTE ERASE."},
    {"directory",
     "Syntax: REMOTE DIRECTORY [ filespec ]\n"
     "  Asks the server for a list of files."},
    {"exit",
     "Syntax: REMOTE EXIT\n"
     "  Asks the server to end its program."},
    {"help",
     "Syntax: REMOTE HELP\n"
     "  Asks the server which requests it serves."},
    {"host",
     "Syntax: REMOTE HOST command\n"
     "  Asks the server to run the command on its system and send the output."},
    {"login",
     "Syntax: REMOTE LOGIN user password [ account ]\n"
     "  Logs in to a server that requires it."},
    {"logout",
     "Syntax: REMOTE LOGOUT\n"
     "  Logs out of the server."},
    {"mkdir",
     "Syntax: REMOTE MKDIR directory\n"
     "  Asks the server to create a directory."},
    {"print",
     "Syntax: REMOTE PRINT filename [ options ]\n"
     "  Sends the file, to be printed by the server."},
    {"pwd",
     "Syntax: REMOTE PWD\n"
     "  Asks the server for its directory."},
    {"query",
     "Syntax: REMOTE QUERY { GLOBAL, SYSTEM, TOLVEX } name\n"
     "  Asks the server for the value of a variable."},
    {"rename",
     "Syntax: REMOTE RENAME file1 file2\n"
     "  Asks the server to rename a file."},
    {"rmdir",
     "Syntax: REMOTE RMDIR directory\n"
     "  Asks the server to remove a directory."},
    {"space",
     "Syntax: REMOTE SPACE [ directory ]\n"
     "  Asks the server how much disk space it has."},
    {"tolvex",
     "Syntax: REMOTE TOLVEX command\n"
     "  Asks the server to run one of its own commands."},
    {"type",
     "Syntax: REMOTE TYPE filename\n"
     "  Asks the server to show the file."},
    {"who",
     "Syntax: REMOTE WHO [ user ]\n"
     "  Asks the server who is logged in."},
};
// Comes to 20, so the last row, "who", has index 19. REMOTE SET is not among them, because its
// text is hrset; a list of the requests that have help, made from this table alone, would leave it
// out.
const int nrmthlp = static_cast<int>(std::size(rmthlp));

// The word is the operation without FILE: "open" for FILE OPEN and for its synonym FOPEN. The open
// and close rows of cmdhlp belong to the older pair of commands that work with READ and WRITE and
// not with channels, so the two sets must not be mixed up. The operations are tied together by the
// channel number: FILE OPEN assigns it to a variable and the operations on a single file take it,
// while FILE LIST needs none. In FILE SEEK a sign changes the meaning: 100 is counted from the
// start of the file, +100 from the current position.
const helptopic filhlp[] = {
    {"close",
     "Syntax: FILE CLOSE <channel>\n"
     "  Closes the file on the given channel if it was open.\n"
     "  Also see HELP FILE OPEN.  Synonym: FCLOSE."},
    {"count",
     "Syntax: FILE COUNT [ { /BYTES, /LINES, /LIST, /NOLIST } ] channel\n"
     "  Counts the bytes or lines of the file into \\v(f_count); /LIST shows the\n"
     "  count, which is shown anyway at the prompt.  Synonym: FCOUNT."},
    {"flush",
     "Syntax: FILE FLUSH channel\n"
     "  Writes what is buffered for the channel to its file.  Synonym: FFLUSH."},
    {"list",
     "Syntax: FILE LIST\n"
     "  Lists the open channels with their files, modes and positions.  Synonym: FLIST."},
    {"open",
     "Syntax: FILE OPEN [ switches ] variable filename\n"
     "  Opens the file and assigns its channel number to the variable.  Switches:\n"
     "  /READ (the default), /WRITE, /APPEND, /BINARY.  Synonym: FOPEN."},
    {"read",
     "Syntax: FILE READ [ switches ] channel [ variable ]\n"
     "  Reads a line (/LINE, the default), a block (/SIZE:n) or a character\n"
     "  (/CHARACTER) into the variable, or shows it.  FAILURE at the end of the file.\n"
     "  Synonym: FREAD."},
    {"rewind",
     "Syntax: FILE REWIND channel\n"
     "  Goes back to the start of the file.  Synonym: FREWIND."},
    {"seek",
     "Syntax: FILE SEEK [ switches ] channel { [{+,-}]number, EOF, LAST }\n"
     "  Moves to a byte (/BYTE, the default) or line (/LINE), counted from the start\n"
     "  (/ABSOLUTE) or from here (/RELATIVE, or a signed number).  LAST is the last\n"
     "  byte or the start of the last line.  Synonym: FSEEK."},
    {"status",
     "Syntax: FILE STATUS channel\n"
     "  Shows whether the channel is open, and its file, modes, size and position.\n"
     "  Synonym: FSTATUS."},
    {"write",
     "Syntax: FILE WRITE [ switches ] channel text\n"
     "  Writes the text and a line end (/LINE), the text alone (/STRING), its first\n"
     "  character (/CHARACTER), or a block of exactly n bytes (/SIZE:n, filled by\n"
     "  /LPAD:c or /RPAD:c).  Braces keep leading and trailing blanks.  Synonym: FWRITE."},
};
// Comes to 10, one row for each operation that hxxfile lists. If the two numbers part, an
// operation is either announced without details or explained without being announced. The cast is
// there because std::size gives an unsigned size_t, while the header declares the count as int.
const int nfilhlp = static_cast<int>(std::size(filhlp));

// The word is the function's name without its \f, so \f_eof is under "_eof" and \fleft under
// "left"; \fword is not here but in hmfword. The underscore sorts before small letters but after
// capitals, so these rows are in order only if words are compared in lower case. Each text gives
// the call, then the arguments where they need explaining, then "Returns string:" or "Returns
// number:" and the result. "Not found" differs by kind: positions in strings start at 1, so
// \findex gives 0, while array elements start at 0, so \farraylook gives -1. In \f_status the
// modes add up: read and write give 1 + 2 = 3.
const helptopic fnchlp[] = {
    {"_eof",
     "\\f_eof(n1)\n"
     "  n1 = channel number.\n"
     "Returns number:\n"
     "  1 if the channel is at the end of its file, 0 if not."},
    {"_errmsg",
     "\\f_errmsg([n1])\n"
     "  n1 = FILE error code (default \\v(f_error)).\n"
     "Returns string:\n"
     "  The text of the error."},
    {"_getblock",
     "\\f_getblock(n1,n2)\n"
     "  n1 = channel number.\n"
     "  n2 = number of bytes.\n"
     "Returns string:\n"
     "  The next n2 bytes (fewer at the end) of the file."},
    {"_getchar",
     "\\f_getchar(n1)\n"
     "  n1 = channel number.\n"
     "Returns string:\n"
     "  The next character of the file."},
    {"_getline",
     "\\f_getline(n1)\n"
     "  n1 = channel number.\n"
     "Returns string:\n"
     "  The next line of the file, without its line end."},
    {"_handle",
     "\\f_handle(n1)\n"
     "  n1 = channel number.\n"
     "Returns number:\n"
     "  The system's file descriptor of the channel."},
    {"_line",
     "\\f_line(n1)\n"
     "  n1 = channel number.\n"
     "Returns number:\n"
     "  The current line number of the channel."},
    {"_pos",
     "\\f_pos(n1)\n"
     "  n1 = channel number.\n"
     "Returns number:\n"
     "  The current byte position of the channel."},
    {"_putblock",
     "\\f_putblock(n1,s1)\n"
     "  n1 = channel number.\n"
     "  s1 = text.\n"
     "Returns number:\n"
     "  Writes s1 as it is; the bytes written."},
    {"_putchar",
     "\\f_putchar(n1,c)\n"
     "  n1 = channel number.\n"
     "  c = character.\n"
     "Returns number:\n"
     "  Writes the character; 1."},
    {"_putline",
     "\\f_putline(n1,s1)\n"
     "  n1 = channel number.\n"
     "  s1 = text.\n"
     "Returns number:\n"
     "  Writes s1 and a line end; the bytes written."},
    {"_status",
     "\\f_status(n1)\n"
     "  n1 = channel number.\n"
     "Returns number:\n"
     "  Sum of open modes of channel n1: 1 = read; 2 = write; 4 = append, or:\n"
     "  0 if not open."},
    {"aaconvert",
     "\\faaconvert(name,&a,&b)\n"
     "  name = associative array name; &a, &b = arrays.\n"
     "Returns number:\n"
     "  Copies the associative array into the arrays of keys and values; their size."},
    {"absolute",
     "\\fabsolute(n1)\n"
     "  n1 = integer.\n"
     "Returns number:\n"
     "  The absolute value of n1."},
    {"addr2name",
     "\\faddr2name(s1)\n"
     "  s1 = IP address.\n"
     "Returns string:\n"
     "  The host name of the address."},
    {"arraylook",
     "\\farraylook(s1,&a)\n"
     "  s1 = pattern; &a = array.\n"
     "Returns number:\n"
     "  The index of the first element that matches s1, or -1."},
    {"basename",
     "\\fbasename(s1)\n"
     "  s1 = file specification.\n"
     "Returns string:\n"
     "  The name without its directory part."},
    {"break",
     "\\fbreak(s1,s2[,n])\n"
     "  s1 = string; s2 = set of characters; n = starting position.\n"
     "Returns string:\n"
     "  The part of s1 before the first character that is in s2."},
    {"capitalize",
     "\\fcapitalize(s1)\n"
     "  s1 = string.\n"
     "Returns string:\n"
     "  s1 with its first letter in upper case and the rest in lower case."},
    {"character",
     "\\fcharacter(n1)\n"
     "  n1 = character code.\n"
     "Returns string:\n"
     "  The character with the code n1."},
    {"checksum",
     "\\fchecksum(s1)\n"
     "  s1 = string.\n"
     "Returns number:\n"
     "  The 24-bit sum of the bytes of s1."},
    {"cmdstack",
     "\\fcmdstack(n1,n2)\n"
     "  n1 = command level; n2 = 0 for the name, 1 for the kind.\n"
     "Returns string:\n"
     "  What runs at the command level."},
    {"cmpdates",
     "\\fcmpdates(d1,d2)\n"
     "  d1, d2 = date-times.\n"
     "Returns number:\n"
     "  -1 if d1 is earlier, 0 if the same, 1 if later."},
    {"code",
     "\\fcode(c)\n"
     "  c = character.\n"
     "Returns number:\n"
     "  The code of the character."},
    {"command",
     "\\fcommand(s1)\n"
     "  s1 = system command.\n"
     "Returns string:\n"
     "  The output of the command, without its final line end.\n"
     "  Also see \\frawcommand()."},
    {"contents",
     "\\fcontents(name)\n"
     "  name = variable or macro.\n"
     "Returns string:\n"
     "  Its value, not evaluated again."},
    {"crc16",
     "\\fcrc16(s1)\n"
     "  s1 = string.\n"
     "Returns number:\n"
     "  The 16-bit CRC of s1."},
    {"cvtdate",
     "\\fcvtdate(d1[,n])\n"
     "  d1 = date-time in any accepted form; n = output format.\n"
     "Returns string:\n"
     "  The date-time in the standard form yyyymmdd hh:mm:ss."},
    {"date",
     "\\fdate(name)\n"
     "  name = file name.\n"
     "Returns string:\n"
     "  The modification date-time of the file."},
    {"day",
     "\\fday(d1)\n"
     "  d1 = date.\n"
     "Returns string:\n"
     "  The three-letter name of the day of the week."},
    {"dayofyear",
     "\\fdayofyear(d1)\n"
     "  d1 = date.\n"
     "Returns string:\n"
     "  The date as yyyyddd."},
    {"definition",
     "\\fdefinition(name)\n"
     "  name = macro name.\n"
     "Returns string:\n"
     "  The definition of the macro."},
    {"delta2secs",
     "\\fdelta2secs(s1)\n"
     "  s1 = delta time, as +1d2h.\n"
     "Returns number:\n"
     "  The seconds in it."},
    {"dialconvert",
     "\\fdialconvert(s1)\n"
     "  s1 = phone number.\n"
     "Returns string:\n"
     "  The number as DIAL would dial it."},
    {"diffdates",
     "\\fdiffdates(d1,d2)\n"
     "  d1, d2 = date-times.\n"
     "Returns string:\n"
     "  d1 minus d2 as a delta time."},
    {"directories",
     "\\fdirectories(pattern[,&a])\n"
     "  pattern = file specification; &a = array.\n"
     "Returns number:\n"
     "  The number of directories that match; their names go to &a or to \\fnextfile()."},
    {"dirname",
     "\\fdirname(s1)\n"
     "  s1 = file specification.\n"
     "Returns string:\n"
     "  The directory part of the name."},
    {"dos2unixpath",
     "\\fdos2unixpath(s1)\n"
     "  s1 = path with backslashes.\n"
     "Returns string:\n"
     "  The path with slashes."},
    {"doy2date",
     "\\fdoy2date(s1)\n"
     "  s1 = date as yyyyddd.\n"
     "Returns string:\n"
     "  The date as yyyymmdd."},
    {"errstring",
     "\\ferrstring([n1])\n"
     "  n1 = system error number (default the last one).\n"
     "Returns string:\n"
     "  The system's text for the error."},
    {"evaluate",
     "\\fevaluate(e1)\n"
     "  e1 = arithmetic expression.\n"
     "Returns number:\n"
     "  Its value."},
    {"execute",
     "\\fexecute(name[,args])\n"
     "  name = macro name.\n"
     "Returns string:\n"
     "  Runs the macro with the arguments; the value of its RETURN."},
    {"files",
     "\\ffiles(pattern[,&a])\n"
     "  pattern = file specification; &a = array.\n"
     "Returns number:\n"
     "  The number of files that match; their names go to &a or to \\fnextfile()."},
    {"hex2ip",
     "\\fhex2ip(s1)\n"
     "  s1 = 8 hexadecimal digits.\n"
     "Returns string:\n"
     "  The IP address in dotted form."},
    {"hex2n",
     "\\fhex2n(s1)\n"
     "  s1 = hexadecimal number.\n"
     "Returns number:\n"
     "  Its value in decimal."},
    {"hexify",
     "\\fhexify(s1)\n"
     "  s1 = string.\n"
     "Returns string:\n"
     "  Each byte of s1 as two hexadecimal digits."},
    {"index",
     "\\findex(s1,s2[,n])\n"
     "  s1 = string to look for; s2 = string to look in; n = starting position.\n"
     "Returns number:\n"
     "  The position of the leftmost s1 in s2 (1 = first), or 0.\n"
     "  Also see \\frindex()."},
    {"ip2hex",
     "\\fip2hex(s1)\n"
     "  s1 = IP address.\n"
     "Returns string:\n"
     "  The address as 8 hexadecimal digits."},
    {"ipaddress",
     "\\fipaddress(s1[,n])\n"
     "  s1 = string; n = starting position.\n"
     "Returns string:\n"
     "  The first IP address found in s1."},
    {"join",
     "\\fjoin(&a[,s1])\n"
     "  &a = array; s1 = separator (default blank).\n"
     "Returns string:\n"
     "  The elements of the array joined by the separator."},
    {"keywordvalue",
     "\\fkeywordvalue(s1[,c])\n"
     "  s1 = name=value ...; c = separator.\n"
     "Returns number:\n"
     "  Defines each name as a macro with its value; how many."},
    {"krbflags",
     "\\fkrbflags(n[,principal])\n"
     "Returns string:\n"
     "  The flags of the ticket."},
    {"krbisvalid",
     "\\fkrbisvalid(n,principal)\n"
     "Returns number:\n"
     "  1 if the ticket is valid."},
    {"krbnextticket",
     "\\fkrbnextticket(n)\n"
     "Returns string:\n"
     "  The next ticket of the list."},
    {"krbtickets",
     "\\fkrbtickets(n)\n"
     "Returns number:\n"
     "  The number of tickets."},
    {"krbtimeleft",
     "\\fkrbtimeleft(n,principal)\n"
     "Returns number:\n"
     "  The seconds before the ticket expires."},
    {"left",
     "\\fleft(s1[,n])\n"
     "  s1 = string; n = length.\n"
     "Returns string:\n"
     "  The leftmost n characters of s1."},
    {"length",
     "\\flength(s1)\n"
     "  s1 = string.\n"
     "Returns number:\n"
     "  The length of s1."},
    {"literal",
     "\\fliteral(s1)\n"
     "  s1 = string.\n"
     "Returns string:\n"
     "  s1 as it is, not evaluated."},
    {"lop",
     "\\flop(s1[,c])\n"
     "  s1 = string; c = character (default period).\n"
     "Returns string:\n"
     "  What follows the first c in s1."},
    {"lower",
     "\\flower(s1)\n"
     "  s1 = string.\n"
     "Returns string:\n"
     "  s1 in lower case."},
    {"lpad",
     "\\flpad(s1,n[,c])\n"
     "  s1 = string; n = length; c = fill character (default blank).\n"
     "Returns string:\n"
     "  s1 filled on the left to length n."},
    {"ltrim",
     "\\fltrim(s1[,s2])\n"
     "  s1 = string; s2 = characters to remove (default blanks and tabs).\n"
     "Returns string:\n"
     "  s1 without them on the left."},
    {"maximum",
     "\\fmaximum(n1,n2)\n"
     "Returns number:\n"
     "  The larger of n1 and n2."},
    {"minimum",
     "\\fminimum(n1,n2)\n"
     "Returns number:\n"
     "  The smaller of n1 and n2."},
    {"mjd",
     "\\fmjd(d1)\n"
     "  d1 = date.\n"
     "Returns number:\n"
     "  The modified Julian date."},
    {"mjd2date",
     "\\fmjd2date(n1)\n"
     "  n1 = modified Julian date.\n"
     "Returns string:\n"
     "  The date as yyyymmdd."},
    {"modulus",
     "\\fmodulus(n1,n2)\n"
     "Returns number:\n"
     "  The remainder of n1 divided by n2."},
    {"n2hex",
     "\\fn2hex(n1)\n"
     "  n1 = decimal number.\n"
     "Returns string:\n"
     "  The number in hexadecimal."},
    {"n2octal",
     "\\fn2octal(n1)\n"
     "  n1 = decimal number.\n"
     "Returns string:\n"
     "  The number in octal."},
    {"n2time",
     "\\fn2time(n1)\n"
     "  n1 = seconds.\n"
     "Returns string:\n"
     "  The time as hh:mm:ss."},
    {"name2addr",
     "\\fname2addr(s1)\n"
     "  s1 = host name.\n"
     "Returns string:\n"
     "  The IP address of the host."},
    {"nday",
     "\\fnday(d1)\n"
     "  d1 = date.\n"
     "Returns number:\n"
     "  The day of the week, 0 = Sunday."},
    {"nextfile",
     "\\fnextfile()\n"
     "Returns string:\n"
     "  The next name of the last \\ffiles() or \\fdirectories()."},
    {"ntime",
     "\\fntime(t1)\n"
     "  t1 = time.\n"
     "Returns number:\n"
     "  The seconds since midnight."},
    {"oct2n",
     "\\foct2n(s1)\n"
     "  s1 = octal number.\n"
     "Returns number:\n"
     "  Its value in decimal."},
    {"pathname",
     "\\fpathname(s1)\n"
     "  s1 = file name.\n"
     "Returns string:\n"
     "  The full path of the file."},
    {"pattern",
     "\\fpattern(s1)\n"
     "  s1 = pattern.\n"
     "Returns string:\n"
     "  s1 marked as a pattern for IF MATCH and friends."},
    {"permissions",
     "\\fpermissions(name)\n"
     "  name = file name.\n"
     "Returns string:\n"
     "  The permissions of the file, as the system lists them."},
    {"radix",
     "\\fradix(s1,n1,n2)\n"
     "  s1 = number in base n1; n2 = base wanted.\n"
     "Returns string:\n"
     "  The number in base n2."},
    {"random",
     "\\frandom(n1)\n"
     "  n1 = integer.\n"
     "Returns number:\n"
     "  A random number from 0 to n1-1."},
    {"rawcommand",
     "\\frawcommand(s1)\n"
     "  s1 = system command.\n"
     "Returns string:\n"
     "  The output of the command as it is."},
    {"rdirectories",
     "\\frdirectories(pattern[,&a])\n"
     "Returns number:\n"
     "  As \\fdirectories(), through the subdirectories too."},
    {"repeat",
     "\\frepeat(s1,n)\n"
     "  s1 = string; n = count.\n"
     "Returns string:\n"
     "  s1 repeated n times."},
    {"replace",
     "\\freplace(s1,s2,s3)\n"
     "  s1 = string; s2 = what to replace; s3 = what to put in its place.\n"
     "Returns string:\n"
     "  s1 with every s2 replaced by s3."},
    {"reverse",
     "\\freverse(s1)\n"
     "Returns string:\n"
     "  s1 backwards."},
    {"rfiles",
     "\\frfiles(pattern[,&a])\n"
     "Returns number:\n"
     "  As \\ffiles(), through the subdirectories too."},
    {"right",
     "\\fright(s1[,n])\n"
     "  s1 = string; n = length.\n"
     "Returns string:\n"
     "  The rightmost n characters of s1."},
    {"rindex",
     "\\frindex(s1,s2[,n])\n"
     "  s1 = string to look for; s2 = string to look in; n = starting position.\n"
     "Returns number:\n"
     "  The position of the rightmost s1 in s2 (1 = first), or 0.\n"
     "  Also see \\findex()."},
    {"rpad",
     "\\frpad(s1,n[,c])\n"
     "  s1 = string; n = length; c = fill character (default blank).\n"
     "Returns string:\n"
     "  s1 filled on the right to length n."},
    {"rsearch",
     "\\frsearch(pattern,s1[,n])\n"
     "Returns number:\n"
     "  The position of the rightmost match of the pattern in s1, or 0."},
    {"search",
     "\\fsearch(pattern,s1[,n])\n"
     "Returns number:\n"
     "  The position of the leftmost match of the pattern in s1, or 0."},
    {"sexpression",
     "\\fsexpression(s1)\n"
     "  s1 = S-expression.\n"
     "Returns string:\n"
     "  Its value."},
    {"size",
     "\\fsize(name)\n"
     "  name = file name.\n"
     "Returns number:\n"
     "  The size of the file in bytes, or -1."},
    {"span",
     "\\fspan(s1,s2[,n])\n"
     "  s1 = string; s2 = set of characters.\n"
     "Returns string:\n"
     "  The part of s1 before the first character that is not in s2."},
    {"split",
     "\\fsplit(s1,&a[,s2[,s3]])\n"
     "  s1 = string; &a = array; s2 = break characters; s3 = kept characters.\n"
     "Returns number:\n"
     "  Splits s1 into words in the array; how many."},
    {"stripb",
     "\\fstripb(s1)\n"
     "Returns string:\n"
     "  s1 without its enclosing braces or quotes."},
    {"stripn",
     "\\fstripn(s1,n)\n"
     "Returns string:\n"
     "  s1 without its last n characters."},
    {"stripx",
     "\\fstripx(s1[,c])\n"
     "  c = character (default period).\n"
     "Returns string:\n"
     "  s1 up to its last c."},
    {"substitute",
     "\\fsubstitute(s1,s2,s3)\n"
     "  s1 = string; s2 = characters; s3 = their replacements.\n"
     "Returns string:\n"
     "  s1 with each character of s2 replaced by its partner in s3."},
    {"substring",
     "\\fsubstring(s1,n1[,n2])\n"
     "  s1 = string; n1 = start (1 = first); n2 = length.\n"
     "Returns string:\n"
     "  The part of s1."},
    {"tablelook",
     "\\ftablelook(s1,&a[,c])\n"
     "Returns number:\n"
     "  The index of the element of the sorted array whose first field s1 begins, or -1."},
    {"time",
     "\\ftime(t1)\n"
     "  t1 = date-time.\n"
     "Returns string:\n"
     "  The time part, hh:mm:ss."},
    {"trim",
     "\\ftrim(s1[,s2])\n"
     "  s1 = string; s2 = characters to remove (default blanks and tabs).\n"
     "Returns string:\n"
     "  s1 without them on the right."},
    {"unhexify",
     "\\funhexify(s1)\n"
     "  s1 = hexadecimal digits.\n"
     "Returns string:\n"
     "  The bytes they stand for."},
    {"unix2dospath",
     "\\funix2dospath(s1)\n"
     "  s1 = path with slashes.\n"
     "Returns string:\n"
     "  The path with backslashes."},
    {"upper",
     "\\fupper(s1)\n"
     "Returns string:\n"
     "  s1 in upper case."},
    {"utcdate",
     "\\futcdate(d1)\n"
     "  d1 = local date-time.\n"
     "Returns string:\n"
     "  The same time as Universal Time."},
    {"verify",
     "\\fverify(s1,s2[,n])\n"
     "  s1 = set of characters; s2 = string.\n"
     "Returns number:\n"
     "  The position of the first character of s2 that is not in s1, or 0."},
};
// std::size accepts only a real array. If fnchlp were ever turned into a pointer, this line would
// stop compiling, where the older sizeof division would go on compiling and give a wrong number.
// Like the other counts it must stay in the file that defines the table, so that adding a
// function's row needs no second edit and the two can not disagree.
const int nfnchlp = static_cast<int>(std::size(fnchlp));

