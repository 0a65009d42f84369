// The COM-PORT-CONTROL client (Telnet option 44): requests to the terminal
// server, its replies and notifications, and the line-layer adapters.
//
// The client state is module-level, one connection at a time, reset by the
// Telnet reset (tnc_init).  The only heap object is the server's signature,
// owned here.  Replies arrive through the Telnet engine while a request waits
// inside tn_wait, so a handler may run in the middle of a request: requests
// read the state only after their wait.
#include "connect/comport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "connect/telnet.h"
#include "core/console.h"
#include "core/debuglog.h"
#include "core/globals.h"
#include "core/timers.h"
#include "core/ttio.h"
#include "core/ttline.h"

// The names are in text order, not numeric order, so 115200 comes first and 9600 last, and a new
// speed belongs at its place as text. The value is a tenth of the speed: 9600 gives 960.
const keyword_entry tnspdtab[] = {
    {"115200", 11520, 0}, {"1200", 120, 0},  {"14400", 1440, 0}, {"19200", 1920, 0},
    {"230400", 23040, 0}, {"2400", 240, 0},  {"28800", 2880, 0}, {"300", 30, 0},
    {"38400", 3840, 0},   {"460800", 46080, 0}, {"4800", 480, 0}, {"57600", 5760, 0},
    {"600", 60, 0},       {"9600", 960, 0},
};
const int ntnspdtab = static_cast<int>(std::size(tnspdtab));

