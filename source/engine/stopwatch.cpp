// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "stopwatch.h"

#include "clock.h"

Stopwatch::Stopwatch(const Clock &clock)
    : m_clock(clock), m_lastReading(clock.now())
{
}

void Stopwatch::tick()
{
    m_lastReading = m_clock.now();
    Current = currentAt(m_lastReading);
}

long double Stopwatch::currentAt(long double reading) const
{
    return Cleared ? reading : reading - Saved;
}

bool Stopwatch::start()
{
    return SetRunning(true);
}

bool Stopwatch::toggle()
{
    return SetRunning(!Running);
}

bool Stopwatch::reset()
{
    if (Running)
        return false;
    Cleared = true;
    return true;
}

// The only place where Running changes. Returns whether it did.
bool Stopwatch::SetRunning(bool value)
{
    if (value == Running)
        return false;
    Current = currentAt(m_lastReading);
    Running = value;
    Saved = Current;
    if (value)
        Cleared = false;
    return true;
}
