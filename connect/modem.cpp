// The current modem: its settings, initmdm, SET MODEM and SHOW MODEM.
//
// The text settings are heap strings (makestr) or NULL; NULL or empty means that the
// current record's string applies.  initmdm is the only place that resets them all.
#include "connect/modem.h"
#include "connect/dial.h"

#include "connect/cxopen.h"
#include "connect/comport.h"
#include "core/showtext.h"
#include "core/keywords.h"
#include "core/console.h"
#include "core/conutil.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "core/vxstring.h"
#include "interp/cmdloop.h"
#include "interp/evaluate.h"
#include "interp/fields.h"
#include "interp/setfields.h"

#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

// Keeps the current modem's settings in global variables. setmodem parses a parameter, or a bare
// modem type, and either changes one setting or calls initmdm, which loads the numbers and
// capability bits from the type's record. Readers take a setting first and the record second:
// mdmstr does this for text, mdmcapas for capabilities, and shomodem repeats it for display.
// mdmtyp is the type in force; while it is negative, mdmeffective and gmdmtyp turn to mdmsav.
int dialudt = 41;
int usermdm = 0;
int mdmset = 0;
int dialcapas = 0;
long dialmax = 0;
int dialesc = 0;
int dialec = 1, dialdc = 1;
int dialfc = 10;
int mdmspd = 0;
int mdmspk = 1, mdmvol = 2;
int dialmhu = 1;
int dialksp = 0;
int dialhng = 1;

char *dialini = nullptr, *dialmstr = nullptr, *dialmprmt = nullptr, *dialcmd = nullptr;
char *dialdcon = nullptr, *dialdcoff = nullptr, *dialecon = nullptr, *dialecoff = nullptr;
char *dialhcmd = nullptr, *dialhwfc = nullptr, *dialswfc = nullptr, *dialnofc = nullptr;
char *dialtone = nullptr, *dialpulse = nullptr, *dialaaon = nullptr, *dialaaoff = nullptr;
char *dialx3 = nullptr, *dialspon = nullptr, *dialspoff = nullptr, *dialvol1 = nullptr;
char *dialvol2 = nullptr, *dialvol3 = nullptr, *dialini2 = nullptr, *dialname = nullptr;

// The invisible rows are second spellings: "dc" gives the same bit as "compression", "itu" the
// same as "v25bis-commands". setmodem ORs these values together, so each has to be a capability
// mask and not a plain number.
const keyword_entry mdmcap[] = {
    {"at-commands", CKD_AT, 0},        {"compression", CKD_DC, 0},
    {"dc", CKD_DC, KW_INVISIBLE},      {"ec", CKD_EC, KW_INVISIBLE},
    {"error-correction", CKD_EC, 0},   {"hardware-flow", CKD_HW, 0},
    {"hwfc", CKD_HW, KW_INVISIBLE},    {"itu", CKD_V25, KW_INVISIBLE},
    {"sb", CKD_SB, KW_INVISIBLE},      {"software-flow", CKD_SW, 0},
    {"speed-buffering", CKD_SB, 0},    {"swfc", CKD_SW, KW_INVISIBLE},
    {"tb", CKD_TB, KW_INVISIBLE},      {"telebit", CKD_TB, 0},
    {"tolvex-spoof", CKD_KS, 0},       {"ts", CKD_KS, KW_INVISIBLE},
    {"v25bis-commands", CKD_V25, 0},
};
const int nmdmcap = static_cast<int>(std::size(mdmcap));

namespace {
enum : int {
    // setmodem passes several of these values straight to setdial, so they have to agree with the
    // codes setdial expects and can't be renumbered here alone.
    MM_CAPAS = 19, MM_CARRIER = 25, MM_COMMAND = 14, MM_COMPRESS = 8, MM_DIALCMD = 11,
    MM_EC = 7, MM_ESC = 17, MM_FLOW = 15, MM_HANGUP = 12, MM_SPOOF = 2, MM_MAXSPD = 18,
    MM_NAME = 23, MM_SPEAKER = 48, MM_SPDMATCH = 5, MM_TYPE = 20, MM_VOLUME = 49,
};
}  // namespace

