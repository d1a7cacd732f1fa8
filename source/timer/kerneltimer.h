// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#pragma once

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>

// The system's own periodic timer, watched by the event loop: one file for
// each system that has one, chosen by the build (kerneltimer_linux.cpp,
// kerneltimer_windows.cpp), and kerneltimer_generic.cpp where there is none.
//
// Expiries missed while the loop was busy are taken as one: a late timeout
// is delivered once, not in a burst.
class KernelTimer
{
public:
    // A timer whose expiries call expired, on this thread's event loop; no
    // timer where the system has none, or where it refuses one (and then
    // the failure says why, in the system's words).
    struct Created
    {
        std::unique_ptr<KernelTimer> timer;
        QString failure = {};
    };
    static Created create(std::function<void()> expired);

    virtual ~KernelTimer() = default;
    KernelTimer(const KernelTimer &) = delete;
    KernelTimer &operator=(const KernelTimer &) = delete;

    // Expires every interval from now; false where the system refused, and
    // then errorString() says why.
    virtual bool start(int milliseconds) = 0;
    virtual void stop() = 0;
    virtual QString errorString() const = 0;
    // The period the system was last given, as it says where it can (zero
    // once stopped): what the timer costs follows from it, not from how
    // often its expiries happen to be handled.
    virtual std::chrono::nanoseconds armedInterval() const = 0;

protected:
    KernelTimer() = default;
};
