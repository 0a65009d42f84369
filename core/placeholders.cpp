// Placeholders for parts of the system layer nobody is building yet.
#include "core/placeholders.h"

#include "core/interrupts.h"
#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include "core/console.h"
#include "core/exit.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/vxstring.h"
#include <cstring>
#include <string>
#include <strings.h>
// Least behaviour until the file layer defines them: directories are not accepted.
int zchkod = 0;
int zchkid = 0;
