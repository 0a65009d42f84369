// The built-in variables the FTP session holds.  The interpreter reaches them through its
// table of the floors' values.
#pragma once

const char *ftpvar(int code);   // the value of a variable code of this floor, "" for others
