// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "localclock.h"
#include "localclock_unix.h"

#include "days.h"

#include <ctime>

double readingAt(const timespec &utc, LocalTimeConversion toLocalTime)
{
    const int milliseconds = static_cast<int>(utc.tv_nsec / 1'000'000);
    std::tm local{};
    if (!toLocalTime(&utc.tv_sec, &local)) {
        // Beyond what the C library can convert (a year past the range of
        // an int): the UTC time, counted from the seconds alone, goes on.
        return double(Clock::daysToUnixEpoch)
                + (double(utc.tv_sec) * 1000.0 + milliseconds) / double(millisecondsPerDay);
    }
    const int sinceMidnight = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + milliseconds;
    // tm_year counts from 1900 and may be as large as an int goes.
    return Clock::toDays({qint64(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday}, sinceMidnight);
}

double LocalClock::now() const
{
    timespec utc{};
    clock_gettime(CLOCK_REALTIME, &utc);
    // localtime_r() keeps the time zone it first loaded; look again once a
    // second, so a change of zone is followed too.
    if (utc.tv_sec != m_second) {
        tzset();
        m_second = utc.tv_sec;
    }
    return readingAt(utc, &localtime_r);
}