const keyword_entry setmdm[] = {
    {"capabilities", MM_CAPAS, 0},       {"carrier-watch", MM_CARRIER, 0},
    {"command", MM_COMMAND, 0},          {"compression", MM_COMPRESS, KW_INVISIBLE},
    {"data-compression", MM_COMPRESS, 0}, {"dial-command", MM_DIALCMD, 0},
    {"error-correction", MM_EC, 0},      {"escape-character", MM_ESC, 0},
    {"flow-control", MM_FLOW, 0},        {"hangup-method", MM_HANGUP, 0},
    {"maximum-speed", MM_MAXSPD, 0},     {"name", MM_NAME, 0},
    {"speaker", MM_SPEAKER, 0},          {"speed-matching", MM_SPDMATCH, 0},
    {"tolvex-spoof", MM_SPOOF, 0},       {"type", MM_TYPE, 0},
    {"volume", MM_VOLUME, 0},
};
const int nsetmdm = static_cast<int>(std::size(setmdm));

// Three of the four names store 0, the signal method; only modem-command stores 1.
const keyword_entry mdmhang[] = {
    {"dtr", 0, 0}, {"modem-command", 1, 0}, {"rs232-signal", 0, 0}, {"v24-signal", 0, KW_INVISIBLE},
};
const int nmdmhang = static_cast<int>(std::size(mdmhang));
// shomodem tests these numbers directly and prints anything but 1 or 2 as "high".
const keyword_entry voltab[] = {{"high", 3, 0}, {"low", 1, 0}, {"medium", 2, 0}};
const int nvoltab = static_cast<int>(std::size(voltab));
const keyword_entry dial_fc[] = {
    {"auto", 10, 0}, {"none", 0, 0}, {"rts/cts", 2, 0}, {"xon/xoff", 1, 0},
};
const int ndial_fc = static_cast<int>(std::size(dial_fc));

namespace {

// The text settings in initmdm's order, each with the record field it stands for.
struct textsetting {
    char **setting;
    const char *MDMINF::*field;
};
// A row here makes initmdm reset the setting, but shomodem has its own list and needs a row as
// well. dialname is left out because initmdm handles it separately.
const textsetting textsettings[] = {
    {&dialini, &MDMINF::wake_str},     {&dialmstr, &MDMINF::dmode_str},
    {&dialmprmt, &MDMINF::dmode_prompt}, {&dialcmd, &MDMINF::dial_str},
    {&dialdcon, &MDMINF::dc_on_str},   {&dialdcoff, &MDMINF::dc_off_str},
    {&dialecon, &MDMINF::ec_on_str},   {&dialecoff, &MDMINF::ec_off_str},
    {&dialhcmd, &MDMINF::hup_str},     {&dialhwfc, &MDMINF::hwfc_str},
    {&dialswfc, &MDMINF::swfc_str},    {&dialnofc, &MDMINF::nofc_str},
    {&dialtone, &MDMINF::tone_str},    {&dialpulse, &MDMINF::pulse_str},
    {&dialaaon, &MDMINF::aa_on_str},   {&dialaaoff, &MDMINF::aa_off_str},
    {&dialx3, &MDMINF::idt_str},       {&dialspon, &MDMINF::sp_on_str},
    {&dialspoff, &MDMINF::sp_off_str}, {&dialvol1, &MDMINF::vol1_str},
    {&dialvol2, &MDMINF::vol2_str},    {&dialvol3, &MDMINF::vol3_str},
    {&dialini2, &MDMINF::ini2_str},
};

// Rows with any flag are passed over, so an alias or abbreviation isn't reported as the type's
// name.
const char *typename_of(int type) {
    for (int i = 0; i < nmdm; i++)
        if (mdmtab[i].value == type && mdmtab[i].flags == 0) return mdmtab[i].word;
    return "none";
}

}  // namespace

