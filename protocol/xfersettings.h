// Transfer settings that more than one floor reads: each keeps its default here and only
// the SET commands (or a switch for one command) change it.
#pragma once

extern int ftpget;           // GET-PUT-REMOTE: 0 own protocol, 1 FTP, 2 automatic
