// Modem types and the current modem's settings: the MDMINF record of each type, the table
// `modemp` by type number, the keyword table `mdmtab`, SET MODEM, SHOW MODEM and initmdm,
// and the modem's pieces of SET CARRIER-WATCH and SHOW DIAL.
//
// Records and their texts are constant; a setting left NULL means "the record's string
// applies".  Type numbers are part of the behaviour (the result readers test them): a row
// never moves.  Texts stored through the d* settings are heap strings owned by makestr.
#pragma once

#include "core/keywords.h"

// Command-response reader of a modem: 1 OK, -1 ERROR or line error, 0 nothing in time.
using mdm_okfn = int (*)(int secs, int strict);

struct MDMINF {
    const char *name;
    const char *pulse_str, *tone_str;
    int dial_time;
    const char *pause_chars;
    int pause_time;
    const char *wake_str;
    int wake_rate;
    const char *wake_prompt;
    const char *dmode_str, *dmode_prompt;
    const char *dial_str;
    int dial_rate;
    int esc_time, esc_char;
    const char *hup_str, *hwfc_str, *swfc_str, *nofc_str;
    const char *ec_on_str, *ec_off_str, *dc_on_str, *dc_off_str;
    const char *aa_on_str, *aa_off_str, *sb_on_str, *sb_off_str;
    const char *sp_on_str, *sp_off_str, *vol1_str, *vol2_str, *vol3_str;
    const char *idt_str, *ini2_str;
    long max_speed;
    int capas;
    mdm_okfn ok_fn;
};

// Capability bits of MDMINF::capas and dialcapas.
enum : int {
    CKD_AT = 1, CKD_V25 = 2, CKD_SB = 4, CKD_EC = 8, CKD_DC = 16, CKD_HW = 32, CKD_SW = 64,
    CKD_KS = 128, CKD_TB = 256,
};

constexpr int MAXMDMTYPE = 76;             // modemp holds types 0..MAXMDMTYPE
extern const MDMINF *const modemp[MAXMDMTYPE + 1];
extern const keyword_entry mdmtab[];       // nmdm rows and an empty end row
extern const int nmdm;
extern const keyword_entry mdmcap[];       // SET MODEM CAPABILITIES words
extern const int nmdmcap;
extern const keyword_entry setmdm[];       // SET MODEM parameters
extern const int nsetmdm;
extern const keyword_entry mdmcmd[];       // SET DIAL STRING / SET MODEM COMMAND
extern const int nmdmcmd;
extern const keyword_entry mdmhang[], voltab[], dial_fc[];
extern const int nmdmhang, nvoltab, ndial_fc;

extern int dialudt;          // the user-defined type (41)
extern int usermdm;          // built-in type the user-defined one is based on, 0 none
extern int mdmset;           // a type was chosen with SET MODEM TYPE, or a dial was made
extern int dialcapas;        // capability bits, 0 the record's
extern long dialmax;         // maximum interface speed, 0 the record's
extern int dialesc;          // escape character: 0 the record's, < 0 no command hangup, >= 128 none
extern int dialec, dialdc;   // use error correction, compression
extern int dialfc;           // modem flow control: 0 none, 1 xon/xoff, 2 rts/cts, 10 auto
extern int mdmspd;           // speed matching: the interface speed follows the connect speed
extern int mdmspk, mdmvol;   // speaker on; volume 1..3
extern int dialmhu;          // hang up by modem command (1) or DTR (0)
extern int dialksp;          // ask the modem to spoof the transfer protocol
extern int dialhng;          // hang up before dialing (SET DIAL HANGUP)

// The 24 text settings, in the order initmdm copies a record's texts into them, then
// dialname.
extern char *dialini, *dialmstr, *dialmprmt, *dialcmd, *dialdcon, *dialdcoff, *dialecon;
extern char *dialecoff, *dialhcmd, *dialhwfc, *dialswfc, *dialnofc, *dialtone, *dialpulse;
extern char *dialaaon, *dialaaoff, *dialx3, *dialspon, *dialspoff, *dialvol1, *dialvol2;
extern char *dialvol3, *dialini2, *dialname;

const MDMINF *mdmrecord(int type);   // the record of a type, NULL none
int mdmeffective();                  // mdmtyp, or mdmsav while a network connection uses it
long mdmcapas();                     // capability bits in force: dialcapas, else the record's
void initmdm(int type);              // makes a type current
int setmodem();                      // SET MODEM, after the word
int shomodem();                      // SHOW MODEM; 1 shown, 0 refused
// Parses the rest of the command as text with the help line, strips one pair of braces and
// stores it (empty clears it); 1, or the parse code.
int dialstr(char **setting, const char *help);
int setdcd();                 // SET CARRIER-WATCH (also SET MODEM CARRIER-WATCH); 1 or parse code
const char *gmdmtyp();        // the current modem type's name, "none" when none
void shods(const char *s);    // a modem string: "\\{n}" for odd bytes, "\\" doubled
void shmdmlin();              // the first part of the SHOW DIAL heading line
// A text setting or, when it is unset or empty, the record's string ("" when none).
const char *mdmstr(const char *setting, const char *recstr);
