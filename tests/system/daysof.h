// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include "clock.h"

#include <QtCore/QDateTime>

// A QDateTime as the clocks read it: days since 1899-12-30. For dates after
// the year 0, where QDate counts years the same way.
inline double daysOf(const QDateTime &time)
{
    const QDate date = time.date();
    return Clock::toDays({date.year(), date.month(), date.day()}, time.time().msecsSinceStartOfDay());
}