namespace {

// These numbers are the command bytes on the wire and also the indexes of cmdnames, so they must
// stay without gaps and in step with that table.
enum {
    C_SIGNATURE = 0, C_BAUD = 1, C_DATASIZE = 2, C_PARITY = 3, C_STOPSIZE = 4, C_CONTROL = 5,
    C_LINESTATE = 6, C_MODEMSTATE = 7, C_SUSPEND = 8, C_RESUME = 9, C_LSMASK = 10, C_MSMASK = 11,
    C_PURGE = 12
};
constexpr int C_REPLY = 100;   // a server's reply is the command plus this

// The text our side answers a server's signature request with.
constexpr const char *OURSIG = "Sdiaij Mtxjyp Anc Nnjf Mbkblj";

// Allocated by signature() and replaced whenever a new text arrives. tnc_get_signature hands out
// this same pointer, so a caller must not keep it across a later reply or tnc_init, nor free it.
char *tnc_signature = nullptr;
// The speed last reported: 0 before any report, -1 after a one-byte index that idxspeeds does not
// hold.
long tnc_bps = 0;
// Set from the length of a speed reply in baudrate(), and read to choose the width of the next
// speed request.
int tnc_bps_index = -1;   // -1 not known, 0 four-byte speeds, 1 one-byte index
// 0 stands for not reported yet in this group. Both flow directions travel under SET-CONTROL, and
// control() sorts them apart by value.
int tnc_datasize = 0, tnc_parity = 0, tnc_stopbit = 0, tnc_oflow = 0, tnc_iflow = 0;
int tnc_break = 0, tnc_dtr = 0, tnc_rts = 0;
int tnc_ls = 0, tnc_ms = 0, tnc_ls_mask = 0, tnc_ms_mask = 255;
int tnc_suspend_xmit = 0;

// Speeds of the one-byte index form, from index 3 on.
constexpr long idxspeeds[] = {300,   600,   1200,  2400,   4800,   9600,   14400,
                              19200, 28800, 38400, 57600, 115200, 230400, 460800};
// Index 3 is therefore 300 and index 16, the last of the fourteen entries, is 460800.
constexpr int IDXFIRST = 3;

const char *const cmdnames[] = {
    "SIGNATURE", "SET-BAUD-RATE", "SET-DATASIZE", "SET-PARITY", "SET-STOPSIZE", "SET-CONTROL",
    "NOTIFY-LINESTATE", "NOTIFY-MODEMSTATE", "FLOWCONTROL-SUSPEND", "FLOWCONTROL-RESUME",
    "SET-LINESTATE-MASK", "SET-MODEMSTATE-MASK", "PURGE-DATA"};

// SET-CONTROL values the traces name; the others are shown as numbers.
const char *controlname(int v) {
    static const char *const names[] = {"BREAK-REQUEST", "BREAK-ON", "BREAK-OFF",
                                        "DTR-REQUEST",   "DTR-ON",   "DTR-OFF",
                                        "RTS-REQUEST",   "RTS-ON",   "RTS-OFF"};
    // The table starts at value 4, so 8 picks names[4], DTR-ON, and 12 picks the last name,
    // RTS-OFF.
    return v >= 4 && v <= 12 ? names[v - 4] : nullptr;
}

telopt_state &opt() { return telopt_states[TELOPT_COMPORT]; }

// Requests are made only on a Telnet line where the server agreed to our WILL,
// and never while START-TLS is switching the connection over.
bool on() {
    return tn_isline() && opt().me && !telopt_states[TELOPT_START_TLS].me_follows;
}

// The command indexes cmdnames unchecked, so it must be one of the enum's values.
void trace(int cmd, const std::string &value) {
    if (!tn_tracing()) return;
    std::string line = std::string("TELNET SENT SB ") + telopt_name(TELOPT_COMPORT) + " " +
                       cmdnames[cmd] + " " + value + " IAC SE";
    tn_trace(line.c_str(), TELOPT_COMPORT);
}

std::string number(long v) { return std::to_string(v); }

// Writes one request: 0, -1 when it did not fit or the write failed.
int sendreq(int cmd, const unsigned char *val, int n, const std::string &shown) {
    unsigned char sb_out[TN_SBSIZ];
    int len = tnc_frame(sb_out, sizeof sb_out, cmd, val, n);
    // A value too long for the buffer fails here, before anything is traced or written.
    if (len < 0) return -1;
    trace(cmd, shown);
    // A partial write counts as a failure too, since the server would have half a subnegotiation.
    return ttol(reinterpret_cast<const char *>(sb_out), len) < len ? -1 : 0;
}

// Writes a request and waits for its reply: the reported value (read after
// the wait, which is where the reply stores it), -1 on failure.
template <class T>
int ask(const char *label, int cmd, const unsigned char *val, int n, const std::string &shown,
        const T &state) {
    if (sendreq(cmd, val, n, shown) < 0) return -1;
    if (tnc_wait(label, 0) < 0) {
        // Nothing is awaited any more: a later wait must not wait for this one.
        opt().wait_for_sb = 0;
        return -1;
    }
    // The state comes in by reference because the reply handler changes it during the wait above;
    // a copy would return the value from before the request.
    return static_cast<int>(state);
}

// A one-byte request awaiting its reply.
int ask1(const char *label, int cmd, int value, const int &state) {
    unsigned char v = static_cast<unsigned char>(value);
    const char *name = cmd == C_CONTROL ? controlname(value) : nullptr;
    return ask(label, cmd, &v, 1, name ? name : number(value), state);
}

void debugline(const char *text) {
    if (tn_deb || debses) tn_debug(text);
}

int linestate(int v) {
    // Stored before the debug test, so tnc_get_ls sees the report whether or not it is displayed.
    // Bit i goes with names[i]: 33 shows Data Ready and Holding Register Empty.
    tnc_ls = v;
    static const char *const names[] = {
        "Data Ready", "Overrun Error", "Parity Error", "Framing Error", "Break Detect Error",
        "Holding Register Empty", "Shift Register Empty", "Timeout Error"};
    if (!(tn_deb || debses)) return 0;
    for (int i = 0; i < 8; i++)
        if (v & (1 << i)) debugline((std::string("  ComPort Linestate ") + names[i]).c_str());
    return 0;
}

// Bits 1, 2 and 8 mark changes and are shown when set; the others are shown as On or Off each
// time. A report of 17 gives a CTS change and CTS Signal On, with the remaining signals Off.
// tngmdm later reads the levels from the stored value.
int modemstate(int v) {
    tnc_ms = v;
    if (!(tn_deb || debses)) return 0;
    auto onoff = [v](int bit, const char *what) {
        debugline((std::string("  ComPort Modemstate ") + what + ((v & bit) ? " On" : " Off")).c_str());
    };
    if (v & 1) debugline("  ComPort Modemstate CTS State Change");
    if (v & 2) debugline("  ComPort Modemstate DSR State Change");
    onoff(4, "Trailing Edge Ring Detector");
    if (v & 8) debugline("  ComPort Modemstate RLSD State Change");
    onoff(16, "CTS Signal");
    onoff(32, "DSR Signal");
    onoff(64, "Ring Indicator");
    onoff(128, "RLSD Signal");
    return 0;
}

int control(const unsigned char *d, int len) {
    // The length counts the command byte, so 2 is the least that carries a value. A reply without
    // one still ends the wait.
    if (len < 2) {
        opt().wait_for_sb = 0;
        return -1;
    }
    int v = d[1];
    // This test comes before the flag is cleared, so a value out of range is not taken as the
    // answer to a pending request.
    if (v >= 20) return -1;
    opt().wait_for_sb = 0;
    switch (v) {
    case 0: case 4: case 7: case 10: case 13:
        // A server may answer a request with the request itself: the state
        // stays unknown, but the request has its answer.
        dodebug(DEB_NUM, "tnc_tn_sb SET-CONTROL query in reply", nullptr, v);
        return 0;
    // An ON value stores 1 and an OFF value 0, which is what setsignal tests before asking again.
    case 5: case 6: tnc_break = v == 5; break;
    case 8: case 9: tnc_dtr = v == 8; break;
    case 11: case 12: tnc_rts = v == 11; break;
    case 14: case 15: case 16: case 18: tnc_iflow = v; break;
    // With the cases above taken out, the values left below 20 are 1, 2, 3, 17 and 19, the
    // outbound flow codes.
    default: tnc_oflow = v; break;
    }
    return 0;
}

// Stores a reply's one value: 0, -1 without one.
int store(int &state, const unsigned char *d, int len) {
    // Cleared before the length check, so a reply without a value also ends the wait, leaving the
    // old state in place.
    opt().wait_for_sb = 0;
    if (len < 2) return -1;
    state = d[1];
    return 0;
}

int signature(int code, const unsigned char *d, int len) {
    // A bare command 0 is the server asking for our text, so it is answered and no wait is ended.
    // Anything else, including text sent under command 0, is stored as the server's signature.
    if (code == C_SIGNATURE && len < 2) return tnc_send_signature(OURSIG);
    opt().wait_for_sb = 0;
    std::free(tnc_signature);
    // The length includes the command byte, which leaves exactly the room for the terminator: a
    // reply carrying "abc" has length 4, so 4 bytes are allocated, 3 copied, and the zero goes to
    // index 3. The caller has already ensured a length of at least 1.
    tnc_signature = static_cast<char *>(std::malloc(static_cast<size_t>(len)));
    if (!tnc_signature) return -1;
    if (len > 1) std::memcpy(tnc_signature, d + 1, static_cast<size_t>(len - 1));
    tnc_signature[len - 1] = '\0';
    return 0;
}

int baudrate(const unsigned char *d, int len) {
    opt().wait_for_sb = 0;
    // The length alone tells the two forms apart: the command and one index byte, or the command
    // and a four-byte speed. Other lengths end the wait but leave the speed as it was.
    if (len == 2) {
        tnc_bps_index = 1;
        tnc_bps = tnc_index_to_bps(d[1]);
        return 0;
    }
    if (len == 5) {
        tnc_bps_index = 0;
        // High byte first: 0, 0, 37, 128 is 37 * 256 + 128 = 9600.
        tnc_bps = (static_cast<long>(d[1]) << 24) | (static_cast<long>(d[2]) << 16) |
                  (static_cast<long>(d[3]) << 8) | static_cast<long>(d[4]);
        return 0;
    }
    dodebug(DEB_NUM, "tnc_tn_sb baudrate invalid len", nullptr, len);
    return -1;
}

int setcontrol(const char *label, int value, const int &state) {
    return ask1(label, C_CONTROL, value, state);
}

int getcontrol(const char *label, int query, const int &state) {
    // If the server echoes the query instead of a value, control() stores nothing and the result
    // is the value held before.
    return on() ? setcontrol(label, query, state) : 0;
}

// BREAK, DTR or RTS on (onv) or off (onv + 1); on is not asked again while in effect.
int setsignal(const char *label, int on_, int onv, const int &state) {
    if (!on()) return 0;
    // The shortcut covers switching on only; off is sent even if the state already says off. For
    // DTR, onv is 8, so on sends 8 and off sends 9.
    if (on_ && state) return state;
    return setcontrol(label, on_ ? onv : onv + 1, state);
}

// A mask request, which the server answers without being waited for.
int mask(int cmd, int m, int &state) {
    if (!on()) return 0;
    // A zero mask is sent even when it equals the stored one; a nonzero mask already in effect is
    // returned without traffic.
    if (m && m == state) return m;
    unsigned char v = static_cast<unsigned char>(m);
    if (sendreq(cmd, &v, 1, number(m)) < 0) return -1;
    // Recorded as soon as the write succeeds, since nothing waits here; a later reply overwrites
    // it with the server's own figure through store().
    state = m;
    return 0;
}

}  // namespace