// With mdmtyp -1 and mdmsav 3 the answer is 3; with both negative it is mdmtyp. A type of 0 is
// returned as it is.
int mdmeffective() { return (mdmtyp < 0 && mdmsav >= 0) ? mdmsav : mdmtyp; }

long mdmcapas() {
    // Zero means not set, so a SET MODEM CAPABILITIES with an empty list brings the record's bits
    // back into use.
    if (dialcapas) return dialcapas;
    const MDMINF *m = mdmrecord(mdmeffective());
    return m ? m->capas : 0;
}

// The result is never null, so callers can test its first character directly.
const char *mdmstr(const char *setting, const char *recstr) {
    if (setting && *setting) return setting;
    return recstr ? recstr : "";
}

void initmdm(int type) {
    mdmtyp = type;
    // Zero or a negative type is only stored; the settings of the previous modem stay as they are.
    if (type <= 0) return;
    // For a user-defined type the record is that of its base, so usermdm has to be set before this
    // call.
    const MDMINF *m = mdmrecord(usermdm ? usermdm : type);
    if (m) {
        dialfc = 10;
        dialec = (m->capas & CKD_EC) ? 1 : 0;
        dialdc = (m->capas & CKD_DC) ? 1 : 0;
        // Speed matching is the reverse of speed buffering: a modem that buffers keeps the
        // interface speed locked, so the flag becomes 0.
        mdmspd = (m->capas & CKD_SB) ? 0 : 1;
        dialcapas = m->capas;
        dialmax = m->max_speed;
        dialesc = m->esc_char;
    } else {
        // Without a record the numeric settings keep their former values, though the text settings
        // are still cleared below.
        vxxprintf("WARNING: modem info for \"%s\" not filled in yet\n", typename_of(type));
    }
    if (usermdm && m) {
        // The base's strings are copied because later lookups go by mdmtyp, the user-defined type,
        // and would not reach the base's record. Clearing the settings, as for other types, would
        // lose them.
        for (const auto &t : textsettings) makestr(t.setting, m->*t.field);
        makestr(&dialname, "This space available (use SET MODEM NAME)");
    } else {
        for (const auto &t : textsettings) makestr(t.setting, nullptr);
        makestr(&dialname, nullptr);
    }
    if (autoflow) setflow();
}

int dialstr(char **setting, const char *help) {
    char *s = nullptr;
    int x = cmtxt(help, "", &s, xxstring);
    if (x < 0) return x;
    std::string t = s ? s : "";
    // One pair of outer braces is removed: "{ATZ}" stores ATZ. The length test keeps a lone "{"
    // from counting as both ends.
    if (t.size() >= 2 && t.front() == '{' && t.back() == '}') t = t.substr(1, t.size() - 2);
    // Empty text, "{}" included, stores null, which puts the record's string back in force.
    makestr(setting, t.empty() ? nullptr : t.c_str());
    success = 1;
    return 1;
}

