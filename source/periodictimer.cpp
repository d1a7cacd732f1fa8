// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "periodictimer.h"

#ifdef Q_OS_LINUX
#  include <sys/timerfd.h>
#  include <unistd.h>

#  include <cstdint>
#endif

namespace {
// Sets the kernel timer to expire every interval from now; zero disarms it.
void armKernelTimer([[maybe_unused]] int timerFd, [[maybe_unused]] int milliseconds)
{
#ifdef Q_OS_LINUX
    const timespec period{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    const itimerspec schedule{period, period};
    timerfd_settime(timerFd, 0, &schedule, nullptr);
#endif
}
} // namespace

PeriodicTimer::PeriodicTimer(QObject *parent)
    : QObject(parent)
{
    m_fallback.setTimerType(Qt::PreciseTimer);
    m_fallback.setInterval(m_interval);
    connect(&m_fallback, &QTimer::timeout, this, &PeriodicTimer::timeout);

#ifdef Q_OS_LINUX
    m_timerFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_timerFd >= 0) {
        m_notifier.setSocket(m_timerFd);
        m_notifier.setEnabled(false);
        connect(&m_notifier, &QSocketNotifier::activated, this, &PeriodicTimer::expire);
    }
#endif
}

PeriodicTimer::~PeriodicTimer()
{
#ifdef Q_OS_LINUX
    if (m_timerFd >= 0) {
        m_notifier.setEnabled(false);
        ::close(m_timerFd);
    }
#endif
}

void PeriodicTimer::setInterval(int milliseconds)
{
    m_interval = milliseconds;
    m_fallback.setInterval(milliseconds);
    if (m_active && keepsPhase())
        armKernelTimer(m_timerFd, milliseconds);
}

void PeriodicTimer::start()
{
    m_active = true;
    if (keepsPhase()) {
        armKernelTimer(m_timerFd, m_interval);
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
        armKernelTimer(m_timerFd, 0);
    } else {
        m_fallback.stop();
    }
}

// Expiries that came while the loop was busy are taken as one: a late
// timeout is delivered once, not in a burst.
void PeriodicTimer::expire()
{
#ifdef Q_OS_LINUX
    std::uint64_t expirations = 0;
    if (::read(m_timerFd, &expirations, sizeof expirations) == sizeof expirations && expirations > 0)
        emit timeout();
#endif
}