// Builds the frame through put(), which goes on counting after the buffer is full but stops
// storing, so one test at the end catches overflow. A one-byte value of 255 takes 8 bytes; with a
// cap of 7 the result is -1 and the buffer holds a cut-off frame that must not be sent. A null
// value is accepted when n is 0, as the flow-control and signature requests need.
int tnc_frame(unsigned char *out, int cap, int cmd, const unsigned char *val, int n) {
    if (!out || n < 0 || (n > 0 && !val)) return -1;
    int k = 0;
    auto put = [&](unsigned char c) {
        if (k < cap) out[k] = c;
        k++;
    };
    put(TN_IAC);
    put(TN_SB);
    put(TELOPT_COMPORT);
    put(static_cast<unsigned char>(cmd));
    for (int i = 0; i < n; i++) {
        put(val[i]);
        // A single 255 inside the value would be read as the start of a Telnet command and could
        // end the subnegotiation early; a mask of 255 depends on this.
        if (val[i] == TN_IAC) put(TN_IAC);
    }
    put(TN_IAC);
    put(TN_SE);
    return k <= cap ? k : -1;
}

// Relies on idxspeeds being in ascending order. 10000 stops at 14400 and gives 9; anything below
// 300 gives 3, and anything above 460800 falls through to the last index, 16.
int tnc_bps_to_index(long bps) {
    for (size_t i = 0; i < std::size(idxspeeds); i++)
        if (idxspeeds[i] >= bps) return static_cast<int>(i) + IDXFIRST;
    return IDXFIRST + static_cast<int>(std::size(idxspeeds)) - 1;
}