int setmodem() {
    fdb kw, fl;
    // The field entry is chained behind the keyword entry, so a word that is no parameter is
    // accepted as text and looked up below as a modem type.
    cmfdbi(&fl, FDB_FIELD, "", "", "", 0, 0, xxstring, nullptr, nullptr);
    cmfdbi(&kw, FDB_KEYWORD, "modem parameter, or modem type", "", "", nsetmdm, 0, xxstring,
           setmdm, &fl);
    int x = cmfdb(&kw);
    if (x < 0) return x;
    if (cmresult.fcode == FDB_FIELD) {
        std::string word = cmresult.text ? cmresult.text : "";
        int type = lookup(mdmtab, word.c_str(), nmdm, nullptr);
        if (type < 0) {
            vxxprintf("?No keywords match: \"%s\"\n", word.c_str());
            return -9;
        }
        // Nothing is changed until the command is confirmed, so a cancelled command leaves the old
        // modem in place.
        if ((x = cmcfm()) < 0) return x;
        // Cleared before initmdm, which would otherwise load the record of an earlier user-defined
        // type's base.
        usermdm = 0;
        initmdm(type);
        success = 1;
        return 1;
    }
    int y = cmresult.nresult;
    switch (y) {
    case MM_CAPAS: {
        int bits = 0;
        for (;;) {
            int z = cmkey(mdmcap, nmdmcap, "capability", "", xxstring);
            // Here -3 means no further keyword, which ends the list normally. Any other negative
            // result returns with dialcapas unchanged.
            if (z == -3) break;
            if (z < 0) return z;
            bits |= z;
        }
        dialcapas = bits;
        if (autoflow) setflow();
        // Same rule as in initmdm, repeated because the capabilities have just been replaced.
        mdmspd = (bits & CKD_SB) ? 0 : 1;
        success = 1;
        return 1;
    }
    case MM_CARRIER: return setdcd();
    case MM_HANGUP:
        return setkwd(mdmhang, nmdmhang, "how to hang up modem", "modem-command", &dialmhu);
    case MM_MAXSPD: {
        // A Telnet COM port has its own speed table, so both the table and its length depend on
        // the connection.
        bool comport = network && istncomport();
        const keyword_entry *t = comport ? tnspdtab : spdtab;
        int n = comport ? ntnspdtab : nspd;
        int z = cmkey(t, n, "Maximum interface speed, bits per second", "", xxstring);
        if (z == -3) {
            vxxprintf("?value required\n");
            return -9;
        }
        if (z < 0) return z;
        if ((x = cmcfm()) < 0) return x;
        // Keyword values are speeds divided by ten: 960 gives 9600. Without the exception, 7 would
        // give 70.
        dialmax = z == 7 ? 75 : 10L * z;   // the keyword for 75 is stored as 7
        success = 1;
        return 1;
    }
    case MM_NAME: return dialstr(&dialname, "Descriptive name for modem");
    case MM_SPEAKER: {
        int r = seton(&mdmspk);
        if (r > 0) success = 1;
        return r;
    }
    case MM_TYPE: {
        int t = cmkey(mdmtab, nmdm, "modem type", "none", xxstring);
        if (t < 0) return t;
        int base = 0;
        // Only the user-defined type asks for a second keyword. For the others base stays 0, which
        // tells initmdm to use the type's own record.
        if (t == dialudt) {
            base = cmkey(mdmtab, nmdm, "based on existing modem type", "unknown", xxstring);
            if (base < 0) return base;
        }
        if ((x = cmcfm()) < 0) return x;
        // The order matters: initmdm reads usermdm to choose the record and to decide whether to
        // copy its strings.
        usermdm = base;
        initmdm(t);
        if (mdmtyp > 0) mdmset = 1;
        success = 1;
        return 1;
    }
    case MM_VOLUME: return setkwd(voltab, nvoltab, "", "medium", &mdmvol);
    // These parameters are handled by setdial, which receives the keyword's value unchanged.
    case MM_COMMAND: case MM_COMPRESS: case MM_DIALCMD: case MM_EC: case MM_ESC:
    case MM_FLOW: case MM_SPOOF: case MM_SPDMATCH:
        return setdial(y);
    default:
        vxxprintf("Unexpected SET MODEM parameter\n");
        return -9;
    }
}

namespace {

// The paged lines of SHOW MODEM; false when the user stopped at the pager.
struct pager {
    int n;
    bool line() {
        // On a 24-row screen the limit is 21 lines; the 22nd asks whether to go on, and the count
        // then starts again from 0.
        if (++n > cmd_rows - 3) {
            if (!askmore()) return false;
            n = 0;
        }
        return true;
    }
};

}  // namespace

