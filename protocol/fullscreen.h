// The full-screen transfer display: a form of labelled fields drawn with curses and
// updated field by field as packets pass (screenc, the renderer vxscreen hands its events
// to in that style), and the terminal capabilities behind it with three primitives,
// cursor positioning, clear screen and clear to end of line, that fall back to ANSI
// sequences where the terminal description has none.
//
// Invariants:
// - ft_win is 1 exactly while the form is on the screen; whoever leaves a transfer in an
//   unusual way (the interrupt trap, exit) closes it with SCR_CLOSE or fxdclose, which
//   ends curses and gives the console back in the modes it had.
// - The curses screen is opened with newterm, never initscr, so a terminal it cannot
//   open only costs the form: the display falls back to the CRT style with a warning.
// - A field is redrawn only when its value changes; the rate at most about once a second.
#pragma once

extern int ft_win;           // the full-screen form is up
extern int thermometer;      // draw the percent bar (1)
extern int fxd_inited;       // the terminal capabilities have been set up
extern int notermcap;        // no terminal description is available
extern double gtv, oldgtv;   // rate timer: this and the previous reading, -1.0 not started

// Network-type names by nettype (20 of them).
extern const char *const netname[];
extern const int nnetname;

void screenc(int f, char c, long n, const char *s);   // renders one vxscreen event
void fxdinit(int style);     // sets the capabilities up once; 9999: for the primitives
void vx_termset(int found);  // reads the capability strings (found above 0)
int vx_curpos(int row, int col);   // 1-based; 0
int vx_cls();                // 0
int vx_cleol();              // 0
int vx_outc(int c);          // the output function of the capability strings
void vx_repaint();           // the next event draws the whole form again
void fxdclose();             // ends curses now if the form is up (exit paths)

// For the tests: the capability strings in use ("" where the ANSI sequence is used), and
// one row of the form as curses holds it (while the form is up; "" otherwise).
const char *vx_capstr(int which);   // 0 clear screen, 1 clear to end of line, 2 cursor motion
const char *vx_screenrow(int row);
