// The modem types: one constant MDMINF record per type, the table modemp by type number
// and the keyword table mdmtab.  Records of the AT families start from a common base and
// change what differs, so a row reads as its differences.
#include "connect/modem.h"
#include "connect/dialread.h"

#include <iterator>

namespace {

// Supplies the constant data that lets a modem be chosen by word and looked up by number. A
// keyword row of mdmtab yields a type number, and mdmrecord turns that number into a pointer from
// modemp, or null. Builder functions and immediately called lambdas compose the records at compile
// time, so they need no setup call and hold no state that changes. AT rows copy HAYES, directly or
// through atm, rockwell and v250; other dialers start from the blank record made by dialer. The
// shared type number is the only link between mdmtab and modemp, so an edit to one must be checked
// against the other.
constexpr const char *CR_ATQ0H0 = "ATQ0H0\r";

// The Hayes 2400 record: the base of most AT rows.
constexpr MDMINF HAYES = {
    "Hayes Smartmodem 2400 and compatibles", "ATP\r", "ATT\r", 35, ",", 2, "ATQ0\r", 0,
    "OK\r", "", "", "ATD%s\r", 0, 1100, 43, CR_ATQ0H0, "", "", "", "", "", "", "",
    "ATS0=1\r", "ATS0=0\r", "", "", "ATM1\r", "ATM0\r", "ATL1\r", "ATL2\r", "ATL3\r",
    "ATX3\r", "", 2400, CKD_AT, getok};

// The mask is 1+4+8+16+32+64 = 125. It leaves out CKD_V25, CKD_KS and CKD_TB; the two Telebit rows
// add the last two themselves.
constexpr int HISPD = CKD_AT | CKD_SB | CKD_EC | CKD_DC | CKD_HW | CKD_SW;

// An AT modem with its own flow-control, error-correction and compression commands.
constexpr MDMINF atm(const char *name, const char *init, long maxspd, int capas,
                     const char *hw, const char *sw, const char *no, const char *ecn,
                     const char *ecf, const char *dcn, const char *dcf) {
    // Starting from a copy of HAYES means whatever is not assigned below is inherited: the ATD%s
    // dial string, tone and pulse commands, 35 for dial_time, the escape values, the hangup,
    // speaker and volume commands, and getok as reader. A change to HAYES therefore reaches each
    // row built here.
    MDMINF m = HAYES;
    m.name = name;
    // Replaces the plain ATQ0 of HAYES while wake_prompt stays "OK\r". Each init string passed to
    // this function includes Q0, which turns result codes on; without it the modem would send no
    // reply for getok to read. Keep Q0 when editing a row.
    m.wake_str = init;
    m.max_speed = maxspd;
    m.capas = capas;
    // The seven command strings arrive in the order hardware, software and no flow control, then
    // error correction on and off, then compression on and off. They all have the same type, so
    // two swapped arguments still compile and simply send the wrong command.
    m.hwfc_str = hw;
    m.swfc_str = sw;
    m.nofc_str = no;
    m.ec_on_str = ecn;
    m.ec_off_str = ecf;
    m.dc_on_str = dcn;
    m.dc_off_str = dcf;
    return m;
}

// The Rockwell chip set's commands, shared by many makers' modems.
constexpr MDMINF rockwell(const char *name, const char *init, long maxspd) {
    // Rows built here can differ only in name, init string and speed; all get the HISPD mask and
    // the same seven commands. A modem that needs one different command has to call atm directly,
    // as the Hayes Ultra row does for its error-correction and compression strings.
    return atm(name, init, maxspd, HISPD, "AT&K3\r", "AT&K4\r", "AT&K0\r", "AT&Q5\r",
               "AT&Q0\r", "AT%C1\r", "AT%C0\r");
}
// The ITU-T V.250 commands.
constexpr MDMINF v250(const char *name, const char *init, long maxspd) {
    // The + commands are separated by a semicolon when two share a line, so error correction on
    // sends both +ES and +EB after a single AT.
    return atm(name, init, maxspd, HISPD, "AT+IFC=2,2\r", "AT+IFC=1,1\r", "AT+IFC=0,0\r",
               "AT+ES=3,0,2;+EB=1,0,30\r", "AT+ES=0\r", "AT+DS=3,0\r", "AT+DS=0,0\r");
}
// A non-AT dialer: its name, wake-up, prompt, dial command, timings and capabilities.
constexpr MDMINF dialer(const char *name, int dtime, const char *wake, int wrate,
                        const char *prompt, const char *dial, int drate) {
    // Value initialization sets numbers to 0 and pointers to null. The strings are filled in
    // below, but max_speed, capas, the escape values, pause_time and ok_fn stay zero or null
    // unless the row assigns them afterwards.
    MDMINF m{};
    m.name = name;
    // Each text field not taken from an argument gets "" rather than null, so a command this modem
    // lacks reads as an empty string. A text field added to MDMINF must be added to these lines
    // too, or it stays null in the records built here.
    m.pulse_str = m.tone_str = m.pause_chars = m.wake_str = m.wake_prompt = "";
    m.dmode_str = m.dmode_prompt = m.hup_str = m.hwfc_str = m.swfc_str = m.nofc_str = "";
    m.ec_on_str = m.ec_off_str = m.dc_on_str = m.dc_off_str = m.aa_on_str = "";
    m.aa_off_str = m.sb_on_str = m.sb_off_str = m.sp_on_str = m.sp_off_str = "";
    m.vol1_str = m.vol2_str = m.vol3_str = m.idt_str = m.ini2_str = "";
    m.dial_time = dtime;
    // wake_str and wake_prompt were blanked above and are overwritten here, so the blanking has to
    // come first; moved below these lines it would wipe the arguments.
    m.wake_str = wake;
    m.wake_rate = wrate;
    m.wake_prompt = prompt;
    m.dial_str = dial;
    m.dial_rate = drate;
    return m;
}

// A placeholder that keeps slots 16, 38 and 41 of modemp non-null. Slot 41 is the user-defined
// type and slot 16 is reached by the word att-7300. The dial string sends just the number and a
// carriage return.
constexpr MDMINF DUMMY = dialer("(dummy)", 30, "", 0, "", "%s\r", 0);
// Holds the same values as DUMMY except for the name, and has its own type number, 13.
constexpr MDMINF UNKNOWN = dialer("Unknown", 30, "", 0, "", "%s\r", 0);

constexpr MDMINF ATTDTDM = dialer("AT&T Digital Terminal Data Module", 30, "", 0, "", "%s\r", 0);
// Four carriage returns are the wake-up, with a wake_rate of 200, and DIAL is the prompt. The
// trailing 0 is dial_rate, not a timeout: dial_time is the 30 right after the name.
constexpr MDMINF ATTISN = dialer("AT&T ISN Network", 30, "\r\r\r\r", 200, "DIAL",
                                 "%s\r", 0);
// The lambda is called on the spot, so fields can be assigned one by one and the result is still a
// compile-time constant. The rows below use the same pattern.
constexpr MDMINF ATTMODEM = [] {
    MDMINF m = dialer("AT&T switched-network modems", 20, "+", 0, "", "at%s\r", 0);
    m.pulse_str = "atp\r";
    m.tone_str = "att\r";
    m.pause_chars = ",";
    m.pause_time = 2;
    m.hup_str = "atzh0\r";
    m.aa_on_str = "ats0=1\r";
    m.aa_off_str = "ats0=0\r";
    m.max_speed = 2400;
    m.capas = CKD_AT;
    // This row has AT commands but starts from dialer, not HAYES, so nothing is inherited. The
    // reader and CKD_AT have to be set explicitly, or ok_fn would remain null.
    m.ok_fn = getok;
    return m;
}();
// A V.25bis modem takes CRN plus the number instead of ATD, and CIC and DIC switch auto-answer.
// The mask is CKD_V25 alone, without CKD_AT, and ok_fn stays null.
constexpr MDMINF CCITT = [] {
    MDMINF m = dialer("Any CCITT / ITU-T V.25bis conformant modem", 40, "", 200, "VAL",
                      "CRN%s\r", 200);
    m.pause_chars = ",:";
    m.pause_time = 10;
    m.aa_on_str = "CIC\r";
    m.aa_off_str = "DIC\r";
    m.capas = CKD_V25;
    return m;
}();
constexpr MDMINF CERMETEK = [] {
    // An octal escape ends after three digits, so \016 is one control byte and the D after it is a
    // literal letter. The number goes between the single quotes.
    MDMINF m = dialer("Cermetek Info-Mate 212 A", 20, "BbA\r", 200, "", "\016D '%s'\r", 200);
    m.max_speed = 1200;
    return m;
}();
// The dial string is the bare number with no terminator. The DF100 and DF200 rows close theirs
// with # and ! instead, so the three strings are not interchangeable.
constexpr MDMINF DF03 = [] {
    MDMINF m = dialer("Digital DF03-AC", 27, "\001\002", 0, "", "%s", 0);
    m.pause_chars = "=";
    m.pause_time = 15;
    m.max_speed = 1200;
    return m;
}();
constexpr MDMINF DF100 = [] {
    MDMINF m = dialer("Digital DF100-series", 30, "\002", 0, "", "%s#", 0);
    m.pause_chars = "=";
    m.pause_time = 15;
    m.max_speed = 1200;
    return m;
}();
// Accepts W as a pause character besides the = that the DF03 and DF100 rows use, and has twice
// their maximum speed, 2400 against 1200.
constexpr MDMINF DF200 = [] {
    MDMINF m = dialer("Digital DF200-series", 30, "\002", 0, "", "%s!", 0);
    m.pause_chars = "=W";
    m.pause_time = 15;
    m.max_speed = 2400;
    return m;
}();
constexpr MDMINF GDC = [] {
    MDMINF m = dialer("General DataComm 212A/ED", 32, "\005\r", 0, "$", "D\r", 0);
    m.dmode_prompt = ":";
    m.pause_chars = "%";
    m.pause_time = 5;
    m.max_speed = 1200;
    return m;
}();
constexpr MDMINF PENRIL = [] {
    MDMINF m = dialer("Penril modem", 50, "\r\r", 300, ">", "%s\r", 0);
    m.pause_chars = "";
    m.dmode_str = "k";
    m.dmode_prompt = ":";
    m.max_speed = 2400;
    return m;
}();
constexpr MDMINF RACAL = [] {
    MDMINF m = dialer("Racal Vadic modem", 35, "\005\r", 50, "*", "%s\r", 0);
    m.pause_chars = "%";
    m.pause_time = 5;
    // The command and the number are kept apart here: "D\r" goes in dmode_str with ? as its
    // prompt, and dial_str carries only the number. VENTEL and CONCORD put both into a single dial
    // string.
    m.dmode_str = "D\r";
    m.dmode_prompt = "?";
    m.hup_str = "\003\004";
    m.max_speed = 1200;
    return m;
}();
constexpr MDMINF VENTEL = [] {
    MDMINF m = dialer("Ventel 212+", 20, "\r\r\r", 300, "$", "<K%s\r>", 0);
    m.pause_chars = "%";
    m.pause_time = 5;
    m.max_speed = 2400;
    return m;
}();
constexpr MDMINF CONCORD = [] {
    MDMINF m = dialer("Concord Condor CDS 220 2400b", 35, "\r\r", 20, "CDS >", "<D M%s\r>",
                      0);
    m.pause_chars = ",";
    m.pause_time = 2;
    m.max_speed = 2400;
    return m;
}();
// With 60 for dial_time, this row and the two Telebit rows have the longest value in the table. No
// capability bits are set.
constexpr MDMINF ROLM = [] {
    MDMINF m = dialer("IBM/Siemens/Rolm CBX Data Communications Module", 60, "\r\r", 5,
                      "MODIFY?", "CALL %s\r", 0);
    m.max_speed = 19200;
    return m;
}();
constexpr MDMINF MICROCOM = [] {
    MDMINF m = dialer("Microcom MNP modems in SX command mode", 35, "\r", 100, "!",
                      "d%s\r", 0);
    m.pulse_str = "SP\r";
    m.tone_str = "ST\r";
    m.pause_chars = ",!@";
    m.pause_time = 3;
    m.esc_time = 3000;
    // 29 is the same byte as the octal \035 in hup_str below, since 3*8+5 = 29. If the escape
    // character changes, the hangup string has to change with it.
    m.esc_char = 29;
    m.hup_str = "\035\r";
    m.ec_on_str = "SE2\r";
    m.ec_off_str = "SE0\r";
    m.dc_on_str = "SC1\r";
    m.dc_off_str = "SC0\r";
    m.aa_on_str = "AA\r";
    m.aa_off_str = "M\r";
    m.sp_on_str = "SA2\r";
    m.sp_off_str = "SA0\r";
    m.max_speed = 19200;
    // The mask is 8+16+4+128 = 156. CKD_AT is absent because these are SX-mode commands; the same
    // maker's modems in AT mode are the separate type 32, UCOM_AT. The flow-control bits are
    // absent too, matching the empty flow-control strings.
    m.capas = CKD_EC | CKD_DC | CKD_SB | CKD_KS;
    return m;
}();
// Many words lead to this type, 19, among them sportster, courier and smartlink-v90, so an edit
// affects all of them. USRX2 repeats the same seven commands and differs only in name and init
// string.
constexpr MDMINF USR =
    atm("US Robotics Courier, Sportster, or compatible", "ATQ0X4&A3&N0&Y3S14=0\r", 115200,
        HISPD, "AT&H1&R2&I0\r", "AT&H2&R1&I2\r", "AT&H0&R1&I0\r", "AT&M4&B1\r", "AT&M0\r",
        "AT&K1\r", "AT&K0\r");
// The init string opens with one XON byte, \021, and four extra A's before the real AT. The mask
// is 125+128+256 = 509.
constexpr MDMINF OLDTB = [] {
    MDMINF m = atm("Telebit TrailBlazer, T1000, T1500, T2000, T2500",
                   "\021AAAAATQ0X1&S1S12=50S50=0S54=3\r", 19200, HISPD | CKD_KS | CKD_TB,
                   "ATS58=2S68=2\r", "ATS58=3S68=3S69=0\r", "ATS58=0S68=0\r",
                   "ATS66=1S95=2\r", "ATS95=0\r", "ATS110=1S96=1\r", "ATS110=0S96=0\r");
    // atm has no parameters for timing, so the three values are set after the call. They replace
    // the inherited wake_rate 0, dial_time 35 and dial_rate 0.
    m.wake_rate = 100;
    m.dial_time = 60;
    m.dial_rate = 80;
    return m;
}();
// Equal to CCITT except for the name and the added hup_str of two control bytes. A correction to
// the V.25bis commands belongs in both rows.
constexpr MDMINF DIGITEL = [] {
    MDMINF m = dialer("Digitel DT-22 CCITT variant used in Brazil", 40, "", 200, "VAL",
                      "CRN%s\r", 200);
    m.pause_chars = ",:";
    m.pause_time = 10;
    m.hup_str = "\020\026";
    m.aa_on_str = "CIC\r";
    m.aa_off_str = "DIC\r";
    m.capas = CKD_V25;
    return m;
}();
constexpr MDMINF H_1200 = [] {
    MDMINF m = HAYES;
    m.name = "Hayes Smartmodem 1200 and compatibles";
    m.max_speed = 1200;
    return m;
}();
// H_ACCURA has the same values under another name. Both use the Rockwell flow-control commands,
// but their error correction also sets S36 and S48, and compression is switched through S46, which
// is why they call atm and not rockwell.
constexpr MDMINF H_ULTRA = atm("Hayes high-speed modem (Ultra)", "ATQ0X4N1Y0&S0&C1&D2S37=11\r",
                               115200, HISPD, "AT&K3\r", "AT&K4\r", "AT&K0\r", "AT&Q5S36=7S48=7\r",
                               "AT&Q0\r", "ATS46=138\r", "ATS46=136\r");
constexpr MDMINF H_ACCURA = atm("Hayes high-speed modem (Accura, Optima)",
                                "ATQ0X4N1Y0&S0&C1&D2S37=11\r", 115200, HISPD, "AT&K3\r",
                                "AT&K4\r", "AT&K0\r", "AT&Q5S36=7S48=7\r", "AT&Q0\r",
                                "ATS46=138\r", "ATS46=136\r");
constexpr MDMINF PPI = rockwell("Practical Peripherals V.22bis or higher with V.42 and V.42bis",
                                "ATQ0X4N1&S0&C1&D2\r", 57600);
// A doubled backslash in the source is a single one on the line: "AT\\Q3\r" sends the six
// characters A, T, \, Q, 3 and carriage return.
constexpr MDMINF DATAPORT = atm("AT&T / Paradyne DataPort V.32 or higher",
                                "ATQ0E1X6&S0&C1&D2&Q0\\K3\r", 57600, HISPD, "AT\\Q3\r",
                                "AT\\Q1\r", "AT\\Q0\r", "AT\\N7\r", "AT\\N0\r", "AT%C1\r",
                                "AT%C0\r");
constexpr MDMINF BOCA = rockwell("BOCA Research V.34 and V.32bis", "ATQ0X4N1&S0&C1&D2\r",
                                 57600);
constexpr MDMINF MOTOROLA = atm("Motorola Fastalk or Lifestyle", "ATQ0X4&K4&C1&D2\r", 57600,
                                HISPD, "AT\\J0\\Q3\r", "AT\\J0\\Q1\r", "AT\\J0\\Q0\r",
                                "AT\\N6\r", "AT\\N1\r", "AT%C1\r", "AT%C0\r");
// The \" is an escaped quote that belongs to the command, so compression on is sent as AT%C1"H3
// and a carriage return.
constexpr MDMINF INTEL = atm("Intel High-Speed Faxmodem", "ATQ0X4&C1&D2\r", 57600, HISPD,
                             "AT\\G1\\Q3\r", "AT\\G1\\Q1\\X0\r", "AT\\G0\r", "AT\\J0\\N3\"H3\r",
                             "AT\\N1\r", "AT%C1\"H3\r", "AT%C0\"H0\r");
constexpr MDMINF UCOM_AT = atm("Microcom modems in AT mode", "ATQ0X4\\N0F0&C1&D2\\K5\r",
                               115200, HISPD, "AT\\Q3\r", "AT\\Q1\r", "AT\\H0\\Q0\r",
                               "AT\\N3\r", "AT\\N0\r", "AT%C3\r", "AT%C0\r");
constexpr MDMINF MULTITECH = atm("Multitech MT1432 or MT2834 Series", "ATQ0X4&S0&C1&D2&E8&Q0\r",
                                 57600, HISPD, "AT&E4$BA0\r", "AT&E5$BA0\r", "AT&E3$BA0\r",
                                 "AT&E1\r", "AT&E0\r", "AT&E15\r", "AT&E14\r");
constexpr MDMINF SUPRA = rockwell("SupraFAXModem 144 or 288", "ATQ0X4N1W0&S0&C1&D2\r", 57600);
constexpr MDMINF ZOLTRIX = rockwell("Zoltrix V.32bis and V.34 modems with Rockwell ACI chipset",
                                    "ATQ0X4N1&S0&C1&D2\r", 57600);
constexpr MDMINF ZOOM = rockwell("Zoom V.32bis", "ATQ0E1N1W1X4&S0&C1&D2\r", 57600);
// Error correction and compression share the single &K setting: &K0 neither, &K3 correction, &K4
// compression. Compression off is therefore the same string as error correction on, and the last
// &K sent decides both, so the order of sending matters.
constexpr MDMINF ZYXEL = atm("ZyXEL U-Series V.32bis or higher", "ATQ0E1X4&N0&C1&D2S0=0\r",
                             57600, HISPD, "AT&H3\r", "AT&H4\r", "AT&H0\r", "AT&K3\r",
                             "AT&K0\r", "AT&K4\r", "AT&K3\r");
// Later Telebit models use S180 and S190 where OLDTB uses S66, S95, S96 and S110. The XON and
// extra A's in the init string, the timings and the capability bits are the same in both rows.
constexpr MDMINF NEWTB = [] {
    MDMINF m = atm("Telebit T1600, T3000, QBlazer, and later models",
                   "\021AAAAATQ0X2&S1S12=50S50=0S61=0S63=0\r", 38400,
                   HISPD | CKD_KS | CKD_TB, "ATS58=2S68=2\r", "ATS58=3S68=3\r",
                   "ATS58=0S68=0\r", "ATS180=3\r", "ATS180=0\r", "ATS190=1\r", "ATS190=0\r");
    m.wake_rate = 100;
    m.dial_time = 60;
    m.dial_rate = 80;
    return m;
}();
constexpr MDMINF MAXTECH = rockwell("MaxTech XM288EA or GVC FAXModem", "ATQ0X4N1&S0&C1&D2\r",
                                    115200);
constexpr MDMINF RWV32 = rockwell("Generic Rockwell V.32 modem", "ATQ0X4N1&S0&C1&D2\r", 57600);
constexpr MDMINF RWV32B = rockwell("Generic Rockwell V.32bis modem", "ATQ0X4N1&S0&C1&D2\r",
                                   57600);
constexpr MDMINF RWV34 = rockwell("Generic Rockwell V.34 modem", "ATQ0X4N1&S0&C1&D2\r", 57600);
constexpr MDMINF MWAVE = atm("IBM Mwave Adapter", "ATQ0X4&S0&C1&D2&M5\r", 57600, HISPD,
                             "AT\\Q3\r", "", "AT\\Q0\r", "AT\\N7\r", "AT\\N0\r", "AT%C1\"H3\r",
                             "AT%C0\"H0\r");
constexpr MDMINF TELEPATH = rockwell("Gateway Telepath", "ATQ0X4N1&S0&C1&D2&N0\r", 57600);
constexpr MDMINF MICROLINK = atm("Microlink ELSA modems", "ATQ0X4&S0\\D0&C1&D2\r", 57600,
                                 HISPD, "AT\\Q3\r", "AT\\Q1\r", "AT\\Q0\r", "AT\\N3\r",
                                 "AT\\N0\r", "AT%C3\r", "AT%C0\r");
constexpr MDMINF CARDINAL = rockwell("Cardinal V.34 MVP288X series", "ATQ0X4N1&S0&C1&D2\r",
                                     57600);
// Blanking the init string and its prompt removes the ATQ0 and OK inherited from HAYES, and the
// speaker and volume commands go too. Dialing, hangup, escape values and getok remain. The mask is
// 1+4+8+16+32 = 61, which is HISPD without CKD_SW.
constexpr MDMINF GENERIC = [] {
    MDMINF m = HAYES;
    m.name = "Generic high-speed AT command set";
    m.wake_str = "";
    m.wake_prompt = "";
    m.aa_on_str = "ATS0=1\r";
    m.sp_on_str = m.sp_off_str = m.vol1_str = m.vol2_str = m.vol3_str = "";
    m.max_speed = 115200;
    m.capas = CKD_AT | CKD_SB | CKD_EC | CKD_DC | CKD_HW;
    return m;
}();
constexpr MDMINF XJACK = rockwell("Megahertz X-Jack", "ATQ0X4N1&C1&D2\r", 57600);
constexpr MDMINF SPIRITII = rockwell("QuickComm Spirit II", "ATQ0X4&S0&C1&D2\r", 57600);
// Differs from the MOTOROLA row only in name, init string and error correction on, which is \N4
// here and \N6 there.
constexpr MDMINF MONTANA = atm("Motorola Montana", "ATQ0X4&S0&C1&D2\r", 57600, HISPD,
                               "AT\\J0\\Q3\r", "AT\\J0\\Q1\r", "AT\\J0\\Q0\r", "AT\\N4\r",
                               "AT\\N1\r", "AT%C1\r", "AT%C0\r");
constexpr MDMINF COMPAQ = rockwell("Compaq Data+Fax Modem", "ATQ0X4&C1&D2\r", 115200);
constexpr MDMINF FUJITSU = rockwell("Fujitsu Fax/Modem Adapter", "ATQ0X4N1&S0&C1&D2\r",
                                    115200);
constexpr MDMINF MHZATT = rockwell("Megahertz AT&T V.34", "ATQ0X4N1&C1&D2\r", 115200);
constexpr MDMINF SUPRASON = rockwell("SupraSonic V288+", "ATQ0X4N1W0&S0&C1&D2\r", 115200);
constexpr MDMINF BESTDATA = rockwell("Best Data Products 28.8Kbps V.34", "ATQ0X4N1&S0&C1&D2\r",
                                     57600);
// The seven empty strings clear nothing new, as HAYES has none of these commands either; they say
// that this model has no flow-control, error-correction or compression command. The 1910 row below
// adds only the error-correction pair.
constexpr MDMINF ATT1900 = atm("AT&T Secure Data STU III Model 1900", "ATQ0E1X4\r", 9600,
                               CKD_AT | CKD_SB | CKD_EC | CKD_DC | CKD_HW, "", "", "", "", "",
                               "", "");
constexpr MDMINF ATT1910 = atm("AT&T Secure Data STU III Model 1910", "ATQ0E1X4\r", 9600,
                               CKD_AT | CKD_SB | CKD_EC | CKD_DC | CKD_HW, "", "", "",
                               "AT\\N3\r", "AT\\N0\r", "", "");
constexpr MDMINF KEEPINTOUCH = rockwell("AT&T KeepinTouch V.32bis Modem Card",
                                        "ATQ0X4N1&S0&C1&D2\r", 57600);
constexpr MDMINF USRX2 = atm("US Robotics 56K X2", "ATQ0X4&A3&S0&C1&D2&N0&Y3S14=0\r", 115200,
                             HISPD, "AT&H1&R2&I0\r", "AT&H2&R1&I2\r", "AT&H0&R1&I0\r",
                             "AT&M4&B1\r", "AT&M0\r", "AT&K1\r", "AT&K0\r");
// Amounts to HAYES with another name, init string and speed, since the mask is CKD_AT alone and
// the seven commands are empty.
constexpr MDMINF ROLM_AT = atm("IBM/Siemens/Rolm 244PC or 600 Series AT", "ATQ0E1X4\r", 19200,
                               CKD_AT, "", "", "", "", "", "", "");
constexpr MDMINF ATLAS = rockwell("Atlas / Newcom ixfC 33.6", "ATQ0X4N1&S0&C1&D2\r", 115200);
constexpr MDMINF CODEX = atm("Motorola Codex 326X Series", "ATQ0X4&C1&D2\r", 115200, HISPD,
                             "AT*MF1*FL3\r", "AT*MF1*FL1\r", "AT*MF0*FL0\r", "AT*EC0*SM3*SC0\r",
                             "AT*SM0\r", "AT*DC1\r", "AT*DC0\r");
constexpr MDMINF MT5634ZPX = rockwell("Multitech MT5634ZPX", "ATQ0E1X4&C1&D2\r", 115200);
constexpr MDMINF ULINKV250 = v250("Microlink V.250 and ELSA V.250", "ATQ0E1V1X4&C1&D2\r",
                                  115200);
constexpr MDMINF ITUTV250 = [] {
    MDMINF m = v250("Any ITU-T V.25ter/V.250 conformant modem", "ATQ0E1V1X4&C1&D2\r", 57600);
    return m;
}();
// Type 68 is shared by rockwell-v90 and acer-v90.
constexpr MDMINF RWV90 = rockwell("Generic Rockwell V.90 56K", "ATQ0E1V1N1W0X4&S0&C1&D2\r",
                                  57600);
constexpr MDMINF SUPRAX = rockwell("Diamond Supra Express V.90", "ATQ0E1V1N1W0X4&C1&D2\r",
                                   115200);
constexpr MDMINF LUCENT = atm("Lucent Venus or Apollo V.90 56K", "ATQ0E1V1N1W0X4&C1&D2\r",
                              115200, HISPD, "AT\\Q3\r", "AT\\Q1\r", "AT\\Q0\r", "AT\\N7\r",
                              "AT\\N0\r", "AT%C1\r", "AT%C0\r");
// Type 71 also serves the keyword zoltrix-hsp-v90.
constexpr MDMINF PCTEL = rockwell("PCTEL V.90 56K", "ATQ0E1V1N1W0X4&C1&D2\r", 57600);
constexpr MDMINF CONEXANT = rockwell("Conexant modem family", "ATQ0E1V1X4&C1&D2\r", 115200);
// The V.34, V.90 and V.92 rows are the same but for their names; separate records give each type
// its own name. They use the V.250 commands, unlike the older ZOOM row, which uses the Rockwell
// set.
constexpr MDMINF ZOOMV34 = v250("Zoom V.34", "ATQ0E1V1X4&C1&D2\r", 57600);
constexpr MDMINF ZOOMV90 = v250("Zoom V.90 56K", "ATQ0E1V1X4&C1&D2\r", 57600);
constexpr MDMINF ZOOMV92 = v250("Zoom V.92 with V.44 compression", "ATQ0E1V1X4&C1&D2\r",
                                57600);
constexpr MDMINF MOTSM56 = rockwell("Motorola SM56 V.90 chipset", "ATQ0E1V1X4&C1&D2\r", 115200);

}  // namespace

