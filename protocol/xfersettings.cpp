/*
 * Defines two integer flags, both zero when the program starts.
 */
#include "protocol/xfersettings.h"

int addlist = 0;
int rempipe = 0;
