// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "periodictimer.h"

#if defined(Q_OS_LINUX)
#  include <sys/timerfd.h>
#  include <unistd.h>

#  include <cstdint>
#elif defined(Q_OS_WIN)
#  include <qt_windows.h>
// Windows 10 1803's flag, which older SDKs (MinGW-w64's among them) lack.
#  ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#    define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#  endif
#endif

PeriodicTimer::PeriodicTimer(QObject *parent, Source source)
    : QObject(parent)
{
    m_fallback.setTimerType(Qt::PreciseTimer);
    m_fallback.setInterval(m_interval);
    connect(&m_fallback, &QTimer::timeout, this, &PeriodicTimer::timeout);
    if (source == Source::QTimer)
        return;

#if defined(Q_OS_LINUX)
    m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFd >= 0) {
        m_notifier.setSocket(m_timerFd);
        m_notifier.setEnabled(false);
        connect(&m_notifier, &QSocketNotifier::activated, this, &PeriodicTimer::expire);
    }
#elif defined(Q_OS_WIN)
    // A plain waitable timer expires on the system's 15.6 ms clock; only the
    // high-resolution kind (Windows 10 1803 and later) keeps a 1 ms period.
    // It resets itself when the wait is satisfied, so expiries missed while
    // the loop was busy are taken as one.
    m_waitableTimer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                             TIMER_ALL_ACCESS);
    if (m_waitableTimer) {
        m_notifier.setHandle(m_waitableTimer);
        connect(&m_notifier, &QWinEventNotifier::activated, this, &PeriodicTimer::expire);
    }
#endif
}

PeriodicTimer::~PeriodicTimer()
{
#if defined(Q_OS_LINUX)
    if (m_timerFd >= 0) {
        m_notifier.setEnabled(false);
        ::close(m_timerFd);
    }
#elif defined(Q_OS_WIN)
    if (m_waitableTimer) {
        m_notifier.setEnabled(false);
        CancelWaitableTimer(m_waitableTimer);
        CloseHandle(m_waitableTimer);
    }
#endif
}

bool PeriodicTimer::keepsPhase() const
{
#if defined(Q_OS_LINUX)
    return m_timerFd >= 0;
#elif defined(Q_OS_WIN)
    return m_waitableTimer != nullptr;
#else
    return false;
#endif
}

void PeriodicTimer::setInterval(int milliseconds)
{
    m_interval = milliseconds;
    m_fallback.setInterval(milliseconds);
    if (m_active && keepsPhase())
        arm(milliseconds);
}

void PeriodicTimer::start()
{
    m_active = true;
    if (keepsPhase()) {
        arm(m_interval);
        m_notifier.setEnabled(true);
    } else {
        m_fallback.start();
    }
}

void PeriodicTimer::stop()
{
    m_active = false;
    if (keepsPhase()) {
        m_notifier.setEnabled(false);
        arm(0);
    } else {
        m_fallback.stop();
    }
}

// Sets the kernel timer to expire every interval from now; zero disarms it.
void PeriodicTimer::arm([[maybe_unused]] int milliseconds) const
{
#if defined(Q_OS_LINUX)
    const timespec period{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    const itimerspec schedule{period, period};
    timerfd_settime(m_timerFd, 0, &schedule, nullptr);
#elif defined(Q_OS_WIN)
    if (milliseconds == 0) {
        CancelWaitableTimer(m_waitableTimer);
        return;
    }
    // A negative due time is relative, in units of 100 ns.
    LARGE_INTEGER due;
    due.QuadPart = -10'000LL * milliseconds;
    SetWaitableTimer(m_waitableTimer, &due, milliseconds, nullptr, nullptr, FALSE);
#endif
}

// Expiries that came while the loop was busy are taken as one: a late
// timeout is delivered once, not in a burst.
void PeriodicTimer::expire()
{
#if defined(Q_OS_LINUX)
    std::uint64_t expirations = 0;
    if (::read(m_timerFd, &expirations, sizeof expirations) == sizeof expirations && expirations > 0)
        emit timeout();
#elif defined(Q_OS_WIN)
    emit timeout();
#endif
}
