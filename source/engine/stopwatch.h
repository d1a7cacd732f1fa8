// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

class Clock;

// The stopwatch's state: counting or not, and two clock-derived values that
// trade roles at every start and stop.
//
// There is no accumulator. Each tick computes Current = clock - Saved, and
// every start or stop copies Current into Saved. While counting, Saved is the
// instant that corresponds to zero elapsed time and Current the elapsed time;
// while stopped, Saved is the frozen elapsed time and Current the instant from
// which a resumed count would continue. A start or stop therefore takes the
// value of the most recent tick, not the clock at the moment of the click.
//
// Two clicks can reach the window in one pass of the event loop, with no
// tick between them, so every switch first works Current out afresh from
// the last tick's reading, as that tick would compute it now.
class Stopwatch
{
public:
    // Takes a first reading, so that a start before the first tick counts
    // from zero as well.
    explicit Stopwatch(const Clock &clock);

    // Reads the clock and recomputes Current, counting or not.
    void tick();

    // The commands each say whether they switched the state.
    // Starts counting; does nothing while counting.
    bool start();
    // Stops while counting, resumes while stopped: always switches.
    bool toggle();
    // Zeroes a stopped count: from now on Current is the bare clock reading,
    // so the next start counts from zero, whether or not a tick comes first.
    // Does nothing while counting.
    bool reset();

    bool isRunning() const { return Running; }
    // While counting: the elapsed time in days, as of the last tick, in the
    // double precision that the display text is formatted from.
    double elapsedDays() const { return static_cast<double>(Current); }

private:
    bool SetRunning(bool value);
    // What a tick at that reading makes of Current.
    long double currentAt(long double reading) const;

    const Clock &m_clock;
    // Extended precision, as the differences are worked out in: 80-bit on
    // x86 with GCC and MinGW, the same as double with MSVC. A reading arrives
    // as a double and the text is made from a double, so only the subtraction
    // gains; double alone would show the same milliseconds.
    long double Saved = 0;
    long double Current = 0;
    long double m_lastReading = 0;
    bool Running = false;
    bool Cleared = false;
};
