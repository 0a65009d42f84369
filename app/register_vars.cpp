// The interpreter's built-in variables and functions get the values and services of the
// floors above it here.
#include "app/register.h"

#include "commands/cmdvars.h"
#include "connect/connvars.h"
#include "connect/dialdir.h"
#include "connect/netlookup.h"
#include "ftp/ftpvars.h"
#include "interp/builtins.h"
#include "security/kerberos.h"
#include "security/secvars.h"

// Fills two tables of callbacks and hands each to the interpreter through its register call, so
// evaluating a built-in variable or function can reach the connection, security, command and FTP
// code.
void vxregister_vars() {
    nv_floorops nv{};
    nv.connect = connvar;
    nv.security = secvar;
    nv.commands = cmdvar;
    nv.ftp = ftpvar;
    nv_register(nv);

    fn_floorops fn{};
    fn.name2addr = vxname2addr;
    fn.addr2name = vxaddr2name;
    fn.dialconvert = pncvt;
    // A lambda rather than the pointer's present value: krb5_d_cc is read at each call, so a cache
    // name set after registration is seen.
    fn.krb5cache = []() -> const char * { return krb5_d_cc; };
    fn.krb5tickets = vx_krb5_get_tkts;
    fn.krb4tickets = vx_krb4_get_tkts;
    fn.krb5nexttkt = vx_krb5_get_next_tkt;
    fn.krb4nexttkt = vx_krb4_get_next_tkt;
    fn.krb5isvalid = vx_krb5_tkt_isvalid;
    fn.krb4isvalid = vx_krb4_tkt_isvalid;
    fn.krb5time = vx_krb5_tkt_time;
    fn.krb4time = vx_krb4_tkt_time;
    fn.krb5flags = vx_krb5_tkt_flags;
    fn_register(fn);
}
