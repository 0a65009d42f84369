// The loop, branch and jump commands: FOR and SWITCH (run through the built-in control
// macros "_forx", "_forz" and "_switx"), and GOTO, FORWARD and _FORWARD, which move the
// read position of the current macro or command file, leaving levels until the label is
// found.  RETURN leaves a macro level with a value.
#pragma once

int dofor();                              // FOR: 1, 0 refused, or a negative parse result
int doswitch();                           // SWITCH: the same
// GOTO (47), FORWARD (105) and _FORWARD (129) to the label (":" optional): 1 found and
// the read position moved, 0 refused or not found after a message.
int dogoto(const char *label, int cx);

// RETURN at a macro level or a keyboard level pushed by PROMPT: the value (evaluated)
// becomes the macro's return value; a RETURN inside the body of a construct returns from
// the macro around it.  1, or 0 after a message below command level 1.
int doretlevel(const char *value);

// 1 when the current level runs the own macro of an XIF, FOR, SWITCH or WHILE construct
// (the body that _GETARGS gave its caller's arguments); END, RETURN and GOTO leave it
// together with its control macro.
int inconstruct();
