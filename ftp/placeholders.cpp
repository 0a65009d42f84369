// Placeholders for parts of the FTP client nobody is building yet: none are left, the
// header only gathers the modules that replaced them for their callers.
#include "ftp/placeholders.h"
