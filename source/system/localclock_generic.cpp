// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "localclock.h"

#include <QtCore/QDateTime>

// Splits a single QDateTime, so that date and time of day agree across midnight.
double LocalClock::now() const
{
    const QDateTime local = QDateTime::currentDateTime();
    const QDate date = local.date();
    // QDate has no year 0, so its -1 becomes 0.
    return toDays({date.year() > 0 ? date.year() : date.year() + 1, date.month(), date.day()},
                  local.time().msecsSinceStartOfDay());
}
