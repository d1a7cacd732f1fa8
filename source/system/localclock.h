// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include "clock.h"

#include <QtCore/QtGlobal>

// The computer's local clock, at millisecond resolution. It follows every
// change of the local time: the clock being set, daylight saving, and (within
// a second) a change of time zone.
//
// It is read a thousand times a second, so where it can it goes to the
// operating system directly (localclock_unix.cpp, localclock_windows.cpp):
// QDateTime::currentDateTime() re-reads the time zone on every call (the
// tick-path benchmark compares the two). localclock_generic.cpp is that
// call.
class LocalClock final : public Clock
{
public:
    double now() const override;

private:
    // On Unix: the second of the last reading; the time zone is looked at
    // again when it changes.
    mutable qint64 m_second = 0;
};
