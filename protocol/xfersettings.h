// Transfer settings and state that the commands set and the protocol engine reads: the
// send list in use and where a REMOTE reply goes.  Defined in xfersettings.cpp.
#pragma once

extern int addlist;          // the send takes its files from the list
extern int rempipe;          // remdest is a command