long tnc_index_to_bps(int index) {
    int i = index - IDXFIRST;
    return i >= 0 && i < static_cast<int>(std::size(idxspeeds)) ? idxspeeds[i] : -1;
}

int istncomport() { return xlocal && on() ? 1 : 0; }

int tnc_available() { return 1; }

// Must run before a new connection makes requests: set requests are skipped when the value matches
// the stored state, so leftovers from the last server would suppress requests the new one needs.
int tnc_init() {
    std::free(tnc_signature);
    tnc_signature = nullptr;
    tnc_bps = 0;
    tnc_bps_index = -1;
    tnc_datasize = tnc_parity = tnc_stopbit = tnc_oflow = tnc_iflow = 0;
    tnc_break = tnc_dtr = tnc_rts = 0;
    tnc_ls = tnc_ms = tnc_ls_mask = 0;
    tnc_ms_mask = 255;
    tnc_suspend_xmit = 0;
    return 0;
}

int tnc_wait(const char *label, int modem_state) {
    telopt_state &t = opt();
    // The flag is raised before waiting, and the reply handler running inside the wait lowers it.
    if (modem_state) t.wait_for_ms = 1;
    else t.wait_for_sb = 1;
    // The wait flag is forced on for this wait and put back afterwards, so a caller that had
    // already set it keeps its setting.
    int keep = tn_wait_flg;
    tn_wait_flg = 1;
    int x = modem_state ? tn_waitbrief(label, TNC_MSWAIT) : tn_wait(label);
    tn_wait_flg = keep;
    // A modem-state wait may simply run out, so its flag is lowered here. After a failed reply
    // wait, lowering wait_for_sb is left to the caller, as ask() and tnc_get_signature do.
    if (modem_state) opt().wait_for_ms = 0;
    tn_push();
    return x;
}