// The position is the type number, seven to a source row: RWV32 opens the seventh row, so it is
// type 6*7 = 42. Types 0, 29 and 30 are null and must keep their places, or later types would
// shift. A new type goes at the end together with a larger MAXMDMTYPE: an extra entry alone does
// not compile, while a larger bound alone leaves null slots at the end.
const MDMINF *const modemp[MAXMDMTYPE + 1] = {
    nullptr,    &ATTDTDM,  &ATTISN,    &ATTMODEM,    &CCITT,    &CERMETEK, &DF03,
    &DF100,     &DF200,    &GDC,       &HAYES,       &PENRIL,   &RACAL,    &UNKNOWN,
    &VENTEL,    &CONCORD,  &DUMMY,     &ROLM,        &MICROCOM, &USR,      &OLDTB,
    &DIGITEL,   &H_1200,   &H_ULTRA,   &H_ACCURA,    &PPI,      &DATAPORT, &BOCA,
    &MOTOROLA,  nullptr,   nullptr,    &INTEL,       &UCOM_AT,  &MULTITECH, &SUPRA,
    &ZOLTRIX,   &ZOOM,     &ZYXEL,     &DUMMY,       &NEWTB,    &MAXTECH,  &DUMMY,
    &RWV32,     &RWV32B,   &RWV34,     &MWAVE,       &TELEPATH, &MICROLINK, &CARDINAL,
    &GENERIC,   &XJACK,    &SPIRITII,  &MONTANA,     &COMPAQ,   &FUJITSU,  &MHZATT,
    &SUPRASON,  &BESTDATA, &ATT1900,   &ATT1910,     &KEEPINTOUCH, &USRX2, &ROLM_AT,
    &ATLAS,     &CODEX,    &MT5634ZPX, &ULINKV250,   &ITUTV250, &RWV90,    &SUPRAX,
    &LUCENT,    &PCTEL,    &CONEXANT,  &ZOOMV34,     &ZOOMV90,  &ZOOMV92,  &MOTSM56,
};

