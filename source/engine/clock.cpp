// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "clock.h"

#include "days.h"

#ifdef Q_OS_WIN
#  include <qt_windows.h>
#endif

namespace {
constexpr qint64 julianDayOfOrigin = 2415019; // 1899-12-30
constexpr double daysFromOriginToUnixEpoch = 25'569.0; // 1899-12-30 to 1970-01-01
}

double LocalClock::toDays(QDate date, int millisecondsSinceMidnight)
{
    const auto days = static_cast<double>(date.toJulianDay() - julianDayOfOrigin);
    return days + millisecondsSinceMidnight / double(millisecondsPerDay);
}

#ifdef Q_OS_WIN

double LocalClock::now() const
{
    SYSTEMTIME local;
    GetLocalTime(&local);
    const int milliseconds = ((local.wHour * 60 + local.wMinute) * 60 + local.wSecond) * 1000 + local.wMilliseconds;
    return toDays(QDate(local.wYear, local.wMonth, local.wDay), milliseconds);
}

#else

double LocalClock::now() const
{
    timespec utc{};
    clock_gettime(CLOCK_REALTIME, &utc);
    // localtime_r() keeps the time zone it first loaded; look again once a
    // second, so a change of zone is followed too.
    if (utc.tv_sec != m_zoneCheckedAt) {
        tzset();
        m_zoneCheckedAt = utc.tv_sec;
    }
    const int milliseconds = static_cast<int>(utc.tv_nsec / 1'000'000);
    tm local{};
    if (!m_toLocalTime(&utc.tv_sec, &local)) {
        // Beyond what the C library can convert (a year past the range of
        // an int): the UTC time, counted from the seconds alone, goes on.
        return daysFromOriginToUnixEpoch + (double(utc.tv_sec) * 1000.0 + milliseconds) / double(millisecondsPerDay);
    }
    const int sinceMidnight = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + milliseconds;
    return toDays(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday), sinceMidnight);
}

#endif
