// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "stopwatch.h"

#include "clock.h"

void Stopwatch::tick()
{
    m_lastReading = m_clock.now();
    m_tickedSinceSwitch = true;
    Current = Cleared ? m_lastReading : m_lastReading - Saved;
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
    if (!m_tickedSinceSwitch)
        Current = m_lastReading - Saved;
    Running = value;
    Saved = Current;
    m_tickedSinceSwitch = false;
    if (value)
        Cleared = false;
    return true;
}
