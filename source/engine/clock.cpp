// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "clock.h"

#include "days.h"

namespace {
constexpr qint64 daysPer400Years = 146'097;

// Days from 1970-01-01 to a date, counted in whole 400-year cycles (which
// repeat exactly) and the days into one, each in 64 bits: defined for any
// year a struct tm can hold, where QDate has no year 0 and a Julian day
// count overflows at the ends of its range. The arithmetic is that of
// Howard Hinnant's days_from_civil (public domain).
qint64 daysSinceUnixEpoch(Clock::Date date)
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

double Clock::toDays(Date date, int millisecondsSinceMidnight)
{
    const auto days = static_cast<double>(daysSinceUnixEpoch(date) + daysToUnixEpoch);
    return days + millisecondsSinceMidnight / double(millisecondsPerDay);
}
