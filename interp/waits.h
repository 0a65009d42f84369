// Timed waits for scripts: PAUSE (SLEEP), MSLEEP (MPAUSE) and WAIT for a time, for modem
// signals or for a file event.  The wait is a loop of short sleeps that watches the
// keyboard (SET SLEEP CANCELLATION) and returns at once on an interrupt.
#pragma once

int dopaus(int cx);          // PAUSE, WAIT, MSLEEP; success, or a negative parse result
// Seconds since midnight of "hh", "hh:mm" or "hh:mm:ss"; -3 empty, -1 not a time.
int tod2sec(const char *text);
