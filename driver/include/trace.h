// Trace points of the driver. Each one formats its text into a local buffer,
// and the sink is empty: nothing of the driver reaches a log, a debugger or
// the user. Keeping the formatting lets the arguments be checked by the
// compiler and keeps the texts where a maintainer reads them.
#pragma once

#include <cstdarg>
#include <cstdio>

inline void Trace_Sink(const char *pszText) { (void)pszText; }

__attribute__((format(printf, 1, 2))) inline void Trace(const char *pszFormat, ...)
{
    char szBuffer[512];
    va_list args;
    va_start(args, pszFormat);
    vsnprintf(szBuffer, sizeof(szBuffer), pszFormat, args);
    va_end(args);
    Trace_Sink(szBuffer);
}