int shomodem() {
    if (inserver) {
        vxxprintf("Sorry, command disabled\r\n");
        success = 0;
        return 0;
    }
    shmdmlin();
    vxxprintf("\n\n");
    // Type 0 also turns to mdmsav here, whereas mdmeffective does so only for negative types.
    int type = mdmtyp < 1 ? mdmsav : mdmtyp;
    const MDMINF *m = mdmrecord(type);
    if (!m) {
        if (type < 1)
            vxxprintf(" No modem selected, so DIAL and most SET MODEM commands have no "
                      "effect.\n Use SET MODEM TYPE to select a modem.\n");
        else
            vxxprintf("Modem info for \"%s\" not filled in yet\n", gmdmtyp());
        success = 1;
        return 1;
    }
    vxxprintf(" %s\n\n", dialname ? dialname : m->name);
    vxxprintf(" Modem capabilities:    ");
    int caps = dialcapas ? dialcapas : m->capas;
    // labels[i] names bit i, so the order has to follow the capability masks. A value of 5, bits 0
    // and 2, prints " AT SB".
    static constexpr const char *labels[] = {" AT", " ITU", " SB", " EC", " DC",
                                             " HWFC", " SWFC", " TS", " TB"};
    if (!caps) vxxprintf(" (none)");
    for (int i = 0; i < 9; i++)
        if (caps & (1 << i)) vxxprintf("%s", labels[i]);
    const char *cw = carrier == 0 ? "off" : carrier == 1 ? "on" : carrier == 2 ? "auto" : "unknown";
    vxxprintf("\n Modem carrier-watch:    %s\n", cw);
    // Zero in dialmax means not set, and the record's speed is used; if that isn't positive
    // either, the speed is shown as unknown.
    long mx = dialmax ? dialmax : m->max_speed;
    if (mx > 0) vxxprintf(" Modem maximum-speed:    %ld bps\n", mx);
    else vxxprintf(" Modem maximum-speed:    (unknown)\n");
    vxxprintf(" Modem error-correction: %s\n", showoff(dialec));
    vxxprintf(" Modem compression:      %s\n", showoff(dialdc));
    vxxprintf(" Modem speed-matching:   %s (interface speed %s)\n", showoff(mdmspd),
              mdmspd ? "changes" : "is locked");
    const char *fc = dialfc == 0 ? "none" : dialfc == 1 ? "xon/xoff" : dialfc == 2 ? "rts/cts" : "auto";
    vxxprintf(" Modem flow-control:     %s\n", fc);
    vxxprintf(" Modem hangup-method:    %s\n", dialmhu ? "modem-command" : "rs232-signal");
    vxxprintf(" Modem speaker:          %s\n", showoff(mdmspk));
    vxxprintf(" Modem volume:           %s\n",
              mdmvol == 1 ? "low" : mdmvol == 2 ? "medium" : "high");
    vxxprintf(" Modem tolvex-spoof:     %s\n", showoff(dialksp));
    int esc = dialesc ? dialesc : m->esc_char;
    vxxprintf(" Modem escape-character: %d", esc);
    // The character itself is added only when printable: 43 shows as 43 (= "+"), while 27 shows as
    // the number alone.
    if (esc >= 32 && esc < 127) vxxprintf(" (= \"%c\")", esc);
    vxxprintf("\n\nMODEM COMMANDs (* = set automatically by SET MODEM TYPE):\n\n");
    struct cmdline {
        const char *label;
        const char *setting;
        const char *rec;
    };
    // Each row pairs a setting with the record string shown in its place while the setting is
    // null.
    const cmdline lines[] = {
        {"Init-string:          ", dialini, m->wake_str},
        {"Dial-mode-string:     ", dialmstr, m->dmode_str},
        {"Dial-mode-prompt:     ", dialmprmt, m->dmode_prompt},
        {"Dial-command:         ", dialcmd, m->dial_str},
        {"Compression on:       ", dialdcon, m->dc_on_str},
        {"Compression off:      ", dialdcoff, m->dc_off_str},
        {"Error-correction on:  ", dialecon, m->ec_on_str},
        {"Error-correction off: ", dialecoff, m->ec_off_str},
        {"Autoanswer on:        ", dialaaon, m->aa_on_str},
        {"Autoanswer off:       ", dialaaoff, m->aa_off_str},
        {"Speaker on:           ", dialspon, m->sp_on_str},
        {"Speaker off:          ", dialspoff, m->sp_off_str},
        {"Volume low:           ", dialvol1, m->vol1_str},
        {"Volume medium:        ", dialvol2, m->vol2_str},
        {"Volume high:          ", dialvol3, m->vol3_str},
        {"Hangup-command:       ", dialhcmd, m->hup_str},
        {"Hardware-flow:        ", dialhwfc, m->hwfc_str},
        {"Software-flow:        ", dialswfc, m->swfc_str},
        {"No-flow-control:      ", dialnofc, m->nofc_str},
        {"Pulse:                ", dialpulse, m->pulse_str},
        {"Tone:                 ", dialtone, m->tone_str},
        {"Ignore-dialtone:      ", dialx3, m->idt_str},
        {"Predial-init:         ", dialini2, m->ini2_str},
    };
    // The count starts near the number of lines already printed. It is one higher when not local
    // because shmdmlin then prints an extra line.
    pager pg{local ? 20 : 21};
    for (const auto &l : lines) {
        // The star marks a null setting. A user-defined modem's copied strings are not null, so
        // they appear without it.
        vxxprintf(" %c %s", l.setting ? ' ' : '*', l.label);
        shods(l.setting ? l.setting : l.rec);
        if (!pg.line()) {
            success = 1;
            return 1;
        }
    }
    vxxprintf(" For more info: SHOW DIAL and SHOW COMMUNICATIONS\n");
    success = 1;
    return 1;
}

