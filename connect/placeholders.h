// Placeholders for the connections subsystem, each the least behaviour its
// callers need until that subsystem is built.  Append-only.
#pragma once

// The fully qualified form of a host name, or NULL; a static result.
const char *vxgetfqhostname(const char *name);
