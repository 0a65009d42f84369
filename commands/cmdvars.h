// The built-in variables the commands' settings and results hold: the editor, browser and
// temporary-directory settings, the modem type, the send list and the last TYPE.  The
// interpreter reaches them through its table of the floors' values.
#pragma once

// The value of a variable code of this floor, "" for others; for VN_TMPDIR the setting as
// it stands ("" unset), which the interpreter completes.
const char *cmdvar(int code);