namespace {

const keyword_entry crrtab[] = {{"automatic", 2, 0}, {"off", 0, 0}, {"on", 1, 0}};

}  // namespace

int setdcd() {
    int x = cmkey(crrtab, static_cast<int>(std::size(crrtab)), "", "automatic", xxstring);
    if (x < 0) return x;
    int t = 0;
    // Only "on" takes a timeout; it defaults to 0 seconds.
    if (x == 1) {
        int y = cmnum("Carrier wait timeout, seconds", "0", 10, &t, xxstring);
        if (y < 0) return y;
    }
    int y = cmcfm();
    if (y < 0) return y;
    // carrier takes what ttscarr returns, which need not be the value asked for.
    carrier = ttscarr(x);
    // The other modes clear a timeout left from an earlier "on".
    cdtimo = x == 1 ? t : 0;
    return 1;
}

const char *gmdmtyp() {
    dodebug(DEB_NUM, "gmdmtyp", "mdmtyp", mdmtyp);
    dodebug(DEB_NUM, "gmdmtyp", "mdmsav", mdmsav);
    // The saved type is used only while mdmtyp is negative, so type 0 reads "none" even when
    // mdmsav holds a modem.
    int type = mdmtyp < 0 ? mdmsav : mdmtyp;
    if (type <= 0) return "none";
    for (int i = 0; i < nmdm; i++)
        if (mdmtab[i].value == type && mdmtab[i].flags == 0) return mdmtab[i].word;
    return "none";
}

void shods(const char *s) {
    if (!s || !*s) {
        vxxprintf("(none)\n");
        return;
    }
    // Bytes are read as unsigned so that 200 prints as \{200} and not as a negative number. ATZ
    // with a carriage return shows as ATZ\{13}, and a backslash is doubled to keep it apart from
    // these codes.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(s); *p; p++) {
        if (*p == '\\') vxxprintf("\\\\");
        else if (*p < 32 || *p > 126) vxxprintf("\\{%d}", *p);
        else vxxprintf("%c", *p);
    }
    vxxprintf("\n");
}

// The line is left open after the type; the caller ends it, as shomodem does.
void shmdmlin() {
    if (local) vxxprintf(" Line: %s, Modem type: ", ttname);
    else vxxprintf(" Communication device not yet selected with SET LINE\n Modem type: ");
    vxxprintf("%s", gmdmtyp());
}
