// The built-in variables the connection holds: the last INPUT, the line's peer and local
// address, the modem and dialing, the last session and HTTP.  The interpreter reaches them
// through its table of the floors' values.
#pragma once

const char *connvar(int code);   // the value of a variable code of this floor, "" for others
