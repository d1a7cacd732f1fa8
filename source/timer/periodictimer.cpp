// Copyright (C) 2026 The Kavrelotin developers.
// SPDX-License-Identifier: MIT

#include "periodictimer.h"

#include "kerneltimer.h"

#include <QtCore/QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcTimer, "kavrelotin.timer")
}

// Source::QTimer passes an empty factory, so the other constructor returns before it makes or logs
// anything.
PeriodicTimer::PeriodicTimer(QObject *parent, Source source)
    : PeriodicTimer(parent, source == Source::KernelTimer ? KernelTimerFactory(&KernelTimer::create)
                                                           : KernelTimerFactory())
{
}

PeriodicTimer::PeriodicTimer(QObject *parent, const KernelTimerFactory &makeKernelTimer)
    : QObject(parent)
{
    m_fallback.setTimerType(Qt::PreciseTimer);
    m_fallback.setInterval(m_interval);
    connect(&m_fallback, &QTimer::timeout, this, &PeriodicTimer::timeout);
    if (!makeKernelTimer)
        return;
    KernelTimer::Created kernel = makeKernelTimer([this] { emit timeout(); });
    m_kernel = std::move(kernel.timer);
    // A null timer with no failure text leaves the QTimer in use without a warning.
    if (!kernel.failure.isEmpty())
        fallBack(kernel.failure);
}

PeriodicTimer::~PeriodicTimer() = default;

void PeriodicTimer::setInterval(int milliseconds)
{
    m_interval = milliseconds;
    m_fallback.setInterval(milliseconds);
    // A running timer is armed again at once with the new interval; a stopped one takes it at the
    // next start().
    if (m_active)
        arm();
}

void PeriodicTimer::start()
{
    m_active = true;
    arm();
}

void PeriodicTimer::stop()
{
    m_active = false;
    if (m_kernel)
        m_kernel->stop();
    m_fallback.stop();
}

std::chrono::nanoseconds PeriodicTimer::armedInterval() const
{
    if (m_kernel)
        return m_kernel->armedInterval();
    // A stopped QTimer keeps its interval, so the check for activity is what makes the result
    // zero.
    return m_fallback.isActive() ? m_fallback.intervalAsDuration() : std::chrono::nanoseconds{};
}

void PeriodicTimer::arm()
{
    if (m_kernel && !m_kernel->start(m_interval))
        fallBack(m_kernel->errorString());
    // Tested afresh rather than in an else, since fallBack() may just have dropped the kernel
    // timer: the same call then starts the QTimer.
    if (!m_kernel)
        m_fallback.start();
}

// The QTimer takes over for good.
void PeriodicTimer::fallBack(const QString &failure)
{
    m_kernel.reset();
    qCWarning(lcTimer, "%s; the ticks come from a QTimer, which does not keep their phase", qUtf8Printable(failure));
}
