// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "clock.h"

#include "days.h"

#ifdef Q_OS_WIN
#  include <qt_windows.h>
#endif

namespace {
constexpr qint64 daysFromOriginToUnixEpoch = 25'569; // 1899-12-30 to 1970-01-01
constexpr qint64 daysPer400Years = 146'097;

// Days from 1970-01-01 to a date, counted in whole 400-year cycles (which
// repeat exactly) and the days into one, each in 64 bits: defined for any
// year a struct tm can hold, where QDate has no year 0 and a Julian day
// count overflows at the ends of its range. The arithmetic is that of
// Howard Hinnant's days_from_civil (public domain).
qint64 daysSinceUnixEpoch(LocalClock::Date date)
{
    // Years that begin in March, so that a leap day is the last of its year.
    const qint64 year = date.month <= 2 ? date.year - 1 : date.year;
    const qint64 cycle = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfCycle = year - cycle * 400; // 0 to 399
    const int monthFromMarch = date.month > 2 ? date.month - 3 : date.month + 9;
    const int dayOfYear = (153 * monthFromMarch + 2) / 5 + date.day - 1;
    const qint64 dayOfCycle = yearOfCycle * 365 + yearOfCycle / 4 - yearOfCycle / 100 + dayOfYear;
    // 0000-03-01, the first day of a cycle, is 719,468 days before 1970-01-01.
    return cycle * daysPer400Years + dayOfCycle - 719'468;
}
} // namespace

double LocalClock::toDays(Date date, int millisecondsSinceMidnight)
{
    const auto days = static_cast<double>(daysSinceUnixEpoch(date) + daysFromOriginToUnixEpoch);
    return days + millisecondsSinceMidnight / double(millisecondsPerDay);
}

#ifdef Q_OS_WIN

double LocalClock::now() const
{
    SYSTEMTIME local;
    GetLocalTime(&local);
    const int milliseconds = ((local.wHour * 60 + local.wMinute) * 60 + local.wSecond) * 1000 + local.wMilliseconds;
    return toDays({local.wYear, local.wMonth, local.wDay}, milliseconds);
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
        return double(daysFromOriginToUnixEpoch) + (double(utc.tv_sec) * 1000.0 + milliseconds) / double(millisecondsPerDay);
    }
    const int sinceMidnight = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + milliseconds;
    // tm_year counts from 1900 and may be as large as an int goes.
    return toDays({qint64(local.tm_year) + 1900, local.tm_mon + 1, local.tm_mday}, sinceMidnight);
}

#endif
