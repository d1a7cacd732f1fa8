// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "clock.h"

namespace {
constexpr qint64 julianDayOfOrigin = 2415019; // 1899-12-30
constexpr double millisecondsPerDay = 86'400'000.0;
}

double LocalClock::now() const
{
    return toDays(QDateTime::currentDateTime());
}

double LocalClock::toDays(const QDateTime &localDateTime)
{
    const auto days = static_cast<double>(localDateTime.date().toJulianDay() - julianDayOfOrigin);
    return days + localDateTime.time().msecsSinceStartOfDay() / millisecondsPerDay;
}
