// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QtGlobal>

#include <ctime>

// A source of wall-clock readings. Readings are local date-times counted in
// days, the fraction being the time of day, so one millisecond is
// 1/86,400,000 of a day. Only differences between readings are ever shown, so
// the origin of the count does not matter.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;

protected:
    Clock() = default;
    Clock(const Clock &) = default;
    Clock &operator=(const Clock &) = default;
};

// The computer's local clock, at millisecond resolution. It follows every
// change of the local time: the clock being set, daylight saving, and (within
// a second) a change of time zone.
//
// It is read a thousand times a second, so it goes to the operating system
// directly: QDateTime::currentDateTime() re-reads the time zone on every call,
// which costs microseconds.
class LocalClock final : public Clock
{
public:
#ifndef Q_OS_WIN
    // How a UTC time becomes a local one: localtime_r, unless a test says
    // otherwise. It fails for times beyond what a struct tm can hold.
    using LocalTimeConversion = std::tm *(*)(const std::time_t *utc, std::tm *local);
    explicit LocalClock(LocalTimeConversion toLocalTime = &localtime_r) : m_toLocalTime(toLocalTime) {}
#endif

    double now() const override;

    // A date in the Gregorian calendar, extended backwards, with the years
    // counted as the C library counts them: 0 is the year before 1, and
    // there is no limit but the integer's.
    struct Date
    {
        qint64 year;
        int month; // 1 to 12
        int day;
    };

    // Days since 1899-12-30 00:00 for a local date and time of day.
    static double toDays(Date date, int millisecondsSinceMidnight);

private:
#ifndef Q_OS_WIN
    LocalTimeConversion m_toLocalTime;
    mutable std::time_t m_zoneCheckedAt = 0;
#endif
};
