// Escapes: the support query, the copy count, the technology name and
// pass-through data, through which the printer utility runs its utility jobs
// (a job that sends ready-made printer files as test pages).
#pragma once

#include "windows.h"
#include "winddi.h"

// Escapes answered as supported. 42 and 0x7FFFFFFF are reported but not
// carried out.
#define ESCAPE_QUERYESCSUPPORT 8
#define ESCAPE_SETCOPYCOUNT 17
#define ESCAPE_PASSTHROUGH 19
#define ESCAPE_GETTECHNOLOGY 20
#define ESCAPE_GETDEVICEUNITS 42
#define ESCAPE_RESERVED_MAX 0x7FFFFFFFUL

// The largest copy count that SETCOPYCOUNT reports.
#define ESCAPE_MAX_COPIES 999

// The technology name, with its NUL.
#define ESCAPE_TECHNOLOGY "Tavren 2"
#define ESCAPE_TECHNOLOGY_SIZE 9

// The pass-through block that makes the job a utility job: exactly these 15
// bytes (no NUL).
#define ESCAPE_UTILITY_MARKER "NTUtilityIssue!"
#define ESCAPE_UTILITY_MARKER_SIZE 15

// Pass-through input: a 16-bit byte count, then the data.
#define ESCAPE_PASSTHROUGH_HEAD 2

// 1 for the escapes the driver answers, else 0.
BOOL Escape_IsSupported(ULONG iEsc);