// ---- Requests awaiting a reply ---------------------------------------------------------

int tnc_set_baud(long bps) {
    if (!on()) return 0;
    if (bps <= 0) return -1;
    if (bps == tnc_bps) return static_cast<int>(bps);
    // The four-byte form is used once the server has replied in it. Before any speed reply the
    // index is -1 and the one-byte form below is sent.
    if (tnc_bps_index == 0) {
        unsigned char v[4] = {static_cast<unsigned char>(bps >> 24), static_cast<unsigned char>(bps >> 16),
                              static_cast<unsigned char>(bps >> 8), static_cast<unsigned char>(bps)};
        return ask("comport set baud rate", C_BAUD, v, 4, number(bps), tnc_bps);
    }
    // The index form can only name a listed speed, so asking for 10000 requests 14400, and the
    // result is whatever speed the server then reports.
    unsigned char v = static_cast<unsigned char>(tnc_bps_to_index(bps));
    return ask("comport set baud rate", C_BAUD, &v, 1, number(bps), tnc_bps);
}

int tnc_get_baud() {
    if (!on()) return 0;
    static constexpr unsigned char zeros[4] = {0, 0, 0, 0};
    // Zero asks for the current speed. Four bytes are sent unless the server is known to use the
    // index form; the length of its reply then settles the form for later requests.
    return ask("comport get baud rate", C_BAUD, zeros, tnc_bps_index == 1 ? 1 : 4, "0", tnc_bps);
}

int tnc_set_datasize(int bits) {
    if (!on()) return 0;
    // A size out of range becomes 0, the value tnc_get_datasize sends as a query. If no size has
    // been reported yet, 0 matches the state and nothing is sent.
    if (bits < 5 || bits > 8) bits = 0;
    if (bits == tnc_datasize) return bits;
    return ask1("comport set datasize", C_DATASIZE, bits, tnc_datasize);
}
int tnc_get_datasize() { return on() ? ask1("comport get datasize", C_DATASIZE, 0, tnc_datasize) : 0; }

int tnc_set_parity(int code) {
    if (!on()) return 0;
    if (code < 1 || code > 5) code = 0;
    if (code == tnc_parity) return code;
    return ask1("comport set parity", C_PARITY, code, tnc_parity);
}
int tnc_get_parity() { return on() ? ask1("comport get parity", C_PARITY, 0, tnc_parity) : 0; }

int tnc_set_stopsize(int code) {
    if (!on()) return 0;
    if (code < 1 || code > 3) code = 0;
    if (code == tnc_stopbit) return code;
    return ask1("comport set stopsize", C_STOPSIZE, code, tnc_stopbit);
}
int tnc_get_stopsize() { return on() ? ask1("comport get stopsize", C_STOPSIZE, 0, tnc_stopbit) : 0; }

int tnc_set_oflow(int code) {
    if (!on()) return 0;
    // The codes are listed one by one because the numbers between them mean other things under
    // SET-CONTROL: 5 would start a BREAK and 9 would drop DTR.
    if (code != 1 && code != 2 && code != 3 && code != 17 && code != 19) code = 0;
    if (code == tnc_oflow) return code;
    return setcontrol("comport set outbound flow control", code, tnc_oflow);
}
int tnc_get_oflow() { return getcontrol("comport get outbound flow control", 0, tnc_oflow); }

