// What the spooler offers the other parts of the emulated platform. Not a
// Windows header: the package never includes it.
#pragma once

#include <windef.h>

// TRUE when the document running on this printer handle has been cancelled
// (EmuCancelJob, EmuCancelJobId or SetJob from any process). FALSE for a
// handle without a running document or an unknown handle. The engine's
// EngCheckAbort asks it for the printer behind the device.
BOOL Spool_IsJobCancelled(HANDLE hPrinter);