namespace {
// Marks aliases that share a number with another word, such as attisn beside att-isn, and words
// such as direct for type 0.
constexpr int INV = KW_INVISIBLE;
// Used for shortened words that begin several longer ones and need one fixed meaning. For example
// h through hayes all give type 10, though hayes-1200 is 22 and hayes-ultra is 23; likewise
// megahertz-xjack gives 50, not the 61 of megahertz-xjack-56k.
constexpr int ABR = KW_INVISIBLE | KW_ABBREV;
}  // namespace

// Sorted by word ignoring case; the display name of a type is its first row without flags.
const keyword_entry mdmtab[] = {
    {"3com-usr-megahertz-56k", 61, INV},
    {"acer-v90", 68, KW_NOPUSH},
    {"atlas-newcom-33600ifxC", 63, 0},
    {"att-1900-stu-iii", 58, 0},
    {"att-1910-stu-iii", 59, 0},
    {"att-7300", 16, 0},
    {"att-dataport", 26, 0},
    {"att-dtdm", 1, 0},
    {"att-isn", 2, 0},
    {"att-keepintouch", 60, 0},
    {"att-switched-net", 3, 0},
    {"att7300", 16, INV},
    {"attdtdm", 1, INV},
    {"attisn", 2, INV},
    {"attmodem", 3, INV},
    {"bestdata", 57, 0},
    {"boca", 27, 0},
    {"cardinal", 48, 0},
    {"ccitt-v25bis", 4, INV},
    {"cermetek", 5, 0},
    {"compaq", 53, 0},
    {"concord", 15, 0},
    {"conexant", 72, 0},
    {"courier", 19, INV},
    {"dataport", 26, INV},
    {"df03-ac", 6, 0},
    {"df100-series", 7, 0},
    {"df200-series", 8, 0},
    {"digitel-dt22", 21, 0},
    {"direct", 0, INV},
    {"fujitsu", 54, 0},
    {"gateway-telepath", 46, 0},
    {"gdc-212a/ed", 9, 0},
    {"ge", 49, ABR},
    {"gen", 49, ABR},
    {"gendatacomm", 9, INV},
    {"gene", 49, ABR},
    {"generic", 49, 0},
    {"generic-high-speed", 49, INV},
    {"h", 10, ABR},
    {"ha", 10, ABR},
    {"hay", 10, ABR},
    {"haye", 10, ABR},
    {"hayes", 10, ABR},
    {"hayes-1200", 22, 0},
    {"hayes-2400", 10, 0},
    {"hayes-accura", 24, INV},
    {"hayes-high-speed", 24, 0},
    {"hayes-optima", 24, INV},
    {"hayes-ultra", 23, INV},
    {"hst-courier", 19, INV},
    {"intel", 31, 0},
    {"itu-t-v250", 67, 0},
    {"itu-t-v25bis", 4, 0},
    {"itu-t-v25ter/v250", 67, INV},
    {"lucent", 70, 0},
    {"maxtech", 40, 0},
    {"megahertz-att-v34", 55, 0},
    {"megahertz-xjack", 50, ABR},
    {"megahertz-xjack-33.6", 50, 0},
    {"megahertz-xjack-56k", 61, 0},
    {"mi", 18, ABR},
    {"mic", 18, ABR},
    {"micr", 18, ABR},
    {"micro", 18, ABR},
    {"microc", 18, ABR},
    {"microco", 18, ABR},
    {"microcom", 18, ABR},
    {"microcom-at-mode", 32, 0},
    {"microcom-sx-mode", 18, 0},
    {"microlink", 47, 0},
    {"microlink-v250", 66, 0},
    {"motorola-codex", 64, 0},
    {"motorola-fastalk", 28, 0},
    {"motorola-lifestyle", 28, 0},
    {"motorola-montana", 52, 0},
    {"motorola-sm56-v90", 76, 0},
    {"mt5634zpx", 65, 0},
    {"multitech", 33, 0},
    {"mwave", 45, 0},
    {"none", 0, 0},
    {"old-telebit", 20, 0},
    {"pctel", 71, 0},
    {"penril", 11, 0},
    {"ppi", 25, 0},
    {"racalvadic", 12, 0},
    {"rockwell-v32", 42, 0},
    {"rockwell-v32bis", 43, 0},
    {"rockwell-v34", 44, 0},
    {"rockwell-v90", 68, 0},
    {"rolm", 17, ABR},
    {"rolm-244pc", 62, 0},
    {"rolm-600-series", 62, 0},
    {"rolm-dcm", 17, 0},
    {"smartlink-v90", 19, KW_NOPUSH},
    {"spirit-ii", 51, 0},
    {"sportster", 19, KW_NOPUSH},
    {"sup", 34, ABR},
    {"supr", 34, ABR},
    {"supra", 34, ABR},
    {"supra-express-v90", 69, 0},
    {"suprafaxmodem", 34, 0},
    {"suprasonic", 56, 0},
    {"te", 39, ABR},
    {"tel", 39, ABR},
    {"telebit", 39, 0},
    {"telepath", 46, INV},
    {"unknown", 13, 0},
    {"user-defined", 41, 0},
    {"usr", 19, ABR},
    {"usr-212a", 10, INV | KW_NOPUSH},
    {"usr-courier", 19, INV},
    {"usr-megahertz-56k", 61, 0},
    {"usr-sportster", 19, INV},
    {"usr-xj1560-x2", 61, INV},
    {"usrobotics", 19, 0},
    {"v25bis", 4, INV},
    {"ventel", 14, 0},
    {"zoltrix-hcf-v90", 67, 0},
    {"zoltrix-hsp-v90", 71, KW_NOPUSH},
    {"zoltrix-v34", 35, 0},
    {"zoo", 36, ABR},
    {"zoom", 36, ABR},
    {"zoom-v32bis", 36, 0},
    {"zoom-v34", 73, 0},
    {"zoom-v90", 74, 0},
    {"zoom-v92", 75, 0},
    {"zyxel", 37, 0},
    {"", 0, 0},
};
// One is subtracted so that the empty end row is not counted; it carries type 0 and is not a
// keyword. The count follows the table when rows are added.
const int nmdm = static_cast<int>(std::size(mdmtab)) - 1;

const MDMINF *mdmrecord(int type) {
    // The range test comes before the indexing, so a negative number or 77 gives null without
    // touching the table. A number in range can give null as well, as 29 and 30 do, so callers
    // must test the result even for a number below MAXMDMTYPE.
    return type > 0 && type <= MAXMDMTYPE ? modemp[type] : nullptr;
}
