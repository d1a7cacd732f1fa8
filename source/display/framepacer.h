// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QElapsedTimer>
#include <QtCore/QtGlobal>

// A monotonic clock in nanoseconds, for frames.
class FrameClock
{
public:
    virtual ~FrameClock() = default;
    virtual qint64 nowNs() const = 0;

protected:
    FrameClock() = default;
    FrameClock(const FrameClock &) = default;
    FrameClock &operator=(const FrameClock &) = default;
};

// The monotonic clock of the system, from its creation.
class ElapsedFrameClock final : public FrameClock
{
public:
    ElapsedFrameClock() { m_elapsed.start(); }
    qint64 nowNs() const override { return m_elapsed.nsecsElapsed(); }

private:
    QElapsedTimer m_elapsed;
};

// When frames are due: on a grid of the screen's frame period. A frame shown
// a little late does not delay the next, so a display keeps up with the
// screen's rate without passing it; after a quiet spell (a frame a period
// late or more) the grid starts again from that frame; and the period is
// given anew with every frame, so a change of rate or of screen takes effect
// at once. The first frame is due at once. Times are a FrameClock's.
class FramePacer
{
public:
    bool isDue(qint64 nowNs) const { return nowNs >= m_dueNs; }
    // 0 when the next frame is due.
    qint64 untilDueNs(qint64 nowNs) const { return nowNs >= m_dueNs ? 0 : m_dueNs - nowNs; }

    // A frame has been shown at nowNs, on a screen of that frame period.
    void frameShown(qint64 nowNs, qint64 periodNs)
    {
        m_dueNs = nowNs - m_dueNs < periodNs ? m_dueNs + periodNs : nowNs + periodNs;
    }

private:
    qint64 m_dueNs = 0;
};
