/*
 * Turns a variable code into text, read at the time of the call from the connection's globals and
 * a few lookup functions. One switch picks the source: numbers go through nvnum, pointers that may
 * be null go through nz and come out as empty text, and modem commands go through modemcmd. A code
 * the switch does not know gives empty text, so a caller cannot tell it from a variable without a
 * value.
 */
#include "connect/connvars.h"

#include "connect/comport.h"
#include "connect/conect.h"
#include "connect/cxopen.h"
#include "connect/dial.h"
#include "connect/http.h"
#include "connect/input.h"
#include "connect/netlookup.h"
#include "core/globals.h"
#include "core/ttline.h"
#include "interp/bicodes.h"
#include "interp/builtins.h"

namespace {

const char *nz(const char *s) { return s ? s : ""; }

// A modem command: the SET DIAL value, else the current modem type's record's string.
const char *modemcmd(const char *setting, const char *MDMINF::*field) {
    // An empty setting counts as not set. If the modem type has no record, the result is empty
    // text rather than a null pointer.
    if (setting && *setting) return setting;
    const MDMINF *m = mdmrecord(mdmeffective());
    return m ? nz(m->*field) : "";
}

}  // namespace

const char *connvar(int code) {
    switch (code) {
    // This pointer, like those for myipaddr and ttname, is the live global and not a copy. A
    // caller that needs the value later has to copy it before the next INPUT or connection.
    case VN_INCHAR: return inchar;
    case VN_INCOUNT: return nvnum(incount);
    case VN_INMATCH: return nz(inpmatch);
    case VN_INSTATUS: return nvnum(instatus);
    case VN_INTIME: return nvnum(inetime);
    case VN_INWAIT: return nvnum(inwait);
    case VN_MINPUT: return nvnum(m_found);
    case VN_IPADDRESS:
        // The address is looked up on the first request and kept in myipaddr; later requests reuse
        // it.
        if (!*myipaddr) getlocalipaddr();
        return myipaddr;
    case VN_LINE: {
        const char *v = nullptr;
        // On the answering side the interesting name is the peer's, not that of the local line.
        // Whenever the chosen name is null or empty, ttname is used.
        if (inserver || tcp_incoming) v = vxgetpeer();
        else if (local) v = ttname;
        return (v && *v) ? v : ttname;
    }
    // Each modem variable pairs a SET DIAL value with the field of the modem record that stands in
    // for it. A mismatched pair would still compile, since the fields share one type.
    case VN_M_NAME: return modemcmd(dialname, &MDMINF::name);
    case VN_M_INIT: return modemcmd(dialini, &MDMINF::wake_str);
    case VN_M_DIAL: return modemcmd(dialcmd, &MDMINF::dial_str);
    case VN_M_DC_ON: return modemcmd(dialdcon, &MDMINF::dc_on_str);
    case VN_M_DC_OFF: return modemcmd(dialdcoff, &MDMINF::dc_off_str);
    case VN_M_EC_ON: return modemcmd(dialecon, &MDMINF::ec_on_str);
    case VN_M_EC_OFF: return modemcmd(dialecoff, &MDMINF::ec_off_str);
    case VN_M_AA_ON: return modemcmd(dialaaon, &MDMINF::aa_on_str);
    case VN_M_AA_OFF: return modemcmd(dialaaoff, &MDMINF::aa_off_str);
    case VN_M_HUP: return modemcmd(dialhcmd, &MDMINF::hup_str);
    case VN_M_FC_HW: return modemcmd(dialhwfc, &MDMINF::hwfc_str);
    case VN_M_FC_SW: return modemcmd(dialswfc, &MDMINF::swfc_str);
    case VN_M_FC_NO: return modemcmd(dialnofc, &MDMINF::nofc_str);
    case VN_M_PULSE: return modemcmd(dialpulse, &MDMINF::pulse_str);
    case VN_M_TONE: return modemcmd(dialtone, &MDMINF::tone_str);
    case VN_DM_LP: return getdm(DM_LPAUSE);
    case VN_DM_SP: return getdm(DM_SPAUSE);
    case VN_DM_PD: return getdm(DM_PULSE);
    case VN_DM_TD: return getdm(DM_TONE);
    case VN_DM_WA: return getdm(DM_WANSWER);
    case VN_DM_WB: return getdm(DM_WBONG);
    case VN_DM_WD: return getdm(DM_WDIALTONE);
    case VN_DM_RC: return getdm(DM_RETCMD);
    case VN_DM_HF: return getdm(DM_FLASH);
    case VN_DIALSTATUS: return nvnum(dialsta);
    case VN_DIALRESULT: return nz(modemmsg);
    case VN_DIALNUMBER: return nz(dialnum);
    case VN_DIALCOUNT: return nvnum(dialcount);
    case VN_DIALSUFFIX: return nz(pdsfx);
    case VN_DIALTYPE: return nvnum(dialtype);
    case VN_DDCC: return nz(diallcc);
    case VN_DDAC: return nz(diallac);
    case VN_DDIP: return nz(dialixp);
    case VN_DDLP: return nz(dialldp);
    case VN_DDLC: return nz(diallcp);
    case VN_DDPX: return nz(matchpxx);
    case VN_CX_STATUS: return nvnum(cx_status);
    case VN_SETLINEMSG: return nz(slmsg);
    case VN_TRIGGER: return nz(triggerval);
    case VN_APCACTIVE: return nvnum(apcactive);
    case VN_RFC2217_SIGNATURE: return nz(tnc_get_signature());
    case VN_HTTP_CODE: return nvnum(http_code);
    case VN_HTTP_MESSAGE: return http_reply_str;
    case VN_HTTP_CONNECTED: return http_isconnected() ? "1" : "0";
    case VN_HTTP_HOST: return nz(http_host());
    case VN_HTTP_SECURITY: return nz(http_security());
    default: return "";
    }
}
