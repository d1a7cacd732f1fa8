// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "stopwatch.h"

#include "clock.h"

void Stopwatch::tick()
{
    const long double reading = m_clock.now();
    Current = Cleared ? reading : reading - Saved;
}

void Stopwatch::start()
{
    SetRunning(true);
}

void Stopwatch::toggle()
{
    SetRunning(!Running);
}

bool Stopwatch::reset()
{
    if (Running)
        return false;
    Cleared = true;
    return true;
}

// The only place where Running changes.
void Stopwatch::SetRunning(bool value)
{
    if (value == Running)
        return;
    Running = value;
    Saved = Current;
    if (value)
        Cleared = false;
}
