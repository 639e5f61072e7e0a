// The stop signals: SIGTERM and SIGINT ask the program to end through its normal shutdown.
//
// Start-up installs the handlers once. A handler only records the signal (all that is safe in
// a signal handler); the engine frame reads it and clears the running flag, as the console
// command EXIT does, and the intro movie stops at once. A second SIGTERM or SIGINT, of either
// kind, ends the process the default way at once, even while a frame never ends or the shutdown
// hangs, so the program can still be stopped without SIGKILL.
#pragma once

// Installs the handlers for SIGTERM and SIGINT (again, after a delivery reset one).
void InstallStopSignalHandlers();

// The signal that asked the program to stop, or 0 while none has.
int StopSignalReceived();

// Forgets a received signal (tests).
void ClearStopSignal();
