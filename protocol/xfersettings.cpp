// Transfer settings read by several floors (see xfersettings.h).
#include "protocol/xfersettings.h"

int ftpget = 2;
