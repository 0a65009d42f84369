// SHOW reports on the communication line and dialing: COMMUNICATIONS (with the remote
// serial port of a COM-PORT connection), FLOW-CONTROL, DIAL, MODEM and CONNECTION.  They
// only read settings.
#pragma once

void shoparc();              // the communication parameters of SHOW COMMUNICATIONS
void shoflow();              // SHOW FLOW-CONTROL
void shocomport();           // the remote serial port's settings, asked of the COM-PORT server
int doshodial();             // the dialing settings; 0
void shodial();              // SHOW DIAL when a modem type is set or in local mode
// Report rows of the SHOW table (commands/show/showcmd.cpp).
int shocommrep();
int shoflowrep();
int shodialrep();
int shomodemrep();
int shoconnrep();
