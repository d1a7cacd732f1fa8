// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include "clock.h"
#include "days.h"

#include <QtCore/QtGlobal>

// A clock the test sets by hand. Like the real one it has millisecond
// resolution, so it holds whole milliseconds and converts on reading.
class FakeClock final : public Clock
{
public:
    explicit FakeClock(qint64 milliseconds = 0) : m_milliseconds(milliseconds) {}

    double now() const override { return double(m_milliseconds) / double(millisecondsPerDay); }

    qint64 milliseconds() const { return m_milliseconds; }
    void setMilliseconds(qint64 milliseconds) { m_milliseconds = milliseconds; }
    void advance(qint64 milliseconds) { m_milliseconds += milliseconds; }

private:
    qint64 m_milliseconds;
};

// 2026-12-20 14:03:07.250 local time, counted like LocalClock counts.
inline constexpr qint64 anAfternoon = 46'376 * millisecondsPerDay + 50'587'250;
