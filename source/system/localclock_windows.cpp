// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "localclock.h"

#include <qt_windows.h>

// Converts one GetLocalTime result, so date and time of day belong to the same instant.
double LocalClock::now() const
{
    SYSTEMTIME local;
    GetLocalTime(&local);
    // 01:02:03.004 gives 3,723,004.
    const int milliseconds = ((local.wHour * 60 + local.wMinute) * 60 + local.wSecond) * 1000 + local.wMilliseconds;
    return toDays({local.wYear, local.wMonth, local.wDay}, milliseconds);
}
