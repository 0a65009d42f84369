// The loop, branch and jump commands: FOR and SWITCH (run through the built-in control
// macros "_forx", "_forz" and "_switx"), and GOTO, FORWARD and _FORWARD, which move the
// read position of the current macro or command file, leaving levels until the label is
// found.  RETURN, _GETARGS and _PUTARGS work on the macro levels (interp/macros.h).
#pragma once

int dofor();                              // FOR: 1, 0 refused, or a negative parse result
int doswitch();                           // SWITCH: the same
// GOTO (47), FORWARD (105) and _FORWARD (129) to the label (":" optional): 1 found and
// the read position moved, 0 refused or not found after a message.
int dogoto(const char *label, int cx);

// 1 when the current level runs the own macro of an XIF, FOR, SWITCH or WHILE construct
// (the body that _GETARGS gave its caller's arguments); END, RETURN and GOTO leave it
// together with its control macro.
int inconstruct();
