// The built-in variables the security layer holds: who authenticated and how, the
// certificate of the TLS session, whether the line is protected, and Kerberos's defaults
// and last errors.  The interpreter reaches them through its table of the floors' values.
#pragma once

const char *secvar(int code);   // the value of a variable code of this floor, "" for others