int tnc_set_iflow(int code) {
    if (!on()) return 0;
    if (code != 14 && code != 15 && code != 16 && code != 18) code = 0;
    if (code == tnc_iflow) return code;
    return setcontrol("comport set inbound flow control", code, tnc_iflow);
}
int tnc_get_iflow() { return getcontrol("comport get inbound flow control", 13, tnc_iflow); }

int tnc_set_break_state(int on_) { return setsignal("comport set break state", on_, 5, tnc_break); }
int tnc_get_break_state() { return getcontrol("comport get break state", 4, tnc_break); }
int tnc_set_dtr_state(int on_) { return setsignal("comport set dtr state", on_, 8, tnc_dtr); }
int tnc_get_dtr_state() { return getcontrol("comport get dtr state", 7, tnc_dtr); }
int tnc_set_rts_state(int on_) { return setsignal("comport set rts state", on_, 11, tnc_rts); }
int tnc_get_rts_state() { return getcontrol("comport get rts state", 10, tnc_rts); }

const char *tnc_get_signature() {
    // An empty signature is still a non-null pointer, so a server that replied with no text is not
    // asked again.
    if (!on() || tnc_signature) return tnc_signature;
    if (sendreq(C_SIGNATURE, nullptr, 0, "") < 0) return nullptr;
    if (tnc_wait("comport get signature", 0) < 0) {
        opt().wait_for_sb = 0;
        return nullptr;
    }
    return tnc_signature;
}

// ---- Requests without a reply ----------------------------------------------------------

int tnc_set_ls_mask(int m) { return mask(C_LSMASK, m, tnc_ls_mask); }
int tnc_set_ms_mask(int m) { return mask(C_MSMASK, m, tnc_ms_mask); }

int tnc_send_purge_data(int which) {
    if (!on()) return 0;
    if (which < 1 || which > 3) which = 0;
    unsigned char v = static_cast<unsigned char>(which);
    return sendreq(C_PURGE, &v, 1, number(which));
}

int tnc_suspend_flow() { return on() ? sendreq(C_SUSPEND, nullptr, 0, "") : 0; }
int tnc_resume_flow() { return on() ? sendreq(C_RESUME, nullptr, 0, "") : 0; }

int tnc_send_signature(const char *text) {
    // Empty text is not sent, because a signature command without text is a request for the other
    // side's signature.
    if (!on() || !text || !*text) return 0;
    int n = static_cast<int>(std::strlen(text));
    return sendreq(C_SIGNATURE, reinterpret_cast<const unsigned char *>(text), n, text);
}

int tnc_get_ls() { return tnc_ls; }
int tnc_get_ms() { return tnc_ms; }
int tnc_get_ls_mask() { return tnc_ls_mask; }
int tnc_get_ms_mask() { return tnc_ms_mask; }
int tnc_flow_suspended() { return tnc_suspend_xmit; }

int tn_sndcomport() {
    if (!on()) return 0;
    // A query that fails on a connection that has gone ends the series.
    auto gone = [](int x) { return x < 0 && ttchk() < 0; };
    if (!tnc_get_signature() && ttchk() < 0) return 0;
    // The speed comes first, so its reply has settled the speed form before any later set request.
    // A query that fails while the line is still up does not stop the rest.
    int (*const queries[])() = {tnc_get_baud,  tnc_get_datasize, tnc_get_parity,
                                tnc_get_stopsize, tnc_get_oflow, tnc_get_iflow};
    for (auto q : queries)
        if (gone(q())) return 0;
    // The masks go last and ask for all reports. The line-state mask starts at 0 and so is sent;
    // the modem-state mask starts at 255, and while it still holds that nothing goes out.
    tnc_set_ls_mask(255);
    tnc_set_ms_mask(255);
    return 0;
}

// ---- Received ---------------------------------------------------------------------------

