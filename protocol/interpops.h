// What the protocol engine asks of the script interpreter above it: where the current
// command came from, evaluating backslash codes in a name, an array's size for SEND
// /ARRAY, the values a server hands out or sets for REMOTE QUERY and ASSIGN, the
// questions autodownload and a file collision ask, and commands handed to the loop.
// Start-up registers the interpreter's functions (proto_interpregister); until then every
// member answers as if there were no interpreter: commands come from the keyboard, names
// are taken literally, and there is nothing to look up or assign.
#pragma once

struct proto_interpops {
    int (*cmdsource)();   // 0 while commands come from the keyboard
    int (*quoting)();     // 1 when SET COMMAND QUOTING has backslash codes in names evaluated
    // Evaluates the backslash codes of src into *out (room bytes, both advanced): 0, or
    // negative when it does not fit or cannot be evaluated.
    int (*evaluate)(const char *src, char **out, int *room);
    int (*arraydim)(int index);   // the dimension of array index; -1 undeclared or no array
    // The full name of the built-in function called name (abbreviations allowed), NULL none.
    const char *(*fnword)(const char *name);
    // The value of a built-in function for these arguments, without any diagnostic shown
    // here; NULL when it fails.
    const char *(*fncall)(const char *name, char **args, int argc, const char *rawtext);
    // A macro's or a built-in variable's value: 1 and *value (NULL for empty), 0 none.
    int (*macrovalue)(const char *name, const char **value);
    int (*varvalue)(const char *name, const char **value);
    int (*assign)(const char *name, const char *value);   // defines a macro: <0 failed
    int (*yesno)(const char *question, int type);            // 1 yes, 0 no, -1 none
    int (*askfile)(const char *preface, const char *text, int type, const char **help,
                   const char *dflt, char *out, int size);   // as the file prompt: 1, < 1
    int (*queuecmd)(const char *cmd);   // leaves cmd for the command loop; 1, 0 nowhere
};
extern proto_interpops protointerp;
void proto_interpregister(const proto_interpops &ops);
