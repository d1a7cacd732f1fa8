// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QtGlobal>

// A source of wall-clock readings. Readings are local date-times counted in
// days since 1899-12-30 00:00, the fraction being the time of day, so one
// millisecond is 1/86,400,000 of a day. Only differences between readings
// are ever shown, so the origin of the count does not matter.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;

    // A date in the Gregorian calendar, extended backwards, with the years
    // counted as the C library counts them: 0 is the year before 1, and
    // there is no limit but the integer's.
    struct Date
    {
        qint64 year;
        int month; // 1 to 12
        int day;
    };

    // The reading for a local date and time of day.
    static double toDays(Date date, int millisecondsSinceMidnight);

    // Days from the origin of readings to 1970-01-01, where the C library's
    // count begins.
    static constexpr qint64 daysToUnixEpoch = 25'569;

protected:
    Clock() = default;
    Clock(const Clock &) = default;
    Clock &operator=(const Clock &) = default;
};