int tnc_tn_sb(const unsigned char *d, int len) {
    if (!d || len < 1) return -1;
    int code = d[0];
    // Replies and plain commands share one path, so a line state sent as 106 or as 6 is handled
    // alike; signature() alone needs the raw code.
    int cmd = code >= C_REPLY ? code - C_REPLY : code;
    switch (cmd) {
    case C_SIGNATURE: return signature(code, d, len);
    case C_BAUD: return baudrate(d, len);
    case C_DATASIZE: return store(tnc_datasize, d, len);
    case C_PARITY: return store(tnc_parity, d, len);
    case C_STOPSIZE: return store(tnc_stopbit, d, len);
    case C_CONTROL: return control(d, len);
    case C_LINESTATE: return len < 2 ? -1 : linestate(d[1]);
    case C_MODEMSTATE:
        // Lowered before the length check, so even a report without its value ends a modem-state
        // wait.
        opt().wait_for_ms = 0;
        return len < 2 ? -1 : modemstate(d[1]);
    case C_SUSPEND: tnc_suspend_xmit = 1; return 0;
    case C_RESUME: tnc_suspend_xmit = 0; return 0;
    case C_LSMASK: return store(tnc_ls_mask, d, len);
    case C_MSMASK: return store(tnc_ms_mask, d, len);
    case C_PURGE: return len >= 2 && d[1] >= 1 && d[1] <= 3 ? 0 : -1;
    default:
        dodebug(DEB_NUM, "tnc_tn_sb unknown command", nullptr, code);
        return -1;
    }
}

// ---- Line-layer adapters ------------------------------------------------------------------

int tnsetflow(int flow) {
    // The setters return 0 when the option is off, which would look like success, so that case is
    // refused here first.
    if (!tn_isline() || !on()) return -1;
    int o, i;
    switch (flow) {
    case 0: case 6: case 7: o = 1, i = 14; break;
    case 1: o = 2, i = 15; break;
    case 2: o = 3, i = 16; break;
    // This setting leaves the server's flow control as it is and counts as success.
    case 9: return 0;
    default: return -1;
    }
    // Only a negative result is a failure; a server that reports a different mode is accepted. If
    // the outbound request fails, the inbound one is not tried.
    if (tnc_set_oflow(o) < 0) return -1;
    return tnc_set_iflow(i) < 0 ? -1 : 0;
}

int tnsettings(int par, int stop) {
    if (!tn_isline() || !on()) return -1;
    // A given letter means parity within 7 data bits, while 0 takes hwparity on top of 8. So 'e'
    // asks for parity 3 and 7 bits, and 0 with hwparity 'e' asks for parity 3 and 8 bits. With
    // both 0 it asks for no parity and 8 bits.
    int letter = par ? par : hwparity;
    int code = 0;
    switch (letter) {
    case 0: case 'n': code = 1; break;
    case 'e': code = 3; break;
    case 'o': code = 2; break;
    case 'm': code = 4; break;
    case 's': code = 5; break;
    default: break;
    }
    // An unknown letter leaves parity and data size alone, but the stop bits below are still
    // handled.
    if (code) {
        if (tnc_set_parity(code) < 0) return -1;
        if (tnc_set_datasize(par ? 7 : 8) < 0) return -1;
    }
    if ((stop == 1 || stop == 2) && tnc_set_stopsize(stop) < 0) return -1;
    return 0;
}

int tngmdm() {
    if (!tn_isline()) return -1;
    if (!on()) return -2;
    static constexpr struct { int ms, ours; } map[] = {
        {16, BM_CTS}, {32, BM_DSR}, {128, BM_DCD}, {64, BM_RNG}};
    int y = 0;
    for (auto m : map)
        if (tnc_ms & m.ms) y |= m.ours;
    return y;
}

int tnsndb(int msec) {
    if (!tn_isline() || !on()) return -1;
    // Both halves go out every time, whatever the server last echoed: a server
    // that answers BREAK-ON with BREAK-OFF would otherwise have later ones skipped.
    int x = setcontrol("comport set break state", 5, tnc_break);
    if (x < 0) return -1;
    msleep(msec);
    x = setcontrol("comport set break state", 6, tnc_break);
    // Set to off whatever the server answered, so a later tnc_set_break_state(1) is not skipped as
    // already in effect.
    tnc_break = 0;
    return x < 0 ? -1 : 0;
}
